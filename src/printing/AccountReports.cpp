/*
 * Describes four account reports as data and turns any of them into SQL and a printed page.
 * payables() and receivables() define the open accounts; paid() and received() start from those
 * and replace what differs. listStatement() and totalStatement() share one where(), so for the
 * same arguments the total covers exactly the rows listed. print() passes the report's columns and
 * the fetched rows to the common list printer.
 */
#include "printing/AccountReports.h"

#include "data/Formats.h"
#include "data/LikePattern.h"
#include "printing/TextReport.h"

#include <optional>

namespace lumaro::accounts {

Report payables()
{
    Report r;
    r.title = QStringLiteral("Contas a Pagar");
    r.fields = QStringLiteral("contaspagar.dtlancamento, contaspagar.dtvencimento, contaspagar.numnota, "
                              "contaspagar.codcli, cadcliente.cliente, contaspagar.codfornec, cadfornec.fornecedor, "
                              "contaspagar.valor, contaspagar.coddebito");
    // Both joins are inner: a title is listed, and counted in the total, only when its customer
    // and its supplier both exist.
    r.from = QStringLiteral("contaspagar inner join cadcliente on contaspagar.codcli = cadcliente.codcli "
                            "inner join cadfornec on contaspagar.codfornec = cadfornec.codfornec");
    // Placed right after "where" and followed by " and ", so it must be a complete condition that
    // can be joined that way.
    r.condition = QStringLiteral("contaspagar.dtpagamento is null");
    // The period goes by the date of entry, not the due date.
    r.periodColumn = QStringLiteral("contaspagar.dtlancamento");
    r.amountColumn = QStringLiteral("contaspagar.valor");
    // The key settles the order of titles entered on the same day. orderColumns names the same
    // columns without their table, so the two must be changed together.
    r.order = QStringLiteral("contaspagar.dtlancamento, contaspagar.coddebito");
    r.orderColumns = { QStringLiteral("dtlancamento"), QStringLiteral("coddebito") };
    // Names are cut where the next column begins (17 cpi letters on the 12 cpi grid).
    r.columns = { ListColumn::date(QStringLiteral("LANÇAMENTO"), 1, QStringLiteral("dtlancamento")),
        ListColumn::date(QStringLiteral("VENCIMENTO"), 10, QStringLiteral("dtvencimento")),
        ListColumn::text(QStringLiteral("NOTA"), 19, QStringLiteral("numnota"), 6),
        ListColumn::text(QStringLiteral("COD. CLI."), 24, QStringLiteral("codcli"), 10),
        ListColumn::text(QStringLiteral("CLIENTE"), 32, QStringLiteral("cliente"), 44),
        ListColumn::text(QStringLiteral("FORNECEDOR"), 64, QStringLiteral("fornecedor"), 32),
        ListColumn::amount(QStringLiteral("VALOR"), QStringLiteral("valor")) };
    return r;
}

Report paid()
{
    // Tables, period column, amount and order are kept from payables(), so paid titles are still
    // selected by date of entry. A change there shows up here too.
    Report r = payables();
    r.title = QStringLiteral("Contas Pagas");
    r.fields += QStringLiteral(", contaspagar.dtpagamento");
    r.condition = QStringLiteral("contaspagar.dtpagamento is not null");
    // The payment date takes the place of the customer code: NOTA moves from 19 to 27, while
    // CLIENTE and what follows stay where they were.
    r.columns = { ListColumn::date(QStringLiteral("LANÇAMENTO"), 1, QStringLiteral("dtlancamento")),
        ListColumn::date(QStringLiteral("VENCIMENTO"), 10, QStringLiteral("dtvencimento")),
        ListColumn::date(QStringLiteral("PAGAMENTO"), 19, QStringLiteral("dtpagamento")),
        ListColumn::text(QStringLiteral("NOTA"), 27, QStringLiteral("numnota"), 6),
        ListColumn::text(QStringLiteral("CLIENTE"), 32, QStringLiteral("cliente"), 44),
        ListColumn::text(QStringLiteral("FORNECEDOR"), 64, QStringLiteral("fornecedor"), 32),
        ListColumn::amount(QStringLiteral("VALOR"), QStringLiteral("valor")) };
    return r;
}

Report receivables()
{
    Report r;
    r.title = QStringLiteral("Contas a Receber");
    r.fields = QStringLiteral("contasreceber.codrec, contasreceber.codcli, cadcliente.cliente, contasreceber.vlliq, "
                              "contasreceber.dtfaturamento, contasreceber.dtvencimento, contasreceber.dtquitacao");
    // Only the customer is joined, which is also the table that the name search in where() relies
    // on.
    r.from = QStringLiteral("contasreceber inner join cadcliente on contasreceber.codcli = cadcliente.codcli");
    r.condition = QStringLiteral("contasreceber.dtquitacao is null");
    r.periodColumn = QStringLiteral("contasreceber.dtfaturamento");
    r.amountColumn = QStringLiteral("contasreceber.vlliq");
    r.order = QStringLiteral("contasreceber.dtfaturamento, contasreceber.codrec");
    r.orderColumns = { QStringLiteral("dtfaturamento"), QStringLiteral("codrec") };
    // Names are cut where the amount begins (17 cpi letters on the 12 cpi grid).
    r.columns = { ListColumn::date(QStringLiteral("FATURAMENTO"), 1, QStringLiteral("dtfaturamento")),
        ListColumn::date(QStringLiteral("VENCIMENTO"), 10, QStringLiteral("dtvencimento")),
        ListColumn::text(QStringLiteral("LAÇAMENTO"), 19, QStringLiteral("codrec"), 10),
        ListColumn::text(QStringLiteral("CÓD. CLI"), 27, QStringLiteral("codcli"), 9),
        ListColumn::text(QStringLiteral("CLIENTE"), 34, QStringLiteral("cliente"), 74),
        ListColumn::amount(QStringLiteral("VALOR"), QStringLiteral("vlliq")) };
    return r;
}

Report received()
{
    // The settlement date is already among the fields of receivables(), so only the title,
    // condition and columns change. The period still goes by the invoicing date.
    Report r = receivables();
    r.title = QStringLiteral("Contas Recebidas");
    r.condition = QStringLiteral("contasreceber.dtquitacao is not null");
    // The extra date moves CLIENTE from 34 to 42. Eight cells are about 11 letters at 17 cpi, so
    // its limit drops from 74 to 63.
    r.columns = { ListColumn::date(QStringLiteral("FATURAMENTO"), 1, QStringLiteral("dtfaturamento")),
        ListColumn::date(QStringLiteral("VENCIMENTO"), 10, QStringLiteral("dtvencimento")),
        ListColumn::date(QStringLiteral("QUITAÇÃO"), 19, QStringLiteral("dtquitacao")),
        ListColumn::text(QStringLiteral("LAÇAMENTO"), 27, QStringLiteral("codrec"), 9),
        ListColumn::text(QStringLiteral("CÓD. CLI"), 34, QStringLiteral("codcli"), 10),
        ListColumn::text(QStringLiteral("CLIENTE"), 42, QStringLiteral("cliente"), 63),
        ListColumn::amount(QStringLiteral("VALOR"), QStringLiteral("vlliq")) };
    return r;
}

namespace {

// The condition after "where": the report's condition, the period and the search.
Statement where(const Report& report, const QDate& from, const QDate& to, const QString& search)
{
    Statement s;
    s.sql = QStringLiteral(" where ") + report.condition + QStringLiteral(" and ") + report.periodColumn
        + QStringLiteral(" between ? and ?");
    // The dates must be bound first, as their placeholders come before those of the search.
    s.params << from << to;
    const QString text = search.trimmed();
    if (!text.isEmpty()) {
        // The parenthesis keeps the "or" below inside the search. Without it, a matching amount
        // would bring in rows outside the period and the report's condition.
        s.sql += QStringLiteral(" and (cadcliente.cliente like ?");
        s.params << LikePattern::containing(text);
        // Text that reads as an amount searches both ways: "10,50" finds customers with that text
        // in the name and accounts of 10.50. Other text searches names only.
        if (const std::optional<double> amount = parseAmount(text)) {
            // Both sides are rounded to cents, so a stored 10.4999999 still equals 10.50.
            s.sql += QStringLiteral(" or round(") + report.amountColumn + QStringLiteral(", 2) = round(?, 2)");
            s.params << *amount;
        }
        s.sql += QLatin1Char(')');
    }
    return s;
}

} // namespace

Statement listStatement(const Report& report, const QDate& from, const QDate& to, const QString& search)
{
    Statement s = where(report, from, to, search);
    // where() supplied only the tail, so the select list and tables go in front of it and the
    // order after it.
    s.sql = QStringLiteral("select ") + report.fields + QStringLiteral(" from ") + report.from + s.sql
        + QStringLiteral(" order by ") + report.order;
    s.orderColumns = report.orderColumns;
    return s;
}

Statement totalStatement(const Report& report, const QDate& from, const QDate& to, const QString& search)
{
    Statement s = where(report, from, to, search);
    // A sum over no rows is NULL; coalesce turns it into 0, so an empty period still gives a
    // total.
    s.sql = QStringLiteral("select round(coalesce(sum(") + report.amountColumn
        + QStringLiteral("), 0), 2) as total from ") + report.from + s.sql;
    return s;
}

// The heading comes from the caller, not from the report's own title. The rows should come from
// listStatement() of the same report, since the columns look for its field names.
void print(TextReport& page, const Report& report, const QString& caption, const QString& periodLine,
    const ListRows& rows)
{
    ListReportSpec layout;
    layout.caption = caption;
    layout.periodLine = periodLine;
    layout.columns = report.columns;
    printListReport(page, layout, rows);
}

} // namespace lumaro::accounts
