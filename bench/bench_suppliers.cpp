// Supplier register, "Listagem": one keystroke in the search box over 100,000 suppliers, from the
// text changing until the list is open and the grid has painted, for the trade-name, company-name,
// CNPJ (typed with and without its punctuation) and CPF filters. Baseline: the same statement with
// the limit of the window's read,
// the pattern written as a literal, run by the `mariadb` command-line client against the same
// server (the whole client run, output to /dev/null). Window and client take turns at each text.
// And opening the register over the same suppliers, from its creation until its list has painted,
// beside the two updates of old rows' street and bairro kinds that the opening once ran on the
// whole table (now a step of the schema upgrade, made once per database).
// LUMARO_BENCH_ROWS sets another number of suppliers.
//
// Needs the test server of scripts/test (LUMARO_TEST_DB_*) and the `mariadb` client; run with
// scripts/bench. Exits non-zero only when something fails, never for a missed goal.
#include "MariadbClient.h"
#include "Result.h"
#include "SupplierData.h"
#include "TestDb.h"

#include "br/Documents.h"
#include "core/Prompt.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/LikePattern.h"
#include "registers/TfrmCadastroFornecedores.h"
#include "widgets/GridView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTemporaryFile>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace lumaro;
using bench::Client;
using bench::median;
using Filter = TfrmCadastroFornecedores::Filter;

namespace {

const int kSuppliers = bench::rows(100000);
constexpr int kRepetitions = 9; // of each text, for the medians
constexpr double kGoalMs = 30; // median per keystroke
constexpr double kOpenGoalMs = 200; // median opening of the register

// What a user types, one key after the other (each entry differs from the one before).
struct Typing
{
    const char* name;
    Filter filter;
    QStringList texts;
};
const Typing kTypings[] = {
    { "fantasia", Filter::Fantasia, { "S", "SI", "SIL", "SILV", "SILVA", "SILVA M", "SILVA MODAS", "X" } },
    { "razao", Filter::RazaoSocial, { "C", "CO", "CON", "CONFECÇÕES", "CONFECÇÕES D'", "CONFECÇÕES D'Á" } },
    { "cnpj", Filter::Cnpj, { "1", "12", "12.3", "12.34", "12.345", "12.345.678", "12.345.678/0003" } },
    { "cnpj_digits", Filter::Cnpj, { "1", "12", "123", "1234", "12345", "12345678", "123456780003" } },
    { "cpf", Filter::Cpf, { "0", "01", "012", "012.3" } },
};


// Any message the window shows (an error inside its guard) makes the run fail.
class FailingPrompt : public Prompt
{
public:
    Answer show(const Request& request) override
    {
        shown = request.title + QStringLiteral(": ") + request.text;
        return {};
    }
    QString shown;
};

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The `mariadb` client on the test server's connection, password through MYSQL_PWD.

// The place of the punctuation in a partly typed CNPJ or CPF, as the window writes its second
// pattern (the row counts are compared with the window's, so a difference shows).
QString punctuated(const QString& text, bool cnpj)
{
    const QString characters = br::cnpjCharacters(text);
    if (characters.isEmpty())
        return {};
    const QList<int> at = cnpj ? QList<int> { 2, 5, 8, 12 } : QList<int> { 3, 6, 9 };
    const QString marks = cnpj ? QStringLiteral("../-") : QStringLiteral("..-");
    QString result;
    for (int i = 0; i < characters.size(); ++i) {
        if (const qsizetype k = at.indexOf(i); k >= 0)
            result += marks.at(k);
        result += characters.at(i);
    }
    return result;
}

struct Sample
{
    std::vector<double> window, client;
    int rows = 0;
};

// The register, the open window and the samples taken so far.
class Bench
{
public:
    Bench()
    {
        test::useFreshDatabase(QStringLiteral("bench_suppliers"));
        m_client.emplace(test::serverSettings(Connection::main().databaseName()));
        m_previousPrompt = Prompt::install(&m_prompt);
        bench::fillSuppliers(Connection::main(), kSuppliers);
        checkDocuments();
        m_backslashEscapes = !Connection::main()
                                  .scalar(QStringLiteral("select @@sql_mode"))
                                  .toString()
                                  .contains(QStringLiteral("NO_BACKSLASH_ESCAPES"));
        m_window = std::make_unique<TfrmCadastroFornecedores>();
        m_window->grid()->viewport()->installEventFilter(&m_paints);
        m_window->show();
        QApplication::processEvents();
        checkPrompt();
    }
    ~Bench()
    {
        m_window.reset();
        Prompt::install(m_previousPrompt);
    }

    void setFilter(Filter filter)
    {
        {
            const QSignalBlocker quiet(m_window->searchBox());
            m_window->searchBox()->setText(QString());
        }
        m_window->setFilter(filter);
        QApplication::processEvents();
        checkPrompt();
    }

    // One keystroke: the box's text changes, the list is read and the grid painted.
    double type(const QString& text)
    {
        QLineEdit* box = m_window->searchBox();
        if (box->text() == text) {
            const QSignalBlocker quiet(box);
            box->setText(QStringLiteral("#"));
        }
        const int paints = m_paints.paints;
        QElapsedTimer t;
        t.start();
        box->setText(text);
        QApplication::processEvents();
        if (m_paints.paints == paints) {
            // The platform did not paint on its own: the grid is painted here, inside the time.
            m_window->grid()->viewport()->repaint();
            ++m_forcedPaints;
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        checkPrompt();
        return ms;
    }

    int listed() const { return m_window->list()->recordCount(); }

    // Opening the register: created, shown, its list read and painted.
    double openRegister()
    {
        QElapsedTimer t;
        t.start();
        auto window = std::make_unique<TfrmCadastroFornecedores>();
        PaintCounter paints;
        window->grid()->viewport()->installEventFilter(&paints);
        window->show();
        QApplication::processEvents();
        if (paints.paints == 0)
            window->grid()->viewport()->repaint();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (window->list()->recordCount() == 0)
            throw std::runtime_error("the register opened without its list");
        window->grid()->viewport()->removeEventFilter(&paints);
        window.reset();
        QApplication::processEvents();
        checkPrompt();
        return ms;
    }
    // What the opening ran before: the two updates of old rows' kinds over the whole table.
    static double oldRepair()
    {
        QElapsedTimer t;
        t.start();
        Connection::main().execute(QStringLiteral("update cadfornec set TipoLogradouro = 35 where TipoLogradouro is "
                                                  "null or cast(TipoLogradouro as char) = 'AVENIDA'"));
        Connection::main().execute(QStringLiteral(
            "update cadfornec set TipoBairro = 1 where TipoBairro is null or cast(TipoBairro as char) = 'BAIRRO'"));
        return double(t.nsecsElapsed()) / 1e6;
    }
    std::vector<double>& opens() { return m_opens; }
    std::vector<double>& repairs() { return m_repairs; }

    // The window's statement of the last keystroke with its patterns written in.
    QString clientStatement(const QString& text) const
    {
        const QString sql = m_window->list()->sql();
        const Filter filter = m_window->filter();
        QStringList patterns { LikePattern::beginningWith(text) };
        if (sql.count(QLatin1Char('?')) == 2)
            patterns << LikePattern::beginningWith(punctuated(text, filter == Filter::Cnpj));
        if (sql.count(QLatin1Char('?')) != patterns.size())
            throw std::runtime_error("unexpected list statement: " + sql.toStdString());
        QString statement;
        int next = 0;
        for (const QChar c : sql)
            statement += c == u'?' ? literal(patterns.at(next++)) : QString(c);
        // The window's own read: its rows and one more, which says whether there are more.
        return statement + QStringLiteral(" limit %1").arg(TfrmCadastroFornecedores::kListWindow + 1);
    }

    const Client& client() const { return *m_client; }
    std::map<QString, Sample>& samples() { return m_samples; }
    std::vector<QString>& order() { return m_order; }
    int forcedPaints() const { return m_forcedPaints; }
    // What a client run costs before any row: start, connection, a statement without a table.
    double clientFloor() const
    {
        std::vector<double> runs;
        for (int i = 0; i < kRepetitions; ++i)
            runs.push_back(m_client->run(QStringLiteral("select 1")));
        return median(runs);
    }

private:
    // The register's CNPJs and CPFs carry valid check digits (a sample of them is checked).
    static void checkDocuments()
    {
        QSqlQuery q = Connection::main().run(QStringLiteral("select cgc, cpf from cadfornec limit 2000"));
        while (q.next()) {
            const QString cnpj = q.value(0).toString(), cpf = q.value(1).toString();
            if (cnpj.isEmpty() == cpf.isEmpty() || (!cnpj.isEmpty() && !br::isValidCnpj(cnpj))
                || (!cpf.isEmpty() && !br::isValidCpf(QString(cpf).remove(QLatin1Char('.')).remove(QLatin1Char('-')))))
                throw std::runtime_error("a generated document is wrong: " + (cnpj + cpf).toStdString());
        }
    }
    QString literal(QString value) const
    {
        if (m_backslashEscapes)
            value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        value.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    }
    void checkPrompt()
    {
        if (!m_prompt.shown.isEmpty()) {
            const QString shown = std::exchange(m_prompt.shown, QString());
            throw std::runtime_error("the window showed: " + shown.toStdString());
        }
    }

    FailingPrompt m_prompt;
    Prompt* m_previousPrompt = nullptr;
    std::optional<Client> m_client;
    bool m_backslashEscapes = true;
    PaintCounter m_paints;
    std::unique_ptr<TfrmCadastroFornecedores> m_window;
    int m_forcedPaints = 0;
    std::map<QString, Sample> m_samples; // by "<typing> <text>"
    std::vector<double> m_opens, m_repairs;
    std::vector<QString> m_order;
};

std::unique_ptr<Bench> g_bench;
bool g_failed = false;
std::string g_setupError; // set up once: a failure is not tried again by the next benchmark

Bench& bench()
{
    if (!g_setupError.empty())
        throw std::runtime_error(g_setupError);
    if (!g_bench) {
        try {
            g_bench = std::make_unique<Bench>();
        } catch (const std::exception& e) {
            g_setupError = e.what();
            throw;
        }
    }
    return *g_bench;
}

QString sampleKey(const Typing& typing, const QString& text)
{
    return QString::fromLatin1(typing.name) + QStringLiteral(" \"") + text + QLatin1Char('"');
}

// Each iteration types the whole sequence once; window and client take turns at each text.
// The reported time is the window's; the client's is a counter beside it.
void BM_SupplierList(benchmark::State& state, const Typing& typing)
{
    try {
        Bench& b = bench();
        b.setFilter(typing.filter);
        // A first round, not timed: the window's rows against the client's for every text.
        for (const QString& text : typing.texts) {
            b.type(text);
            const int clientRows = b.client().rows(b.clientStatement(text));
            if (std::min(clientRows, TfrmCadastroFornecedores::kListWindow) != b.listed())
                throw std::runtime_error(QStringLiteral("%1: the window lists %2 rows, the client %3")
                                             .arg(sampleKey(typing, text))
                                             .arg(b.listed())
                                             .arg(clientRows)
                                             .toStdString());
            Sample& sample = b.samples()[sampleKey(typing, text)];
            if (sample.window.empty())
                b.order().push_back(sampleKey(typing, text));
            sample.rows = clientRows;
        }
        double windowTotal = 0, clientTotal = 0;
        for (auto _ : state) {
            double windowMs = 0;
            for (const QString& text : typing.texts) {
                Sample& sample = b.samples()[sampleKey(typing, text)];
                const double w = b.type(text);
                const double c = b.client().run(b.clientStatement(text));
                sample.window.push_back(w);
                sample.client.push_back(c);
                windowMs += w;
                clientTotal += c;
            }
            windowTotal += windowMs;
            state.SetIterationTime(windowMs / 1e3);
        }
        const double keystrokes = double(state.iterations()) * typing.texts.size();
        state.counters["window_ms"] = windowTotal / keystrokes;
        state.counters["client_ms"] = clientTotal / keystrokes;
        state.counters["ratio"] = clientTotal > 0 ? windowTotal / clientTotal : 0;
    } catch (const std::exception& e) {
        g_failed = true;
        state.SkipWithError(e.what());
    }
}

// Each iteration opens the register once; the old repair is run three times after them (on a large
// table it takes seconds, and its reading of the whole table would leave the server's cache cold
// for the openings).
void BM_SupplierRegisterOpen(benchmark::State& state)
{
    try {
        Bench& b = bench();
        b.openRegister(); // the first opening reads the street kinds and styles: not timed
        for (auto _ : state) {
            const double ms = b.openRegister();
            b.opens().push_back(ms);
            state.SetIterationTime(ms / 1e3);
        }
        for (int i = 0; i < 3; ++i)
            b.repairs().push_back(Bench::oldRepair());
        state.counters["old_repair_ms"] = median(b.repairs());
    } catch (const std::exception& e) {
        g_failed = true;
        state.SkipWithError(e.what());
    }
}

void printOpening(Bench& b)
{
    if (b.opens().empty())
        return;
    const double open = median(b.opens()), repair = median(b.repairs());
    std::printf("supplier register opening over %d suppliers: %.1f ms median of %zu (the two updates of old kinds it "
                "ran before %.1f ms; goal <= %.0f ms)\n",
        kSuppliers, open, b.opens().size(), repair, kOpenGoalMs);
    char figure[96], baseline[96];
    bench::result(("abertura do cadastro de fornecedores, " + bench::count(kSuppliers)).c_str(),
        bench::text(figure, "%.0f ms", open), bench::text(baseline, "reparo que fazia ao abrir %.0f ms", repair),
        "<= 200 ms", open <= kOpenGoalMs);
}

void printResults(Bench& b)
{
    printOpening(b);
    std::printf("\nsuppliers list search, one keystroke over %d suppliers (median of %d; the client's own start, "
                "connection and \"select 1\": %.2f ms):\n",
        kSuppliers, kRepetitions, b.clientFloor());
    std::vector<double> window, client;
    for (const QString& key : b.order()) {
        const Sample& s = b.samples()[key];
        if (s.window.empty())
            continue;
        const double w = median(s.window), c = median(s.client);
        std::printf("  %s %7d rows  window %8.2f ms  client %8.2f ms  %5.2fx\n", qPrintable(key.leftJustified(32)),
            s.rows, w, c, c > 0 ? w / c : 0);
        window.insert(window.end(), s.window.begin(), s.window.end());
        client.insert(client.end(), s.client.begin(), s.client.end());
    }
    if (window.empty())
        return;
    if (b.forcedPaints() > 0)
        std::printf("  (the grid was painted by hand %d times: the platform had not painted it)\n", b.forcedPaints());
    const double w = median(window), c = median(client);
    std::printf("suppliers list search: %.1f ms median per keystroke (the same statements with limit through the "
                "client %.1f ms, %.2fx; goal <= %.0f ms)\n",
        w, c, c > 0 ? w / c : 0, kGoalMs);
    char figure[96], baseline[96];
    bench::result(("lista do cadastro de fornecedores, " + bench::count(kSuppliers) + ", por tecla").c_str(),
        bench::text(figure, "%.1f ms", w),
        bench::text(baseline, "cliente mariadb com limit %.1f ms", c), "<= 30 ms", w <= kGoalMs);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_SupplierRegisterOpen", BM_SupplierRegisterOpen)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(kRepetitions)
        ->Repetitions(1);
    for (const Typing& typing : kTypings) {
        benchmark::RegisterBenchmark(("BM_SupplierList/" + std::string(typing.name)).c_str(), BM_SupplierList, typing)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(kRepetitions)
            ->Repetitions(1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (g_bench)
            printResults(*g_bench);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_suppliers: %s\n", e.what());
        g_failed = true;
    }
    g_bench.reset();
    return g_failed ? 1 : 0;
}
