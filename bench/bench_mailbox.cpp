// The office mailbox as a source of the import: 1,000 messages of one invoice each, put in a real
// IMAP server on loopback (dovecot, TLS) beforehand, captured and imported in one run (each
// message fetched, taken apart, its XML imported as its own entry, the message moved), beside the
// same 1,000 files imported from a folder as `lumaro import` does it, in the same run on the same
// database (the entries of one pass removed before the other, so both enter new invoices).
// Goal: the mailbox path takes at most 1.5 times the folder path.
//
// Needs the test server of scripts/test (LUMARO_TEST_DB_*) and dovecot; run with scripts/bench.
#include "Fixtures.h"
#include "ImapTestServer.h"
#include "Result.h"
#include "TestDb.h"

#include "core/LoginState.h"
#include "data/Connection.h"
#include "mailbox/MailCapture.h"
#include "purchases/NfeImport.h"
#include "purchases/NfeReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace lumaro;

namespace {

constexpr int kMessages = 1000;

nfeimport::Options importOptions()
{
    nfeimport::Options options;
    options.percent = 2;
    options.account = 5;
    return options;
}

QByteArray message(int number, const QByteArray& xml)
{
    QByteArray encoded = xml.toBase64();
    QByteArray lines;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        lines += encoded.mid(i, 76) + "\r\n";
    return "From: Vendas <vendas@fornecedor.com.br>\r\nTo: nfe@escritorio.com.br\r\nSubject: NF-e "
        + QByteArray::number(number)
        + "\r\nDate: Mon, 14 Dec 2026 10:00:00 -0300\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nSegue a nota.\r\n"
          "--b\r\nContent-Type: application/xml\r\nContent-Disposition: attachment; filename=\"nfe"
        + QByteArray::number(number) + ".xml\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + lines + "--b--\r\n";
}

// The folder as `lumaro import` reads it: each file's kind, then its import. Seconds, or -1.
double importFolder(Connection& db, const QString& folder)
{
    QElapsedTimer t;
    t.start();
    for (const QString& path : nfeimport::filesToImport({ folder })) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && br::nfeFileKind(file.readAll()) == br::NfeFileKind::Events)
            return -1;
        file.close();
        const nfeimport::FileOutcome o
            = nfeimport::importFileAsEntry(db, path, importOptions(), Session::login(), Session::now(), true);
        if (o.status != nfeimport::FileOutcome::Status::Imported) {
            std::printf("mailbox bench: %s not imported: %s\n", qPrintable(path), qPrintable(o.reason));
            return -1;
        }
    }
    return double(t.nsecsElapsed()) / 1e9;
}

void forget(Connection& db)
{
    db.execute(QStringLiteral("delete from contaspagar"));
    db.execute(QStringLiteral("delete from nfentradas"));
}

void BM_MailboxCapture(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Connection::main().isOpen());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    test::useFreshDatabase(QStringLiteral("bench_mailbox"));
    Connection& db = Connection::main();
    db.execute(QStringLiteral("insert into cadcontagerencial (codconta, descricao) values (5, 'COMPRA DE MERCADORIAS')"));
    db.execute(QStringLiteral("insert into cadparametos (codfilial, contcompramercadoria) values (1, 5)"));
    Session::login().userName = QStringLiteral("BENCH");
    Session::login().userCode = QStringLiteral("1");

    QFile source(test::sourcePath(QStringLiteral("tests/purchasing/data/brdanfe_with_three_pages.xml")));
    if (!source.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray sample = source.readAll();
    test::ImapTestServer server({ QStringLiteral("bench") });
    if (!server.isReady()) {
        std::printf("mailbox bench: dovecot did not start\n%s\n", qPrintable(server.log()));
        return 1;
    }
    QTemporaryDir dir;
    for (int n = 1; n <= kMessages; ++n) {
        const QByteArray xml = test::numberedInvoice(sample, n);
        QFile out(dir.filePath(QStringLiteral("nfe%1.xml").arg(n, 4, 10, QLatin1Char('0'))));
        if (!out.open(QIODevice::WriteOnly) || out.write(xml) < 0 || !server.append(QStringLiteral("bench"), message(n, xml)))
            return 1;
    }
    // The customer and the supplier known to both passes.
    {
        QTemporaryDir warm;
        QFile out(warm.filePath(QStringLiteral("nfe.xml")));
        if (!out.open(QIODevice::WriteOnly) || out.write(test::numberedInvoice(sample, 99999)) < 0)
            return 1;
        out.close();
        if (importFolder(db, warm.path()) < 0)
            return 1;
        forget(db);
    }

    const double folder = importFolder(db, dir.path());
    if (folder < 0)
        return 1;
    forget(db);

    MailboxSettings settings;
    settings.url = server.url();
    settings.user = QStringLiteral("bench");
    settings.password = test::kImapPassword;
    settings.caFile = server.caFile();
    settings.maxMessages = kMessages;
    QElapsedTimer t;
    t.start();
    const mailcapture::Run run = mailcapture::capture(db, settings, importOptions(), Session::login(), true);
    const double mailbox = double(t.nsecsElapsed()) / 1e9;
    const int imported = run.count(mailcapture::FileResult::Status::Imported);
    if (!run.ok() || imported != kMessages || server.count(QStringLiteral("bench"), QStringLiteral("NFe-Importadas")) != kMessages) {
        std::printf("mailbox bench: %d of %d imported; %s\n", imported, kMessages, qPrintable(run.failure));
        return 1;
    }

    benchmark::RegisterBenchmark("BM_MailboxCapture", BM_MailboxCapture)->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nmailbox capture: %d messages in %.1f s (%.1f ms each: fetched, taken apart, imported, moved); "
                "the same files from a folder %.1f s (%.1f ms each); %.2fx\n",
        kMessages, mailbox, mailbox * 1000 / kMessages, folder, folder * 1000 / kMessages, mailbox / folder);
    char a[96], b[96];
    bench::result("caixa postal, 1.000 mensagens importadas", bench::text(a, "%.1f s", mailbox),
        bench::text(b, "os mesmos arquivos de uma pasta: %.1f s", folder), "<= 1,5x", mailbox <= 1.5 * folder);
    return 0;
}
