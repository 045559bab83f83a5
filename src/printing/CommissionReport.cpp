/*
 * Lays out and prints two commission documents under the list-report header: a row-by-row
 * relation, handed whole to printListReport, and a statement that writes its own month lines. The
 * statement's ListReportSpec feeds the header alone, while printMonthLine places the figures.
 * printStatement installs the header before it opens the report, so that every page carries it.
 * Both end with the report closed, or abandoned when something throws.
 */
#include "printing/CommissionReport.h"

#include "data/Formats.h"
#include "printing/TextReport.h"

namespace lumaro::commission {

namespace {

    const TextStyle kDetail = TextStyle::plain(Pitch::Cpi17);
    const TextStyle kTotals = TextStyle::strong(Pitch::Cpi17);

    // A heading for the statement, ending at `column`. It has no field because no row is looked up
    // through it, and it is not summed: the totals come from Statement::total().
    ListColumn rightColumn(const QString& heading, int column)
    {
        ListColumn c;
        c.heading = heading;
        c.column = column;
        c.kind = ListColumn::Kind::Amount;
        c.rightAligned = true;
        return c;
    }

    // The 56 letters are 30 of the name, 3 for the dash, two dates of 10 and 3 for " a ". The name
    // is cut before it is trimmed, so a cut that falls after a space leaves no gap before the
    // dash.
    ListReportSpec statementLayout(const Statement& s)
    {
        ListReportSpec layout;
        layout.caption = kStatementTitle;
        // Centred on column 48, it must end before "Impresso em" (56 letters at most).
        layout.periodLine = s.supplierName.left(30).trimmed() + QStringLiteral(" - ") + formatDate(s.from)
            + QStringLiteral(" a ") + formatDate(s.to);
        layout.columns = { ListColumn::text(QStringLiteral("MÊS"), 1, QString()), rightColumn(QStringLiteral("TÍTULOS"), 30),
            rightColumn(QStringLiteral("ESPERADA"), 52), rightColumn(QStringLiteral("RECEBIDA"), 74),
            rightColumn(QStringLiteral("EM ABERTO"), 96) };
        return layout;
    }

    // The columns 30, 52, 74 and 96 repeat those of statementLayout, so a heading and its figures
    // must be moved together.
    void printMonthLine(TextReport& report, int line, TextStyle style, const QString& label, const Month& m)
    {
        report.print(line, 1, style, label);
        report.printRight(line, 30, style, QString::number(m.titles));
        report.printRight(line, 52, style, formatMoney(m.expected));
        report.printRight(line, 74, style, formatMoney(m.received));
        report.printRight(line, 96, style, formatMoney(m.open));
    }

} // namespace

ListReportSpec reportLayout(const QString& caption, const QString& periodLine)
{
    ListReportSpec layout;
    layout.caption = caption;
    layout.periodLine = periodLine;
    // The customer's name is cut where the amount begins (42 letters at 17 cpi).
    layout.columns = { ListColumn::date(QStringLiteral("DT. LANÇAMENTO"), 1, QStringLiteral("dtlancamento")),
        ListColumn::date(QStringLiteral("DT. VENCIMENTO"), 12, QStringLiteral("dtvencimento")),
        ListColumn::date(QStringLiteral("PAGAMENTO"), 23, QStringLiteral("dtpgtocomiss")),
        ListColumn::text(QStringLiteral("NOTA"), 33, QStringLiteral("numnota")),
        ListColumn::text(QStringLiteral("COD. CLIENTE"), 40, QStringLiteral("codcli")),
        ListColumn::text(QStringLiteral("CLIENTE"), 50, QStringLiteral("cliente"), 41),
        ListColumn::amountAt(QStringLiteral("VALOR"), 79, 80, QStringLiteral("valor")),
        ListColumn::amount(QStringLiteral("VL. COMISSÃO"), QStringLiteral("VlComissao")) };
    layout.totalLabel = QStringLiteral("Valor Total da Comissão...: ");
    layout.totalLabelColumn = 65;
    return layout;
}

void printReport(TextReport& report, const QString& caption, const QString& periodLine, const ListRows& rows)
{
    printListReport(report, reportLayout(caption, periodLine), rows);
}

void printStatement(TextReport& report, const Statement& statement, const QImage& chart)
{
    const ListReportSpec layout = statementLayout(statement);
    useListHeader(report, layout);
    try {
        report.open();
        const int lastLine = report.setup().linesPerPage;
        int line = kListFirstDetailLine;
        for (const Month& m : statement.months) {
            printMonthLine(report, line, kDetail, monthText(m.month), m);
            if (++line > lastLine) {
                report.newPage();
                line = kListFirstDetailLine;
            }
        }
        if (line + 1 > lastLine) { // the rule line and the totals together
            report.newPage();
            line = kListFirstDetailLine;
        }
        report.print(line, 1, QString(96, QLatin1Char('-')));
        printMonthLine(report, line + 1, kTotals, QStringLiteral("Total do Período"), statement.total());
        line += 3;
        if (!chart.isNull()) {
            if (line + kChartLines - 1 > lastLine) {
                report.newPage();
                line = kListFirstDetailLine;
            }
            report.drawImage(line, 1, kChartLines, kChartColumns, chart);
        }
        report.close();
    } catch (...) {
        report.abort();
        throw;
    }
}

} // namespace lumaro::commission
