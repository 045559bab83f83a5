// Offscreen pictures for a look at the layout: the login dialog, the main window with its
// ribbon after logging in as the demo user, the registers in the frame (as opened, with a new
// record and a typed date, maximised) and a report preview. Run by scripts/screenshots,
// which starts a throw-away database with the demo data.
//
//   lumaro_screenshots OUTPUT_FOLDER [USER PASSWORD]
#include "app/Application.h"
#include "app/TLogin.h"
#include "app/TfrmPincipal.h"
#include "core/Prompt.h"
#include "core/SchemaUpgrade.h"
#include "core/Settings.h"
#include "data/Connection.h"
#include "printing/ListReport.h"
#include "printing/TextReport.h"
#include "reports/ReportPreview.h"
#include "widgets/DateBox.h"

#include <QDir>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>

using namespace lumaro;

namespace {

// Nobody answers offscreen: every prompt is written to stderr and answered OK or No.
class ConsolePrompt : public Prompt
{
public:
    Answer show(const Request& request) override
    {
        QTextStream(stderr) << "prompt [" << request.title << "] " << request.text << "\n";
        ++shown;
        return Answer { request.buttons.testFlag(Button::No) ? Button::No : Button::Ok, {} };
    }
    int shown = 0;
};

bool save(QWidget* widget, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    if (!widget->grab().save(path)) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    QTextStream(stdout) << path << "\n";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Application app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        QTextStream(stderr) << "uso: lumaro_screenshots PASTA [USUARIO SENHA]\n";
        return 2;
    }
    QDir folder(args.at(1));
    folder.mkpath(QStringLiteral("."));
    const QString user = args.value(2, QStringLiteral("ADMIN"));
    const QString password = args.value(3, QStringLiteral("lumaro"));

    ConsolePrompt prompt;
    Prompt::install(&prompt);
    Connection::main().setSettings(Settings::connection());
    Connection::main().setAfterConnect(runSchemaUpgrade);

    TfrmPincipal window;
    window.setTerminator([] {});
    bool ok = true;
    window.setLoginRunner([&](TLogin& login) {
        login.show();
        login.activateWindow();
        (void)QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == login.windowHandle(); });
        ok = save(&login, folder, QStringLiteral("login.png")) && ok;
        auto* u = login.findChild<QLineEdit*>(QStringLiteral("edtUsuario"));
        auto* p = login.findChild<QLineEdit*>(QStringLiteral("edtSenha"));
        QTest::keyClicks(u, user);
        QTest::keyClick(u, Qt::Key_Return);
        QTest::keyClicks(p, password);
        ok = save(&login, folder, QStringLiteral("login-typed.png")) && ok;
        QTest::keyClick(p, Qt::Key_Return);
        QCoreApplication::processEvents();
        return login.result();
    });
    if (!window.runLogin()) {
        QTextStream(stderr) << "login as " << user << " failed\n";
        return 1;
    }
    QCoreApplication::processEvents();
    ok = save(&window, folder, QStringLiteral("main.png")) && ok;
    window.ribbon()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    ok = save(&window, folder, QStringLiteral("main-relatorio.png")) && ok;
    window.ribbon()->setCurrentIndex(0);

    // The registers, as the ribbon opens them inside the frame: at their opening size, with a
    // new record whose date was typed without slashes, and maximised in the frame.
    for (const char* name : {"TfrmGrupoContaGerencial", "TfrmCadastroContaGerencial", "TfrmCadCliente2", "TfrmLancPedidos", "TfrmCadastroFornecedores", "TfrmCadastroContasAPagar"}) {
        TfrmModelo* form = window.openWindow(QLatin1String(name));
        QCoreApplication::processEvents();
        ok = form && save(&window, folder, QLatin1String(name) + QStringLiteral(".png")) && ok;
        if (!form)
            continue;
        QTest::keyClick(form, Qt::Key_F1);
        QCoreApplication::processEvents();
        if (auto* date = form->findChild<DateBox*>()) {
            date->setFocus();
            date->selectAll();
            QTest::keyClicks(date, QStringLiteral("01021980"));
            QTest::keyClick(date, Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        ok = save(&window, folder, QLatin1String(name) + QStringLiteral("-novo.png")) && ok;
        if (QMdiSubWindow* sub = form->subWindow())
            sub->showMaximized();
        QCoreApplication::processEvents();
        ok = save(&window, folder, QLatin1String(name) + QStringLiteral("-maximizada.png")) && ok;
        QTest::keyClick(form, Qt::Key_F6);
        QCoreApplication::processEvents();
        ok = save(&window, folder, QLatin1String(name) + QStringLiteral("-lista-maximizada.png")) && ok;
        form->close();
        QCoreApplication::processEvents();
    }

    // The commission, settlement and account windows as the ribbon opens them, then maximised.
    for (const char* name : {"TfrmControleComissao", "TfrmManutencaoTitulos", "TfrmManutencaoComissao",
             "TfrmRelacaoComissao", "TfrmLancParcelas", "TfrmRelContasAPagar", "TfrmContasAReceber",
             "TfrmRelatorioCompras", "TfrmEntMercadoria", "TfrmCopiaSeguranca"}) {
        TfrmModelo* form = window.openWindow(QLatin1String(name));
        QCoreApplication::processEvents();
        ok = form && save(&window, folder, QLatin1String(name) + QStringLiteral(".png")) && ok;
        if (!form)
            continue;
        if (QMdiSubWindow* sub = form->subWindow())
            sub->showMaximized();
        QCoreApplication::processEvents();
        ok = save(&window, folder, QLatin1String(name) + QStringLiteral("-maximizada.png")) && ok;
        form->close();
        QCoreApplication::processEvents();
    }

    // The preview of a sample list report.
    std::unique_ptr<TextReport> report = sampleReport();
    TfrmPreview preview(*report, &window);
    // At its opening size: inside the office screen.
    preview.show();
    QCoreApplication::processEvents();
    ok = save(&preview, folder, QStringLiteral("relatorio-previa.png")) && ok;
    // Questions a new record asks ("Pessoa Física?") are answered No on the console.
    return ok ? 0 : 1;
}
