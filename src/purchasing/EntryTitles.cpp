/*
 * Shows and edits the payable titles of one goods entry. Two read datasets feed the grids for
 * m_entry, while a third, m_title, holds the single title in the editor. show() sets the entry and
 * rereads grids and sum; newInstalment() or edit() then loads m_title, and save() or cancel()
 * closes it and calls show() again. m_editingTitle, set when a title is loaded, decides whether
 * save() inserts a new instalment with its commission title or updates an existing title. Keys of
 * written titles gather in m_written until clear().
 */
#include "purchasing/EntryTitles.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "payables/PayableTitles.h"
#include "purchases/PurchaseEntryStore.h"
#include "purchasing/InstalmentEditor.h"
#include "widgets/DatasetModel.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace lumaro {

namespace {

const QString kAttention = QStringLiteral("Atenção");
// The first parameter is the kind of title, "A" for instalments and "C" for commissions, the
// second the entry. Ordering by coddebito as well keeps titles with the same due date in a steady
// order between rereads.
const QString kTitlesSql
    = QStringLiteral("select * from contaspagar where tipo = ? and numtransent = ? order by dtvencimento, coddebito");

} // namespace

EntryTitles::EntryTitles(FieldBinder* headerBinder, QWidget* parent)
    : QWidget(parent)
{
    auto dataset = [this](const char* name) {
        auto* ds = new Dataset(Connection::main(), this);
        ds->setObjectName(QLatin1String(name));
        return ds;
    };
    m_title = dataset("tblContas");
    // An existing title is written by its key and only as it was read.
    m_title->setUpdateTable(QStringLiteral("contaspagar"), QStringLiteral("coddebito"));
    m_title->setCompareOnUpdate(true);
    m_instalments = dataset("qryContas");
    m_commissions = dataset("qryContas2");
    m_titleBinder = new FieldBinder(m_title, this);
    // A title becomes editable here only through append() in newInstalment() or edit() in edit(),
    // and save(), leavePercent() and the handler below test isEditing() to know whether there is
    // one.
    m_titleBinder->setAutoEdit(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_editor = new InstalmentEditor(m_titleBinder, headerBinder, this);
    layout->addWidget(m_editor);
    auto* grids = new QSplitter(Qt::Horizontal, this);
    grids->setChildrenCollapsible(false);
    m_instalmentGrid = buildGrid(grids, m_instalments, "dbgParcelas", false);
    m_commissionGrid = buildGrid(grids, m_commissions, "dbgComissoes", true);
    m_instalmentGrid->setAccessibleName(QStringLiteral("Parcelas"));
    m_commissionGrid->setAccessibleName(QStringLiteral("Comissões"));
    layout->addWidget(grids, 1);

    // The commission follows the value and the percentage as they are taken into the title.
    connect(m_title, &Dataset::fieldChanged, this, [this](const QString& field) {
        // An instalment whose percentage is still null is left alone, so it gets no commission
        // before one is given; a "C" title is followed even then, since its commission is its
        // value. followCommission() sets VlComissao, not valor, so it does not bring this handler
        // back.
        if (field.compare(QStringLiteral("valor"), Qt::CaseInsensitive) == 0 && m_title->isEditing()
            && (!m_title->isNull(QStringLiteral("PercComissao"))
                || m_title->asString(QStringLiteral("tipo")) == QLatin1String("C")))
            guarded([this] { followCommission(); });
    });
    // Leaving "% Comissão:" for another box of the window.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* from, QWidget* to) {
        QWidget* window = this->window();
        // `to` is null when the application itself loses the focus, and it lies outside this
        // window when a dialog opens. In neither case has the user finished with the box, so the
        // percentage is not taken.
        if (from == m_editor->percent() && to && window->isAncestorOf(to) && from->isVisible() && !m_closing)
            guarded([this] { leavePercent(); });
    });
}

// The focus moves while the window's children are destroyed: "% Comissão:" is not left then.
EntryTitles::~EntryTitles()
{
    // Qt would drop this connection only in ~QObject, after ~QWidget has deleted the children. A
    // focus change in between would run the handler on an object whose own members are already
    // gone.
    disconnect(m_focusWatch);
}

// Builds either grid; `commission` is captured by the two actions and tells edit() and remove()
// which dataset and grid to work on. The menu and the keys share the same actions, so both routes
// run the same code.
GridView* EntryTitles::buildGrid(QWidget* parent, Dataset* titles, const char* name, bool commission)
{
    auto* grid = new GridView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setHint(QStringLiteral("Clique com o botão direito e selecione a opção desejada."));
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    auto* model = new DatasetModel(titles,
        { { QStringLiteral("Nota"), QStringLiteral("numnota"), 60, Format::Integer },
            { QStringLiteral("Lançamento"), QStringLiteral("dtlancamento"), 82, Format::Date },
            { QStringLiteral("Vencimento"), QStringLiteral("dtvencimento"), 82, Format::Date },
            { QStringLiteral("Valor"), QStringLiteral("valor"), 80, Format::Money },
            { QStringLiteral("Histórico"), QStringLiteral("historico"), 220 } },
        this);
    grid->setDatasetModel(model);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(grid);
    menu->setObjectName(QLatin1String(name) + QStringLiteral("Menu"));
    QAction* editAction = menu->addAction(QStringLiteral("Editar"));
    menu->addSeparator();
    QAction* deleteAction = menu->addAction(QStringLiteral("Excluir"));
    grid->addRowAction(editAction, { QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) });
    grid->addRowAction(deleteAction, { QKeySequence(Qt::Key_Delete) });
    connect(editAction, &QAction::triggered, this, [this, commission] { guarded([=, this] { edit(commission); }); });
    connect(deleteAction, &QAction::triggered, this, [this, commission] { guarded([=, this] { remove(commission); }); });
    // For a scroll area the signal gives the point in the viewport's coordinates. Mapping from the
    // grid itself would shift the menu by the height of the header.
    connect(grid, &QWidget::customContextMenuRequested, menu,
        [grid, menu](const QPoint& at) { menu->popup(grid->viewport()->mapToGlobal(at)); });
    return grid;
}

// --- what is shown ---

void EntryTitles::show(qint64 entry)
{
    m_entry = entry;
    // Each dataset is closed before it is opened, so calling show() again for the same entry
    // rereads the table. The operations below rely on this to refresh the grids after a write.
    m_instalments->close();
    m_instalments->open(kTitlesSql, { QStringLiteral("A"), entry });
    m_commissions->close();
    m_commissions->open(kTitlesSql, { QStringLiteral("C"), entry });
    // Both kinds of titles of the entry are summed.
    double total = 0;
    for (Dataset* titles : { m_instalments, m_commissions }) {
        for (int row = 0; row < titles->recordCount(); ++row)
            total += titles->value(row, QStringLiteral("valor")).toDouble();
    }
    // Applied once, to the finished sum, because doubles drift when added: ten titles of 0.10 add
    // up to 0.9999999999999999.
    m_total = purchase::cents(total);
    m_editor->sum()->setText(formatMoney(m_total));
}

void EntryTitles::clear()
{
    // A title still being edited is discarded before its dataset is closed, so clearing never
    // writes it.
    if (m_title->isEditing())
        m_title->cancel();
    m_title->close();
    m_instalments->close();
    m_commissions->close();
    // With 0 here, cancel() neither rereads the grids nor enables the New button.
    m_entry = 0;
    m_total = 0;
    m_editingTitle = false;
    m_written.clear();
    m_editor->sum()->clear();
}

// Opening and closing are not mirror images: closing leaves the due date, Cancel and New as they
// were. Callers that pass false must therefore set those afterwards, as the methods below do.
void EntryTitles::setEditorOpen(bool open)
{
    m_editor->saveButton()->setEnabled(open);
    for (QWidget* box : { static_cast<QWidget*>(m_editor->value()), static_cast<QWidget*>(m_editor->percent()),
             static_cast<QWidget*>(m_editor->commission()), static_cast<QWidget*>(m_editor->history()) })
        box->setEnabled(open);
    if (open) {
        m_editor->due()->setEnabled(true);
        m_editor->cancelButton()->setEnabled(true);
        // New stays off while a title is in the editor, so a second one cannot replace it before
        // it is saved or cancelled.
        m_editor->newButton()->setEnabled(false);
    }
}

void EntryTitles::setIdle()
{
    m_editor->newButton()->setEnabled(false);
    setEditorOpen(false);
    m_editor->cancelButton()->setEnabled(false);
    m_editor->due()->setEnabled(true);
}

void EntryTitles::setEntryOpen(bool open)
{
    m_editor->newButton()->setEnabled(open);
    setEditorOpen(false);
    m_editor->cancelButton()->setEnabled(false);
}

// --- the operations ---

void EntryTitles::newInstalment(const Entry& entry)
{
    show(entry.entry);
    // Read before m_title is reopened, because the editor is bound to that dataset. A valid date
    // typed beforehand becomes the new title's due date; otherwise it is today's session date.
    const QDate typedDue = m_editor->due()->date();
    purchase::Instalment instalment;
    instalment.entry = entry.entry;
    instalment.supplier = entry.supplier;
    instalment.customer = entry.customer;
    instalment.invoice = entry.invoice;
    instalment.issued = entry.issued;
    instalment.account = entry.account;
    instalment.due = typedDue.isValid() ? typedDue : Session::now().date();
    m_title->close();
    // The query for key 0 gives m_title the columns of the table, and the row appended next is
    // only a place to type in. save() reads its values and then cancels it.
    m_title->open(QStringLiteral("select * from contaspagar where coddebito = ?"), { 0 });
    m_title->append();
    const QVariantMap values = purchase::newInstalmentValues(instalment, Session::login(), Session::now().date());
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        m_title->setValue(it.key(), it.value());
    m_editingTitle = false;
    setEditorOpen(true);
    m_editor->due()->setFocus();
}

void EntryTitles::leavePercent()
{
    if (!m_title->isEditing())
        return;
    // Text still in the box must reach the dataset first, or the old percentage would be tested
    // and used.
    m_titleBinder->commitPending();
    // A blank percentage counts as 0. From then on it is no longer null, so later changes of valor
    // also update the commission.
    if (m_title->isNull(QStringLiteral("PercComissao")))
        m_title->setValue(QStringLiteral("PercComissao"), 0);
    followCommission();
}

// The title's commission as its value and percentage stand now.
void EntryTitles::followCommission()
{
    m_title->setValue(QStringLiteral("VlComissao"),
        purchase::titleCommission(m_title->asString(QStringLiteral("tipo")), m_title->asDouble(QStringLiteral("valor")),
            m_title->asDouble(QStringLiteral("PercComissao"))));
}

void EntryTitles::save(const Entry& entry)
{
    if (!m_title->isOpen() || !m_title->isEditing())
        return;
    // Saving can be triggered while a box still holds text not yet taken, so everything typed is
    // brought into m_title before any value is read.
    m_editor->due()->commit();
    m_titleBinder->commitPending();
    if (!m_editingTitle) {
        // A new title goes with its commission title, or neither is written.
        purchase::Instalment instalment;
        // Supplier, invoice, issue date and account come from the entry passed in; customer, due
        // date, amounts and history come from the editor's row.
        instalment.entry = entry.entry;
        instalment.supplier = entry.supplier;
        instalment.customer = m_title->value(QStringLiteral("codcli"));
        instalment.invoice = entry.invoice;
        instalment.issued = entry.issued;
        instalment.due = m_title->asDate(QStringLiteral("dtvencimento"));
        instalment.value = m_title->asDouble(QStringLiteral("valor"));
        instalment.percent = m_title->asDouble(QStringLiteral("PercComissao"));
        // A null commission is passed on as an invalid QVariant, so it stays distinct from a
        // commission of 0.
        instalment.commission = m_title->isNull(QStringLiteral("VlComissao")) ? QVariant()
                                                                              : m_title->value(QStringLiteral("VlComissao"));
        instalment.history = m_title->asString(QStringLiteral("historico"));
        instalment.account = entry.account;
        purchase::WrittenTitles written;
        try {
            written = purchase::writeInstalment(Connection::main(), instalment, Session::login(), Session::now().date());
        } catch (const DbError& error) {
            // Nothing was written: the instalment stays in the editor to be saved again or cancelled.
            Prompt::error(QStringLiteral("Entrada de Nota Fiscal"),
                QStringLiteral("Falha ao Inserir Comissão") + QStringLiteral("\n") + error.message());
            return;
        }
        m_written << written.instalment << written.commission;
        // writeInstalment() has already inserted the title from the copied values. Posting the
        // editor's row as well would add it a second time, so it is thrown away.
        m_title->cancel();
    } else {
        // The value goes first: setting it can run the fieldChanged handler, which recalculates
        // VlComissao, and the lines below then work on the new figure.
        m_title->setValue(QStringLiteral("valor"), purchase::cents(m_title->asDouble(QStringLiteral("valor"))));
        if (m_title->asString(QStringLiteral("tipo")) == QLatin1String("C"))
            followCommission(); // a commission title's commission is its value
        else if (!m_title->isNull(QStringLiteral("VlComissao")))
            m_title->setValue(
                QStringLiteral("VlComissao"), purchase::cents(m_title->asDouble(QStringLiteral("VlComissao"))));
        // Written only as it was read: a title another terminal changed is not overwritten.
        payables::saveTitle(*m_title, std::nullopt);
    }
    // Reached only when the write raised no exception. Until then the flag must keep its value,
    // since a repeated save() depends on it to choose the same branch.
    m_editingTitle = false;
    m_title->close();
    show(m_entry);
    setEditorOpen(false);
    m_editor->newButton()->setEnabled(m_entry > 0);
    m_editor->cancelButton()->setEnabled(true);
}

void EntryTitles::cancel()
{
    if (m_title->isEditing())
        m_title->cancel();
    m_title->close();
    m_editingTitle = false;
    // Without an entry there is nothing to reread, and New stays disabled below for the same
    // reason.
    if (m_entry > 0)
        show(m_entry);
    setEditorOpen(false);
    m_editor->cancelButton()->setEnabled(false);
    m_editor->newButton()->setEnabled(m_entry > 0);
}

void EntryTitles::edit(bool commission)
{
    Dataset* titles = commission ? m_commissions : m_instalments;
    GridView* grid = commission ? m_commissionGrid : m_instalmentGrid;
    if (!titles->isOpen() || titles->isEmpty())
        return;
    // The row selected in the grid wins, then the dataset's current row. If that is -1, qMax()
    // below turns it into 0, the first row, which exists because an empty dataset has already
    // returned.
    const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : titles->currentRow();
    const QVariant key = titles->value(qMax(row, 0), QStringLiteral("coddebito"));
    m_editingTitle = true;
    // The title is loaded by key into m_title, separate from the grid's dataset, so typing does
    // not change the grid until show() rereads it.
    payables::openTitle(*m_title, key);
    m_title->edit();
    setEditorOpen(true);
    m_editor->value()->setFocus();
}

void EntryTitles::remove(bool commission)
{
    Dataset* titles = commission ? m_commissions : m_instalments;
    if (!titles->isOpen())
        return;
    if (Prompt::message(kAttention, QStringLiteral("Deseja excluir esta parcela"), Prompt::Icon::Question,
            Prompt::Button::Yes | Prompt::Button::No, Prompt::Button::No)
        != Prompt::Button::Yes)
        return;
    if (titles->isEmpty())
        return;
    GridView* grid = commission ? m_commissionGrid : m_instalmentGrid;
    const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : qMax(titles->currentRow(), 0);
    const qint64 key = titles->value(row, QStringLiteral("coddebito")).toLongLong();
    const bool removed = purchase::removeEntryTitle(Connection::main(), m_entry, key);
    // Dropped from the list whether or not this call removed it, since false means the title was
    // already gone. A key that was not in the list changes nothing.
    m_written.removeAll(key);
    // The grids are refreshed before the warning, so the user reads it with the vanished title no
    // longer listed.
    show(m_entry);
    if (!removed)
        Prompt::warning(kAttention, QStringLiteral("Esta parcela já foi excluída em outro terminal."));
}

} // namespace lumaro
