#include "app/Application.h"
#include "app/TfrmPincipal.h"
#include "cli/AdminCommands.h"
#include "cli/CommandLine.h"
#include "core/SchemaUpgrade.h"
#include "core/Settings.h"
#include "data/Connection.h"
#include "reports/CommissionChart.h"
#include "widgets/WidgetPrompt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QStringList>

#include <memory>

using namespace lumaro;

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (isCommandLine(arguments)) {
        // No window is shown: the statement's chart is drawn offscreen, with no display needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        CommandLineServices services;
        services.statementChart = [](const commission::Statement& statement) { return commission::renderStatementChart(statement); };
        return runCommandLine(arguments, services);
    }
    {
        // Administration commands need no display.
        QCoreApplication* probe = nullptr;
        if (arguments.contains(QStringLiteral("--add-user")) || arguments.contains(QStringLiteral("--set-password")))
            probe = new QCoreApplication(argc, argv);
        if (probe) {
            const int rc = runAdminCommand(arguments).value_or(2);
            delete probe;
            return rc;
        }
    }

    Application app(argc, argv);
    WidgetPrompt prompt;
    Prompt::install(&prompt);
    Connection::main().setSettings(Settings::connection());
    Connection::main().setAfterConnect(runSchemaUpgrade);
    // A long upgrade of the database (the first start over years of registers) shows how far it is.
    std::unique_ptr<QProgressDialog> upgrade;
    setUpgradeProgress([&upgrade](const QString& what, int percent) {
        if (percent >= 100) {
            upgrade.reset();
            return;
        }
        if (!upgrade) {
            upgrade = std::make_unique<QProgressDialog>();
            upgrade->setWindowTitle(QStringLiteral("Atualização do banco de dados"));
            upgrade->setCancelButton(nullptr);
            upgrade->setRange(0, 100);
            upgrade->setAutoClose(false);
            upgrade->setAutoReset(false);
            upgrade->setMinimumDuration(0);
            upgrade->setWindowModality(Qt::ApplicationModal);
        }
        upgrade->setLabelText(what + QStringLiteral("…"));
        upgrade->setValue(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });

    // Creating the main window opens the company and parameter rows, which connects.
    TfrmPincipal window;
    // The login shows the main window; a cancelled or refused login ends the program here.
    if (!window.runLogin())
        return 0;
    return app.exec();
}
