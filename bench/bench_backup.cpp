// The copies of the database over a database of years: LUMARO_BENCH_ROWS suppliers (100,000
// unless told) with their search index, and ten titles per supplier (1,000,000), beside what an
// administrator would type by hand, in the same run:
//   - lumaro's copy (mariadb-dump | zstd, in pieces at once on a machine with the processors for
//     it, the figures of every table counted in the dump's snapshot, the manifest, zstd reading it
//     back, the SHA-256s, the register) against
//     `mariadb-dump --single-transaction --routines --triggers --events | zstd` alone;
//   - lumaro's restore (the SHA-256s, zstd -d | mariadb, a copy's pieces at once, every table
//     counted and checksummed against the copy) against `zstd -dc copy | mariadb` alone.
// Each copy's stages are printed with their times.
// Goal: each at most 1.1 times its baseline. The restores and the baseline load the same copy.
#include "Result.h"
#include "SupplierData.h"
#include "TestDb.h"

#include "backup/Backup.h"
#include "core/SchemaUpgrade.h"
#include "data/Connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>
#include <benchmark/benchmark.h>

using namespace lumaro;

namespace {

// The measured source, the database lumaro restores into, and the one restored by hand. All three
// are dropped during a run, so whatever a server holds under these names is lost. They are joined
// into SQL unquoted and must remain plain identifiers.
const QString kDatabase = QStringLiteral("lumaro_bench_backup");
const QString kRestored = QStringLiteral("lumaro_bench_backup_copia");
const QString kPlain = QStringLiteral("lumaro_bench_backup_manual");

Connection& db()
{
    return Connection::main();
}

// Rebuilds the source from nothing. The order matters: the database must exist before the main
// connection is pointed at it, and the schema must be there before the rows.
void fillDatabase(int suppliers)
{
    {
        // A separate connection that does not name kDatabase, which may not exist yet; it closes
        // with this block.
        Connection admin(QStringLiteral("bench-admin"));
        admin.setSettings(test::serverSettings());
        admin.execute(QStringLiteral("drop database if exists ") + kDatabase);
        admin.execute(QStringLiteral("create database ") + kDatabase + QStringLiteral(" character set utf8mb4 collate utf8mb4_general_ci"));
    }
    db().setSettings(test::serverSettings(kDatabase));
    test::runScript(db(), QStringLiteral("db/schema.sql"));
    bench::fillSuppliers(db(), suppliers);
    installSearchIndex(db());
    // Ten titles per supplier: commissions and instalments of entries over the years, some settled.
    const int titles = suppliers * 10;
    // Each statement inserts at most 100,000 titles. 25,000 suppliers give 250,000 titles in three
    // ranges: 1 to 100000, 100001 to 200000 and 200001 to 250000, the last one cut by qMin.
    for (int from = 1; from <= titles; from += 100000) {
        const int to = qMin(titles, from + 99999);
        // Every column derives from seq, so the same count gives the same rows. Four consecutive
        // numbers share a note: seq 12 to 15 are 3/1 to 3/4. With 100,000 suppliers, seq 12 is
        // type C for supplier 13, worth 101.71 with a commission of 2.54, and both are settled
        // because 12 divides by 3 and by 12. Keep the space after each modulo sign: arg() would
        // take a % directly followed by a digit for a place marker.
        db().execute(QStringLiteral(
            "insert into contaspagar (tipo, codfornec, codcli, codconta, numnota, dtemissaonf, Duplicata, historico, "
            "dtlancamento, dtvencimento, dtpagamento, dtpgtocomiss, valor, vlpago, PercComissao, VlComissao, CodFilial, "
            "DocRecebido, liberado, codusur, CodUsuario, nomeusur, Usuario, numtransent) "
            "select if(seq % 4 = 0, 'C', 'A'), 1 + seq % ?, 1 + seq % 5000, 1, seq div 4, "
            "date '2016-01-01' + interval (seq % 3650) day, concat(seq div 4, '/', 1 + seq % 4), "
            "concat('COMISSÃO REF:', seq div 4, ', DO VALOR DA NOTA'), date '2016-01-01' + interval (seq % 3650) day, "
            "date '2016-02-01' + interval (seq % 3650) day, if(seq % 3 = 0, date '2016-02-05' + interval (seq % 3650) day, null), "
            "if(seq % 12 = 0, date '2016-02-05' + interval (seq % 3650) day, null), round(100 + (seq % 99991) / 7, 2), "
            "if(seq % 3 = 0, round(100 + (seq % 99991) / 7, 2), null), 2.5, round((100 + (seq % 99991) / 7) * 0.025, 2), 1, "
            "'S', 'S', 1, 1, 'ADMIN', 'ADMIN', seq div 4 from seq_%1_to_%2")
                         .arg(from)
                         .arg(to),
            { suppliers });
    }
}

// Writes the connection settings to an option file, which keeps the password off the command line,
// and returns the argument that names it. The client programs accept that argument only in first
// place. The caller's QTemporaryFile owns the file and must outlive every process that reads it.
QString optionFile(QTemporaryFile& file)
{
    const ConnectionSettings s = db().settings();
    file.setFileTemplate(QDir(QDir::tempPath()).filePath(QStringLiteral("bench-XXXXXX.cnf")));
    file.open();
    QByteArray text = "[client]\nuser=" + s.user.toUtf8() + "\npassword=\"" + s.password.toUtf8() + "\"\n";
    // The protocol is stated because the client would otherwise use a socket when the host is
    // localhost.
    text += s.socket.isEmpty() ? "host=" + s.host.toUtf8() + "\nport=" + QByteArray::number(s.port) + "\nprotocol=TCP\n"
                               : "socket=" + s.socket.toUtf8() + "\nprotocol=SOCKET\n";
    file.write(text);
    // Closing flushes the text for the child processes; the file itself stays until the
    // QTemporaryFile is destroyed.
    file.close();
    return QStringLiteral("--defaults-extra-file=") + file.fileName();
}

// a | b > output (when given), as a shell runs it; milliseconds.
double pipe(const QString& a, const QStringList& aArgs, const QString& b, const QStringList& bArgs, const QString& output = {})
{
    // The time runs from before either program starts until both have ended.
    QElapsedTimer t;
    t.start();
    QProcess first;
    QProcess second;
    // The redirections must be set before the processes start; later changes would not reach them.
    first.setStandardOutputProcess(&second);
    if (!output.isEmpty())
        second.setStandardOutputFile(output);
    second.start(b, bArgs);
    first.start(a, aArgs);
    // -1 waits without limit; the default of 30 seconds would give up on a long dump or restore.
    first.waitForFinished(-1);
    second.waitForFinished(-1);
    // A failure on either side counts, whereas a shell by default reports only the last program of
    // a pipe.
    if (first.exitCode() != 0 || second.exitCode() != 0)
        throw Error(QStringLiteral("%1 | %2 falhou: %3 %4").arg(a, b, QString::fromLocal8Bit(first.readAllStandardError()),
            QString::fromLocal8Bit(second.readAllStandardError())));
    return double(t.nsecsElapsed()) / 1e6;
}

void dropDatabase(const QString& name)
{
    db().execute(QStringLiteral("drop database if exists ") + name);
}

void BM_BackupAndRestore(benchmark::State& state)
{
    const int suppliers = bench::rows(100000);
    QElapsedTimer fill;
    fill.start();
    fillDatabase(suppliers);
    const qint64 rows = db().scalar(QStringLiteral("select (select count(*) from contaspagar) + (select count(*) from cadfornec) + "
                                                   "(select count(*) from cadfornec_busca)"))
                            .toLongLong();
    std::printf("banco de %d fornecedores, %d títulos, %lld linhas nas três tabelas maiores, preparado em %.0f s\n", suppliers,
        suppliers * 10, rows, double(fill.elapsed()) / 1000);

    backup::Options options = backup::Options::fromSettings();
    options.folder = QDir(test::testTempDir()).filePath(QStringLiteral("bench-copias"));
    QDir(options.folder).removeRecursively();
    QTemporaryFile cnf;
    const QString defaults = optionFile(cnf);
    const QString plainCopy = QDir(test::testTempDir()).filePath(QStringLiteral("manual.sql.zst"));

    double oursCopy = 1e300, plainDump = 1e300, oursRestore = 0, plainRestore = 0, figuresAlone = 0;
    QString copyPath;
    qint64 copyBytes = 0;
    for (auto _ : state) {
        // Two rounds of the copy, taking turns; the best of each.
        for (int round = 0; round < 2; ++round) {
            plainDump = qMin(plainDump,
                pipe(QStringLiteral("mariadb-dump"),
                    { defaults, QStringLiteral("--single-transaction"), QStringLiteral("--routines"), QStringLiteral("--triggers"),
                        QStringLiteral("--events"), kDatabase },
                    QStringLiteral("zstd"), { QStringLiteral("-q"), QStringLiteral("-c") }, plainCopy));
            QElapsedTimer t;
            t.start();
            QStringList stages;
            QString stage;
            qint64 stageStart = 0;
            const auto said = [&](const backup::Progress& p) {
                if (p.stage == stage)
                    return;
                if (!stage.isEmpty())
                    stages << QStringLiteral("%1 %2 s").arg(stage).arg(double(t.elapsed() - stageStart) / 1000, 0, 'f', 1);
                stage = p.stage;
                stageStart = t.elapsed();
            };
            const backup::MadeCopy made = backup::makeCopy(db(), options, said);
            said({ QStringLiteral("fim"), 0 });
            const double took = double(t.nsecsElapsed()) / 1e6;
            std::printf("cópia %d: %.1f s (%s)\n", round + 1, took / 1000, qPrintable(stages.join(QStringLiteral(", "))));
            oursCopy = qMin(oursCopy, took);
            copyPath = made.path;
            copyBytes = made.bytes;
            QThread::sleep(1); // the next copy's name has another second
        }
        // What the copy adds to the dump: a second read of every table, for the figures.
        QElapsedTimer alone;
        alone.start();
        backup::tableFigures(db(), kDatabase);
        figuresAlone = double(alone.nsecsElapsed()) / 1e6;
        // The restores of the same copy: by hand first, then lumaro's.
        dropDatabase(kPlain);
        db().execute(QStringLiteral("create database ") + kPlain + QStringLiteral(" character set utf8mb4 collate utf8mb4_general_ci"));
        plainRestore = pipe(QStringLiteral("zstd"), { QStringLiteral("-q"), QStringLiteral("-d"), QStringLiteral("-c"), copyPath },
            QStringLiteral("mariadb"), { defaults, kPlain });
        dropDatabase(kPlain);
        dropDatabase(kRestored);
        QElapsedTimer t;
        t.start();
        const backup::Comparison c = backup::restore(db(), copyPath, kRestored, options, false);
        oursRestore = double(t.nsecsElapsed()) / 1e6;
        if (!c.ok())
            state.SkipWithError(qPrintable(c.differences.join(QStringLiteral("; "))));
        dropDatabase(kRestored);
    }
    state.counters["copia_ms"] = oursCopy;
    state.counters["dump_zstd_ms"] = plainDump;
    state.counters["restauracao_ms"] = oursRestore;
    state.counters["manual_ms"] = plainRestore;
    state.counters["contagens_ms"] = figuresAlone;

    std::printf("cópia %.1f s (%s bytes), mariadb-dump | zstd %.1f s (%.2f×); restauração com a conferência %.1f s, "
                "zstd -dc | mariadb %.1f s (%.2f×)\n",
        oursCopy / 1000, bench::count(copyBytes).c_str(), plainDump / 1000, oursCopy / plainDump, oursRestore / 1000,
        plainRestore / 1000, oursRestore / plainRestore);
    std::printf("as contagens e o CHECKSUM TABLE de todas as tabelas, sozinhos: %.1f s\n", figuresAlone / 1000);
    char a[96], b[96], g[96];
    const std::string size = bench::count(suppliers) + " fornecedores, " + bench::count(qint64(suppliers) * 10) + " títulos";
    bench::result(("cópia de segurança, " + size).c_str(), bench::text(a, "%.1f s", oursCopy / 1000),
        bench::text(b, "mariadb-dump | zstd %.1f s", plainDump / 1000), bench::text(g, "<= 1,1x (%.2fx)", oursCopy / plainDump),
        oursCopy <= 1.1 * plainDump);
    bench::result(("restauração conferida, " + size).c_str(), bench::text(a, "%.1f s", oursRestore / 1000),
        bench::text(b, "zstd -dc | mariadb %.1f s", plainRestore / 1000),
        bench::text(g, "<= 1,1x (%.2fx)", oursRestore / plainRestore), oursRestore <= 1.1 * plainRestore);
    dropDatabase(kDatabase);
}
BENCHMARK(BM_BackupAndRestore)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before the benchmark runs, so that code reading LUMARO_CONFIG finds the file in the test
    // directory.
    qputenv("LUMARO_CONFIG", QDir(test::testTempDir()).filePath(QStringLiteral("lumaro.ini")).toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
