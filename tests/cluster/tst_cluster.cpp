// The program on a three-node Galera cluster (scripts/test-cluster starts it and runs this):
// what one terminal writes on node 1 is read on node 3; node 1 killed under a working terminal,
// its next action works on node 2; two terminals settling the same commission on two nodes,
// one wins and the other is told, nothing half-written. Prints the time to reconnect after the
// loss and the import throughput on the cluster beside a single server.
//
// Environment: LUMARO_CLUSTER_HOSTS ("127.0.0.1:P1,127.0.0.1:P2,127.0.0.1:P3"),
// LUMARO_CLUSTER_PASSWORD (root), LUMARO_CLUSTER_DIR (the nodes' folder, for killing node 1),
// and the single server of scripts/test (LUMARO_TEST_DB_*).
#include "ScriptedPrompt.h"
#include "Fixtures.h"
#include "TestDb.h"
#include "Widgets.h"

#include "backup/Backup.h"
#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "finance/TfrmControleComissao.h"
#include "finance/TfrmLancParcelas.h"
#include "purchases/NfeImport.h"
#include "purchases/PurchaseEntryStore.h"
#include "widgets/DateBox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

using namespace lumaro;
using test::ScriptedPrompt;

namespace {

const QString kDatabase = QStringLiteral("lumaro_cluster");

QStringList clusterHosts()
{
    return qEnvironmentVariable("LUMARO_CLUSTER_HOSTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
}

ConnectionSettings nodes(const QStringList& hosts)
{
    ConnectionSettings s;
    s.hosts = hosts;
    s.user = QStringLiteral("root");
    s.password = qEnvironmentVariable("LUMARO_CLUSTER_PASSWORD");
    s.database = kDatabase;
    return s;
}


void prepare(Connection& c)
{
    c.execute(QStringLiteral("INSERT INTO cadempresa (codempresa, fantasia, cnpj) VALUES (1, 'LUMARO MAGAZINE', '95.425.550/0001-69')"));
    c.execute(QStringLiteral("INSERT INTO cadcontagerencial (codconta, descricao) VALUES (5, 'COMPRA DE MERCADORIAS'), (2, 'VENDAS')"));
    c.execute(QStringLiteral("INSERT INTO cadparametos (codfilial, codempresa, contcompramercadoria) VALUES (1, 1, 5)"));
    c.execute(QStringLiteral("INSERT INTO cadcliente (codcli, cliente) VALUES (900, 'CLIENTE DO CARNE')"));
    c.execute(QStringLiteral("INSERT INTO cadmoeda (codmoeda, moeda, tipo) VALUES (4, 'BOLETO BANCARIO', 'PR')"));
}

// Imports `count` invoices numbered from `first`; returns invoices per second.
double importRate(Connection& c, const QByteArray& sample, int first, int count)
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = first; i < first + count; ++i) {
        QFile out(dir.filePath(QStringLiteral("nfe%1.xml").arg(i)));
        if (!out.open(QIODevice::WriteOnly) || out.write(test::numberedInvoice(sample, i)) < 0)
            return 0;
        files << out.fileName();
    }
    nfeimport::Options options;
    options.percent = 2;
    options.account = 5;
    QElapsedTimer t;
    t.start();
    for (const QString& f : files) {
        const nfeimport::FileOutcome o = nfeimport::importFileAsEntry(c, f, options, Session::login(), Session::now(), true);
        if (o.status != nfeimport::FileOutcome::Status::Imported)
            return 0;
    }
    return count / (double(t.nsecsElapsed()) / 1e9);
}

} // namespace

class TestCluster : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }
    QStringList m_hosts;
    QByteArray m_sample;

    int countOn(int node, const QString& sql, const QVariantList& params = {})
    {
        Connection c(QStringLiteral("node%1").arg(node));
        c.setSettings(nodes({ m_hosts.at(node - 1) }));
        // Read what the cluster has committed, not only what this node applied so far.
        c.execute(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
        return c.scalar(sql, params).toInt();
    }

private slots:
    void initTestCase()
    {
        m_hosts = clusterHosts();
        if (m_hosts.size() != 3)
            QSKIP("LUMARO_CLUSTER_HOSTS names no three-node cluster (run scripts/test-cluster)");
        QFile source(test::sourcePath(QStringLiteral("tests/purchasing/data/brdanfe_with_three_pages.xml")));
        QVERIFY(source.open(QIODevice::ReadOnly));
        m_sample = source.readAll();
        {
            ConnectionSettings admin = nodes({ m_hosts.first() });
            admin.database.clear();
            Connection c(QStringLiteral("cluster-admin"));
            c.setSettings(admin);
            c.execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(kDatabase));
            c.execute(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci").arg(kDatabase));
        }
        db().setSettings(nodes(m_hosts));
        test::runScript(db(), QStringLiteral("db/schema.sql"));
        db().setAfterConnect(runSchemaUpgrade);
        db().close();
        prepare(db());
        QCOMPARE(db().serverAddress(), m_hosts.first());
        // The schema upgrade went through on the cluster, which has no server lock for it: the
        // version is recorded, and node 3 has it.
        QCOMPARE(countOn(3, QStringLiteral("SELECT version FROM schemaversion WHERE id = 1")), currentSchemaVersion());
        Session::login().userName = QStringLiteral("MARIA");
        Session::login().userCode = QStringLiteral("7");
        Session::login().branchCode = QStringLiteral("1");
        Session::setWorkingBranchCode(QStringLiteral("1"));
    }

    // Import, commission settle and instalment run on node 1, each read on node 3.
    void writtenOnOneNodeReadOnAnother()
    {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nota.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_sample);
        file.close();
        nfeimport::Options options;
        options.percent = 2;
        options.account = 5;
        const nfeimport::FileOutcome o = nfeimport::importFileAsEntry(db(), path, options, Session::login(), Session::now(), true);
        QCOMPARE(int(o.status), int(nfeimport::FileOutcome::Status::Imported));
        QCOMPARE(countOn(3, QStringLiteral("SELECT COUNT(*) FROM nfentradas WHERE ChaveNFe = ?"), { test::kThreeDupsKey }), 1);
        QCOMPARE(countOn(3, QStringLiteral("SELECT COUNT(*) FROM contaspagar WHERE tipo = 'C'")), 4);

        {
            ScriptedPrompt prompt;
            TfrmControleComissao form;
            QVERIFY(form.commissions()->recordCount() > 0);
            form.commissions()->setCurrentRow(0);
            const QVariant title = form.commissions()->value(QStringLiteral("coddebito"));
            prompt.ok(QStringLiteral("Comissão baixada com Sucesso"));
            form.settleCommission();
            QCOMPARE(prompt.pending(), 0);
            QCOMPARE(countOn(3, QStringLiteral("SELECT COUNT(*) FROM contaspagar WHERE coddebito = ? AND dtpgtocomiss IS NOT NULL"),
                         { title }),
                1);
        }
        {
            ScriptedPrompt prompt;
            TfrmLancParcelas form;
            QTest::keyClick(&form, Qt::Key_F1);
            test::child<QLineEdit>(form, "edtCodCli")->setText(QStringLiteral("900"));
            test::child<QLineEdit>(form, "edtConta")->setText(QStringLiteral("2"));
            test::child<QLineEdit>(form, "edtValor")->setText(QStringLiteral("150,00"));
            test::child<QLineEdit>(form, "edtParcela")->setText(QStringLiteral("3"));
            auto* due = test::child<DateBox>(form, "edtVencimento");
            due->setText(QStringLiteral("10/01/2027"));
            due->commit();
            prompt.yes(QStringLiteral("Deseja processar as parcelas agora?")).ok(QStringLiteral("Lançamentos feitos com sucesso."));
            QTest::mouseClick(test::child<QPushButton>(form, "btnSalvar"), Qt::LeftButton);
            QCOMPARE(prompt.pending(), 0);
            QCOMPARE(countOn(3, QStringLiteral("SELECT COUNT(*) FROM contasreceber WHERE codcli = 900")), 3);
        }
    }

    // Two terminals settle the same commission at once, on nodes 2 and 3: the first commit wins,
    // the other terminal's transaction is undone by the cluster and it is told so.
    void sameCommissionSettledOnTwoNodes()
    {
        const QVariant title = db().scalar(
            QStringLiteral("SELECT MIN(coddebito) FROM contaspagar WHERE tipo = 'C' AND dtpagamento IS NULL"));
        QVERIFY(!title.isNull());
        const QString settle = QStringLiteral("UPDATE contaspagar SET dtpagamento = CURRENT_DATE, dtpgtocomiss = CURRENT_DATE, "
                                              "historico = ? WHERE coddebito = ? AND dtpagamento IS NULL");
        Connection a(QStringLiteral("terminal-a"));
        a.setSettings(nodes({ m_hosts.at(1) }));
        Connection b(QStringLiteral("terminal-b"));
        b.setSettings(nodes({ m_hosts.at(2) }));
        Transaction ta(a);
        Transaction tb(b);
        QCOMPARE(a.execute(settle, { QStringLiteral("TERMINAL A"), title }), qint64(1));
        QCOMPARE(b.execute(settle, { QStringLiteral("TERMINAL B"), title }), qint64(1));
        ta.commit();
        QString told;
        try {
            tb.commit();
        } catch (const DbError& e) {
            told = e.message();
        }
        QVERIFY2(told.startsWith(QStringLiteral("Outro terminal gravou os mesmos dados ao mesmo tempo")), qPrintable(told));
        QCOMPARE(countOn(3, QStringLiteral("SELECT COUNT(*) FROM contaspagar WHERE coddebito = ? AND historico = 'TERMINAL A'"), { title }), 1);
        QCOMPARE(countOn(2, QStringLiteral("SELECT COUNT(*) FROM contaspagar WHERE historico = 'TERMINAL B'")), 0);
    }

    // The import throughput on the cluster (every commit certified by the three nodes) beside the
    // single server of scripts/test, in the same run.
    void importThroughput()
    {
        const int n = 200;
        const double cluster = importRate(db(), m_sample, 1000, n);
        QVERIFY(cluster > 0);
        Connection single(QStringLiteral("single"));
        {
            Connection admin(QStringLiteral("single-admin"));
            admin.setSettings(test::serverSettings());
            admin.execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(kDatabase));
            admin.execute(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci").arg(kDatabase));
        }
        single.setSettings(test::serverSettings(kDatabase));
        test::runScript(single, QStringLiteral("db/schema.sql"));
        runSchemaUpgrade(single);
        prepare(single);
        const double alone = importRate(single, m_sample, 1000, n);
        QVERIFY(alone > 0);
        std::printf("RESULT\timportação NF-e no cluster de 3 nós\t%.0f notas/s\tservidor único %.0f notas/s\t-\t-\n", cluster, alone);
        std::fflush(stdout);
    }

    // A copy taken through node 2 while a terminal keeps committing on node 1: the other nodes
    // are not stopped (the terminal's commits go on during the copy), and the copy restores on
    // the cluster equal to its figures.
    void copyFromOneNode()
    {
        std::atomic<bool> stop = false;
        std::atomic<int> written = 0;
        QString failure;
        std::thread terminal([&] {
            try {
                Connection c(QStringLiteral("copy-terminal"));
                c.setSettings(nodes({ m_hosts.at(0) }));
                while (!stop) {
                    c.execute(QStringLiteral("INSERT INTO cadcliente (cliente) VALUES ('DURANTE A COPIA')"));
                    ++written;
                }
            } catch (const Error& e) {
                failure = e.message();
            }
        });
        QTRY_VERIFY(written > 10);
        Connection node2(QStringLiteral("copy-node2"));
        node2.setSettings(nodes({ m_hosts.at(1) }));
        backup::Options options;
        options.folder = QDir(test::testTempDir()).filePath(QStringLiteral("copias-cluster"));
        const int before = written;
        QElapsedTimer t;
        t.start();
        std::optional<backup::MadeCopy> made;
        QString copyFailure;
        try {
            made = backup::makeCopy(node2, options);
        } catch (const Error& e) {
            copyFailure = e.message();
        }
        const qint64 copyMs = t.elapsed();
        const int during = written - before;
        stop = true;
        terminal.join();
        QVERIFY2(copyFailure.isEmpty(), qPrintable(copyFailure));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(during > 0);
        const backup::Comparison c = backup::verify(node2, made->path, options);
        QVERIFY2(c.ok(), qPrintable(c.differences.join(QLatin1Char('\n'))));
        std::printf("RESULT\tcópia pelo nó 2 com um terminal gravando no nó 1\t%.1f s, verificada\t%d gravações do nó 1 durante a cópia\t-\t-\n",
            double(copyMs) / 1000, during);
        std::fflush(stdout);
    }

    // Node 1 is killed while a terminal works on it: the transaction it was in is not carried on,
    // and its next action works on node 2.
    void nodeLostUnderAWorkingTerminal()
    {
        QCOMPARE(db().serverAddress(), m_hosts.first());
        QString told;
        QElapsedTimer t;
        try {
            Transaction transaction(db());
            db().execute(QStringLiteral("INSERT INTO cadcliente (cliente) VALUES ('NA TRANSACAO')"));
            QProcess kill;
            kill.start(QStringLiteral("bash"), { QStringLiteral("-c"),
                QStringLiteral(". \"$1/scripts/lib/cluster.sh\" && cluster_kill_node \"$2\" 1"), QStringLiteral("bash"),
                test::sourcePath(QString()), qEnvironmentVariable("LUMARO_CLUSTER_DIR") });
            QVERIFY(kill.waitForFinished(30000));
            QCOMPARE(kill.exitCode(), 0);
            t.start();
            db().execute(QStringLiteral("INSERT INTO cadcliente (cliente) VALUES ('METADE')"));
            transaction.commit();
        } catch (const DbError& e) {
            told = e.message();
        }
        QVERIFY2(!told.isEmpty(), "the transaction went on after its server was lost");
        // The next action: a new customer, on node 2.
        db().execute(QStringLiteral("INSERT INTO cadcliente (cliente) VALUES ('DEPOIS DA QUEDA')"));
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        QCOMPARE(db().serverAddress(), m_hosts.at(1));
        QCOMPARE(countOn(3, QStringLiteral("SELECT COUNT(*) FROM cadcliente WHERE cliente = 'DEPOIS DA QUEDA'")), 1);
        QCOMPARE(countOn(3, QStringLiteral("SELECT COUNT(*) FROM cadcliente WHERE cliente IN ('NA TRANSACAO', 'METADE')")), 0);
        std::printf("RESULT\treconexão depois da perda do nó 1\t%.1f s\t-\t-\t-\n", seconds);
        std::fflush(stdout);
    }
};

QTEST_MAIN(TestCluster)
#include "tst_cluster.moc"
