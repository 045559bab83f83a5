// A connection that outlives its server: the test runs a MariaDB server of its own (the shared
// test server is never stopped) and stops and starts it under an open connection. Outside a
// transaction the next statement connects again, after-connect hook included; while the
// server is down an action fails with the reason and writes nothing; a transaction caught by
// the loss is never continued on a new connection.
#include "TestDb.h"

#include "core/SchemaUpgrade.h"
#include "data/Connection.h"
#include "data/Dataset.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif
#include <unistd.h>

using namespace lumaro;

namespace {

QString findProgram(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty()
        ? QStandardPaths::findExecutable(name, { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin") })
        : found;
}

// A MariaDB server in a temporary folder, on a local socket only (no port to collide with).
class PrivateServer
{
public:
    PrivateServer()
        : m_dir(QDir(test::testTempDir()).filePath(QStringLiteral("r-XXXXXX")))
    { }
    ~PrivateServer() { stop(); }

    QString socket() const { return m_dir.filePath(QStringLiteral("mysqld.sock")); }

    // Creates the data folder; returns what went wrong, or an empty text.
    QString install()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        // Its own temporary folder: the test servers running beside it share /tmp.
        QDir().mkpath(tmpDir());
        QStringList args { QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + dataDir(),
            QStringLiteral("--tmpdir=") + tmpDir(), QStringLiteral("--auth-root-authentication-method=normal"),
            QStringLiteral("--skip-test-db") };
        args << asRoot();
        install.start(findProgram(QStringLiteral("mariadb-install-db")), args);
        if (!install.waitForFinished(120000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
            return QStringLiteral("mariadb-install-db failed: ") + QString::fromLocal8Bit(install.readAll());
        return {};
    }

    // Starts the server and waits until it accepts connections; when it does not, its log is
    // printed.
    bool start()
    {
        if (launch())
            return true;
        qWarning("the private server did not start:\n%s", logTail().constData());
        return false;
    }

    // A clean shutdown: the server ends every session (and with it any open transaction).
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(60000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    bool restart()
    {
        stop();
        return start();
    }

    ConnectionSettings settings(const QString& database = {}) const
    {
        ConnectionSettings s;
        s.socket = socket();
        s.user = QStringLiteral("root");
        s.database = database;
        return s;
    }

private:
    bool launch()
    {
        QStringList args { QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + dataDir(),
            QStringLiteral("--tmpdir=") + tmpDir(), QStringLiteral("--socket=") + socket(), QStringLiteral("--skip-networking"),
            QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("mysqld.pid")),
            QStringLiteral("--log-error=") + log(), QStringLiteral("--lower_case_table_names=1"),
            QStringLiteral("--character-set-server=utf8mb4"), QStringLiteral("--collation-server=utf8mb4_general_ci"),
            QStringLiteral("--innodb_buffer_pool_size=32M"), QStringLiteral("--innodb_flush_log_at_trx_commit=2") };
        args << asRoot();
#ifdef Q_OS_LINUX
        // If this test dies, its server goes with it.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(log(), QIODevice::Append);
        m_process.start(findProgram(QStringLiteral("mariadbd")), args);
        if (!m_process.waitForStarted(10000))
            return false;
        Connection probe(QStringLiteral("reconnect-probe"));
        probe.setSettings(settings());
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            try {
                probe.open();
                return true;
            } catch (const DbError&) {
                QThread::msleep(100);
            }
        }
        return false;
    }

    QString log() const
    {
        return m_dir.filePath(QStringLiteral("mysqld.log"));
    }
    QByteArray logTail() const
    {
        QFile file(log());
        return file.open(QIODevice::ReadOnly) ? file.readAll().right(2000) : QByteArray();
    }
    QString dataDir() const
    {
        return m_dir.filePath(QStringLiteral("data"));
    }
    QString tmpDir() const
    {
        return m_dir.filePath(QStringLiteral("tmp"));
    }
    static QStringList asRoot()
    {
        return ::geteuid() == 0 ? QStringList { QStringLiteral("--user=root") } : QStringList {};
    }

    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace

class TestReconnect : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }

    QStringList orderColumns()
    {
        QStringList names;
        QSqlQuery q = db().run(QStringLiteral("SELECT LOWER(COLUMN_NAME) FROM information_schema.COLUMNS "
                                              "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'pedidocompra'"));
        while (q.next())
            names << q.value(0).toString();
        return names;
    }

    qint64 trimesteLength()
    {
        return db()
            .scalar(QStringLiteral("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                                   "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'pedidocompra' "
                                   "AND COLUMN_NAME = 'trimeste'"))
            .toLongLong();
    }

    QStringList customers()
    {
        QStringList names;
        QSqlQuery q = db().run(QStringLiteral("SELECT cliente FROM cadcliente ORDER BY codcli"));
        while (q.next())
            names << q.value(0).toString();
        return names;
    }

    std::unique_ptr<PrivateServer> m_server;

private slots:
    void initTestCase()
    {
        if (findProgram(QStringLiteral("mariadbd")).isEmpty()
            || findProgram(QStringLiteral("mariadb-install-db")).isEmpty())
            QSKIP("mariadbd is not installed");
        m_server = std::make_unique<PrivateServer>();
        const QString failure = m_server->install();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(m_server->start());

        const QString database = QStringLiteral("lumaro_reconnect");
        {
            Connection admin(QStringLiteral("reconnect-admin"));
            admin.setSettings(m_server->settings());
            admin.execute(
                QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci").arg(database));
        }
        db().setSettings(m_server->settings(database));
        test::runScript(db(), QStringLiteral("db/schema.sql"));
        // As the program does: the order table's upgrade on every connection.
        db().setAfterConnect(runSchemaUpgrade);
        db().close();
        db().open();
        QVERIFY(orderColumns().contains(QStringLiteral("comiss")));
    }

    void cleanupTestCase()
    {
        db().setAfterConnect({});
        db().close();
        m_server.reset();
    }

    void init()
    {
        if (m_server)
            db().execute(QStringLiteral("DELETE FROM cadcliente"));
    }

    // The server went away and came back between two statements: the next one connects again,
    // the after-connect hook runs on the new connection (the order table made old again, with
    // its upgrade forgotten, is upgraded: the column dropped before is back, the narrowed one
    // widened), and a dataset's cached changes are applied there.
    void restartedServerIsReconnectedWithTheHook()
    {
        db().execute(QStringLiteral("ALTER TABLE pedidocompra DROP COLUMN comiss"));
        db().execute(QStringLiteral("ALTER TABLE pedidocompra MODIFY trimeste VARCHAR(20)"));
        db().execute(QStringLiteral("DELETE FROM schemaversion"));
        db().execute(QStringLiteral("DELETE FROM upgradesteps WHERE name = 'pedidocompra.colunas-do-pedido'"));
        QVERIFY(!orderColumns().contains(QStringLiteral("comiss")));
        QCOMPARE(trimesteLength(), qint64(20));

        QVERIFY(m_server->restart());
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM pedidocompra")).toInt(), 0);
        const QStringList columns = orderColumns();
        for (const char* name : { "numpedido", "faturamento", "comiss", "cliente", "cidade", "pecas", "desconto" })
            QVERIFY2(columns.contains(QLatin1String(name)), name);
        QCOMPARE(trimesteLength(), qint64(50));

        // A transaction begun on a connection whose server went away starts on a new one.
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("cadcliente"), QStringLiteral("codcli"));
        ds.setCachedUpdates(true);
        ds.open(QStringLiteral("SELECT codcli, cliente FROM cadcliente"));
        ds.append();
        ds.setValue(QStringLiteral("cliente"), QStringLiteral("DEPOIS DA VOLTA"));
        ds.post();
        db().execute(QStringLiteral("ALTER TABLE pedidocompra DROP COLUMN numpedido"));
        db().execute(QStringLiteral("DELETE FROM schemaversion"));
        db().execute(QStringLiteral("DELETE FROM upgradesteps WHERE name = 'pedidocompra.colunas-do-pedido'"));
        QVERIFY(m_server->restart());
        ds.applyUpdates();
        QVERIFY(!ds.hasPendingUpdates());
        QCOMPARE(customers(), QStringList { QStringLiteral("DEPOIS DA VOLTA") });
        QVERIFY(orderColumns().contains(QStringLiteral("numpedido")));
    }

    // Statements kept prepared on the old session are prepared again on the new one: a read is
    // run again after the loss, and a write inside a transaction is not.
    void keptStatementsArePreparedAgainOnTheNewConnection()
    {
        const QString insert = QStringLiteral("INSERT INTO cadcliente (cliente) VALUES (?)");
        const QString count = QStringLiteral("SELECT COUNT(*) FROM cadcliente WHERE cliente LIKE ?");
        db().execute(insert, { QStringLiteral("ANTES") });
        QCOMPARE(db().scalar(count, { QStringLiteral("A%") }).toInt(), 1);
        QVERIFY(m_server->restart());
        QCOMPARE(db().scalar(count, { QStringLiteral("A%") }).toInt(), 1);
        db().execute(insert, { QStringLiteral("DEPOIS") });
        QCOMPARE(customers(), (QStringList { QStringLiteral("ANTES"), QStringLiteral("DEPOIS") }));
        {
            Transaction transaction(db());
            db().execute(insert, { QStringLiteral("NA TRANSACAO") });
            QVERIFY(m_server->restart());
            QVERIFY_THROWS_EXCEPTION(DbError, db().execute(insert, { QStringLiteral("METADE") }));
        }
        QCOMPARE(db().scalar(count, { QStringLiteral("%") }).toInt(), 2);
    }

    // While the server is down every action fails with the reason; nothing is written, the
    // record stays in insert for another try, and once the server is back that try works.
    void actionWhileTheServerIsDownFailsWithTheReason()
    {
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("cadcliente"), QStringLiteral("codcli"));
        ds.open(QStringLiteral("SELECT codcli, cliente FROM cadcliente"));
        m_server->stop();

        ds.append();
        ds.setValue(QStringLiteral("cliente"), QStringLiteral("SEM SERVIDOR"));
        for (int attempt = 0; attempt < 2; ++attempt) { // the first notices the loss, the second finds it closed
            try {
                ds.post();
                QFAIL("a post without a server was taken as done");
            } catch (const DbError& e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("A conexão com o servidor de banco de dados foi perdida "
                                                               "e não foi possível restabelecê-la.\nMotivo: ")),
                    qPrintable(e.message()));
                QVERIFY2(e.message().contains(m_server->socket()), qPrintable(e.message())); // the driver's reason
                QVERIFY2(e.nativeCode() == QLatin1String("2002"), qPrintable(e.nativeCode()));
            }
            QCOMPARE(ds.state(), Dataset::State::Insert);
            QCOMPARE(ds.asString(QStringLiteral("cliente")), QStringLiteral("SEM SERVIDOR"));
        }

        QVERIFY(m_server->start());
        QCOMPARE(customers(), QStringList {});
        ds.post();
        QCOMPARE(customers(), QStringList { QStringLiteral("SEM SERVIDOR") });
    }

    // The server went away in the middle of a transaction: nothing is retried on the new
    // connection (that would write the second half without the first), the error says the
    // operation was undone, the scope ends quietly, and the next statement works.
    void transactionCaughtByTheLossIsNotContinued_data()
    {
        QTest::addColumn<bool>("atCommit");
        QTest::addColumn<QString>("message");
        QTest::newRow("next statement")
            << false
            << "A conexão com o servidor de banco de dados foi perdida no meio da operação. "
               "A operação foi desfeita e nada dela foi gravado; tente novamente.\nMotivo: ";
        QTest::newRow("commit") << true
                                << "A conexão com o servidor de banco de dados foi perdida ao concluir a operação, e "
                                   "não há confirmação de que ela foi gravada. Confira os dados antes de repeti-la."
                                   "\nMotivo: ";
    }
    void transactionCaughtByTheLossIsNotContinued()
    {
        QFETCH(bool, atCommit);
        QFETCH(QString, message);
        {
            Transaction transaction(db());
            db().execute(QStringLiteral("INSERT INTO cadcliente (cliente) VALUES ('PRIMEIRA METADE')"));
            QVERIFY(m_server->restart()); // a statement run again now would succeed
            try {
                if (atCommit) {
                    transaction.commit();
                } else {
                    db().execute(QStringLiteral("INSERT INTO cadcliente (cliente) VALUES ('SEGUNDA METADE')"));
                }
                QFAIL("the transaction went on after the connection was lost");
            } catch (const DbError& e) {
                QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
                QVERIFY2(e.message().size() > message.size(), "no reason given");
            }
            QVERIFY(!db().inTransaction());
        }
        QCOMPARE(customers(), QStringList {});

        // A scope that caught the loss inside itself cannot commit what came after it.
        {
            Transaction transaction(db());
            db().execute(QStringLiteral("INSERT INTO cadcliente (cliente) VALUES ('ANTES')"));
            QVERIFY(m_server->restart());
            QVERIFY_THROWS_EXCEPTION(DbError, db().execute(QStringLiteral("SELECT 1")));
            db().execute(QStringLiteral("INSERT INTO cadcliente (cliente) VALUES ('DEPOIS')"));
            QVERIFY_THROWS_EXCEPTION(DbError, transaction.commit());
        }
        QVERIFY(!db().inTransaction());
        QCOMPARE(customers(), QStringList { QStringLiteral("DEPOIS") }); // ran on its own, as the error said

        // The connection is usable again, transactions included.
        db().execute(QStringLiteral("DELETE FROM cadcliente"));
        {
            Transaction transaction(db());
            db().execute(QStringLiteral("INSERT INTO cadcliente (cliente) VALUES ('GRAVADA')"));
            transaction.commit();
        }
        QCOMPARE(customers(), QStringList { QStringLiteral("GRAVADA") });
    }
};

QTEST_GUILESS_MAIN(TestReconnect)
#include "tst_reconnect.moc"
