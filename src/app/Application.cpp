#include "app/Application.h"

#include "core/ActionGuard.h"
#include "core/SchemaUpgrade.h"
#include "data/Errors.h"
#include "widgets/Icons.h"

#include <QByteArray>
#include <QLibraryInfo>
#include <QLocale>
#include <QProgressDialog>
#include <QTranslator>

#include <clocale>
#include <memory>

namespace lumaro {

namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
// Qt's own widgets format dates with the system locale (the file dialog's date column), which
// on Unix Qt reads once from the environment: LC_ALL, else LC_TIME, else LANG. The program is
// Brazilian whatever the desktop's language, so its time category is made Brazilian before
// anything reads the environment. Only the time category: the numeric one stays, since
// libraries read and write numbers through the C library's locale.
void useBrazilianTimeCategory()
{
    QByteArray all = qgetenv("LC_ALL");
    QByteArray time = all.isEmpty() ? qgetenv("LC_TIME") : all;
    if (time.isEmpty())
        time = qgetenv("LANG");
    if (time.startsWith("pt_BR"))
        return;
    if (!all.isEmpty()) {
        // LC_ALL outranks LC_TIME: give its value to each of the other categories instead.
        for (const char* category : { "LC_CTYPE", "LC_NUMERIC", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES",
                 "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION" })
            qputenv(category, all);
        qunsetenv("LC_ALL");
    }
    qputenv("LC_TIME", "pt_BR.UTF-8");
    // The application object takes every category from the environment at once, which fails
    // as a whole when the C library has no Brazilian data. Taking them one by one first keeps
    // such a failure to the time category.
    if (!std::setlocale(LC_ALL, "")) {
        for (const int category : { LC_CTYPE, LC_NUMERIC, LC_COLLATE, LC_MONETARY, LC_MESSAGES, LC_TIME })
            std::setlocale(category, "");
#ifdef LC_PAPER // the GNU C library's own categories
        for (const int category : { LC_PAPER, LC_NAME, LC_ADDRESS, LC_TELEPHONE, LC_MEASUREMENT, LC_IDENTIFICATION })
            std::setlocale(category, "");
#endif
    }
}
#endif

// Runs before QApplication's constructor, which reads the locale environment.
int& prepareEnvironment(int& argc)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    useBrazilianTimeCategory();
#endif
    return argc;
}

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(prepareEnvironment(argc), argv)
{
    setApplicationName(QStringLiteral("lumaro"));
    setWindowIcon(applicationIcon());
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

void Application::showUpgradeProgress()
{
    static std::unique_ptr<QProgressDialog> window;
    setUpgradeProgress([](const QString& what, int percent) {
        if (percent >= 100) {
            window.reset();
            return;
        }
        if (!window) {
            window = std::make_unique<QProgressDialog>();
            window->setObjectName(QStringLiteral("upgradeProgress"));
            window->setWindowTitle(QStringLiteral("Atualização do banco de dados"));
            window->setCancelButton(nullptr);
            window->setRange(0, 100);
            window->setAutoClose(false);
            window->setAutoReset(false);
            window->setMinimumDuration(0);
            window->setMinimumWidth(420);
            window->setWindowModality(Qt::ApplicationModal);
        }
        window->setLabelText(what + QStringLiteral("…"));
        window->setValue(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

} // namespace lumaro
