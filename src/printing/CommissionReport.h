#pragma once

#include "printing/ListReport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace lumaro {

class Connection;
class TextReport;

// The commission titles (contaspagar, tipo 'C') as the commission report and the commission
// statement read them: each with the customer of the purchase entry it came from (same invoice
// number and supplier), by due date. A title counts as paid once its commission was received
// (dtpgtocomiss). Widget-free: the windows and the command line print the same pages.
namespace commission {

    // The report's list: dtlancamento, dtvencimento, dtpgtocomiss, numnota, codcli, cliente, valor,
    // VlComissao; parameters: the due-date range (both days included).
    QString listSql(bool paid);
    QVariantList listParams(const QDate& from, const QDate& to);

    // The sum of VlComissao over the same titles, rounded to the cent; with `customer`, only
    // customers whose name contains it (typed text: % and _ are plain letters).
    double total(Connection& connection, bool paid, const QDate& from, const QDate& to,
                 const QString& customer = QString());

    // "Relação de Comissão": the list report of the rows shown (header line 2: the period as the
    // pickers show it).
    ListReportSpec reportLayout(const QString& caption, const QString& periodLine);
    void printReport(TextReport& report, const QString& caption, const QString& periodLine, const ListRows& rows);

    // The commission statement: one line per month of the period (months without titles too), for
    // one supplier or all.
    struct Month
    {
        QDate month; // its first day
        int titles = 0;
        double expected = 0; // every commission title due in the month
        double received = 0; // those whose commission was received
        double open = 0;     // those still open
    };
    struct Statement
    {
        QVariant supplier; // codfornec; null: every supplier
        QString supplierName; // "TODOS OS FORNECEDORES" for all
        QString supplierEmail;
        QDate from, to;
        QList<Month> months;
        Month total() const; // the sums of the months (month left null)
    };
    Statement statement(Connection& connection, const QVariant& supplier, const QDate& from, const QDate& to);

    // The suppliers with commission titles, by name: (codfornec, fornecedor).
    QList<std::pair<QVariant, QString>> suppliersWithCommissions(Connection& connection);

    // "Extrato de Comissão": header as the list reports, a line per month, the rule line and the
    // totals, then `chart` (when given) below them, on the next page when it does not fit.
    inline const QString kStatementTitle = QStringLiteral("Extrato de Comissão");
    void printStatement(TextReport& report, const Statement& statement, const QImage& chart);
    // The grid box the chart takes: lines x columns.
    inline constexpr int kChartLines = 34;
    inline constexpr int kChartColumns = 96;

    // "01/2026"
    QString monthText(const QDate& month);

} // namespace commission
} // namespace lumaro
