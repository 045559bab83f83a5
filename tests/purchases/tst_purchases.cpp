// The purchase services without any window: an entry's titles are its own (cancellation,
// replacement, removal, the commission report's figures), the commission's cents, names the
// import takes as they come, and two terminals at once (two connections).
#include "Fixtures.h"
#include "TestDb.h"

#include "commissions/CommissionFigures.h"
#include "core/LoginState.h"
#include "core/TextUtils.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "parties/Suppliers.h"
#include "purchases/NfeImport.h"
#include "purchases/PurchaseEntryStore.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <functional>
#include <thread>

using namespace lumaro;

namespace {

const char* const kThreeDups = "tests/purchasing/data/brdanfe_with_three_pages.xml";
const QString kEmitterName = QStringLiteral("Nome do Remetente Ltda");
const QString kRecipientName = QStringLiteral("Nome do Destinatario Pj Ltda");

QByteArray sampleData()
{
    QFile file(test::sourcePath(QLatin1String(kThreeDups)));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QString keyOf(int series, int number)
{
    return QStringLiteral("3515016201329400014355") + QStringLiteral("%1").arg(series, 3, 10, QLatin1Char('0'))
        + QStringLiteral("%1").arg(number, 9, 10, QLatin1Char('0')) + QStringLiteral("1000000017");
}

// The three-duplicata sample (invoice 1, series 1, R$ 3 duplicatas) as another series or number.
QByteArray invoice(int series, int number = 1)
{
    QByteArray data = sampleData();
    data.replace(test::kThreeDupsKey.toLatin1(), keyOf(series, number).toLatin1());
    data.replace("<serie>1</serie>", QByteArray("<serie>") + QByteArray::number(series) + "</serie>");
    data.replace("<nNF>1</nNF>", QByteArray("<nNF>") + QByteArray::number(number) + "</nNF>");
    return data;
}

// A second terminal: its own connection to the same database.
struct Terminal
{
    Connection connection;
    explicit Terminal(const QString& name)
        : connection(name)
    {
        connection.setSettings(Connection::main().settings());
        connection.open();
        connection.execute(QStringLiteral("set session innodb_lock_wait_timeout = 20"));
    }
};

} // namespace

class TestPurchases : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    Connection& db() { return Connection::main(); }
    int count(const QString& table, const QString& where = QStringLiteral("1=1"), const QVariantList& params = {})
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), params).toInt();
    }

    QString write(const QString& name, const QByteArray& data)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(data);
        return path;
    }

    nfeimport::FileOutcome import(Connection& connection, const QByteArray& data, bool replace = false,
                                  const QString& name = QStringLiteral("nota.xml"))
    {
        nfeimport::Options options;
        options.percent = 2;
        options.replaceEarlier = replace;
        options.account = 5;
        return nfeimport::importFileAsEntry(
            connection, write(name, data), options, Session::login(), Session::now(), true);
    }

    qint64 imported(const QByteArray& data, bool replace = false)
    {
        const nfeimport::FileOutcome outcome = import(db(), data, replace);
        if (outcome.status != nfeimport::FileOutcome::Status::Imported)
            qWarning() << outcome.reason;
        return outcome.status == nfeimport::FileOutcome::Status::Imported ? outcome.entry : 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        test::useFreshDatabase(QStringLiteral("purchases"));
        Session::login().userName = QStringLiteral("MARIA");
        Session::login().userCode = QStringLiteral("7");
        Session::setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(9, 30)); });
        db().execute(QStringLiteral("INSERT INTO cadcontagerencial (codconta, descricao) VALUES (5, 'COMPRA DE MERCADORIAS')"));
    }
    void init()
    {
        for (const char* table : { "contaspagar", "nfentradas", "nfentradasitens", "cadcliente", "cadfornec" })
            db().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }

    // Value and percentage each to four decimals (the percentage as a fraction), the product to
    // four decimals with halves to the even neighbour, then to cents.
    void commissionCents_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("commission");
        QTest::newRow("half of the fourth decimal goes up to even") << 0.33 << 1.5 << 0.01;
        QTest::newRow("2,33 at 1,5 %") << 2.33 << 1.5 << 0.04;
        QTest::newRow("percentage taken to four decimals") << 1000.0 << 2.1267 << 21.30;
        QTest::newRow("1.234,56 at 3 %") << 1234.56 << 3.0 << 37.04;
        QTest::newRow("nothing at 0 %") << 1234.56 << 0.0 << 0.0;
    }
    void commissionCents()
    {
        QFETCH(double, value);
        QFETCH(double, percent);
        QFETCH(double, commission);
        QCOMPARE(purchase::commission(value, percent), commission);
        // A commission title's commission is its value, whatever its percentage.
        QCOMPARE(purchase::titleCommission(QStringLiteral("A"), value, percent), commission);
        QCOMPARE(purchase::titleCommission(QStringLiteral("C"), 40.0, percent), 40.0);
    }

    // The same supplier's invoice 1 in series 1 and series 2: replacing one, removing one and the
    // commission report each see that entry's titles alone.
    void invoiceNumberInTwoSeries()
    {
        const qint64 first = imported(invoice(1));
        const qint64 second = imported(invoice(2));
        QVERIFY(first && second);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("numtransent = ?"), { first }), 7);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("numtransent = ?"), { second }), 7);

        // The report counts each commission once: the sum of the commission titles themselves.
        const double titles = db().scalar(QStringLiteral("SELECT ROUND(SUM(VlComissao), 2) FROM contaspagar WHERE tipo = 'C'")).toDouble();
        QVERIFY(titles > 0);
        QCOMPARE(commission::total(db(), false, QDate(2000, 1, 1), QDate(2100, 1, 1), QString()), titles);

        // Series 1 entered again in place of the earlier one: series 2 keeps every title.
        const qint64 again = imported(invoice(1), true);
        QVERIFY(again);
        QCOMPARE(count(QStringLiteral("nfentradas"), QStringLiteral("numtransent = ?"), { first }), 0);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("numtransent = ?"), { second }), 7);
        QCOMPARE(count(QStringLiteral("contaspagar")), 14);

        // An entry whose commission was received is not replaced: the file is refused, nothing changes.
        db().execute(QStringLiteral("UPDATE contaspagar SET dtpgtocomiss = '2026-12-01', dtpagamento = '2026-12-01' "
                                    "WHERE numtransent = ? AND tipo = 'C' LIMIT 1"),
            { again });
        const nfeimport::FileOutcome kept = import(db(), invoice(1), true);
        QCOMPARE(kept.status, nfeimport::FileOutcome::Status::Refused);
        QVERIFY2(kept.reason.contains(QStringLiteral("já foram baixados")), qPrintable(kept.reason));
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("numtransent = ?"), { again }), 7);

        // Removing series 2 takes its titles and no other.
        const purchase::Removal removal = purchase::removeEntry(db(), second, true);
        QVERIFY(removal.removed);
        QCOMPARE(removal.titles, 7);
        QCOMPARE(count(QStringLiteral("contaspagar")), 7);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("numtransent = ?"), { again }), 7);
    }

    // Another header with the same supplier and number (an entry being typed at another
    // terminal) does not keep the removed entry's titles behind.
    void removalTakesEveryTitleOfTheEntry()
    {
        const qint64 entry = imported(invoice(1));
        QVERIFY(entry);
        const qint64 draft = purchase::createHeader(db(), 5, Session::login(), Session::now());
        db().execute(QStringLiteral("UPDATE nfentradas d JOIN nfentradas e ON e.numtransent = ? "
                                    "SET d.numnota = e.numnota, d.codfornec = e.codfornec, d.serie = e.serie "
                                    "WHERE d.numtransent = ?"),
            { entry, draft });
        const purchase::Removal removal = purchase::removeEntry(db(), entry, true);
        QVERIFY(removal.removed);
        QCOMPARE(removal.titles, 7);
        QCOMPARE(count(QStringLiteral("contaspagar")), 0);
        QCOMPARE(count(QStringLiteral("nfentradas")), 1);

        // A settled title stops the removal and is named.
        const qint64 other = imported(invoice(3));
        db().execute(QStringLiteral("UPDATE contaspagar SET dtpgtocomiss = '2026-12-01' WHERE tipo = 'C' AND "
                                    "historico LIKE '%VALOR DA NOTA'"));
        const purchase::Removal refused = purchase::removeEntry(db(), other, true);
        QVERIFY(!refused.removed);
        QCOMPARE(refused.settled.size(), 1);
        QVERIFY(refused.settled.first().startsWith(QStringLiteral("Comissão")));
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("numtransent = ?"), { other }), 7);
    }

    // Titles written before titles named their entry: the only entry of their supplier and number
    // owns them; with the number in two series nothing tells them apart, and they stay.
    void titlesWithoutTheirEntry()
    {
        const qint64 entry = imported(invoice(1));
        db().execute(QStringLiteral("UPDATE contaspagar SET numtransent = NULL"));
        QCOMPARE(purchase::titlesOf(db(), entry).size(), 7);
        const qint64 other = imported(invoice(2));
        QCOMPARE(purchase::titlesOf(db(), entry).size(), 0);
        QCOMPARE(purchase::titlesOf(db(), other).size(), 7);
    }

    // The same access key under another emitter's document is the same invoice.
    void sameKeyUnderAnotherEmitter()
    {
        QVERIFY(imported(invoice(1)));
        QByteArray other = invoice(1);
        other.replace("<CNPJ>62013294000143</CNPJ>", "<CNPJ>11222333000181</CNPJ>");
        const nfeimport::FileOutcome outcome = import(db(), other);
        QCOMPARE(outcome.status, nfeimport::FileOutcome::Status::AlreadyPresent);
        QVERIFY(outcome.reason.contains(QStringLiteral("já lançada")));
        QCOMPARE(count(QStringLiteral("nfentradas")), 1);
    }

    // Names are bound values: an apostrophe or a backslash is kept as the import rules make it.
    void namesWithQuotesAndBackslashes_data()
    {
        QTest::addColumn<QString>("emitter");
        QTest::addColumn<QString>("recipient");
        QTest::newRow("apostrophe") << QStringLiteral("Loja D'Avila Ltda") << QStringLiteral("LOJA D'AVILA LTDA");
        QTest::newRow("backslash") << QStringLiteral("Malhas \\ Cia Ltda") << QStringLiteral("MALHAS \\ CIA LTDA");
    }
    void namesWithQuotesAndBackslashes()
    {
        QFETCH(QString, emitter);
        QFETCH(QString, recipient);
        QByteArray data = invoice(1);
        data.replace(kEmitterName.toUtf8(), emitter.toHtmlEscaped().toUtf8());
        data.replace(kRecipientName.toUtf8(), recipient.toHtmlEscaped().toUtf8());
        QVERIFY(imported(data));
        QCOMPARE(db().scalar(QStringLiteral("SELECT fornecedor FROM cadfornec")).toString(), CleanText(emitter).toUpper());
        QCOMPARE(db().scalar(QStringLiteral("SELECT cliente FROM cadcliente")).toString(), recipient);
    }

    // What one invoice of three duplicatas costs the server, as the connection's statement log
    // sees it and as the server counts it: one look-up (earlier entry, customer, supplier), one
    // header insert with every value, one insert of the seven titles, the supplier's lock with
    // the duplicate check, the customer's and the supplier's writes, the transaction.
    void statementsOfOneImport_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("statements");
        QTest::newRow("customer and supplier known") << QString() << 7;
        QTest::newRow("customer and supplier new")
            << QStringLiteral("DELETE FROM cadcliente; DELETE FROM cadfornec") << 8;
        QTest::newRow("trade name too short") << QStringLiteral("UPDATE cadfornec SET fantasia = ''") << 8;
    }
    void statementsOfOneImport()
    {
        QFETCH(QString, before);
        QFETCH(int, statements);
        // Every statement of the import prepared once and the column sizes read: what a terminal
        // pays from the second file on.
        QVERIFY(imported(invoice(1, 1)));
        QVERIFY(imported(invoice(1, 2)));
        db().execute(QStringLiteral("UPDATE cadfornec SET fantasia = ''"));
        QVERIFY(imported(invoice(1, 3)));
        for (const QString& statement : before.split(QStringLiteral("; "), Qt::SkipEmptyParts))
            db().execute(statement);

        auto server = [&] {
            QHash<QString, qint64> status;
            QSqlQuery q = db().run(QStringLiteral("SHOW SESSION STATUS WHERE Variable_name IN "
                                                  "('Questions', 'Com_stmt_prepare', 'Com_insert', 'Com_update')"));
            while (q.next())
                status.insert(q.value(0).toString().toLower(), q.value(1).toLongLong());
            return status;
        };
        QStringList sent;
        const QHash<QString, qint64> start = server();
        db().setStatementLog([&](const QString& sql, const QVariantList&) { sent << sql; });
        const qint64 entry = imported(invoice(1, 4));
        db().setStatementLog({});
        const QHash<QString, qint64> end = server();
        QVERIFY(entry);
        auto delta
            = [&](const char* name) { return end.value(QLatin1String(name)) - start.value(QLatin1String(name)); };
        auto sentOf = [&](const QString& head) {
            return int(std::count_if(sent.cbegin(), sent.cend(), [&](const QString& s) { return s.startsWith(head); }));
        };
        QVERIFY2(sent.size() == statements, qPrintable(sent.join(QLatin1Char('\n'))));
        // Nothing reached the server past the log: its count (less the status query) is the log's.
        QCOMPARE(delta("questions") - delta("com_stmt_prepare") - 1, qint64(sent.size()));
        QCOMPARE(sentOf(QStringLiteral("insert into nfentradas")), 1);
        QCOMPARE(sentOf(QStringLiteral("update nfentradas")), 0);
        QCOMPARE(sentOf(QStringLiteral("insert into contaspagar")), 1);
        QCOMPARE(sentOf(QStringLiteral("select e.numtransent")), 1);
        QCOMPARE(delta("com_insert"), qint64(sentOf(QStringLiteral("insert "))));
        // The titles carry their entry, the invoice's key its header.
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("numtransent = ?"), { entry }), 7);
        QCOMPARE(count(QStringLiteral("nfentradas"), QStringLiteral("numtransent = ? AND ChaveNFe = ?"),
                     { entry, keyOf(1, 4) }),
            1);
    }

    // Two terminals import the same invoice at once: the server keeps one entry per access key;
    // the second waits for the first and is told the invoice is entered.
    void twoTerminalsImportTheSameInvoice()
    {
        const QByteArray data = invoice(1);
        Transaction first(db());
        QCOMPARE(import(db(), data).status, nfeimport::FileOutcome::Status::Imported);
        nfeimport::FileOutcome second;
        std::thread other([&] {
            Terminal terminal(QStringLiteral("terminal2"));
            second = import(terminal.connection, data, false, QStringLiteral("outra.xml"));
        });
        QThread::msleep(500); // the other terminal is waiting on the key now
        first.commit();
        other.join();
        QCOMPARE(second.status, nfeimport::FileOutcome::Status::AlreadyPresent);
        QCOMPARE(count(QStringLiteral("nfentradas"), QStringLiteral("ChaveNFe = ?"), { keyOf(1, 1) }), 1);
        QCOMPARE(count(QStringLiteral("nfentradas")), 1);
    }

    // More titles than one statement takes (the server takes 65,535 values in a statement): they
    // go in as many statements as needed, and the keys come back in the order the titles were added.
    void titlesOverOneStatement()
    {
        const QVariant supplier
            = db().insert(QStringLiteral("INSERT INTO cadfornec (fornecedor) VALUES ('MUITAS')"), {});
        purchase::NewTitles titles(Session::login(), QDate(2026, 12, 14));
        purchase::Instalment instalment;
        instalment.supplier = supplier;
        instalment.value = 10;
        instalment.percent = 2;
        const int instalments = purchase::NewTitles::kTitlesPerStatement / 2 + 1;
        for (int n = 0; n < instalments; ++n) {
            instalment.history = QStringLiteral("DUPLICATA %1").arg(n);
            titles.addInstalment(instalment);
        }
        int inserts = 0;
        db().setStatementLog(
            [&](const QString& sql, const QVariantList&) { inserts += sql.startsWith(QLatin1String("insert")); });
        Transaction transaction(db());
        const QList<qint64> keys = titles.write(db());
        transaction.commit();
        db().setStatementLog({});
        QCOMPARE(inserts, 2);
        QCOMPARE(keys.size(), qsizetype(2 * instalments));
        QVERIFY(std::adjacent_find(keys.cbegin(), keys.cend(), std::greater_equal<qint64>()) == keys.cend());
        QCOMPARE(count(QStringLiteral("contaspagar")), 2 * instalments);
        QCOMPARE(db().scalar(QStringLiteral("SELECT historico FROM contaspagar WHERE coddebito = ?"),
                         { keys.at(keys.size() - 2) })
                     .toString(),
            QStringLiteral("DUPLICATA %1").arg(instalments - 1));
        QCOMPARE(
            db().scalar(QStringLiteral("SELECT tipo FROM contaspagar WHERE coddebito = ?"), { keys.last() }).toString(),
            QStringLiteral("C"));
    }

    // The invoice typed at one terminal and imported at another at once (no access key to clash):
    // the import waits for the typed entry's save, finds it and writes nothing.
    void typedAndImportedAtOnce()
    {
        QVERIFY(imported(invoice(2))); // the supplier and the customer are known
        const QVariant supplier = db().scalar(QStringLiteral("SELECT codfornec FROM cadfornec"));
        Transaction typing(db());
        purchase::Completion completion;
        completion.entry = purchase::createHeader(db(), 5, Session::login(), Session::now(),
            { { QStringLiteral("numnota"), 1 }, { QStringLiteral("serie"), QStringLiteral("1") },
                { QStringLiteral("codfornec"), supplier } });
        completion.postStock = false;
        QVERIFY(purchase::completeSave(db(), completion, Session::login()));
        nfeimport::FileOutcome other;
        std::thread importing([&] {
            Terminal terminal(QStringLiteral("terminal5"));
            other = import(terminal.connection, invoice(1), false, QStringLiteral("importada.xml"));
        });
        QThread::msleep(500); // the import is waiting on the supplier now
        typing.commit();
        importing.join();
        QCOMPARE(other.status, nfeimport::FileOutcome::Status::AlreadyPresent);
        QCOMPARE(count(QStringLiteral("nfentradas"), QStringLiteral("numnota = 1 AND serie = '1'")), 1);
        QCOMPARE(count(QStringLiteral("contaspagar")), 7);
    }

    // Two terminals save entries of the same typed invoice (no access key) at once: the second
    // waits for the first's save and is refused; one entry of the invoice is saved.
    void twoTerminalsSaveTheSameTypedInvoice()
    {
        const QVariant supplier = db().insert(QStringLiteral("INSERT INTO cadfornec (fornecedor) VALUES ('DIGITADA')"), {});
        auto typedEntry = [&](Connection& connection) {
            const qint64 entry = purchase::createHeader(connection, 5, Session::login(), Session::now());
            connection.execute(QStringLiteral("UPDATE nfentradas SET numnota = 4711, serie = '1', codfornec = ? "
                                              "WHERE numtransent = ?"),
                { supplier, entry });
            return entry;
        };
        Transaction first(db());
        purchase::Completion completion;
        completion.entry = typedEntry(db());
        completion.postStock = false;
        QVERIFY(purchase::completeSave(db(), completion, Session::login()));
        bool secondSaved = true;
        std::thread other([&] {
            Terminal terminal(QStringLiteral("terminal4"));
            Transaction second(terminal.connection);
            purchase::Completion c;
            c.entry = typedEntry(terminal.connection);
            c.postStock = false;
            secondSaved = purchase::completeSave(terminal.connection, c, Session::login());
            if (secondSaved)
                second.commit();
        });
        QThread::msleep(500);
        first.commit();
        other.join();
        QVERIFY(!secondSaved);
        QCOMPARE(count(QStringLiteral("nfentradas"), QStringLiteral("numnota = 4711")), 1);
    }

    // A supplier named only by purchase entries is kept; one whose title is being written at
    // another terminal is kept too: the removal waits for the title and sees it.
    void supplierRemoval()
    {
        QVERIFY(imported(invoice(1)));
        const QVariant supplier = db().scalar(QStringLiteral("SELECT codfornec FROM cadfornec"));
        db().execute(QStringLiteral("DELETE FROM contaspagar"));
        QCOMPARE(suppliers::remove(db(), supplier), suppliers::Removal::HasEntries);

        const QVariant lone = db().insert(QStringLiteral("INSERT INTO cadfornec (fornecedor) VALUES ('SEM NADA')"), {});
        Transaction writing(db());
        purchase::Instalment instalment;
        instalment.supplier = lone;
        instalment.value = 100;
        purchase::writeInstalment(db(), instalment, Session::login(), QDate(2026, 12, 14));
        suppliers::Removal removal = suppliers::Removal::Removed;
        std::thread other([&] {
            Terminal terminal(QStringLiteral("terminal3"));
            removal = suppliers::remove(terminal.connection, lone);
        });
        QThread::msleep(500);
        writing.commit();
        other.join();
        QCOMPARE(removal, suppliers::Removal::HasPayables);
        QCOMPARE(count(QStringLiteral("cadfornec"), QStringLiteral("codfornec = ?"), { lone }), 1);

        QCOMPARE(suppliers::remove(db(), 999999), suppliers::Removal::Gone);
    }
};

QTEST_GUILESS_MAIN(TestPurchases)
#include "tst_purchases.moc"
