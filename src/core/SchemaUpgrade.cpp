#include "core/SchemaUpgrade.h"

#include "data/Connection.h"

#include <QDebug>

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

} // namespace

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
