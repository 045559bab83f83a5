#include "commissions/CommissionTitles.h"

#include "payables/PayableTitles.h"

#include <QDate>

namespace lumaro::commissions {

namespace {

// The title as listed: its key and the columns the maintenance reads and may overwrite.
QString listedCondition(bool commission)
{
    return QStringLiteral("coddebito = ? and dtlancamento <=> ? and dtvencimento <=> ? and dtpagamento <=> ?"
                          " and valor <=> ?")
        + (commission ? QStringLiteral(" and PercComissao <=> ?") : QString());
}

QVariantList listedValues(qint64 key, const TitleValues& listed, bool commission)
{
    QVariantList values { key, listed.launched, listed.due, listed.paid, listed.amount };
    if (commission)
        values << listed.percent;
    return values;
}

} // namespace

bool settleCommission(Connection& connection, qint64 key)
{
    return payables::settleTitle(connection, key, {}, QStringLiteral("C"));
}

bool settleInstalment(Connection& connection, qint64 key)
{
    return payables::settleTitle(connection, key, {}, QStringLiteral("A"));
}

bool correctTitle(
    Connection& connection, qint64 key, const TitleValues& listed, const TitleValues& wanted, bool commission)
{
    // The payment part follows the title as it was listed, not what the box shows.
    const bool paid = listed.paid.isValid() && !listed.paid.isNull();
    const QVariant payment = paid ? wanted.paid : QVariant(QMetaType::fromType<QDate>());
    QVariantList params = { wanted.launched, wanted.due, payment, wanted.amount };
    QString sql
        = QStringLiteral("update contaspagar set dtlancamento = ?, dtvencimento = ?, dtpagamento = ?, valor = ?");
    if (commission) {
        // A commission title's amount is its commission: the report sums VlComissao, so a
        // corrected amount is written to both; its commission was paid when it was.
        sql += QStringLiteral(", PercComissao = ?, VlComissao = ?, dtpgtocomiss = ?");
        params << wanted.percent << wanted.amount << payment;
    }
    sql += QStringLiteral(" where ") + listedCondition(commission);
    params += listedValues(key, listed, commission);
    return connection.execute(sql, params) > 0;
}

bool deleteTitle(Connection& connection, qint64 key, const TitleValues& listed, bool commission)
{
    return connection.execute(QStringLiteral("delete from contaspagar where ") + listedCondition(commission),
               listedValues(key, listed, commission))
        > 0;
}

} // namespace lumaro::commissions
