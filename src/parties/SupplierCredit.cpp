/*
 * Reads one supplier's payables with three queries: the open titles, the paid titles, and a single
 * row of sums over both. The two lists share one SQL template, filled in with a different days
 * expression and payment condition. All three queries make the same inner joins, so the figures
 * cover the same titles as the lists; a join changed in one must be changed in the other. The
 * current day comes from the caller, which keeps the days and the overdue figures on one date.
 */
#include "parties/SupplierCredit.h"

#include "data/Connection.h"

#include <QSqlQuery>
#include <QVariant>

namespace lumaro::credit {

namespace {

    // The titles of one supplier whose account exists; %1 is the days column, %2 the condition.
    const QString kTitlesSql = QStringLiteral(
        "select %1 as dias, contaspagar.dtvencimento, contaspagar.dtlancamento, contaspagar.dtpagamento, "
        "contaspagar.valor, contaspagar.historico, cadcontagerencial.descricao from contaspagar "
        "inner join cadfornec on cadfornec.codfornec = contaspagar.codfornec "
        "inner join cadcontagerencial on cadcontagerencial.codconta = contaspagar.codconta "
        "where contaspagar.codfornec = ? and contaspagar.dtpagamento %2 "
        "order by contaspagar.dtvencimento, contaspagar.coddebito");

    // The cases have no else, so a kind without titles sums to null rather than 0. The first three
    // values bound are today, the last is the supplier. A title due today is not overdue, as the
    // comparison is strict.
    const QString kFiguresSql = QStringLiteral(
        "select sum(contaspagar.valor), "
        "sum(case when contaspagar.dtpagamento is null then contaspagar.valor end), "
        "sum(case when contaspagar.dtpagamento is not null then contaspagar.valor end), "
        "sum(case when contaspagar.dtpagamento is null and contaspagar.dtvencimento < ? then contaspagar.valor end), "
        "sum(case when contaspagar.dtpagamento is null and contaspagar.dtvencimento < ? then 1 end), "
        "max(datediff(ifnull(contaspagar.dtpagamento, ?), contaspagar.dtvencimento)) from contaspagar "
        "inner join cadfornec on cadfornec.codfornec = contaspagar.codfornec "
        "inner join cadcontagerencial on cadcontagerencial.codconta = contaspagar.codconta "
        "where contaspagar.codfornec = ?");

    // Columns are read by position: the template's select order must stay that of Title's fields.
    QList<Title> titles(Connection& connection, const QString& sql, const QVariantList& params)
    {
        QList<Title> list;
        QSqlQuery rows = connection.run(sql, params);
        while (rows.next()) {
            list.append({ rows.value(0).toInt(), rows.value(1).toDate(), rows.value(2).toDate(), rows.value(3).toDate(),
                rows.value(4).toDouble(), rows.value(5).toString(), rows.value(6).toString() });
        }
        return list;
    }

    std::optional<double> amount(const QVariant& value)
    {
        return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
    }

    std::optional<int> whole(const QVariant& value)
    {
        return value.isNull() ? std::nullopt : std::optional<int>(value.toInt());
    }

} // namespace

History read(Connection& connection, qint64 supplier, const QDate& today)
{
    History history;
    // The days placeholder stands before the one in the where clause, so today is bound first. Due
    // on the 10th and read on the 15th gives 5; a title not yet due gives a negative number.
    history.open = titles(connection, kTitlesSql.arg(QStringLiteral("datediff(?, contaspagar.dtvencimento)"),
                                          QStringLiteral("is null")),
        { today, supplier });
    history.paid = titles(connection,
        kTitlesSql.arg(QStringLiteral("datediff(contaspagar.dtpagamento, contaspagar.dtvencimento)"),
            QStringLiteral("is not null")),
        { supplier });
    // An aggregate without group by returns a row even when the supplier has no titles; its
    // figures are then all null.
    const std::optional<QVariantList> figures = connection.firstRow(kFiguresSql, { today, today, today, supplier });
    if (figures) {
        history.total = amount(figures->at(0));
        history.totalOpen = amount(figures->at(1));
        history.totalPaid = amount(figures->at(2));
        history.overdue = amount(figures->at(3));
        history.overdueCount = whole(figures->at(4));
        history.maxDelay = whole(figures->at(5));
    }
    return history;
}

} // namespace lumaro::credit
