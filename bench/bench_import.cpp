// NF-e import: one invoice (three duplicatas) imported and saved as its own entry, beside the
// same number of `select 1` round trips to the same server (the floor any import on this
// connection pays), and a batch of 1,000 invoices: invoices and rows per second, peak memory.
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
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace lumaro;

namespace {

constexpr int kBatch = 1000;
constexpr int kTimed = 60; // invoices timed one by one for the median



qint64 questions()
{
    QSqlQuery q = Connection::main().run(QStringLiteral("show session status like 'Questions'"));
    return q.next() ? q.value(1).toLongLong() : 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_NfeImportPlaceholder(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(questions());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    test::useFreshDatabase(QStringLiteral("bench_import"));
    Connection& db = Connection::main();
    db.execute(QStringLiteral("insert into cadcontagerencial (codconta, descricao) values (5, 'COMPRA DE MERCADORIAS')"));
    db.execute(QStringLiteral("insert into cadparametos (codfilial, contcompramercadoria) values (1, 5)"));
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
    nfeimport::Options options;
    options.percent = 2;
    options.account = 5;

    // One by one: time per invoice, and the statements it sends.
    std::vector<double> perInvoice;
    qint64 statements = 0;
    for (int i = 0; i < kTimed; ++i) {
        const qint64 before = questions();
        QElapsedTimer t;
        t.start();
        const nfeimport::FileOutcome outcome
            = nfeimport::importFileAsEntry(db, files.at(i), options, Session::login(), QDateTime::currentDateTime(), true);
        perInvoice.push_back(double(t.nsecsElapsed()) / 1e6);
        statements = questions() - before - 1; // the status query itself counts once
        if (outcome.status != nfeimport::FileOutcome::Status::Imported) {
            std::printf("nfe import: %s refused: %s\n", qPrintable(files.at(i)), qPrintable(outcome.reason));
            return 1;
        }
    }
    std::vector<double> floor;
    for (int i = 0; i < kTimed; ++i) {
        QElapsedTimer t;
        t.start();
        for (qint64 s = 0; s < statements; ++s)
            db.scalar(QStringLiteral("select 1"));
        floor.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    // The batch.
    const qint64 rowsBefore = db.scalar(QStringLiteral("select count(*) from contaspagar")).toLongLong()
        + db.scalar(QStringLiteral("select count(*) from nfentradas")).toLongLong();
    QElapsedTimer batch;
    batch.start();
    int imported = 0;
    for (int i = kTimed; i < files.size(); ++i) {
        if (nfeimport::importFileAsEntry(db, files.at(i), options, Session::login(), QDateTime::currentDateTime(), true)
                .status
            == nfeimport::FileOutcome::Status::Imported)
            ++imported;
    }
    const double seconds = double(batch.nsecsElapsed()) / 1e9;
    const qint64 rows = db.scalar(QStringLiteral("select count(*) from contaspagar")).toLongLong()
        + db.scalar(QStringLiteral("select count(*) from nfentradas")).toLongLong() - rowsBefore;

    benchmark::RegisterBenchmark("BM_NfeImportStatusQuery", BM_NfeImportPlaceholder)->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double one = median(perInvoice);
    const double base = median(floor);
    std::printf("\nnfe import: %.2f ms per invoice (%lld statements; as many select 1 round trips %.2f ms, %.1fx; "
                "goal <= 2x)\n",
        one, static_cast<long long>(statements), base, base > 0 ? one / base : 0.0);
    {
        char a[96], b[96];
        bench::result("importação NF-e, por nota", bench::text(a, "%.2f ms", one),
            bench::text(b, "%lld select 1: %.2f ms", static_cast<long long>(statements), base), "<= 2x", one <= 2 * base);
    }
    std::printf("nfe import batch: %d of %d invoices in %.1f s, %.0f invoices/s, %.0f rows/s, peak memory %.0f MB\n",
        imported, kBatch, seconds, imported / seconds, double(rows) / seconds, double(peakKilobytes()) / 1024.0);
    return imported == kBatch ? 0 : 1;
}
