/*
 * Lists open titles of two kinds, commissions and instalments, on two tabs and settles the
 * selected one. Both tabs run the same code on their own Tab structure and differ in the tipo
 * passed to the query, the settling function and the texts. A change of period runs the query
 * again, while typing in the search box filters the rows already read. After an attempt to settle,
 * the list is read again, whether or not the title was still open.
 */
#include "finance/TfrmControleComissao.h"

#include "commissions/CommissionTitles.h"
#include "core/ActionGuard.h"
#include "core/Prompt.h"
#include "data/Dataset.h"
#include "data/LikePattern.h"
#include "finance/PeriodPicker.h"
#include "registers/RegisterWidgets.h"
#include "widgets/Captions.h"
#include "widgets/DatasetModel.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/Icons.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumaro {

namespace {

// Open titles of one kind whose customer exists, launched in the period.
const QString kListSql = QStringLiteral(
    "select contaspagar.coddebito, contaspagar.dtlancamento, contaspagar.dtvencimento, contaspagar.numnota,"
    " contaspagar.codcli, cadcliente.cliente, contaspagar.historico, contaspagar.valor,"
    " contaspagar.PercComissao, contaspagar.VlComissao from contaspagar "
    "inner join cadcliente on contaspagar.codcli = cadcliente.codcli "
    "where contaspagar.dtpagamento is null "
    "and contaspagar.tipo = :tipo "
    "and contaspagar.dtlancamento between :dt1 and :dt2 "
    "order by contaspagar.dtlancamento, contaspagar.coddebito");

const QString kCommissionTitle = QStringLiteral("Controle Comissão e Duplicata");
const QString kInstalmentTitle = QStringLiteral("Controle de Comissão e Duplicata");

// Used by both tabs, so a field named here must also be in the select list of kListSql. coddebito
// is selected but not shown: settle() needs it as the key.
QList<ColumnSpec> listColumns()
{
    return { { QStringLiteral("LANÇAMENTO"), QStringLiteral("dtlancamento"), 80, Format::Date },
        { QStringLiteral("VENCIMENTO"), QStringLiteral("dtvencimento"), 80, Format::Date },
        { QStringLiteral("NOTA"), QStringLiteral("numnota"), 60, Format::Integer },
        { QStringLiteral("CÓD. CLI"), QStringLiteral("codcli"), 65, Format::Integer },
        { QStringLiteral("CLIENTE"), QStringLiteral("cliente"), 230 },
        { QStringLiteral("HISTORICO"), QStringLiteral("historico"), 220 },
        { QStringLiteral("VALOR"), QStringLiteral("valor"), 90, Format::Money },
        { QStringLiteral("PERC. COM"), QStringLiteral("PercComissao"), 75, Format::Money },
        { QStringLiteral("COMISSÃO"), QStringLiteral("VlComissao"), 90, Format::Money } };
}

} // namespace

TfrmControleComissao::TfrmControleComissao(QWidget* parent)
    : TfrmModelo(QStringLiteral("Controle de Comissão e Duplicata"), QStringLiteral("frmControleComissao"), parent)
{
    // reload() passes these codes as :tipo, which is what separates the rows of the two lists, so
    // they must be set before the first read.
    m_commission.tipo = QStringLiteral("C");
    m_instalment.tipo = QStringLiteral("A");
    buildLayout();
    buildTab(m_commission, QStringLiteral("Comissão"),
        { "tabComissao", "edtbusca1", "dtpInicial1", "dtpFinal1", "DBGrid1", "qryComissao", "PopupMenu1",
            "BaixarComissao1" },
        QStringLiteral("BOTÃO DIREITO PARA BAIXAR COMISSÃO"), QStringLiteral("Baixar Comissão"));
    buildTab(m_instalment, QStringLiteral("Duplicata"),
        { "tabDuplicata", "Edit1", "dtpInicial2", "dtpFinal2", "DBGrid2", "qryDuplicata", "PopupMenu2",
            "BaixarDuplicata1" },
        QStringLiteral("BOTÃO DIREITO PARA BAIXAR DUPLICATA"), QStringLiteral("Baixar Duplicata"));
    bindActions(m_commission);
    bindActions(m_instalment);
    connect(m_commission.settle, &QAction::triggered, this, [this] { guarded([this] { settleCommission(); }); });
    connect(m_instalment.settle, &QAction::triggered, this, [this] { guarded([this] { settleInstalment(); }); });
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { focusFirstBox(m_pages->currentWidget()); });
    connect(m_btnSair, &QPushButton::clicked, this, [this] { close(); });

    m_pages->setCurrentWidget(m_commission.page);
    // The first reads are not guarded: if one fails, the exception leaves the constructor and
    // reaches the code that was opening the window.
    reload(m_commission);
    reload(m_instalment);
    resize(1120, 520);
}

TfrmControleComissao::~TfrmControleComissao() = default;

void TfrmControleComissao::buildLayout()
{
    auto* bar = new QHBoxLayout(panel1());
    bar->setContentsMargins(4, 3, 4, 3);
    bar->addStretch(1);
    m_btnSair = new QPushButton(templateIcon(6), QStringLiteral("Sair [ESC]"), panel1());
    m_btnSair->setObjectName(QStringLiteral("btnSair"));
    m_btnSair->setToolTip(QStringLiteral("SAIR [ESC]"));
    // Without focus the button stays out of the tab order and a click leaves the focus where it
    // was; Esc, handled in keyPressEvent(), closes the window from the keyboard.
    m_btnSair->setFocusPolicy(Qt::NoFocus);
    fitCaption(m_btnSair);
    bar->addWidget(m_btnSair);

    auto* client = new QVBoxLayout(panel2());
    client->setContentsMargins(2, 2, 2, 2);
    m_pages = new QTabWidget(panel2());
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    client->addWidget(m_pages);
}

void TfrmControleComissao::buildTab(
    Tab& tab, const QString& caption, const TabNames& names, const QString& hint, const QString& command)
{
    // Created without a parent because addTab() makes the page a child of the tab widget, which
    // then deletes it.
    tab.page = new QWidget;
    tab.page->setObjectName(QLatin1String(names.page));
    m_pages->addTab(tab.page, caption);

    tab.list = new Dataset(Connection::main(), this);
    tab.list->setObjectName(QLatin1String(names.list));
    // The key keeps the selected title when the list is read again; nothing is posted through it.
    tab.list->setUpdateTable(QStringLiteral("contaspagar"), QStringLiteral("coddebito"));

    tab.search = new QLineEdit(tab.page);
    tab.search->setObjectName(QLatin1String(names.search));
    tab.search->setMinimumWidth(200);
    FieldBinder::forceCase(tab.search, LetterCase::Upper);
    tab.period = new PeriodPicker(QLatin1String(names.first), QLatin1String(names.last), tab.page);

    auto* filters = new QHBoxLayout;
    filters->addWidget(captionFor(QStringLiteral("Busca por Cliente"), tab.search, tab.page));
    filters->addWidget(tab.search, 1);
    filters->addSpacing(16);
    filters->addWidget(tab.period);

    tab.grid = new GridView(tab.page);
    tab.grid->setObjectName(QLatin1String(names.grid));
    tab.grid->setAccessibleName(caption);
    tab.grid->setHint(hint);
    tab.grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // With this policy Qt emits customContextMenuRequested instead of showing a menu by itself;
    // showMenu() depends on that signal.
    tab.grid->setContextMenuPolicy(Qt::CustomContextMenu);
    tab.grid->setMinimumHeight(150);
    tab.grid->keepSelectionVisible();
    // The model and its dataset belong to the window, not to the page, so both tabs' data last as
    // long as the window's other children.
    tab.model = new DatasetModel(tab.list, listColumns(), this);
    tab.grid->setDatasetModel(tab.model);

    tab.menu = new QMenu(tab.grid);
    tab.menu->setObjectName(QLatin1String(names.menu));
    tab.settle = tab.menu->addAction(command);
    tab.settle->setObjectName(QLatin1String(names.action));
    // Qt tells the main Return key from the Enter key of the numeric pad, so both are named to let
    // either one settle the current row.
    tab.grid->addRowAction(tab.settle, { QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) });

    auto* layout = new QVBoxLayout(tab.page);
    layout->addLayout(filters);
    layout->addWidget(tab.grid, 1);

    // The order is chained pair by pair, each call starting from the widget where the one before
    // ended: search, first date, last date, grid.
    setTabOrder(tab.search, tab.period->firstBox());
    setTabOrder(tab.period->firstBox(), tab.period->lastBox());
    setTabOrder(tab.period->lastBox(), tab.grid);
}

// The lambdas keep a reference to the tab, so it has to outlive the connections. The two tabs
// passed in are members of the window, which is also the receiver; a local Tab would leave the
// reference dangling.
void TfrmControleComissao::bindActions(Tab& tab)
{
    connect(tab.period, &PeriodPicker::changed, this, [this, &tab] { guarded([this, &tab] { reload(tab); }); });
    connect(tab.search, &QLineEdit::textChanged, this,
        [this, &tab](const QString& text) { guarded([this, &tab, text] { search(tab, text); }); });
    connect(tab.grid, &QWidget::customContextMenuRequested, this,
        [this, &tab](const QPoint& at) { guarded([this, &tab, at] { showMenu(tab, at); }); });
}

void TfrmControleComissao::reload(Tab& tab)
{
    // The period supplies :dt1 and :dt2 and only :tipo is added here; kListSql needs all three.
    QVariantMap params = tab.period->params();
    params.insert(QStringLiteral("tipo"), tab.tipo);
    tab.list->close();
    tab.list->setSql(kListSql, params);
    tab.list->open();
}

// Runs at each change of the text. "SUL" keeps a customer such as "MERCADO SUL", since the pattern
// matches anywhere in the name, and an emptied box brings all the rows back.
void TfrmControleComissao::search(Tab& tab, const QString& text)
{
    // In memory, on the rows read: the statement is not run again.
    if (text.isEmpty())
        tab.list->clearFilter();
    else
        tab.list->setFilter(QStringLiteral("cliente"), LikePattern::containing(text));
}

void TfrmControleComissao::showMenu(Tab& tab, const QPoint& at)
{
    // The right button acts on the row under it.
    const QModelIndex index = tab.grid->indexAt(at);
    // settle() works on the dataset's current row, so moving it here decides which title the
    // command takes. A click below the last row gives an invalid index and leaves the current row
    // as it was.
    if (index.isValid())
        tab.list->setCurrentRow(index.row());
    tab.settle->setEnabled(tab.list->isOpen() && !tab.list->isEmpty());
    // For a scrolling view the position is given in viewport coordinates, so it is mapped from the
    // viewport and not from the grid. popup() returns at once; the choice arrives later through
    // the action's triggered signal.
    tab.menu->popup(tab.grid->viewport()->mapToGlobal(at));
}

QString TfrmControleComissao::settledElsewhereText()
{
    return QStringLiteral("Este título já foi baixado ou excluído em outro terminal. A lista será atualizada.");
}

void TfrmControleComissao::settle(
    Tab& tab, bool (*settleTitle)(Connection&, qint64), const QString& title, const QString& done)
{
    // The key comes from the current row, so without one there is nothing to settle. The test is
    // repeated here because the Return and Enter shortcuts reach this method without passing
    // through showMenu().
    Dataset& list = *tab.list;
    if (!list.isOpen() || list.isEmpty() || list.currentRow() < 0)
        return;
    // Only while it is still open: settled or removed by another terminal, it is left alone.
    if (!settleTitle(Connection::main(), list.value(QStringLiteral("coddebito")).toLongLong())) {
        Prompt::warning(title, settledElsewhereText());
        list.refresh();
        return;
    }
    Prompt::information(title, done);
    // Read again after the message: a title that now has a payment date no longer meets the
    // condition in kListSql and leaves the list.
    list.refresh();
}

void TfrmControleComissao::settleCommission()
{
    settle(m_commission, &commissions::settleCommission, kCommissionTitle, QStringLiteral("Comissão baixada com Sucesso"));
}

void TfrmControleComissao::settleInstalment()
{
    settle(m_instalment, &commissions::settleInstalment, kInstalmentTitle, QStringLiteral("Duplicata baixada com Sucesso"));
}

void TfrmControleComissao::keyPressEvent(QKeyEvent* event)
{
    // Qt hands a key press up from the focused widget to its parents, so Esc arrives here only
    // when the box or grid with the focus did not use it.
    TfrmModelo::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape)
        close();
}

} // namespace lumaro
