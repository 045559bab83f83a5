// The main window against the real server: what its creation loads and shows, the ribbon,
// the single-instance slots of the feature windows, ReloadBranchData, exit and the lock
// terminal command.
#include "LoginDriver.h"
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "app/TfrmPincipal.h"
#include "registers/TfrmCadastroContaGerencial.h"
#include "registers/TfrmGrupoContaGerencial.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "shell/LoginState.h"
#include "shell/Settings.h"
#include "shell/TLogin.h"
#include "shell/TfrmModelo.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTabWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace lumaro;
using lumaro::test::passwordEdit;
using lumaro::test::typeLogin;
using lumaro::test::userEdit;
using lumaro::test::ScriptedPrompt;

namespace {

Connection& db()
{
    return Connection::main();
}

// Two small feature windows plugged into ribbon commands.
int g_created = 0;

class TfrmTesteA : public TfrmModelo
{
    Q_OBJECT
public:
    explicit TfrmTesteA(QWidget* parent)
        : TfrmModelo(QStringLiteral("Janela A"), QStringLiteral("frmTesteA"), parent)
    {
        ++g_created;
        auto* edit = new QLineEdit(panel2());
        edit->setObjectName(QStringLiteral("edtA"));
        resize(300, 200);
    }
};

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

void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TfrmPincipal> m_window;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    int m_terminations = 0;

    ScriptedPrompt& prompt() { return *m_prompt; }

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
        db().execute(QStringLiteral("INSERT INTO cadempresa (codempresa, fantasia, Apelido, cnpj) VALUES "
                                    "(1, 'LUMARO MAGAZINE', 'MATRIZ', '11.111.111/0001-11'), "
                                    "(2, 'LOJA DOIS', NULL, '22.222.222/0001-22')"));
        db().execute(QStringLiteral("INSERT INTO cadparametos (codfilial, codempresa, ultbackup) VALUES "
                                    "(1, 1, NOW()), (2, 2, NOW())"));
        db().execute(QStringLiteral("INSERT INTO cadperfil (codperfil, descricao) VALUES (1, 'ADMINISTRADOR'), "
                                    "(2, 'VENDAS')"));
        db().execute(QStringLiteral("INSERT INTO cadperfil2 (codperfil2) VALUES (1), (2)"));
        db().execute(
            QStringLiteral("INSERT INTO cadusuario (codusur, login, senha, perfil) VALUES "
                           "(1, 'ADMIN', AES_ENCRYPT('lumaro', ?), 1), (2, 'MARIA', AES_ENCRYPT('maria', ?), 2)"),
            { Settings::passwordKey(), Settings::passwordKey() });
        db().execute(QStringLiteral("INSERT INTO cadusurfilial (codusur, codfilial) VALUES (1, 1), (2, 1)"));
    }

    void init()
    {
        Session::login() = LoginState {};
        Session::setWorkingBranchCode(QString());
        m_prompt = std::make_unique<ScriptedPrompt>();
        m_window = std::make_unique<TfrmPincipal>();
        m_terminations = 0;
        m_window->setTerminator([this] { ++m_terminations; });
    }

    void cleanup()
    {
        QCOMPARE(prompt().pending(), 0);
        m_window.reset();
        deleteClosedWindows();
        m_prompt.reset();
    }

    void creation()
    {
        TfrmPincipal& w = *m_window;
        QCOMPARE(w.windowTitle(), QStringLiteral("LUMARO MAGAZINE"));
        QVERIFY(!w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(w.qryEmpresa().isOpen());
        QVERIFY(w.qryParametros().isOpen());
        QCOMPARE(w.qryEmpresa().recordCount(), 2);
        QCOMPARE(w.qryEmpresa().asString(QStringLiteral("codempresa")), QStringLiteral("1"));
        QCOMPARE(w.qryParametros().asString(QStringLiteral("codfilial")), QStringLiteral("1"));
        QCOMPARE(Session::company(), &w.qryEmpresa());
        QCOMPARE(Session::parameters(), &w.qryParametros());
        QCOMPARE(Session::workingBranchCode(), QStringLiteral("1"));
        QCOMPARE(Session::login().userCode, QStringLiteral("0"));
        QVERIFY(!w.QueryLogin().isOpen());

        QCOMPARE(w.ribbon()->count(), 2);
        QCOMPARE(w.ribbon()->tabText(0), QStringLiteral("OPERAÇÕES"));
        QCOMPARE(w.ribbon()->tabText(1), QStringLiteral("RELATÓRIO"));
        QCOMPARE(w.ribbon()->currentIndex(), 0);
        QVERIFY(!w.findChild<QLabel*>(QStringLiteral("Label3"))->isVisibleTo(&w));
        QVERIFY(!w.findChild<QLabel*>(QStringLiteral("Label4"))->isVisibleTo(&w));

        QCOMPARE(w.findChild<QStatusBar*>(QStringLiteral("pstatus")), w.statusBar());
        QCOMPARE(w.statusText(0), QStringLiteral("Lumaro"));
        QCOMPARE(w.statusText(2), QStringLiteral("000000"));
        QCOMPARE(w.statusText(3), QStringLiteral("USUÁRIO"));
        QVERIFY(w.statusPanel(13));
        QVERIFY(!w.statusPanel(14));
    }

    void ribbonCommands()
    {
        const auto commands = TfrmPincipal::ribbonCommands();
        QCOMPARE(int(commands.size()), 19);
        int windows = 0;
        for (const RibbonCommand& c : commands) {
            if (c.kind != RibbonCommand::Kind::OpenWindow)
                continue;
            ++windows;
            QToolButton* b = m_window->commandButton(c.className);
            QVERIFY2(b, qPrintable(c.className));
            QCOMPARE(b->property("caption").toString(), c.caption);
            QCOMPARE(b->toolTip(), c.caption);
            QCOMPARE(b->isEnabled(), bool(c.factory));
            QVERIFY(!b->icon().isNull());
        }
        QCOMPARE(windows, 17);
        auto* lock = m_window->findChild<QToolButton*>(QStringLiteral("btnLogoff"));
        QCOMPARE(lock->property("caption").toString(), QStringLiteral("BLOQUEAR TERMINAL"));
        auto* exit = m_window->findChild<QToolButton*>(QStringLiteral("btnSair"));
        QCOMPARE(exit->toolTip(), QStringLiteral("SAIR"));
    }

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
        QCOMPARE(m_window->qryPerfil().recordCount(), 2);
        QCOMPARE(m_window->qryParametros().recordCount(), rows);
        QCOMPARE(m_window->qryEmpresa().recordCount(), rows);
        if (rows)
            QCOMPARE(m_window->qryEmpresa().asString(QStringLiteral("fantasia")), QStringLiteral("LOJA DOIS"));
    }

    void singleInstanceSlots()
    {
        m_window->show();
        QVERIFY(!m_window->commandButton(QStringLiteral("TfrmEntMercadoria"))->isEnabled());
        m_window->setWindowFactory(QStringLiteral("TfrmEntMercadoria"), create<TfrmTesteA>);
        m_window->setWindowFactory(QStringLiteral("TfrmCadastroFornecedores"), create<TfrmTesteB>);
        QToolButton* a = m_window->commandButton(QStringLiteral("TfrmEntMercadoria"));
        QToolButton* b = m_window->commandButton(QStringLiteral("TfrmCadastroFornecedores"));
        QVERIFY(a->isEnabled());
        g_created = 0;

        QTest::mouseClick(a, Qt::LeftButton);
        auto* first = m_window->openInstance<TfrmTesteA>();
        QVERIFY(first);
        QCOMPARE(m_window->openInstance(QStringLiteral("TfrmEntMercadoria")), first);
        QVERIFY(first->isVisible());
        QCOMPARE(m_window->mdiArea()->subWindowList().size(), 1);

        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(m_window->mdiArea()->subWindowList().size(), 2);
        QCOMPARE(m_window->mdiArea()->activeSubWindow()->widget(), m_window->openInstance<TfrmTesteB>());

        // A second click brings the open window forward instead of creating another.
        QTest::mouseClick(a, Qt::LeftButton);
        QCOMPARE(g_created, 1);
        QCOMPARE(m_window->openInstance<TfrmTesteA>(), first);
        QCOMPARE(m_window->mdiArea()->subWindowList().size(), 2);
        QCOMPARE(m_window->mdiArea()->activeSubWindow()->widget(), first);

        // Closing it frees the slot; the next click creates a fresh instance.
        first->close();
        deleteClosedWindows();
        QVERIFY(!m_window->openInstance(QStringLiteral("TfrmEntMercadoria")));
        QCOMPARE(m_window->mdiArea()->subWindowList().size(), 1);
        QTest::mouseClick(a, Qt::LeftButton);
        QCOMPARE(g_created, 2);
        QVERIFY(m_window->openInstance<TfrmTesteA>());
        QCOMPARE(m_window->mdiArea()->subWindowList().size(), 2);
    }

    void accountRegistersOpenFromTheRibbon()
    {
        m_window->show();
        QToolButton* groups = m_window->commandButton(QStringLiteral("TfrmGrupoContaGerencial"));
        QToolButton* accounts = m_window->commandButton(QStringLiteral("TfrmCadastroContaGerencial"));
        QVERIFY(groups->isEnabled() && accounts->isEnabled());
        QTest::mouseClick(groups, Qt::LeftButton);
        QTest::mouseClick(accounts, Qt::LeftButton);
        auto* groupForm = m_window->openInstance<TfrmGrupoContaGerencial>();
        auto* accountForm = m_window->openInstance<TfrmCadastroContaGerencial>();
        QVERIFY(groupForm && accountForm);
        QCOMPARE(m_window->mdiArea()->activeSubWindow()->widget(), accountForm);

        // The command of an open register brings that same window forward.
        QTest::mouseClick(groups, Qt::LeftButton);
        QCOMPARE(m_window->openInstance<TfrmGrupoContaGerencial>(), groupForm);
        QCOMPARE(m_window->mdiArea()->activeSubWindow()->widget(), groupForm);
        QCOMPARE(m_window->mdiArea()->subWindowList().size(), 2);

        // Its exit button closes it and frees its slot.
        QTest::mouseClick(groupForm->findChild<QPushButton*>(QStringLiteral("btnSair")), Qt::LeftButton);
        deleteClosedWindows();
        QVERIFY(!m_window->openInstance<TfrmGrupoContaGerencial>());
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
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_window->setFocus();
        yes ? prompt().yes() : prompt().no();
        if (viaButton)
            QTest::mouseClick(m_window->findChild<QToolButton*>(QStringLiteral("btnSair")), Qt::LeftButton);
        else
            QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QCOMPARE(prompt().shown().size(), 1);
        QCOMPARE(prompt().last().title, QStringLiteral("Lumaro Magazine"));
        QCOMPARE(prompt().last().text, QStringLiteral("Encerrar Aplicação"));
        QVERIFY(prompt().last().buttons.testFlag(Prompt::Button::Yes));
        QVERIFY(prompt().last().buttons.testFlag(Prompt::Button::No));
        QCOMPARE(m_terminations, yes ? 1 : 0);
        QVERIFY(m_window->isVisible());
    }

    // Esc inside a feature window is that window's business, not the main window's.
    void escInFeatureWindowDoesNotAsk()
    {
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_window->setWindowFactory(QStringLiteral("TfrmCadCliente2"), create<TfrmTesteA>);
        auto* form = m_window->openWindow(QStringLiteral("TfrmCadCliente2"));
        auto* edit = form->findChild<QLineEdit*>(QStringLiteral("edtA"));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(prompt().shown().size(), 0);
        QCOMPARE(m_terminations, 0);
    }

    void lockTerminal()
    {
        loginAs(QStringLiteral("ADMIN"), QStringLiteral("lumaro"));
        QVERIFY(m_window->runLogin());
        QCOMPARE(m_window->statusText(3), QStringLiteral("ADMIN"));
        QVERIFY(m_window->isVisible());
        m_window->setWindowFactory(QStringLiteral("TfrmCadCliente2"), create<TfrmTesteA>);
        QPointer<TfrmModelo> open = m_window->openWindow(QStringLiteral("TfrmCadCliente2"));

        // Another user takes over the terminal; the open window stays.
        bool queryClosed = false;
        m_window->setLoginRunner([&](TLogin& dialog) {
            queryClosed = !m_window->QueryLogin().isOpen() && m_window->QueryLogin().sql().isEmpty();
            typeLogin(dialog, QStringLiteral("MARIA"), QStringLiteral("maria"));
            return dialog.result();
        });
        QTest::mouseClick(m_window->findChild<QToolButton*>(QStringLiteral("btnLogoff")), Qt::LeftButton);
        QVERIFY(queryClosed);
        QCOMPARE(m_terminations, 0);
        QCOMPARE(m_window->statusText(2), QStringLiteral("00002"));
        QCOMPARE(m_window->statusText(3), QStringLiteral("MARIA"));
        QVERIFY(m_window->findChild<QLabel*>(QStringLiteral("Label3"))->text().endsWith(QStringLiteral(" MARIA !!!")));
        QCOMPARE(Session::login().userName, QStringLiteral("MARIA"));
        QCOMPARE(m_window->QueryLogin().asString(QStringLiteral("login")), QStringLiteral("MARIA"));
        QVERIFY(open);

        // Cancelling the lock-terminal login ends the program.
        m_window->setLoginRunner([](TLogin& dialog) {
            dialog.show();
            dialog.activateWindow();
            QTest::keyClick(&dialog, Qt::Key_Escape);
            return dialog.result();
        });
        QTest::mouseClick(m_window->findChild<QToolButton*>(QStringLiteral("btnLogoff")), Qt::LeftButton);
        QCOMPARE(m_terminations, 1);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
