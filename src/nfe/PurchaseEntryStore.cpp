/*
 * Writes and removes the database rows of a purchase entry and does the rounding of its amounts.
 * createHeader() returns the key that post(), reverse() and cancel() work on, and the title
 * functions share one insert. Quantities are moved by one statement whose sign makes post() and
 * reverse() opposites; it reads the stored item rows, so reverse() has to run before cancel()
 * deletes them. writeInstalment() and cancel() open their own transaction, while the other writers
 * leave that to the caller.
 */
#include "nfe/PurchaseEntryStore.h"

#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/TextUtils.h"
#include "data/Connection.h"

#include <QSqlQuery>
#include <cmath>

namespace lumaro::purchase {

namespace {

// Halves to the even neighbour, on whole numbers of the unit already scaled.
qint64 roundHalfEven(long double scaled)
{
    // Floor goes towards minus infinity, so the rest lies from 0 up to 1 for negative values too:
    // 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    const long double floor = std::floor(scaled);
    const long double rest = scaled - floor;
    qint64 whole = qint64(floor);
    // Values read from decimal text carry binary noise: a rest within 1e-9 of a half is a half.
    if (std::fabs(rest - 0.5L) < 1e-9L)
        return (whole % 2 == 0) ? whole : whole + 1;
    return rest > 0.5L ? whole + 1 : whole;
}

// Rounds the magnitude and puts the sign back, so halves go away from zero: -100.5 gives -101. The
// small addition lifts a half that binary storage left just below: 1.005 times 100 is slightly
// under 100.5 and still gives 101.
qint64 roundHalfUp(long double scaled)
{
    return qint64(std::floor(std::fabs(scaled) + 0.5L + 1e-9L)) * (scaled < 0 ? -1 : 1);
}

// An invalid QVariant is bound as NULL, so a missing text is stored as NULL and not as an empty
// string.
QVariant nullIfEmpty(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// User code as the integer columns take it ("00001" -> 1).
QVariant userCode(const LoginState& login)
{
    const QString digits = DigitsOnly(login.userCode);
    bool ok = false;
    const qint64 code = digits.toLongLong(&ok);
    // A code that yields no number, or one too large for 64 bits, is written as NULL and does not
    // stop the entry.
    return ok ? QVariant(code) : QVariant();
}

} // namespace

double commission(double value, double percent)
{
    // Worked on whole numbers so that each step rounds exactly once: 1234.56 at 3 gives v4 =
    // 12345600, p4 = 300 and c4 = 370368, then 3703.68 cents, which become 3704, that is 37.04.
    const qint64 v4 = roundHalfEven((long double)value * 10000.0L);          // value, 4 decimals
    // The percentage therefore keeps two decimals of its own: 2.345 becomes 234.5, which goes to
    // the even 234 and counts as 2.34 %.
    const qint64 p4 = roundHalfEven((long double)percent * 100.0L);          // percent / 100, 4 decimals
    const qint64 c4 = roundHalfEven((long double)v4 * (long double)p4 / 10000.0L); // product, 4 decimals
    return double(roundHalfUp((long double)c4 / 100.0L)) / 100.0;
}

double cents(double value)
{
    return double(roundHalfUp((long double)value * 100.0L)) / 100.0;
}

QVariant purchaseAccount(Connection& connection)
{
    // The limit sits inside the subquery, before the join: the first parameter row alone is
    // checked. With the limit after the join, a later row with a valid account could answer for
    // it.
    QSqlQuery found = connection.run(QStringLiteral(
        "select p.contcompramercadoria from (select contcompramercadoria from cadparametos limit 1) p "
        "join cadcontagerencial c on c.codconta = p.contcompramercadoria"));
    return found.next() ? found.value(0) : QVariant();
}

QString companyCnpj(Connection& connection)
{
    QSqlQuery found = connection.run(QStringLiteral("select cnpj from cadempresa limit 1"));
    return found.next() ? found.value(0).toString() : QString();
}

QString exemptCompanyCnpj()
{
    return Settings::value(QStringLiteral("purchases/exemptCnpj"), QStringLiteral("99.999.999/9999-99"));
}

bool entriesPostStock(Connection& connection)
{
    // Compared as text, so the setting must be written with the same punctuation as the company
    // row.
    return companyCnpj(connection) != exemptCompanyCnpj();
}

qint64 createHeader(Connection& connection, const QVariant& account, const LoginState& login, const QDateTime& now)
{
    // Column names cannot be bound, so they are joined into the statement, but they come from this
    // fixed list. The zeros are written out so that the new row does not depend on the columns'
    // defaults.
    QString zeroColumns;
    for (const char* column : { "vloutras", "vlitens", "vltotalnf", "bsicms", "aliqicms", "vlicms", "vlfrete",
             "VlOutrasICMS", "VlIsentasICMS", "VlAntecipadoREcolher", "vlseguro", "bs_st", "vl_st", "VlStRecolher",
             "vldesconto", "bsipi", "vlipi", "vlBasePIS", "VlFreteCT", "VlIsentasIPI", "VlOutrasIPI", "vlBaseCofins" })
        zeroColumns += QStringLiteral(", %1 = 0").arg(QLatin1String(column));
    // The zero columns bring no placeholders, so the bound values keep the order of the seven
    // question marks.
    return connection.insert(QStringLiteral("insert into nfentradas set dtentrada = ?, DtEntradaEstado = ?, HrEntrada = ?, "
                                      "codconta = ?, codusurent = ?, usurent = ?, tipo = 'AB', tipo_pgto = 0, "
                                      "tipofrete = 1, EspecieDocumento = 'NFE', CodFilial = ?")
            + zeroColumns,
        { now.date(), now.date(), now, account, userCode(login), nullIfEmpty(login.userName),
            nullIfEmpty(login.branchCode) })
        .toLongLong();
}

namespace {

// Serves both kinds of title. The values must follow the column list exactly, and the login's user
// is bound twice because the table has two pairs of user columns. Invalid dates are stored as
// NULL, and the value is rounded to cents here, whatever the caller passes.
qint64 insertTitle(Connection& connection, const Instalment& i, const LoginState& login, const QDate& today,
                   const QString& type, double value, const QString& history, const QVariant& commission,
                   const QVariant& percent, const QVariant& branch, const QVariant& received)
{
    return connection.insert(
        QStringLiteral("insert into contaspagar (codfornec, codcli, dtlancamento, dtvencimento, valor, historico, "
                       "codconta, codusur, nomeusur, tipo, numnota, CodUsuario, Usuario, dtemissaonf, CodFilial, "
                       "VlComissao, PercComissao, DocRecebido) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        { i.supplier, i.customer, today, i.due.isValid() ? QVariant(i.due) : QVariant(), cents(value), history,
            i.account, userCode(login), nullIfEmpty(login.userName), type, i.invoice, userCode(login),
            nullIfEmpty(login.userName), i.issued.isValid() ? QVariant(i.issued) : QVariant(), branch, commission,
            percent, received })
        .toLongLong();
}

double commissionOf(const Instalment& i)
{
    // Only a null commission is computed; one given as 0 stays 0.
    return i.commission.isNull() || !i.commission.isValid() ? commission(i.value, i.percent)
                                                            : cents(i.commission.toDouble());
}

} // namespace

WrittenTitles writeInstalment(Connection& connection, const Instalment& i, const LoginState& login, const QDate& today)
{
    // Computed once and used for both titles, so the commission recorded on the instalment equals
    // the value of the commission title.
    const double paid = commissionOf(i);
    Transaction transaction(connection);
    WrittenTitles written;
    // Both titles are written for branch 1 whatever the login's branch, unlike
    // writeInvoiceCommission(), and just the instalment gets 'S' in DocRecebido.
    written.instalment = insertTitle(connection, i, login, today, QStringLiteral("A"), i.value, i.history, paid,
        i.percent, 1, QStringLiteral("S"));
    written.commission = insertTitle(connection, i, login, today, QStringLiteral("C"), paid,
        QStringLiteral("COMISSÃO REF:") + i.invoice.toString(), paid, i.percent, 1, QVariant());
    transaction.commit();
    return written;
}

qint64 writeInvoiceCommission(Connection& connection, const Instalment& i, const LoginState& login, const QDate& today)
{
    // The instalment's value serves here only to compute the commission; no title of type 'A' is
    // written.
    const double paid = commissionOf(i);
    return insertTitle(connection, i, login, today, QStringLiteral("C"), paid, i.history, paid, i.percent,
        login.branchCode.isEmpty() ? QVariant() : QVariant(login.branchCode), QVariant());
}

bool duplicateInvoice(Connection& connection, qint64 entry, const QVariant& invoice, const QVariant& supplier,
                      const QString& series, const QString& type)
{
    // The entry itself is left out, so saving it again does not report it as its own duplicate. A
    // null number or supplier matches nothing, because in SQL a comparison with NULL is never
    // true.
    return connection
        .scalar(QStringLiteral("select 1 from nfentradas where numnota = ? and codfornec = ? and serie = ? and tipo = ? "
                               "and numtransent <> ? limit 1"),
            { invoice, supplier, series, type, entry })
        .isValid();
}

namespace {

// Moves the entry's quantities into (sign +1) or out of (sign -1) the products it names: the
// quota for types A and AB, the stock for B and AB. Each product once with the sum of its lines
// (a multi-table update changes a row once however many lines name it).
void moveQuantities(Connection& connection, qint64 entry, int sign, bool stampPurchase)
{
    // Lines of 5 and 3 for one product are summed to 8 first: type 'AB' then changes quota and
    // stock by 8, type 'A' the quota alone. An entry of another type gives no rows and changes
    // nothing.
    QString sql = QStringLiteral(
        "update cadprod p join (select i.codprod, sum(i.qtent) as qt, e.tipo from nfentradasitens i "
        "join nfentradas e on e.numtransent = i.numtransent where i.numtransent = ? and e.tipo in ('A','B','AB') "
        "group by i.codprod, e.tipo) s on s.codprod = p.codprod "
        "set p.quota = p.quota + if(s.tipo in ('A','AB'), ? * s.qt, 0), "
        "p.qtestoque = p.qtestoque + if(s.tipo in ('B','AB'), ? * s.qt, 0)");
    // These assignments must come before the where clause, and they add no placeholders, so the
    // binding order of entry, sign, sign holds with or without them.
    if (stampPurchase)
        sql += QStringLiteral(", p.dtultcompra = if(s.tipo in ('B','AB'), current_date, p.dtultcompra), "
                              "p.importadopdv = if(s.tipo in ('B','AB'), 'N', p.importadopdv)");
    sql += QStringLiteral(" where p.revenda = 'S'");
    connection.execute(sql, { entry, sign, sign });
}

} // namespace

void post(Connection& connection, qint64 entry, const LoginState& login)
{
    // Nothing here checks whether the entry was posted before: a second call adds the quantities
    // again, so call it once for each saved state of the entry.
    moveQuantities(connection, entry, 1, true);
    connection.execute(QStringLiteral("update nfentradas set dtatualizacao = current_date, usuratualizacao = ?, "
                                      "codusuratualizacao = ? where numtransent = ?"),
        { nullIfEmpty(login.userName), nullIfEmpty(login.userCode), entry });
}

void reverse(Connection& connection, qint64 entry)
{
    // Works from the items and type stored now, so it must run before they are changed, or it
    // takes back other quantities than were posted. The last purchase date, the export flag and
    // the entry's update stamp stay as post() left them.
    moveQuantities(connection, entry, -1, false);
}

void cancel(Connection& connection, qint64 entry, const QList<qint64>& titles)
{
    Transaction transaction(connection);
    connection.execute(QStringLiteral("delete from nfentradasitens where numtransent = ?"), { entry });
    connection.execute(QStringLiteral("delete from nfentradas where numtransent = ?"), { entry });
    connection.execute(QStringLiteral("delete from itensnfe where numtransent = ?"), { entry });
    // Titles are deleted by their own keys and not by the entry, so a title that is missing from
    // the list stays; an empty list removes none.
    for (qint64 title : titles)
        connection.execute(QStringLiteral("delete from contaspagar where coddebito = ?"), { title });
    transaction.commit();
}

} // namespace lumaro::purchase
