/*
 * Shows a supplier's open and paid titles in two grids with six figures below, and prints a credit
 * analysis from the same data. load() reads the history once into m_history; show() copies it to
 * the grids and labels, and buildAnalysis() hands that same copy to the printer, so screen and
 * paper agree. m_supplier holds a value only after a completed load(), and printing is refused
 * without it. The click handler runs the printing under guarded(), where the errors thrown on the
 * way end up.
 */
#include "registers/SupplierHistoryTab.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "printing/CreditAnalysis.h"
#include "printing/TextReport.h"
#include "reports/ReportPreview.h"
#include "widgets/Captions.h"
#include "widgets/DatasetModel.h"
#include "widgets/GridView.h"

#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumaro {

namespace {

    // The set belongs to the parent and has no statement yet; show() opens it.
    Dataset* titleSet(QObject* parent, const QString& name)
    {
        auto* set = new Dataset(Connection::main(), parent);
        set->setObjectName(name);
        return set;
    }

    // Caption n belongs to text n of figures(), so the two lists must keep the same order and
    // length.
    const char* const kCaptions[] = { "Total em Compras:", "Total em Aberto...:", "Total Quitado.........:",
        "Total em Atraso........:", "Máximo Atraso..........:", "Qt. Títulos Atrasados:" };

} // namespace

SupplierHistoryTab::SupplierHistoryTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabLancamentos"));
    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcLancamentos"));
    m_open = titleSet(this, QStringLiteral("qryEmAberto"));
    m_paid = titleSet(this, QStringLiteral("qryQuitado"));
    // Both grids share this layout and differ only in the second column: the launch date for open
    // titles, the payment date for paid ones. The model is a child of its view and goes away with
    // it.
    const auto grid = [this](Dataset* set, const char* name, const QString& secondTitle, const QString& secondField) {
        auto* view = new GridView(this);
        view->setObjectName(QLatin1String(name));
        QFont bold = view->horizontalHeader()->font();
        bold.setBold(true);
        view->horizontalHeader()->setFont(bold);
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        auto* model = new DatasetModel(set,
            { { QStringLiteral("Vencimento"), QStringLiteral("dtvencimento"), 90, Format::Date },
                { secondTitle, secondField, 90, Format::Date },
                { QStringLiteral("Atraso"), QStringLiteral("dias"), 48, Format::Integer },
                { QStringLiteral("Descrição"), QStringLiteral("descricao"), 199 },
                { QStringLiteral("Histórico"), QStringLiteral("historico"), 300 },
                { QStringLiteral("Valor"), QStringLiteral("valor"), 100, Format::Money } },
            view);
        view->setDatasetModel(model);
        return view;
    };
    m_openGrid = grid(m_open, "dbgEmAberto", QStringLiteral("Lançamento"), QStringLiteral("dtlancamento"));
    m_paidGrid = grid(m_paid, "dbgQuitado", QStringLiteral("Pagamento"), QStringLiteral("dtpagamento"));
    m_openGrid->setAccessibleName(QStringLiteral("Em Aberto"));
    m_paidGrid->setAccessibleName(QStringLiteral("Quitado"));
    m_pages->addTab(m_openGrid, QStringLiteral("Em Aberto"));
    m_pages->addTab(m_paidGrid, QStringLiteral("Quitado"));
    layout->addWidget(m_pages, 1);

    auto* block = new QFrame(this);
    block->setObjectName(QStringLiteral("pnlTotais"));
    block->setFrameShape(QFrame::StyledPanel);
    auto* figures = new QGridLayout(block);
    // The figures run down three rows and then start a second pair of columns. For i = 4 the row
    // is 4 % 3 = 1, the caption is in column (4 / 3) * 2 = 2 and the value in column 3.
    for (int i = 0; i < 6; ++i) {
        auto* value = new QLabel(block);
        value->setObjectName(QStringLiteral("lblFigura%1").arg(i));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("9.999.999,99")) + 8);
        value->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold;"));
        figures->addWidget(captionFor(QString::fromUtf8(kCaptions[i]), value, block), i % 3, (i / 3) * 2);
        figures->addWidget(value, i % 3, (i / 3) * 2 + 1);
        m_figures << value;
    }
    // Column 4 stays empty and takes the spare width, which pushes the print button in column 5 to
    // the right edge.
    figures->setColumnStretch(4, 1);
    m_print = new QPushButton(QStringLiteral("Imprimir Análise de Crédito"), block);
    m_print->setObjectName(QStringLiteral("btnImprimirAnalise"));
    m_print->setFlat(true);
    figures->addWidget(m_print, 0, 5, 3, 1, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(block);
    connect(m_print, &QPushButton::clicked, this, [this] { guarded([this] { printAnalysis(); }); });
    // Comes last because it fills both sets and all six labels. It also opens the sets on the main
    // connection, so the database is already needed to build the tab.
    clear();
}

void SupplierHistoryTab::clear()
{
    m_supplier.reset();
    m_history = {};
    show(m_history);
}

void SupplierHistoryTab::load(qint64 supplier)
{
    // Emptying the tab first means that a failed read leaves no rows of the previous supplier and
    // no supplier to print. For the same reason m_supplier is set only after the read has
    // returned.
    clear();
    m_history = credit::read(Connection::main(), supplier, Session::now().date());
    m_supplier = supplier;
    show(m_history);
}

void SupplierHistoryTab::show(const credit::History& history)
{
    // The grids show the very rows the figures were read with, without reading them twice.
    const auto fill = [](Dataset* set, const QList<credit::Title>& titles) {
        set->close();
        // This select returns no rows and reads no real table; it only gives the set its column
        // names, with the casts fixing their types. The titles are then appended one by one. A
        // column added to the grids needs an entry here and a setValue() below.
        set->open(QStringLiteral("select cast(null as signed) as dias, cast(null as date) as dtvencimento, "
                                 "cast(null as date) as dtlancamento, cast(null as date) as dtpagamento, "
                                 "cast(null as double) as valor, cast(null as char) as historico, "
                                 "cast(null as char) as descricao from dual where false"));
        for (const credit::Title& title : titles) {
            set->append();
            set->setValue(QStringLiteral("dias"), title.dias);
            set->setValue(QStringLiteral("dtvencimento"), title.due);
            set->setValue(QStringLiteral("dtlancamento"), title.launched);
            set->setValue(QStringLiteral("dtpagamento"), title.paid);
            set->setValue(QStringLiteral("valor"), title.valor);
            set->setValue(QStringLiteral("historico"), title.historico);
            set->setValue(QStringLiteral("descricao"), title.descricao);
            set->post();
        }
        // Appending leaves the set on the last title, so it is moved back for the grid to start at
        // the top.
        set->first();
    };
    fill(m_open, history.open);
    fill(m_paid, history.paid);
    // figures() reads m_history and not the parameter, so show() has to be called with m_history,
    // as clear() and load() do. It must also return a text for each label, since at() does not
    // accept an index past the end.
    const QStringList shown = figures();
    for (int i = 0; i < m_figures.size(); ++i)
        m_figures.at(i)->setText(shown.at(i));
}

QStringList SupplierHistoryTab::figures() const
{
    // A figure without a value becomes an empty text, which keeps "nothing loaded" apart from a
    // real zero: a maxDelay of 0 is shown as "0".
    const auto money = [](const std::optional<double>& v) { return v ? formatMoney(*v) : QString(); };
    const auto whole = [](const std::optional<int>& v) { return v ? QString::number(*v) : QString(); };
    return { money(m_history.total), money(m_history.totalOpen), money(m_history.totalPaid), money(m_history.overdue),
        whole(m_history.maxDelay), whole(m_history.overdueCount) };
}

void SupplierHistoryTab::buildAnalysis(TextReport& report) const
{
    if (!m_supplier)
        throw Error(QStringLiteral("Carregue um fornecedor da lista antes de imprimir a análise de crédito."));
    // The question is passed as a callback, so it is asked only if and when credit::print() calls
    // it. Yes returns true and any other answer false.
    credit::print(report, m_history, [] {
        return Prompt::message(QStringLiteral("Atenção"), credit::kOnlyOpenQuestion, Prompt::Icon::Question,
                   Prompt::Button::Yes | Prompt::Button::No, Prompt::Button::Yes)
            == Prompt::Button::Yes;
    });
}

void SupplierHistoryTab::printAnalysis()
{
    TextReport report(PageSetup::document(credit::kTitle, 66));
    try {
        buildAnalysis(report);
    } catch (...) {
        // A report that failed halfway is aborted before the error travels on to the click
        // handler, and the preview below is reached only with a complete one.
        report.abort();
        throw;
    }
    showPreview(report, this);
}

} // namespace lumaro
