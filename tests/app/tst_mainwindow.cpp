// The main window against the real server: what its creation loads and shows, the ribbon,
// the single-instance slots of the feature windows, ReloadBranchData, exit (SAIR, Esc, the
// close box), F3 and F12, the lock terminal command, the layout at common screen sizes, and
// the program's dialogs (Portuguese, the work folder, the program's icon). Runs under the
// program's own application object.
#include "LoginDriver.h"
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "app/Application.h"
#include "app/TLogin.h"
#include "app/TfrmPincipal.h"
#include "core/LoginState.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "registers/TfrmCadastroContaGerencial.h"
#include "registers/TfrmGrupoContaGerencial.h"
#include "widgets/TfrmModelo.h"
#include "widgets/WidgetPrompt.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <memory>

using namespace lumaro;
using lumaro::test::passwordEdit;
using lumaro::test::typeLogin;
using lumaro::test::userEdit;
using lumaro::test::ScriptedPrompt;

namespace {

// Gives the connection used to insert the test rows, which are the same rows the main window's
// datasets are later checked against.
Connection& db()
{
    return Connection::main();
}

// Two small feature windows plugged into ribbon commands.
int g_created = 0;

// A minimal feature window for the tests. It counts its constructions in g_created, offers one
// edit box that tests find by the name "edtA", and notes the keys that reach its own handler.
class TfrmTesteA : public TfrmModelo
{
    Q_OBJECT
public:
    explicit TfrmTesteA(QWidget* parent)
        : TfrmModelo(QStringLiteral("Janela A"), QStringLiteral("frmTesteA"), parent)
    {
        // Counted in the constructor so that a test can tell a window brought forward again (count
        // unchanged) from one built anew (count one higher).
        ++g_created;
        auto* edit = new QLineEdit(panel2());
        edit->setObjectName(QStringLiteral("edtA"));
        resize(300, 200);
    }
    QList<int> keys; // keys the window's own handler saw

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The base class handles the key first and the key is recorded afterwards. A key delivered
        // to the window twice leaves two entries, which is what functionKeys() relies on when it
        // expects a list of exactly one.
        TfrmModelo::keyPressEvent(event);
        keys << event->key();
    }
};

// A second, separate class, so that openInstance<T>() has two types to tell apart and the frame
// can hold two different windows at once.
class TfrmTesteB : public TfrmModelo
{
    Q_OBJECT
public:
    explicit TfrmTesteB(QWidget* parent)
        : TfrmModelo(QStringLiteral("Janela B"), QStringLiteral("frmTesteB"), parent)
    {
        resize(300, 200);
    }
};

// A ribbon command runs once the press has returned, when the event loop takes it.
void press(QToolButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
    // Without this the checks after a press would run before the queued command did.
    QCoreApplication::processEvents();
}

// Destroys the objects that deleteLater() has marked. processEvents() leaves such deletions
// pending when no event loop is running around it, so tests that check a freed slot must call this
// after closing a window. The null receiver means the pending deletions of all objects.
void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs `inspect` on the next modal dialog once it is open, then closes it (Cancel).
void inspectNextDialog(std::function<void(QDialog*)> inspect)
{
    // The timer is set before the caller opens its dialog and fires inside the dialog's own event
    // loop, because the call that shows the dialog blocks. `inspect` is copied into the lambda
    // since this function has returned by then; locals the caller captured by reference are still
    // alive, as the caller is waiting in that blocking call.
    QTimer::singleShot(0, [inspect] {
        QDialog* dialog = nullptr;
        QTest::qWaitFor([&] {
            dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return dialog != nullptr;
        });
        // When no dialog appears within the wait, `inspect` does not run and the caller's
        // variables keep their initial values, so its comparisons then fail.
        if (!dialog)
            return;
        inspect(dialog);
        // Closing the dialog is what lets the caller's blocking show() return.
        dialog->reject();
    });
}

// Collects the captions of the buttons a user would see, from the dialog's button box if it has
// one and otherwise from all its buttons.
QStringList buttonTexts(const QWidget* dialog)
{
    QStringList texts;
    const auto box = dialog->findChild<QDialogButtonBox*>();
    const auto buttons = box ? box->buttons() : dialog->findChildren<QAbstractButton*>();
    for (const QAbstractButton* b : buttons) {
        // File dialogs and message boxes can hold hidden buttons; these must not count as shown.
        if (b->isVisibleTo(dialog))
            texts << b->text();
    }
    // Button order varies with the platform's style, so the captions are sorted and expected lists
    // must be written in sorted order. '&' sorts before letters, which is why "&Abrir" comes
    // before "Cancelar".
    texts.sort();
    return texts;
}

// Every visible child of `within` lies whole inside it.
bool insideOf(const QWidget* child, const QWidget* within)
{
    // The child's top left corner is converted to the coordinates of `within`, which must be one
    // of its ancestors. For example, a child 100 wide at x = 750 in an 800 wide parent spans 750
    // to 849 and is not contained in 0 to 799.
    const QRect r(child->mapTo(within, QPoint(0, 0)), child->size());
    return within->rect().contains(r);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. initTestCase() fills the database
// once; init() and cleanup() run around every test and every data row, so each row gets a new
// window and a new prompt while the database rows are shared. A slot ending in _data supplies the
// rows of the slot with the same name.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TfrmPincipal> m_window;
    // Answers the program's questions from a script and keeps what was asked. It is created before
    // the window and destroyed after it, so a question asked while the window is built or torn
    // down would still be recorded.
    std::unique_ptr<ScriptedPrompt> m_prompt;
    // Number of times the window asked for the program to end, counted by the terminator that
    // init() installs.
    int m_terminations = 0;

    ScriptedPrompt& prompt() { return *m_prompt; }

    // Only installs the runner; the login itself takes place when runLogin() or the lock command
    // opens the dialog. User and password are captured by value because the runner is called after
    // this function has returned.
    void loginAs(const QString& user, const QString& password)
    {
        m_window->setLoginRunner([=](TLogin& dialog) {
            typeLogin(dialog, user, password);
            return dialog.result();
        });
    }

private slots:
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("mainwindow"));
        // Two companies with one branch each: branch 1 belongs to company 1 and branch 2 to
        // company 2. creation() expects to land on the first pair, and reloadBranchData() switches
        // to the second.
        db().execute(QStringLiteral("INSERT INTO cadempresa (codempresa, fantasia, Apelido, cnpj) VALUES "
                                    "(1, 'LUMARO MAGAZINE', 'MATRIZ', '11.111.111/0001-11'), "
                                    "(2, 'LOJA DOIS', NULL, '22.222.222/0001-22')"));
        db().execute(QStringLiteral("INSERT INTO cadparametos (codfilial, codempresa, ultbackup) VALUES "
                                    "(1, 1, NOW()), (2, 2, NOW())"));
        db().execute(QStringLiteral("INSERT INTO cadperfil (codperfil, descricao) VALUES (1, 'ADMINISTRADOR'), "
                                    "(2, 'VENDAS')"));
        db().execute(QStringLiteral("INSERT INTO cadperfil2 (codperfil2) VALUES (1), (2)"));
        // The passwords are stored encrypted by the database, with the program's own key bound to
        // both placeholders. ADMIN has profile 1 and MARIA profile 2, a difference lockTerminal()
        // needs to see the administration tab come and go.
        db().execute(
            QStringLiteral("INSERT INTO cadusuario (codusur, login, senha, perfil) VALUES "
                           "(1, 'ADMIN', AES_ENCRYPT('lumaro', ?), 1), (2, 'MARIA', AES_ENCRYPT('maria', ?), 2)"),
            { Settings::passwordKey(), Settings::passwordKey() });
        // Both users are linked to branch 1, the working branch a newly created window starts
        // with.
        db().execute(QStringLiteral("INSERT INTO cadusurfilial (codusur, codfilial) VALUES (1, 1), (2, 1)"));
    }

    void init()
    {
        // The session is static and outlives each window. Clearing it before the window is built
        // means that the branch code "1" checked in creation() can only come from building the
        // window, not from an earlier test.
        Session::login() = LoginState {};
        Session::setWorkingBranchCode(QString());
        m_prompt = std::make_unique<ScriptedPrompt>();
        m_window = std::make_unique<TfrmPincipal>();
        m_terminations = 0;
        // Replaces the program's own ending with a counter, so a test can answer Yes and go on
        // checking the window afterwards. yesLeavesTheEventLoop() takes this out again.
        m_window->setTerminator([this] { ++m_terminations; });
    }

    void cleanup()
    {
        // An answer still waiting here means that a question the test expected was not asked.
        QCOMPARE(prompt().pending(), 0);
        // The window goes first, then the deletions it left pending, and the prompt last.
        m_window.reset();
        deleteClosedWindows();
        m_prompt.reset();
    }

    void creation()
    {
        TfrmPincipal& w = *m_window;
        // The title is the fantasia of company 1 as inserted in initTestCase().
        QCOMPARE(w.windowTitle(), QStringLiteral("LUMARO MAGAZINE"));
        QVERIFY(!w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(w.qryEmpresa().isOpen());
        QVERIFY(w.qryParametros().isOpen());
        QCOMPARE(w.qryEmpresa().recordCount(), 2);
        QCOMPARE(w.qryEmpresa().asString(QStringLiteral("codempresa")), QStringLiteral("1"));
        QCOMPARE(w.qryParametros().asString(QStringLiteral("codfilial")), QStringLiteral("1"));
        // Addresses are compared, not contents: the session points at the window's own datasets,
        // so these pointers are usable only as long as that window exists.
        QCOMPARE(Session::company(), &w.qryEmpresa());
        QCOMPARE(Session::parameters(), &w.qryParametros());
        QCOMPARE(Session::workingBranchCode(), QStringLiteral("1"));
        QCOMPARE(Session::login().userCode, QStringLiteral("0"));
        // The login query stays closed until somebody logs in; lockTerminal() checks that it is
        // closed again before the next login.
        QVERIFY(!w.QueryLogin().isOpen());

        QCOMPARE(w.ribbon()->count(), 3);
        QCOMPARE(w.ribbon()->tabText(0), QStringLiteral("OPERAÇÕES"));
        QCOMPARE(w.ribbon()->tabText(1), QStringLiteral("RELATÓRIO"));
        QCOMPARE(w.ribbon()->tabText(2), QStringLiteral("ADMINISTRAÇÃO"));
        QCOMPARE(w.ribbon()->currentIndex(), 0);
        // The window has not been shown, so isVisible() would be false for every child.
        // isVisibleTo() asks whether the label would appear if the window were shown, and so
        // detects one that is really hidden.
        QVERIFY(!w.findChild<QLabel*>(QStringLiteral("Label3"))->isVisibleTo(&w));
        QVERIFY(!w.findChild<QLabel*>(QStringLiteral("Label4"))->isVisibleTo(&w));

        QCOMPARE(w.findChild<QStatusBar*>(QStringLiteral("pstatus")), w.statusBar());
        QCOMPARE(w.statusText(0), QStringLiteral("Lumaro"));
        // Before a login the user code panel holds six zeros; after one it holds the code padded
        // to five digits, such as "00002" in lockTerminal().
        QCOMPARE(w.statusText(2), QStringLiteral("000000"));
        QCOMPARE(w.statusText(3), QStringLiteral("USUÁRIO"));
        // Panel indexes run from 0 to 13; an index past the end gives null.
        QVERIFY(w.statusPanel(13));
        QVERIFY(!w.statusPanel(14));
    }

    void ribbonCommands()
    {
        const auto commands = TfrmPincipal::ribbonCommands();
        // Of the 20 commands 18 open a window and are checked in the loop. The lock and exit
        // buttons have no window class to be found by, so they are looked up by object name below.
        QCOMPARE(int(commands.size()), 20);
        int windows = 0;
        for (const RibbonCommand& c : commands) {
            if (c.kind != RibbonCommand::Kind::OpenWindow)
                continue;
            ++windows;
            QToolButton* b = m_window->commandButton(c.className);
            QVERIFY2(b, qPrintable(c.className));
            QCOMPARE(b->property("caption").toString(), c.caption);
            QCOMPARE(b->toolTip(), c.caption);
            // A button is enabled exactly when its command has a factory; bool() tests whether one
            // is set. Giving a command a factory must therefore also enable its button.
            QCOMPARE(b->isEnabled(), bool(c.factory));
            QVERIFY(!b->icon().isNull());
        }
        QCOMPARE(windows, 18);
        auto* lock = m_window->findChild<QToolButton*>(QStringLiteral("btnLogoff"));
        QCOMPARE(lock->property("caption").toString(), QStringLiteral("BLOQUEAR TERMINAL"));
        auto* exit = m_window->findChild<QToolButton*>(QStringLiteral("btnSair"));
        QCOMPARE(exit->toolTip(), QStringLiteral("SAIR"));
    }

    // The second row shows that the branch code is bound as a value. Pasted into the SQL text, "0
    // or 1=1" would match both branches. As a value it matches none, since even its leading number
    // 0 is neither branch 1 nor branch 2.
    void reloadBranchData_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<int>("rows");
        QTest::newRow("branch 2") << "2" << 1;
        QTest::newRow("value, not SQL") << "0 or 1=1" << 0;
    }
    void reloadBranchData()
    {
        QFETCH(QString, branch);
        QFETCH(int, rows);
        Session::setWorkingBranchCode(branch);
        m_window->ReloadBranchData();
        // The profiles do not depend on the branch, so both rows are there even when the branch
        // code matches nothing.
        QCOMPARE(m_window->qryPerfil().recordCount(), 2);
        QCOMPARE(m_window->qryParametros().recordCount(), rows);
        // The company follows from the branch: code "2" leads to company 2 alone, and a code
        // without a branch leaves the company dataset empty too.
        QCOMPARE(m_window->qryEmpresa().recordCount(), rows);
        // With no rows there is no current record to read a name from.
        if (rows)
            QCOMPARE(m_window->qryEmpresa().asString(QStringLiteral("fantasia")), QStringLiteral("LOJA DOIS"));
    }

    void singleInstanceSlots()
    {
        // The main window has to be shown, because a child window reports isVisible() only when
        // its parents are visible as well.
        m_window->show();
        // A command without a window class is disabled.
        m_window->setWindowFactory(QStringLiteral("TfrmEntMercadoria"), {});
        QVERIFY(!m_window->commandButton(QStringLiteral("TfrmEntMercadoria"))->isEnabled());
        // Slots are keyed by the class name in the command, not by the class the factory builds. A
        // TfrmTesteA can therefore sit in the "TfrmEntMercadoria" slot, where it is found both by
        // that name and by its own type.
        m_window->setWindowFactory(QStringLiteral("TfrmEntMercadoria"), create<TfrmTesteA>);
        m_window->setWindowFactory(QStringLiteral("TfrmCadastroFornecedores"), create<TfrmTesteB>);
        QToolButton* a = m_window->commandButton(QStringLiteral("TfrmEntMercadoria"));
        QToolButton* b = m_window->commandButton(QStringLiteral("TfrmCadastroFornecedores"));
        QVERIFY(a->isEnabled());
        // The counter is global and other tests also build TfrmTesteA, so it starts again from
        // zero here.
        g_created = 0;

        press(a);
        auto* first = m_window->openInstance<TfrmTesteA>();
        QVERIFY(first);
        QCOMPARE(m_window->openInstance(QStringLiteral("TfrmEntMercadoria")), first);
        QVERIFY(first->isVisible());
        QCOMPARE(m_window->mdiArea()->subWindowList().size(), 1);

        press(b);
        QCOMPARE(m_window->mdiArea()->subWindowList().size(), 2);
        // Window B must be in front at this point, otherwise the later check that a second click
        // brings A forward would prove nothing.
        QCOMPARE(m_window->mdiArea()->activeSubWindow()->widget(), m_window->openInstance<TfrmTesteB>());

        // A second click brings the open window forward instead of creating another.
        press(a);
        QCOMPARE(g_created, 1);
        QCOMPARE(m_window->openInstance<TfrmTesteA>(), first);
        QCOMPARE(m_window->mdiArea()->subWindowList().size(), 2);
        QCOMPARE(m_window->mdiArea()->activeSubWindow()->widget(), first);

        // Closing it frees the slot; the next click creates a fresh instance.
        first->close();
        // Closing only schedules the deletion; this carries it out and empties the slot. `first`
        // points to a destroyed window from here on and must not be used again.
        deleteClosedWindows();
        QVERIFY(!m_window->openInstance(QStringLiteral("TfrmEntMercadoria")));
        QCOMPARE(m_window->mdiArea()->subWindowList().size(), 1);
        press(a);
        // Two constructions: the window that was closed and the one this click made.
        QCOMPARE(g_created, 2);
        QVERIFY(m_window->openInstance<TfrmTesteA>());
        QCOMPARE(m_window->mdiArea()->subWindowList().size(), 2);
    }

    void accountRegistersOpenFromTheRibbon()
    {
        m_window->show();
        // No factory is set in this test, so the enabled buttons and the types of the opened
        // windows show that the program itself connects these two registers to their commands.
        QToolButton* groups = m_window->commandButton(QStringLiteral("TfrmGrupoContaGerencial"));
        QToolButton* accounts = m_window->commandButton(QStringLiteral("TfrmCadastroContaGerencial"));
        QVERIFY(groups->isEnabled() && accounts->isEnabled());
        press(groups);
        press(accounts);
        auto* groupForm = m_window->openInstance<TfrmGrupoContaGerencial>();
        auto* accountForm = m_window->openInstance<TfrmCadastroContaGerencial>();
        QVERIFY(groupForm && accountForm);
        QCOMPARE(m_window->mdiArea()->activeSubWindow()->widget(), accountForm);

        // The command of an open register brings that same window forward.
        press(groups);
        QCOMPARE(m_window->openInstance<TfrmGrupoContaGerencial>(), groupForm);
        QCOMPARE(m_window->mdiArea()->activeSubWindow()->widget(), groupForm);
        QCOMPARE(m_window->mdiArea()->subWindowList().size(), 2);

        // Its exit button closes it and frees its slot.
        QTest::mouseClick(groupForm->findChild<QPushButton*>(QStringLiteral("btnSair")), Qt::LeftButton);
        deleteClosedWindows();
        QVERIFY(!m_window->openInstance<TfrmGrupoContaGerencial>());
        // The window that remains is the accounts register; closing one register leaves the other
        // open.
        QCOMPARE(m_window->mdiArea()->subWindowList().size(), 1);
        accountForm->close();
        deleteClosedWindows();
    }

    void exitAsks_data()
    {
        QTest::addColumn<bool>("viaButton");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Esc, No") << false << false;
        QTest::newRow("Esc, Yes") << false << true;
        QTest::newRow("SAIR, No") << true << false;
        QTest::newRow("SAIR, Yes") << true << true;
    }
    void exitAsks()
    {
        QFETCH(bool, viaButton);
        QFETCH(bool, yes);
        m_window->show();
        // Esc is meant for the main window itself, so the window must be active and hold the focus
        // before the key is sent.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_window->setFocus();
        // The answer is queued before the key or click, because the question takes it from the
        // script at the moment it is asked.
        yes ? prompt().yes() : prompt().no();
        if (viaButton)
            QTest::mouseClick(m_window->findChild<QToolButton*>(QStringLiteral("btnSair")), Qt::LeftButton);
        else
            QTest::keyClick(m_window.get(), Qt::Key_Escape);
        // A ribbon command runs after the click has returned, so this keeps events going until the
        // question has been asked.
        QTRY_COMPARE(prompt().shown().size(), 1);
        QCOMPARE(prompt().last().title, QStringLiteral("Lumaro Magazine"));
        QCOMPARE(prompt().last().text, QStringLiteral("Encerrar Aplicação"));
        QVERIFY(prompt().last().buttons.testFlag(Prompt::Button::Yes));
        QVERIFY(prompt().last().buttons.testFlag(Prompt::Button::No));
        QCOMPARE(m_terminations, yes ? 1 : 0);
        // The window stays up even after Yes, because here the terminator only counts. Ending the
        // program is its job, not that of closing the window.
        QVERIFY(m_window->isVisible());
    }

    // A ribbon command pressed as a screen reader presses it returns before its question is
    // asked; the question then comes as its own dialog.
    void ribbonPressReturnsAtOnce()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        prompt().no();
        QAccessibleInterface* exit
            = QAccessible::queryAccessibleInterface(m_window->findChild<QToolButton*>(QStringLiteral("btnSair")));
        QVERIFY(exit && exit->actionInterface());
        exit->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // A plain comparison on purpose: it handles no events, so it sees the state right after
        // the press returned. The retrying comparison below then lets the queued command run.
        QCOMPARE(prompt().shown().size(), 0);
        QTRY_COMPARE(prompt().shown().size(), 1);
        QCOMPARE(prompt().last().text, QStringLiteral("Encerrar Aplicação"));
        QCOMPARE(m_terminations, 0);
    }

    // Esc inside a feature window is that window's business, not the main window's.
    void escInFeatureWindowDoesNotAsk()
    {
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The small test form takes the place of the customer window, so the test depends on the
        // frame alone and not on a register's own handling of keys.
        m_window->setWindowFactory(QStringLiteral("TfrmCadCliente2"), create<TfrmTesteA>);
        auto* form = m_window->openWindow(QStringLiteral("TfrmCadCliente2"));
        auto* edit = form->findChild<QLineEdit*>(QStringLiteral("edtA"));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Escape);
        // No answer is scripted in this test, since no question may come up.
        QCOMPARE(prompt().shown().size(), 0);
        QCOMPARE(m_terminations, 0);
    }

    // The close box asks the same question; the program's own end does not ask again.
    void closeBoxAsks_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps running") << false;
        QTest::newRow("Yes ends the program") << true;
    }
    void closeBoxAsks()
    {
        QFETCH(bool, yes);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        yes ? prompt().yes() : prompt().no();
        const bool closed = m_window->windowHandle()->close(); // what the window system's close box does
        QCOMPARE(prompt().shown().size(), 1);
        QCOMPARE(prompt().last().title, QStringLiteral("Lumaro Magazine"));
        QCOMPARE(prompt().last().text, QStringLiteral("Encerrar Aplicação"));
        QCOMPARE(m_terminations, yes ? 1 : 0);
        // Even after Yes the close event itself is refused. The window leaves the ending to the
        // terminator, and only a later close, once termination has been requested, is accepted.
        QVERIFY(!closed);
        QVERIFY(m_window->isVisible());
        // Once the program is ending its windows close without a question.
        if (yes) {
            QVERIFY(m_window->windowHandle()->close());
            QCOMPARE(prompt().shown().size(), 1);
        }
    }

    // Yes in the real termination path leaves the event loop, and nothing on the way out
    // (the loop ending, the window's destruction) asks again.
    void yesLeavesTheEventLoop()
    {
        // An empty function removes the counter from init() and brings back the window's own way
        // of ending the program.
        m_window->setTerminator({});
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        prompt().yes(QStringLiteral("Encerrar Aplicação"));
        // The close is delayed until exec() is running, since a request to leave an event loop
        // that has not started yet has no effect. With the window as context the call is dropped
        // if the window is gone.
        QTimer::singleShot(0, m_window.get(), [this] { m_window->windowHandle()->close(); });
        QTimer safetyNet; // ends the loop should the question not end it; not a measure
        safetyNet.setSingleShot(true);
        connect(&safetyNet, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        safetyNet.start(20000);
        // The exit code tells the two endings apart: 0 comes from the program's own end, 1 from
        // the safety net after 20 seconds.
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(m_window->terminationRequested());
        // Destroyed here and not left to cleanup(), so that a question asked during destruction
        // would raise the count checked next. The reset in cleanup() then finds an empty pointer
        // and does nothing.
        m_window.reset();
        QCOMPARE(prompt().shown().size(), 1);
    }

    // F3 and F12 act in the main window as in the feature windows, once per key press.
    void functionKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("inFeatureWindow");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // The message names only the program. The setting made in functionKeys() also carries the
        // argument "--basico", which must not appear in the text.
        const QString calculator = QStringLiteral("Não foi possível abrir a calculadora (\"/nao/existe/calculadora\"). "
                                                  "Verifique a configuração tools/calculator.");
        const QString remote = QStringLiteral("Deseja baixar o programa Ammy Admin?");
        QTest::newRow("F3, main window") << int(Qt::Key_F3) << false << "Atenção" << calculator;
        QTest::newRow("F3, feature window") << int(Qt::Key_F3) << true << "Atenção" << calculator;
        QTest::newRow("F12, main window") << int(Qt::Key_F12) << false << "Atenção" << remote;
        QTest::newRow("F12, feature window") << int(Qt::Key_F12) << true << "Atenção" << remote;
    }
    void functionKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, inFeatureWindow);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // A path that does not exist makes F3 end in a message that can be checked instead of
        // starting a calculator.
        Settings::setValue(QStringLiteral("tools/calculator"), QStringLiteral("/nao/existe/calculadora --basico"));
        // The F12 rows expect the offer to download the program, so its file must not already be
        // there.
        QVERIFY(!QFileInfo::exists(remoteSupportFile()));
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QWidget* target = m_window.get();
        TfrmTesteA* form = nullptr;
        if (inFeatureWindow) {
            m_window->setWindowFactory(QStringLiteral("TfrmCadCliente2"), create<TfrmTesteA>);
            // The cast holds because the factory set on the line before builds exactly this type.
            form = static_cast<TfrmTesteA*>(m_window->openWindow(QStringLiteral("TfrmCadCliente2")));
            target = form->findChild<QLineEdit*>(QStringLiteral("edtA"));
        }
        target->setFocus();
        // F3 leads to a plain message that takes OK. F12 leads to a question, and answering No
        // keeps the test from downloading anything.
        key == Qt::Key_F3 ? prompt().ok() : prompt().no();
        QTest::keyClick(target, Qt::Key(key));
        // Inside a feature window the key is that window's, and runs once.
        if (form)
            QCOMPARE(form->keys, QList<int> { key });
        QCOMPARE(prompt().shown().size(), 1);
        QCOMPARE(prompt().last().title, title);
        QCOMPARE(prompt().last().text, text);
        QCOMPARE(m_terminations, 0);
    }

    void lockTerminal()
    {
        loginAs(QStringLiteral("ADMIN"), QStringLiteral("lumaro"));
        QVERIFY(m_window->runLogin());
        QCOMPARE(m_window->statusText(3), QStringLiteral("ADMIN"));
        QVERIFY(m_window->isVisible());
        // The copies of the database are the administrator's (profile 1) only.
        QVERIFY(m_window->ribbon()->isTabVisible(2));
        m_window->setWindowFactory(QStringLiteral("TfrmCadCliente2"), create<TfrmTesteA>);
        // A QPointer becomes null when its window is deleted, so the later check on `open` shows
        // that the window survived the change of user.
        QPointer<TfrmModelo> open = m_window->openWindow(QStringLiteral("TfrmCadCliente2"));

        // Another user takes over the terminal; the open window stays.
        bool queryClosed = false;
        // This runner captures locals by reference, so it may be called only within this test; it
        // is replaced below before the function ends.
        m_window->setLoginRunner([&](TLogin& dialog) {
            // Looked at while the login dialog is open, because that is the only time it can be
            // seen: the lock command must have closed and cleared the previous user's query, and
            // the new login opens it again.
            queryClosed = !m_window->QueryLogin().isOpen() && m_window->QueryLogin().sql().isEmpty();
            typeLogin(dialog, QStringLiteral("MARIA"), QStringLiteral("maria"));
            return dialog.result();
        });
        press(m_window->findChild<QToolButton*>(QStringLiteral("btnLogoff")));
        QVERIFY(queryClosed);
        QCOMPARE(m_terminations, 0);
        QCOMPARE(m_window->statusText(2), QStringLiteral("00002"));
        QCOMPARE(m_window->statusText(3), QStringLiteral("MARIA"));
        QVERIFY(m_window->findChild<QLabel*>(QStringLiteral("Label3"))->text().endsWith(QStringLiteral(" MARIA !!!")));
        QCOMPARE(Session::login().userName, QStringLiteral("MARIA"));
        QCOMPARE(m_window->QueryLogin().asString(QStringLiteral("login")), QStringLiteral("MARIA"));
        QVERIFY(open);
        // MARIA has profile 2, so the tab that ADMIN could see is hidden after the change of user.
        QVERIFY(!m_window->ribbon()->isTabVisible(2));
        prompt().ok(QStringLiteral("Só o administrador"));
        // openWindow() does its own check of the profile: called directly, without the hidden tab,
        // it still shows a message and returns null.
        QVERIFY(!m_window->openWindow(QStringLiteral("TfrmCopiaSeguranca")));

        // Cancelling the lock-terminal login ends the program.
        m_window->setLoginRunner([](TLogin& dialog) {
            // The dialog is shown and activated first so that Esc reaches it as it would from a
            // user; its result then reports the cancelled login.
            dialog.show();
            dialog.activateWindow();
            QTest::keyClick(&dialog, Qt::Key_Escape);
            return dialog.result();
        });
        // Earlier steps have already shown a message, so the check at the end compares with this
        // count and not with zero.
        const qsizetype prompts = prompt().shown().size();
        press(m_window->findChild<QToolButton*>(QStringLiteral("btnLogoff")));
        // Cancelling calls the terminator straight away, without the exit question.
        QCOMPARE(m_terminations, 1);
        // The program is ending: its window closes without asking.
        QVERIFY(m_window->windowHandle()->close());
        QCOMPARE(prompt().shown().size(), prompts);
    }

    // At the common screen sizes, maximised: no status-bar panel and no ribbon caption is cut.
    void nothingCutAtScreenSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("too narrow for every panel") << QSize(800, 600);
    }
    void nothingCutAtScreenSize()
    {
        QFETCH(QSize, size);
        loginAs(QStringLiteral("ADMIN"), QStringLiteral("lumaro"));
        QVERIFY(m_window->runLogin());
        // A maximised window would not keep the size given next, so it is put back to normal
        // first.
        m_window->showNormal();
        m_window->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCoreApplication::processEvents();
        // Contents with too large a minimum width would force the window wider than asked, and the
        // checks below would then measure a different screen size.
        QCOMPARE(m_window->width(), size.width());
        test::saveScreenshot(*m_window, QStringLiteral("mainwindow-%1x%2").arg(size.width()).arg(size.height()));

        // Every panel shown is whole and inside the window; the user, date, time and key
        // panels are always shown; the last panel is the first to give way.
        bool anyLeftOut = false;
        // Collects whether any panel is hidden, and checks each visible one for size and position.
        // The panel's index and text go into the failure message.
        for (int i = 0; i < TfrmPincipal::statusPanelCount; ++i) {
            anyLeftOut = anyLeftOut || !m_window->statusPanel(i)->isVisible();
            const QLabel* panel = m_window->statusPanel(i);
            const QByteArray what = QByteArray::number(i) + ' ' + panel->text().toUtf8();
            if (QList<int>{ 2, 3, 5, 7, 10, 11 }.contains(i))
                QVERIFY2(panel->isVisible(), what.constData());
            if (!panel->isVisible())
                continue;
            // A label narrower than its size hint cuts its text, so the hint is the least width
            // allowed.
            QVERIFY2(panel->width() >= panel->sizeHint().width(), what.constData());
            QVERIFY2(panel->width() >= panel->minimumSizeHint().width(), what.constData());
            QVERIFY2(panel->height() >= panel->minimumSizeHint().height(), what.constData());
            QVERIFY2(insideOf(panel, m_window.get()), what.constData());
        }
        // The last panel is shown only if no panel is missing. At 1366 and 1280 nothing is left
        // out and it is visible; at 800 something is left out, so it must be among the hidden
        // ones.
        QCOMPARE(m_window->statusPanel(TfrmPincipal::statusPanelCount - 1)->isVisible(), !anyLeftOut);
        QCOMPARE(anyLeftOut, size.width() < 1280);

        // Every ribbon button shows its whole caption; at the common sizes all of them lie in
        // the visible part of their tab (narrower windows scroll the tab sideways).
        for (int tab = 0; tab < m_window->ribbon()->count(); ++tab) {
            // A page that is not current may not have been laid out yet. Each tab is therefore
            // brought up, and its events handled, before its buttons are measured.
            m_window->ribbon()->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            auto* scroll = qobject_cast<QScrollArea*>(m_window->ribbon()->currentWidget());
            QVERIFY(scroll);
            const auto buttons = scroll->widget()->findChildren<QToolButton*>();
            QVERIFY(!buttons.isEmpty());
            for (const QToolButton* b : buttons) {
                const QByteArray what = b->property("caption").toString().toUtf8();
                QVERIFY2(b->width() >= b->sizeHint().width(), what.constData());
                QVERIFY2(b->height() >= b->sizeHint().height(), what.constData());
                // The viewport is the part of the tab on screen, while the widget inside it may be
                // wider and scroll. At 800 wide the buttons must still have their full size but
                // may lie outside the viewport.
                if (size.width() >= 1280)
                    QVERIFY2(insideOf(b, scroll->viewport()), what.constData());
            }
        }
        m_window->ribbon()->setCurrentIndex(0);
    }

    // Every window shows the program's icon: the main window, the frame's sub-windows, dialogs.
    void windowsShowTheProgramIcon()
    {
        // Copies of an icon share its cache key, so equal keys mean the window carries the
        // application's own icon and not merely a similar one.
        const qint64 icon = QApplication::windowIcon().cacheKey();
        QVERIFY(!QApplication::windowIcon().isNull());
        // An icon object can be non-null and still produce no picture, so one is actually drawn at
        // 32 by 32.
        QVERIFY(!QApplication::windowIcon().pixmap(32, 32).isNull());
        m_window->show();
        QCOMPARE(m_window->windowIcon().cacheKey(), icon);
        m_window->setWindowFactory(QStringLiteral("TfrmCadCliente2"), create<TfrmTesteA>);
        TfrmModelo* form = m_window->openWindow(QStringLiteral("TfrmCadCliente2"));
        QVERIFY(form->subWindow());
        QCOMPARE(form->subWindow()->windowIcon().cacheKey(), icon);
        test::saveScreenshot(*m_window, QStringLiteral("mainwindow-subwindow"));
        qint64 dialogIcon = 0;
        inspectNextDialog([&](QDialog* dialog) { dialogIcon = dialog->windowIcon().cacheKey(); });
        // Calls the widget prompt directly, past the scripted one, so that a genuine message box
        // opens. The call returns only once inspectNextDialog() has closed the box.
        WidgetPrompt().show({ Prompt::Kind::Message, QStringLiteral("Atenção"), QStringLiteral("Texto") });
        QCOMPARE(dialogIcon, icon);
    }

    // After a message box closes, the keys are back in the box of the window that asked.
    void keysComeBackAfterAMessage()
    {
        m_window->show();
        m_window->setWindowFactory(QStringLiteral("TfrmCadCliente2"), create<TfrmTesteA>);
        TfrmModelo* form = m_window->openWindow(QStringLiteral("TfrmCadCliente2"));
        QVERIFY(form);
        auto* box = new QLineEdit(form->panel2());
        box->show();
        box->setFocus();
        // Focus arrives with the activation of the window, which takes some events, hence the
        // retry. It must be settled before the message opens, or there would be nothing to come
        // back to.
        QTRY_COMPARE(QApplication::focusWidget(), box);
        // Nothing to inspect; it is used only to close the message box.
        inspectNextDialog([](QDialog*) {});
        WidgetPrompt().show({ Prompt::Kind::Message, QStringLiteral("Atenção"), QStringLiteral("Texto") });
        QTRY_COMPARE(QApplication::focusWidget(), box);
        form->close();
    }

    // The program's message boxes, input box and file dialogs speak Portuguese.
    void dialogsArePortuguese_data()
    {
        // Kind and buttons travel through the data table as plain integers and are turned back
        // into their types in the test. The expected captions are listed in the order
        // buttonTexts() sorts them.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("texts");
        using B = Prompt::Button;
        QTest::newRow("question") << int(Prompt::Kind::Message) << int(B::Yes | B::No)
                                  << QStringList { QStringLiteral("&Não"), QStringLiteral("&Sim") };
        QTest::newRow("confirmation") << int(Prompt::Kind::Message) << int(B::Ok | B::Cancel)
                                      << QStringList { QStringLiteral("Cancelar"), QStringLiteral("OK") };
        QTest::newRow("input") << int(Prompt::Kind::Input) << int(B::Ok | B::Cancel)
                               << QStringList { QStringLiteral("Cancelar"), QStringLiteral("OK") };
        // The file dialogs bring their own Cancel button, so two captions are expected although
        // only Ok is requested.
        QTest::newRow("open file") << int(Prompt::Kind::OpenFile) << int(B::Ok)
                                   << QStringList { QStringLiteral("&Abrir"), QStringLiteral("Cancelar") };
        QTest::newRow("save file") << int(Prompt::Kind::SaveFile) << int(B::Ok)
                                   << QStringList { QStringLiteral("&Salvar"), QStringLiteral("Cancelar") };
    }
    void dialogsArePortuguese()
    {
        QFETCH(int, kind);
        QFETCH(int, buttons);
        QFETCH(QStringList, texts);
        QStringList shown;
        QStringList labels;
        inspectNextDialog([&](QDialog* dialog) {
            shown = buttonTexts(dialog);
            // These are the object names of the labels in Qt's own file dialog. Message and input
            // boxes have none of them, so the list stays empty there and is compared only for the
            // file kinds.
            for (const char* name : { "lookInLabel", "fileNameLabel", "fileTypeLabel" }) {
                if (const auto* label = dialog->findChild<QLabel*>(QLatin1String(name)))
                    labels << label->text();
            }
        });
        Prompt::Request request;
        request.kind = Prompt::Kind(kind);
        request.title = QStringLiteral("Atenção");
        request.text = QStringLiteral("Texto");
        request.buttons = Prompt::Buttons(buttons);
        WidgetPrompt().show(request);
        QCOMPARE(shown, texts);
        if (request.kind == Prompt::Kind::OpenFile || request.kind == Prompt::Kind::SaveFile) {
            QCOMPARE(labels,
                (QStringList { QStringLiteral("Procurar em:"), QStringLiteral("&Nome do arquivo:"),
                    QStringLiteral("Arquivos do tipo:") }));
        }
    }

    // File dialogs start in the work folder unless told an absolute folder or file, and their
    // date column is Brazilian.
    void fileDialogStart_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("folder"); // relative to the test's folder
        QTest::addColumn<QString>("name");
        const QString other = QDir(test::testTempDir()).filePath(QStringLiteral("outra"));
        QTest::newRow("nothing") << QString() << "bkp" << QString();
        QTest::newRow("a file name") << "relatorio.pdf" << "bkp" << "relatorio.pdf";
        // The folder part of a relative path is kept below the work folder: "pdf/relatorio.pdf"
        // starts in bkp/pdf with relatorio.pdf as the name.
        QTest::newRow("a relative path") << "pdf/relatorio.pdf" << "bkp/pdf" << "relatorio.pdf";
        // A folder given without a file leaves the name box empty. The test creates "outra" before
        // the dialog opens, so the path can be recognised as a folder.
        QTest::newRow("an absolute folder") << other << "outra" << QString();
        QTest::newRow("an absolute file") << QDir(other).filePath(QStringLiteral("nota.xml")) << "outra"
                                          << "nota.xml";
    }
    void fileDialogStart()
    {
        QFETCH(QString, requested);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        const QDir root(test::testTempDir());
        const QString work = QDir::cleanPath(Settings::workFolder());
        // Makes sure the work folder lies inside the test's own folder before the next step
        // deletes it with all its contents.
        QCOMPARE(work, QDir::cleanPath(root.filePath(QStringLiteral("bkp"))));
        // The work folder is created when missing.
        QDir(work).removeRecursively();
        // Asking for the start path is enough to create the folder; no dialog has to be opened.
        QCOMPARE(WidgetPrompt::startPath(QString()), work);
        QVERIFY(QFileInfo(work).isDir());

        // A file from December in the folder where the dialog starts, for the date column.
        QVERIFY(root.mkpath(folder));
        // The sample lies in the folder where the dialog is expected to start, so that its row is
        // in the listing whose date column is read.
        const QString sample = root.filePath(folder + QStringLiteral("/amostra.pdf"));
        {
            QFile f(sample);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("amostra");
            // Data still in the buffer would be written on closing and set the modification time
            // to now, so it is written out before the time is changed.
            QVERIFY(f.flush());
            // Day 5 and month 12 make the order visible: the Brazilian form is 05/12/2023, while a
            // month-first form would read 12/05. The hour 14 does the same for the 24-hour clock.
            QVERIFY(f.setFileTime(QDateTime(QDate(2023, 12, 5), QTime(14, 30)), QFileDevice::FileModificationTime));
        }

        QString startFolder;
        QString startName;
        QString dateText;
        inspectNextDialog([&](QDialog* d) {
            auto* dialog = qobject_cast<QFileDialog*>(d);
            if (!dialog)
                return;
            startFolder = QDir::cleanPath(dialog->directory().absolutePath());
            startName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            auto* model = dialog->findChild<QFileSystemModel*>();
            // The model reads the folder in the background, so the row may not exist yet when the
            // dialog opens. Column 3 is the modification date.
            QTest::qWaitFor([&] {
                const QModelIndex file = model->index(sample);
                dateText = file.isValid() ? model->index(file.row(), 3, file.parent()).data().toString() : QString();
                return !dateText.isEmpty();
            });
            test::saveScreenshot(*dialog, QStringLiteral("filedialog"));
        });
        Prompt::Request request;
        request.kind = Prompt::Kind::SaveFile;
        request.title = QStringLiteral("Exportar PDF");
        request.value = requested;
        request.filter = QStringLiteral("PDF (*.pdf)");
        WidgetPrompt().show(request);

        QCOMPARE(startFolder, QDir::cleanPath(root.filePath(folder)));
        QCOMPARE(startName, name);
        QCOMPARE(dateText, QStringLiteral("05/12/2023 14:30"));
    }

    // The dialog for several files also takes every file of the folder on show: the answer is
    // the folder itself.
    void severalFilesOrTheWholeFolder()
    {
        const QString folder = QDir(test::testTempDir()).filePath(QStringLiteral("notas"));
        QVERIFY(QDir().mkpath(folder));
        QString caption;
        // Has its own timer because inspectNextDialog() always ends by cancelling, while here a
        // button of the dialog must close it with an accepted answer.
        QTimer::singleShot(0, [&] {
            QFileDialog* dialog = nullptr;
            QTest::qWaitFor([&] { return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); });
            if (!dialog)
                return;
            auto* whole = dialog->findChild<QPushButton*>(QStringLiteral("wholeFolder"));
            // Without the button the dialog still has to be closed, or show() would never return.
            // The caption then stays empty and the test fails on it.
            if (!whole) {
                dialog->reject();
                return;
            }
            caption = whole->text();
            test::saveScreenshot(*dialog, QStringLiteral("filedialog-folder"));
            // The click ends the dialog, so the caption and the screenshot have to be taken before
            // it.
            whole->click();
        });
        Prompt::Request request;
        request.kind = Prompt::Kind::OpenFiles;
        request.title = QStringLiteral("Selecione a NFe");
        request.value = folder;
        request.filter = QStringLiteral("Arquivos NFE (*.XML *.xml)");
        const Prompt::Answer answer = WidgetPrompt().show(request);
        QCOMPARE(caption, QStringLiteral("Todos os arquivos da pasta"));
        QCOMPARE(answer.button, Prompt::Button::Ok);
        // The answer is the path of the folder, with no file names; the caller has to list the
        // files itself.
        QCOMPARE(QDir::cleanPath(answer.text), QDir::cleanPath(folder));
    }
};

// Under the program's application object, created first like in main().
int main(int argc, char** argv)
{
    lumaro::Application app(argc, argv);
    // Fixes the font resolution at 96 dpi, so that the pixel sizes checked in
    // nothingCutAtScreenSize() do not change with the display the tests run on.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestMainWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow.moc"
