// The order table's upgrade run on every connection: the columns it adds, that it can run
// any number of times, and that one refused statement does not stop the others.
#include "TestDb.h"

#include "core/SchemaUpgrade.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "parties/NameSearch.h"

#include <QTest>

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

void createOldOrderTable(Connection& db, const QString& extraColumns = {})
{
    db.execute(QStringLiteral("DROP TABLE IF EXISTS pedidocompra"));
    db.execute(QStringLiteral("CREATE TABLE pedidocompra (numped BIGINT NOT NULL AUTO_INCREMENT, valor DOUBLE NULL, "
                              "trimeste VARCHAR(20) NULL, dtpedido DATE NULL, %1 PRIMARY KEY (numped))")
                   .arg(extraColumns));
    db.execute(QStringLiteral("INSERT INTO pedidocompra (valor, trimeste, dtpedido) VALUES (?, ?, ?)"),
        { 1234.5, QStringLiteral("1º TRIMESTRE"), QDate(2024, 3, 15) });
}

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
        // The first statement (add faturamento) fails: the column is already there, narrower.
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

    // Commission titles settled before the commission payment date went with the payment date
    // get it from the payment date, once: not at every connection (a title settled later by a
    // program of before, or mended by hand, is left alone), and only commission titles.
    void commissionPaymentDatesFilledOnce()
    {
        db().execute(QStringLiteral("DELETE FROM contaspagar"));
        db().execute(QStringLiteral("DROP TABLE IF EXISTS upgradesteps"));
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

    // A database of before the search index of names gets it at the first connection: the names
    // already there are found, the triggers index the next ones, and the step is recorded once.
    void searchIndexMadeOverOldRows()
    {
        for (const char* sql : { "DROP TRIGGER IF EXISTS cadfornec_busca_inclui", "DROP TRIGGER IF EXISTS cadfornec_busca_exclui",
                 "DROP TRIGGER IF EXISTS cadfornec_busca_altera", "DROP TRIGGER IF EXISTS cadfornec_busca_altera_antes",
                 "DROP TABLE IF EXISTS cadfornec_busca", "DELETE FROM cadfornec" })
            db().execute(QString::fromLatin1(sql));
        db().tryExecute(QStringLiteral("DELETE FROM upgradesteps WHERE name = 'busca-por-trechos-de-nomes'"));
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
        runSchemaUpgrade(db());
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
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
