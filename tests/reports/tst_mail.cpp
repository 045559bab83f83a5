// Sending reports by e-mail: the reports' send-mail step, the e-mail window and its SMTP client,
// against a real SMTP server on loopback (tests/reports/smtp_server.py, aiosmtpd) that stores
// every message it accepts; plain, STARTTLS and implicit TLS with a certificate made here.
#include "ScriptedPrompt.h"
#include "SmtpTestServer.h"
#include "TestDb.h"
#include "Widgets.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "data/Connection.h"
#include "printing/SmtpClient.h"
#include "printing/TextReport.h"
#include "reports/ReportMail.h"
#include "reports/TfrmEnvioEmail.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace lumaro;
using lumaro::test::child;
using lumaro::test::ScriptedPrompt;
using lumaro::test::ServerTls;
using lumaro::test::SmtpTestServer;
using lumaro::test::certFile;
using lumaro::test::keyFile;
using lumaro::test::python;
using lumaro::test::strings;

namespace {

// The fixed "now" that initTestCase() installs as the session clock. The Date header and the
// "Enviado em 15/03/2024 às 09:05:07" line of the body are compared with this instant, so changing
// it means changing those expected texts too.
const QDateTime kNow(QDate(2024, 3, 15), QTime(9, 5, 7));
const QString kSender = QStringLiteral("envio@lumaro.com.br");
const QString kUser = test::kSmtpUser;
const QString kPassword = test::kSmtpPassword;
// One title drives three expectations: the name of the exported PDF, the mail subject kept by the
// export, and the subject box, which shows it in capitals. Its accents make each of these prove
// that non-ASCII text survives.
const QString kTitle = QStringLiteral("Relação de Comissão");

// Joins the values of a repeated header with '|', so a header sent twice no longer equals the
// expected text and the comparison fails. QJsonObject matches keys by exact case; the callers pass
// the names in lower case.
QString header(const QJsonObject& message, const char* name)
{
    return strings(message.value(QStringLiteral("headers")).toObject().value(QLatin1String(name)))
        .join(QLatin1Char('|'));
}

// Tells an absent header from one that is present but empty, which the joined text of header()
// cannot show. The Bcc check needs that difference.
bool hasHeader(const QJsonObject& message, const char* name)
{
    return message.value(QStringLiteral("headers")).toObject().contains(QLatin1String(name));
}

// Splits on CRLF or bare LF and drops the empty lines at the end, so line breaks added after the
// text do not matter. A line holding one blank is not empty and stays: "a\r\n \r\n\r\n" gives "a"
// and " ".
QStringList bodyLines(const QJsonObject& message)
{
    QStringList lines
        = message.value(QStringLiteral("body")).toString().split(QRegularExpression(QStringLiteral("\r?\n")));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A file that cannot be opened gives an empty array, the same as an empty file. That is why the
// PDF is checked for its "%PDF-" start before its bytes serve as the reference in a comparison.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a small finished report: printing happens between open() and close(), and the caller
// receives the closed report and owns it. The title goes both into the page setup and onto the
// page.
std::unique_ptr<TextReport> makeReport(const QString& title)
{
    auto report = std::make_unique<TextReport>(PageSetup::listReport(title));
    report->open();
    report->print(1, 1, title);
    report->print(6, 1, QStringLiteral("LINHA DE DETALHE"));
    report->close();
    return report;
}

// Types text as key presses, accented letters too (QTest::keyClicks takes ASCII only).
void typeText(QWidget* widget, const QString& text)
{
    // Sends a press and a release for each UTF-16 unit. The key code is Key_unknown, so the
    // character travels only in the event's text. Unlike setText(), this takes the widget's typing
    // path, where the small or capital letters of the address and subject boxes are tested.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// The lines the window writes into the message when it shows.
QStringList expectedMessageText()
{
    // The company lines repeat the cadempresa row inserted by initTestCase(), with street and
    // number joined as "RUA DAS FLORES, 123"; change both together. The spacer lines hold one
    // blank rather than nothing, and the comparisons depend on that.
    return { QStringLiteral("Olá"), QStringLiteral(" "), QStringLiteral(" "),
        QStringLiteral("Segue anexo relatório solicitado em anexo no formato PDF."), QStringLiteral(" "),
        QStringLiteral(" "), QStringLiteral("Empresa:"), QStringLiteral("LUMARO MAGAZINE"),
        QStringLiteral("Endereço: RUA DAS FLORES, 123"), QStringLiteral("Bairro: CENTRO"),
        QStringLiteral("Cidade: SÃO PAULO"), QStringLiteral("contato@lumaro.com.br"), QStringLiteral("(11) 3333-4444"),
        QStringLiteral("(11) 98888-7777") };
}

} // namespace

// Qt Test runs the private slots in the order they are declared: initTestCase() once, then init()
// before each test function and again before each of its data rows. The cases share one database
// row of mail settings, the work folder and the session, so a case that depends on particular
// settings stores them itself before it shows the window.
class TestMail : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }

    // Appending ".pdf" to the bare title works because kTitle holds no character that
    // reportFileName() replaces; the "accents kept" row shows that it comes back unchanged. A
    // title with a slash or colon would need reportFileName() here.
    QString exportedPdf() const { return QDir(Settings::workFolder()).filePath(kTitle + QStringLiteral(".pdf")); }

    // The branch's mail settings, as another terminal would have saved them.
    void storeSettings(int port, const QString& auth, const QString& tls, const QString& password = kPassword)
    {
        // Mind the column names when changing the bound values: HostEmail takes the sender
        // address, SSLEmail the authentication letter and TLSEmail the TLS letter. It is an
        // UPDATE, so it relies on the codfilial=1 row that initTestCase() inserts. A window
        // already showing picks up new values through btnAtualizar.
        db().execute(QStringLiteral("UPDATE cadparametos SET SMTPMail=?, POPMail=?, PortaEmail=?, UsernameEmail=?, "
                                    "PasswordEmail=?, HostEmail=?, SSLEmail=?, TLSEmail=? WHERE codfilial=1"),
            { QStringLiteral("127.0.0.1"), QStringLiteral("pop.lumaro.com.br"), QString::number(port), kUser, password,
                kSender, auth, tls });
    }

    void typeRecipient(TfrmEnvioEmail& form, const QString& text)
    {
        // The box is cleared first so that the typed text replaces its content instead of adding
        // to it. Typing, rather than setText(), makes the address pass through the conversion to
        // small letters.
        auto* para = child<QLineEdit>(form, "edtPara");
        para->clear();
        para->setFocus();
        typeText(para, text);
    }

private slots:
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("mail"));
        QVERIFY2(!python().isEmpty(), "python3 not found");
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
            { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyFile(), QStringLiteral("-out"), certFile(),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1") });
        // waitForFinished() also returns false when openssl could not be started, so a missing
        // program fails here and not later in a TLS case. Making the RSA key takes a varying time,
        // hence the generous limit of 60 seconds.
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);

        db().execute(QStringLiteral(
            "INSERT INTO cadempresa (codempresa, fantasia, endereco, numero, bairro, cidade, email, telefone, "
            "telefone2) "
            "VALUES (1, 'LUMARO MAGAZINE', 'RUA DAS FLORES', '123', 'CENTRO', 'SÃO PAULO', 'contato@lumaro.com.br', "
            "'(11) 3333-4444', '(11) 98888-7777')"));
        // The parameter row starts without mail settings and points to company 1 above.
        // storeSettings() fills it in later and needs it to exist.
        db().execute(QStringLiteral("INSERT INTO cadparametos (codfilial, codempresa) VALUES (1, 1)"));
        // These session values reappear in the expectations: MATRIZ in the window caption, ADMIN
        // in the From name and in the signature at the end of the body.
        Session::setWorkingBranchCode(QStringLiteral("1"));
        Session::login().userName = QStringLiteral("ADMIN");
        Session::login().branchName = QStringLiteral("MATRIZ");
        Session::setClock([] { return kNow; });
    }

    void init()
    {
        // The certificate made above is the one the client trusts.
        Settings::setValue(QStringLiteral("mail/caFile"), certFile());
        // Each case starts from an emptied work folder with a fresh PDF, because earlier cases
        // delete the file, or leave it, on purpose. The export also leaves the attachment path and
        // the subject that the window picks up, so most cases can open it without a report window.
        QDir(Settings::workFolder()).removeRecursively();
        exportReportForMail(*makeReport(kTitle));
    }

    void reportTitlesBecomeFileNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("accents kept") << kTitle << kTitle;
        // Each reserved character becomes one underscore, and runs are not merged: in
        // "<a>|\"b\"?*" the three characters between a and b give three underscores and the three
        // after b give three more, so the result ends in "_a___b___".
        QTest::newRow("separators and reserved characters")
            << QStringLiteral("Pagar/Receber: 01\\03 <a>|\"b\"?*") << QStringLiteral("Pagar_Receber_ 01_03 _a___b___");
        // Dots and blanks at the end are stripped together, whatever their order: "Ltda. . " ends
        // as "Ltda". Stripping one kind and then the other in a single pass would leave some
        // behind.
        QTest::newRow("trailing dots and blanks")
            << QStringLiteral("Relação Ltda. . ") << QStringLiteral("Relação Ltda");
        // CON is a reserved device name on Windows, where a file cannot take it even with an
        // extension; the leading underscore makes it an ordinary name.
        QTest::newRow("device name") << QStringLiteral("con") << QStringLiteral("_con");
        // When stripping leaves nothing, the fixed name "relatorio" is used, so the export never
        // ends up with a file named just ".pdf".
        QTest::newRow("nothing left") << QStringLiteral(" ... ") << QStringLiteral("relatorio");
    }

    void reportTitlesBecomeFileNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, fileName);
        QCOMPARE(reportFileName(title), fileName);
    }

    // The preview's e-mail button: PDF in the work folder, the window modal over the report
    // window, deleted afterwards; Esc and "Sair [ESC]" delete the PDF, the close box leaves it.
    void openedFromTheReportsMailStep_data()
    {
        QTest::addColumn<QString>("leaveBy");
        QTest::addColumn<bool>("pdfStays");
        QTest::newRow("Esc") << QStringLiteral("esc") << false;
        QTest::newRow("Sair [ESC]") << QStringLiteral("sair") << false;
        QTest::newRow("close box") << QStringLiteral("close") << true;
    }

    void openedFromTheReportsMailStep()
    {
        QFETCH(QString, leaveBy);
        QFETCH(bool, pdfStays);
        ScriptedPrompt prompt;
        QDir(Settings::workFolder()).removeRecursively(); // the step makes the folder
        // init() has already exported once, so both values are emptied here. The later checks on
        // them then prove that sendMail() itself set them.
        mailAttachmentPath().clear();
        mailSubject().clear();

        auto report = makeReport(kTitle);
        QWidget reportWindow;
        installReportMail(*report, &reportWindow);
        QVERIFY(report->handlesSendMail());

        QPointer<TfrmEnvioEmail> seen;
        bool modal = false;
        QStringList attachments;
        QString subject;
        QString caption;
        QByteArray pdfStart;
        // Queued before sendMail(), which does not return until the modal window is closed: the
        // lambda runs inside that window's event loop, looks at it and closes it. The locals
        // captured by reference outlive the call for the same reason.
        QTimer::singleShot(0, [&] {
            // Searching below reportWindow also proves the parent: a mail window created without
            // it would not be found, and the modal check would then fail.
            seen = reportWindow.findChild<TfrmEnvioEmail*>();
            if (!seen)
                return;
            modal = seen->isModal() && seen->isVisible();
            attachments = seen->attachments();
            subject = child<QLineEdit>(*seen, "edtAssunto")->text();
            caption = seen->windowTitle();
            // The PDF has to be read before leaving, because two of the three ways out delete it.
            pdfStart = readAll(exportedPdf()).left(5);
            if (leaveBy == QLatin1String("esc"))
                QTest::keyClick(seen, Qt::Key_Escape);
            else if (leaveBy == QLatin1String("sair"))
                child<QPushButton>(*seen, "btnSair")->click();
            else
                seen->close();
        });
        report->sendMail();

        // A null pointer alone would also fit a window that was never found. The next check rules
        // that out, since modal becomes true only after the window was found.
        QVERIFY(seen.isNull()); // deleted once closed
        QVERIFY(modal);
        QCOMPARE(attachments, QStringList { exportedPdf() });
        QCOMPARE(mailAttachmentPath(), exportedPdf());
        QCOMPARE(mailSubject(), kTitle);
        QCOMPARE(subject, kTitle.toUpper());
        QCOMPARE(caption, QStringLiteral("Envio de E-Mail - MATRIZ"));
        QCOMPARE(pdfStart, QByteArray("%PDF-"));
        QCOMPARE(QFile::exists(exportedPdf()), pdfStays);
        QVERIFY(prompt.shown().isEmpty());
    }

    void showsTheMessageAndTheStoredSettings()
    {
        ScriptedPrompt prompt;
        storeSettings(465, QStringLiteral("X"), QString()); // letters the window does not know
        TfrmEnvioEmail form;
        // The last page is chosen before showing, so the check for page 0 proves that showing the
        // window goes back to the message page.
        child<QTabWidget>(form, "PageControl1")->setCurrentIndex(3);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        auto* pages = child<QTabWidget>(form, "PageControl1");
        QCOMPARE(pages->currentIndex(), 0);
        QStringList titles;
        for (int i = 0; i < pages->count(); ++i)
            titles << pages->tabText(i);
        // The blank at the end of "Servidor de Email " belongs to the caption; the comparison is
        // exact.
        QCOMPARE(titles, (QStringList { "Mensagem", "Anexos", "Opções", "Servidor de Email " }));
        QCOMPARE(
            child<QPlainTextEdit>(form, "memMensagem")->toPlainText().split(QLatin1Char('\n')), expectedMessageText());
        QCOMPARE(child<QLineEdit>(form, "edtAssunto")->text(), QStringLiteral("RELAÇÃO DE COMISSÃO"));
        QCOMPARE(child<QComboBox>(form, "cbPrioridade")->currentText(), QStringLiteral("Highest"));
        QCOMPARE(child<QComboBox>(form, "cbPrioridade")->count(), 5);
        QVERIFY(child<QCheckBox>(form, "chkConfirmacao")->isChecked());
        QCOMPARE(child<QListWidget>(form, "lstAnexos")->toolTip(),
            QStringLiteral("Clique com o botão direito e insira mais anexos"));

        QCOMPARE(child<QLineEdit>(form, "edtSMTP")->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(child<QLineEdit>(form, "edtPOP3")->text(), QStringLiteral("pop.lumaro.com.br"));
        QCOMPARE(child<QLineEdit>(form, "edtPorta")->text(), QStringLiteral("465"));
        QCOMPARE(child<QLineEdit>(form, "edtUserName")->text(), kUser);
        QCOMPARE(child<QLineEdit>(form, "edtEmail")->text(), kSender);
        auto* password = child<QLineEdit>(form, "edtPassword");
        QCOMPARE(password->text(), kPassword);
        // text() still returns the real password, while displayText() returns what is painted.
        // Checking both shows that the masking affects the screen and not the stored value.
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(!password->displayText().contains(QLatin1Char('s')));
        // Unknown stored letters leave the defaults: DAFAULT and IMPLICITO.
        QCOMPARE(child<QButtonGroup>(form, "rgAutenticacao")->checkedButton()->text(), QStringLiteral("DAFAULT"));
        QCOMPARE(child<QButtonGroup>(form, "rgTipoTLS")->checkedButton()->text(), QStringLiteral("IMPLICITO"));
        QVERIFY(child<QPushButton>(form, "btnEnviar")->isEnabled());
        QCOMPARE(child<QPushButton>(form, "btnSair")->toolTip(), QStringLiteral("SAIR [ESC]"));

        // Para forces small letters, Assunto capitals.
        typeRecipient(form, QStringLiteral("Cliente@Exemplo.COM.br"));
        QCOMPARE(child<QLineEdit>(form, "edtPara")->text(), QStringLiteral("cliente@exemplo.com.br"));
        auto* assunto = child<QLineEdit>(form, "edtAssunto");
        assunto->clear();
        typeText(assunto, QStringLiteral("relação"));
        QCOMPARE(assunto->text(), QStringLiteral("RELAÇÃO"));
    }

    // Enter stays in the message (new line), F3 and F12 do nothing here.
    void replacesTheTemplatesKeys()
    {
        ScriptedPrompt prompt; // F12 of the template would ask about the remote-support download
        QStringList started;
        // Replaces the function that starts programs with one that notes the path and reports
        // success, so a key that still launched something would show up in the list without
        // running anything. The previous runner is kept and put back at the end for the following
        // cases.
        const ProgramRunner previous = setProgramRunner([&](const QString& path, const QString&) {
            started << path;
            return true;
        });
        {
            // The inner block destroys the window while the recording runner is still installed,
            // so anything started during closing would be recorded too.
            TfrmEnvioEmail form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            auto* memo = child<QPlainTextEdit>(form, "memMensagem");
            memo->setFocus();
            memo->moveCursor(QTextCursor::End);
            // Counting blocks before and after proves that Enter added exactly one line; "Att."
            // typed afterwards must then stand alone on it, which the "\nAtt." ending confirms.
            const int blocks = memo->blockCount();
            QTest::keyClick(memo, Qt::Key_Return);
            QTest::keyClicks(memo, QStringLiteral("Att."));
            QCOMPARE(memo->blockCount(), blocks + 1);
            QVERIFY(memo->toPlainText().endsWith(QStringLiteral("\nAtt.")));
            QVERIFY(memo->hasFocus());

            auto* para = child<QLineEdit>(form, "edtPara");
            para->setFocus();
            QTest::keyClick(para, Qt::Key_Return);
            // In a one-line box Enter must not move the focus to the next field either.
            QVERIFY(para->hasFocus());
            QTest::keyClick(para, Qt::Key_F3);
            QTest::keyClick(para, Qt::Key_F12);
            QVERIFY(form.isVisible());
            // The PDF must still be there: leaving with Esc or "Sair" deletes it, so a key that
            // secretly closed the window that way would be noticed here.
            QVERIFY(QFile::exists(exportedPdf()));
        }
        setProgramRunner(previous);
        QVERIFY(started.isEmpty());
        QVERIFY(prompt.shown().isEmpty());
    }

    void savesTheSettingsAsTyped_data()
    {
        QTest::addColumn<int>("auth");
        QTest::addColumn<int>("tls");
        QTest::addColumn<QString>("letters"); // SSLEmail, TLSEmail
        // The numbers are button ids and the letters what is stored for them. Authentication: 0 is
        // N, 1 is D, 2 is S. TLS: 0 is I, 1 is R, 2 is E, 3 is N. So ids 1 and 0 in the last row
        // give "DI". The rows together cover every id listed here, and a new button needs a row of
        // its own.
        QTest::newRow("NONE, NÃO SUPORTADO") << 0 << 3 << QStringLiteral("NN");
        QTest::newRow("DAFAULT, REQUERIDO") << 1 << 1 << QStringLiteral("DR");
        QTest::newRow("SASL, EXPLICITO") << 2 << 2 << QStringLiteral("SE");
        QTest::newRow("DAFAULT, IMPLICITO") << 1 << 0 << QStringLiteral("DI");
    }

    // Quotes and accents in any box are stored as typed (trimmed) and read back the same.
    void savesTheSettingsAsTyped()
    {
        QFETCH(int, auth);
        QFETCH(int, tls);
        QFETCH(QString, letters);
        ScriptedPrompt prompt;
        storeSettings(25, QStringLiteral("N"), QStringLiteral("N"));
        // The values mix both kinds of quotes, a backslash, accents and a piece of SQL. They come
        // back unchanged when they are bound as parameters; pasted into the statement text, the
        // first single quote would end the literal.
        const QString smtp = QStringLiteral("smtp.d'ávila.com.br");
        const QString pop = QStringLiteral("pop.\"são\".com.br");
        const QString sender = QStringLiteral("joão.o'brien@exemplo.com.br");
        const QString user = QStringLiteral("usuário'); DELETE FROM cadparametos; --");
        const QString password = QStringLiteral("p'a\"ss\\word çã");
        {
            TfrmEnvioEmail form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The blanks around the server name, and those around the port further down, must be
            // trimmed on saving: " 587 " is expected back as "587".
            child<QLineEdit>(form, "edtSMTP")->setText(QStringLiteral("  ") + smtp + QStringLiteral(" "));
            child<QLineEdit>(form, "edtPOP3")->setText(pop);
            child<QLineEdit>(form, "edtEmail")->setText(sender);
            child<QLineEdit>(form, "edtUserName")->setText(user);
            auto* pw = child<QLineEdit>(form, "edtPassword");
            pw->clear();
            typeText(pw, password);
            child<QLineEdit>(form, "edtPorta")->setText(QStringLiteral(" 587 "));
            child<QButtonGroup>(form, "rgAutenticacao")->button(auth)->click();
            child<QButtonGroup>(form, "rgTipoTLS")->button(tls)->click();
            child<QPushButton>(form, "btnSalvar")->click();
        }
        QVERIFY(prompt.shown().isEmpty()); // saving shows nothing

        // Reads the columns directly first, so that an error made the same way in saving and in
        // loading cannot cancel itself out. The second window below then checks the loading.
        QSqlQuery row = db().run(QStringLiteral("SELECT SMTPMail, POPMail, HostEmail, UsernameEmail, PasswordEmail, "
                                                "PortaEmail, SSLEmail, TLSEmail FROM cadparametos WHERE codfilial=1"));
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toString(), smtp);
        QCOMPARE(row.value(1).toString(), pop);
        QCOMPARE(row.value(2).toString(), sender);
        QCOMPARE(row.value(3).toString(), user);
        QCOMPARE(row.value(4).toString(), password);
        QCOMPARE(row.value(5).toString(), QStringLiteral("587"));
        // Authentication letter first, TLS letter second, the order of the "letters" column: S and
        // E give "SE".
        QCOMPARE(row.value(6).toString() + row.value(7).toString(), letters);

        TfrmEnvioEmail again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(child<QLineEdit>(again, "edtSMTP")->text(), smtp);
        QCOMPARE(child<QLineEdit>(again, "edtPOP3")->text(), pop);
        QCOMPARE(child<QLineEdit>(again, "edtEmail")->text(), sender);
        QCOMPARE(child<QLineEdit>(again, "edtUserName")->text(), user);
        QCOMPARE(child<QLineEdit>(again, "edtPassword")->text(), password);
        QCOMPARE(child<QLineEdit>(again, "edtPorta")->text(), QStringLiteral("587"));
        QCOMPARE(child<QButtonGroup>(again, "rgAutenticacao")->checkedId(), auth);
        QCOMPARE(child<QButtonGroup>(again, "rgTipoTLS")->checkedId(), tls);
    }

    // The whole message as the server receives it: envelope, headers, body, attachments; a second
    // sending with an empty subject sends a second message with the title as subject; leaving
    // deletes the exported PDF but never a file added by hand.
    void deliversTheWholeMessage()
    {
        // The four options, as the cases here use them: the TLS mode, whether a login is demanded,
        // the recipient address to refuse, and whether the server holds its answer until
        // release().
        SmtpTestServer server({ ServerTls::StartTls, true, {}, false });
        QVERIFY(server.isReady());
        storeSettings(server.port(), QStringLiteral("D"), QStringLiteral("R"));
        const QString extra = QDir(test::testTempDir()).filePath(QStringLiteral("notas fiscais.txt"));
        {
            // The block closes the file, and so writes out its buffer, before the window reads it
            // as an attachment.
            QFile f(extra);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("NF 123\r\nNF 456\r\n");
        }
        // Taken before the first sending, as the reference for both deliveries. The start is
        // checked because an unreadable file would give an empty array.
        const QByteArray pdf = readAll(exportedPdf());
        QVERIFY(pdf.startsWith("%PDF-"));

        ScriptedPrompt prompt;
        TfrmEnvioEmail form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Answers are queued before the action that opens the dialog, since trigger() and click()
        // return only after the dialog has been answered.
        prompt.file(extra);
        child<QAction>(form, "InserirAnexos1")->trigger();
        QCOMPARE(prompt.last().kind, Prompt::Kind::OpenFile);
        QCOMPARE(prompt.last().value, WindowsDrive());
        // The report comes first and files added by hand follow. The same order is expected of the
        // attachments in the received message.
        QCOMPARE(form.attachments(), (QStringList { exportedPdf(), extra }));

        // A semicolon separates the addresses in the box, while the To header must list them with
        // a comma and a blank. The capitals typed here arrive as small letters.
        typeRecipient(form, QStringLiteral("Cliente@Exemplo.com.br; segundo@exemplo.com.br"));
        child<QLineEdit>(form, "edtCC")->setText(QStringLiteral("copia@exemplo.com.br"));
        child<QLineEdit>(form, "edtBCC")->setText(QStringLiteral("oculta@exemplo.com.br"));
        child<QComboBox>(form, "cbPrioridade")->setCurrentIndex(3); // "Low": the message goes out as highest anyway
        auto* enviar = child<QPushButton>(form, "btnEnviar");

        prompt.ok(QStringLiteral("Mensagem enviada com sucesso..."));
        enviar->click();
        // Nothing left pending means that the queued success box really appeared and was answered.
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(prompt.last().title, QStringLiteral("Informação"));
        QCOMPARE(prompt.last().icon, Prompt::Icon::Information);
        QVERIFY(enviar->isEnabled());

        QList<QJsonObject> messages = server.messages();
        QCOMPARE(messages.size(), 1);
        const QJsonObject m = messages.first();
        QCOMPARE(m.value("mailFrom").toString(), kSender);
        // The envelope lists everyone who gets the message, in the order To, Cc, Bcc. The hidden
        // copy has to be here, since the headers must not mention it.
        QCOMPARE(strings(m.value("rcptTos")),
            (QStringList {
                "cliente@exemplo.com.br", "segundo@exemplo.com.br", "copia@exemplo.com.br", "oculta@exemplo.com.br" }));
        QCOMPARE(m.value("ehlo").toString(), QStringLiteral("LUMARO MAGAZINE"));
        QVERIFY(m.value("tls").toBool());
        QCOMPARE(m.value("login").toString(), kUser);

        QCOMPARE(header(m, "subject"), QStringLiteral("RELAÇÃO DE COMISSÃO"));
        QCOMPARE(header(m, "to"), QStringLiteral("cliente@exemplo.com.br, segundo@exemplo.com.br"));
        QCOMPARE(header(m, "cc"), QStringLiteral("copia@exemplo.com.br"));
        QVERIFY(!hasHeader(m, "bcc"));
        // Looks through the whole stored message as well, so the hidden address cannot slip
        // through under another header name or in the body.
        QVERIFY(!QString::fromUtf8(readAll(QDir(server.folder()).filePath(QStringLiteral("1.eml"))))
                     .contains(QStringLiteral("oculta")));
        // The display name is built from the session's user and the company's trade name, the
        // address from the stored settings.
        QCOMPARE(header(m, "from"), QStringLiteral("ADMIN - LUMARO MAGAZINE <envio@lumaro.com.br>"));
        QCOMPARE(header(m, "x-priority"), QStringLiteral("1 (Highest)"));
        QCOMPARE(header(m, "importance"), QStringLiteral("High"));
        QCOMPARE(header(m, "x-msmail-priority"), QStringLiteral("High"));
        // The read receipt is requested because chkConfirmacao starts checked and this case leaves
        // it alone.
        QCOMPARE(header(m, "disposition-notification-to"), QStringLiteral("<envio@lumaro.com.br>"));
        QCOMPARE(header(m, "organization"), QStringLiteral("LUMARO MAGAZINE"));
        // The comparison stops before the zone offset, which depends on the machine running the
        // test.
        QVERIFY(header(m, "date").startsWith(QStringLiteral("Fri, 15 Mar 2024 09:05:07")));
        QVERIFY(!header(m, "message-id").isEmpty());

        // Five lines follow the text the window showed: a blank, the user, two blanks and the time
        // of sending. They are added for the sending and are not in the message box when the
        // window opens.
        QStringList body = expectedMessageText();
        body << " "
             << "ADMIN"
             << " "
             << " " << QStringLiteral("Enviado em 15/03/2024 às 09:05:07");
        QCOMPARE(bodyLines(m), body);

        const QJsonArray files = m.value("attachments").toArray();
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[0].toObject().value("filename").toString(), kTitle + QStringLiteral(".pdf"));
        QCOMPARE(files[0].toObject().value("contentType").toString(), QStringLiteral("application/pdf"));
        QCOMPARE(files[0].toObject().value("encoding").toString(), QStringLiteral("base64"));
        QCOMPARE(readAll(files[0].toObject().value("path").toString()), pdf);
        QCOMPARE(files[1].toObject().value("filename").toString(), QStringLiteral("notas fiscais.txt"));
        QCOMPARE(readAll(files[1].toObject().value("path").toString()), readAll(extra));

        // Again, with the subject box emptied: the title comes back and a second message goes out.
        child<QLineEdit>(form, "edtAssunto")->setText(QStringLiteral("   "));
        prompt.ok(QStringLiteral("Mensagem enviada com sucesso..."));
        enviar->click();
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(child<QLineEdit>(form, "edtAssunto")->text(), QStringLiteral("RELAÇÃO DE COMISSÃO"));
        messages = server.messages();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(header(messages[1], "subject"), QStringLiteral("RELAÇÃO DE COMISSÃO"));
        // Two sendings from the same window, with the same subject and the same fixed clock, still
        // need different ids; mail programs may otherwise treat the second as a duplicate.
        QVERIFY(header(messages[1], "message-id") != header(messages[0], "message-id"));
        // The attachments must survive the first sending: the PDF is deleted on leaving, not after
        // a delivery, so the second message carries the same bytes.
        const QJsonArray again = messages[1].value("attachments").toArray();
        QCOMPARE(again.size(), 2);
        QCOMPARE(readAll(again[0].toObject().value("path").toString()), pdf);
        QCOMPARE(readAll(again[1].toObject().value("path").toString()), readAll(extra));

        child<QPushButton>(form, "btnSair")->click();
        QVERIFY(!form.isVisible());
        QVERIFY(!QFile::exists(exportedPdf()));
        QVERIFY(QFile::exists(extra));
    }

    void sendsThroughEveryTlsMode_data()
    {
        QTest::addColumn<int>("serverTls");
        QTest::addColumn<bool>("login");
        QTest::addColumn<QString>("auth");
        QTest::addColumn<QString>("tls");
        QTest::addColumn<bool>("encrypted");
        // The server mode is stored as an int and turned back into ServerTls in the test, so the
        // enum need not be registered as a data column type.
        QTest::newRow("no TLS, no login") << int(ServerTls::None) << false << "N"
                                          << "N" << false;
        QTest::newRow("explicit, server offers STARTTLS") << int(ServerTls::StartTls) << true << "D"
                                                          << "E" << true;
        // "Explicit" uses TLS when the server offers it and otherwise continues in plain text, so
        // this row expects a delivered, unencrypted message.
        QTest::newRow("explicit, server without TLS") << int(ServerTls::None) << false << "N"
                                                      << "E" << false;
        QTest::newRow("required, SASL") << int(ServerTls::StartTls) << true << "S"
                                        << "R" << true;
        // Here TLS starts with the connection itself, with no plain greeting and no STARTTLS
        // command; the two sides must agree on it beforehand.
        QTest::newRow("implicit") << int(ServerTls::Implicit) << true << "D"
                                  << "I" << true;
    }

    void sendsThroughEveryTlsMode()
    {
        QFETCH(int, serverTls);
        QFETCH(bool, login);
        QFETCH(QString, auth);
        QFETCH(QString, tls);
        QFETCH(bool, encrypted);
        SmtpTestServer server({ ServerTls(serverTls), login, {}, false });
        QVERIFY(server.isReady());
        storeSettings(server.port(), auth, tls);

        ScriptedPrompt prompt;
        TfrmEnvioEmail form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        typeRecipient(form, QStringLiteral("cliente@exemplo.com.br"));
        // A long subject with accents travels as several encoded words.
        auto* assunto = child<QLineEdit>(form, "edtAssunto");
        assunto->clear();
        // Typed in small letters and expected in capitals. The dash lies outside Latin-1, so the
        // encoded words need a wider character set.
        typeText(assunto, QStringLiteral("comissões de março – relatório completo do período"));
        prompt.ok(QStringLiteral("Mensagem enviada com sucesso..."));
        child<QPushButton>(form, "btnEnviar")->click();
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(prompt.shown().size(), 1);

        const QList<QJsonObject> messages = server.messages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].value("tls").toBool(), encrypted);
        QCOMPARE(messages[0].value("login").toString(), login ? kUser : QString());
        QCOMPARE(header(messages[0], "subject"), QStringLiteral("COMISSÕES DE MARÇO – RELATÓRIO COMPLETO DO PERÍODO"));
        QCOMPARE(messages[0].value("attachments").toArray().size(), 1);
    }

    void failuresShowTheReason_data()
    {
        QTest::addColumn<int>("serverTls");
        QTest::addColumn<QString>("refuseRcpt");
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QString>("auth");
        QTest::addColumn<QString>("tls");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("port"); // "": the server's; "closed": a port nobody listens on
        QTest::addColumn<bool>("trustCertificate");
        QTest::addColumn<QString>("reason");
        const int none = int(ServerTls::None);
        const int starttls = int(ServerTls::StartTls);
        const QString one = QStringLiteral("cliente@exemplo.com.br");
        QTest::newRow("login refused") << starttls << "" << one << "D"
                                       << "R"
                                       << "senha'errada"
                                       << "" << true << "535";
        QTest::newRow("nobody listening") << none << "" << one << "N"
                                          << "N"
                                          << ""
                                          << "closed" << true << "Failed to connect";
        // The reason contains the server's own words, so this row proves that its reply reaches
        // the user and is not replaced by a general text.
        QTest::newRow("recipient refused") << none << "cliente@exemplo.com.br" << one << "N"
                                           << "N"
                                           << ""
                                           << "" << true << "550 5.1.1 Destinatario recusado";
        QTest::newRow("one of two recipients refused")
            << none << "recusado@exemplo.com.br" << "cliente@exemplo.com.br; recusado@exemplo.com.br"
            << "N"
            << "N"
            << ""
            << "" << true << "550 5.1.1 Destinatario recusado";
        // This text comes from converting the port to a number. The value is put in the box after
        // loading, so the database keeps the good port.
        QTest::newRow("port not a number") << none << "" << one << "N"
                                           << "N"
                                           << ""
                                           << "25a" << true << "'25a' não é um valor inteiro válido.";
        QTest::newRow("certificate not trusted") << starttls << "" << one << "D"
                                                 << "R"
                                                 << ""
                                                 << "" << false << "certificate";
        // The server demands encryption before anything else, and a client set to no TLS gets
        // reply 530 instead of switching to TLS by itself.
        QTest::newRow("server demands TLS, none used") << starttls << "" << one << "D"
                                                       << "N"
                                                       << ""
                                                       << "" << true << "530";
    }

    // A failure shows the reason in the general error box, no success message, and leaves
    // "Enviar" disabled until "Atualizar Configurações".
    void failuresShowTheReason()
    {
        QFETCH(int, serverTls);
        QFETCH(QString, refuseRcpt);
        QFETCH(QString, recipients);
        QFETCH(QString, auth);
        QFETCH(QString, tls);
        QFETCH(QString, password);
        QFETCH(QString, port);
        QFETCH(bool, trustCertificate);
        QFETCH(QString, reason);
        // A login is demanded whenever the server uses TLS; the plain rows run without one.
        SmtpTestServer server({ ServerTls(serverTls), serverTls != int(ServerTls::None), refuseRcpt, false });
        QVERIFY(server.isReady());
        // The server is started first so that it gets a port, then stopped: port() still returns
        // the number, but a connection to it is refused.
        if (port == QLatin1String("closed"))
            server.stop();
        // Takes away the setting that makes the client accept the certificate from initTestCase().
        // init() writes it again before the next row.
        if (!trustCertificate)
            Settings::setValue(QStringLiteral("mail/caFile"), QString());
        const QString usedPassword = password.isEmpty() ? kPassword : password;
        storeSettings(server.port(), auth, tls, usedPassword);

        ScriptedPrompt prompt;
        TfrmEnvioEmail form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (!port.isEmpty() && port != QLatin1String("closed"))
            child<QLineEdit>(form, "edtPorta")->setText(port);
        typeRecipient(form, recipients);
        auto* enviar = child<QPushButton>(form, "btnEnviar");

        prompt.ok(reason);
        enviar->click();
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(prompt.shown().size(), 1);
        QCOMPARE(prompt.last().title, errorBoxTitle());
        // The server's reply or the client's error must not carry the password onto the screen.
        // This matters most in the refused login, where the password is the thing being rejected.
        QVERIFY(!prompt.last().text.contains(usedPassword));
        QVERIFY(!enviar->isEnabled());
        QVERIFY(!child<QLabel>(form, "lblEnviando")->isVisible());
        // Also holds for the row with one good and one refused address: the good one gets nothing.
        QVERIFY(server.messages().isEmpty());
        // A failure keeps the PDF, so the same window can try again.
        QVERIFY(QFile::exists(exportedPdf()));

        // Loads the stored settings into the boxes again. In the "25a" row this also undoes the
        // bad port, which was never saved.
        child<QPushButton>(form, "btnAtualizar")->click();
        QVERIFY(enviar->isEnabled());
        QCOMPARE(child<QLineEdit>(form, "edtPorta")->text(), QString::number(server.port()));
    }

    // A message goes to all its recipients or to none: one refused address, wherever it stands
    // (to, cc, bcc), fails the sending with the server's refusal, and the message is never sent
    // to the others (the client stops at the refused RCPT, before DATA).
    void oneRefusedRecipientStopsTheWholeMessage_data()
    {
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QStringList>("cc");
        QTest::addColumn<QStringList>("bcc");
        const QString ok = QStringLiteral("cliente@exemplo.com.br");
        // Given with a display name, while the server is told to refuse the bare address: the
        // match works only if the client takes the part between the angle brackets for RCPT.
        const QString refused = QStringLiteral("Recusado <recusado@exemplo.com.br>");
        QTest::newRow("second of two") << QStringList { ok, refused } << QStringList {} << QStringList {};
        QTest::newRow("first of two") << QStringList { refused, ok } << QStringList {} << QStringList {};
        QTest::newRow("copy") << QStringList { ok } << QStringList { refused } << QStringList {};
        QTest::newRow("hidden copy") << QStringList { ok } << QStringList {} << QStringList { refused };
    }
    void oneRefusedRecipientStopsTheWholeMessage()
    {
        QFETCH(QStringList, to);
        QFETCH(QStringList, cc);
        QFETCH(QStringList, bcc);
        SmtpTestServer server({ ServerTls::None, false, QStringLiteral("recusado@exemplo.com.br"), false });
        QVERIFY(server.isReady());
        // Calls the client directly, without the window or the stored settings, so the four places
        // of the refused address can be set exactly.
        SmtpServer account;
        account.host = QStringLiteral("127.0.0.1");
        account.port = server.port();
        account.auth = SmtpAuth::None;
        account.tls = SmtpTls::None;
        MailMessage message;
        message.fromAddress = kSender;
        message.to = to;
        message.cc = cc;
        message.bcc = bcc;
        message.subject = QStringLiteral("Duplicatas");
        message.body = QStringLiteral("Segue a relação.");

        const SmtpResult result = SmtpClient::send(account, message);
        QVERIFY(!result.ok);
        // 550 is a permanent refusal. The code is checked apart from the text because the caller
        // receives it as a separate field.
        QCOMPARE(result.responseCode, 550L);
        QVERIFY2(result.error.contains(QStringLiteral("550 5.1.1 Destinatario recusado pelo servidor de teste")),
            qPrintable(result.error));
        server.stop();
        QVERIFY(server.messages().isEmpty());
    }

    // While the server holds its answer the window keeps running events: it shows "Enviando...",
    // refuses to close and keeps the PDF; when the answer comes the success message follows.
    void theWindowStaysAliveWhileSending()
    {
        SmtpTestServer server({ ServerTls::None, false, {}, true });
        QVERIFY(server.isReady());
        storeSettings(server.port(), QStringLiteral("N"), QStringLiteral("N"));
        ScriptedPrompt prompt;
        TfrmEnvioEmail form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        typeRecipient(form, QStringLiteral("cliente@exemplo.com.br"));

        bool busyShown = false;
        bool buttonsOff = false;
        bool waitCursor = false;
        bool stayedOpen = false;
        bool painted = false;
        // A std::function, because the lambda has to name itself to be queued again. It and the
        // flags are captured by reference, which works because click() does not return before the
        // sending is over.
        std::function<void()> duringSending = [&] {
            if (!form.isSending()) { // not started yet
                QTimer::singleShot(0, duringSending);
                return;
            }
            // The state is kept in flags and checked after click(): a failing QVERIFY here would
            // leave only the lambda, before release(), and the server would go on holding its
            // answer.
            busyShown = child<QLabel>(form, "lblEnviando")->isVisible();
            buttonsOff = !child<QPushButton>(form, "btnEnviar")->isEnabled()
                && !child<QPushButton>(form, "btnSair")->isEnabled()
                && !child<QPushButton>(form, "btnAtualizar")->isEnabled();
            waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            // Tries both ways out, Esc and closing; either one would otherwise end the window in
            // the middle of the sending, and Esc would delete the PDF being sent.
            QTest::keyClick(&form, Qt::Key_Escape);
            form.close();
            stayedOpen = form.isVisible() && QFile::exists(exportedPdf());
            // Painting from inside an event handler shows that the window still answers while the
            // connection waits.
            painted = !form.grab().isNull();
            // Has to come last: until this call the server withholds its answer, so the sending is
            // sure to be still running during all the checks above.
            server.release();
        };
        // Queued before the click, because click() stays inside the sending and the lambda needs
        // the events processed there.
        QTimer::singleShot(0, duringSending);
        prompt.ok(QStringLiteral("Mensagem enviada com sucesso..."));
        child<QPushButton>(form, "btnEnviar")->click();

        QVERIFY(busyShown);
        QVERIFY(buttonsOff);
        QVERIFY(waitCursor);
        QVERIFY(stayedOpen);
        QVERIFY(painted);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(server.messages().size(), 1);
        QVERIFY(!form.isSending());
        QVERIFY(!child<QLabel>(form, "lblEnviando")->isVisible());
        // A wait cursor left behind would stay on the whole application, so it must be gone and
        // not merely changed.
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(child<QPushButton>(form, "btnSair")->isEnabled());
        QVERIFY(child<QPushButton>(form, "btnEnviar")->isEnabled());
    }

    // Pictures of the four pages (LUMARO_SCREENSHOTS).
    void pages()
    {
        ScriptedPrompt prompt;
        storeSettings(587, QStringLiteral("D"), QStringLiteral("E"));
        TfrmEnvioEmail form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        typeRecipient(form, QStringLiteral("cliente@exemplo.com.br"));
        auto* tabs = child<QTabWidget>(form, "PageControl1");
        // The names stand in tab order and are picked by tab index, so a new page needs a name
        // here as well.
        const char* const names[] = { "mail_mensagem", "mail_anexos", "mail_opcoes", "mail_servidor" };
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            test::saveScreenshot(form, QLatin1String(names[i]));
        }
    }
};

// Creates the QApplication that the windows need and runs the slots. The .moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestMail)
#include "tst_mail.moc"
