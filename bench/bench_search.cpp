// Search dialogs and lists: one keystroke's round trip (the statement sent to the server, the rows
// fetched, the grid refilled and painted) in the supplier search over the supplier register
// (100,000 suppliers; LUMARO_BENCH_ROWS=N for another size), and in the municipality search over
// the full municipality table (5,571 rows); and a list read to its end a window at a time.
//
// Baselines, measured in the same run:
//   - supplier search: the statement the dialog ran before the search index (the names compared
//     with "like '%text%'" in name order, limit of the dialog's window), on the same connection;
//   - municipality search: the dialog's statement with limit through the `mariadb` client;
//   - reading to the end: the same list read with " limit ? offset ?" (each window reads every row
//     before it again), as far as it goes in the time the keyset reading took for the whole list.
//
// Needs the test server of scripts/test (LUMARO_TEST_DB_*); run with scripts/bench.
#include "MariadbClient.h"
#include "Result.h"
#include "SupplierData.h"
#include "TestDb.h"

#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/LikePattern.h"
#include "parties/NameSearch.h"
#include "registers/TfrmPesquisaFornecedores.h"
#include "registers/TfrmProcCli9.h"
#include "registers/TfrmProcMunicipiosFornec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace lumaro;

namespace {

const int kSuppliers = bench::rows(100000); // LUMARO_BENCH_ROWS sets another number
// As many customers, searched too; LUMARO_BENCH_NO_CUSTOMERS=1 leaves them out (a quicker run at
// 1,000,000 suppliers).
const bool kCustomers = !qEnvironmentVariableIsSet("LUMARO_BENCH_NO_CUSTOMERS");
// A keystroke's goal: 30 ms over 100,000 suppliers, 100 ms over 1,000,000.
const double kGoalMs = kSuppliers <= 100000 ? 30 : 100;

// What a user types, one key after the other (each entry differs from the one before): texts that
// match many names, few, and none — short ones, one whose every part is common but which as a whole
// is in no name ("SILVA SANTOS"), and a word that begins thousands of company names that sort late
// ("DISTRIB").
const QStringList kSupplierKeys { "S", "SI", "SIL", "SILV", "SILVA", "SILVA 1", "D'", "D'Á", "CONFEC", "X", "QX",
    "ZZ", "XODÓ T", "SILVA SANTOS", "LTDA ME", "DISTRIB", "2024", "Q" };
// The customer search by name (a common first word that sorts late, "SUPERMERCADO"; names, a
// number, nothing) and by CNPJ (digits of a root, of a branch, none).
const QStringList kCustomerKeys { "M", "MA", "MARIA", "SUPERMERCADO", "SUPERMERCADO S", "SILVA", "JOÃO D", "ÁGUIA",
    "1234", "QX", "ZZ", "Z" };
const QStringList kCustomerCnpjKeys { "1", "12", "123", "1234", "12345", "0001", "00019", "99999999" };
const QStringList kMunicipalityKeys { "S", "SA", "SAO", "SAO P", "B", "BE", "BELO", "G", "GOI", "X" };

class NoCaller
    : public RecordCaller
    , public CodeBoxCaller
{
public:
    void setFields(const SearchFields&) override { }
    void setCode(const QString&, const QString&) override { }
    void lookUpCode(const QString&) override { }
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
// its window's read: what the client runs as the municipality search's baseline.
QString clientStatement(const Dataset& result, const QVariantList& params)
{
    QString statement;
    int next = 0;
    for (const QChar c : result.sql())
        statement += c == u'?' ? bench::sqlLiteral(params.value(next++).toString()) : QString(c);
    return statement + QStringLiteral(" limit %1").arg(SearchDialog::kFetchWindow + 1);
}

// The supplier search's statement before the search index, its first window read on the
// program's own connection; milliseconds.
double beforeIndex(const QString& text)
{
    const QString pattern = LikePattern::containing(text);
    QElapsedTimer t;
    t.start();
    QSqlQuery q = Connection::main().run(
        QStringLiteral("select codfornec, fornecedor, fantasia from cadfornec where (fornecedor like ? or fantasia like ?) "
                       "order by fornecedor, fantasia, codfornec limit ?"),
        { pattern, pattern, SearchDialog::kFetchWindow + 1 });
    int rows = 0;
    while (q.next())
        ++rows;
    benchmark::DoNotOptimize(rows);
    return double(t.nsecsElapsed()) / 1e6;
}

// The customer search's statements before the search index (the column compared with
// "like '%text%'", in its order, limit of the dialog's window); milliseconds.
double customersBeforeIndex(const QString& compared, const QString& order, const QString& text)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q = Connection::main().run(QStringLiteral("select * from cadcliente where ") + compared
            + QStringLiteral(" like ? order by ") + order + QStringLiteral(", codcli limit ?"),
        { LikePattern::containing(text), SearchDialog::kFetchWindow + 1 });
    int rows = 0;
    while (q.next())
        ++rows;
    benchmark::DoNotOptimize(rows);
    return double(t.nsecsElapsed()) / 1e6;
}

// Median of one keystroke per typed text, with the rows it lists, beside its baseline; the last
// line sums up every keystroke.
void printMedians(SearchDialog& dialog, const QStringList& keys, const char* title, const char* name,
    const char* baselineName, double goalMs, const std::function<double(const QString&)>& baseline)
{
    std::printf("\n%s\n", title);
    std::vector<double> all, allBaseline;
    double worst = 0, worstBaseline = 0;
    for (const QString& key : keys) {
        std::vector<double> times, baselineTimes;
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
            baselineTimes.push_back(baseline(dialog.searchBox()->text()));
        }
        all.insert(all.end(), times.begin(), times.end());
        allBaseline.insert(allBaseline.end(), baselineTimes.begin(), baselineTimes.end());
        worst = std::max(worst, bench::median(times));
        worstBaseline = std::max(worstBaseline, bench::median(baselineTimes));
        std::printf("  %-16s %7d rows  median %8.2f ms  %s %8.2f ms\n",
            qPrintable(QLatin1Char('"') + key + QLatin1Char('"')), rows, bench::median(times), baselineName,
            bench::median(baselineTimes));
    }
    std::printf("%s: %.1f ms median per keystroke, %.1f ms the slowest text's median (%s: %.1f ms, slowest %.1f ms; "
                "goal <= %.0f ms)\n",
        name, bench::median(all), worst, baselineName, bench::median(allBaseline), worstBaseline, goalMs);
    char a[96], b[96], g[96];
    bench::result(name, bench::text(a, "%.1f ms (pior %.1f)", bench::median(all), worst),
        bench::text(b, "%s %.1f ms (pior %.1f)", baselineName, bench::median(allBaseline), worstBaseline),
        bench::text(g, "<= %.0f ms", goalMs), worst <= goalMs);
}

// The supplier register read to its end a window of 200 rows at a time, as a grid scrolled to the
// bottom reads it: after the last row read (keyset), and, as the baseline, with an offset for as
// long as the keyset reading took for the whole list.
void printScrolling()
{
    const QString sql = QStringLiteral("select * from cadfornec where fantasia like ? order by fantasia, codfornec");
    const QVariantList params { QStringLiteral("%") };
    constexpr int kWindow = 200;
    struct Read
    {
        int rows = 0;
        double ms = 0, firstWindow = 0, lastWindow = 0;
    };
    auto read = [&](bool keyset, double budgetMs) {
        Dataset list;
        if (keyset)
            list.setFetchWindow(kWindow, { QStringLiteral("fantasia"), QStringLiteral("codfornec") });
        else
            list.setFetchWindow(kWindow);
        Read r;
        QElapsedTimer t, window;
        t.start();
        window.start();
        list.open(sql, params);
        r.firstWindow = double(window.nsecsElapsed()) / 1e6;
        while (list.canFetchMore() && (budgetMs <= 0 || double(t.nsecsElapsed()) / 1e6 < budgetMs)) {
            window.restart();
            list.fetchMore();
            r.lastWindow = double(window.nsecsElapsed()) / 1e6;
        }
        r.ms = double(t.nsecsElapsed()) / 1e6;
        r.rows = list.recordCount();
        return r;
    };
    const Read keyset = read(true, 0);
    const Read offset = read(false, std::max(keyset.ms, 2000.0));
    std::printf("\nsupplier list read to its end, %d rows a window:\n"
                "  after the last row: %d rows in %.0f ms (first window %.2f ms, last %.2f ms)\n"
                "  with an offset:     %d rows in %.0f ms (first window %.2f ms, last %.2f ms)\n",
        kWindow, keyset.rows, keyset.ms, keyset.firstWindow, keyset.lastWindow, offset.rows, offset.ms,
        offset.firstWindow, offset.lastWindow);
    char a[96], b[96];
    // Linear: the last window costs about what the first does.
    const bool linear = keyset.rows == kSuppliers && keyset.lastWindow <= 3 * std::max(keyset.firstWindow, 1.0);
    bench::result("lista de fornecedores lida até o fim", bench::text(a, "%d linhas %.0f ms", keyset.rows, keyset.ms),
        bench::text(b, "offset: %d linhas %.0f ms (última janela %.1f ms)", offset.rows, offset.ms, offset.lastWindow),
        "linear (última janela ~ primeira)", linear);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    test::useFreshDatabase(QStringLiteral("bench_search"));
    {
        QElapsedTimer fill;
        fill.start();
        bench::fillSuppliers(Connection::main(), kSuppliers);
        std::printf("%d suppliers written (their names indexed by the triggers) in %.1f s\n", kSuppliers,
            double(fill.nsecsElapsed()) / 1e9);
        if (kCustomers) {
            fill.restart();
            bench::fillCustomers(Connection::main(), kSuppliers);
            std::printf("%d customers written (names, trade names, CPF and CNPJ indexed) in %.1f s\n", kSuppliers,
                double(fill.nsecsElapsed()) / 1e9);
        }
        std::fflush(stdout);
    }
    test::loadMunicipalities(Connection::main());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    {
        TfrmPesquisaFornecedores suppliers(g_caller);
        suppliers.show();
        char title[128];
        std::snprintf(title, sizeof title, "supplier search, one keystroke over %d suppliers:", kSuppliers);
        printMedians(suppliers, kSupplierKeys, title, "busca de fornecedores, por tecla", "antes do indice", kGoalMs,
            beforeIndex);
    }
    if (kCustomers) {
        TfrmProcCli9 customers(g_caller);
        customers.show();
        char title[128];
        std::snprintf(title, sizeof title, "customer search by name, one keystroke over %d customers:", kSuppliers);
        printMedians(customers, kCustomerKeys, title, "busca de clientes por nome, por tecla", "antes do indice", kGoalMs,
            [](const QString& text) { return customersBeforeIndex(QStringLiteral("cliente"), QStringLiteral("cliente"), text); });
        customers.findChild<QRadioButton*>(QStringLiteral("rbCNPJ"))->click();
        std::snprintf(title, sizeof title, "customer search by CNPJ, one keystroke over %d customers:", kSuppliers);
        printMedians(customers, kCustomerCnpjKeys, title, "busca de clientes por CNPJ, por tecla", "antes do indice",
            kGoalMs, [](const QString& text) {
                return customersBeforeIndex(
                    QStringLiteral("replace(replace(replace(cnpj,'.',''),'/',''),'-','')"), QStringLiteral("cnpj"), text);
            });
    }
    {
        TfrmProcMunicipiosFornec municipalities(g_caller);
        municipalities.show();
        const bench::Client client(test::serverSettings(Connection::main().databaseName()));
        printMedians(municipalities, kMunicipalityKeys, "municipality search, one keystroke over 5,571 rows:",
            "busca de municípios, por tecla", "cliente mariadb com limit", 30, [&](const QString& text) {
                return client.run(clientStatement(*municipalities.searchResult(), { LikePattern::beginningWith(text) }));
            });
    }
    printScrolling();
    return 0;
}
