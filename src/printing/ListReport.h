#pragma once

#include "printing/TextReport.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace lumaro {

class Connection;
class Dataset;

// One printed column of a list report. Headings print in bold 17 cpi on line 4, values in
// 17 cpi on the detail lines.
struct ListColumn
{
    enum class Kind { Text, Date, Amount };
    QString heading;
    QString field;
    int column = 1; // where the values start (right-aligned columns: where they end)
    int headingColumn = 0; // where the heading starts or ends; 0: the same as `column`
    Kind kind = Kind::Text;
    bool rightAligned = false;
    bool summed = false; // its values make the running total
    int maxChars = 0; // 0: the whole text

    // Texts (and numbers as they read) starting at `column`, optionally cut to their first characters.
    static ListColumn text(const QString& heading, int column, const QString& field, int maxChars = 0);
    // Dates "dd/MM/yyyy" starting at `column`.
    static ListColumn date(const QString& heading, int column, const QString& field);
    // The report's amount: "#,##0.00" right-aligned at column 96, heading too, summed into the total.
    static ListColumn amount(const QString& heading, const QString& field);
    // Another amount, "#,##0.00" starting at `column`, heading at `headingColumn`; not summed.
    static ListColumn amountAt(const QString& heading, int headingColumn, int column, const QString& field);
};

// The rows a list report prints, in order: either held (count and value(), which receives a
// ListColumn::field), or read once as they come (stream), which is how a report of any length
// is printed without the rows ever being all in memory.
struct ListRows
{
    // The value of a field of the row being printed.
    using Field = std::function<QVariant(const QString& field)>;
    using Each = std::function<void(const Field& row)>;

    int count = 0;
    std::function<QVariant(int row, const QString& field)> value;
    // When set, count and value are not used: calls `each` with every row, in order.
    std::function<void(const Each& each)> stream;
    // Called now and then while the rows are printed, with the rows printed so far (a window
    // shows the progress with it; `count` is the whole when the rows are held).
    std::function<void(qint64 done)> progress;

    // Every row in order, whichever way they are given.
    void forEach(const Each& each) const;

    // The rows of an open dataset as it shows them (its filter and sort applied). The current
    // row is not moved, so a grid over it keeps its selection.
    static ListRows of(const Dataset& dataset);
    // The rows of a statement, read from the server as they come (forward only, unbuffered):
    // nothing else may use the connection while the report is printed from them.
    static ListRows query(Connection& connection, const QString& sql, const QVariantList& params);
};

// How many rows a statement returns, counted by the server.
qint64 countRows(Connection& connection, const QString& sql, const QVariantList& params);

// What differs between the list reports.
struct ListReportSpec
{
    QString caption; // header line 1: the window's caption (with the branch suffix)
    QString periodLine; // header line 2: "01/03/2024 a 15/03/2024", or the report's own line
    QList<ListColumn> columns;
    QString totalLabel = QStringLiteral("Valor Total...: ");
    int totalLabelColumn = 70;
    std::optional<QString> userName; // default: the login state's user name
    std::function<QDateTime()> clock; // default: Session::now()
};

inline constexpr int kListFirstDetailLine = 6;

// The list-report print command, without showing the preview:
//  1. opens the report; the new-page handler (installed here) writes the header of every page;
//  2. switches accents off; 3. sets the line counter to 6;
//  4. prints each row on the counter's line (texts and dates from their column, amounts
//     "#,##0.00" right-aligned at 96, all in 17 cpi), adds one to the counter and starts a new
//     page when it passes the last line (88: 83 rows a page), sums the summed column and counts;
//  5. prints the rule line and, on the next line in bold 17 cpi, "Total de Registros: " with the
//     count ("00"), the total label and the total ("##,##0.00") right-aligned at 96;
//  6. closes the report. The caller then shows the preview (showPreview).
// Two choices of this routine:
//  - when the last row falls on line 87 (or 88) the rule line and the totals would not both fit on
//    the page (the totals would fall on line 89, outside the grid), so a new page is started and
//    they print on its lines 6 and 7;
//  - a NULL amount prints as 0,00 and adds 0 to the total.
// A failure on the way abandons the report (it does not stay open) and is passed on.
void printListReport(TextReport& report, const ListReportSpec& layout, const ListRows& rows);

// The list-report header, lines 1 to 5, of `page`; for reports that write their own detail lines.
void printListHeader(TextReport& report, const ListReportSpec& layout, int page);
// Installs printListHeader as the report's new-page handler (with a copy of the layout).
void useListHeader(TextReport& report, const ListReportSpec& layout);

// "00" formatting of a count: at least two digits.
QString twoDigits(qint64 count);

// A two-page sample list report ("Relação Contas a Pagar", 120 rows), finished; for screenshots
// and demonstrations of the preview.
std::unique_ptr<TextReport> sampleReport();
// Its layout (payables columns, a fixed clock) and rows (made-up titles), also used by benchmarks.
ListReportSpec sampleLayout();
ListRows sampleRows(int count);

} // namespace lumaro
