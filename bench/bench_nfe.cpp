// NF-e reading: every readable file of the shared sample set read by the reader, beside a bare
// pugixml parse of the same bytes. The reader should cost at most three bare parses. Without the
// sample folder the benchmark is skipped with a message. Needs no database.
#include "Result.h"
#include "data/Errors.h"
#include "purchases/NfeReader.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <pugixml.hpp>
#include <vector>

using namespace lumaro;

namespace {

const QString kSampleFolder = QStringLiteral(LUMARO_NFE_SAMPLES);

// The contents of every sample file the reader accepts (invoices, not the events and the
// deliberately broken files).
std::vector<QByteArray>& samples()
{
    static std::vector<QByteArray> files;
    return files;
}

void loadSamples()
{
    QDirIterator it(kSampleFolder, { QStringLiteral("*.xml") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        try {
            br::readNfeDocuments(data);
            samples().push_back(data);
        } catch (const Error&) { }
    }
}

void readAll()
{
    for (const QByteArray& data : samples())
        benchmark::DoNotOptimize(br::readNfeDocuments(data));
}

void parseAll()
{
    for (const QByteArray& data : samples()) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(data.constData(), size_t(data.size())));
    }
}

void BM_NfeReaderAllSamples(benchmark::State& state)
{
    for (auto _ : state)
        readAll();
    state.SetItemsProcessed(state.iterations() * qint64(samples().size()));
}

void BM_NfeRawPugixmlAllSamples(benchmark::State& state)
{
    for (auto _ : state)
        parseAll();
    state.SetItemsProcessed(state.iterations() * qint64(samples().size()));
}

// Median milliseconds per file over several rounds of the whole set.
template<typename F> double msPerFile(F&& readSet)
{
    constexpr int kRounds = 9;
    constexpr int kSetsPerRound = 20;
    std::vector<double> times;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kSetsPerRound; ++i)
            readSet();
        times.push_back(double(t.nsecsElapsed()) / 1e6 / kSetsPerRound / double(samples().size()));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void printSummary()
{
    const double reader = msPerFile(readAll);
    const double raw = msPerFile(parseAll);
    std::printf("\nnfe reader: %.3f ms per file (raw pugixml parse %.3f ms, %.1fx; goal <= 3x) over %zu files\n",
        reader, raw, reader / raw, samples().size());
    char a[96], b[96];
    bench::result("leitura NF-e, por arquivo", bench::text(a, "%.3f ms", reader), bench::text(b, "pugixml %.3f ms", raw),
        "<= 3x", reader <= 3 * raw);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    loadSamples();
    if (samples().empty()) {
        std::printf("nfe reader: skipped, no readable NF-e sample in %s\n", qPrintable(kSampleFolder));
        benchmark::Shutdown();
        return 0;
    }
    benchmark::RegisterBenchmark("BM_NfeReaderAllSamples", BM_NfeReaderAllSamples)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_NfeRawPugixmlAllSamples", BM_NfeRawPugixmlAllSamples)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
