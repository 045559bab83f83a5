// The program without a window: the executable itself run as another process would run it, on
// the test database (settings file, user and password as an office's scheduled job has them).
// Imports of a folder of invoices run twice, the commission report and statement as PDF against
// the pages the windows print, the statement mailed, help and wrong command lines.
#include "SmtpTestServer.h"
#include "Fixtures.h"
#include "TestDb.h"
#include "Widgets.h"

#include "cli/AdminCommands.h"
#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
#include "data/Connection.h"
#include "finance/TfrmRelacaoComissao.h"
#include "widgets/DateBox.h"
#include "printing/CommissionReport.h"
#include "printing/TextReport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace lumaro;
using test::ServerTls;
using test::SmtpTestServer;

namespace {

// The codes -1 and -2 are set on this side and are no exit codes of the program: -1 stays when a
// run did not start or was killed at the time limit, -2 marks a crash. The tests expect 0, 1 or 2,
// so both make them fail.
struct Run
{
    int code = -1;
    QString out;
    QString err;
};

QString sample(const char* relative)
{
    return test::sourcePath(QString::fromLatin1(relative));
}

// A page text as the comparison reads it: per line its letters without blanks (the PDF reader
// spaces runs its own way), blank lines dropped, the printing time masked.
QStringList comparable(const QStringList& lines)
{
    // Matches a date followed by a time, as "20/03/2026 14:05:09". A date alone does not match, so
    // the dates of a period or of a title are still compared.
    static const QRegularExpression printed(QStringLiteral("\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d"));
    QStringList out;
    for (QString line : lines) {
        // The mask goes first: the pattern needs the blank between date and time, which the next
        // step takes out.
        line.replace(printed, QStringLiteral("<impresso>"));
        line.remove(QRegularExpression(QStringLiteral("\\s")));
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

// The pages of a PDF as pdftotext reads them.
QList<QStringList> pdfPages(const QString& pdf)
{
    QProcess p;
    // The last argument "-" sends the text to standard output instead of a file. A reader that
    // cannot be started gives an empty list here, so the tests look for pdftotext first and skip
    // without it.
    p.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    p.waitForFinished(30000);
    QList<QStringList> pages;
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // page. It is dropped below together with pages that have no text: a position in the result is
    // not always the page number of the PDF.
    for (const QString& page : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'))) {
        const QStringList lines = comparable(page.split(QLatin1Char('\n')));
        if (!lines.isEmpty())
            pages << lines;
    }
    return pages;
}

// A date typed into a window's box and taken, as leaving the box does.
void setDate(QWidget& form, const char* box, const QString& text)
{
    auto* date = test::child<DateBox>(form, box);
    date->setText(text);
    date->commit();
}

// A golden page file of the windows' tests: "=== página N ===" then the lines.
QList<QStringList> goldenPages(const QString& path)
{
    QFile file(path);
    // A missing golden file gives no pages, which shows as a difference as soon as the window has
    // printed one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> pages;
    QStringList current;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // The header only separates: its number is not read, and the pages count in the order of
        // the file.
        if (line.startsWith(QStringLiteral("=== página"))) {
            // At the first header nothing has been collected yet, so no empty page is put in
            // front. Text before that header would count as a page of its own.
            if (!current.isEmpty())
                pages << comparable(current);
            current.clear();
            continue;
        }
        current << line;
    }
    // No header follows the last page, so it is added after the loop.
    if (!current.isEmpty())
        pages << comparable(current);
    return pages;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one database.
// wrongPasswordIsRefused needs nfentradas still empty, folderImportedTwice counts all its rows,
// and the report tests then replace them with their own titles. A new slot has to fit into that
// order.
class TestCli : public QObject
{
    Q_OBJECT

private:
    // The test's own connection to the database the runs work on, so the checks see what the other
    // process has written.
    Connection& db() { return Connection::main(); }
    QString m_folder; // the work folder of the runs

    // One run of the program from start to end. The password goes in the environment and not among
    // the arguments; its default is the one initTestCase gives to maria, so only a test of a wrong
    // password has to pass one.
    Run lumaro(const QStringList& args, const QByteArray& password = "segredo")
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMARO_PASSWORD"), QString::fromLatin1(password));
        env.remove(QStringLiteral("DISPLAY"));
        // The test process may itself have been started with a platform set; the run must not
        // inherit it, or it would hide that the program asks for a display.
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the program needs no display of its own
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(LUMARO_BINARY), args);
        Run r;
        if (!p.waitForStarted(20000))
            return r;
        // Closes the run's standard input, so a program that reads from it meets the end of input
        // instead of waiting for the time limit.
        p.closeWriteChannel();
        // Two minutes for a whole run. After that it is killed and its output is not collected:
        // the result keeps -1 and empty texts.
        if (!p.waitForFinished(120000)) {
            p.kill();
            return r;
        }
        // QProcess gives a meaningful exit code only after a normal exit, so a crash gets a value
        // of its own.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    int count(const QString& table, const QString& where = QStringLiteral("1=1"), const QVariantList& params = {})
    {
        // Table and condition become part of the SQL text; values belong in params, one for each
        // "?" of the condition. The default condition 1=1 counts the whole table.
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), params).toInt();
    }

private slots:
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("cli"));
        // Comes before the inserts below, which need the tables and columns in place.
        runSchemaUpgrade(db());
        // The settings file the program reads: this database.
        test::writeConnectionSettings(db().settings());

        db().execute(QStringLiteral("INSERT INTO cadperfil (codperfil) VALUES (1)"));
        // The name is given in small letters here and on the command lines, while the imported
        // rows are expected to carry MARIA.
        addUser(QStringLiteral("maria"), 1, QStringLiteral("segredo"));
        db().execute(QStringLiteral("INSERT INTO cadempresa (codempresa, fantasia, Apelido, email, cnpj) VALUES "
                                    "(1, 'LUMARO MAGAZINE', 'MATRIZ', 'contato@lumaro.com.br', '95.425.550/0001-69')"));
        db().execute(QStringLiteral("INSERT INTO cadcontagerencial (codconta, descricao) VALUES (5, 'COMPRA DE MERCADORIAS')"));
        // Account 5 is the one inserted just above. statementPrintedAndMailed later writes its
        // mail server into this same row, codfilial 1.
        db().execute(QStringLiteral("INSERT INTO cadparametos (codfilial, codempresa, contcompramercadoria) VALUES (1, 1, 5)"));
        db().execute(QStringLiteral("INSERT INTO cadprod (codprod, revenda, quota, qtestoque) VALUES (1, 'S', 0, 0)"));
        // The windows of this process print as the command's user.
        Session::login().userName = QStringLiteral("MARIA");
        Session::login().branchName = QStringLiteral("MATRIZ");
        Session::setWorkingBranchCode(QStringLiteral("1"));
    }

    void helpAndWrongCommandLines_data()
    {
        // Each row is a command line, its exit code and a part of the text it must print. Code 2
        // stands for a command line that is wrong in itself; a right one whose work fails ends
        // with 1, as the later tests show.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says"); // on stdout for help, else on stderr
        // Given to the rows so that a missing user is not the error they meet; "sem usuário"
        // leaves it out on purpose.
        const QString user = QStringLiteral("--user=maria");
        QTest::newRow("ajuda") << QStringList { QStringLiteral("--help") } << 0 << "Uso: lumaro [COMANDO]";
        QTest::newRow("ajuda do import") << QStringList { QStringLiteral("help"), QStringLiteral("import") } << 0
                                         << "--percent P";
        QTest::newRow("ajuda pelo comando") << QStringList { QStringLiteral("statement"), QStringLiteral("--help") } << 0
                                            << "--supplier";
        // Asking help for a command that does not exist is an error like any other wrong command
        // line, not a help text with code 0.
        QTest::newRow("comando desconhecido") << QStringList { QStringLiteral("help"), QStringLiteral("vendas") } << 2
                                              << "comando desconhecido: vendas";
        QTest::newRow("sem arquivos") << QStringList { QStringLiteral("import"), QStringLiteral("--percent"), QStringLiteral("2"), user }
                                      << 2 << "informe os arquivos";
        QTest::newRow("arquivo inexistente")
            << QStringList { QStringLiteral("import"), QStringLiteral("/nao/existe.xml"), QStringLiteral("--percent=2"), user } << 2
            << "não encontrado: /nao/existe.xml";
        // The folder exists, so the percentage is the only thing wrong with this line.
        QTest::newRow("percentual") << QStringList { QStringLiteral("import"), sample("tests/br/data"), QStringLiteral("--percent"),
                                           QStringLiteral("dois"), user }
                                    << 2 << "'dois' não é um percentual válido";
        QTest::newRow("sem percentual") << QStringList { QStringLiteral("import"), sample("tests/br/data"), user } << 2
                                        << "falta a opção --percent";
        // The text has the form of a date, but February has no day 31. The other date is valid, so
        // the message has to name --from.
        QTest::newRow("data") << QStringList { QStringLiteral("report"), QStringLiteral("commissions"), QStringLiteral("--from"),
                                     QStringLiteral("31/02/2026"), QStringLiteral("--to=31/03/2026"), QStringLiteral("--pdf=x.pdf"), user }
                              << 2 << "'31/02/2026' não é uma data válida para --from";
        // Both dates are valid by themselves; only their order is wrong, as 01/04 comes after
        // 31/03.
        QTest::newRow("período invertido")
            << QStringList { QStringLiteral("report"), QStringLiteral("commissions"), QStringLiteral("--from=01/04/2026"),
                   QStringLiteral("--to=31/03/2026"), QStringLiteral("--pdf=x.pdf"), user }
            << 2 << "o período começa";
        QTest::newRow("opção desconhecida")
            << QStringList { QStringLiteral("report"), QStringLiteral("commissions"), QStringLiteral("--de=01/01/2026"), user } << 2
            << "opção desconhecida: --de=01/01/2026";
        // --from is the last argument, so nothing follows that could be its value.
        QTest::newRow("valor faltando") << QStringList { QStringLiteral("report"), QStringLiteral("commissions"), QStringLiteral("--from") }
                                        << 2 << "a opção --from pede um valor";
        QTest::newRow("relatório desconhecido")
            << QStringList { QStringLiteral("report"), QStringLiteral("vendas"), QStringLiteral("--from=01/01/2026"),
                   QStringLiteral("--to=31/01/2026"), QStringLiteral("--pdf=x.pdf"), user }
            << 2 << "relatório desconhecido: vendas";
        QTest::newRow("pagos e abertos")
            << QStringList { QStringLiteral("report"), QStringLiteral("commissions"), QStringLiteral("--paid"), QStringLiteral("--open"),
                   QStringLiteral("--from=01/01/2026"), QStringLiteral("--to=31/01/2026"), QStringLiteral("--pdf=x.pdf"), user }
            << 2 << "não os dois";
        // A code that is no number is refused as a wrong command line, with 2. A number that no
        // supplier has, as 999 in statementPrintedAndMailed, ends with 1.
        QTest::newRow("fornecedor") << QStringList { QStringLiteral("statement"), QStringLiteral("--supplier=abc"),
                                           QStringLiteral("--from=01/01/2026"), QStringLiteral("--to=31/01/2026"),
                                           QStringLiteral("--pdf=x.pdf"), user }
                                    << 2 << "'abc' não é um código de fornecedor";
        QTest::newRow("sem usuário") << QStringList { QStringLiteral("report"), QStringLiteral("commissions"), QStringLiteral("--from=01/01/2026"),
                                            QStringLiteral("--to=31/01/2026"), QStringLiteral("--pdf=x.pdf") }
                                     << 2 << "falta a opção --user";
    }
    void helpAndWrongCommandLines()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        const Run r = lumaro(args);
        QCOMPARE(r.code, code);
        // Help that was asked for is output and goes to stdout; complaints go to stderr, where
        // they do not mix with the output a script collects.
        const QString text = code == 0 ? r.out : r.err;
        QVERIFY2(text.contains(says), qPrintable(r.out + r.err));
        // Besides its own message, every refused command line must point to the help.
        if (code == 2)
            QVERIFY2(r.err.contains(QStringLiteral("lumaro help")), qPrintable(r.err));
    }

    void wrongPasswordIsRefused()
    {
        const Run r = lumaro({ QStringLiteral("import"), sample("tests/purchasing/data/brdanfe_with_three_pages.xml"),
                                 QStringLiteral("--percent=2"), QStringLiteral("--user=maria") },
            "errada");
        // The command line is correct and the login fails, so the code is 1 and not 2.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Usuário ou senha inválidos.")), qPrintable(r.err));
        // The password that was tried must not be repeated in the message, which may end up in a
        // job's log.
        QVERIFY(!r.err.contains(QStringLiteral("errada")));
        // Holds only while no earlier test has imported anything, so this slot stays before
        // folderImportedTwice.
        QCOMPARE(count(QStringLiteral("nfentradas")), 0);
    }

    // A folder with two good invoices, the same invoice again under another name, an invoice the
    // file shows cancelled and a file that is no XML: imported twice, the second run finds every
    // invoice present. Then the issuer's cancellation of one of them.
    void folderImportedTwice()
    {
        QTemporaryDir dir;
        const QString threeDups = sample("tests/purchasing/data/brdanfe_with_three_pages.xml");
        // The letters in front of the names fix the order of the files, since the output is
        // checked line by line. The copy c_ has to come after a_ to be the repeated one.
        QVERIFY(QFile::copy(threeDups, dir.filePath(QStringLiteral("a_tres_duplicatas.xml"))));
        QVERIFY(QFile::copy(sample("tests/br/data/brdanfe_nfe_without_ns.xml"), dir.filePath(QStringLiteral("b_sem_cobranca.xml"))));
        QVERIFY(QFile::copy(threeDups, dir.filePath(QStringLiteral("c_repetida.xml"))));
        QVERIFY(QFile::copy(sample("tests/br/data/brnfe_v3_10_cancelada.xml"), dir.filePath(QStringLiteral("d_cancelada.xml"))));
        QFile broken(dir.filePath(QStringLiteral("e_quebrado.xml")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The text breaks off inside a tag, so no XML reader can take it as a whole document.
        broken.write("<nfeProc><NFe><infNFe");
        broken.close();

        // The percentage has a decimal comma, as it is typed in Brazil; the rows are checked below
        // for 2.5. The options are given here with the value as the next argument, in other runs
        // with "=".
        const QStringList args { QStringLiteral("import"), dir.path(), QStringLiteral("--percent"), QStringLiteral("2,5"),
            QStringLiteral("--user"), QStringLiteral("maria") };
        const Run first = lumaro(args);
        QCOMPARE(first.code, 1); // two files refused
        QStringList lines = first.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One line for each of the five files and the summary at the end.
        QCOMPARE(lines.size(), 6);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("importada: a_tres_duplicatas.xml: entrada ")), qPrintable(first.out));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("importada: b_sem_cobranca.xml")), qPrintable(first.out));
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("já lançada: c_repetida.xml")), qPrintable(first.out));
        QVERIFY2(lines.at(3).startsWith(QStringLiteral("recusada: d_cancelada.xml")) && lines.at(3).contains(QStringLiteral("cancelada")),
            qPrintable(first.out));
        QVERIFY2(lines.at(4).startsWith(QStringLiteral("recusada: e_quebrado.xml")), qPrintable(first.out));
        QCOMPARE(lines.at(5), QStringLiteral("2 importada(s), 1 já lançada(s), 2 recusada(s), 0 cancelada(s)."));
        QCOMPARE(count(QStringLiteral("nfentradas")), 2);
        // The rows carry the user of the command line.
        QCOMPARE(count(QStringLiteral("nfentradas"), QStringLiteral("usurent = 'MARIA'")), 2);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'C' AND PercComissao = 2.5")), 5); // 3 duplicatas and 2 invoices
        // Kept to show that the second run adds no title, whatever its kind.
        const int titles = count(QStringLiteral("contaspagar"));

        const Run second = lumaro(args);
        // Still 1: the cancelled invoice and the broken file are refused again, even though
        // nothing else is wrong.
        QCOMPARE(second.code, 1);
        lines = second.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 6);
        // The files a_, b_ and c_: the two that were imported by the first run and the copy.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(lines.at(i).startsWith(QStringLiteral("já lançada: ")), qPrintable(second.out));
        QCOMPARE(lines.at(5), QStringLiteral("0 importada(s), 3 já lançada(s), 2 recusada(s), 0 cancelada(s)."));
        QCOMPARE(count(QStringLiteral("nfentradas")), 2);
        QCOMPARE(count(QStringLiteral("contaspagar")), titles);

        // Only good files: exit code 0.
        const Run good = lumaro({ QStringLiteral("import"), dir.filePath(QStringLiteral("c_repetida.xml")),
            QStringLiteral("--percent=2"), QStringLiteral("--user=maria") });
        // An invoice that is already present is not a refused file, so a job that meets it again
        // does not fail.
        QCOMPARE(good.code, 0);

        // --replace: the invoice entered again in place of its earlier entry, at the new
        // percentage; the other invoice's titles stay as they were.
        const qint64 earlier = db().scalar(QStringLiteral("SELECT numtransent FROM nfentradas WHERE ChaveNFe = ?"),
                                       { test::kThreeDupsKey }).toLongLong();
        // Taken before the replacement, to be compared with the titles that do not belong to the
        // new entry.
        const int others = count(QStringLiteral("contaspagar"), QStringLiteral("numtransent <> ?"), { earlier });
        const Run replaced = lumaro({ QStringLiteral("import"), dir.filePath(QStringLiteral("c_repetida.xml")),
            QStringLiteral("--percent=3"), QStringLiteral("--replace"), QStringLiteral("--user=maria") });
        QCOMPARE(replaced.code, 0);
        QVERIFY2(replaced.out.startsWith(QStringLiteral("importada: c_repetida.xml")), qPrintable(replaced.out));
        const qint64 now = db().scalar(QStringLiteral("SELECT numtransent FROM nfentradas WHERE ChaveNFe = ?"),
                                   { test::kThreeDupsKey }).toLongLong();
        // The replacement is a new entry with its own numtransent, not a change of the old row;
        // the count of 2 below shows that the old one is gone.
        QVERIFY(now != earlier);
        QCOMPARE(count(QStringLiteral("nfentradas")), 2);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("numtransent = ?"), { earlier }), 0);
        // Counts the titles of every tipo of this one invoice, where the 5 above counted only tipo
        // 'C' of both invoices.
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("numtransent = ? AND PercComissao = 3"), { now }), 7);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("numtransent <> ?"), { now }), others);

        // The issuer cancels the three-duplicata invoice: its open titles go.
        const QString key = test::kThreeDupsKey;
        QFile event(dir.filePath(QStringLiteral("f_evento.xml")));
        QVERIFY(event.open(QIODevice::WriteOnly));
        event.write(test::cancellationEvent(key));
        event.close();
        // The event needs no percentage, but import refuses a command line without --percent, so 0
        // is given.
        const Run cancel = lumaro({ QStringLiteral("import"), event.fileName(), QStringLiteral("--percent=0"), QStringLiteral("--user=maria") });
        QCOMPARE(cancel.code, 0);
        QVERIFY2(cancel.out.startsWith(QStringLiteral("cancelada: f_evento.xml: entrada ")), qPrintable(cancel.out));
        // The cancelled entry stays in the table and is only marked.
        QCOMPARE(db().scalar(QStringLiteral("SELECT cancelada FROM nfentradas WHERE ChaveNFe = ?"), { key }).toString(), QStringLiteral("S"));
        const Run again = lumaro({ QStringLiteral("import"), event.fileName(), QStringLiteral("--percent=0"), QStringLiteral("--user=maria") });
        // Reading the same event again is no failure, so a folder that still holds it can be
        // imported once more.
        QCOMPARE(again.code, 0);
        QVERIFY2(again.out.startsWith(QStringLiteral("já cancelada: f_evento.xml")), qPrintable(again.out));

        // An events file that changes nothing (the cancellation was not registered) and one that
        // cannot be read are refused files: the summary counts them.
        QFile rejected(dir.filePath(QStringLiteral("g_rejeitado.xml")));
        QVERIFY(rejected.open(QIODevice::WriteOnly));
        // The replacement works only while the helper writes this exact text. If it no longer did,
        // the file would remain a valid event and the run would answer "já cancelada".
        rejected.write(test::cancellationEvent(key).replace("<cStat>135</cStat>", "<cStat>573</cStat>"));
        rejected.close();
        QFile unreadable(dir.filePath(QStringLiteral("h_evento_sem_chave.xml")));
        QVERIFY(unreadable.open(QIODevice::WriteOnly));
        // Every place where the key stands gets a text far too short to be one.
        unreadable.write(test::cancellationEvent(key).replace(key.toLatin1(), "123"));
        unreadable.close();
        const Run refused = lumaro({ QStringLiteral("import"), rejected.fileName(), unreadable.fileName(),
            QStringLiteral("--percent=0"), QStringLiteral("--user=maria") });
        QCOMPARE(refused.code, 1);
        lines = refused.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // Events are reported as "recusado" and invoices as "recusada", yet both add to the same
        // figure of the summary.
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("recusado: g_rejeitado.xml")), qPrintable(refused.out));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("recusado: h_evento_sem_chave.xml")), qPrintable(refused.out));
        QCOMPARE(lines.at(2), QStringLiteral("0 importada(s), 0 já lançada(s), 2 recusada(s), 0 cancelada(s)."));
    }

    // The report's pages are the window's: the window's page text is its test's golden page,
    // and the command's PDF reads as the PDF of the window's report.
    void commissionReportAsTheWindowPrintsIt_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("golden");
        // The file holds the pages expected from the window for that period and choice; the same
        // values go to the command and to the window.
        QTest::newRow("pagos") << "01/01/2026" << "20/03/2026" << true << "relacao_pagos.txt";
        QTest::newRow("aberto") << "01/01/2026" << "20/03/2026" << false << "relacao_aberto.txt";
        QTest::newRow("duas páginas") << "01/06/2025" << "30/06/2025" << true << "relacao_duas_paginas.txt";
    }
    void commissionReportAsTheWindowPrintsIt()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, paid);
        QFETCH(QString, golden);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils is not installed");
        loadCommissionTitles();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("relacao.pdf"));
        QStringList args { QStringLiteral("report"), QStringLiteral("commissions"), QStringLiteral("--from"), from,
            QStringLiteral("--to=") + to, QStringLiteral("--pdf"), pdf, QStringLiteral("--user=maria") };
        // Paid titles are what the command prints without a choice, so the "pagos" rows also check
        // that default.
        if (!paid)
            args << QStringLiteral("--open");
        const Run r = lumaro(args);
        QVERIFY2(r.code == 0, qPrintable(r.err));

        TfrmRelacaoComissao form;
        setDate(form, "dtpInicio", from);
        setDate(form, "dtpFim", to);
        // The window too starts on the paid titles; only the open ones need a click.
        if (!paid)
            test::child<QRadioButton>(form, "rbAberto")->click();
        TextReport report(PageSetup::listReport(QStringLiteral("Relação de Comissão")));
        form.buildListReport(report);
        QList<QStringList> grid;
        // Pages are numbered from 1.
        for (int p = 1; p <= report.pageCount(); ++p)
            grid << comparable(report.pageText(p));
        // The first of two steps: the window's text against the golden file. The command can be
        // compared only through its PDF, which is done below.
        QCOMPARE(grid, goldenPages(test::sourcePath(QStringLiteral("tests/finance/data/") + golden)));
        const QString windowPdf = dir.filePath(QStringLiteral("janela.pdf"));
        report.exportPdf(windowPdf);
        // Both files go through the same reader, so its way of laying out text affects them alike.
        // The golden text could not be used for this, and the printing times differ but are
        // masked.
        QCOMPARE(pdfPages(pdf), pdfPages(windowPdf));
    }

    // The statement's pages are the window's, and it reaches the supplier's mail server as a PDF.
    void statementPrintedAndMailed()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils is not installed");
        loadCommissionTitles();
        SmtpTestServer server({ ServerTls::None, false, {}, false });
        QVERIFY(server.isReady());
        // The port is known only once the server is up, so the row is written after its start and
        // before the run that reads it. SSL and TLS are off to match ServerTls::None.
        db().execute(QStringLiteral("UPDATE cadparametos SET SMTPMail = '127.0.0.1', PortaEmail = ?, HostEmail = "
                                    "'envio@lumaro.com.br', SSLEmail = 'N', TLSEmail = 'N' WHERE codfilial = 1"),
            { QString::number(server.port()) });
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("extrato.pdf"));
        const Run r = lumaro({ QStringLiteral("statement"), QStringLiteral("--supplier=10"), QStringLiteral("--from=01/01/2026"),
            QStringLiteral("--to=30/04/2026"), QStringLiteral("--pdf"), pdf, QStringLiteral("--mail=vendas@serra.com.br"),
            QStringLiteral("--user=maria") });
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The notice of the mail sent goes to stderr even though the run succeeds.
        QVERIFY2(r.err.contains(QStringLiteral("Extrato enviado para vendas@serra.com.br")), qPrintable(r.err));

        TfrmRelacaoComissao form;
        setDate(form, "dtpInicio", QStringLiteral("01/01/2026"));
        setDate(form, "dtpFim", QStringLiteral("30/04/2026"));
        form.chooseSupplier(10);
        TextReport report(PageSetup::listReport(commission::kStatementTitle));
        form.buildStatementReport(report);
        // The chart may stand on the first page or, where there is one, on the second. Page 2 is
        // asked for only if it exists, and the sum must be exactly one.
        QCOMPARE(report.images(1).size() + (report.pageCount() > 1 ? report.images(2).size() : 0), 1); // the chart
        const QString windowPdf = dir.filePath(QStringLiteral("janela.pdf"));
        report.exportPdf(windowPdf);
        const QList<QStringList> pages = pdfPages(pdf);
        // Without this, two PDFs that could not be read would compare as equal.
        QVERIFY(!pages.isEmpty());
        // The name is written without its blank because comparable() removes blanks from the
        // lines.
        QVERIFY2(pages.constFirst().join(QString()).contains(QStringLiteral("CONFECCOESSERRA")), qPrintable(pages.constFirst().join(QLatin1Char('|'))));
        QCOMPARE(pages, pdfPages(windowPdf));

        server.stop();
        const QList<QJsonObject> messages = server.messages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(test::strings(messages.first().value(QStringLiteral("rcptTos"))), QStringList { QStringLiteral("vendas@serra.com.br") });
        const QJsonArray attachments = messages.first().value(QStringLiteral("attachments")).toArray();
        QCOMPARE(attachments.size(), 1);
        // The attachment carries the file name given to --pdf, without its folder.
        QCOMPARE(attachments.first().toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("extrato.pdf"));

        // An unknown supplier is said, and nothing is written.
        const Run unknown = lumaro({ QStringLiteral("statement"), QStringLiteral("--supplier=999"), QStringLiteral("--from=01/01/2026"),
            QStringLiteral("--to=30/04/2026"), QStringLiteral("--pdf"), dir.filePath(QStringLiteral("nada.pdf")), QStringLiteral("--user=maria") });
        // The command line is well formed and only the database can tell that the supplier is
        // missing, hence 1 and not 2.
        QCOMPARE(unknown.code, 1);
        QVERIFY2(unknown.err.contains(QStringLiteral("O fornecedor 999 não está cadastrado.")), qPrintable(unknown.err));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("nada.pdf"))));
    }

private:
    // The commission titles of the window's report test (its golden pages were printed from them).
    void loadCommissionTitles()
    {
        // Supplier 10 serves as the mark that the titles are loaded. Each report test and each of
        // its data rows calls this, and only the first call does the work, so any of them can also
        // be run alone.
        if (count(QStringLiteral("cadfornec"), QStringLiteral("codfornec = 10")) > 0)
            return;
        // Clears what the import test left behind; its titles would otherwise appear in the
        // reports and change the pages.
        db().execute(QStringLiteral("DELETE FROM contaspagar"));
        db().execute(QStringLiteral("DELETE FROM nfentradas"));
        db().execute(QStringLiteral("DELETE FROM cadcliente"));
        test::insertCommissionTitles(db());
    }
};

// The tests open real windows, so this process needs the application object that the macro
// creates, even though the runs themselves do without a display. The include after it brings in
// the moc code, needed because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"
