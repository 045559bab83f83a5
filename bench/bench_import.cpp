// NF-e import: one invoice (three duplicatas, customer and supplier known) imported and saved as
// its own entry, beside the very statements it sent (taken from the connection's statement log)
// replayed by a plain loop over the MariaDB client library on a twin database (each statement
// prepared once and run with the same values, its rows read) — the floor any import of those
// statements pays; and a batch of 1,000 invoices: invoices and rows per second, peak memory.
//
// With LUMARO_BENCH_CLUSTER set to a Galera cluster's servers ("127.0.0.1:3331,127.0.0.1:3332,
// 127.0.0.1:3333", root password in LUMARO_BENCH_CLUSTER_PASSWORD; scripts/bench-cluster starts
// one), the batch is also imported on the cluster and compared with the single server.
//
// Needs the test server of scripts/test (LUMARO_TEST_DB_*); run with scripts/bench.
#include "Fixtures.h"
#include "Result.h"
#include "TestDb.h"

#include "core/LoginState.h"
#include "data/Connection.h"
#include "purchases/NfeImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mysql.h>
#include <stdexcept>
#include <sys/resource.h>
#include <vector>

using namespace lumaro;

namespace {

constexpr int kBatch = 1000;
constexpr int kTimed = 200; // invoices timed one by one (each beside its replay) for the median

struct Statement
{
    QString sql;
    QVariantList params;
};

// The value a share `q` of the times stay under (0.5: the median).
double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[size_t(q * double(values.size() - 1) + 0.5)];
}

double milliseconds(const timespec& from, const timespec& to)
{
    return double(to.tv_sec - from.tv_sec) * 1e3 + double(to.tv_nsec - from.tv_nsec) / 1e6;
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The plain client loop: statements with values prepared once per text and run with the values
// bound, the others sent as text; every result read and freed.
class Replayer
{
public:
    explicit Replayer(const ConnectionSettings& s)
    {
        m_mysql = mysql_init(nullptr);
        mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        const QByteArray host = s.host.toUtf8(), user = s.user.toUtf8(), password = s.password.toUtf8(),
                         database = s.database.toUtf8(), socket = s.socket.toUtf8();
        if (!mysql_real_connect(m_mysql, s.socket.isEmpty() ? host.constData() : "localhost", user.constData(),
                password.constData(), database.constData(), uint(s.port),
                s.socket.isEmpty() ? nullptr : socket.constData(), CLIENT_FOUND_ROWS))
            throw std::runtime_error(std::string("replay connection: ") + mysql_error(m_mysql));
    }
    ~Replayer()
    {
        for (MYSQL_STMT* statement : std::as_const(m_prepared))
            mysql_stmt_close(statement);
        mysql_close(m_mysql);
    }

    void run(const Statement& s)
    {
        if (s.params.isEmpty()) {
            const QByteArray text = s.sql.toUtf8();
            if (mysql_real_query(m_mysql, text.constData(), (unsigned long)(text.size())) != 0)
                fail(mysql_error(m_mysql), s.sql);
            if (MYSQL_RES* rows = mysql_store_result(m_mysql))
                mysql_free_result(rows);
            return;
        }
        MYSQL_STMT*& statement = m_prepared[s.sql];
        if (!statement) {
            statement = mysql_stmt_init(m_mysql);
            const QByteArray text = s.sql.toUtf8();
            if (mysql_stmt_prepare(statement, text.constData(), (unsigned long)(text.size())) != 0)
                fail(mysql_stmt_error(statement), s.sql);
        }
        const size_t n = size_t(s.params.size());
        std::vector<MYSQL_BIND> binds(n);
        std::vector<my_bool> nulls(n);
        std::vector<long long> integers(n);
        std::vector<double> reals(n);
        std::vector<MYSQL_TIME> times(n);
        std::vector<QByteArray> texts(n);
        for (size_t i = 0; i < n; ++i) {
            const QVariant& v = s.params.at(qsizetype(i));
            MYSQL_BIND& b = binds[i];
            nulls[i] = !v.isValid() || v.isNull();
            b.is_null = &nulls[i];
            if (nulls[i]) {
                b.buffer_type = MYSQL_TYPE_NULL;
                continue;
            }
            switch (v.metaType().id()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                integers[i] = v.toLongLong();
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &integers[i];
                break;
            case QMetaType::Double:
                reals[i] = v.toDouble();
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &reals[i];
                break;
            case QMetaType::QDate:
            case QMetaType::QDateTime: {
                const QDateTime when
                    = v.metaType().id() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
                MYSQL_TIME& t = times[i];
                t = MYSQL_TIME {};
                t.year = unsigned(when.date().year());
                t.month = unsigned(when.date().month());
                t.day = unsigned(when.date().day());
                t.hour = unsigned(when.time().hour());
                t.minute = unsigned(when.time().minute());
                t.second = unsigned(when.time().second());
                t.time_type = v.metaType().id() == QMetaType::QDate ? MYSQL_TIMESTAMP_DATE : MYSQL_TIMESTAMP_DATETIME;
                b.buffer_type = v.metaType().id() == QMetaType::QDate ? MYSQL_TYPE_DATE : MYSQL_TYPE_DATETIME;
                b.buffer = &t;
                b.buffer_length = sizeof(MYSQL_TIME);
                break;
            }
            default:
                texts[i] = v.toString().toUtf8();
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = texts[i].data();
                b.buffer_length = (unsigned long)(texts[i].size());
                break;
            }
        }
        if (mysql_stmt_bind_param(statement, binds.data()) != 0 || mysql_stmt_execute(statement) != 0)
            fail(mysql_stmt_error(statement), s.sql);
        if (mysql_stmt_field_count(statement) > 0) {
            if (mysql_stmt_store_result(statement) != 0)
                fail(mysql_stmt_error(statement), s.sql);
            mysql_stmt_free_result(statement);
        }
    }

private:
    [[noreturn]] static void fail(const char* why, const QString& sql)
    {
        throw std::runtime_error(std::string("replay: ") + why + " in: " + sql.left(120).toStdString());
    }

    MYSQL* m_mysql = nullptr;
    QHash<QString, MYSQL_STMT*> m_prepared;
};

// A database of the schema, with the purchase account the import writes.
void prepare(Connection& db)
{
    db.execute(
        QStringLiteral("insert into cadcontagerencial (codconta, descricao) values (5, 'COMPRA DE MERCADORIAS')"));
    db.execute(QStringLiteral("insert into cadparametos (codfilial, contcompramercadoria) values (1, 5)"));
}

nfeimport::Options importOptions()
{
    nfeimport::Options options;
    options.percent = 2;
    options.account = 5;
    return options;
}

// The files from `from` on, each its own entry; seconds taken, or -1 when one was not imported.
double importBatch(Connection& db, const QStringList& files, qsizetype from)
{
    QElapsedTimer batch;
    batch.start();
    for (qsizetype i = from; i < files.size(); ++i) {
        const nfeimport::FileOutcome outcome = nfeimport::importFileAsEntry(
            db, files.at(i), importOptions(), Session::login(), QDateTime::currentDateTime(), true);
        if (outcome.status != nfeimport::FileOutcome::Status::Imported) {
            std::printf("nfe import: %s not imported: %s\n", qPrintable(files.at(i)), qPrintable(outcome.reason));
            return -1;
        }
    }
    return double(batch.nsecsElapsed()) / 1e9;
}

void BM_NfeImportStatementLog(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Connection::main().isOpen());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    test::useFreshDatabase(QStringLiteral("bench_import"));
    Connection& db = Connection::main();
    prepare(db);
    // The twin the statements are replayed on: the same schema and rows, so each replayed
    // statement finds what the import's found.
    const ConnectionSettings twinSettings = test::serverSettings(QStringLiteral("lumaro_bench_import_twin"));
    {
        Connection admin(QStringLiteral("bench-admin"));
        admin.setSettings(test::serverSettings());
        admin.execute(QStringLiteral("drop database if exists lumaro_bench_import_twin"));
        admin.execute(QStringLiteral(
            "create database lumaro_bench_import_twin character set utf8mb4 collate utf8mb4_general_ci"));
        Connection twin(QStringLiteral("bench-twin"));
        twin.setSettings(twinSettings);
        test::runScript(twin, QStringLiteral("db/schema.sql"));
        prepare(twin);
    }
    Replayer replayer(twinSettings);
    Session::login().userName = QStringLiteral("BENCH");
    Session::login().userCode = QStringLiteral("1");

    QFile source(test::sourcePath(QStringLiteral("tests/purchasing/data/brdanfe_with_three_pages.xml")));
    if (!source.open(QIODevice::ReadOnly)) {
        std::printf("nfe import: sample missing\n");
        return 1;
    }
    const QByteArray sample = source.readAll();
    QTemporaryDir dir;
    QStringList files;
    for (int i = 1; i <= kBatch + kTimed; ++i) {
        const QString path = dir.filePath(QStringLiteral("nfe%1.xml").arg(i));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(test::numberedInvoice(sample, i)) < 0)
            return 1;
        files << path;
    }

    // One by one: the import's time, then the same statements replayed on the twin.
    std::vector<double> perInvoice;
    std::vector<double> replayed;
    std::vector<Statement> sent;
    std::vector<double> cpuImport, cpuReplay;
    qsizetype statements = 0;
    try {
        for (int i = 0; i < kTimed; ++i) {
            sent.clear();
            db.setStatementLog([&](const QString& sql, const QVariantList& params) {
                sent.push_back({ sql, params });
            });
            timespec c0 {}, c1 {}, c2 {}; // processor time of this thread
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
            QElapsedTimer t;
            t.start();
            const nfeimport::FileOutcome outcome = nfeimport::importFileAsEntry(
                db, files.at(i), importOptions(), Session::login(), QDateTime::currentDateTime(), true);
            perInvoice.push_back(double(t.nsecsElapsed()) / 1e6);
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
            db.setStatementLog({});
            if (outcome.status != nfeimport::FileOutcome::Status::Imported) {
                std::printf("nfe import: %s refused: %s\n", qPrintable(files.at(i)), qPrintable(outcome.reason));
                return 1;
            }
            statements = qsizetype(sent.size());
            t.restart();
            for (const Statement& s : sent)
                replayer.run(s);
            replayed.push_back(double(t.nsecsElapsed()) / 1e6);
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c2);
            cpuImport.push_back(milliseconds(c0, c1));
            cpuReplay.push_back(milliseconds(c1, c2));
        }
    } catch (const std::exception& e) {
        std::printf("nfe import: %s\n", e.what());
        return 1;
    }
    // The batch.
    const qint64 rowsBefore = db.scalar(QStringLiteral("select count(*) from contaspagar")).toLongLong()
        + db.scalar(QStringLiteral("select count(*) from nfentradas")).toLongLong();
    const double seconds = importBatch(db, files, kTimed);
    const qint64 rows = db.scalar(QStringLiteral("select count(*) from contaspagar")).toLongLong()
        + db.scalar(QStringLiteral("select count(*) from nfentradas")).toLongLong() - rowsBefore;

    benchmark::RegisterBenchmark("BM_NfeImportStatementLog", BM_NfeImportStatementLog)->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double one = quantile(perInvoice, 0.5);
    const double base = quantile(replayed, 0.5);
    std::printf("\nnfe import: %.2f ms per invoice (%lld statements; the same statements replayed by a plain client "
                "loop %.2f ms, %.2fx; goal <= 2x)\n",
        one, static_cast<long long>(statements), base, base > 0 ? one / base : 0.0);
    // On a busy machine the median moves with the load (the more processor time a side takes, the
    // more it waits for a processor); the fastest quarter and the processor time show the work itself.
    std::printf("nfe import: fastest quarter %.2f ms per invoice, replay %.2f ms; processor time %.2f ms, replay "
                "%.2f ms (the file read and its XML parsed among it)\n",
        quantile(perInvoice, 0.25), quantile(replayed, 0.25), quantile(cpuImport, 0.5), quantile(cpuReplay, 0.5));
    {
        char a[96], b[96];
        bench::result("importação NF-e, por nota", bench::text(a, "%.2f ms", one),
            bench::text(b, "os mesmos %lld comandos: %.2f ms", static_cast<long long>(statements), base), "<= 2x",
            one <= 2 * base);
    }
    if (seconds < 0)
        return 1;
    const double perSecond = kBatch / seconds;
    std::printf("nfe import batch: %d invoices in %.1f s, %.0f invoices/s, %.0f rows/s, peak memory %.0f MB\n", kBatch,
        seconds, perSecond, double(rows) / seconds, double(peakKilobytes()) / 1024.0);

    // On demand: the same batch on a Galera cluster, against the single server.
    const QString cluster = qEnvironmentVariable("LUMARO_BENCH_CLUSTER");
    if (!cluster.isEmpty()) {
        ConnectionSettings s;
        s.hosts = cluster.split(QLatin1Char(','), Qt::SkipEmptyParts);
        s.user = QStringLiteral("root");
        s.password = qEnvironmentVariable("LUMARO_BENCH_CLUSTER_PASSWORD");
        s.database = QString(); // the server's, until the benchmark's own is made
        double onCluster = -1;
        try {
            Connection admin(QStringLiteral("bench-cluster-admin"));
            admin.setSettings(s);
            admin.execute(QStringLiteral("drop database if exists lumaro_bench_import"));
            admin.execute(
                QStringLiteral("create database lumaro_bench_import character set utf8mb4 collate utf8mb4_general_ci"));
            s.database = QStringLiteral("lumaro_bench_import");
            Connection nodes(QStringLiteral("bench-cluster"));
            nodes.setSettings(s);
            test::runScript(nodes, QStringLiteral("db/schema.sql"));
            prepare(nodes);
            onCluster = importBatch(nodes, files, kTimed);
        } catch (const std::exception& e) {
            std::printf("nfe import on the cluster: %s\n", e.what());
        }
        if (onCluster < 0)
            return 1;
        const double clusterPerSecond = kBatch / onCluster;
        std::printf(
            "nfe import batch on the cluster: %d invoices in %.1f s, %.0f invoices/s (%.2fx the single server)\n",
            kBatch, onCluster, clusterPerSecond, clusterPerSecond / perSecond);
        char a[96], b[96];
        bench::result("importação NF-e, 1.000 notas no cluster", bench::text(a, "%.0f notas/s", clusterPerSecond),
            bench::text(b, "servidor único: %.0f notas/s", perSecond), ">= 0,7x", clusterPerSecond >= 0.7 * perSecond);
    }
    return 0;
}
