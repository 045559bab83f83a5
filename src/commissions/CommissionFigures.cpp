/*
 * Builds the SQL that lists and sums commission titles by due date, and a month-by-month statement
 * for one supplier or for all of them. The list, the total and the statement share one join from
 * title to entry to customer, so a title that finds no entry or customer is absent from all three.
 * Only titles of tipo 'C' count, and a commission is paid once dtpgtocomiss is filled. Values are
 * bound by position, so each function appends its parameters in the order its placeholders appear
 * in the text.
 */
#include "commissions/CommissionFigures.h"

#include "data/Connection.h"
#include "data/Errors.h"
#include "data/LikePattern.h"

#include <QSqlQuery>
#include <cmath>
#include <optional>

namespace lumaro::commission {

namespace {

    // A commission title with the entry that wrote it, and that entry's customer; each title once.
    // A title written before titles named their entry goes with the oldest entry of its supplier
    // and invoice number (two suppliers may well use the same number, a supplier two series).
    const QString kTitlesOfEntries = QStringLiteral(
        "from contaspagar inner join nfentradas on nfentradas.numtransent = coalesce(contaspagar.numtransent, "
        "(select min(o.numtransent) from nfentradas o where o.codfornec = contaspagar.codfornec "
        "and o.numnota = contaspagar.numnota)) "
        "inner join cadcliente on nfentradas.codcli = cadcliente.codcli ");

    // Opens the where clause, so callers must continue with "and" and place it directly after the
    // joins.
    QString paidCondition(bool paid)
    {
        return paid ? QStringLiteral("where contaspagar.dtpgtocomiss is not null ")
                    : QStringLiteral("where contaspagar.dtpgtocomiss is null ");
    }

    // Removes the binary residue that adding doubles leaves: 0.1 + 0.2 gives 0.30000000000000004,
    // which becomes 30 after scaling and rounding, then 0.3.
    double cents(double value)
    {
        return std::round(value * 100.0) / 100.0;
    }

    const QString kListColumns = QStringLiteral(
        "select contaspagar.dtlancamento, contaspagar.dtvencimento, contaspagar.dtpgtocomiss, "
        "contaspagar.numnota, nfentradas.codcli, cadcliente.cliente, contaspagar.valor, "
        "contaspagar.VlComissao, contaspagar.coddebito ");
    // The title's key after the due date: titles due on the same day keep one order.
    const QString kListOrder = QStringLiteral(" order by contaspagar.dtvencimento, contaspagar.coddebito");

} // namespace

// The dates passed here don't matter: they only reach the parameters, which are dropped. The text
// keeps two placeholders, to be filled with listParams in that order.
QString listSql(bool paid)
{
    return listStatement(paid, QDate(), QDate()).sql;
}

QVariantList listParams(const QDate& from, const QDate& to)
{
    return { from, to };
}

ListStatement listStatement(bool paid, const QDate& from, const QDate& to, const QString& customer)
{
    ListStatement s;
    s.sql = kListColumns + kTitlesOfEntries + paidCondition(paid)
        + QStringLiteral("and contaspagar.tipo = 'C' and contaspagar.dtvencimento between ? and ?");
    s.params = listParams(from, to);
    // The customer's placeholder comes after the two dates, so its value is appended last. In
    // total() the same filter stands before the dates, and so does its value.
    if (!customer.isEmpty()) {
        s.sql += QStringLiteral(" and cadcliente.cliente like ?");
        s.params << LikePattern::containing(customer);
    }
    s.sql += kListOrder;
    // Must name the same columns, in the same order, as kListOrder.
    s.orderColumns = { QStringLiteral("dtvencimento"), QStringLiteral("coddebito") };
    return s;
}

// A sum over no rows is null in SQL; coalesce turns it into 0, so an empty period totals 0.
double total(Connection& connection, bool paid, const QDate& from, const QDate& to, const QString& customer)
{
    QString sql = QStringLiteral("select round(coalesce(sum(contaspagar.VlComissao), 0), 2) as total ") + kTitlesOfEntries
        + paidCondition(paid) + QStringLiteral("and contaspagar.tipo = 'C' ");
    QVariantList params;
    if (!customer.isEmpty()) {
        sql += QStringLiteral("and cadcliente.cliente like ? ");
        params << LikePattern::containing(customer);
    }
    sql += QStringLiteral("and contaspagar.dtvencimento between ? and ?");
    params << from << to;
    return connection.scalar(sql, params).toDouble();
}

// Adds up months that are already rounded, then rounds the sums again so that they stay whole
// cents.
Month Statement::total() const
{
    Month sum;
    for (const Month& m : months) {
        sum.titles += m.titles;
        sum.expected += m.expected;
        sum.received += m.received;
        sum.open += m.open;
    }
    sum.expected = cents(sum.expected);
    sum.received = cents(sum.received);
    sum.open = cents(sum.open);
    return sum;
}

// Without a supplier (invalid or null) it covers all of them. An unknown supplier throws, even
// when the period is wrong, because the lookup comes first.
Statement statement(Connection& connection, const QVariant& supplier, const QDate& from, const QDate& to)
{
    Statement s;
    s.supplier = supplier;
    s.from = from;
    s.to = to;
    const bool one = supplier.isValid() && !supplier.isNull();
    if (one) {
        const std::optional<QVariantList> row = connection.firstRow(
            QStringLiteral("select fornecedor, email from cadfornec where codfornec = ?"), { supplier });
        if (!row)
            throw Error(QStringLiteral("O fornecedor %1 não está cadastrado.").arg(supplier.toString()));
        s.supplierName = row->at(0).toString();
        s.supplierEmail = row->at(1).toString().trimmed();
    } else {
        s.supplierName = QStringLiteral("TODOS OS FORNECEDORES");
    }
    // An invalid or reversed period returns the heading data with no months.
    if (!from.isValid() || !to.isValid() || from > to)
        return s;

    QString sql = QStringLiteral(
                      "select year(contaspagar.dtvencimento), month(contaspagar.dtvencimento), count(*), "
                      "round(coalesce(sum(contaspagar.VlComissao), 0), 2), "
                      "round(coalesce(sum(if(contaspagar.dtpgtocomiss is not null, contaspagar.VlComissao, 0)), 0), 2), "
                      "round(coalesce(sum(if(contaspagar.dtpgtocomiss is null, contaspagar.VlComissao, 0)), 0), 2) ")
        + kTitlesOfEntries + QStringLiteral("where contaspagar.tipo = 'C' and contaspagar.dtvencimento between ? and ? ");
    QVariantList params { from, to };
    // The same test that chose the heading adds the filter, so name and figures agree.
    if (one) {
        sql += QStringLiteral("and contaspagar.codfornec = ? ");
        params << supplier;
    }
    sql += QStringLiteral("group by 1, 2 order by 1, 2");

    // Starts on day 1 so that the last month isn't skipped: from 15 January to 10 March, steps
    // from the 15th would pass the end before reaching March. The query still uses the exact
    // dates, so January counts only titles due from the 15th.
    for (QDate m(from.year(), from.month(), 1); m <= to; m = m.addMonths(1)) {
        Month month;
        month.month = m;
        s.months << month;
    }
    QSqlQuery q = connection.run(sql, params);
    // The query returns no row for a month without titles; such a month stays in the list with the
    // values it was created with.
    while (q.next()) {
        const QDate first(q.value(0).toInt(), q.value(1).toInt(), 1);
        for (Month& m : s.months) {
            if (m.month == first) {
                m.titles = q.value(2).toInt();
                m.expected = q.value(3).toDouble();
                m.received = q.value(4).toDouble();
                m.open = q.value(5).toDouble();
                break;
            }
        }
    }
    return s;
}

// Using exists instead of a join lists a supplier once, however many commission titles it has.
QList<std::pair<QVariant, QString>> suppliersWithCommissions(Connection& connection)
{
    QList<std::pair<QVariant, QString>> list;
    QSqlQuery q = connection.run(QStringLiteral(
        "select f.codfornec, f.fornecedor from cadfornec f where exists "
        "(select 1 from contaspagar c where c.codfornec = f.codfornec and c.tipo = 'C') order by f.fornecedor"));
    while (q.next())
        list.append({ q.value(0), q.value(1).toString() });
    return list;
}

// Capital MM is the month in Qt's formats, while mm would be minutes: 1 March 2024 gives
// "03/2024".
QString monthText(const QDate& month)
{
    return month.toString(QStringLiteral("MM/yyyy"));
}

} // namespace lumaro::commission
