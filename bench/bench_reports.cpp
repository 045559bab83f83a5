// Text reports: a 10,000-row list report laid out on the grid and written to PDF, compared with
// enscript + ps2pdf turning the same text (the page dumps) into a PDF. The comparison needs the
// enscript and ghostscript packages (scripts/bench-setup installs them); without them it is
// skipped with a message. Needs no database.
#include "Result.h"
#include "printing/ListReport.h"
#include "printing/TextReport.h"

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
#include <vector>

using namespace lumaro;

namespace {

constexpr int kRows = 10000;
QTemporaryDir* g_dir = nullptr;

QString tempPath(const QString& name)
{
    return QDir(g_dir->path()).filePath(name);
}


void layOutAndWritePdf()
{
    TextReport report(PageSetup::listReport(QStringLiteral("Contas a Pagar")));
    printListReport(report, sampleLayout(), sampleRows(kRows));
    report.exportPdf(tempPath(QStringLiteral("lumaro.pdf")));
}

// The same pages as plain text, one form feed between pages: what enscript gets.
QString writeDumpText()
{
    TextReport report(PageSetup::listReport(QStringLiteral("Contas a Pagar")));
    printListReport(report, sampleLayout(), sampleRows(kRows));
    const QString path = tempPath(QStringLiteral("report.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Latin1);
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

bool enscriptToPdf(const QString& text)
{
    const QString ps = tempPath(QStringLiteral("enscript.ps"));
    QProcess enscript;
    enscript.start(QStringLiteral("enscript"),
        { QStringLiteral("--quiet"), QStringLiteral("--no-header"), QStringLiteral("--media=A4"),
            QStringLiteral("--font=Courier@9.5"), QStringLiteral("--baselineskip=-0.5"),
            QStringLiteral("--margins=14:14:14:14"), QStringLiteral("--encoding=latin1"),
            QStringLiteral("--output=") + ps, text });
    if (!enscript.waitForFinished(600000) || enscript.exitCode() != 0)
        return false;
    QProcess ps2pdf;
    ps2pdf.start(
        QStringLiteral("ps2pdf"), { QStringLiteral("-sPAPERSIZE=a4"), ps, tempPath(QStringLiteral("enscript.pdf")) });
    return ps2pdf.waitForFinished(600000) && ps2pdf.exitCode() == 0;
}

void BM_ListReport10kToPdf(benchmark::State& state)
{
    for (auto _ : state)
        layOutAndWritePdf();
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ListReport10kToPdf)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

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
    const QString text = writeDumpText();
    for (auto _ : state) {
        if (!enscriptToPdf(text))
            state.SkipWithError("enscript + ps2pdf failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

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
    const double theirs = medianMs([&] { ok = enscriptToPdf(text) && ok; });
    if (!ok) {
        std::printf("enscript + ps2pdf comparison skipped: the tools failed\n");
        return;
    }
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    if (haveEnscript()) {
        benchmark::RegisterBenchmark("BM_EnscriptPs2pdf10k", BM_EnscriptPs2pdf10k)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
