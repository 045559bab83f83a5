#include "app/Application.h"
#include "data/Connection.h"
#include "shell/AdminCommands.h"
#include "shell/Settings.h"
#include "shell/ActionGuard.h"
#include "shell/WidgetPrompt.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStringList>

using namespace lumaro;

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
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

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("LUMARO MAGAZINE"));
    auto* label = new QLabel(&window);
    window.setCentralWidget(label);
    guarded([&] {
        const QString customers = Connection::main().scalar(QStringLiteral("SELECT COUNT(*) FROM cadcliente")).toString();
        label->setText(QStringLiteral("Conectado ao banco %1: %2 clientes.").arg(Connection::main().databaseName(), customers));
    });
    window.resize(640, 200);
    window.show();
    return app.exec();
}
