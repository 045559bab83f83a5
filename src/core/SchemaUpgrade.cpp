#include "core/SchemaUpgrade.h"

#include "data/Connection.h"

#include <QDebug>
#include <QStringList>

#include <initializer_list>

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

// A title knows the purchase entry that wrote it (contaspagar.numtransent). Titles written
// before the column existed are given their entry once, when the column is added: an invoice
// title (it carries a customer) of the only entry with its supplier and number. Titles of a
// number the supplier used in two series stay without an entry: nothing tells them apart.
void titlesKnowTheirEntry(Connection& connection)
{
    if (hasColumn(connection, "contaspagar", "numtransent"))
        return;
    if (!connection.tryExecute(QStringLiteral("alter table contaspagar add if not exists numtransent bigint null, "
                                              "add index if not exists ix_contaspagar_entrada (numtransent)")))
        return;
    connection.tryExecute(QStringLiteral(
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
    connection.tryExecute(QStringLiteral("update nfentradas set ChaveNFe = null where ChaveNFe = ''"));
    if (connection.tryExecute(
            QStringLiteral("alter table nfentradas add unique index ux_nfentradas_chave (ChaveNFe)")))
        connection.tryExecute(QStringLiteral("alter table nfentradas drop index if exists ix_nfentradas_chave"));
    else
        connection.tryExecute(
            QStringLiteral("create index if not exists ix_nfentradas_chave on nfentradas (ChaveNFe)"));
}

    // Changes of data that must be made once per database, in the order given. Each is recorded
    // by its name in `upgradesteps` in the transaction that makes it, so no later connection
    // (of this terminal or another) makes it again; a name must never change.
    struct Step
    {
        const char* name;
        const char* sql;
    };
    const Step kSteps[] = {
        // Commission titles settled before the commission payment date was written with the
        // payment date: the commission report and statement read dtpgtocomiss.
        { "contaspagar.dtpgtocomiss-das-comissoes-baixadas",
            "update contaspagar set dtpgtocomiss = dtpagamento "
            "where tipo = 'C' and dtpagamento is not null and dtpgtocomiss is null" },
    };

    void runStep(Connection& connection, const Step& step)
    {
        const QString name = QString::fromLatin1(step.name);
        if (connection.scalar(QStringLiteral("select 1 from upgradesteps where name = ?"), { name }).isValid())
            return; // made before: the usual case, one cheap read
        Transaction transaction(connection);
        // Another terminal making the same step at the same moment waits here for it and is then
        // refused (the name is the key): the step is made once.
        connection.execute(QStringLiteral("insert into upgradesteps (name) values (?)"), { name });
        connection.execute(QString::fromLatin1(step.sql));
        transaction.commit();
    }


// --- the search index of names -------------------------------------------------------------
//
// For each field of a row, one row of <table>_busca per position of its text: the next 12
// characters from there (the "trecho"), the field's number and the row's code. A text found
// anywhere in the field begins one of them, which `trecho like 'TEXT%'` finds through the key.
// The tables' own triggers keep it: a row inserted writes its pieces, a row removed takes its
// pieces out (looked up by key from the old values), a row whose indexed fields change has its
// pieces written again.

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
    std::initializer_list<IndexedField> fields;
};

const IndexedTable kIndexedTables[] = {
    { "cadfornec", "codfornec",
        { { 1, "{R}fornecedor", 255 }, { 2, "{R}fantasia", 255 },
            { 3, "REPLACE(REPLACE(REPLACE({R}cgc, '.', ''), '/', ''), '-', '')", 1 } } },
    { "cadcliente", "codcli",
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
        QString select = QStringLiteral("SELECT %1 campo, %2 texto, %3 ate").arg(f.number).arg(text).arg(f.positions);
        if (row.isEmpty())
            select += QStringLiteral(", %1 codigo FROM %2 WHERE %1 BETWEEN ? AND ?")
                          .arg(QString::fromLatin1(t.key), QString::fromLatin1(t.table));
        texts << select;
    }
    return QStringLiteral("SELECT SUBSTRING(t.texto, p.n, 12) trecho, t.campo%1 FROM (%2) t "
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

} // namespace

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
        for (qint64 from = connection.scalar(QStringLiteral("SELECT COALESCE(MIN(%1), 0) FROM %2")
                                                 .arg(QString::fromLatin1(t.key), QString::fromLatin1(t.table)))
                               .toLongLong();
             from <= last; from += kCodesAtATime) {
            QVariantList range;
            for (int i = 0; i < int(t.fields.size()); ++i)
                range << from << from + kCodesAtATime - 1;
            connection.execute(fill, range);
        }
    }
}

void runSchemaUpgrade(Connection& connection) noexcept
{
    static const char* const statements[] = {
        "alter table pedidocompra add faturamento varchar(50)",
        "ALTER TABLE pedidocompra CHANGE trimeste trimeste VARCHAR(50)",
        "alter table pedidocompra add numpedido bigint default 0",
        "alter table pedidocompra add cliente varchar(50)",
        "alter table pedidocompra add cidade varchar(50)",
        "alter table pedidocompra add pecas float",
        "alter table pedidocompra add desconto varchar(50)",
        "alter table pedidocompra add comiss float",
        // purchase entries whose invoice the issuer cancelled ('S')
        "alter table nfentradas add if not exists cancelada char(1) null",
        // the supplier search reads names in order from the index alone and stops at its window
        "create index if not exists ix_cadfornec_nomes on cadfornec (fornecedor, fantasia)",
        // the steps below made once per database
        "create table if not exists upgradesteps (name varchar(100) not null, "
        "applied datetime not null default current_timestamp, primary key (name)) engine=InnoDB",
    };
    for (const char* sql : statements)
        connection.tryExecute(QString::fromLatin1(sql));
    try {
        titlesKnowTheirEntry(connection);
        oneEntryPerKey(connection);
    } catch (...) {
        // A catalogue read that failed: the next connection tries again.
    }
    try {
        // The search index of names, made once per database (recorded when whole).
        const QString name = QStringLiteral("busca-por-trechos-de-nomes");
        if (!connection.scalar(QStringLiteral("select 1 from upgradesteps where name = ?"), { name }).isValid()) {
            installSearchIndex(connection);
            connection.execute(QStringLiteral("insert ignore into upgradesteps (name) values (?)"), { name });
        }
    } catch (const Error& e) {
        qWarning().noquote() << "Atualização do banco: índice de busca de nomes não feito:" << e.message();
    } catch (...) {
        qWarning().noquote() << "Atualização do banco: índice de busca de nomes não feito.";
    }
    for (const Step& step : kSteps) {
        try {
            runStep(connection, step);
        } catch (const Error& e) {
            // Not recorded, so tried again at the next connection; the program goes on meanwhile.
            qWarning().noquote() << "Atualização do banco" << step.name << "não feita:" << e.message();
        } catch (...) {
            qWarning().noquote() << "Atualização do banco" << step.name << "não feita.";
        }
    }
}

} // namespace lumaro
