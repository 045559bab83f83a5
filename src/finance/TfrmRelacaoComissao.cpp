/*
 * Shows commission titles in two tabs that share one period: a list filtered by customer and by
 * paid or open, and a monthly statement per supplier with a chart. A change of filter goes through
 * applyFilter, which opens the list again and recomputes the total. The statement is read only
 * when needed: m_statementStale marks it as out of date, and showing its tab, printing or mailing
 * reads it first if the mark is set. Paper, mail, table and chart are all made from the stored
 * m_statement, so they agree.
 */
#include "finance/TfrmRelacaoComissao.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "printing/CommissionReport.h"
#include "printing/TextReport.h"
#include "reports/CommissionChart.h"
#include "reports/ReportMail.h"
#include "reports/ReportPreview.h"
#include "widgets/BarButton.h"
#include "widgets/Captions.h"
#include "widgets/DatasetModel.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/Icons.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace lumaro {

namespace {

    const QString kCaption = QStringLiteral("Relação de Comissão");
    // Button ids inside m_filter, not values of the database; showsPaid() tells the two choices
    // apart by them.
    constexpr int kPaid = 0;
    constexpr int kOpen = 1;

    // The caller hands the new item to the table with setItem, which then owns it. Leaving out the
    // editable flag keeps the cell read-only but still selectable.
    QTableWidgetItem* cell(const QString& text, bool right, bool bold = false)
    {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (bold) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
        return item;
    }

} // namespace

// The layout comes first because bindActions connects the widgets it creates. The period is set
// last, when the list, the total and the tabs already exist to receive it.
TfrmRelacaoComissao::TfrmRelacaoComissao(QWidget* parent)
    : ReportWindow(kCaption, QStringLiteral("frmRelacaoComissao"), QStringLiteral("qryComissao"), parent)
{
    buildLayout();
    bindActions();
    openCurrentMonth();
    resize(980, 560);
    focusFirstBox();
}

TfrmRelacaoComissao::~TfrmRelacaoComissao() = default;

void TfrmRelacaoComissao::buildLayout()
{
    buildButtonBar(4, false);
    auto* layout = new QVBoxLayout(panel2());
    layout->setContentsMargins(6, 6, 6, 6);

    // The filters: period by due date, customer, paid or open, and the total.
    auto* filters = new QHBoxLayout;
    auto* period = new QGroupBox(QStringLiteral("Periodo por Vencimento"), panel2());
    makePeriod(period->title(), period);
    fillPeriodRow(new QHBoxLayout(period), period);
    filters->addWidget(period);

    auto* search = new QGroupBox(QStringLiteral("Busca de Cliente"), panel2());
    makeSearch(search, 220);
    m_search->setAccessibleName(search->title());
    (new QHBoxLayout(search))->addWidget(m_search);
    filters->addWidget(search, 1);

    auto* filter = new QGroupBox(QStringLiteral("Filtro"), panel2());
    auto* filterLayout = new QHBoxLayout(filter);
    m_filter = new QButtonGroup(this);
    auto* paid = new QRadioButton(QStringLiteral("Pagos"), filter);
    paid->setObjectName(QStringLiteral("rbPagos"));
    auto* open = new QRadioButton(QStringLiteral("Aberto"), filter);
    open->setObjectName(QStringLiteral("rbAberto"));
    m_filter->addButton(paid, kPaid);
    m_filter->addButton(open, kOpen);
    // Checked before bindActions connects the group, so the default choice does not read the list
    // by itself.
    paid->setChecked(true);
    filterLayout->addWidget(paid);
    filterLayout->addWidget(open);
    filters->addWidget(filter);

    auto* totalBox = new QGroupBox(QStringLiteral("Total em Comissão"), panel2());
    makeTotal(totalBox, 110);
    (new QHBoxLayout(totalBox))->addWidget(m_total);
    filters->addWidget(totalBox);
    layout->addLayout(filters);

    // The order of the tabs is relied on elsewhere: index 1 means the statement in bindActions,
    // periodChanged, showStatementTab and printKey. A tab inserted before it needs those tests
    // changed.
    m_tabs = new QTabWidget(panel2());
    m_tabs->setObjectName(QStringLiteral("pgcComissao"));
    m_tabs->addTab(buildListTab(), QStringLiteral("Relação"));
    m_tabs->addTab(buildStatementTab(), QStringLiteral("Extrato por Fornecedor"));
    layout->addWidget(m_tabs, 1);
}

// The page is created without a parent; addTab in buildLayout takes it over.
QWidget* TfrmRelacaoComissao::buildListTab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    makeGrid(page, QStringLiteral("grdComissao"),
        { { QStringLiteral("DT. LANÇAMENTO"), QStringLiteral("dtlancamento"), 95, Format::Date },
            { QStringLiteral("DT. VENCIMENTO"), QStringLiteral("dtvencimento"), 95, Format::Date },
            { QStringLiteral("DT. PGTO COMISSÃO"), QStringLiteral("dtpgtocomiss"), 120, Format::Date },
            { QStringLiteral("NOTA"), QStringLiteral("numnota"), 70, Format::Integer },
            { QStringLiteral("CÓD. CLIENTE"), QStringLiteral("codcli"), 90, Format::Integer },
            { QStringLiteral("CLIENTE"), QStringLiteral("cliente"), 210 },
            { QStringLiteral("VALOR"), QStringLiteral("valor"), 95, Format::Money },
            { QStringLiteral("VL. COMISSÃO"), QStringLiteral("VlComissao"), 100, Format::Money } });
    layout->addWidget(m_grid);
    return page;
}

QWidget* TfrmRelacaoComissao::buildStatementTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabExtrato"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* top = new QHBoxLayout;
    // Stays empty until the statement is first needed. A count of zero is the sign for the other
    // methods to call fillSuppliers, which then always adds at least the entry for all suppliers.
    m_supplier = new QComboBox(page);
    m_supplier->setObjectName(QStringLiteral("cboFornecedor"));
    m_supplier->setMinimumWidth(320);
    // Keeps a long supplier name from widening the box and, with it, the window.
    m_supplier->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    top->addWidget(captionFor(QStringLiteral("&Fornecedor:"), m_supplier, page));
    top->addWidget(m_supplier, 1);
    m_printStatement = new QPushButton(templateIcon(7), QStringLiteral("Imprimir Extrato"), page);
    m_printStatement->setObjectName(QStringLiteral("btnImprimirExtrato"));
    fitCaption(m_printStatement);
    m_mailStatement = new QPushButton(templateIcon(8), QStringLiteral("Enviar ao Fornecedor"), page);
    m_mailStatement->setObjectName(QStringLiteral("btnEnviarExtrato"));
    m_mailStatement->setToolTip(QStringLiteral("Envia o extrato em PDF para o e-mail do fornecedor"));
    fitCaption(m_mailStatement);
    top->addWidget(m_printStatement);
    top->addWidget(m_mailStatement);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Horizontal, page);
    // Five columns, matching the indexes 0 to 4 that showStatement writes; the rows are added
    // there.
    m_months = new QTableWidget(0, 5, split);
    m_months->setObjectName(QStringLiteral("grdExtrato"));
    m_months->setAccessibleName(QStringLiteral("Extrato por mês"));
    // The table's corner button has no accessor in Qt, so it is found as a direct child in order
    // to give it a name for screen readers.
    for (QAbstractButton* corner : m_months->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        corner->setAccessibleName(QStringLiteral("Selecionar tudo"));
    m_months->setHorizontalHeaderLabels({ QStringLiteral("MÊS"), QStringLiteral("TÍTULOS"), QStringLiteral("ESPERADA"),
        QStringLiteral("RECEBIDA"), QStringLiteral("EM ABERTO") });
    m_months->verticalHeader()->hide();
    m_months->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_months->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_months->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_months->setMinimumWidth(400);
    m_chart = new QChartView(split);
    m_chart->setObjectName(QStringLiteral("chtExtrato"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumWidth(300);
    split->addWidget(m_months);
    split->addWidget(m_chart);
    // Extra width goes to the chart, while the table keeps its own.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    return page;
}

void TfrmRelacaoComissao::bindActions()
{
    bindReportActions();
    // A choice made any way (a click, the Space key, a screen reader's Toggle) takes effect; a
    // click on the filter already chosen reads the list again.
    connect(m_filter, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // Changing the choice emits this signal twice, once for the button that goes off and once
        // for the one that goes on. Acting on the second alone avoids a double read.
        if (checked) {
            m_toggled = true;
            guarded([this] { applyFilter(); });
        }
    });
    connect(m_filter, &QButtonGroup::idClicked, this, [this](int) {
        // Takes the flag and clears it in one step. Clicking Aberto while Pagos is chosen toggles
        // first, which reads the list and sets the flag, so the click only clears it. Clicking
        // Aberto again toggles nothing, finds the flag false and reads the list.
        if (!std::exchange(m_toggled, false))
            guarded([this] { applyFilter(); });
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            guarded([this] { showStatementTab(); });
    });
    // activated comes only from a choice by the user, so the setCurrentIndex calls in
    // fillSuppliers and chooseSupplier do not start a read here.
    connect(m_supplier, &QComboBox::activated, this, [this](int) {
        // Marked before the read: if refreshStatement throws, the statement on screen still counts
        // as out of date and is read again before it is printed or mailed.
        m_statementStale = true;
        guarded([this] { refreshStatement(); });
    });
    connect(m_printStatement, &QPushButton::clicked, this, [this] { guarded([this] { printStatement(); }); });
    connect(m_mailStatement, &QPushButton::clicked, this, [this] { guarded([this] { mailStatement(); }); });
}

// Anything but kOpen counts as paid, including the -1 that Qt returns when no button is checked.
bool TfrmRelacaoComissao::showsPaid() const
{
    return m_filter->checkedId() != kOpen;
}

QString TfrmRelacaoComissao::reportTitle() const
{
    return kCaption;
}

// Uses m_tabs, so it must not run before buildLayout.
void TfrmRelacaoComissao::periodChanged()
{
    guarded([this] { applyFilter(); });
    // Set even when the list tab is in front, so that the statement is read with the new dates
    // once its tab is shown.
    m_statementStale = true;
    if (m_tabs->currentIndex() == 1)
        refreshStatement();
}

// The list and the total may cover different customers. With "MERC" in the box, this lists the
// matching customers but totals every customer; typing in the box goes through searchCustomer,
// which narrows both.
void TfrmRelacaoComissao::applyFilter()
{
    openCustomerList(m_search->text().trimmed());
    showCustomerTotal(QString()); // every customer's total, whatever the list shows
}

// Reads the dates and the radio choice at the moment of the call, so callers must have set them
// already. The customer text is passed in, since applyFilter and searchCustomer get it from
// different places.
void TfrmRelacaoComissao::openCustomerList(const QString& customer)
{
    const commission::ListStatement list
        = commission::listStatement(showsPaid(), m_from->date(), m_to->date(), customer);
    openList(list.sql, list.params, list.orderColumns);
}

void TfrmRelacaoComissao::showCustomerTotal(const QString& customer)
{
    showTotal(commission::total(Connection::main(), showsPaid(), m_from->date(), m_to->date(), customer));
}

void TfrmRelacaoComissao::searchCustomer(const QString& text)
{
    const QString t = text.trimmed();
    openCustomerList(t);
    if (!t.isEmpty()) // an empty box leaves the total as it was
        showCustomerTotal(t);
}

// Prints the rows now listed, so a customer search narrows the paper as well.
void TfrmRelacaoComissao::buildListReport(TextReport& report)
{
    commission::printReport(report, windowTitle(), periodLine(), listedRows());
}

void TfrmRelacaoComissao::printList()
{
    previewListReport();
    m_list->first();
}

// --- the statement ---

void TfrmRelacaoComissao::fillSuppliers()
{
    // Taken before clear(), which would lose it, so that the choice survives a refill.
    const QVariant current = m_supplier->currentData();
    m_supplier->clear();
    // An invalid QVariant stands for every supplier; refreshStatement passes it on as the supplier
    // code.
    m_supplier->addItem(QStringLiteral("TODOS OS FORNECEDORES"), QVariant());
    // The code travels as item data, and the text is only for reading: a supplier NOME with code
    // 12 shows as "NOME  (12)".
    for (const auto& [code, name] : commission::suppliersWithCommissions(Connection::main()))
        m_supplier->addItem(name + QStringLiteral("  (") + code.toString() + QLatin1Char(')'), code);
    // findData gives -1 for a supplier that is no longer among those with commissions; the choice
    // then falls back to entry 0, all suppliers.
    const int index = current.isValid() ? m_supplier->findData(current) : 0;
    m_supplier->setCurrentIndex(index >= 0 ? index : 0);
}

void TfrmRelacaoComissao::showStatementTab()
{
    // The signal runs this method a second time, now with the tab in front, and that inner call
    // fills and reads. When control comes back here, a successful read has cleared the mark, so
    // the tests below do nothing.
    if (m_tabs->currentIndex() != 1)
        m_tabs->setCurrentIndex(1); // shows it through currentChanged
    if (m_supplier->count() == 0)
        fillSuppliers();
    if (m_statementStale)
        refreshStatement();
}

void TfrmRelacaoComissao::chooseSupplier(const QVariant& code)
{
    if (m_supplier->count() == 0)
        fillSuppliers();
    // A null or invalid code picks entry 0 directly, without a search.
    const int index = code.isValid() && !code.isNull() ? m_supplier->findData(code) : 0;
    // Thrown before the choice or the statement is touched, so both stay as they were.
    if (index < 0)
        throw Error(QStringLiteral("O fornecedor %1 não tem títulos de comissão.").arg(code.toString()));
    // This does not emit activated, so the read has to be asked for below.
    m_supplier->setCurrentIndex(index);
    m_statementStale = true;
    refreshStatement();
}

void TfrmRelacaoComissao::refreshStatement()
{
    // On an empty box currentData() is invalid, which would read as all suppliers with nothing
    // shown as chosen.
    if (m_supplier->count() == 0)
        fillSuppliers();
    const QDate from = m_from->date();
    const QDate to = m_to->date();
    // A period of one day is accepted, since only a start after the end is refused. The error
    // leaves the previous statement and the mark unchanged.
    if (!from.isValid() || !to.isValid() || from > to)
        throw Error(QStringLiteral("Informe um período válido: a data inicial não pode ser posterior à final."));
    m_statement = commission::statement(Connection::main(), m_supplier->currentData(), from, to);
    // Cleared only once the read has succeeded, so a failed one is tried again on the next use.
    m_statementStale = false;
    showStatement();
}

void TfrmRelacaoComissao::showStatement()
{
    const commission::Month sum = m_statement.total();
    // One row more than there are months: three months give four rows, with TOTAL in row 3.
    m_months->setRowCount(int(m_statement.months.size()) + 1);
    int row = 0;
    // setItem deletes the item a cell held before, so filling the table again leaves none behind.
    // The row counter is shared by reference, which is why TOTAL lands right after the last month.
    auto fill = [this, &row](const QString& label, const commission::Month& m, bool bold) {
        m_months->setItem(row, 0, cell(label, false, bold));
        m_months->setItem(row, 1, cell(QString::number(m.titles), true, bold));
        m_months->setItem(row, 2, cell(formatMoney(m.expected), true, bold));
        m_months->setItem(row, 3, cell(formatMoney(m.received), true, bold));
        m_months->setItem(row, 4, cell(formatMoney(m.open), true, bold));
        ++row;
    };
    for (const commission::Month& m : m_statement.months)
        fill(commission::monthText(m.month), m, false);
    fill(QStringLiteral("TOTAL"), sum, true);

    // setChart gives the previous chart back to the caller, so it has to be deleted here. The new
    // one goes in first, so that the view never points to a deleted chart.
    QChart* old = m_chart->chart();
    m_chart->setChart(commission::makeStatementChart(m_statement));
    delete old;
}

void TfrmRelacaoComissao::buildStatementReport(TextReport& report)
{
    // The chart is drawn again from the figures and not taken from the screen, so the report does
    // not depend on the size of the view or on its tab being open.
    commission::printStatement(report, m_statement, commission::renderStatementChart(m_statement));
}

void TfrmRelacaoComissao::printStatement()
{
    if (m_statementStale)
        refreshStatement();
    TextReport report(PageSetup::listReport(commission::kStatementTitle));
    buildStatementReport(report);
    // The address comes from the statement and not from the box, so it belongs to the same
    // supplier as the printed figures. It is installed before the preview opens.
    installReportMail(report, this, m_statement.supplierEmail);
    showPreview(report, this);
}

void TfrmRelacaoComissao::mailStatement()
{
    if (m_statementStale)
        refreshStatement();
    // The statement of all suppliers has no single recipient, so mailing stops here; printing it
    // is still possible.
    if (m_statement.supplier.isNull() || !m_statement.supplier.isValid()) {
        Prompt::information(kCaption, QStringLiteral("Escolha um fornecedor para enviar o extrato."));
        return;
    }
    // Only a notice: the method goes on with an empty address, and the user types one in the mail
    // window.
    if (m_statement.supplierEmail.isEmpty())
        Prompt::information(kCaption, QStringLiteral("O fornecedor %1 não tem e-mail no cadastro: informe o endereço "
                                                     "na janela de envio.")
                                          .arg(m_statement.supplierName));
    TextReport report(PageSetup::listReport(commission::kStatementTitle));
    buildStatementReport(report);
    sendReportByMail(report, this, m_statement.supplierEmail);
}

// The key follows the tab in front, so the same key prints either the statement or the list.
void TfrmRelacaoComissao::printKey()
{
    if (m_tabs->currentIndex() == 1)
        printStatement();
    else
        printList();
}

} // namespace lumaro
