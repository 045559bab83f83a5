// Dataset: the client-side filter typed in a search box over 100,000 loaded customers,
// compared with a plain loop of QString::contains over the same names; and loading
// 100,000 rows from the server (rows per second, peak memory). LUMARO_BENCH_ROWS sets another
// number of customers.
//
// Needs the test server of scripts/test (LUMARO_TEST_DB_*); run with scripts/bench.
#include "Result.h"
#include "TestDb.h"

#include "data/Dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace lumaro;

namespace {

// Read once, before main() starts; the fill and the reported figures share it.
const int kRows = bench::rows(100000);

const char* const kFirst[] = {"JOSÉ", "MARIA", "ANTÔNIO", "JOÃO", "ANA", "FRANCISCO", "CARLOS", "PAULO", "LUCAS",
                              "LUIZ", "MÁRCIA", "FERNANDA", "PATRÍCIA", "ALINE", "SANDRA", "CONCEIÇÃO"};
const char* const kLast[] = {"DA SILVA", "DOS SANTOS", "OLIVEIRA", "SOUZA", "RODRIGUES", "FERREIRA", "ALVES",
                             "PEREIRA", "LIMA", "GOMES", "RIBEIRO", "CARVALHO", "D'ÁVILA", "ARAÚJO", "MELO", "BARBOSA"};

void fillCustomers()
{
    Connection& db = Connection::main();
    // A table that already holds enough customers is kept as it is.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM cadcliente")).toInt() >= kRows)
        return;
    db.execute(QStringLiteral("DELETE FROM cadcliente"));
    Transaction t(db);
    QVariantList params;
    QString marks;
    for (int i = 0; i < kRows; ++i) {
        // The first name changes with every row, the second every 16 and the third every 256; the
        // number keeps names unique. Row 300 has indexes 12, 2 and 1: PATRÍCIA OLIVEIRA DOS SANTOS
        // 300.
        const QString name = QStringLiteral("%1 %2 %3 %4")
                                 .arg(QString::fromUtf8(kFirst[i % 16]), QString::fromUtf8(kLast[(i / 16) % 16]),
                                      QString::fromUtf8(kLast[(i / 256) % 16]))
                                 .arg(i);
        marks += marks.isEmpty() ? QStringLiteral("(?,?,?)") : QStringLiteral(",(?,?,?)");
        params << name << QStringLiteral("BELO HORIZONTE") << QStringLiteral("MG");
        // Three values per row, so a statement goes out for every 1000 customers.
        if (params.size() >= 3000) {
            db.execute(QStringLiteral("INSERT INTO cadcliente (cliente, cidade, uf) VALUES ") + marks, params);
            params.clear();
            marks.clear();
        }
    }
    // Sends the last, shorter batch; 2500 rows leave 500 for it.
    if (!params.isEmpty())
        db.execute(QStringLiteral("INSERT INTO cadcliente (cliente, cidade, uf) VALUES ") + marks, params);
    t.commit();
}

Dataset& loadedCustomers()
{
    // Loaded on the first call and then shared, so callers fetch it before their timed loops. It
    // is never deleted, so nothing is torn down after QCoreApplication is gone.
    static Dataset* ds = [] {
        auto* d = new Dataset;
        d->open(QStringLiteral("SELECT * FROM cadcliente ORDER BY cliente"));
        return d;
    }();
    return *ds;
}

// Linux gives ru_maxrss in KiB. It is the highest value the process has reached, so it never falls
// when memory is freed.
double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}
// Set in main() after the fill, so the growth reported leaves out the memory the fill needed.
double g_baselineMiB = 0;

void BM_LoadFromServer(benchmark::State& state)
{
    for (auto _ : state) {
        Dataset ds;
        ds.open(QStringLiteral("SELECT * FROM cadcliente"));
        benchmark::DoNotOptimize(ds.recordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["peak_rss_MiB"] = peakRssMiB();
    state.counters["peak_growth_MiB"] = peakRssMiB() - g_baselineMiB;
}
// Registered first, so it runs before loadedCustomers() raises the process's peak with a dataset
// of its own.
BENCHMARK(BM_LoadFromServer)->Unit(benchmark::kMillisecond)->Iterations(3);

// A word growing letter by letter, then an apostrophe, accents, and "x", which occurs in none of
// the generated names.
const QStringList kKeystrokes{"s", "si", "sil", "silv", "silva", "silva 1", "d'", "conceição", "oli", "x"};

void BM_DatasetFilterKeystroke(benchmark::State& state)
{
    Dataset& ds = loadedCustomers();
    ds.setFilter(QStringLiteral("cliente"), QStringLiteral("%a%")); // warm the folded column
    int i = 0;
    for (auto _ : state) {
        ds.setFilter(QStringLiteral("cliente"), LikePattern::containing(kKeystrokes[i++ % kKeystrokes.size()]));
        benchmark::DoNotOptimize(ds.recordCount());
    }
    // The dataset is shared, and the next benchmark reads its names through recordCount(), so it
    // must be left unfiltered.
    ds.clearFilter();
}
BENCHMARK(BM_DatasetFilterKeystroke)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlainContainsLoop(benchmark::State& state)
{
    Dataset& ds = loadedCustomers();
    QStringList names;
    // The names are copied out before timing, so the loop measures only the search.
    for (int r = 0; r < ds.recordCount(); ++r)
        names << ds.value(r, QStringLiteral("cliente")).toString();
    int i = 0;
    for (auto _ : state) {
        const QString& needle = kKeystrokes[i++ % kKeystrokes.size()];
        std::vector<int> hits;
        for (int r = 0; r < names.size(); ++r) {
            if (names[r].contains(needle, Qt::CaseInsensitive))
                hits.push_back(r);
        }
        benchmark::DoNotOptimize(hits.size());
    }
}
BENCHMARK(BM_PlainContainsLoop)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);


// Passes the run's index to f, which uses it to choose a keystroke. The 31 runs go through the ten
// keystrokes three times and the first once more; being odd in number, they have a true middle,
// index 15.
template<typename F>
double medianMs(F&& f, int runs = 31)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f(i);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The targets in one line each: keystroke median <= 10 ms and <= 2x a plain contains loop.
void printSummary()
{
    // The names must be collected before the filter runs below, which leave the dataset filtered.
    Dataset& ds = loadedCustomers();
    QStringList names;
    for (int r = 0; r < ds.recordCount(); ++r)
        names << ds.value(r, QStringLiteral("cliente")).toString();
    const double filter = medianMs([&](int i) {
        ds.setFilter(QStringLiteral("cliente"), LikePattern::containing(kKeystrokes[i % kKeystrokes.size()]));
    });
    const double plain = medianMs([&](int i) {
        const QString& needle = kKeystrokes[i % kKeystrokes.size()];
        std::vector<int> hits;
        for (int r = 0; r < names.size(); ++r) {
            if (names[r].contains(needle, Qt::CaseInsensitive))
                hits.push_back(r);
        }
        benchmark::DoNotOptimize(hits.size());
    });
    std::printf("\nfilter keystroke over %d rows: median %.2f ms (target <= 10 ms); plain QString::contains loop "
                "%.2f ms; ratio %.2f (target <= 2)\n",
                kRows, filter, plain, filter / plain);
    char a[96], b[96];
    // Both limits must hold: 8 ms against a plain loop of 3 ms is under 10 ms but over twice the
    // loop, so it fails.
    bench::result(("filtro da lista, " + bench::count(kRows) + " linhas").c_str(), bench::text(a, "%.2f ms", filter),
        bench::text(b, "laço QString::contains %.2f ms", plain), "<= 10 ms e <= 2x", filter <= 10 && filter <= 2 * plain);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    test::useFreshDatabase(QStringLiteral("bench_dataset"));
    fillCustomers();
    // Taken after the fill and before any benchmark, as the starting point for the growth.
    g_baselineMiB = peakRssMiB();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Takes its own timings, independent of which benchmarks the command line selected.
    printSummary();
    return 0;
}
