// The schema upgrade run on every connection: a current database costs one read and no
// statement that changes anything; an older one is upgraded once (the order table's columns,
// the titles' entries, the access key, old rows mended), a half-done upgrade is finished, and
// two terminals starting at once upgrade it once.
#include "TestDb.h"

#include "core/SchemaUpgrade.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "parties/NameSearch.h"

#include <QScopeGuard>
#include <QTest>
#include <array>
#include <thread>

using namespace lumaro;

namespace {

struct Column
{
    QString type;
    qint64 length = 0;
    QString defaultValue;
};

QMap<QString, Column> columns(Connection& db, const QString& table)
{
    QMap<QString, Column> result;
    QSqlQuery q = db.run(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, COLUMN_DEFAULT "
                                        "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                                        "AND TABLE_NAME = ?"),
        { table });
    while (q.next())
        result.insert(q.value(0).toString().toLower(),
            Column { q.value(1).toString().toLower(), q.value(2).toLongLong(), q.value(3).toString() });
    return result;
}

// The database as it was before the upgrade kept its version and steps.
void forgetUpgrades(Connection& db)
{
    db.execute(QStringLiteral("DROP TABLE IF EXISTS schemaversion"));
    db.execute(QStringLiteral("DROP TABLE IF EXISTS upgradesteps"));
}

// The order table of before, in a database of before.
void createOldOrderTable(Connection& db, const QString& extraColumns = {})
{
    forgetUpgrades(db);
    db.execute(QStringLiteral("DROP TABLE IF EXISTS pedidocompra"));
    db.execute(QStringLiteral("CREATE TABLE pedidocompra (numped BIGINT NOT NULL AUTO_INCREMENT, valor DOUBLE NULL, "
                              "trimeste VARCHAR(20) NULL, dtpedido DATE NULL, %1 PRIMARY KEY (numped))")
                   .arg(extraColumns));
    db.execute(QStringLiteral("INSERT INTO pedidocompra (valor, trimeste, dtpedido) VALUES (?, ?, ?)"),
        { 1234.5, QStringLiteral("1º TRIMESTRE"), QDate(2024, 3, 15) });
}

int recordedVersion(Connection& db)
{
    return db.scalar(QStringLiteral("SELECT version FROM schemaversion WHERE id = 1")).toInt();
}

// A terminal starting on the test's database: a connection of its own that runs the upgrade as
// it opens, as the program's does. The statements its start cost are counted by the server.
class Terminal
{
public:
    explicit Terminal(const QString& name, bool upgrade = true)
        : m_connection(name)
    {
        m_connection.setSettings(test::serverSettings(Connection::main().databaseName()));
        if (upgrade)
            m_connection.setAfterConnect(runSchemaUpgrade);
    }
    // Opens the connection (the first statement does) and tells what its session ran.
    test::SessionStatements start() { return test::sessionStatements(m_connection); }
    Connection& connection() { return m_connection; }

private:
    Connection m_connection;
};

} // namespace

class TestUpgrade : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }

    void verifyUpgradedShape(const QString& faturamentoType, qint64 faturamentoLength)
    {
        const auto cols = columns(db(), QStringLiteral("pedidocompra"));
        QCOMPARE(cols.value("faturamento").type, faturamentoType);
        QCOMPARE(cols.value("faturamento").length, faturamentoLength);
        QCOMPARE(cols.value("trimeste").type, QStringLiteral("varchar"));
        QCOMPARE(cols.value("trimeste").length, 50);
        QCOMPARE(cols.value("numpedido").type, QStringLiteral("bigint"));
        QCOMPARE(cols.value("numpedido").defaultValue, QStringLiteral("0"));
        QCOMPARE(cols.value("cliente").type, QStringLiteral("varchar"));
        QCOMPARE(cols.value("cliente").length, 50);
        QCOMPARE(cols.value("cidade").type, QStringLiteral("varchar"));
        QCOMPARE(cols.value("cidade").length, 50);
        QCOMPARE(cols.value("pecas").type, QStringLiteral("float"));
        QCOMPARE(cols.value("desconto").type, QStringLiteral("varchar"));
        QCOMPARE(cols.value("desconto").length, 50);
        QCOMPARE(cols.value("comiss").type, QStringLiteral("float"));
        QCOMPARE(cols.size(), 4 + 7);

        // What was there before survives the upgrade.
        QSqlQuery q = db().run(QStringLiteral("SELECT valor, trimeste, dtpedido, numpedido FROM pedidocompra"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 1234.5);
        QCOMPARE(q.value(1).toString(), QStringLiteral("1º TRIMESTRE"));
        QCOMPARE(q.value(2).toDate(), QDate(2024, 3, 15));
        QCOMPARE(q.value(3).toLongLong(), 0);
    }

private slots:
    void initTestCase() { test::useFreshDatabase(QStringLiteral("upgrade")); }

    void upgradesTheOldOrderTable()
    {
        createOldOrderTable(db());
        QCOMPARE(columns(db(), QStringLiteral("pedidocompra")).value("trimeste").length, 20);
        runSchemaUpgrade(db());
        verifyUpgradedShape(QStringLiteral("varchar"), 50);
    }

    void runningAgainChangesNothing()
    {
        createOldOrderTable(db());
        runSchemaUpgrade(db());
        auto createText = [this] {
            QSqlQuery q = db().run(QStringLiteral("SHOW CREATE TABLE pedidocompra"));
            return q.next() ? q.value(1).toString() : QString();
        };
        const QString first = createText();
        QVERIFY(!first.isEmpty());
        runSchemaUpgrade(db());
        runSchemaUpgrade(db());
        QCOMPARE(createText(), first);
        verifyUpgradedShape(QStringLiteral("varchar"), 50);
    }

    void refusedStatementDoesNotStopTheOthers()
    {
        // A column already there, narrower, is left as it is and the others are added.
        createOldOrderTable(db(), QStringLiteral("faturamento VARCHAR(10) NULL,"));
        runSchemaUpgrade(db());
        verifyUpgradedShape(QStringLiteral("varchar"), 10);
    }

    // A database of before titles named their entry: the column and its index come, and each old
    // invoice title is given the only entry of its supplier and number; a number the supplier
    // used in two series leaves its titles without one. Empty access keys become no key and the
    // key is unique. Run again, nothing changes.
    void titlesAreGivenTheirEntryOnce()
    {
        forgetUpgrades(db());
        db().execute(QStringLiteral("ALTER TABLE contaspagar DROP INDEX ix_contaspagar_entrada, DROP COLUMN numtransent"));
        db().execute(QStringLiteral("ALTER TABLE nfentradas DROP INDEX ux_nfentradas_chave, ADD INDEX ix_nfentradas_chave (ChaveNFe)"));
        db().execute(QStringLiteral("INSERT INTO nfentradas (numtransent, codfornec, numnota, serie, ChaveNFe) VALUES "
                                    "(10, 1, 100, '1', ''), (11, 1, 200, '1', ''), (12, 1, 200, '2', 'K2'), (13, 2, 100, '1', 'K3')"));
        db().execute(QStringLiteral("INSERT INTO contaspagar (coddebito, tipo, codfornec, codcli, numnota) VALUES "
                                    "(1, 'A', 1, 5, 100), (2, 'C', 1, 5, 100), (3, 'A', 1, 5, 200), (4, 'C', 2, 5, 100), "
                                    "(5, 'A', 1, NULL, 100)"));
        runSchemaUpgrade(db());
        runSchemaUpgrade(db());
        QSqlQuery q = db().run(QStringLiteral("SELECT coddebito, numtransent FROM contaspagar ORDER BY coddebito"));
        QStringList entries;
        while (q.next())
            entries << (q.value(1).isNull() ? QStringLiteral("-") : q.value(1).toString());
        QCOMPARE(entries, (QStringList { "10", "10", "-", "13", "-" }));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM nfentradas WHERE ChaveNFe IS NULL")).toInt(), 2);
        QVERIFY_THROWS_EXCEPTION(DbError,
            db().execute(QStringLiteral("INSERT INTO nfentradas (codfornec, numnota, ChaveNFe) VALUES (3, 1, 'K2')")));
        QVERIFY(db().execute(QStringLiteral("INSERT INTO nfentradas (codfornec, numnota, ChaveNFe) VALUES (3, 1, NULL)")) == 1);
    }

    // Old data holding an access key twice cannot take the unique key: the plain index stays (the
    // import's look-up finds the earlier entry through it), and the step counts as made.
    void keyHeldTwiceKeepsThePlainIndex()
    {
        forgetUpgrades(db());
        db().execute(QStringLiteral("DELETE FROM nfentradas"));
        db().execute(QStringLiteral("ALTER TABLE nfentradas DROP INDEX ux_nfentradas_chave, ADD INDEX ix_nfentradas_chave (ChaveNFe)"));
        db().execute(QStringLiteral("INSERT INTO nfentradas (numtransent, codfornec, numnota, ChaveNFe) VALUES "
                                    "(20, 1, 1, 'KX'), (21, 1, 2, 'KX')"));
        const auto indexes = [this] {
            QStringList names;
            QSqlQuery q = db().run(QStringLiteral("SELECT DISTINCT index_name FROM information_schema.statistics WHERE "
                                                  "table_schema = DATABASE() AND table_name = 'nfentradas' AND "
                                                  "column_name = 'ChaveNFe' ORDER BY 1"));
            while (q.next())
                names << q.value(0).toString();
            return names;
        };
        Terminal(QStringLiteral("upgrading")).start();
        QCOMPARE(indexes(), QStringList { QStringLiteral("ix_nfentradas_chave") });
        QCOMPARE(recordedVersion(db()), currentSchemaVersion());
        QCOMPARE(Terminal(QStringLiteral("next")).start().structure, 0);
        db().execute(QStringLiteral("DELETE FROM nfentradas"));
        db().execute(QStringLiteral("ALTER TABLE nfentradas DROP INDEX ix_nfentradas_chave, "
                                    "ADD UNIQUE INDEX ux_nfentradas_chave (ChaveNFe)"));
    }

    // Commission titles settled before the commission payment date went with the payment date
    // get it from the payment date, once: not at every connection (a title settled later by a
    // program of before, or mended by hand, is left alone), and only commission titles.
    void commissionPaymentDatesFilledOnce()
    {
        db().execute(QStringLiteral("DELETE FROM contaspagar"));
        forgetUpgrades(db());
        db().execute(QStringLiteral(
            "INSERT INTO contaspagar (coddebito, tipo, dtpagamento, dtpgtocomiss) VALUES "
            "(1, 'C', '2024-03-05', NULL), (2, 'C', NULL, NULL), (3, 'A', '2024-03-06', NULL), "
            "(4, 'C', '2024-03-07', '2024-03-09')"));
        const auto commissionDates = [this] {
            QStringList dates;
            QSqlQuery q = db().run(QStringLiteral("SELECT coddebito, dtpgtocomiss FROM contaspagar ORDER BY coddebito"));
            while (q.next())
                dates << QStringLiteral("%1:%2").arg(q.value(0).toString(), q.value(1).toDate().toString(Qt::ISODate));
            return dates;
        };
        runSchemaUpgrade(db());
        QCOMPARE(commissionDates(), (QStringList { "1:2024-03-05", "2:", "3:", "4:2024-03-09" }));
        QCOMPARE(db().scalar(QStringLiteral("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                                            "AND TABLE_NAME = 'upgradesteps'")).toString(),
            QStringLiteral("InnoDB"));
        const int recorded = db().scalar(QStringLiteral("SELECT COUNT(*) FROM upgradesteps")).toInt();
        QVERIFY(recorded >= 1);

        // Another terminal connecting later, after a commission was settled the old way.
        db().execute(QStringLiteral("UPDATE contaspagar SET dtpagamento = '2024-03-10' WHERE coddebito = 2"));
        Connection other(QStringLiteral("other-terminal"));
        other.setSettings(test::serverSettings(db().databaseName()));
        runSchemaUpgrade(other);
        runSchemaUpgrade(db());
        QCOMPARE(commissionDates(), (QStringList { "1:2024-03-05", "2:", "3:", "4:2024-03-09" }));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM upgradesteps")).toInt(), recorded);
    }
    // A current database: the start costs the one read of the version, and nothing that changes
    // the structure or a row. An older one is upgraded by the first start alone.
    void currentDatabaseStartsWithoutSchemaStatements()
    {
        createOldOrderTable(db());
        const test::SessionStatements first = Terminal(QStringLiteral("first")).start();
        QVERIFY(first.structure > 0);
        QCOMPARE(recordedVersion(db()), currentSchemaVersion());
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM upgradesteps")).toInt(), currentSchemaVersion());
        verifyUpgradedShape(QStringLiteral("varchar"), 50);

        const test::SessionStatements plain = Terminal(QStringLiteral("without-upgrade"), false).start();
        for (const char* name : { "second", "third" }) {
            const test::SessionStatements next = Terminal(QString::fromLatin1(name)).start();
            QCOMPARE(next.structure, 0);
            QCOMPARE(next.writes, 0);
            QCOMPARE(next.all, plain.all + 1);
        }
        // The version of a newer program is left alone.
        db().execute(QStringLiteral("UPDATE schemaversion SET version = ? WHERE id = 1"), { currentSchemaVersion() + 5 });
        const test::SessionStatements older = Terminal(QStringLiteral("older-program")).start();
        QCOMPARE(older.structure + older.writes, 0);
        QCOMPARE(recordedVersion(db()), currentSchemaVersion() + 5);
        db().execute(QStringLiteral("UPDATE schemaversion SET version = ? WHERE id = 1"), { currentSchemaVersion() });
    }

    // Rows of before the register and the goods entry wrote every column are mended by the
    // upgrade, once: rows written later the same way (by another program) are left as they are,
    // and opening the windows mends nothing either.
    void oldSupplierAndProductRowsAreMendedOnce()
    {
        forgetUpgrades(db());
        db().execute(QStringLiteral("DELETE FROM cadfornec"));
        db().execute(QStringLiteral("DELETE FROM cadprod"));
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor, TipoLogradouro, TipoBairro) VALUES "
                                    "(1, 'SEM TIPOS', NULL, NULL), (2, 'COM TIPOS', 2, 5)"));
        db().execute(QStringLiteral("INSERT INTO cadprod (codprod, codsecao, revenda, codfornec) VALUES "
                                    "(1, 0, NULL, NULL), (2, 3, 'N', 7)"));
        const auto rows = [this] {
            QStringList text;
            QSqlQuery q = db().run(QStringLiteral(
                "SELECT concat('F', codfornec, ':', coalesce(TipoLogradouro, '-'), '/', coalesce(TipoBairro, '-')) "
                "FROM cadfornec UNION ALL SELECT concat('P', codprod, ':', coalesce(codsecao, '-'), '/', "
                "coalesce(revenda, '-'), '/', coalesce(codfornec, '-')) FROM cadprod ORDER BY 1"));
            while (q.next())
                text << q.value(0).toString();
            return text;
        };
        Terminal(QStringLiteral("upgrading")).start();
        QCOMPARE(rows(), (QStringList { "F1:35/1", "F2:2/5", "P1:1/S/0", "P2:3/N/7" }));

        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor) VALUES (3, 'DEPOIS')"));
        db().execute(QStringLiteral("INSERT INTO cadprod (codprod, codsecao) VALUES (3, 0)"));
        Terminal(QStringLiteral("later")).start();
        QCOMPARE(rows(), (QStringList { "F1:35/1", "F2:2/5", "F3:-/-", "P1:1/S/0", "P2:3/N/7", "P3:0/-/-" }));
    }

    // An upgrade cut short (a step failed, or the terminal was closed midway) records no
    // version: the next start makes the steps that are missing, and only those.
    void halfDoneUpgradeIsFinished()
    {
        forgetUpgrades(db());
        Terminal(QStringLiteral("upgrading")).start();
        db().execute(QStringLiteral("DELETE FROM schemaversion"));
        db().execute(QStringLiteral("DELETE FROM upgradesteps WHERE name IN ('nfentradas.cancelada', "
                                    "'cadfornec.tipos-de-logradouro-e-bairro')"));
        db().execute(QStringLiteral("ALTER TABLE nfentradas DROP COLUMN cancelada"));
        db().execute(QStringLiteral("DELETE FROM cadfornec"));
        db().execute(QStringLiteral("DELETE FROM contaspagar"));
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor) VALUES (1, 'SEM TIPOS')"));
        // Made already: a commission title settled the old way now stays as it is.
        db().execute(QStringLiteral("INSERT INTO contaspagar (coddebito, tipo, dtpagamento) VALUES (1, 'C', '2024-03-05')"));

        Terminal(QStringLiteral("resuming")).start();
        QCOMPARE(recordedVersion(db()), currentSchemaVersion());
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM upgradesteps")).toInt(), currentSchemaVersion());
        QVERIFY(db().tryExecute(QStringLiteral("SELECT cancelada FROM nfentradas LIMIT 0")));
        QCOMPARE(db().scalar(QStringLiteral("SELECT TipoLogradouro FROM cadfornec")).toInt(), 35);
        QVERIFY(db().scalar(QStringLiteral("SELECT dtpgtocomiss FROM contaspagar")).isNull());
    }

    // Two terminals start at once on an old database (the first one's upgrade is held back until
    // both wait): one upgrades it, the other waits and then finds it current.
    void twoTerminalsStartingAtOnceUpgradeOnce()
    {
        createOldOrderTable(db());
        const QString lock = QStringLiteral("concat('lumaro-upgrade.', database())");
        QCOMPARE(db().scalar(QStringLiteral("SELECT get_lock(%1, 0)").arg(lock)).toInt(), 1);
        std::array<test::SessionStatements, 2> counted;
        std::array<QString, 2> failures;
        std::array<std::thread, 2> terminals;
        // Whatever happens below, the lock is let go and the terminals are waited for.
        const auto release = qScopeGuard([&] {
            try {
                db().scalar(QStringLiteral("SELECT release_lock(%1)").arg(lock));
            } catch (const Error&) {
            }
            for (std::thread& t : terminals) {
                if (t.joinable())
                    t.join();
            }
        });
        for (int i = 0; i < 2; ++i) {
            terminals[i] = std::thread([&counted, &failures, i] {
                try {
                    counted[i] = Terminal(QStringLiteral("at-once-%1").arg(i)).start();
                } catch (const Error& e) {
                    failures[i] = e.message();
                }
            });
        }
        const auto waiting = [this] {
            return db().scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist "
                                              "WHERE info LIKE 'select get_lock%' AND id <> connection_id()"))
                .toInt();
        };
        QTRY_COMPARE_WITH_TIMEOUT(waiting(), 2, 20000);
        db().scalar(QStringLiteral("SELECT release_lock(%1)").arg(lock));
        for (std::thread& t : terminals)
            t.join();
        QVERIFY2(failures[0].isEmpty() && failures[1].isEmpty(), qPrintable(failures[0] + failures[1]));
        const test::SessionStatements& upgrading = counted[0].structure > 0 ? counted[0] : counted[1];
        const test::SessionStatements& waited = counted[0].structure > 0 ? counted[1] : counted[0];
        QVERIFY(upgrading.structure > 0);
        QCOMPARE(waited.structure + waited.writes, 0);
        QCOMPARE(recordedVersion(db()), currentSchemaVersion());
        verifyUpgradedShape(QStringLiteral("varchar"), 50);
    }

    // A database of before the search index of names gets it at the first connection: the names
    // already there are found, the triggers index the next ones, and the step is recorded once.
    void searchIndexMadeOverOldRows()
    {
        for (const char* sql : { "DROP TRIGGER IF EXISTS cadfornec_busca_inclui", "DROP TRIGGER IF EXISTS cadfornec_busca_exclui",
                 "DROP TRIGGER IF EXISTS cadfornec_busca_altera", "DROP TRIGGER IF EXISTS cadfornec_busca_altera_antes",
                 "DROP TABLE IF EXISTS cadfornec_busca", "DELETE FROM cadfornec" })
            db().execute(QString::fromLatin1(sql));
        db().tryExecute(QStringLiteral("DELETE FROM upgradesteps WHERE name = 'busca-por-trechos-de-nomes'"));
        db().execute(QStringLiteral("DROP TABLE IF EXISTS schemaversion"));
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor, fantasia) VALUES "
                                    "(1, 'TECELAGEM ANTIGA LTDA', 'ANTIGA'), (5000, 'MALHAS DE ANTES', NULL)"));
        const auto found = [this](const QString& text) {
            const search::Statement s = search::suppliersNamed(db(), text);
            QStringList codes;
            QSqlQuery q = db().run(s.sql, s.params);
            while (q.next())
                codes << q.value(0).toString();
            return codes;
        };
        // Its progress is told as it goes (codes 1 to 5000, 2000 a time), and its end.
        QList<int> told;
        setUpgradeProgress([&told](const QString& what, int percent) {
            if (what == QStringLiteral("Preparando a busca por nomes (fornecedores)"))
                told << percent;
        });
        runSchemaUpgrade(db());
        setUpgradeProgress({});
        QCOMPARE(told, (QList<int> { 0, 40, 80, 100 }));
        QCOMPARE(found(QStringLiteral("ANTIG")), QStringList { "1" });
        QCOMPARE(found(QStringLiteral("DE ANT")), QStringList { "5000" });
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM upgradesteps WHERE name = 'busca-por-trechos-de-nomes'"))
                     .toInt(),
            1);
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor) VALUES (7, 'NOVA ANTIGUIDADE')"));
        QCOMPARE(found(QStringLiteral("ANTIG")), (QStringList { "7", "1" }));
        runSchemaUpgrade(db());
        QCOMPARE(found(QStringLiteral("ANTIG")), (QStringList { "7", "1" }));
    }

    // A search index written before the first piece of each field was kept apart has those
    // pieces moved once, and then holds what the triggers write today.
    void searchBeginningsMovedOnce()
    {
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor, fantasia, cgc) VALUES "
                                    "(30, 'AZUL AZUL TECIDOS', 'AZULEJO', '12.345.678/0001-95'), (31, 'CASA AZUL', NULL, NULL)"));
        const auto pieces = [this] {
            QStringList rows;
            QSqlQuery q = db().run(QStringLiteral("SELECT trecho, campo, codfornec FROM cadfornec_busca "
                                                  "ORDER BY codfornec, campo, BINARY trecho"));
            while (q.next())
                rows << q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString();
            return rows;
        };
        const QStringList written = pieces();
        QVERIFY(written.contains(QStringLiteral("AZUL AZUL TE|11|30")));
        QVERIFY(written.contains(QStringLiteral("AZUL TECIDOS|1|30")));
        QVERIFY(written.contains(QStringLiteral("123456780001|13|30")));
        db().execute(QStringLiteral("UPDATE cadfornec_busca SET campo = campo - 10 WHERE campo > 10"));
        db().execute(QStringLiteral("DELETE FROM upgradesteps WHERE name = 'busca-inicio-dos-nomes'"));
        db().execute(QStringLiteral("DROP TABLE IF EXISTS schemaversion"));
        runSchemaUpgrade(db());
        QCOMPARE(pieces(), written);
        QCOMPARE(recordedVersion(db()), currentSchemaVersion());
        db().execute(QStringLiteral("DELETE FROM cadfornec WHERE codfornec IN (30, 31)"));
    }
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
