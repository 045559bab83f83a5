// The login dialog against the real server, hosted by the real main window: which users
// get in (encrypted and plain-text passwords, injection attempts), what every attempt does
// to profile 1, the login state and the main window's labels, and the branch rules of a
// database with several companies.
#include "LoginDriver.h"
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "app/TLogin.h"
#include "app/TfrmPincipal.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "data/Connection.h"
#include "data/Dataset.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace lumaro;
using lumaro::test::passwordEdit;
using lumaro::test::typeLogin;
using lumaro::test::userEdit;
using lumaro::test::ScriptedPrompt;

namespace {

// Types credentials into TLogin and checks what the attempt leaves in the Session login state, the
// main window and the tables. The two profiles are inserted once; init() empties and refills the
// users, companies and parameters, clears the branch rows, and builds a new prompt and window
// before each test. Expected message boxes are queued on the prompt before the credentials are
// typed, and cleanup() requires that none is left over. Tests of the branch rules add to or
// replace the single company from init(), because the rules apply only when there are several.
const QString kWrongLogin = QStringLiteral("Senha ou login errado. Solicite a chave de desbloqueio do sistema.");
const QString kNoBranch
    = QStringLiteral("Seu usuário não tem acesso a nenhuma filial da empresa, solicite a liberação ao administrador!");
// Compared exactly, so the line breaks and the space before the first of them are part of the
// expected text.
const QString kNotAuthorised = QStringLiteral("Você está cadastrado no sistema, mas, não \npossui autorização para "
                                              "usá-lo neste momento. \n\nConsulte o administrador do sistema.");

Connection& db()
{
    return Connection::main();
}

// Returns the first column of the result as text, in the order the SQL gives. A NULL becomes an
// empty string, and a query without rows gives an empty list.
QStringList column(const QString& sql, const QVariantList& params = {})
{
    QStringList values;
    QSqlQuery q = db().run(sql, params);
    while (q.next())
        values << q.value(0).toString();
    return values;
}

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TfrmPincipal> m_window;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    int m_terminations = 0;

    ScriptedPrompt& prompt() { return *m_prompt; }

    // Adds the company and its parameters row under the same code. The backup date is one day
    // before Session::now(), so a test that fixes the clock must do so before calling this. With a
    // null nickname the login shows the trade name: company 2 in severalCompanies appears as LOJA
    // 2.
    void insertCompany(int code, const QVariant& nickname, const QString& tradeName, const QVariant& cnpj)
    {
        db().execute(QStringLiteral("INSERT INTO cadempresa (codempresa, Apelido, fantasia, cnpj) VALUES (?, ?, ?, ?)"),
            { code, nickname, tradeName, cnpj });
        db().execute(QStringLiteral("INSERT INTO cadparametos (codfilial, codempresa, ultbackup) VALUES (?, ?, ?)"),
            { code, code, Session::now().addDays(-1) });
    }

    // The cash register and employee codes are derived from the user code, so that a mix-up
    // between the three shows: user 7 gets 107 and 207.
    void insertUser(int code, const QString& login, const QString& password, bool encrypted, int profile,
        const QString& status = QStringLiteral("S"))
    {
        // The encrypted form has two placeholders where the plain form has one. The key must
        // therefore follow the password directly in the parameters: eight values for eight
        // placeholders, against seven for seven when the password is stored plain.
        const QString senha = encrypted ? QStringLiteral("AES_ENCRYPT(?, ?)") : QStringLiteral("?");
        QVariantList params { code, login, password };
        if (encrypted)
            params << Settings::passwordKey();
        params << profile << code + 100 << code + 200 << status;
        db().execute(QStringLiteral("INSERT INTO cadusuario (codusur, login, senha, perfil, codcaixa, codfunc, status) "
                                    "VALUES (?, ?, %1, ?, ?, ?, ?)")
                         .arg(senha),
            params);
    }

    // Replaces the user's whole set of branches. An empty list leaves the user without rows, which
    // is a case of its own in severalCompanies.
    void setBranchRows(int user, const QList<int>& branches)
    {
        db().execute(QStringLiteral("DELETE FROM cadusurfilial WHERE codusur = ?"), { user });
        for (int branch : branches)
            db().execute(
                QStringLiteral("INSERT INTO cadusurfilial (codusur, codfilial) VALUES (?, ?)"), { user, branch });
    }

    // Sorted by the row's own key, which the inserts leave to the database, so a comparison also
    // checks the order in which rows were added: { 0, 1 } means that 1 came after 0.
    QList<int> branchRows(int user)
    {
        QList<int> rows;
        for (const QString& v :
            column(QStringLiteral("SELECT codfilial FROM cadusurfilial WHERE codusur = ? ORDER BY codusurfilial"),
                { user }))
            rows << v.toInt();
        return rows;
    }

    // Profile 1 loses every right, so that the next attempt must give them back.
    void takeRightsFromProfileOne()
    {
        db().execute(QStringLiteral("UPDATE cadperfil SET mensagensfinanc='N', AlteraCompra='N', AlteraJuros='N', "
                                    "EstornaPedido='N', CadastraCliente='N', CadastraFornecedor='N', "
                                    "LancaContasPagar='N', BaixaTitulos='N', ExcluiTitulos='N' WHERE codperfil = 1"));
        db().execute(QStringLiteral("UPDATE cadperfil2 SET AlteraContrato='N', CancelaAbastecimento='N', "
                                    "CancelaSangria='N', RecebeTitPeloCaixa='N', AlteraVencimento='N', "
                                    "ImprimeRelatorios='N', EnviaEmail='N', ImportaXML='N' WHERE codperfil2 = 1"));
    }

    // Every CHAR column of profile 1 holds S; profile 2 keeps its N.
    void verifyProfileOneHasEveryRight()
    {
        // A failed check returns from this helper only. The test is marked as failed, but the
        // calling test goes on with its next line.
        const QStringList tables { QStringLiteral("cadperfil"), QStringLiteral("cadperfil2") };
        const QStringList keys { QStringLiteral("codperfil"), QStringLiteral("codperfil2") };
        for (int t = 0; t < 2; ++t) {
            // The columns are read from the schema, so a right added to either table later is
            // checked without a change here.
            const QStringList columns = column(
                QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = DATABASE() "
                               "AND table_name = ? AND data_type = 'char'"),
                { tables[t] });
            // Without this minimum, a wrong table name would give an empty list and the loop below
            // would pass without checking anything.
            QVERIFY(columns.size() >= 4);
            for (const QString& c : columns) {
                // Table and column names cannot be bound as parameters, so they are put into the
                // text; only the profile code is bound.
                const QString sql = QStringLiteral("SELECT `%1` FROM %2 WHERE %3 = ?").arg(c, tables[t], keys[t]);
                QCOMPARE(db().scalar(sql, { 1 }).toString(), QStringLiteral("S"));
            }
            // Guards against an update that reaches beyond profile 1.
            QCOMPARE(db().scalar(QStringLiteral("SELECT AlteraCompra FROM cadperfil WHERE codperfil = 2")).toString(),
                QStringLiteral("N"));
        }
    }

    // Looks the label up by object name and gives null when the window has none with that name.
    QLabel* label(const char* name) { return m_window->findChild<QLabel*>(QString::fromLatin1(name)); }
    QToolButton* logoffButton() { return m_window->findChild<QToolButton*>(QStringLiteral("btnLogoff")); }

private slots:
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("login"));
        // Profile 2 mixes S and N, across both tables, so acceptedUsers can tell that the rights
        // in the login state come from the user's own profile and not from profile 1, which ends
        // up with S throughout. init() does not clear these two tables.
        db().execute(QStringLiteral("INSERT INTO cadperfil (codperfil, descricao, mensagensfinanc, AlteraCompra) "
                                    "VALUES (1, 'ADMINISTRADOR', 'N', 'N'), (2, 'VENDAS', 'S', 'N')"));
        db().execute(QStringLiteral("INSERT INTO cadperfil2 (codperfil2, AlteraContrato, RecebeTitPeloCaixa) "
                                    "VALUES (1, 'N', 'N'), (2, 'N', 'S')"));
    }

    void init()
    {
        // The session state is global and would otherwise carry over from the test before.
        Session::login() = LoginState {};
        Session::setWorkingBranchCode(QString());
        // Drops the fixed clock left by greeting or backupReminder. This must come before
        // insertCompany, which reads the session's time.
        Session::setClock(nullptr);
        for (const char* table : { "cadusuario", "cadusurfilial", "cadempresa", "cadparametos" })
            db().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        insertCompany(
            1, QStringLiteral("MATRIZ"), QStringLiteral("LUMARO MAGAZINE"), QStringLiteral("11.111.111/0001-11"));
        // The three users cover an encrypted password, one stored as plain text, and a correct
        // password whose status N blocks the user. All have profile 2.
        insertUser(7, QStringLiteral("ENC"), QStringLiteral("segredo"), true, 2);
        insertUser(8, QStringLiteral("PLAIN"), QStringLiteral("abc12"), false, 2);
        insertUser(9, QStringLiteral("NEGADO"), QStringLiteral("neg"), true, 2, QStringLiteral("N"));

        // The prompt is created before the window and released after it in cleanup(), so it is
        // there for the window's whole life.
        m_prompt = std::make_unique<ScriptedPrompt>();
        m_window = std::make_unique<TfrmPincipal>();
        m_terminations = 0;
        m_window->setTerminator([this] { ++m_terminations; });
    }

    void cleanup()
    {
        // An answer still queued means that an expected message box never appeared, so queuing one
        // in a test is also a check that it is shown.
        QCOMPARE(prompt().pending(), 0);
        m_window.reset();
        m_prompt.reset();
    }

    void acceptedUsers_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("panelCode");
        QTest::newRow("encrypted") << "ENC"
                                   << "segredo"
                                   << "ENC"
                                   << "00007";
        QTest::newRow("typed in other case") << "enc"
                                             << "SEGREDO"
                                             << "ENC"
                                             << "00007";
        // The password has seven characters with its spaces, just what the field accepts, and
        // matches once trimmed. The expected login keeps the trailing space: the login state holds
        // the name as the field has it, not as the table stores it.
        QTest::newRow("plain text, trimmed") << "PLAIN "
                                             << " abc12 "
                                             << "PLAIN "
                                             << "00008";
    }
    void acceptedUsers()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, login);
        QFETCH(QString, panelCode);
        // Starting with the rights removed shows that the attempt itself restores them.
        takeRightsFromProfileOne();

        TLogin dialog(*m_window, m_window.get());
        typeLogin(dialog, user, password);

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.terminationRequested());
        QVERIFY(m_window->isVisible());
        verifyProfileOneHasEveryRight();

        const LoginState& s = Session::login();
        // The panel shows the user code padded to five digits: "00007" gives 7 here, from which
        // the codes 107 and 207 set by insertUser follow.
        const int code = panelCode.toInt();
        QCOMPARE(s.userName, login);
        QCOMPARE(s.userCode, QString::number(code));
        QCOMPARE(s.cashRegisterCode, QString::number(code + 100));
        QCOMPARE(s.employeeCode, QString::number(code + 200));
        QCOMPARE(s.profileCode, QStringLiteral("2"));
        QCOMPARE(s.financialMessages, QStringLiteral("S"));
        QCOMPARE(s.alteraCompra, QStringLiteral("N"));
        QCOMPARE(s.recebeTitPeloCaixa, QStringLiteral("S"));
        QCOMPARE(s.branchCode, QStringLiteral("1"));
        QCOMPARE(s.branchName, QStringLiteral("MATRIZ"));

        QCOMPARE(m_window->statusText(2), panelCode);
        QCOMPARE(m_window->statusText(3), login);
        QCOMPARE(logoffButton()->property("caption").toString(), QStringLiteral("LogOff de ") + login);
        // isVisibleTo() asks whether the label would show if the window does, so the result does
        // not depend on the window being on screen.
        QVERIFY(label("Label3")->isVisibleTo(m_window.get()));
        QVERIFY(label("Label3")->text().endsWith(login + QStringLiteral(" !!!")));
        QVERIFY(label("Label4")->isVisibleTo(m_window.get()));
        QVERIFY(label("Label4")->text().startsWith(QStringLiteral("Última Cópia de Segurança feita foi em ")));

        // Whatever was stored, the password is now stored encrypted (the plain one, trimmed).
        QCOMPARE(db().scalar(QStringLiteral("SELECT senha = AES_ENCRYPT(?, ?) FROM cadusuario WHERE codusur = ?"),
                         { password.trimmed().toLower(), Settings::passwordKey(), code })
                     .toInt(),
            1);
    }

    void refusedAttempts_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "ENC"
                                        << "errada";
        QTest::newRow("unknown user") << "NINGUEM"
                                      << "segredo";
        // Eleven characters, so the text fits the 15 of the user field and reaches the query
        // whole.
        QTest::newRow("injection in the user name") << "' OR '1'='1"
                                                    << "x";
        // Seven characters, exactly what the password field takes, and already in lower case, so
        // the field does not alter it. Pasted into the SQL, the quote would end the string and #
        // would comment out the rest; bound as a value it is just a wrong password.
        QTest::newRow("injection in the password") << "ENC"
                                                   << "' or 1#";
        // The user exists and the password is left empty, which must be refused like a wrong one.
        QTest::newRow("plain-text password of an encrypted user") << "ENC"
                                                                  << "";
    }
    void refusedAttempts()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        takeRightsFromProfileOne();
        // A marker from an earlier login: it must survive, since a refused attempt may not touch
        // the login state.
        Session::login().userName = QStringLiteral("ANTERIOR");

        TLogin dialog(*m_window, m_window.get());
        // Queued first because the message box comes up while typeLogin is still running.
        prompt().ok(kWrongLogin);
        typeLogin(dialog, user, password);

        QCOMPARE(prompt().shown().size(), 1);
        QCOMPARE(prompt().last().title, QStringLiteral("Informação"));
        QCOMPARE(prompt().last().text, kWrongLogin);
        QCOMPARE(prompt().last().icon, Prompt::Icon::Warning);
        QVERIFY(dialog.isVisible());
        // Rejected is also the value a dialog starts with, so this shows only that it was not
        // accepted; the visibility check above shows that it is still open.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(passwordEdit(dialog)->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), userEdit(dialog));
        QCOMPARE(Session::login().userName, QStringLiteral("ANTERIOR"));
        QVERIFY(!m_window->isVisible());
        // Profile 1 regains its rights even when the login is refused.
        verifyProfileOneHasEveryRight();

        // The dialog takes another attempt.
        takeRightsFromProfileOne();
        typeLogin(dialog, QStringLiteral("ENC"), QStringLiteral("segredo"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(Session::login().userName, QStringLiteral("ENC"));
        verifyProfileOneHasEveryRight();
    }

    void keysAndHighlight()
    {
        TLogin dialog(*m_window, m_window.get());
        dialog.show();
        dialog.activateWindow();
        // The window system activates a window some time after show(), and the focus checks below
        // depend on it, so this waits instead of comparing once.
        QTRY_COMPARE(QGuiApplication::focusWindow(), dialog.windowHandle());
        QLineEdit* u = userEdit(dialog);
        QLineEdit* p = passwordEdit(dialog);
        QCOMPARE(QApplication::focusWidget(), u);
        QCOMPARE(dialog.size(), QSize(393, 173));
        QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        // Nineteen letters are typed and the last four are dropped.
        QTest::keyClicks(u, QStringLiteral("abcdefghijklmnopqrs"));
        QCOMPARE(u->text(), QStringLiteral("ABCDEFGHIJKLMNO")); // upper case, 15 at most
        QTest::keyClick(u, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), p);
        // The yellow background follows the focus: the field entered turns yellow and the one left
        // goes back to white.
        QCOMPARE(p->palette().color(QPalette::Base), QColor(Qt::yellow));
        QCOMPARE(u->palette().color(QPalette::Base), QColor(Qt::white));
        QTest::keyClicks(p, QStringLiteral("ABCDEFGHIJ"));
        QCOMPARE(p->text(), QStringLiteral("abcdefg")); // lower case, 7 at most
        QCOMPARE(p->echoMode(), QLineEdit::Password);

        // Esc cancels: the dialog says Rejected and the caller ends the program.
        QTest::keyClick(p, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(prompt().shown().size(), 0); // no OK ran
    }

    void webAddressLabel()
    {
        TLogin dialog(*m_window, m_window.get());
        auto* site = dialog.findChild<QLabel*>(QStringLiteral("lblSite"));
        QVERIFY(site);
        QVERIFY(!site->text().isEmpty());
        // The events are sent straight to the label, so the test does not depend on where the real
        // pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(site, &enter);
        QVERIFY(site->font().underline());
        QCOMPARE(site->palette().color(QPalette::WindowText).blue(), 255);
        // White also has a blue component of 255, so the check above would pass without any change
        // of colour.
        QVERIFY(site->palette().color(QPalette::WindowText) != QColor(Qt::white));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(site, &leave);
        QVERIFY(!site->font().underline());
        QCOMPARE(site->palette().color(QPalette::WindowText), QColor(Qt::white));
    }

    void greeting_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("greeting");
        // The rows sit on both sides of each change: the afternoon begins at 12:00 sharp, while
        // 18:00 still belongs to it and the evening starts at 18:01.
        QTest::newRow("11:59") << QTime(11, 59) << "Bom dia ENC !!!";
        QTest::newRow("12:00") << QTime(12, 0) << "Boa tarde ENC !!!";
        QTest::newRow("18:00") << QTime(18, 0) << "Boa tarde ENC !!!";
        QTest::newRow("18:01") << QTime(18, 1) << "Boa noite ENC !!!";
    }
    void greeting()
    {
        QFETCH(QTime, time);
        QFETCH(QString, greeting);
        const QDateTime at(QDate(2024, 3, 15), time);
        // The time is captured by value because the clock stays installed after this function
        // returns, until the next init(). The window was built before this point, so the greeting
        // has to be worked out at login to match.
        Session::setClock([at] { return at; });
        TLogin dialog(*m_window, m_window.get());
        typeLogin(dialog, QStringLiteral("ENC"), QStringLiteral("segredo"));
        QLabel* l = label("Label3");
        QCOMPARE(l->text(), greeting);
        QVERIFY(l->font().bold());
        QCOMPARE(l->font().pointSize(), 10);
        QVERIFY(l->isVisibleTo(m_window.get()));
    }

    // One company: the branch rows are not consulted, the copies' reminder is shown and
    // the branch data are not reloaded.
    void oneCompany()
    {
        // With several companies a row for branch 0 makes the login add one for branch 1. Finding
        // { 0 } unchanged below shows that this rule did not run.
        setBranchRows(7, { 0 });
        TLogin dialog(*m_window, m_window.get());
        typeLogin(dialog, QStringLiteral("ENC"), QStringLiteral("segredo"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.terminationRequested());
        QCOMPARE(prompt().shown().size(), 0);
        QCOMPARE(branchRows(7), QList<int> { 0 });
        QVERIFY(label("Label4")->isVisibleTo(m_window.get())); // the copies' reminder, always
        QVERIFY(!m_window->qryPerfil().isOpen());
        // Still the plain query without a branch filter; with several companies it gains a
        // condition on codfilial.
        QCOMPARE(m_window->qryParametros().sql(), QStringLiteral("select * from cadparametos"));
        QCOMPARE(logoffButton()->property("caption").toString(), QStringLiteral("LogOff de ENC"));
    }

    // A blocked user (status "N") is refused with one company as well.
    void blockedUserWithOneCompany()
    {
        // Only the end of the message is given here; the full text is compared below.
        prompt().ok(QStringLiteral("Consulte o administrador do sistema."));
        TLogin dialog(*m_window, m_window.get());
        typeLogin(dialog, QStringLiteral("NEGADO"), QStringLiteral("neg"));
        QVERIFY(dialog.terminationRequested());
        QCOMPARE(prompt().last().title, QStringLiteral("Login não autorizado"));
        QCOMPARE(prompt().last().text, kNotAuthorised);
    }

    void severalCompanies_data()
    {
        QTest::addColumn<QList<int>>("companies");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("branchCode");
        QTest::addColumn<QString>("branchName");
        QTest::addColumn<QList<int>>("rowsAfter");
        QTest::addColumn<bool>("terminates");
        // A single row decides the working branch. Company 2 has no nickname, so the name shown is
        // its trade name.
        QTest::newRow("one branch") << QList<int> { 1, 2 } << QList<int> { 2 } << "2"
                                    << "LOJA 2" << QList<int> { 2 } << false;
        // Without rows, or with several, the login falls back on branch 1 and leaves the rows as
        // they are.
        QTest::newRow("no branch row") << QList<int> { 1, 2 } << QList<int> {} << "1"
                                       << "MATRIZ" << QList<int> {} << false;
        QTest::newRow("several branches") << QList<int> { 1, 2 } << QList<int> { 1, 2 } << "1"
                                          << "MATRIZ" << QList<int> { 1, 2 } << false;
        // Branch 0 is replaced as the working branch by 1, and a row for 1 is added after the
        // existing one.
        QTest::newRow("branch 0 gets branch 1") << QList<int> { 1, 2 } << QList<int> { 0 } << "1"
                                                << "MATRIZ" << QList<int> { 0, 1 } << false;
        // The row for branch 1 is added here too, but there is no company 1 to work in: the code
        // stays 0, the name stays empty and the program is asked to end.
        QTest::newRow("branch 0, no company 1") << QList<int> { 2, 3 } << QList<int> { 0 } << "0"
                                                << "" << QList<int> { 0, 1 } << true;
    }
    void severalCompanies()
    {
        QFETCH(QList<int>, companies);
        QFETCH(QList<int>, rows);
        QFETCH(QString, branchCode);
        QFETCH(QString, branchName);
        QFETCH(QList<int>, rowsAfter);
        QFETCH(bool, terminates);
        // The company from init() has to go, since one case needs a database without company 1.
        // Its parameters row goes as well, because insertCompany adds one for each company again.
        db().execute(QStringLiteral("DELETE FROM cadempresa"));
        db().execute(QStringLiteral("DELETE FROM cadparametos"));
        for (int c : companies) {
            // Only company 1 gets a nickname and a CNPJ. The others start with nulls, which
            // exercises both the trade name as a fallback and the filling in of missing CNPJs.
            insertCompany(c, c == 1 ? QVariant(QStringLiteral("MATRIZ")) : QVariant(), QStringLiteral("LOJA %1").arg(c),
                c == 1 ? QVariant(QStringLiteral("11.111.111/0001-11")) : QVariant());
        }
        setBranchRows(7, rows);
        if (terminates)
            prompt().ok(kNoBranch);

        TLogin dialog(*m_window, m_window.get());
        typeLogin(dialog, QStringLiteral("ENC"), QStringLiteral("segredo"));

        // Accepted even in the case that terminates: the credentials were right, and the request
        // to end the program is reported separately. A caller has to look at both.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.terminationRequested(), terminates);
        if (terminates) {
            QCOMPARE(prompt().last().title, QStringLiteral("Atenção!"));
            QCOMPARE(prompt().last().icon, Prompt::Icon::Information);
        }
        QCOMPARE(Session::login().branchCode, branchCode);
        QCOMPARE(Session::login().branchName, branchName);
        QCOMPARE(branchRows(7), rowsAfter);
        // The wording differs from the one-company case, which reads "LogOff de ENC".
        QCOMPARE(logoffButton()->property("caption").toString(), QStringLiteral("Logoff de: ENC"));
        QCOMPARE(logoffButton()->toolTip(), QStringLiteral("Logoff de: ENC"));
        // The branch data were reloaded for the working branch; missing CNPJs were filled.
        QVERIFY(m_window->qryPerfil().isOpen());
        // Both profiles inserted in initTestCase are loaded, not just the user's own.
        QCOMPARE(m_window->qryPerfil().recordCount(), 2);
        QVERIFY(m_window->qryParametros().sql().contains(QStringLiteral("codfilial=?")));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM cadempresa WHERE cnpj IS NULL")).toInt(), 0);
        // The last company is 2 or 3 in these cases, never 1, so its CNPJ started as null.
        QCOMPARE(db().scalar(QStringLiteral("SELECT cnpj FROM cadempresa WHERE codempresa = ?"), { companies.last() })
                     .toString(),
            QStringLiteral("00.000.000/0000-00"));
    }

    void userNotAuthorised()
    {
        insertCompany(2, QVariant(), QStringLiteral("LOJA 2"), QStringLiteral("22.222.222/0001-22"));
        prompt().ok(QStringLiteral("Consulte o administrador do sistema."));
        // The runner takes the place of a person at the dialog, so runLogin() goes through its
        // whole course without waiting for input. It must hand back the dialog's result, which
        // runLogin() receives as the outcome.
        m_window->setLoginRunner([](TLogin& dialog) {
            typeLogin(dialog, QStringLiteral("NEGADO"), QStringLiteral("neg"));
            return dialog.result();
        });
        QVERIFY(!m_window->runLogin());
        QCOMPARE(prompt().last().title, QStringLiteral("Login não autorizado"));
        QCOMPARE(prompt().last().text, kNotAuthorised);
        QCOMPARE(prompt().last().icon, Prompt::Icon::Error);
    }

    // The reminder says the age of the newest verified copy in the register of copies (an
    // unverified one does not count) and is late past backup/warnDays (2) days.
    void backupReminder_data()
    {
        QTest::addColumn<int>("ageSeconds"); // of the verified copy; -1: none
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("late");
        QTest::newRow("none") << -1 << QStringLiteral("— nenhuma cópia verificada") << true;
        // Counted back from 15/03/2024 10:30:00, the time fixed in the test: 86400 seconds is
        // exactly one day, within the limit.
        QTest::newRow("yesterday") << 86400 << QStringLiteral("14/03/2024 10:30:00 (verificada, há 1 dia)") << false;
        // 172801 seconds reaches back to 13/03 10:29:59. The text counts whole days and still says
        // 2, but the extra second is past the limit, so the reminder is late.
        QTest::newRow("two days and a second") << 2 * 86400 + 1
                                               << QStringLiteral("13/03/2024 10:29:59 (verificada, há 2 dias)") << true;
    }
    void backupReminder()
    {
        QFETCH(int, ageSeconds);
        QFETCH(QString, says);
        QFETCH(bool, late);
        const QDateTime now(QDate(2024, 3, 15), QTime(10, 30, 0));
        // Set before the company is inserted and the login runs, so all the times involved are
        // measured from the same moment.
        Session::setClock([now] { return now; });
        insertCompany(2, QVariant(), QStringLiteral("LOJA 2"), QStringLiteral("22.222.222/0001-22"));
        // init() does not clear this table, so the test empties it before use and again at the
        // end.
        db().execute(QStringLiteral("DELETE FROM copiaseguranca"));
        // The time also serves as the file name, so copies made at different seconds have
        // different names.
        auto copy = [this](const QDateTime& at, const char* verified) {
            db().execute(QStringLiteral("INSERT INTO copiaseguranca (arquivo, feitaem, bytes, sha256, tabelas, linhas, verificada) "
                                        "VALUES (?, ?, 1, repeat('0', 64), 1, 1, ?)"),
                { at.toString(QStringLiteral("yyyyMMddHHmmss")), at, QString::fromLatin1(verified) });
        };
        // One minute old and therefore newer than any verified copy below. If it counted, the
        // reminder would say 10:29:00 in every case.
        copy(now.addSecs(-60), "N");
        if (ageSeconds >= 0)
            copy(now.addSecs(-ageSeconds), "S");

        TLogin dialog(*m_window, m_window.get());
        typeLogin(dialog, QStringLiteral("ENC"), QStringLiteral("segredo"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QLabel* reminder = label("Label4");
        QVERIFY(reminder->isVisibleTo(m_window.get()));
        QCOMPARE(reminder->text(), QStringLiteral("Última Cópia de Segurança feita foi em ") + says);
        QCOMPARE(reminder->property("late").toBool(), late);
        // Compares two truth values: the red background must be there when the copy is late and
        // must be absent when it is not.
        QCOMPARE(reminder->palette().color(QPalette::Window) == QColor(176, 0, 0), late);
        db().execute(QStringLiteral("DELETE FROM copiaseguranca"));
    }

    // A server error in the middle of OK is shown in the general error box and ends that attempt.
    void databaseErrorStopsTheAttempt()
    {
        // Moving the table away makes the server itself report an error during the login.
        db().execute(QStringLiteral("ALTER TABLE cadusuario RENAME TO cadusuario_fora"));
        // No text is given, since the wording comes from the server; the checks below look only
        // for the table's name in it.
        prompt().ok();
        TLogin dialog(*m_window, m_window.get());
        typeLogin(dialog, QStringLiteral("ENC"), QStringLiteral("segredo"));
        // Put back before the first check, because a failed check leaves the function at once and
        // the tests that follow would find no user table.
        db().execute(QStringLiteral("ALTER TABLE cadusuario_fora RENAME TO cadusuario"));
        QCOMPARE(prompt().shown().size(), 1);
        QCOMPARE(prompt().last().icon, Prompt::Icon::Error);
        QVERIFY(prompt().last().text.contains(QStringLiteral("cadusuario")));
        QVERIFY(dialog.isVisible());
        // init() cleared the login state, so an empty name means that the broken attempt stored
        // nothing.
        QVERIFY(Session::login().userName.isEmpty());
        QVERIFY(!m_window->isVisible());
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
