// Start-up and memory.
//  - The statements a start sends to the server on a database that is current: those that change
//    the structure or write a row (goal none; the schema check is one read), beside the first start
//    on a database as db/schema.sql creates it, which the upgrade brings up to date.
//  - From the process being started to the login window on screen: the program's own start
//    (application object, connection and schema check, main window, login dialog), beside a bare
//    Qt program started the same way that shows an empty dialog (what any Qt window costs).
//  - Memory with a 100,000-row list open in a grid (every supplier read into a dataset shown in
//    the program's grid), beside the same process just before the list was opened.
//    LUMARO_BENCH_ROWS sets another number of suppliers.
//
// Needs the test server of scripts/test (LUMARO_TEST_DB_*); run with scripts/bench.
#include "MariadbClient.h"
#include "Result.h"
#include "SupplierData.h"
#include "TestDb.h"

#include "app/Application.h"
#include "app/TLogin.h"
#include "app/TfrmPincipal.h"
#include "core/SchemaUpgrade.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "widgets/DatasetModel.h"
#include "widgets/GridView.h"
#include "widgets/WidgetPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

using namespace lumaro;

namespace {

const int kRows = bench::rows(100000);
constexpr int kRuns = 7;
const char* const kDatabase = "bench_startup";

qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Polls until a window of the given kind is on screen, then prints the time since the parent
// started this process and leaves at once.
void reportWhenShown(const std::function<bool(QWidget*)>& isIt)
{
    const qint64 started = qEnvironmentVariable("LUMARO_BENCH_START_NS").toLongLong();
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [isIt, started] {
        QWidget* shown = QApplication::activeModalWidget();
        if (!shown || !shown->isVisible())
            return;
        if (!isIt(shown)) {
            // Something else asks first (a message): that is a failure of the run.
            std::fprintf(stderr, "a %s was shown before the login: %s\n", shown->metaObject()->className(),
                qPrintable(shown->windowTitle()));
            for (QWidget* label : shown->findChildren<QWidget*>(QStringLiteral("qt_msgbox_label")))
                std::fprintf(stderr, "  %s\n", qPrintable(label->property("text").toString()));
            _exit(3);
        }
        std::printf("%.3f\n", double(monotonicNs() - started) / 1e6);
        std::fflush(stdout);
        _exit(0);
    });
    poll->start(1);
}

int childLogin(int argc, char** argv)
{
    Application app(argc, argv);
    WidgetPrompt prompt;
    Prompt::install(&prompt);
    Connection::main().setSettings(test::serverSettings(qEnvironmentVariable("LUMARO_BENCH_DATABASE")));
    Connection::main().setAfterConnect(runSchemaUpgrade);
    reportWhenShown([](QWidget* w) { return qobject_cast<TLogin*>(w) != nullptr; });
    TfrmPincipal window;
    window.runLogin();
    return 1; // the login window was never seen
}

int childBare(int argc, char** argv)
{
    QApplication app(argc, argv);
    reportWhenShown([](QWidget*) { return true; });
    QDialog dialog;
    dialog.resize(400, 300);
    dialog.exec();
    return 1;
}

// Milliseconds from starting the child to its window being shown, or -1 when it showed none.
double startOnce(const QString& program, const QString& mode)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMARO_BENCH_DATABASE"), Connection::main().databaseName());
    env.insert(QStringLiteral("LUMARO_BENCH_START_NS"), QString::number(monotonicNs()));
    child.setProcessEnvironment(env);
    child.start(program, { mode });
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        std::fprintf(stderr, "bench_startup: %s did not show its window: %s\n", qPrintable(mode),
            child.readAllStandardError().constData());
        return -1;
    }
    return QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble();
}

// The medians of the runs of each mode; the modes take turns, so that both meet the same load
// of the machine.
std::vector<double> startTimes(const QString& program, const QStringList& modes)
{
    std::vector<std::vector<double>> runs(modes.size());
    for (int i = 0; i < kRuns; ++i) {
        for (int m = 0; m < modes.size(); ++m) {
            const double ms = startOnce(program, modes.at(m));
            if (ms < 0)
                return {};
            runs[m].push_back(ms);
        }
    }
    std::vector<double> medians;
    for (const std::vector<double>& r : runs)
        medians.push_back(bench::median(r));
    return medians;
}

struct Start
{
    int changing = 0; // statements that changed the structure or wrote rows
    int all = 0;
    double ms = 0;
};

// A start's connection to the benchmark's database, opened with the schema check the program runs,
// and what its session sent to the server.
Start schemaStatements(const QString& name, bool upgrade = true)
{
    Connection connection(name);
    connection.setSettings(test::serverSettings(Connection::main().databaseName()));
    if (upgrade)
        connection.setAfterConnect(runSchemaUpgrade);
    QElapsedTimer t;
    t.start();
    connection.open();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const test::SessionStatements counted = test::sessionStatements(connection);
    return { counted.structure + counted.writes, counted.all - 1, ms };
}

// Resident memory of this process, in MB.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child-login") == 0)
        return childLogin(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--child-bare") == 0)
        return childBare(argc, argv);

    QApplication app(argc, argv);
    test::useFreshDatabase(QString::fromLatin1(kDatabase));
    const Start first = schemaStatements(QStringLiteral("first-start"));
    const Start current = schemaStatements(QStringLiteral("current-start"));
    const Start plain = schemaStatements(QStringLiteral("plain-connection"), false);
    std::printf("statements of a start on a current database: %d changing the structure or rows, %d in all, %.1f ms "
                "(the first start on a database of db/schema.sql: %d changing, %d in all, %.1f ms; a connection "
                "without the schema check: %d in all, %.1f ms; goal 0 changing)\n",
        current.changing, current.all, current.ms, first.changing, first.all, first.ms, plain.all, plain.ms);
    char a[96], b[96];
    bench::result("comandos de esquema numa partida, banco em dia", bench::text(a, "%d", current.changing),
        bench::text(b, "banco de antes (1a partida) %d", first.changing), "0", current.changing == 0);
    bench::fillSuppliers(Connection::main(), kRows);

    const QString self = QCoreApplication::applicationFilePath();
    const std::vector<double> starts = startTimes(self, { QStringLiteral("--child-bare"), QStringLiteral("--child-login") });
    if (starts.empty())
        return 1;
    const double bare = starts[0], login = starts[1];
    std::printf("start to the login window: %.0f ms median of %d (a bare Qt dialog started the same way %.0f ms; "
                "goal <= 2x that)\n",
        login, kRuns, bare);
    bench::result("início até a janela de login", bench::text(a, "%.0f ms", login),
        bench::text(b, "diálogo Qt vazio %.0f ms", bare), "<= 2x", login <= 2 * bare);

    const double before = residentMb();
    Dataset list;
    list.open(QStringLiteral("select * from cadfornec order by fornecedor, codfornec"));
    DatasetModel model(&list,
        { { QStringLiteral("Código"), QStringLiteral("codfornec"), 60, Format::Integer },
            { QStringLiteral("Fornecedor"), QStringLiteral("fornecedor"), 300 },
            { QStringLiteral("Endereço"), QStringLiteral("endereco"), 300 },
            { QStringLiteral("Cnpj"), QStringLiteral("cgc"), 100 } });
    GridView grid;
    grid.setDatasetModel(&model);
    grid.resize(1000, 600);
    grid.show();
    QApplication::processEvents();
    grid.scrollToBottom();
    QApplication::processEvents();
    const double after = residentMb();
    std::printf("memory with a %d-row list open: %.0f MB (the same process before opening it %.0f MB; goal <= 200 MB)\n",
        list.recordCount(), after, before);
    bench::result(("memória com lista de " + bench::count(kRows) + " linhas").c_str(), bench::text(a, "%.0f MB", after),
        bench::text(b, "antes de abrir %.0f MB", before), "<= 200 MB", after <= 200);
    return list.recordCount() == kRows ? 0 : 1;
}
