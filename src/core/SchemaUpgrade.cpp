#include "core/SchemaUpgrade.h"

#include "data/Connection.h"

#include <QDebug>
#include <QSet>
#include <QSqlQuery>
#include <iterator>

namespace lumaro {

namespace {

bool hasColumn(Connection& connection, const char* table, const char* column)
{
    return connection
        .scalar(QStringLiteral("select 1 from information_schema.columns where table_schema = database() "
                               "and table_name = ? and column_name = ?"),
            { QString::fromLatin1(table), QString::fromLatin1(column) })
        .isValid();
}

bool hasIndex(Connection& connection, const char* table, const char* index)
{
    return connection
        .scalar(QStringLiteral("select 1 from information_schema.statistics where table_schema = database() "
                               "and table_name = ? and index_name = ? limit 1"),
            { QString::fromLatin1(table), QString::fromLatin1(index) })
        .isValid();
}

// The order window's columns, added to the order table of before, and its wider period.
void orderColumns(Connection& connection)
{
    connection.execute(QStringLiteral(
        "alter table pedidocompra add if not exists faturamento varchar(50), "
        "change trimeste trimeste varchar(50), add if not exists numpedido bigint default 0, "
        "add if not exists cliente varchar(50), add if not exists cidade varchar(50), add if not exists pecas float, "
        "add if not exists desconto varchar(50), add if not exists comiss float"));
}

// Purchase entries whose invoice the issuer cancelled ('S').
void cancelledEntries(Connection& connection)
{
    connection.execute(QStringLiteral("alter table nfentradas add if not exists cancelada char(1) null"));
}

// The supplier search reads names in order from the index alone and stops at its window.
void supplierNamesIndex(Connection& connection)
{
    connection.execute(QStringLiteral("create index if not exists ix_cadfornec_nomes on cadfornec (fornecedor, fantasia)"));
}

// A title knows the purchase entry that wrote it (contaspagar.numtransent). Titles written
// before the column existed are given their entry once, when the column is added: an invoice
// title (it carries a customer) of the only entry with its supplier and number. Titles of a
// number the supplier used in two series stay without an entry: nothing tells them apart.
void titlesKnowTheirEntry(Connection& connection)
{
    if (hasColumn(connection, "contaspagar", "numtransent"))
        return;
    connection.execute(QStringLiteral("alter table contaspagar add if not exists numtransent bigint null, "
                                      "add index if not exists ix_contaspagar_entrada (numtransent)"));
    connection.execute(QStringLiteral(
        "update contaspagar c join nfentradas e on e.codfornec = c.codfornec and e.numnota = c.numnota "
        "set c.numtransent = e.numtransent "
        "where c.numtransent is null and c.tipo in ('A','C') and c.codcli is not null "
        "and not exists (select 1 from nfentradas o where o.codfornec = e.codfornec and o.numnota = e.numnota "
        "and o.numtransent <> e.numtransent)"));
}

// One entry per access key, kept by the server: two terminals entering the same invoice at once
// cannot both succeed. An empty key is no key. Where old data already holds a key twice the
// plain index stays, and the import's own look-up still finds the earlier entry.
void oneEntryPerKey(Connection& connection)
{
    if (hasIndex(connection, "nfentradas", "ux_nfentradas_chave"))
        return;
    connection.execute(QStringLiteral("update nfentradas set ChaveNFe = null where ChaveNFe = ''"));
    // Refused: a key held twice, or (on a cluster) another terminal made the index first.
    if (!connection.tryExecute(
            QStringLiteral("alter table nfentradas add unique index ux_nfentradas_chave (ChaveNFe)"))
        && !hasIndex(connection, "nfentradas", "ux_nfentradas_chave")) {
        connection.execute(QStringLiteral("create index if not exists ix_nfentradas_chave on nfentradas (ChaveNFe)"));
        return;
    }
    connection.execute(QStringLiteral("alter table nfentradas drop index if exists ix_nfentradas_chave"));
}

// Commission titles settled before the commission payment date was written with the payment
// date: the commission report and statement read dtpgtocomiss.
void commissionPaymentDates(Connection& connection)
{
    connection.execute(QStringLiteral("update contaspagar set dtpgtocomiss = dtpagamento "
                                      "where tipo = 'C' and dtpagamento is not null and dtpgtocomiss is null"));
}

// Street and bairro kinds once stored by name, or not at all: AVENIDA becomes 35, BAIRRO 1, and
// none takes those. The register and the NF-e import write them for every new supplier. The
// comparison is made on the text, so the statements also run on the numeric columns of today
// (a strict server refuses 'AVENIDA' as a number).
void supplierKinds(Connection& connection)
{
    connection.execute(QStringLiteral("update cadfornec set TipoLogradouro = 35 "
                                      "where TipoLogradouro is null or cast(TipoLogradouro as char) = 'AVENIDA'"));
    connection.execute(QStringLiteral(
        "update cadfornec set TipoBairro = 1 where TipoBairro is null or cast(TipoBairro as char) = 'BAIRRO'"));
}

// Product rows of before: section 0 becomes 1, no supplier becomes 0, and no resale flag 'S' (the
// goods entry's postings take a product without the flag as one for resale).
void productRows(Connection& connection)
{
    connection.execute(QStringLiteral("update cadprod set codsecao = 1 where codsecao = 0"));
    connection.execute(QStringLiteral("update cadprod set revenda = 'S' where revenda is null"));
    connection.execute(QStringLiteral("update cadprod set codfornec = 0 where codfornec is null"));
}

// One change of the database. A change of data runs in the transaction that records it, so it is
// made once whatever happens; a change of structure cannot (the server commits around it) and
// is written so that making it a second time changes nothing.
struct Step
{
    const char* name; // recorded in upgradesteps: never changes once released
    bool data;
    void (*make)(Connection&);
};

// In the order they are made; a new step goes at the end and raises the version by one.
const Step kSteps[] = {
    { "pedidocompra.colunas-do-pedido", false, orderColumns },
    { "nfentradas.cancelada", false, cancelledEntries },
    { "cadfornec.ix_cadfornec_nomes", false, supplierNamesIndex },
    { "contaspagar.numtransent", false, titlesKnowTheirEntry },
    { "nfentradas.ux_nfentradas_chave", false, oneEntryPerKey },
    { "contaspagar.dtpgtocomiss-das-comissoes-baixadas", true, commissionPaymentDates },
    { "cadfornec.tipos-de-logradouro-e-bairro", true, supplierKinds },
    { "cadprod.secao-revenda-fornecedor", true, productRows },
};
constexpr int kVersion = int(std::size(kSteps));

const QString kTableMissing = QStringLiteral("1146");
const QString kDuplicateKey = QStringLiteral("1062");
const QString kNotSupported = QStringLiteral("1235"); // GET_LOCK on a Galera cluster
constexpr int kLockWaitSeconds = 120;

// The version recorded in the database; 0 for a database of before the version was kept.
int recordedVersion(Connection& connection)
{
    try {
        return connection.scalar(QStringLiteral("select version from schemaversion where id = 1")).toInt();
    } catch (const DbError& e) {
        if (e.nativeCode() == kTableMissing)
            return 0;
        throw;
    }
}

// The server's lock of this database's upgrade, held by the session until released. On a
// cluster there is none (the server refuses it); after the wait the upgrade goes on without it,
// since every step is safe to be tried by two terminals.
class UpgradeLock
{
public:
    explicit UpgradeLock(Connection& connection)
        : m_connection(connection)
    {
        try {
            m_held = m_connection
                         .scalar(QStringLiteral("select get_lock(concat('lumaro-upgrade.', database()), ?)"),
                             { kLockWaitSeconds })
                         .toInt()
                == 1;
        } catch (const DbError& e) {
            if (e.nativeCode() != kNotSupported)
                throw;
        }
    }
    ~UpgradeLock()
    {
        if (!m_held)
            return;
        try {
            m_connection.scalar(QStringLiteral("select release_lock(concat('lumaro-upgrade.', database()))"));
        } catch (...) {
            // A lost session has let the lock go with it.
        }
    }
    UpgradeLock(const UpgradeLock&) = delete;
    UpgradeLock& operator=(const UpgradeLock&) = delete;

private:
    Connection& m_connection;
    bool m_held = false;
};

QSet<QString> madeSteps(Connection& connection)
{
    QSet<QString> names;
    QSqlQuery q = connection.run(QStringLiteral("select name from upgradesteps"));
    while (q.next())
        names.insert(q.value(0).toString());
    return names;
}

// Makes the step and records it. Returns false when it failed (it stays unrecorded).
bool makeStep(Connection& connection, const Step& step)
{
    const QString name = QString::fromLatin1(step.name);
    try {
        if (step.data) {
            Transaction transaction(connection);
            // Another terminal making the same step at the same moment holds the name: this one
            // waits for it and is then refused, and the step is made once.
            try {
                connection.execute(QStringLiteral("insert into upgradesteps (name) values (?)"), { name });
            } catch (const DbError& e) {
                if (e.nativeCode() == kDuplicateKey)
                    return true;
                throw;
            }
            step.make(connection);
            transaction.commit();
        } else {
            step.make(connection);
            connection.execute(QStringLiteral("insert ignore into upgradesteps (name) values (?)"), { name });
        }
        return true;
    } catch (const Error& e) {
        qWarning().noquote() << "Atualização do banco" << name << "não feita:" << e.message();
    } catch (...) {
        qWarning().noquote() << "Atualização do banco" << name << "não feita.";
    }
    return false;
}

void upgrade(Connection& connection)
{
    const UpgradeLock lock(connection);
    // Another terminal may have upgraded the database while this one waited for the lock.
    if (recordedVersion(connection) >= kVersion)
        return;
    connection.execute(QStringLiteral("create table if not exists upgradesteps (name varchar(100) not null, "
                                      "applied datetime not null default current_timestamp, primary key (name)) "
                                      "engine=InnoDB"));
    connection.execute(QStringLiteral("create table if not exists schemaversion (id tinyint not null, "
                                      "version int not null, primary key (id)) engine=InnoDB"));
    const QSet<QString> made = madeSteps(connection);
    bool complete = true;
    for (const Step& step : kSteps) {
        if (!made.contains(QString::fromLatin1(step.name)))
            complete = makeStep(connection, step) && complete;
    }
    if (!complete)
        return; // the next connection makes what is missing
    connection.execute(QStringLiteral("insert into schemaversion (id, version) values (1, ?) "
                                      "on duplicate key update version = greatest(version, values(version))"),
        { kVersion });
}

} // namespace

int currentSchemaVersion()
{
    return kVersion;
}

void runSchemaUpgrade(Connection& connection) noexcept
{
    try {
        // The usual case: a current database, one read.
        if (recordedVersion(connection) >= kVersion)
            return;
        upgrade(connection);
    } catch (const Error& e) {
        qWarning().noquote() << "Atualização do banco não feita:" << e.message();
    } catch (...) {
        qWarning().noquote() << "Atualização do banco não feita.";
    }
}

} // namespace lumaro
