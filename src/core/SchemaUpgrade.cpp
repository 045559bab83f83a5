#include "core/SchemaUpgrade.h"

#include "data/Connection.h"

#include <QDebug>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace lumaro {

namespace {

UpgradeProgress& progressSink()
{
    static UpgradeProgress sink;
    return sink;
}

// A long step's progress over a range of codes, told when its percentage changes.
class RangeProgress
{
public:
    RangeProgress(QString what, qint64 first, qint64 last)
        : m_what(std::move(what))
        , m_first(first)
        , m_span(std::max<qint64>(last - first + 1, 1))
    { }
    ~RangeProgress() { tellUpgradeProgress(m_what, 100); }
    RangeProgress(const RangeProgress&) = delete;
    RangeProgress& operator=(const RangeProgress&) = delete;
    // The codes before `code` are done.
    void at(qint64 code)
    {
        const int percent = int(std::clamp<qint64>((code - m_first) * 100 / m_span, 0, 99));
        if (percent == m_told)
            return;
        m_told = percent;
        tellUpgradeProgress(m_what, percent);
    }

private:
    QString m_what;
    qint64 m_first;
    qint64 m_span;
    int m_told = -1;
};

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

// The payables reports list a period of entry dates in date order, a window at a time.
void payableEntryDateIndex(Connection& connection)
{
    connection.execute(QStringLiteral("create index if not exists ix_contaspagar_lanc on contaspagar (dtlancamento)"));
}

// The payables list finds a typed amount among years of titles, and reads them in the order of
// their amounts, a window at a time.
void payableAmountIndex(Connection& connection)
{
    connection.execute(QStringLiteral("create index if not exists ix_contaspagar_valor on contaspagar (valor)"));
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

// The register of the database's copies (backup/Backup.h).
void copiesRegister(Connection& connection)
{
    connection.execute(QStringLiteral(
        "create table if not exists copiaseguranca (codcopia int not null auto_increment, arquivo varchar(200) not null, "
        "pasta varchar(500) null, feitaem datetime not null, bytes bigint not null, sha256 char(64) not null, "
        "tabelas int not null, linhas bigint not null, verificada char(1) not null default 'N', verificadaem datetime null, "
        "verificacao varchar(500) null, primary key (codcopia), unique key ux_copiaseguranca_arquivo (arquivo), "
        "key ix_copiaseguranca_verificada (verificada, feitaem)) engine=InnoDB default charset=utf8mb4"));
}

// The national distribution of NF-e documents: where each CNPJ's download stands, and the
// summaries received (dfe/DfeDownload.h).
void documentDistribution(Connection& connection)
{
    connection.execute(QStringLiteral(
        "create table if not exists dfeconsulta (cnpj varchar(14) not null, ambiente tinyint not null, "
        "ultnsu char(15) not null default '000000000000000', maxnsu char(15) null, proximaconsulta datetime null, "
        "ultimasituacao varchar(600) null, sessao varchar(40) null, terminal varchar(120) null, "
        "baixandodesde datetime null, baixandoate datetime null, atualizadoem datetime null, "
        "primary key (cnpj, ambiente)) engine=InnoDB default charset=utf8mb4"));
    connection.execute(QStringLiteral(
        "create table if not exists dferesumo (coddferesumo bigint not null auto_increment, cnpj varchar(14) not null, "
        "ambiente tinyint not null, nsu char(15) not null, tipo char(1) not null, chnfe char(44) not null, "
        "cnpjemitente varchar(14) null, emitente varchar(60) null, ie varchar(20) null, numero bigint null, "
        "serie int null, valor decimal(15,2) null, dtemissao datetime null, situacao varchar(60) null, "
        "tpevento char(6) null, nseqevento int null, nprot varchar(20) null, arquivo varchar(200) null, "
        "recebidoem datetime not null, primary key (coddferesumo), unique key ux_dferesumo_nsu (cnpj, ambiente, nsu), "
        "key ix_dferesumo_chave (chnfe), key ix_dferesumo_recebido (recebidoem)) engine=InnoDB default charset=utf8mb4"));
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

void markSearchBeginnings(Connection& connection); // below, beside the index's statements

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
    // Made whole or not recorded: a second run creates nothing twice and indexes no row twice.
    { "busca-por-trechos-de-nomes", false, installSearchIndex },
    { "busca-inicio-dos-nomes", false, markSearchBeginnings },
    { "contaspagar.ix_contaspagar_lanc", false, payableEntryDateIndex },
    { "copiaseguranca", false, copiesRegister },
    { "dfeconsulta-dferesumo", false, documentDistribution },
    { "contaspagar.ix_contaspagar_valor", false, payableAmountIndex },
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


// --- the search index of names -------------------------------------------------------------
//
// For each field of a row, one row of <table>_busca per position of its text: the next 12
// characters from there (the "trecho"), the field's number and the row's code. A text found
// anywhere in the field begins one of them, which `trecho like 'TEXT%'` finds through the key.
// The piece of the field's first position has the field's number plus 10, so that the names
// holding a text after their beginning can be counted apart from those that begin with it
// (these the name's own index lists in order).
// The tables' own triggers keep it: a row inserted writes its pieces, a row removed takes its
// pieces out (looked up by key from the old values), a row whose indexed fields change has its
// pieces written again.
//
// The statements below are made of this file's constants alone: the table and key names, the
// field expressions of kIndexedTables and the row prefixes "NEW." and "OLD.". No value of a row
// is ever written into them: the triggers read NEW and OLD on the server, and the filling of
// the rows already there binds its range of codes.

struct IndexedField
{
    int number; // "campo"
    const char* text; // the text indexed, "{R}" standing for the row (NEW., OLD. or the table's)
    int positions; // from how many positions: 255 every one, 1 the beginning alone
};

struct IndexedTable
{
    const char* table;
    const char* key;
    const char* shown; // in the upgrade's progress
    std::initializer_list<IndexedField> fields;
};

const IndexedTable kIndexedTables[] = {
    { "cadfornec", "codfornec", "fornecedores",
        { { 1, "{R}fornecedor", 255 }, { 2, "{R}fantasia", 255 },
            { 3, "REPLACE(REPLACE(REPLACE({R}cgc, '.', ''), '/', ''), '-', '')", 1 } } },
    { "cadcliente", "codcli", "clientes",
        { { 1, "{R}cliente", 255 }, { 2, "{R}fantasia", 255 },
            { 3, "REPLACE(REPLACE(REPLACE({R}cpf, '.', ''), '/', ''), '-', '')", 255 },
            { 4, "REPLACE(REPLACE(REPLACE({R}cnpj, '.', ''), '/', ''), '-', '')", 255 } } },
};

// The pieces of one row (`row` "NEW." or "OLD."), or of the rows of a range of codes (`row` empty):
// trecho, campo and, for a range, the key.
QString piecesOf(const IndexedTable& t, const QString& row)
{
    QStringList texts;
    for (const IndexedField& f : t.fields) {
        QString text = QString::fromLatin1(f.text).replace(QStringLiteral("{R}"), row);
        // One pass over the pattern: a '%' in an expression is never read as a marker.
        QString select = QStringLiteral("SELECT %1 campo, %2 texto, %3 ate")
                             .arg(QString::number(f.number), text, QString::number(f.positions));
        if (row.isEmpty())
            select += QStringLiteral(", %1 codigo FROM %2 WHERE %1 BETWEEN ? AND ?")
                          .arg(QString::fromLatin1(t.key), QString::fromLatin1(t.table));
        texts << select;
    }
    return QStringLiteral("SELECT SUBSTRING(t.texto, p.n, 12) trecho, IF(p.n = 1, t.campo + 10, t.campo) campo%1 FROM (%2) t "
                          "JOIN buscaposicoes p ON p.n <= LEAST(CHAR_LENGTH(t.texto), t.ate)")
        .arg(row.isEmpty() ? QStringLiteral(", t.codigo") : QString(), texts.join(QStringLiteral(" UNION ALL ")));
}

QStringList searchIndexStatements(const IndexedTable& t)
{
    const QString table = QString::fromLatin1(t.table);
    const QString key = QString::fromLatin1(t.key);
    const QString index = table + QStringLiteral("_busca");
    // Whether a change touches the index: the code or an indexed text, compared byte for byte.
    QStringList same { QStringLiteral("NEW.%1 <=> OLD.%1").arg(key) };
    for (const IndexedField& f : t.fields) {
        const QString text = QString::fromLatin1(f.text);
        same << QStringLiteral("BINARY %1 <=> BINARY %2")
                    .arg(QString(text).replace(QStringLiteral("{R}"), QStringLiteral("NEW.")),
                        QString(text).replace(QStringLiteral("{R}"), QStringLiteral("OLD.")));
    }
    const QString changed = QStringLiteral(" WHERE NOT (") + same.join(QStringLiteral(" AND ")) + u')';
    const QString insertNew = QStringLiteral("INSERT IGNORE INTO %1 (trecho, campo, %2) SELECT x.trecho, x.campo, NEW.%2 FROM (%3) x")
                                  .arg(index, key, piecesOf(t, QStringLiteral("NEW.")));
    const QString deleteOld
        = QStringLiteral("DELETE b FROM %1 b JOIN (%3) x ON b.trecho = x.trecho AND b.campo = x.campo AND b.%2 = OLD.%2")
              .arg(index, key, piecesOf(t, QStringLiteral("OLD.")));
    const QString each = QStringLiteral(" ON %1 FOR EACH ROW ").arg(table);
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (trecho VARCHAR(12) NOT NULL, campo TINYINT NOT NULL, "
                       "%2 INT NOT NULL, PRIMARY KEY (trecho, campo, %2)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4")
            .arg(index, key),
        QStringLiteral("CREATE OR REPLACE TRIGGER %1_inclui AFTER INSERT").arg(index) + each + insertNew,
        QStringLiteral("CREATE OR REPLACE TRIGGER %1_exclui AFTER DELETE").arg(index) + each + deleteOld,
        QStringLiteral("CREATE OR REPLACE TRIGGER %1_altera_antes AFTER UPDATE").arg(index) + each + deleteOld + changed,
        QStringLiteral("CREATE OR REPLACE TRIGGER %1_altera AFTER UPDATE").arg(index) + each
            + QStringLiteral("FOLLOWS %1_altera_antes ").arg(index) + insertNew + changed,
    };
}

// The search index as its first version wrote it, each field's first piece under the field's
// own number: those pieces take the number plus 10 (the triggers are made again first, to write
// them so). A range of codes a transaction, as the filling; run twice, it moves nothing twice
// (a piece already under the new number is kept and its twin left as a piece of a later place).
void markSearchBeginnings(Connection& connection)
{
    for (const IndexedTable& t : kIndexedTables) {
        for (const QString& statement : searchIndexStatements(t))
            connection.execute(statement);
        const QString table = QString::fromLatin1(t.table);
        const QString key = QString::fromLatin1(t.key);
        const qint64 first = connection.scalar(QStringLiteral("SELECT COALESCE(MIN(%1), 0) FROM %2").arg(key, table)).toLongLong();
        const qint64 last = connection.scalar(QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM %2").arg(key, table)).toLongLong();
        RangeProgress progress(QStringLiteral("Atualizando a busca por nomes (%1)").arg(QString::fromUtf8(t.shown)), 0,
            qint64(t.fields.size()) * (last - first + 1));
        qint64 done = 0;
        for (const IndexedField& f : t.fields) {
            const QString text = QString::fromLatin1(f.text).replace(QStringLiteral("{R}"), QStringLiteral("t."));
            const QString move = QStringLiteral("UPDATE IGNORE %1_busca b JOIN %1 t ON t.%2 = b.%2 SET b.campo = %3 "
                                                "WHERE b.campo = %4 AND b.trecho = SUBSTRING(%5, 1, 12) AND b.%2 BETWEEN ? AND ?")
                                     .arg(table, key, QString::number(f.number + 10), QString::number(f.number), text);
            constexpr qint64 kCodesAtATime = 2000;
            for (qint64 from = first; from <= last; from += kCodesAtATime) {
                progress.at(done + from - first);
                connection.execute(move, { from, from + kCodesAtATime - 1 });
            }
            done += last - first + 1;
        }
    }
}

} // namespace

void setUpgradeProgress(UpgradeProgress progress)
{
    progressSink() = std::move(progress);
}

void tellUpgradeProgress(const QString& what, int percent)
{
    if (progressSink())
        progressSink()(what, percent);
}

int currentSchemaVersion()
{
    return kVersion;
}

void installSearchIndex(Connection& connection)
{
    connection.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS buscaposicoes (n SMALLINT NOT NULL, PRIMARY KEY (n)) ENGINE=InnoDB"));
    connection.execute(QStringLiteral("INSERT IGNORE INTO buscaposicoes (n) WITH RECURSIVE p (n) AS "
                                      "(SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < 255) SELECT n FROM p"));
    // The customer search reads trade names in their order.
    connection.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_cadcliente_fantasia ON cadcliente (fantasia)"));
    for (const IndexedTable& t : kIndexedTables) {
        for (const QString& statement : searchIndexStatements(t))
            connection.execute(statement);
        // The rows already there, a range of codes a transaction (a Galera write set stays small);
        // rows written meanwhile are indexed by the triggers, and a piece written twice is one.
        const QString fill = QStringLiteral("INSERT IGNORE INTO %1_busca (trecho, campo, %2) SELECT x.trecho, x.campo, x.codigo FROM (%3) x")
                                 .arg(QString::fromLatin1(t.table), QString::fromLatin1(t.key), piecesOf(t, QString()));
        const qint64 last = connection.scalar(QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM %2")
                                                  .arg(QString::fromLatin1(t.key), QString::fromLatin1(t.table)))
                                .toLongLong();
        constexpr qint64 kCodesAtATime = 2000;
        const qint64 first = connection.scalar(QStringLiteral("SELECT COALESCE(MIN(%1), 0) FROM %2")
                                                   .arg(QString::fromLatin1(t.key), QString::fromLatin1(t.table)))
                                 .toLongLong();
        RangeProgress progress(QStringLiteral("Preparando a busca por nomes (%1)").arg(QString::fromUtf8(t.shown)), first, last);
        for (qint64 from = first; from <= last; from += kCodesAtATime) {
            progress.at(from);
            QVariantList range;
            for (int i = 0; i < int(t.fields.size()); ++i)
                range << from << from + kCodesAtATime - 1;
            connection.execute(fill, range);
        }
    }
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
