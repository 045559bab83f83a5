/*
 * Lists the payables under a status, a due-date period and a search text, and prints a payment
 * authorization for the current row. The filter widgets are themselves the state: their signals
 * lead to refilter(), which drops the column sort, and reopen() reads the widgets afresh to build
 * the statement and open m_list. A click on a header goes through sortOn(), which reopens the same
 * rows in another order and leaves the count alone. The grid shows m_list through m_model, and
 * rows arrive in windows as it scrolls. No list is read during construction, so the owner must
 * trigger the first read.
 */
#include "finance/PayablesListTab.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "printing/PaymentAuthorization.h"
#include "printing/TextReport.h"
#include "reports/ReportPreview.h"
#include "widgets/Captions.h"
#include "widgets/DatasetModel.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lumaro {

namespace {

// The position of each caption becomes its button's id, which reopen() casts to StatusFilter, so
// the order here must follow that enumeration.
const char* const kStatusCaptions[] = { "Abertas", "Quitadas", "Todas" };
// Tied in the same way to SearchFilter: the caption's position is the button's id and the filter's
// value.
const char* const kSearchCaptions[] = { "Fornecedor", "Fantasia", "Valor", "Lançamento", "Cód. Conta" };
using payables::ListOrder;

// Rows read from the server at a time, as the grid scrolls.
constexpr int kListWindow = 200;

} // namespace

PayablesListTab::PayablesListTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabRelacao"));
    // Created before build(), since the grid's model is constructed on it; bindActions() comes
    // last because it connects the widgets build() makes.
    m_list = new Dataset(Connection::main(), this);
    m_list->setObjectName(QStringLiteral("qryListagem"));
    build();
    bindActions();
}

void PayablesListTab::build()
{
    QWidget* tab = this;
    auto* layout = new QVBoxLayout(tab);
    auto* top = new QHBoxLayout;

    auto* statusBox = new QGroupBox(QStringLiteral("Filtro:"), tab);
    statusBox->setObjectName(QStringLiteral("rgFiltro"));
    auto* statusLayout = new QVBoxLayout(statusBox);
    statusLayout->setContentsMargins(6, 2, 6, 2);
    m_status = new QButtonGroup(statusBox);
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(kStatusCaptions[i]), statusBox);
        button->setObjectName(QStringLiteral("rgFiltro%1").arg(i));
        m_status->addButton(button, i);
        statusLayout->addWidget(button);
    }
    // Checked before bindActions() has connected anything, so setting the starting choice does not
    // read the list.
    m_status->button(0)->setChecked(true);
    top->addWidget(statusBox);

    auto* period = new QGroupBox(QStringLiteral("Selecione um período para as datas de vencimentos:"), tab);
    period->setObjectName(QStringLiteral("gbPeriodo"));
    auto* periodLayout = new QGridLayout(period);
    m_from = new DateBox(period);
    m_from->setObjectName(QStringLiteral("dtpInicial"));
    m_to = new DateBox(period);
    m_to->setObjectName(QStringLiteral("dtpFinal"));
    periodLayout->addWidget(captionFor(QStringLiteral("De:"), m_from, period), 0, 0);
    periodLayout->addWidget(m_from, 0, 1);
    periodLayout->addWidget(captionFor(QStringLiteral("Até:"), m_to, period), 0, 2);
    periodLayout->addWidget(m_to, 0, 3);
    m_allDates = new QCheckBox(QStringLiteral("Todos sem filtrar por data"), period);
    m_allDates->setObjectName(QStringLiteral("chkTodos"));
    periodLayout->addWidget(m_allDates, 1, 0, 1, 4);
    top->addWidget(period);

    auto* searchColumn = new QVBoxLayout;
    m_search = new QLineEdit(tab);
    m_search->setObjectName(QStringLiteral("edtBusca"));
    m_search->setMinimumWidth(220);
    FieldBinder::forceCase(m_search, LetterCase::Upper);
    searchColumn->addWidget(captionFor(QStringLiteral("Digite o nome do fornecedor:"), m_search, tab));
    searchColumn->addWidget(m_search);
    m_count = new QLabel(QStringLiteral("Quantidade: 00"), tab);
    m_count->setObjectName(QStringLiteral("lblQuantidade"));
    searchColumn->addWidget(m_count);
    searchColumn->addStretch(1);
    top->addLayout(searchColumn, 1);

    auto* filterBox = new QGroupBox(QStringLiteral("Filtros:"), tab);
    filterBox->setObjectName(QStringLiteral("rgFiltros"));
    auto* filterLayout = new QGridLayout(filterBox);
    filterLayout->setContentsMargins(6, 2, 6, 2);
    m_searchFilter = new QButtonGroup(filterBox);
    for (int i = 0; i < 5; ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(kSearchCaptions[i]), filterBox);
        button->setObjectName(QStringLiteral("rgFiltros%1").arg(i));
        m_searchFilter->addButton(button, i);
        // Fills downwards, three to a column: indexes 0 to 2 go in the first column, and index 3
        // starts the second at row 0.
        filterLayout->addWidget(button, i % 3, i / 3);
    }
    m_searchFilter->button(0)->setChecked(true);
    top->addWidget(filterBox);
    layout->addLayout(top);

    m_grid = new GridView(tab);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setAccessibleName(QStringLiteral("Contas a pagar"));
    m_grid->setHint(QStringLiteral("Caso a letra esteja na cor azul esse lançamento foi feito para um funcionário"));
    // Belongs to the grid and is reused by the context menu, so the Ctrl+P shortcut and the menu
    // entry run the same action.
    m_authorization = new QAction(QStringLiteral("Impressão de Autorição de Pagamento"), m_grid);
    m_authorization->setObjectName(QStringLiteral("mnuAutorizacao"));
    m_grid->addRowAction(m_authorization, { QKeySequence(Qt::CTRL | Qt::Key_P) });
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->keepSelectionVisible();
    // The order of these columns is tied to kOrders in reopen(), which is indexed by the clicked
    // column. Adding or moving a column here requires the same change there.
    m_model = new DatasetModel(m_list,
        { { QStringLiteral("Débito"), QStringLiteral("coddebito"), 70, Format::Integer },
            { QStringLiteral("Lançamento"), QStringLiteral("dtlancamento"), 90, Format::Date },
            { QStringLiteral("Vencimento"), QStringLiteral("dtvencimento"), 90, Format::Date },
            { QStringLiteral("Código"), QStringLiteral("codfornec"), 70, Format::Integer },
            { QStringLiteral("Fornecedor"), QStringLiteral("fornecedor"), 360 },
            { QStringLiteral("Valor"), QStringLiteral("valor"), 100, Format::Decimal2 } },
        this);
    // Asked for each row when it is painted, so the colour follows the data and today's date
    // without being stored. An empty value leaves the grid's normal text colour.
    m_model->setRowRole(Qt::ForegroundRole, [this](const Dataset& rows, int row) -> QVariant {
        const QColor color = rowColor(rows.value(row, QStringLiteral("Tipo2")).toString() == QLatin1String("V"),
            !rows.value(row, QStringLiteral("dtpagamento")).isNull(),
            rows.value(row, QStringLiteral("dtvencimento")).toDate(), Session::now().date());
        return color.isValid() ? QVariant(color) : QVariant();
    });
    m_model->setRowRole(Qt::FontRole, [this](const Dataset& rows, int row) -> QVariant {
        // A payment date is what marks a title as paid; paid rows are struck out, in the grid's
        // own font so that its size and family are kept.
        if (rows.value(row, QStringLiteral("dtpagamento")).isNull())
            return {};
        QFont struck = m_grid->font();
        struck.setStrikeOut(true);
        return struck;
    });
    m_grid->setDatasetModel(m_model);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_grid, 1);
}

void PayablesListTab::bindActions()
{
    // Each change of the text reads the list again, so the result narrows while the user types.
    connect(m_search, &QLineEdit::textChanged, this, [this] { guarded([this] { refilter(); }); });
    // A choice made any way (a click, the Space key, a screen reader's Toggle) takes effect.
    for (QButtonGroup* group : { m_status, m_searchFilter })
        connect(group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
            // Changing the choice toggles two buttons, the old one off and the new one on.
            // Reacting only to the one switched on reads the list once.
            if (checked)
                guarded([this] { refilter(); });
        });
    for (DateBox* box : { m_from, m_to })
        connect(box, &DateBox::dateChanged, this, [this] { guarded([this] { refilter(); }); });
    // The clicked signal comes from the user's action and not from setChecked(), so code that
    // ticks this box must enable or disable the dates and refilter itself.
    connect(m_allDates, &QCheckBox::clicked, this, [this] {
        m_from->setEnabled(!m_allDates->isChecked());
        m_to->setEnabled(!m_allDates->isChecked());
        guarded([this] { refilter(); });
    });
    connect(m_grid, &GridView::chosen, this, &PayablesListTab::chosen);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this](int column) { guarded([this, column] { sortOn(column); }); });
    connect(m_authorization, &QAction::triggered, this, [this] { guarded([this] { printAuthorization(); }); });
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu lives on the stack and exec() waits until it closes. The action is only
        // borrowed from the grid, so it outlives the menu.
        QMenu menu(this);
        menu.addAction(m_authorization);
        // For a scrolling view the position arrives in the viewport's coordinates, hence the
        // mapping from the viewport and not from the grid, whose header would shift it.
        menu.exec(m_grid->viewport()->mapToGlobal(at));
    });
}

void PayablesListTab::setPeriod(const QDate& from, const QDate& to)
{
    // The list is read once, by the caller, not once per box.
    const QSignalBlocker blockFrom(m_from);
    const QSignalBlocker blockTo(m_to);
    m_from->setDate(from);
    m_to->setDate(to);
}

// The employee test comes first, so an overdue title of an employee stays blue. A title due today
// is not yet overdue: with today the 10th, only an unpaid one due on the 9th or before is red. An
// invalid colour means no special colour.
QColor PayablesListTab::rowColor(bool employee, bool paid, const QDate& due, const QDate& today)
{
    if (employee)
        return QColor(Qt::blue);
    if (!paid && due.isValid() && due < today)
        return QColor(Qt::red);
    return {};
}

// Either way the list is read exactly once. Checking a button that is already checked emits no
// signal, so that case has to refilter directly.
void PayablesListTab::setStatusFilter(StatusFilter filter)
{
    QAbstractButton* button = m_status->button(int(filter));
    if (button->isChecked())
        refilter();
    else
        button->setChecked(true); // the list follows the choice
}

// Works like setStatusFilter(): the direct call covers the choice that is already active, the
// toggle signal covers a new one.
void PayablesListTab::setSearchFilter(SearchFilter filter)
{
    QAbstractButton* button = m_searchFilter->button(int(filter));
    if (button->isChecked())
        refilter();
    else
        button->setChecked(true); // the list follows the choice
}

void PayablesListTab::refilter()
{
    // With -1 reopen() leaves the filter's own order in place, and the header's arrow is hidden to
    // match.
    m_sortColumn = -1;
    m_grid->horizontalHeader()->setSortIndicatorShown(false);
    reopen(true);
}

// Takes the rows from the current widgets and sort fields. The count is asked for only when the
// filter may have changed the set of rows; the server's count uses the same statement as the list,
// so both describe the same rows.
void PayablesListTab::reopen(bool count)
{
    // One entry per grid column, in the grid's order: column 2, Vencimento, sorts by
    // ListOrder::Due.
    static const ListOrder kOrders[] = { ListOrder::Entry, ListOrder::Entered, ListOrder::Due, ListOrder::Code, ListOrder::Name,
        ListOrder::Amount };
    // Both dates are passed even when all dates are wanted; the last flag travels with them to say
    // so.
    payables::ListFilter filter { StatusFilter(m_status->checkedId()), SearchFilter(m_searchFilter->checkedId()),
        m_search->text(), m_from->date(), m_to->date(), m_allDates->isChecked() };
    if (m_sortColumn >= 0) {
        filter.order = kOrders[m_sortColumn];
        filter.descending = !m_sortAscending;
    }
    const payables::ListStatement statement = payables::listStatement(Connection::main(), filter);
    payables::openList(*m_list, statement, kListWindow);
    if (!count)
        return;
    // A list read to its end in its first window counts itself; a longer one is counted by the
    // server, for as long as that is quick.
    if (!m_list->canFetchMore())
        m_count->setText(payables::countText(m_list->recordCount()));
    else
        m_count->setText(payables::countText(payables::countListed(Connection::main(), statement, m_countBudgetMs),
            m_list->recordCount()));
}

// A first click on a column sorts ascending, a second on the same one descending, a third
// ascending again; moving to another column starts ascending.
void PayablesListTab::sortOn(int column)
{
    // The bounds check also protects the lookup in kOrders, and a list that was never opened has
    // nothing to sort.
    if (column < 0 || column >= m_model->columns().size() || !m_list->isOpen())
        return;
    // The server reads the list again in the column's order, a window at a time: the rows are the
    // same, so the count stays.
    m_sortAscending = !(m_sortColumn == column && m_sortAscending);
    // Both sort fields must be set before reopen(), which reads them. The direction is worked out
    // first because it compares with the column sorted until now.
    m_sortColumn = column;
    reopen(false);
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    m_grid->horizontalHeader()->setSortIndicator(column, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // The old position means nothing in the new order, so the list starts again at its first row.
    m_list->first();
}

// --- payment authorization ---

void PayablesListTab::printAuthorization()
{
    // An empty list or one without a current row prints nothing.
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_list->recordCount())
        return;
    PageSetup setup = PageSetup::document(PaymentAuthorization::title(), 33);
    TextReport report(setup);
    buildAuthorization(report, row);
    showPreview(report, this);
}

// Reads the given row by number and does not move the list's current row, so the grid's selection
// stays where it is. Only fields the list has already loaded are used; no query is run for the
// document.
void PayablesListTab::buildAuthorization(TextReport& report, int row) const
{
    const auto value = [&](const char* field) { return m_list->value(row, QString::fromLatin1(field)); };
    PaymentAuthorization document;
    document.entered = value("dtlancamento").toDate();
    document.code = value("coddebito").toString();
    document.due = value("dtvencimento").toDate();
    document.payee = value("fornecedor").toString();
    document.amount = value("valor").toDouble();
    document.print(report);
}

} // namespace lumaro
