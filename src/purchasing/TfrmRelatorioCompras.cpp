/*
 * Lists the purchase entries of a period with their total, prints them and deletes one on request.
 * reload() reads the period and the search text, gets the list statement and the total from
 * purchaselist, and opens the rows in the inherited list, which the menu and the deletion then
 * work on. A deletion goes through the purchase store and ends in another reload() unless settled
 * titles refuse it. The layout is built before the signals are bound, as the connections need its
 * widgets.
 */
#include "purchasing/TfrmRelatorioCompras.h"

#include "core/ActionGuard.h"
#include "core/Prompt.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Formats.h"
#include "printing/PurchasesReport.h"
#include "printing/TextReport.h"
#include "purchases/PurchaseEntryStore.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace lumaro {

namespace {

    const QString kCaption = QStringLiteral("Relatório de Compras");
    const QString kMessageTitle = QStringLiteral("Relatorio de Compras");
    const QString kPeriodLabel = QStringLiteral("Periodo por Lançamento");

    // Used both to build the grid and to fit the columns, so the two work from the same widths.
    // The entry's key, numtransent, is not a column here although deleteEntry() reads it, so the
    // list statement has to select it.
    QList<ColumnSpec> gridColumns()
    {
        return { { QStringLiteral("DT. ENTRADA"), QStringLiteral("dtentrada"), 88, Format::Date },
            { QStringLiteral("DT.EMISSÃO"), QStringLiteral("dtemissao"), 88, Format::Date },
            { QStringLiteral("NOTA"), QStringLiteral("numnota"), 70, Format::Integer },
            { QStringLiteral("CÓD. FORN."), QStringLiteral("codfornec"), 75, Format::Integer },
            { QStringLiteral("FORNECEDOR"), QStringLiteral("fornecedor"), 300 },
            { QStringLiteral("CÓD. CLI."), QStringLiteral("codcli"), 70, Format::Integer },
            { QStringLiteral("CLIENTE"), QStringLiteral("cliente"), 300 },
            { QStringLiteral("VL. NOTA"), QStringLiteral("vltotalnf"), 100, Format::Money },
            { QStringLiteral("VL. ITENS"), QStringLiteral("vlitens"), 100, Format::Money },
            { QStringLiteral("CFOP"), QStringLiteral("cfop"), 55 },
            { QStringLiteral("CHAVE"), QStringLiteral("ChaveNFe"), 340 } };
    }

} // namespace

TfrmRelatorioCompras::TfrmRelatorioCompras(QWidget* parent)
    : ReportWindow(kCaption, QStringLiteral("frmRelatorioCompras"), QStringLiteral("qryCompras"), parent)
{
    buildLayout();
    bindActions();
    openCurrentMonth();
    // Wide enough for the columns up to the CFOP, on a 1366-pixel screen at most.
    fitColumns(1085, 600, gridColumns());
    focusFirstBox();
}

TfrmRelatorioCompras::~TfrmRelatorioCompras() = default;

void TfrmRelatorioCompras::buildLayout()
{
    buildButtonBar(3);
    auto* layout = new QVBoxLayout(panel2());
    layout->setContentsMargins(6, 6, 6, 6);

    // Captions over their boxes: the period, the total, the customer search.
    makePeriod(kPeriodLabel, panel2());
    auto* periodRow = new QHBoxLayout;
    periodRow->setSpacing(6);
    fillPeriodRow(periodRow, panel2());

    makeTotal(panel2(), 140);
    // In the colour of the registers' key figures, and selectable to copy.
    QPalette palette = m_total->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    m_total->setPalette(palette);
    m_total->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_total->setFrameShape(QFrame::StyledPanel);
    m_total->setMinimumHeight(m_from->sizeHint().height());

    makeSearch(panel2(), 260);
    m_search->setMaximumWidth(460);
    QGridLayout* filters = filterRow({ { kPeriodLabel, m_from, periodRow }, { QStringLiteral("Total"), m_total },
                                         { QStringLiteral("Busca de Cliente"), m_search } },
        12);
    // Columns 2 and 3 share the spare width equally, while the search box itself stops growing at
    // 460 pixels.
    filters->setColumnStretch(2, 1);
    filters->setColumnStretch(3, 1);
    layout->addLayout(filters);

    makeGrid(panel2(), QStringLiteral("DBGrid1"), gridColumns());
    // Qt emits customContextMenuRequested only under this policy; without it showMenu() would not
    // be called.
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->setHint(QStringLiteral("Clique com o botão direito e selecione a opção desejada."));
    m_grid->keepSelectionVisible();
    layout->addWidget(m_grid, 1);

    m_menu = new QMenu(m_grid);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_delete = m_menu->addAction(QStringLiteral("Excluir Lançamento"));
    m_delete->setObjectName(QStringLiteral("ExcluirLancamento1"));
    // The action is handed over together with the Delete key, so deleteEntry() may be asked for
    // without showMenu() having picked a row and has to check the list and the current row itself.
    m_grid->addRowAction(m_delete, { QKeySequence(Qt::Key_Delete) });
}

void TfrmRelatorioCompras::bindActions()
{
    bindReportActions();
    setTabOrder(m_search, m_grid);
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { showMenu(at); });
    connect(m_delete, &QAction::triggered, this, [this] { guarded([this] { deleteEntry(); }); });
}

QString TfrmRelatorioCompras::reportTitle() const
{
    return purchaselist::kReportTitle;
}

// Dates and search text are read once and passed to both the list and the total, so the two are
// computed for the same criteria. requirePeriod() has to come first, because nothing after it here
// tests the dates.
void TfrmRelatorioCompras::reload()
{
    requirePeriod();
    const QDate from = m_from->date();
    const QDate to = m_to->date();
    const QString customer = m_search->text();
    const purchaselist::Statement list = purchaselist::listStatement(from, to, customer);
    openList(list.sql, list.params, list.orderColumns);
    showTotal(purchaselist::total(Connection::main(), from, to, customer));
}

void TfrmRelatorioCompras::buildListReport(TextReport& report)
{
    purchaselist::printReport(report, purchaselist::reportLayout(windowTitle(), periodLine()), listedRows());
}

// The position arrives in viewport coordinates, which indexAt() expects. Mapping it through the
// grid instead of its viewport would shift the menu by the size of the headers.
void TfrmRelatorioCompras::showMenu(const QPoint& at)
{
    // The right button acts on the row under it.
    const QModelIndex index = m_grid->indexAt(at);
    // Grid rows and list rows share their numbering, so a click on row 4 makes row 4 current. A
    // click below the last row gives an invalid index; the current row then stays, and the menu
    // refers to that one.
    if (index.isValid())
        m_list->setCurrentRow(index.row());
    m_delete->setEnabled(m_list->isOpen() && !m_list->isEmpty());
    m_menu->popup(m_grid->viewport()->mapToGlobal(at));
}

void TfrmRelatorioCompras::deleteEntry()
{
    if (!m_list->isOpen() || m_list->isEmpty() || m_list->currentRow() < 0)
        return;
    // Taken before the question is asked, so the entry removed is the one named in it, whatever
    // row is current when the answer comes.
    const qint64 entry = m_list->asInt64(QStringLiteral("numtransent"));
    const QString invoice = m_list->asString(QStringLiteral("numnota"));
    const QString supplier = m_list->asString(QStringLiteral("fornecedor"));
    const QString question
        = QStringLiteral("Excluir o lançamento da nota %1 de %2 (entrada em %3), com as duplicatas e comissões "
                         "dela?\nO estoque e a quota dos produtos da nota serão estornados.")
              .arg(invoice, supplier, formatDate(m_list->asDate(QStringLiteral("dtentrada"))));
    if (Prompt::message(kMessageTitle, question, Prompt::Icon::Question, Prompt::Button::Yes | Prompt::Button::No,
            Prompt::Button::No)
        != Prompt::Button::Yes)
        return;

    // An entry saved while the company was the exempt one posted nothing on the products.
    const bool posted = purchase::entriesPostStock(Connection::main());
    const purchase::Removal removal = purchase::removeEntry(Connection::main(), entry, posted);
    // Tested ahead of the removed flag, so that a refusal is not reported as an entry already
    // gone. The message names the settled titles one per line, and the list stays as it was.
    if (!removal.settled.isEmpty()) {
        Prompt::warning(kMessageTitle,
            QStringLiteral("A nota %1 de %2 não foi excluída: estes títulos dela já foram baixados:\n\n%3")
                .arg(invoice, supplier, removal.settled.join(QLatin1Char('\n'))));
        return;
    }
    // Reloaded before the removed flag is looked at, because the row has to leave the list either
    // way: deleted just now, or found already deleted.
    reload();
    if (!removal.removed) {
        Prompt::warning(kMessageTitle,
            QStringLiteral("Este lançamento já foi excluído em outro terminal. A lista foi atualizada."));
        return;
    }
    Prompt::message(kMessageTitle, QStringLiteral("Nota Excluida"), Prompt::Icon::Information);
}

} // namespace lumaro
