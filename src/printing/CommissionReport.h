#pragma once

#include "commissions/CommissionFigures.h"
#include "printing/ListReport.h"

#include <QImage>
#include <QString>

namespace lumaro {

class TextReport;

// The pages of the commission report and the commission statement, printed from the figures of
// commissions/CommissionFigures.h. Widget-free: the windows and the command line print the same
// pages.
namespace commission {

    // "Relação de Comissão": the list report of the rows given (header line 2: the period as the
    // pickers show it).
    ListReportSpec reportLayout(const QString& caption, const QString& periodLine);
    void printReport(TextReport& report, const QString& caption, const QString& periodLine, const ListRows& rows);

    // "Extrato de Comissão": header as the list reports, a line per month, the rule line and the
    // totals, then `chart` (when given) below them, on the next page when it does not fit.
    inline const QString kStatementTitle = QStringLiteral("Extrato de Comissão");
    void printStatement(TextReport& report, const Statement& statement, const QImage& chart);
    // The grid box the chart takes: lines x columns.
    inline constexpr int kChartLines = 34;
    inline constexpr int kChartColumns = 96;

} // namespace commission
} // namespace lumaro
