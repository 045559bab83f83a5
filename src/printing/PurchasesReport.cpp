/*
 * Builds the queries for purchase entries in a period and prints the resulting list. listStatement
 * and totalStatement share one FROM and WHERE through entries, so the list and its database total
 * cover the same rows. reportLayout gives the headings and the total label, and printReport writes
 * the detail lines itself and adds up its own total from the rows it is given. The column
 * positions in those two functions must therefore be changed together.
 */
#include "printing/PurchasesReport.h"

#include "core/TextUtils.h"
#include "data/Connection.h"
#include "data/Formats.h"
#include "data/LikePattern.h"
#include "purchases/PurchaseEntryStore.h"
#include "printing/TextReport.h"

#include <QSqlQuery>
#include <cmath>

namespace lumaro::purchaselist {

namespace {

    // Entries with their customer and supplier, entered in the period.
    const QString kEntries = QStringLiteral(
        "from nfentradas inner join cadcliente on nfentradas.codcli = cadcliente.codcli "
        "inner join cadfornec on nfentradas.codfornec = cadfornec.codfornec "
        "where nfentradas.dtentrada between ? and ?");

    // The parameters follow the question marks: from, to, then the name pattern if there is one. A
    // customer of blanks only adds no filter. The text ends inside the WHERE, so a caller can
    // still append an ORDER BY.
    Statement entries(const QString& select, const QDate& from, const QDate& to, const QString& customer)
    {
        Statement s { select + kEntries, { from, to }, {} };
        const QString text = customer.trimmed();
        if (!text.isEmpty()) {
            s.sql += QStringLiteral(" and cadcliente.cliente like ?");
            s.params << LikePattern::containing(text);
        }
        return s;
    }

    const TextStyle kDetail = TextStyle::plain(Pitch::Cpi17);
    const TextStyle kLabel = TextStyle::strong(Pitch::Cpi17);
    const TextStyle kTotals = TextStyle::strong(Pitch::Cpi17);
    constexpr int kRightEdge = 96;
    // Must match the number of times printReport moves the line for one entry.
    constexpr int kLinesPerEntry = 3;

    // A null amount prints as zero instead of being left blank.
    QString money(const QVariant& value)
    {
        return formatMoney(value.isNull() ? 0.0 : value.toDouble());
    }

} // namespace

Statement listStatement(const QDate& from, const QDate& to, const QString& customer)
{
    Statement s = entries(QStringLiteral("select nfentradas.numtransent, nfentradas.dtentrada, nfentradas.dtemissao, "
                                         "nfentradas.numnota, nfentradas.codfornec, cadfornec.fornecedor, "
                                         "nfentradas.codcli, cadcliente.cliente, nfentradas.vltotalnf, "
                                         "nfentradas.vlitens, nfentradas.cfop, nfentradas.ChaveNFe "),
        from, to, customer);
    // The entry number settles the order of entries with the same date. orderColumns names the
    // same two columns as they appear in the result, without the table, and must change along with
    // this clause.
    s.sql += QStringLiteral(" order by nfentradas.dtentrada, nfentradas.numtransent");
    s.orderColumns = { QStringLiteral("dtentrada"), QStringLiteral("numtransent") };
    return s;
}

Statement totalStatement(const QDate& from, const QDate& to, const QString& customer)
{
    // sum over no rows is null in SQL; coalesce turns it into 0.
    return entries(
        QStringLiteral("select round(coalesce(sum(nfentradas.vltotalnf), 0), 2) as total "), from, to, customer);
}

double total(Connection& connection, const QDate& from, const QDate& to, const QString& customer)
{
    const Statement s = totalStatement(from, to, customer);
    return connection.scalar(s.sql, s.params).toDouble();
}

ListReportSpec reportLayout(const QString& caption, const QString& periodLine)
{
    ListReportSpec layout;
    layout.caption = caption;
    layout.periodLine = periodLine;
    // The headings only: the detail lines are written by printReport.
    layout.columns = { ListColumn::text(QStringLiteral("ENTRADA"), 1, QString()),
        ListColumn::text(QStringLiteral("EMISSÃO"), 10, QString()),
        ListColumn::text(QStringLiteral("NOTA"), 19, QString()),
        ListColumn::text(QStringLiteral("CÓD. FORN."), 25, QString()),
        ListColumn::text(QStringLiteral("FORNECEDOR"), 33, QString()),
        ListColumn::text(QStringLiteral("CÓD. CLI."), 62, QString()),
        ListColumn::text(QStringLiteral("CLIENTE"), 69, QString()) };
    layout.totalLabel = QStringLiteral("Valor Total da Comissão...: ");
    layout.totalLabelColumn = 65;
    return layout;
}

// Rows come one at a time through forEach, so the count and the sum are built up while printing
// and no second pass is needed.
void printReport(TextReport& report, const ListReportSpec& layout, const ListRows& rows)
{
    useListHeader(report, layout);
    try {
        report.open();
        report.setWithoutAccents(true);
        // A reference to the shared counter, so the increments below are seen by whoever else
        // calls reportLine().
        int& line = reportLine();
        line = kListFirstDetailLine;
        const int lastLine = report.setup().linesPerPage;
        qint64 count = 0;
        double sum = 0.0;
        rows.forEach([&](const ListRows::Field& row) {
            // An entry's three lines stay together: 27 entries a page.
            if (line + kLinesPerEntry - 1 > lastLine) {
                report.newPage();
                line = kListFirstDetailLine;
            }
            // Columns are looked up by name, so the order of the select list does not matter but
            // the names do.
            auto value = [&](const char* field) { return row(QLatin1String(field)); };
            report.print(line, 1, kDetail, formatValue(value("dtentrada"), Format::Date));
            report.print(line, 10, kDetail, formatValue(value("dtemissao"), Format::Date));
            report.print(line, 19, kDetail, formatValue(value("numnota"), Format::Text));
            report.print(line, 25, kDetail, formatValue(value("codfornec"), Format::Text));
            // 40 letters at 17 cpi end before the customer code; the customer's 39 at the right edge.
            report.print(line, 33, kDetail, formatValue(value("fornecedor"), Format::Text).left(40));
            report.print(line, 62, kDetail, formatValue(value("codcli"), Format::Text));
            report.print(line, 69, kDetail, formatValue(value("cliente"), Format::Text).left(39));
            ++line;
            const QVariant invoiceValue = value("vltotalnf");
            report.print(line, 1, kLabel, QStringLiteral("VL. NOTA: "));
            report.print(line, 8, kDetail, money(invoiceValue));
            report.print(line, 19, kLabel, QStringLiteral("VL. ITENS: "));
            report.print(line, 27, kDetail, money(value("vlitens")));
            report.print(line, 35, kLabel, QStringLiteral("CFOP: "));
            report.print(line, 40, kDetail, formatValue(value("cfop"), Format::Text));
            report.print(line, 44, kLabel, QStringLiteral("CHAVE: "));
            report.print(line, 50, kDetail, formatValue(value("ChaveNFe"), Format::Text));
            ++line;
            report.print(line, 1, ruleLine());
            ++line;
            // A null invoice value shows as zero and adds nothing to the sum, yet the entry still
            // counts as a record.
            if (!invoiceValue.isNull())
                sum += invoiceValue.toDouble();
            ++count;
        });
        // The loop checks for room only before an entry, so after one that ended on the last line
        // the counter is already past the page and the totals line needs its own check.
        if (line > lastLine) {
            report.newPage();
            line = kListFirstDetailLine;
        }
        report.print(line, 1, kTotals, QStringLiteral("Total de Registros: ") + twoDigits(count));
        report.print(line, layout.totalLabelColumn, kTotals, layout.totalLabel);
        // Rounded to the cent because adding doubles leaves small errors: 0.1 + 0.2 is slightly
        // over 0.3, and rounding 30.000000000000004 to 30 before dividing brings it back.
        report.printRight(line, kRightEdge, kTotals, formatMoney(std::round(sum * 100.0) / 100.0));
        report.close();
    } catch (...) {
        // Also reached when forEach fails partway through the rows: the partly built report is
        // dropped and the error passed on.
        if (report.isOpen())
            report.abort();
        throw;
    }
}

} // namespace lumaro::purchaselist
