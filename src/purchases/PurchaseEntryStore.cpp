/*
 * Writes purchase entries with their payable titles and takes them back again. createHeader makes
 * the header row, NewTitles collects title rows and writes them in batches, and completeSave
 * replaces an earlier entry, checks for a duplicate invoice and posts the quantities to the
 * products. The removals share one order: titlesOf reads and locks the titles while the header
 * still exists, reverse (where postings are undone) needs both header and items, and the rows are
 * deleted after that. The type stored in the header decides which product quantities move.
 * Functions that open no transaction themselves leave locks and the undoing of partial work to the
 * caller's.
 */
#include "purchases/PurchaseEntryStore.h"

#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/TextUtils.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "parties/Suppliers.h"

#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <optional>

namespace lumaro::purchase {

namespace {

// Halves to the even neighbour, on whole numbers of the unit already scaled.
qint64 roundHalfEven(long double scaled)
{
    // floor goes towards minus infinity, so the rest lies in 0 to 1 for negative amounts too: -2.5
    // gives -3 and 0.5, and the half then goes to the even -2.
    const long double floor = std::floor(scaled);
    const long double rest = scaled - floor;
    qint64 whole = qint64(floor);
    // Values read from decimal text carry binary noise: a rest within 1e-9 of a half is a half.
    if (std::fabs(rest - 0.5L) < 1e-9L)
        return (whole % 2 == 0) ? whole : whole + 1;
    // Exact and near halves are already dealt with, so this comparison decides only clear cases.
    return rest > 0.5L ? whole + 1 : whole;
}

// Rounds the magnitude and puts the sign back, so halves go away from zero on both sides. The 1e-9
// lifts halves that binary storage left slightly low: 1.005 scaled by 100 is 100.49999..., which
// still gives 101.
qint64 roundHalfUp(long double scaled)
{
    return qint64(std::floor(std::fabs(scaled) + 0.5L + 1e-9L)) * (scaled < 0 ? -1 : 1);
}

// An invalid QVariant is bound as SQL NULL, so an empty name or branch is stored as null and not
// as an empty text.
QVariant nullIfEmpty(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// User code as the integer columns take it ("00001" -> 1).
QVariant userCode(const LoginState& login)
{
    // A code without digits, or with more than 64 bits hold, makes toLongLong fail; the column
    // then gets null, not 0.
    const QString digits = DigitsOnly(login.userCode);
    bool ok = false;
    const qint64 code = digits.toLongLong(&ok);
    return ok ? QVariant(code) : QVariant();
}

} // namespace

double commission(double value, double percent)
{
    // The amounts are carried as whole numbers of 1/10000, so each rounding step works on
    // integers. For 1234.56 at 3 %: v4 = 12345600, p4 = 300, c4 = 370368, and 3703.68 cents round
    // to 3704, that is 37.04.
    const qint64 v4 = roundHalfEven((long double)value * 10000.0L);          // value, 4 decimals
    // This keeps two decimals of the percentage as typed: 2.345 % becomes 234.5, a half, and goes
    // to the even 234, so it counts as 2.34 %.
    const qint64 p4 = roundHalfEven((long double)percent * 100.0L);          // percent / 100, 4 decimals
    const qint64 c4 = roundHalfEven((long double)v4 * (long double)p4 / 10000.0L); // product, 4 decimals
    return double(roundHalfUp((long double)c4 / 100.0L)) / 100.0;
}

double cents(double value)
{
    return double(roundHalfUp((long double)value * 100.0L)) / 100.0;
}

double titleCommission(const QString& type, double value, double percent)
{
    return type == QLatin1String("C") ? cents(value) : commission(value, percent);
}

QVariant purchaseAccount(Connection& connection)
{
    // The limit stands inside the subquery so that the first parameter row is chosen before the
    // join. After the join, a later row could supply the account when the first one names none
    // that exists.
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
    // A plain text comparison: the setting has to be written with the same punctuation as
    // cadempresa.cnpj to match. A database without a company row gives an empty text, which
    // differs from any CNPJ in the setting, so its entries do post.
    return companyCnpj(connection) != exemptCompanyCnpj();
}

qint64 createHeader(Connection& connection, const QVariant& account, const LoginState& login, const QDateTime& now,
    const HeaderValues& values)
{
    HeaderValues columns { { QStringLiteral("dtentrada"), now.date() },
        { QStringLiteral("DtEntradaEstado"), now.date() }, { QStringLiteral("HrEntrada"), now },
        { QStringLiteral("codconta"), account }, { QStringLiteral("codusurent"), userCode(login) },
        { QStringLiteral("usurent"), nullIfEmpty(login.userName) }, { QStringLiteral("tipo"), QStringLiteral("AB") },
        { QStringLiteral("tipo_pgto"), 0 }, { QStringLiteral("tipofrete"), 1 },
        { QStringLiteral("EspecieDocumento"), QStringLiteral("NFE") },
        { QStringLiteral("CodFilial"), nullIfEmpty(login.branchCode) } };
    for (const char* column : { "vloutras", "vlitens", "vltotalnf", "bsicms", "aliqicms", "vlicms", "vlfrete",
             "VlOutrasICMS", "VlIsentasICMS", "VlAntecipadoREcolher", "vlseguro", "bs_st", "vl_st", "VlStRecolher",
             "vldesconto", "bsipi", "vlipi", "vlBasePIS", "VlFreteCT", "VlIsentasIPI", "VlOutrasIPI", "vlBaseCofins" })
        columns.append({ QLatin1String(column), 0 });
    // Lays the caller's values over the defaults. Column names compare without case, as the server
    // treats them, so "VLFRETE" replaces "vlfrete" in place; listing both would make the server
    // refuse the insert for naming a column twice. A column repeated in values ends with its last
    // value.
    for (const auto& [column, value] : values) {
        const auto same = std::find_if(columns.begin(), columns.end(), [&](const auto& c) {
            return c.first.size() == column.size() && c.first.compare(column, Qt::CaseInsensitive) == 0;
        });
        if (same != columns.end())
            same->second = value;
        else
            columns.append({ column, value });
    }
    // The names go into the text and the values into params in the same pass, which keeps each "?"
    // at the position of its value.
    QString sql = QStringLiteral("insert into nfentradas set ");
    sql.reserve(sql.size() + columns.size() * 24);
    QVariantList params;
    params.reserve(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i)
            sql += QLatin1String(", ");
        sql += columns.at(i).first;
        sql += QLatin1String(" = ?");
        params << columns.at(i).second;
    }
    return connection.insert(sql, params).toLongLong();
}

namespace {

// A commission given with the instalment wins over the percentage, and a given 0 counts as given;
// only a null or invalid one is computed.
double commissionOf(const Instalment& i)
{
    return i.commission.isNull() || !i.commission.isValid() ? commission(i.value, i.percent)
                                                            : cents(i.commission.toDouble());
}

} // namespace

QVariantMap newInstalmentValues(const Instalment& i, const LoginState& login, const QDate& today)
{
    // An empty code leaves both user columns null; "00001" becomes 1.
    const QVariant user = login.userCode.isEmpty() ? QVariant() : QVariant(login.userCode.toInt());
    return {
        { QStringLiteral("codcli"), i.customer },
        { QStringLiteral("codusur"), user },
        { QStringLiteral("CodUsuario"), user },
        { QStringLiteral("nomeusur"), login.userName },
        { QStringLiteral("Usuario"), login.userName },
        { QStringLiteral("CodFilial"), 1 },
        { QStringLiteral("codfornec"), i.supplier },
        { QStringLiteral("dtlancamento"), today },
        { QStringLiteral("valor"), 0 },
        { QStringLiteral("dtvencimento"), i.due },
        { QStringLiteral("codconta"), i.account },
        { QStringLiteral("tipo"), QStringLiteral("A") },
        { QStringLiteral("dtemissaonf"), i.issued.isValid() ? QVariant(i.issued) : QVariant() },
        { QStringLiteral("numnota"), i.invoice },
        { QStringLiteral("numtransent"), i.entry },
        { QStringLiteral("DocRecebido"), QStringLiteral("S") },
        { QStringLiteral("historico"), QStringLiteral("REF. NF. ") + i.invoice.toString() },
    };
}

// The login is converted once here, so all rows of one NewTitles carry the same user, branch and
// entry date.
NewTitles::NewTitles(const LoginState& login, const QDate& today)
    : m_userCode(userCode(login))
    , m_userName(nullIfEmpty(login.userName))
    , m_branch(nullIfEmpty(login.branchCode))
    , m_today(today)
{ }

// Each row has to hold exactly kColumns values, because write() computes its batches from that
// number. User code and name appear twice since the table has two column pairs for them. Invalid
// dates and an entry of 0 become null.
void NewTitles::add(const Instalment& i, const QString& type, double value, const QString& history, double commission,
    const QVariant& branch, const QVariant& received)
{
    // In the order of the columns of write().
    m_rows.append(QVariantList { i.supplier, i.customer, m_today, i.due.isValid() ? QVariant(i.due) : QVariant(),
        cents(value), history, i.account, m_userCode, m_userName, type, i.invoice, m_userCode, m_userName,
        i.issued.isValid() ? QVariant(i.issued) : QVariant(), branch, commission, i.percent, received,
        i.entry > 0 ? QVariant(i.entry) : QVariant() });
}

// Adds two rows, the instalment first; writeInstalment relies on that order to tell the keys
// apart. 1234.56 at 3 % gives a title 'A' of 1234.56 and a title 'C' of 37.04, both with 37.04 as
// their VlComissao.
void NewTitles::addInstalment(const Instalment& i)
{
    const double paid = commissionOf(i);
    add(i, QStringLiteral("A"), i.value, i.history, paid, 1, QStringLiteral("S"));
    add(i, QStringLiteral("C"), paid, QStringLiteral("COMISSÃO REF:") + i.invoice.toString(), paid, 1, QVariant());
}

// The instalment's value serves only as the base of the commission here: the single row written
// has the commission itself as its valor.
void NewTitles::addInvoiceCommission(const Instalment& i)
{
    const double paid = commissionOf(i);
    add(i, QStringLiteral("C"), paid, i.history, paid, m_branch, QVariant());
}

QList<qint64> NewTitles::write(Connection& connection) const
{
    static const QString head = QStringLiteral(
        "insert into contaspagar (codfornec, codcli, dtlancamento, dtvencimento, valor, historico, codconta, codusur, "
        "nomeusur, tipo, numnota, CodUsuario, Usuario, dtemissaonf, CodFilial, VlComissao, PercComissao, DocRecebido, "
        "numtransent) values ");
    // One mark for each column named in head, 19 in all; a new column means changing head, this
    // text, kColumns and the row built in add() together.
    static const QString row = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    QList<qint64> keys;
    keys.reserve(m_rows.size());
    // 65535 / 19 allows 3449 titles in a statement, so 5000 titles go as 3449 and 1551. With
    // nothing added no statement runs and the list of keys is empty. As there is no transaction
    // here, the caller's has to cover a failure in a later batch.
    for (qsizetype first = 0; first < m_rows.size(); first += kTitlesPerStatement) {
        const qsizetype count = std::min<qsizetype>(kTitlesPerStatement, m_rows.size() - first);
        QString sql = head;
        sql.reserve(head.size() + count * (row.size() + 2) + 24);
        QVariantList params;
        params.reserve(count * kColumns);
        for (qsizetype r = first; r < first + count; ++r) {
            if (r > first)
                sql += QStringLiteral(", ");
            sql += row;
            // Appends the row's 19 values one by one, not the list as a single value, so the
            // parameters stay flat.
            params << m_rows.at(r);
        }
        // The insert itself hands back the generated keys, one for each row, which are taken to
        // follow the order of the rows.
        sql += QStringLiteral(" returning coddebito");
        const QVariantList written = connection.column(sql, params);
        // Callers match keys to titles by position, so a differing number of keys stops the write
        // instead of shifting them.
        if (written.size() != count)
            throw Error(QStringLiteral("O servidor gravou %1 de %2 títulos.").arg(written.size()).arg(count));
        for (const QVariant& key : written)
            keys << key.toLongLong();
    }
    return keys;
}

WrittenTitles writeInstalment(Connection& connection, const Instalment& i, const LoginState& login, const QDate& today)
{
    Transaction transaction(connection);
    suppliers::hold(connection, i.supplier); // not removed while the titles are being written
    NewTitles titles(login, today);
    titles.addInstalment(i);
    // The instalment was added before its commission, so key 0 is the instalment's and key 1 the
    // commission's.
    const QList<qint64> keys = titles.write(connection);
    transaction.commit();
    return { keys.at(0), keys.at(1) };
}

bool duplicateInvoice(Connection& connection, qint64 entry, const QVariant& invoice, const QVariant& supplier,
                      const QString& series, const QString& type)
{
    // The entry's own row is left out by its numtransent, so a header already saved does not count
    // as its own duplicate. In SQL a comparison with null is not true: an entry without an invoice
    // number matches nothing.
    if (connection.inTransaction()) {
        // Every save of an invoice of this supplier passes here: the second of two at once waits
        // for the first to end (the supplier's row locked), then reads the headers as committed
        // (a locking read; the subquery runs for the locked row, after the wait).
        const std::optional<QVariantList> held = connection.firstRow(
            QStringLiteral("select exists(select 1 from nfentradas e where e.numnota = ? and e.codfornec = f.codfornec "
                           "and e.serie = ? and e.tipo = ? and e.numtransent <> ? limit 1 lock in share mode) "
                           "from cadfornec f where f.codfornec = ? for update"),
            { invoice, series, type, entry, supplier });
        // A row comes back whenever the supplier exists; the answer is the value of exists() in
        // it, not the presence of the row.
        if (held)
            return held->at(0).toBool();
        // No such supplier (none named, or removed): the headers alone.
        return connection
            .scalar(QStringLiteral("select 1 from nfentradas where numnota = ? and codfornec = ? and serie = ? "
                                   "and tipo = ? and numtransent <> ? limit 1 lock in share mode"),
                { invoice, supplier, series, type, entry })
            .isValid();
    }
    // Outside a transaction a lock would end with the statement, so this is a plain read: it tells
    // the state of the moment and does not keep another terminal from saving the same invoice
    // afterwards.
    return connection
        .scalar(QStringLiteral("select 1 from nfentradas where numnota = ? and codfornec = ? and serie = ? and tipo = ? "
                               "and numtransent <> ? limit 1"),
            { invoice, supplier, series, type, entry })
        .isValid();
}

bool isDuplicateKey(const DbError& error)
{
    // 1062 is the server's code for any duplicate key; the index name in the message singles out
    // the access key from other unique keys.
    return error.nativeCode() == QLatin1String("1062") && error.message().contains(QLatin1String("ux_nfentradas_chave"));
}

QString EntryTitle::line() const
{
    const QString kind = type == QLatin1String("C") ? QStringLiteral("Comissão") : QStringLiteral("Duplicata");
    // The four texts are given in one arg() call, which replaces them in a single pass: a "%1"
    // inside a history stays as it is.
    return QStringLiteral("%1  %2  %3  %4").arg(kind, formatDate(due), formatMoney(value), history.trimmed());
}

QList<EntryTitle> titlesOf(Connection& connection, qint64 entry)
{
    // Both look-ups share these columns, and read() takes them by position. The coalesce turns a
    // null quitado into 'N', so the settled expression yields true or false and not null.
    static const QString columns = QStringLiteral(
        "select c.coddebito, c.tipo, c.dtvencimento, c.valor, c.historico, "
        "(c.dtpagamento is not null or c.dtpgtocomiss is not null or coalesce(c.quitado, 'N') = 'S') ");
    QList<EntryTitle> titles;
    auto read = [&](QSqlQuery q) {
        while (q.next()) {
            EntryTitle t;
            t.key = q.value(0).toLongLong();
            t.type = q.value(1).toString();
            t.due = q.value(2).toDate();
            t.value = q.value(3).toDouble();
            t.history = q.value(4).toString();
            t.settled = q.value(5).toBool();
            titles << t;
        }
    };
    read(connection.run(columns
            + QStringLiteral("from contaspagar c where c.numtransent = ? and c.tipo in ('A','C') "
                             "order by c.tipo, c.dtvencimento, c.coddebito for update"),
        { entry }));
    // Older titles without numtransent, found through the header's supplier and number, so this
    // has to run before the header is deleted. If entries 10 and 12 hold the same number and
    // series, the titles belong to 10, because for 12 an older entry exists. If their series
    // differ, neither gets them. Requiring a null numtransent keeps a title from appearing in both
    // look-ups.
    read(connection.run(columns
            + QStringLiteral(
                "from nfentradas e join contaspagar c on c.codfornec = e.codfornec and c.numnota = e.numnota "
                "where e.numtransent = ? and c.numtransent is null and c.tipo in ('A','C') and c.codcli is not null "
                "and not exists (select 1 from nfentradas o where o.codfornec = e.codfornec and o.numnota = e.numnota "
                "and (coalesce(o.serie, '') <> coalesce(e.serie, '') or o.numtransent < e.numtransent)) "
                "order by c.tipo, c.dtvencimento, c.coddebito for update"),
        { entry }));
    return titles;
}

namespace {

void removeTitles(Connection& connection, const QList<EntryTitle>& titles)
{
    // By key, as many in a statement as the server takes values.
    constexpr qsizetype kPerStatement = 65535;
    // Each batch starts with its first key already in the text, so "in ()" cannot arise; an empty
    // list runs no statement.
    for (qsizetype first = 0; first < titles.size(); first += kPerStatement) {
        const qsizetype count = std::min(kPerStatement, titles.size() - first);
        QString sql = QStringLiteral("delete from contaspagar where coddebito in (?");
        QVariantList keys { titles.at(first).key };
        for (qsizetype i = first + 1; i < first + count; ++i) {
            sql += QStringLiteral(", ?");
            keys << titles.at(i).key;
        }
        connection.execute(sql + QLatin1Char(')'), keys);
    }
}

// The entry's own rows, header last: its items, its NF-e items, the header.
void removeEntryRows(Connection& connection, qint64 entry)
{
    connection.execute(QStringLiteral("delete from nfentradasitens where numtransent = ?"), { entry });
    connection.execute(QStringLiteral("delete from itensnfe where numtransent = ?"), { entry });
    connection.execute(QStringLiteral("delete from nfentradas where numtransent = ?"), { entry });
}

} // namespace

namespace {

// Moves the entry's quantities into (sign +1) or out of (sign -1) the products it names: the
// quota for types A and AB, the stock for B and AB. Each product once with the sum of its lines
// (a multi-table update changes a row once however many lines name it).
void moveQuantities(Connection& connection, qint64 entry, int sign, bool stampPurchase)
{
    // With sign +1, an AB entry with lines of 2 and 3 of one product adds 5 to its quota and 5 to
    // its stock; type A would change the quota alone, type B the stock alone. An entry of another
    // type, or without items or header, changes nothing.
    QString sql = QStringLiteral(
        "update cadprod p join (select i.codprod, sum(i.qtent) as qt, e.tipo from nfentradasitens i "
        "join nfentradas e on e.numtransent = i.numtransent where i.numtransent = ? and e.tipo in ('A','B','AB') "
        "group by i.codprod, e.tipo) s on s.codprod = p.codprod "
        "set p.quota = p.quota + if(s.tipo in ('A','AB'), ? * s.qt, 0), "
        "p.qtestoque = p.qtestoque + if(s.tipo in ('B','AB'), ? * s.qt, 0)");
    // For type A the two columns are set to their own values, since a purchase that brings no
    // stock is not a last purchase.
    if (stampPurchase)
        sql += QStringLiteral(", p.dtultcompra = if(s.tipo in ('B','AB'), current_date, p.dtultcompra), "
                              "p.importadopdv = if(s.tipo in ('B','AB'), 'N', p.importadopdv)");
    // A product without the resale flag (written by another program) is one for resale.
    sql += QStringLiteral(" where coalesce(p.revenda, 'S') = 'S'");
    // Bound in the order of the marks in the text: the entry in the subquery, then the sign for
    // the quota and the sign for the stock.
    connection.execute(sql, { entry, sign, sign });
}

} // namespace

// Adds the quantities on each call without looking at an earlier stamp, so it has to run once for
// a save, after the items and the header's type are in place.
void post(Connection& connection, qint64 entry, const LoginState& login)
{
    moveQuantities(connection, entry, 1, true);
    connection.execute(QStringLiteral("update nfentradas set dtatualizacao = current_date, usuratualizacao = ?, "
                                      "codusuratualizacao = ? where numtransent = ?"),
        { nullIfEmpty(login.userName), nullIfEmpty(login.userCode), entry });
}

void reverse(Connection& connection, qint64 entry)
{
    // Works from the items as they stand now, so they and the header must still exist. The last
    // purchase date, export flag and update stamp set by post() stay as they are.
    moveQuantities(connection, entry, -1, false);
}

bool removeEntryTitle(Connection& connection, qint64 entry, qint64 title)
{
    // The entry is part of the condition, so a title of another entry, or one that names no entry,
    // is left alone and gives false. The matching commission title is not removed along with an
    // instalment.
    return connection.execute(QStringLiteral("delete from contaspagar where coddebito = ? and numtransent = ?"),
               { title, entry })
        > 0;
}

void cancel(Connection& connection, qint64 entry)
{
    Transaction transaction(connection);
    // Read before the rows go: the look-up of older titles joins the header. No quantities are
    // taken back here, so this suits an entry that has not been posted.
    const QList<EntryTitle> titles = titlesOf(connection, entry);
    removeEntryRows(connection, entry);
    removeTitles(connection, titles);
    transaction.commit();
}

void replaceEarlier(Connection& connection, qint64 earlier, bool posted)
{
    // Also locks the titles, so they cannot be settled by another terminal between this check and
    // their removal. The refusal below comes before anything is written.
    const QList<EntryTitle> titles = titlesOf(connection, earlier);
    // A settled title is money paid or received: the entry that holds it is not thrown away.
    QStringList settled;
    for (const EntryTitle& title : titles) {
        if (title.settled)
            settled << title.line();
    }
    // The number is filled in first and the title lines last, so a "%" in a title's history is not
    // taken for a place mark.
    if (!settled.isEmpty())
        throw Error(QStringLiteral("O lançamento anterior desta nota (entrada %1) não pode ser substituído: estes "
                                   "títulos dele já foram baixados:\n\n%2")
                        .arg(earlier)
                        .arg(settled.join(QLatin1Char('\n'))));
    // The reversal reads the earlier header's type, so it runs while the header still exists.
    if (posted)
        reverse(connection, earlier);
    removeEntryRows(connection, earlier);
    removeTitles(connection, titles);
}

bool completeSave(Connection& connection, const Completion& c, const LoginState& login)
{
    // Reads the header as saved, not as the caller remembers it; these values feed the duplicate
    // check below.
    const std::optional<QVariantList> header = connection.firstRow(
        QStringLiteral("select numnota, codfornec, serie, tipo from nfentradas where numtransent = ?"), { c.entry });
    if (!header)
        throw Error(QStringLiteral("A entrada %1 não existe mais: outro terminal a excluiu.").arg(c.entry));
    if (c.replacing > 0) {
        // The earlier entry goes first: while it exists it holds the access key, and the duplicate
        // check would find it as the same invoice. postStock applies to both entries: the earlier
        // one's quantities are taken out here, the new one's put in at the end.
        replaceEarlier(connection, c.replacing, c.postStock);
        if (!c.key.isEmpty()) {
            try {
                connection.execute(
                    QStringLiteral("update nfentradas set ChaveNFe = ? where numtransent = ?"), { c.key, c.entry });
            } catch (const DbError& error) {
                // Yet another entry holds the key. The refused update leaves the transaction open
                // with the earlier entry's removal still in it, so the caller has to roll back
                // after false.
                if (isDuplicateKey(error))
                    return false;
                throw;
            }
        }
    }
    if (duplicateInvoice(connection, c.entry, header->at(0), header->at(1), header->at(2).toString(),
            header->at(3).toString()))
        return false;
    // Comes last so that an entry found to be a duplicate moves no stock or quota.
    if (c.postStock)
        post(connection, c.entry, login);
    return true;
}

Removal removeEntry(Connection& connection, qint64 entry, bool postedStock)
{
    Removal removal;
    Transaction transaction(connection);
    // Locks the header, so of two terminals removing the same entry the second waits, finds no row
    // and returns with removed false.
    if (!connection.firstRow(QStringLiteral("select numtransent from nfentradas where numtransent = ? for update"), { entry }))
        return removal;
    const QList<EntryTitle> titles = titlesOf(connection, entry);
    for (const EntryTitle& title : titles) {
        if (title.settled)
            removal.settled << title.line();
    }
    // Nothing has been written yet, so leaving without a commit loses nothing; the caller sees
    // removed false together with the names of the settled titles.
    if (!removal.settled.isEmpty())
        return removal;
    // The reversal reads the header's type: it goes before the header.
    if (postedStock)
        reverse(connection, entry);
    removeEntryRows(connection, entry);
    removeTitles(connection, titles);
    transaction.commit();
    removal.removed = true;
    // Counts instalment and commission titles alike: one instalment with its commission makes 2.
    removal.titles = int(titles.size());
    return removal;
}

} // namespace lumaro::purchase
