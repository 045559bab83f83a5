// Search dialogs: one keystroke's round trip (the statement sent to the server, the rows
// fetched, the grid refilled and painted) in the supplier search over 100,000 suppliers, and in
// the municipality search over the full municipality table (5,571 rows).
//
// Needs the test server of scripts/test (LUMARO_TEST_DB_*); run with scripts/bench.
#include "MariadbClient.h"
#include "Result.h"
#include "SupplierData.h"
#include "TestDb.h"

#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/LikePattern.h"
#include "registers/TfrmPesquisaFornecedores.h"
#include "registers/TfrmProcMunicipiosFornec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <vector>

using namespace lumaro;

namespace {

const int kSuppliers = bench::rows(100000); // LUMARO_BENCH_ROWS sets another number

// What a user types, one key after the other (each entry differs from the one before).
const QStringList kSupplierKeys { "S", "SI", "SIL", "SILV", "SILVA", "SILVA 1", "D'", "D'Á", "CONFEC", "X" };
const QStringList kMunicipalityKeys { "S", "SA", "SAO", "SAO P", "B", "BE", "BELO", "G", "GOI", "X" };

class NoCaller : public RecordCaller
{
public:
    void setFields(const SearchFields&) override { }
};

NoCaller g_caller;

// One keystroke: the box's text changes, the search runs, the grid is refilled and painted.
void keystroke(SearchDialog& dialog, const QString& text)
{
    dialog.searchBox()->setText(text);
    QApplication::processEvents();
    benchmark::DoNotOptimize(dialog.searchResult()->recordCount());
}

void runKeystrokes(benchmark::State& state, SearchDialog& dialog, const QStringList& keys)
{
    int i = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        keystroke(dialog, keys[i++ % keys.size()]);
        rows += dialog.searchResult()->recordCount();
    }
    state.counters["rows_per_keystroke"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}

void BM_SupplierKeystroke(benchmark::State& state)
{
    TfrmPesquisaFornecedores dialog(g_caller);
    dialog.show();
    runKeystrokes(state, dialog, kSupplierKeys);
}
BENCHMARK(BM_SupplierKeystroke)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_MunicipalityKeystroke(benchmark::State& state)
{
    TfrmProcMunicipiosFornec dialog(g_caller);
    dialog.show();
    runKeystrokes(state, dialog, kMunicipalityKeys);
}
BENCHMARK(BM_MunicipalityKeystroke)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The statement the dialog ran for its last text, with its values written in and the limit of
// its window's read: what the client runs as the baseline.
QString clientStatement(const Dataset& result, const QVariantList& params)
{
    QString statement;
    int next = 0;
    for (const QChar c : result.sql())
        statement += c == u'?' ? bench::sqlLiteral(params.value(next++).toString()) : QString(c);
    return statement + QStringLiteral(" limit %1").arg(SearchDialog::kFetchWindow + 1);
}

// Median of one keystroke per typed text, with the rows it lists, beside the same statement run by
// the `mariadb` client; the last line sums up every keystroke.
void printMedians(SearchDialog& dialog, const QStringList& keys, const char* title, const char* name,
    const std::function<QVariantList(const QString&)>& params)
{
    const bench::Client client(test::serverSettings(Connection::main().databaseName()));
    std::printf("\n%s\n", title);
    std::vector<double> all, allClient;
    for (const QString& key : keys) {
        std::vector<double> times, clientTimes;
        int rows = 0;
        for (int run = 0; run < 9; ++run) {
            {
                const QSignalBlocker quiet(dialog.searchBox());
                dialog.searchBox()->setText(QStringLiteral("#"));
            }
            QElapsedTimer t;
            t.start();
            keystroke(dialog, key);
            times.push_back(double(t.nsecsElapsed()) / 1e6);
            rows = dialog.searchResult()->recordCount();
            clientTimes.push_back(client.run(clientStatement(*dialog.searchResult(), params(dialog.searchBox()->text()))));
        }
        all.insert(all.end(), times.begin(), times.end());
        allClient.insert(allClient.end(), clientTimes.begin(), clientTimes.end());
        std::printf("  %-12s %7d rows  median %8.2f ms  client %8.2f ms\n",
            qPrintable(QLatin1Char('"') + key + QLatin1Char('"')), rows, bench::median(times), bench::median(clientTimes));
    }
    std::printf("%s: %.1f ms median per keystroke (the same statements with limit through the client %.1f ms; "
                "goal <= 30 ms)\n",
        name, bench::median(all), bench::median(allClient));
    char a[96], b[96];
    bench::result(name, bench::text(a, "%.1f ms", bench::median(all)),
        bench::text(b, "cliente mariadb com limit %.1f ms", bench::median(allClient)), "<= 30 ms", bench::median(all) <= 30);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    test::useFreshDatabase(QStringLiteral("bench_search"));
    bench::fillSuppliers(Connection::main(), kSuppliers);
    test::loadMunicipalities(Connection::main());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    {
        TfrmPesquisaFornecedores suppliers(g_caller);
        suppliers.show();
        const std::string title = "supplier search, one keystroke over " + bench::count(kSuppliers) + " suppliers:";
        const std::string name = "supplier search, " + bench::count(kSuppliers) + " suppliers";
        printMedians(suppliers, kSupplierKeys, title.c_str(), name.c_str(),
            [](const QString& text) {
                const QString pattern = LikePattern::containing(text);
                return QVariantList { pattern, pattern };
            });
    }
    {
        TfrmProcMunicipiosFornec municipalities(g_caller);
        municipalities.show();
        printMedians(municipalities, kMunicipalityKeys, "municipality search, one keystroke over 5,571 rows:",
            "municipality search", [](const QString& text) { return QVariantList { LikePattern::beginningWith(text) }; });
    }
    return 0;
}
