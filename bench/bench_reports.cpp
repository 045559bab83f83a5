// Text reports: a 10,000-row list report laid out on the grid and written to PDF, compared with
// enscript + ps2pdf turning the same text (the page dumps) into a PDF; and the commission report
// ("Relação de Comissão") of LUMARO_BENCH_ROWS titles (100,000 unless told) read from the server,
// laid out and written to PDF in a fresh process, its peak memory (VmHWM) and time beside
// enscript + ps2pdf of the same text, whose memory is the largest of their processes; then the
// same report printed from the commission report window over the whole period, in a fresh process. The
// comparisons need the enscript and ghostscript packages (scripts/bench-setup installs them);
// without them they are skipped with a message. The commission report needs the test server of
// scripts/test (LUMARO_TEST_DB_*); run with scripts/bench.
#include "Result.h"
#include "TestDb.h"
#include "commissions/CommissionFigures.h"
#include "core/LoginState.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "finance/TfrmRelacaoComissao.h"
#include "printing/CommissionReport.h"
#include "printing/ListReport.h"
#include "printing/TextReport.h"
#include "widgets/DateBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>
#include <utility>
#include <vector>

using namespace lumaro;

namespace {

// Both sides of the list comparison and the items-per-second counters use this count, so the
// figures stay comparable when it changes.
constexpr int kRows = 10000;
// Points at the directory object that lives in main(). It stays null in the child modes, which get
// full paths as arguments, so tempPath() must not be called there.
QTemporaryDir* g_dir = nullptr;

QString tempPath(const QString& name)
{
    return QDir(g_dir->path()).filePath(name);
}


// The unit of work being timed: building the sample rows, laying them out and exporting. Each run
// writes over the same lumaro.pdf.
void layOutAndWritePdf()
{
    TextReport report(PageSetup::listReport(QStringLiteral("Contas a Pagar")));
    printListReport(report, sampleLayout(), sampleRows(kRows));
    report.exportPdf(tempPath(QStringLiteral("lumaro.pdf")));
}

// The same pages as plain text, one form feed between pages: what enscript gets.
QString writeDumpText()
{
    // Built with the same setup, layout and rows as layOutAndWritePdf(), so enscript typesets the
    // very lines that the PDF holds. An empty path comes back when the file cannot be opened.
    TextReport report(PageSetup::listReport(QStringLiteral("Contas a Pagar")));
    printListReport(report, sampleLayout(), sampleRows(kRows));
    const QString path = tempPath(QStringLiteral("report.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    QTextStream out(&file);
    // Must agree with the --encoding=latin1 given to enscript, or accented letters would be read
    // as other characters.
    out.setEncoding(QStringConverter::Latin1);
    // Pages count from 1. The form feed goes before each page but the first, so three pages get
    // two feeds and no blank page follows the last.
    for (int p = 1; p <= report.pageCount(); ++p) {
        if (p > 1)
            out << '\f';
        out << report.pageText(p).join(QLatin1Char('\n'));
    }
    return path;
}

bool haveEnscript()
{
    return !QStandardPaths::findExecutable(QStringLiteral("enscript")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("ps2pdf")).isEmpty();
}

// Works in two steps through a PostScript file beside the PDF. The default path calls tempPath()
// at the time of the call, so a caller without g_dir has to pass `pdf` itself.
bool enscriptToPdf(const QString& text, const QString& pdf = tempPath(QStringLiteral("enscript.pdf")))
{
    const QString ps = pdf + QStringLiteral(".ps");
    QProcess enscript;
    // The report carries its own headings, so enscript's header is turned off. The negative skip
    // tightens the lines to 9.5 - 0.5 = 9 points apart.
    enscript.start(QStringLiteral("enscript"),
        { QStringLiteral("--quiet"), QStringLiteral("--no-header"), QStringLiteral("--media=A4"),
            QStringLiteral("--font=Courier@9.5"), QStringLiteral("--baselineskip=-0.5"),
            QStringLiteral("--margins=14:14:14:14"), QStringLiteral("--encoding=latin1"),
            QStringLiteral("--output=") + ps, text });
    // The limit is one hour in milliseconds, since Qt's default of 30 seconds could cut off a
    // report of millions of rows. A program that cannot be started also ends here with false.
    if (!enscript.waitForFinished(3600000) || enscript.exitCode() != 0)
        return false;
    QProcess ps2pdf;
    ps2pdf.start(QStringLiteral("ps2pdf"), { QStringLiteral("-sPAPERSIZE=a4"), ps, pdf });
    // The result is taken before the PostScript file is removed, so that file goes whether or not
    // ps2pdf succeeded.
    const bool ok = ps2pdf.waitForFinished(3600000) && ps2pdf.exitCode() == 0;
    QFile::remove(ps);
    return ok;
}

void BM_ListReport10kToPdf(benchmark::State& state)
{
    for (auto _ : state)
        layOutAndWritePdf();
    state.SetItemsProcessed(state.iterations() * kRows);
}
// One iteration for each of five repetitions: each repetition is one whole report, and only the
// aggregates over the five are shown.
BENCHMARK(BM_ListReport10kToPdf)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same work without the export, so the gap between this and BM_ListReport10kToPdf is the cost
// of writing the PDF.
void BM_ListReport10kLayoutOnly(benchmark::State& state)
{
    for (auto _ : state) {
        TextReport report(PageSetup::listReport(QStringLiteral("Contas a Pagar")));
        printListReport(report, sampleLayout(), sampleRows(kRows));
        benchmark::DoNotOptimize(report.pageCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ListReport10kLayoutOnly)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Registered in main() only when the tools are there.
void BM_EnscriptPs2pdf10k(benchmark::State& state)
{
    // Written once before the loop, so the time shown is that of the tools alone and not of making
    // their input.
    const QString text = writeDumpText();
    for (auto _ : state) {
        if (!enscriptToPdf(text))
            state.SkipWithError("enscript + ps2pdf failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Sorts the times and takes the middle one: with 5 runs, index 2, so one slow run does not move
// the result. An even count gives the upper of the two middle times. `runs` must be at least 1.
template<typename F> double medianMs(F&& f, int runs = 5)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void printSummary()
{
    const double ours = medianMs(layOutAndWritePdf);
    // An untimed layout, made only to learn the page count for the message.
    TextReport report(PageSetup::listReport(QStringLiteral("Contas a Pagar")));
    printListReport(report, sampleLayout(), sampleRows(kRows));
    std::printf("\n%d-row list report, %d pages, laid out and written to PDF: median %.0f ms\n", kRows,
        report.pageCount(), ours);
    if (!haveEnscript()) {
        std::printf("enscript + ps2pdf comparison skipped: enscript or ghostscript is not installed "
                    "(run scripts/bench-setup)\n");
        return;
    }
    const QString text = writeDumpText();
    bool ok = true;
    // The call stands before `&& ok` so that the tools run in each round even after a failure,
    // while one failure still keeps `ok` false to the end.
    const double theirs = medianMs([&] { ok = enscriptToPdf(text) && ok; });
    if (!ok) {
        std::printf("enscript + ps2pdf comparison skipped: the tools failed\n");
        return;
    }
    // The page count is only informative: without pdfinfo, or without a match in its output, the
    // question mark is printed and the comparison goes on.
    QString pages = QStringLiteral("?");
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), { tempPath(QStringLiteral("enscript.pdf")) });
    if (info.waitForFinished(60000)) {
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
        if (m.hasMatch())
            pages = m.captured(1);
    }
    std::printf("enscript + ps2pdf on the same text (%s pages): median %.0f ms; ratio lumaro / enscript+ps2pdf %.2f\n",
        qPrintable(pages), theirs, ours / theirs);
    char a[96], b[96];
    bench::result("relatório de 10.000 linhas em PDF", bench::text(a, "%.0f ms", ours),
        bench::text(b, "enscript + ps2pdf %.0f ms", theirs), "mais rápido", ours < theirs);
}

// --- the commission report from the server ---

const QString kBenchDatabase = QStringLiteral("lumaro_bench_reports");
// The period has to cover all the dates that fillCommissionTitles() makes, which run from
// 2020-01-01 to early January 2025, so the report takes in the whole table.
const QDate kFrom(2020, 1, 1);
const QDate kTo(2030, 12, 31);

// An unset, non-numeric, zero or negative value gives 100,000, and so does one above 10,000,000.
// That ceiling is also the most the title query can generate: 10,000 blocks of 1,000.
int benchRows()
{
    bool ok = false;
    const int rows = qEnvironmentVariableIntValue("LUMARO_BENCH_ROWS", &ok);
    return ok && rows > 0 && rows <= 10000000 ? rows : 100000;
}

// `rows` paid commission titles of 1,000 customers' entries, due over five years. The sequence
// tables of MariaDB make them on the server.
void fillCommissionTitles(int rows)
{
    test::useFreshDatabase(QStringLiteral("bench_reports"));
    Connection& db = Connection::main();
    // Customers and entries both take the numbers 1 to 1,000, which lets the titles below point at
    // existing rows by n % 1000 alone.
    db.execute(QStringLiteral("insert into cadcliente (codcli, cliente) select seq, concat('CLIENTE ', seq, "
                              "' COMÉRCIO DE CONFECÇÕES LTDA') from seq_1_to_1000"));
    db.execute(QStringLiteral("insert into cadfornec (codfornec, fornecedor) values (10, 'CONFECÇÕES SERRA')"));
    db.execute(QStringLiteral("insert into nfentradas (numtransent, numnota, codfornec, codcli, tipo) "
                              "select seq, 1000 + seq, 10, seq, 'AB' from seq_1_to_1000"));
    // Each title follows from its number n. For n = 1234: customer and entry 235, invoice 1235,
    // dates moved by 1,234 days, value 100 + 22046 / 100 = 320.46 and commission 8.01, so runs
    // with the same row count get the same data. The first parameter rounds up to whole blocks of
    // 1,000 and the second trims the excess: 1,500 rows take 2 blocks, of which n < 1500 is kept.
    db.execute(
        QStringLiteral("insert into contaspagar (tipo, codfornec, codcli, numnota, numtransent, dtlancamento, "
                       "dtvencimento, dtpgtocomiss, valor, VlComissao) "
                       "select 'C', 10, 1 + n % 1000, 1001 + n % 1000, 1 + n % 1000, "
                       "date_add('2020-01-01', interval n % 1800 day), date_add('2020-01-31', interval n % 1800 day), "
                       "date_add('2020-02-05', interval n % 1800 day), 100 + (n * 7919 % 250000) / 100, "
                       "round((100 + (n * 7919 % 250000) / 100) * 0.025, 2) "
                       "from (select a.seq * 1000 + b.seq as n from seq_0_to_9999 a cross join seq_0_to_999 b "
                       "where a.seq < ?) s where n < ?"),
        { (rows + 999) / 1000, rows });
}

// The kernel's peak of resident memory for this process since it started, in kB, or -1 when it
// cannot be read. The peak never falls back by itself, which is why each measured report gets a
// process of its own.
long vmHwmKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // From "VmHWM:   51200 kB" the six characters of the label are cut, the blanks trimmed and
        // the first word, 51200, taken.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// In a fresh process: the report as the command line makes it (rows read as they come, pages
// laid out and written to PDF); prints its time and peak memory, then writes the same pages as
// text for enscript.
int commissionChild(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString pdf = QString::fromLocal8Bit(argv[2]);
    const QString dump = QString::fromLocal8Bit(argv[3]);
    Connection::main().setSettings(test::serverSettings(kBenchDatabase));
    Connection::main().open();
    Session::login().userName = QStringLiteral("ADMIN");
    // Started once the connection is open, so connecting is not counted but running the query is.
    QElapsedTimer timer;
    timer.start();
    ListRows rows = ListRows::query(Connection::main(), commission::listSql(true), commission::listParams(kFrom, kTo));
    qint64 count = 0;
    // Set before printReport() reads the rows. The last call leaves the final number of rows in
    // `count`.
    rows.progress = [&count](qint64 done) { count = done; };
    TextReport report(PageSetup::listReport(QStringLiteral("Relação de Comissão")));
    // The period is written out here as text, so it has to be changed together with kFrom and kTo.
    commission::printReport(
        report, QStringLiteral("Relação de Comissão - MATRIZ"), QStringLiteral("01/01/2020 a 31/12/2030"), rows);
    const double layoutMs = double(timer.nsecsElapsed()) / 1e6;
    report.exportPdf(pdf);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // Printed before the text dump is written, so the dump adds nothing to the time or the peak.
    // commissionSummary() reads these tab-separated fields by position: time, kB, pages, rows,
    // where the pages are kept, layout time.
    std::printf("CHILD\t%.0f\t%ld\t%d\t%lld\t%s\t%.0f\n", ms, vmHwmKb(), report.pageCount(), count,
        report.pagesOnDisk() ? "disk" : "memory", layoutMs);
    std::fflush(stdout);
    QFile file(dump);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Latin1);
    for (int p = 1; p <= report.pageCount(); ++p) {
        if (p > 1)
            out << '\f';
        out << report.pageText(p).join(QLatin1Char('\n'));
    }
    // Flushed first so that a failed write shows in file.error(). A non-zero exit makes runChild()
    // discard the figures.
    out.flush();
    return file.error() == QFile::NoError ? 0 : 1;
}

// In a fresh process: the same report from the commission report window, as "Imprimir [F3]" makes
// it: the window opened, the period typed (the grid reads its first window of rows), the list's
// statement read again from the server as the rows come, laid out and written to PDF; prints its
// time, peak memory, pages and the rows the grid holds.
int commissionWindowChild(int argc, char** argv)
{
    // The form is a widget, so this child needs a QApplication where the other report child does
    // with QGuiApplication.
    QApplication app(argc, argv);
    const QString pdf = QString::fromLocal8Bit(argv[2]);
    Connection::main().setSettings(test::serverSettings(kBenchDatabase));
    Connection::main().open();
    Session::login().userName = QStringLiteral("ADMIN");
    QElapsedTimer timer;
    timer.start();
    TfrmRelacaoComissao form;
    form.show();
    // The boxes are looked up by object name at run time, so these strings must follow the names
    // used in the form.
    for (const auto& [box, date] : { std::pair { "dtpInicio", kFrom }, std::pair { "dtpFim", kTo } }) {
        auto* dateBox = form.findChild<DateBox*>(QLatin1String(box));
        dateBox->setText(date.toString(QStringLiteral("dd/MM/yyyy")));
        dateBox->commit();
    }
    TextReport report(PageSetup::listReport(QStringLiteral("Relação de Comissão")));
    form.buildListReport(report);
    report.exportPdf(pdf);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // Read by position in commissionSummary(), which expects six fields with the tag first.
    std::printf("WINDOW\t%.0f\t%ld\t%d\t%d\t%s\n", ms, vmHwmKb(), report.pageCount(), form.list()->recordCount(),
        qPrintable(form.totalText()));
    std::fflush(stdout);
    return 0;
}

// In a fresh process: enscript + ps2pdf of a text; prints their time and the peak memory of the
// largest of their processes.
int toolsChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QElapsedTimer timer;
    timer.start();
    // Both paths are given, so the default that needs g_dir is not evaluated.
    if (!enscriptToPdf(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])))
        return 1;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    rusage usage {};
    // Covers child processes that have ended and been waited for, and ru_maxrss is the largest of
    // them, not their sum. Called in the benchmark's main process it would also count the report
    // children, hence this separate one.
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("TOOLS\t%.0f\t%ld\n", ms, long(usage.ru_maxrss));
    return 0;
}

QStringList runChild(const QStringList& args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel); // its messages go with ours
    // Starts this same program again, and the first argument selects the mode in main().
    child.start(QCoreApplication::applicationFilePath(), args);
    // Waits without a limit. A crash or a non-zero exit gives an empty list, which callers notice
    // by checking the size and the tag.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::printf("%s failed\n", qPrintable(args.first()));
        return {};
    }
    // The whole standard output becomes the fields, so a child may print nothing there but its one
    // line. Trimming drops the closing newline from the last field.
    return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().split(QLatin1Char('\t'));
}

void commissionSummary()
{
    const int rows = benchRows();
    std::printf("\nRelação de Comissão, %d titles: filling the database...\n", rows);
    // Shows the message before the long fill begins, even when the output goes to a file or a
    // pipe.
    std::fflush(stdout);
    try {
        fillCommissionTitles(rows);
    } catch (const std::exception& e) {
        std::printf("commission report skipped: %s\n", e.what());
        return;
    }
    const QString pdf = tempPath(QStringLiteral("comissao.pdf"));
    const QString dump = tempPath(QStringLiteral("comissao.txt"));
    const QStringList ours = runChild({ QStringLiteral("--commission-child"), pdf, dump });
    if (ours.size() < 7 || ours.first() != QLatin1String("CHILD"))
        return;
    const double ms = ours.at(1).toDouble();
    const double mb = ours.at(2).toDouble() / 1024.0;
    std::printf("Relação de Comissão, %s titles, %s pages (pages kept in %s): read and laid out in %.0f ms, "
                "to PDF %.0f ms in all, peak memory %.0f MB (when every page was kept whole: 54 MB at 10,000 rows, "
                "218 MB at 100,000, 1.84 GB at 1,000,000)\n",
        qPrintable(ours.at(4)), qPrintable(ours.at(3)), qPrintable(ours.at(5)), ours.at(6).toDouble(), ms, mb);
    // The window's "Imprimir [F3]" over the same titles.
    double windowMb = -1;
    // Writes over the PDF of the first child. If this child fails, windowMb stays -1 and only the
    // window's lines are left out.
    const QStringList window = runChild({ QStringLiteral("--commission-window-child"), pdf });
    QFile::remove(pdf);
    if (window.size() >= 6 && window.first() == QLatin1String("WINDOW")) {
        windowMb = window.at(2).toDouble() / 1024.0;
        std::printf("Relação de Comissão window, the whole period: %s pages to PDF in %.0f ms, the grid holding %s "
                    "rows, total %s, peak memory %.0f MB (a grid that held the whole list took 155 MB for its "
                    "100,000 rows alone)\n",
            qPrintable(window.at(3)), window.at(1).toDouble(), qPrintable(window.at(4)), qPrintable(window.at(5)),
            windowMb);
    }
    char a[96], b[96];
    const QString what = QStringLiteral("Relação de Comissão, %L1 linhas").arg(rows);
    // Without the tools memory is still judged, because its limit is a fixed 150 MB. Time has no
    // limit of its own and gets no result line.
    if (!haveEnscript()) {
        std::printf("enscript + ps2pdf comparison skipped: enscript or ghostscript is not installed "
                    "(run scripts/bench-setup)\n");
        bench::result(
            qPrintable(what + QStringLiteral(": memória")), bench::text(a, "%.0f MB", mb), "-", "≤ 150 MB", mb <= 150);
        if (windowMb >= 0)
            bench::result(qPrintable(what + QStringLiteral(", janela: memória")), bench::text(a, "%.0f MB", windowMb),
                "-", "≤ 150 MB", windowMb <= 150);
        return;
    }
    const QStringList tools
        = runChild({ QStringLiteral("--tools-child"), dump, tempPath(QStringLiteral("comissao-enscript.pdf")) });
    QFile::remove(dump);
    QFile::remove(tempPath(QStringLiteral("comissao-enscript.pdf")));
    if (tools.size() < 3 || tools.first() != QLatin1String("TOOLS"))
        return;
    const double toolsMs = tools.at(1).toDouble();
    const double toolsMb = tools.at(2).toDouble() / 1024.0;
    std::printf("enscript + ps2pdf on the same text: %.0f ms, peak memory %.0f MB\n", toolsMs, toolsMb);
    bench::result(qPrintable(what + QStringLiteral(": memória")), bench::text(a, "%.0f MB", mb),
        bench::text(b, "enscript + ps2pdf %.0f MB", toolsMb), "≤ 150 MB", mb <= 150);
    // Our time runs from the query to the finished PDF, while the tools start from text that is
    // already laid out.
    bench::result(qPrintable(what + QStringLiteral(" em PDF")), bench::text(a, "%.1f s", ms / 1000),
        bench::text(b, "enscript + ps2pdf %.1f s", toolsMs / 1000), "≤ enscript + ps2pdf", ms <= toolsMs);

    if (windowMb >= 0)
        bench::result(qPrintable(what + QStringLiteral(", janela: memória")), bench::text(a, "%.0f MB", windowMb),
            bench::text(b, "enscript + ps2pdf %.0f MB", toolsMb), "≤ 150 MB", windowMb <= 150);
}

} // namespace

int main(int argc, char** argv)
{
    // Lets the program run without a display. It has to be set before an application object
    // exists, the children inherit it, and a platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The child modes branch off before the application object and the benchmark library are set
    // up, since each child creates its own application and must print only its result line.
    if (argc == 4 && qstrcmp(argv[1], "--commission-child") == 0)
        return commissionChild(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--commission-window-child") == 0)
        return commissionWindowChild(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--tools-child") == 0)
        return toolsChild(argc, argv);
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    // `dir` outlives all that follows in main(), and its files are removed when main() returns.
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    if (haveEnscript()) {
        // Has to be registered before the run below; the other two register themselves at program
        // start.
        benchmark::RegisterBenchmark("BM_EnscriptPs2pdf10k", BM_EnscriptPs2pdf10k)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    commissionSummary();
    return 0;
}
