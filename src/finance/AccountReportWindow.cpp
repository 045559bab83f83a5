/*
 * Builds a report window from an AccountReportKind, which supplies the texts, the grid columns and
 * the report definition. reload() turns the period and search text into two statements, one for
 * the list and one for the total; buildListReport() prints the rows already listed.
 */
#include "finance/AccountReportWindow.h"

#include "data/Connection.h"
#include "data/Dataset.h"
#include "printing/TextReport.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lumaro {

// The base is built from the kind parameter because m_kind, a copy, is not initialised until after
// it. The layout comes next, since the calls that follow use the boxes and grid it makes.
AccountReportWindow::AccountReportWindow(const AccountReportKind& kind, QWidget* parent)
    : ReportWindow(kind.caption, kind.componentName, QStringLiteral("qryContas"), parent)
    , m_kind(kind)
{
    buildLayout();
    bindReportActions();
    setTabOrder(m_search, m_grid);
    openCurrentMonth();
    fitColumns(980, 560, m_kind.grid);
    focusFirstBox();
}

AccountReportWindow::~AccountReportWindow() = default;

void AccountReportWindow::buildLayout()
{
    buildButtonBar(3);
    auto* layout = new QVBoxLayout(panel2());
    layout->setContentsMargins(6, 6, 6, 6);

    // Captions over their boxes: the period, the customer search, the total.
    makePeriod(m_kind.periodLabel, panel2());
    auto* periodRow = new QHBoxLayout;
    fillPeriodRow(periodRow, panel2());
    makeSearch(panel2(), 260);
    makeTotal(panel2(), 130);
    m_total->setFrameShape(QFrame::StyledPanel);
    QGridLayout* filters = filterRow({ { m_kind.periodLabel, m_from, periodRow },
                                         { QStringLiteral("Busca de Cliente"), m_search },
                                         { QStringLiteral("Total"), m_total } },
        8);
    filters->setColumnStretch(1, 1);
    layout->addLayout(filters);

    makeGrid(panel2(), QStringLiteral("DBGrid1"), m_kind.grid);
    layout->addWidget(m_grid, 1);
}

QString AccountReportWindow::reportTitle() const
{
    return m_kind.report.title;
}

// The period is required before its dates are read. Both statements take the same filters, so the
// total, a query of its own and not a sum over the grid, covers the same selection; a change to
// the filters must reach both.
void AccountReportWindow::reload()
{
    requirePeriod();
    const QDate from = m_from->date();
    const QDate to = m_to->date();
    const QString search = m_search->text();
    const accounts::Statement list = accounts::listStatement(m_kind.report, from, to, search);
    const accounts::Statement total = accounts::totalStatement(m_kind.report, from, to, search);
    openList(list.sql, list.params, list.orderColumns);
    showTotal(Connection::main().scalar(total.sql, total.params).toDouble());
}

void AccountReportWindow::buildListReport(TextReport& report)
{
    accounts::print(report, m_kind.report, windowTitle(), periodLine(), listedRows());
}

} // namespace lumaro
