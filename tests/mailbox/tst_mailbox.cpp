// The office mailbox as a source of the NF-e import, against a real IMAP server (dovecot on
// loopback, TLS with a certificate made for the test): messages put in the mailbox as suppliers
// send them, captured by the service and by the command line, and the database and the
// mailbox's folders read after.
#include "Fixtures.h"
#include "ImapTestServer.h"
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "cli/AdminCommands.h"
#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
#include "core/Settings.h"
#include "data/Connection.h"
#include "mailbox/ImapMailbox.h"
#include "mailbox/MailAttachments.h"
#include "mailbox/MailCapture.h"
#include "purchasing/TfrmEntMercadoria.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <zip.h>

using namespace lumaro;
using mailcapture::FileResult;
using mailcapture::MessageResult;

namespace {

// settingsFor() sets no folder names, so these two have to match the names the capture uses by
// itself; folders() counts messages by them.
const QString kDone = QStringLiteral("NFe-Importadas");
const QString kRefused = QStringLiteral("NFe-Recusadas");

// The sample every numbered invoice is made from. A file that can't be opened gives an empty
// array, not an error, so it shows only later, in the tests that expect an import.
QByteArray sampleInvoice()
{
    QFile f(test::sourcePath(QStringLiteral("tests/purchasing/data/brdanfe_with_three_pages.xml")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Invoice `number` of the sample (its own access key).
QByteArray invoice(int number)
{
    return test::numberedInvoice(sampleInvoice(), number);
}

// A key is 44 digits: the 27 fixed ones here and the number padded with zeros to 17, so 101 ends
// in 00000000000000101. It has to agree with the key test::numberedInvoice() writes in the XML,
// because the tests look for entries by it.
QString keyOf(int number)
{
    return QStringLiteral("351501620132940001435500100%1").arg(number, 17, 10, QLatin1Char('0'));
}

// MIME allows 76 characters to a line of base64. 100 bytes become 136 characters, so a line of 76
// and one of 60. Each line, the last too, ends in CRLF, and message() counts on that to start its
// next boundary on a new line.
QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

// A line feed becomes a hard CRLF break. Other control characters, "=" and bytes above 126 become
// "=XX", so a carriage return before a line feed goes out as "=0D" and then the break.
QByteArray quotedPrintable(const QByteArray& data)
{
    QByteArray out;
    int column = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const uchar c = uchar(data.at(i));
        if (c == '\n') {
            out += "\r\n";
            column = 0;
            continue;
        }
        // The hex digits are padded to two and in capitals: a tab is "=09", the byte 0xBA is
        // "=BA".
        QByteArray piece = (c == '=' || c < 32 || c > 126) ? "=" + QByteArray::number(c, 16).toUpper().rightJustified(2, '0')
                                                           : QByteArray(1, char(c));
        // Text stops at column 75 so that the "=" of the soft break is at most the 76th character.
        // The piece moves whole to the next line: at column 74 an escape of three characters would
        // reach 77, so the break comes first and the escape is never split.
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += int(piece.size());
    }
    return out;
}

// One body part for message(). With neither flag set the data goes out in base64; asIs wins over
// quotedPrintable when both are set.
struct Part
{
    QByteArray type;        // Content-Type
    QByteArray disposition; // Content-Disposition, whole
    QByteArray data;
    bool quotedPrintable = false;
    bool asIs = false; // 7bit: a forwarded message
};

// The name is pasted between the quotes as it is, with no escaping or encoding. Tests of encoded
// names build their Part by hand instead.
Part attachment(const QByteArray& fileName, const QByteArray& data, const QByteArray& type = "application/xml")
{
    return Part { type, "attachment; filename=\"" + fileName + "\"", data, false };
}

// The subject and the part headers go in unencoded. An empty list gives a mail with only the line
// of text, which messagesWithoutXmlStay() uses.
QByteArray message(const QByteArray& subject, const QList<Part>& parts)
{
    // Sender and date are fixed because tests compare them: oneXmlAttachment() checks the sender,
    // and commandLine() expects both, the date printed as 14/12/2026.
    QByteArray m = "From: Vendas <vendas@fornecedor.com.br>\r\n"
                   "To: nfe@escritorio.com.br\r\n"
                   "Subject: " + subject + "\r\n"
                   "Date: Mon, 14 Dec 2026 10:00:00 -0300\r\n"
                   "MIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"=_limite_\"\r\n\r\n"
                   "--=_limite_\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSegue a nota fiscal.\r\n";
    for (const Part& p : parts) {
        // A boundary counts only at the start of a line. base64Lines() ends in CRLF and a
        // forwarded message() does too, but quotedPrintable() may stop in the middle of a line, so
        // only that case gets a CRLF added.
        m += "--=_limite_\r\nContent-Type: " + p.type + "\r\nContent-Disposition: " + p.disposition
            + "\r\nContent-Transfer-Encoding: " + (p.asIs ? "7bit" : p.quotedPrintable ? "quoted-printable" : "base64")
            + "\r\n\r\n" + (p.asIs ? p.data : p.quotedPrintable ? quotedPrintable(p.data) + "\r\n" : base64Lines(p.data));
    }
    return m + "--=_limite_--\r\n";
}

// A zip with the files, as libzip writes it.
QByteArray zipOf(const QList<QPair<QByteArray, QByteArray>>& files)
{
    // The archive is written to a temporary folder, which goes away with this object after the
    // bytes have been read back.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("a.zip")));
    int error = 0;
    zip_t* z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return {};
    for (const auto& [name, data] : files) {
        // The last argument, 0, leaves the buffer with the caller: libzip keeps only a pointer and
        // reads the data in zip_close(). The list must therefore stay alive and unchanged until
        // then, which the reference parameter gives.
        zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        zip_file_add(z, name.constData(), s, ZIP_FL_ENC_UTF_8);
    }
    // Entries are compressed and written only here, so the file has to be read after this call.
    zip_close(z);
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Enough to pass for an attached DANFE; what the tests need of it is that it holds no XML of an
// invoice.
QByteArray pdf()
{
    return "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
}

} // namespace

// The tests share one server and one database, and nothing is cleared between them. What keeps
// them apart is a mailbox user for each test, so folder counts don't mix, and a range of invoice
// numbers for each (101, 201 to 207, 301 and so on). A number used again elsewhere would come back
// as AlreadyPresent instead of Imported. Qt Test runs the slots in the order they are declared,
// after initTestCase().
class TestMailbox : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::ImapTestServer> m_server;
    // The account and commission percentage of captures made through capture(). The command line
    // and the window get their percentage in their own way, which is why their tests can count
    // titles by it.
    nfeimport::Options m_options;

    Connection& db() { return Connection::main(); }
    // Table and condition are put into the SQL text, so values belong in params, bound to the "?"
    // marks. Without a condition the whole table is counted.
    int count(const QString& table, const QString& where = QStringLiteral("1=1"), const QVariantList& params = {})
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), params).toInt();
    }
    // 1 means entered once, 0 never entered; 2 would show an invoice entered twice.
    int entriesOf(int number) { return count(QStringLiteral("nfentradas"), QStringLiteral("ChaveNFe = ?"), { keyOf(number) }); }

    // Each call reads the URL and the certificate file from the server again, so settings made
    // after a restart are current. The short timeouts, the first in milliseconds and the second in
    // seconds, keep a test on a stopped server from waiting long.
    MailboxSettings settingsFor(const QString& user, const QString& password = test::kImapPassword)
    {
        MailboxSettings s;
        s.url = m_server->url();
        s.user = user;
        s.password = password;
        s.caFile = m_server->caFile();
        s.connectTimeoutMs = 5000;
        s.idleTimeoutSeconds = 10;
        return s;
    }
    mailcapture::Run capture(const MailboxSettings& settings, const mailcapture::Hooks& hooks = {})
    {
        return mailcapture::capture(db(), settings, m_options, Session::login(), true, hooks);
    }
    mailcapture::Run capture(const QString& user) { return capture(settingsFor(user)); }
    // Where the user's messages are: INBOX, done, refused.
    QList<int> folders(const QString& user)
    {
        // A folder that doesn't exist counts as -1, as wrongPassword() shows. The tests expect 0
        // for an unused folder after a run that logged in, even when nothing was moved.
        return { m_server->count(user, QStringLiteral("INBOX")), m_server->count(user, kDone), m_server->count(user, kRefused) };
    }

private slots:
    // Order matters here: the schema has to exist before the rows, and the rows before the
    // captures that use them. Account 5 is the same in the chart of accounts, in the parameters
    // and in m_options, and the user's password is the one commandLine() hands to the program.
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("mailbox"));
        runSchemaUpgrade(db());
        test::writeConnectionSettings(db().settings());
        db().execute(QStringLiteral("INSERT INTO cadperfil (codperfil) VALUES (1)"));
        addUser(QStringLiteral("maria"), 1, QStringLiteral("segredo"));
        db().execute(QStringLiteral("INSERT INTO cadempresa (codempresa, fantasia, Apelido, cnpj) VALUES "
                                    "(1, 'LUMARO MAGAZINE', 'MATRIZ', '95.425.550/0001-69')"));
        db().execute(QStringLiteral("INSERT INTO cadcontagerencial (codconta, descricao) VALUES (5, 'COMPRA DE MERCADORIAS')"));
        db().execute(QStringLiteral("INSERT INTO cadparametos (codfilial, codempresa, contcompramercadoria) VALUES (1, 1, 5)"));
        Session::login().userName = QStringLiteral("MARIA");
        m_options.account = 5;
        m_options.percent = 2;

        // Each name is a mailbox on the server. A new test that needs a mailbox of its own adds
        // its user here.
        m_server = std::make_unique<test::ImapTestServer>(QStringList { QStringLiteral("um"), QStringLiteral("zip"),
            QStringLiteral("nomes"), QStringLiteral("duas"), QStringLiteral("pdf"), QStringLiteral("ruim"),
            QStringLiteral("evento"), QStringLiteral("senha"), QStringLiteral("queda"), QStringLiteral("bombas"),
            QStringLiteral("cli"), QStringLiteral("starttls"), QStringLiteral("janela") });
        // When this fails Qt Test runs none of the tests, and the server's log is printed as the
        // reason.
        QVERIFY2(m_server->isReady(), qPrintable(m_server->log()));
    }

    // Folder names travel in IMAP's modified UTF-7: printable ASCII stays, the rest goes as UTF-16
    // in base64 between "&" and "-".
    void folderNamesAreWrittenAsImapWantsThem()
    {
        QCOMPARE(ImapMailbox::folderName(QStringLiteral("NFe-Importadas")), QByteArray("NFe-Importadas"));
        // A plain "&" has to be written "&-", since it opens an encoded run. The letters "çõ" are
        // the bytes 00 E7 00 F5, which give AOcA9Q, with no padding.
        QCOMPARE(ImapMailbox::folderName(QStringLiteral("Notas & Ações")), QByteArray("Notas &- A&AOcA9Q-es"));
        // The "/" between the two encoded names is printable, so one run closes before it and
        // another opens after. Inside a run, base64's own "/" is written as a comma, as in
        // "U,BTFw", so it can't be taken for the folder separator.
        QCOMPARE(ImapMailbox::folderName(QStringLiteral("~peter/mail/台北/日本語")),
            QByteArray("~peter/mail/&U,BTFw-/&ZeVnLIqe-"));
        // Within a quoted string both the quote and the backslash take a backslash before them.
        QCOMPARE(ImapMailbox::quoted(QStringLiteral("a\"b\\c")), QByteArray("\"a\\\"b\\\\c\""));
        // A line break would end the command, and LOGOUT would reach the server as a line of its
        // own. A quoted string can't hold one, escaped or not, so the call must throw.
        QVERIFY_THROWS_EXCEPTION(Error, ImapMailbox::quoted(QStringLiteral("a\r\nLOGOUT")));
    }

    // One XML beside its DANFE: imported, the message moved to the done folder (created then).
    void oneXmlAttachment()
    {
        QVERIFY(m_server->append(QStringLiteral("um"),
            message("NF-e 101", { attachment("nfe101.xml", invoice(101)), attachment("danfe101.pdf", pdf(), "application/pdf") })));
        const mailcapture::Run run = capture(QStringLiteral("um"));
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QVERIFY(run.ok());
        QCOMPARE(run.messages.size(), 1);
        const MessageResult& m = run.messages.first();
        QCOMPARE(m.subject, QStringLiteral("NF-e 101"));
        QCOMPARE(m.from, QStringLiteral("Vendas <vendas@fornecedor.com.br>"));
        QCOMPARE(m.files.size(), 1); // the PDF is passed over
        QCOMPARE(m.files.first().name, QStringLiteral("nfe101.xml"));
        QCOMPARE(m.files.first().status, FileResult::Status::Imported);
        QVERIFY(m.moved);
        QCOMPARE(folders(QStringLiteral("um")), (QList<int> { 0, 1, 0 }));
        QCOMPARE(entriesOf(101), 1);
        // The entry's three duplicatas, their commissions and the invoice's: as the batch import writes them.
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("numtransent = (select numtransent from nfentradas "
                                                                     "where ChaveNFe = ?)"), { keyOf(101) }), 7);
    }

    // A zip of three invoices (and a folder entry); the names of attachments as mail programs
    // write them: RFC 2231 in ISO-8859-1, RFC 2047 in UTF-8, a body in quoted-printable.
    void zipsAndEncodedNames()
    {
        // "notas/" is a folder entry with no data. It must yield no result, so the list of names
        // below has three entries and not four.
        const QByteArray zip = zipOf({ { "notas/", {} }, { "notas/a.xml", invoice(201) }, { "notas/b.xml", invoice(202) },
            { "c.xml", invoice(203) } });
        QVERIFY(!zip.isEmpty());
        QVERIFY(m_server->append(QStringLiteral("zip"), message("Notas do mês", { attachment("notas.zip", zip, "application/zip") })));
        // The charset comes before the two quotes and the bytes after it are percent-encoded in
        // that charset: %BA is "º" and %E7 is "ç". The type says nothing about XML, and the last
        // flag sends the body in quoted-printable.
        Part latin { "application/octet-stream", "attachment; filename*=iso-8859-1''Nota%20n%BA%20204%20-%20Cal%E7ados.xml",
            invoice(204), true };
        Part encodedWord { "text/xml", "attachment; filename=\"=?UTF-8?B?" + QStringLiteral("Fatura nº 205 ação.xml").toUtf8().toBase64() + "?=\"",
            invoice(205) };
        // A name that says nothing: the content tells what it is.
        Part noName { "application/octet-stream", "attachment; filename=\"documento.bin\"", invoice(206) };
        // A message forwarded as an attachment, with the invoice inside it.
        Part forwarded { "message/rfc822", "attachment; filename=\"encaminhada.eml\"",
            message("NF-e 207", { attachment("nfe207.xml", invoice(207)) }), false, true };
        QVERIFY(m_server->append(QStringLiteral("nomes"), message("Notas", { latin, encodedWord, noName, forwarded })));

        mailcapture::Run run = capture(QStringLiteral("zip"));
        QVERIFY2(run.ok(), qPrintable(run.failure));
        QStringList names;
        // value(0) gives an empty result when no message was read, so the comparison of names
        // fails cleanly where first() would abort the program.
        for (const FileResult& f : run.messages.value(0).files) {
            names << f.name;
            QCOMPARE(f.status, FileResult::Status::Imported);
        }
        // A file from a zip is named by the archive, a slash and its whole path inside, folders
        // included.
        QCOMPARE(names, (QStringList { QStringLiteral("notas.zip/notas/a.xml"), QStringLiteral("notas.zip/notas/b.xml"),
                            QStringLiteral("notas.zip/c.xml") }));
        QCOMPARE(folders(QStringLiteral("zip")), (QList<int> { 0, 1, 0 }));

        run = capture(QStringLiteral("nomes"));
        QVERIFY2(run.ok(), qPrintable(run.failure));
        names.clear();
        for (const FileResult& f : run.messages.value(0).files)
            names << f.name;
        // The names come in the order of the parts. The forwarded message shows the name of the
        // invoice within it, not that of the .eml.
        QCOMPARE(names, (QStringList { QStringLiteral("Nota nº 204 - Calçados.xml"), QStringLiteral("Fatura nº 205 ação.xml"),
                            QStringLiteral("documento.bin"), QStringLiteral("nfe207.xml") }));
        for (int n : { 201, 202, 203, 204, 205, 206, 207 })
            QCOMPARE(entriesOf(n), 1);
    }

    // The same invoice in two messages (the supplier sent it again), and a run cut by the limit.
    void sameInvoiceInTwoMessages()
    {
        const QString user = QStringLiteral("duas");
        QVERIFY(m_server->append(user, message("NF-e 301", { attachment("nfe301.xml", invoice(301)) })));
        QVERIFY(m_server->append(user, message("NF-e 301 (reenvio)", { attachment("nfe301.xml", invoice(301)) })));
        QVERIFY(m_server->append(user, message("NF-e 302", { attachment("nfe302.xml", invoice(302)) })));
        MailboxSettings settings = settingsFor(user);
        // Three messages against a limit of two: the first run reads two and reports one as
        // waiting.
        settings.maxMessages = 2;
        mailcapture::Run run = capture(settings);
        QVERIFY2(run.ok(), qPrintable(run.failure));
        QCOMPARE(run.messages.size(), 2);
        QCOMPARE(run.messages.at(0).files.value(0).status, FileResult::Status::Imported);
        QCOMPARE(run.messages.at(1).files.value(0).status, FileResult::Status::AlreadyPresent);
        QCOMPARE(run.waiting, 1);
        // The repeated invoice counts as dealt with: its message goes to the done folder beside
        // the first, and only the message past the limit stays in INBOX.
        QCOMPARE(folders(user), (QList<int> { 1, 2, 0 }));
        QCOMPARE(entriesOf(301), 1);
        QCOMPARE(entriesOf(302), 0);
        // The same limit again: the two read before are out of INBOX, so this run finds just the
        // third.
        run = capture(settings);
        QCOMPARE(run.messages.size(), 1);
        QCOMPARE(entriesOf(302), 1);
        QCOMPARE(folders(user), (QList<int> { 0, 3, 0 }));
    }

    // A DANFE alone, and a message of words only: nothing to import; they stay, unread as they
    // were, and later runs pass them over.
    void messagesWithoutXmlStay()
    {
        const QString user = QStringLiteral("pdf");
        QVERIFY(m_server->append(user, message("DANFE 401", { attachment("danfe.pdf", pdf(), "application/pdf") })));
        QVERIFY(m_server->append(user, message("Pedido", {})));
        // Sets a known start for the check of unseen messages below, whatever state the messages
        // were delivered in.
        QVERIFY(m_server->markUnread(user));
        mailcapture::Run run = capture(QStringLiteral("pdf"));
        QVERIFY2(run.ok(), qPrintable(run.failure));
        QCOMPARE(run.messages.size(), 2);
        for (const MessageResult& m : run.messages) {
            QCOMPARE(m.destination, MessageResult::Destination::Left);
            QVERIFY(m.files.isEmpty());
        }
        QCOMPARE(folders(user), (QList<int> { 2, 0, 0 }));
        // Reading a message over IMAP can mark it as seen; the capture has to look at these two
        // without leaving that trace.
        QCOMPARE(m_server->unseen(user, QStringLiteral("INBOX")), 2);
        run = capture(QStringLiteral("pdf"));
        QCOMPARE(run.messages.size(), 0);
        QCOMPARE(folders(user), (QList<int> { 2, 0, 0 }));
    }

    // A malformed XML beside a good one: the good one is imported, the bad one writes nothing,
    // the message goes to the error folder. Zips that could hurt are refused unopened.
    void refusedFilesSendTheMessageToTheErrorFolder_data()
    {
        QTest::addColumn<QByteArray>("mail");
        QTest::addColumn<QString>("says");
        QTest::addColumn<int>("imported");
        QTest::addColumn<int>("limit"); // of a message, in bytes (0: the setting's default)
        // Half of the file: the root element is never closed, so it can't be parsed as XML.
        QByteArray broken = invoice(502);
        broken.truncate(broken.size() / 2);
        // The one row with something imported. It leaves "says" empty, so the text of the refusal
        // isn't compared.
        QTest::newRow("XML quebrado") << message("NF-e 501 e 502", { attachment("nfe501.xml", invoice(501)), attachment("nfe502.xml", broken) })
                                      << QString() << 1 << 0;
        QTest::newRow("caminho com ..") << message("zip", { attachment("n.zip", zipOf({ { "../../etc/nfe.xml", invoice(503) } }), "application/zip") })
                                        << QStringLiteral("caminho que sai da pasta") << 0 << 0;
        // 30 MB of spaces shrink to a small archive, so the size of the mail gives no hint; the
        // limit that stops it is on the unpacked size.
        QTest::newRow("bomba") << message("zip", { attachment("b.zip", zipOf({ { "nfe.xml", QByteArray(30 * 1024 * 1024, ' ') } }), "application/zip") })
                               << QStringLiteral("passa do limite") << 0 << 0;
        // Only the signature that starts a zip entry, followed by junk, so there is no directory
        // to read. The "q" also ends the escape \x04; a letter from a to f there would be taken as
        // part of it.
        QTest::newRow("zip danificado") << message("zip", { attachment("d.zip", "PK\x03\x04quebrado", "application/zip") })
                                        << QStringLiteral("danificado") << 0 << 0;
        // 4096 bytes is the "4 KB" of the expected text. The invoice is a good one, so the size of
        // the message is the sole reason to refuse it.
        QTest::newRow("mensagem grande demais") << message("NF-e 504", { attachment("nfe504.xml", invoice(504)) })
                                                << QStringLiteral("passa de 4 KB") << 0 << 4096;
    }
    // All rows use the same mailbox, one after the other, so the error folder grows by one each
    // time. That is why the counts are taken before the run and compared as differences.
    void refusedFilesSendTheMessageToTheErrorFolder()
    {
        QFETCH(QByteArray, mail);
        QFETCH(QString, says);
        QFETCH(int, imported);
        QFETCH(int, limit);
        const QString user = QStringLiteral("ruim");
        const QList<int> before = folders(user);
        const int entries = count(QStringLiteral("nfentradas"));
        QVERIFY(m_server->append(user, mail));
        MailboxSettings settings = settingsFor(user);
        if (limit)
            settings.maxMessageBytes = limit;
        const mailcapture::Run run = capture(settings);
        // failure is for a run that couldn't go on. Here the run reached its end, and ok() is
        // false because a message was refused.
        QVERIFY(run.failure.isEmpty());
        QVERIFY(!run.ok());
        // One message, because earlier rows' mails have already left INBOX.
        QCOMPARE(run.messages.size(), 1);
        const MessageResult& m = run.messages.first();
        QCOMPARE(m.destination, MessageResult::Destination::Refused);
        QVERIFY(m.moved);
        if (!says.isEmpty())
            QVERIFY2(m.refused.join(QLatin1Char('\n')).contains(says), qPrintable(m.refused.join(QLatin1Char('\n'))));
        QCOMPARE(count(QStringLiteral("nfentradas")), entries + imported);
        // Before the first row the folders don't exist and count as -1, which is taken as 0: {0,
        // -1, -1} becomes {0, 0, 1}. The done folder never gains a message here, not even when one
        // of the two files was imported.
        QCOMPARE(folders(user), (QList<int> { 0, std::max(before.at(1), 0), std::max(before.at(2), 0) + 1 }));
        if (imported) {
            // Files are committed one by one: the refusal of the second doesn't undo the first,
            // though the message as a whole goes to the error folder.
            QCOMPARE(m.files.size(), 2);
            QCOMPARE(m.files.at(0).status, FileResult::Status::Imported);
            QCOMPARE(m.files.at(1).status, FileResult::Status::Refused);
            QCOMPARE(entriesOf(502), 0);
        }
    }

    // The issuer's cancellation arrives by mail too.
    void cancellationEvent()
    {
        const QString user = QStringLiteral("evento");
        // The invoice is put in first because messages are handled in order of arrival, and the
        // event needs an entry to cancel. The entry is kept and marked "S", not deleted.
        QVERIFY(m_server->append(user, message("NF-e 601", { attachment("nfe601.xml", invoice(601)) })));
        QVERIFY(m_server->append(user, message("Cancelamento", { attachment("canc.xml", test::cancellationEvent(keyOf(601))) })));
        const mailcapture::Run run = capture(user);
        QVERIFY2(run.ok(), qPrintable(run.failure));
        QCOMPARE(run.messages.value(1).files.value(0).status, FileResult::Status::Cancelled);
        QCOMPARE(db().scalar(QStringLiteral("SELECT cancelada FROM nfentradas WHERE ChaveNFe = ?"), { keyOf(601) }).toString(),
            QStringLiteral("S"));
        QCOMPARE(folders(user), (QList<int> { 0, 2, 0 }));
    }

    // A wrong password: said in Portuguese, nothing read, nothing moved, the password nowhere.
    void wrongPassword()
    {
        const QString user = QStringLiteral("senha");
        // A message is waiting so that the checks below can tell an untouched mailbox from an
        // empty one.
        QVERIFY(m_server->append(user, message("NF-e 701", { attachment("nfe701.xml", invoice(701)) })));
        const mailcapture::Run run = capture(settingsFor(user, QStringLiteral("senha-errada-123")));
        QVERIFY(!run.ok());
        QVERIFY2(run.failure.contains(QStringLiteral("recusou o usuário ou a senha")), qPrintable(run.failure));
        QVERIFY(!run.failure.contains(QStringLiteral("senha-errada-123")));
        QCOMPARE(run.messages.size(), 0);
        QCOMPARE(m_server->count(user, QStringLiteral("INBOX")), 1);
        QCOMPARE(m_server->count(user, kDone), -1); // not even created
        QCOMPARE(entriesOf(701), 0);
    }

    // The server goes away after messages' invoices were committed and before they were moved:
    // the run fails; the next run finds them entered and moves the messages, and reads the rest.
    void serverDroppedMidRun()
    {
        const QString user = QStringLiteral("queda");
        for (int n = 801; n <= 804; ++n)
            QVERIFY(m_server->append(user, message("NF-e", { attachment("nfe.xml", invoice(n)) })));
        mailcapture::Hooks hooks;
        // Called when a message's invoices are committed and its move is still to come. The
        // mailbox is new, so its messages have UIDs 1 to 4 and the server stops at the second.
        hooks.beforeMove = [this](const MessageResult& m) {
            if (m.files.value(0).name == QLatin1String("nfe.xml") && m.uid == 2)
                m_server->stop();
        };
        mailcapture::Run run = capture(settingsFor(user), hooks);
        QVERIFY(!run.failure.isEmpty());
        QVERIFY2(run.failure.contains(QStringLiteral("caixa postal")), qPrintable(run.failure));
        // The third and fourth were never read. The first isn't moved either, although its invoice
        // was committed before the second was handled: moves come after more than one message has
        // been processed.
        QCOMPARE(run.messages.size(), 2);
        QVERIFY(!run.messages.at(0).moved);
        QVERIFY(!run.messages.at(1).moved);
        QCOMPARE(entriesOf(801), 1); // committed before the server went
        QCOMPARE(entriesOf(802), 1);
        m_server->start();
        QVERIFY(m_server->isReady());
        QCOMPARE(folders(user), (QList<int> { 4, 0, 0 }));

        // A rerun without the hook. The access key is what makes it harmless: 801 and 802 are
        // found in the database, so they aren't entered again and their messages are just moved.
        run = capture(user);
        QVERIFY2(run.ok(), qPrintable(run.failure));
        QCOMPARE(run.messages.size(), 4);
        QCOMPARE(run.messages.at(0).files.value(0).status, FileResult::Status::AlreadyPresent);
        QCOMPARE(run.messages.at(1).files.value(0).status, FileResult::Status::AlreadyPresent);
        QCOMPARE(run.messages.at(2).files.value(0).status, FileResult::Status::Imported);
        QCOMPARE(folders(user), (QList<int> { 0, 4, 0 }));
        for (int n = 801; n <= 804; ++n)
            QCOMPARE(entriesOf(n), 1);
    }

    // STARTTLS on imap://, and a server whose certificate is not trusted.
    void tlsIsAlwaysRequiredAndChecked()
    {
        const QString user = QStringLiteral("starttls");
        QVERIFY(m_server->append(user, message("NF-e 901", { attachment("nfe901.xml", invoice(901)) })));
        MailboxSettings settings = settingsFor(user);
        settings.caFile.clear(); // the test's certificate is trusted by nobody else
        mailcapture::Run run = capture(settings);
        QVERIFY2(run.failure.contains(QStringLiteral("certificado")), qPrintable(run.failure));
        QCOMPARE(m_server->count(user, QStringLiteral("INBOX")), 1);
        // The full settings again, with the certificate file, so the second half differs from a
        // normal run only in its URL.
        settings = settingsFor(user);
        settings.url = m_server->url(true);
        run = capture(settings);
        QVERIFY2(run.ok(), qPrintable(run.failure));
        QCOMPARE(entriesOf(901), 1);
    }

    // A server without MOVE: the messages are copied, marked deleted and expunged, by UID.
    void serverWithoutMove()
    {
        // A second server, started only for this test, whose list of capabilities leaves out MOVE.
        // UIDPLUS stays, since it is what allows an expunge limited to given UIDs; a plain EXPUNGE
        // would remove every message marked deleted.
        test::ImapTestServer old({ QStringLiteral("antigo") },
            QStringLiteral("imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE LITERAL+ UIDPLUS"));
        QVERIFY2(old.isReady(), qPrintable(old.log()));
        const QString user = QStringLiteral("antigo");
        QVERIFY(old.append(user, message("NF-e 951", { attachment("nfe951.xml", invoice(951)) })));
        QVERIFY(old.append(user, message("DANFE", { attachment("danfe.pdf", pdf(), "application/pdf") })));
        // 500 bytes of the invoice, so it is refused. With the other two, one run covers the three
        // ways: done folder, left in INBOX, error folder.
        QVERIFY(old.append(user, message("NF-e quebrada", { attachment("nfe952.xml", invoice(952).left(500)) })));
        MailboxSettings settings = settingsFor(user);
        // settingsFor() points to the shared server, so both the address and the certificate file
        // have to be replaced.
        settings.url = old.url();
        settings.caFile = old.caFile();
        const mailcapture::Run run = capture(settings);
        QVERIFY(run.failure.isEmpty());
        QCOMPARE(run.messages.size(), 3);
        QCOMPARE(old.count(user, QStringLiteral("INBOX")), 1); // the DANFE, the others expunged
        QCOMPARE(old.count(user, kDone), 1);
        QCOMPARE(old.count(user, kRefused), 1);
        // Two messages marked deleted by the run's session (a MOVE marks none).
        QTRY_VERIFY2(old.log().contains(QStringLiteral("deleted=2 expunged=2")), qPrintable(old.log()));
        QCOMPARE(entriesOf(951), 1);
    }

    // The command line, as a scheduled task runs it: the settings file, the exit code, a line per
    // message and file.
    void commandLine()
    {
        const QString user = QStringLiteral("cli");
        QVERIFY(m_server->append(user, message("NF-e 1001", { attachment("nfe1001.xml", invoice(1001)) })));
        QVERIFY(m_server->append(user, message("DANFE", { attachment("danfe.pdf", pdf(), "application/pdf") })));
        // The program runs as a separate process and gets the mailbox from these saved settings,
        // not from a MailboxSettings object. The first password is wrong on purpose.
        Settings::setValue(QStringLiteral("mailbox/url"), m_server->url());
        Settings::setValue(QStringLiteral("mailbox/user"), user);
        Settings::setValue(QStringLiteral("mailbox/password"), QStringLiteral("errada-456"));
        Settings::setValue(QStringLiteral("mail/caFile"), m_server->caFile());
        auto run = [](const QStringList& args) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The user's password goes in the environment, where it doesn't show among the
            // arguments of the process.
            env.insert(QStringLiteral("LUMARO_PASSWORD"), QStringLiteral("segredo"));
            // The test may run with a display platform chosen for it; the command has to work
            // without that choice.
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(LUMARO_BINARY), args);
            p.waitForFinished(120000);
            return std::tuple { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()) };
        };
        const QStringList args { QStringLiteral("capture-mail"), QStringLiteral("--percent=2,5"), QStringLiteral("--user=maria") };
        // No percentage, neither as an option nor in the settings: exit code 2. The next run has
        // one but can't log in: code 1. A run that works gives 0.
        auto [code, out, err] = run({ QStringLiteral("capture-mail"), QStringLiteral("--user=maria") });
        QCOMPARE(code, 2);
        QVERIFY2(err.contains(QStringLiteral("informe --percent ou o percentual em mailbox/percent")), qPrintable(err));
        std::tie(code, out, err) = run(args);
        QCOMPARE(code, 1);
        QVERIFY2(err.contains(QStringLiteral("recusou o usuário ou a senha")), qPrintable(err));
        QVERIFY(!(out + err).contains(QStringLiteral("errada-456")));
        QCOMPARE(m_server->count(user, QStringLiteral("INBOX")), 2);

        Settings::setValue(QStringLiteral("mailbox/password"), test::kImapPassword);
        std::tie(code, out, err) = run(args);
        QCOMPARE(code, 0);
        const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Four lines: the first message, its file, the second message, which has no file line, and
        // the totals.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("mensagem 1, \"NF-e 1001\" de Vendas <vendas@fornecedor.com.br> (14/12/2026): movida para NFe-Importadas")),
            qPrintable(out));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("  importada: nfe1001.xml: entrada ")), qPrintable(out));
        QVERIFY2(lines.at(2).contains(QStringLiteral("mantida na caixa")), qPrintable(out));
        QVERIFY2(lines.at(3).startsWith(QStringLiteral("2 mensagens lidas: 1 importada(s), 0 recusada(s), 1 sem XML de NF-e; "
                                                       "NF-e: 1 importada(s)")),
            qPrintable(out));
        // No other test uses 2.5, so these are the titles of this one entry, and "2,5" was read
        // with its decimal comma.
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("PercComissao = 2.5")), 7); // the entry's titles, at the percentage given
        QCOMPARE(entriesOf(1001), 1);
    }

    // "Importar E-mails [F7]" in the goods entry: the percentage asked, the progress, then the
    // summary with a line per file and message.
    void windowCommand()
    {
        const QString user = QStringLiteral("janela");
        QVERIFY(m_server->append(user, message("NF-e 1101 e 1102", { attachment("nfe1101.xml", invoice(1101)),
                                             attachment("nfe1102.xml", invoice(1102).left(900)) })));
        QVERIFY(m_server->append(user, message("Notas da semana", { attachment("semana.zip",
                                             zipOf({ { "nfe1103.xml", invoice(1103) }, { "nfe1104.xml", invoice(1104) } }),
                                             "application/zip") })));
        // Sent after the zip that has the same invoice, so this copy is the one found already
        // entered.
        QVERIFY(m_server->append(user, message("NF-e 1103 (reenvio)", { attachment("nfe1103.xml", invoice(1103)) })));
        QVERIFY(m_server->append(user, message("DANFE", { attachment("danfe.pdf", pdf(), "application/pdf") })));
        Settings::setValue(QStringLiteral("mailbox/url"), m_server->url());
        Settings::setValue(QStringLiteral("mailbox/user"), user);
        Settings::setValue(QStringLiteral("mailbox/password"), test::kImapPassword);
        Settings::setValue(QStringLiteral("mail/caFile"), m_server->caFile());

        test::ScriptedPrompt prompt;
        // The answer has to be ready before F7 is pressed, because the question for the percentage
        // comes up while that key is being handled.
        prompt.answerText(QStringLiteral("1,5"), QStringLiteral("Comissão"));
        TfrmEntMercadoria form;
        form.show();
        QVERIFY(form.findChild<QPushButton*>(QStringLiteral("btnImportarEmails"))->isEnabled());
        bool progressSeen = false;
        QStringList rows;
        QString totals;
        // keyClick() doesn't return until the command's dialogs are closed, so what they show can
        // only be read from a timer that fires within their event loops. The locals captured by
        // reference live on until after that.
        auto* poll = new QTimer(&form);
        connect(poll, &QTimer::timeout, poll, [&, poll] {
            QWidget* modal = QApplication::activeModalWidget();
            // A run may be too quick for a tick to catch the progress dialog, so nothing is
            // asserted about it; the flag only limits the screenshot to one.
            if (auto* progress = qobject_cast<QProgressDialog*>(modal); progress && !progressSeen && progress->value() > 0) {
                progressSeen = true;
                test::saveScreenshot(*progress, QStringLiteral("importar-emails-progresso"));
            }
            auto* summary = qobject_cast<QDialog*>(modal);
            // A progress dialog is a QDialog too, so the cast alone doesn't pick out the summary;
            // its object name does.
            if (!summary || summary->objectName() != QLatin1String("dlgResumoEmails"))
                return;
            // Stopped first, so that no later tick handles the same dialog again.
            poll->stop();
            test::saveScreenshot(*summary, QStringLiteral("importar-emails-resumo"));
            auto* table = summary->findChild<QTableWidget*>(QStringLiteral("tblResumo"));
            for (int row = 0; row < table->rowCount(); ++row)
                rows << table->item(row, 1)->text() + QLatin1Char(' ') + table->item(row, 2)->text();
            totals = summary->findChild<QLabel*>(QStringLiteral("lblResumo"))->text();
            // Closes the summary, which lets the F7 command finish and keyClick() return. Without
            // it the test would hang here.
            summary->accept();
        });
        poll->start(5);
        QTest::keyClick(&form, Qt::Key_F7);
        QCOMPARE(prompt.pending(), 0);
        // Column 1 is the file and column 2 the result. The message with no invoice has a row with
        // an empty file name, hence the leading space in the last text.
        QCOMPARE(rows, (QStringList { QStringLiteral("nfe1101.xml Importada"), QStringLiteral("nfe1102.xml Recusada"),
                           QStringLiteral("semana.zip/nfe1103.xml Importada"), QStringLiteral("semana.zip/nfe1104.xml Importada"),
                           QStringLiteral("nfe1103.xml Já lançada"), QStringLiteral(" Sem XML de NF-e") }));
        // Messages are counted here, not files. The one with 1101 and 1102 is refused although
        // 1101 got in, and the resent 1103 counts as imported although it added nothing.
        QVERIFY2(totals.startsWith(QStringLiteral("4 mensagens lidas: 2 importada(s), 1 recusada(s), 1 sem XML de NF-e")),
            qPrintable(totals));
        QCOMPARE(form.lastCapture().messages.size(), 4);
        // Seven titles for each of the three invoices entered, 1101, 1103 and 1104. The broken
        // 1102 and the second copy of 1103 add none.
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("PercComissao = 1.5")), 21);
        QCOMPARE(folders(user), (QList<int> { 1, 2, 1 }));
    }

    // Ends the server as soon as the last test is over; reset() on an empty pointer does nothing.
    void cleanupTestCase() { m_server.reset(); }
};

// With the widgets headers included this creates a QApplication, which windowCommand() needs for
// its form. The .moc below it is there because the class with Q_OBJECT is declared in a source
// file and not in a header.
QTEST_MAIN(TestMailbox)
#include "tst_mailbox.moc"
