#include "app/Application.h"

#include "data/Errors.h"
#include "shell/ActionGuard.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lumaro {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("lumaro"));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    auto* qtTranslator = new QTranslator(this);
    if (qtTranslator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTranslator);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace lumaro
