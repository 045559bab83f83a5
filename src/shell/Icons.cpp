/*
 * Gives windows their icons by theme name or table index, each with a standard pixmap of the
 * application style as fallback; the first lookup also settles the icon theme for the process.
 */
#include "shell/Icons.h"

#include <QApplication>
#include <QDir>
#include <QStyle>

namespace lumaro {

void useIconTheme()
{
    // Probing for one common icon tells a usable theme from a name with no icons behind it; the
    // latter is replaced by breeze.
    if (!QIcon::themeName().isEmpty() && QIcon::hasThemeIcon(QStringLiteral("application-exit")))
        return;
    QStringList paths = QIcon::themeSearchPaths();
    const QString system = QStringLiteral("/usr/share/icons");
    if (!paths.contains(system) && QDir(system).exists())
        paths << system;
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("breeze"));
}

QIcon themeIcon(const QString& name, int standardPixmap)
{
    // The static initialiser runs once, so the theme is settled before the first lookup.
    static const bool themed = [] {
        useIconTheme();
        return true;
    }();
    Q_UNUSED(themed);
    const QIcon fallback = QApplication::style()->standardIcon(QStyle::StandardPixmap(standardPixmap));
    return QIcon::fromTheme(name, fallback);
}

QIcon templateIcon(int index)
{
    struct Entry
    {
        const char* name;
        QStyle::StandardPixmap fallback;
    };
    static const Entry entries[] = {
        {"document-new", QStyle::SP_FileIcon},
        {"document-edit", QStyle::SP_FileDialogDetailedView},
        {"document-save", QStyle::SP_DialogSaveButton},
        {"dialog-cancel", QStyle::SP_DialogCancelButton},
        {"edit-delete", QStyle::SP_TrashIcon},
        {"edit-find", QStyle::SP_FileDialogContentsView},
        {"application-exit", QStyle::SP_DialogCloseButton},
        {"document-print", QStyle::SP_ComputerIcon},
        {"mail-send", QStyle::SP_ArrowRight},
        {"document-import", QStyle::SP_DialogOpenButton},
        {"view-refresh", QStyle::SP_BrowserReload},
    };
    // The position in the table is the contract: 0 gives document-new, 10 view-refresh, and 11 or
    // -1 a null icon.
    if (index < 0 || index >= int(std::size(entries)))
        return {};
    return themeIcon(QString::fromLatin1(entries[index].name), entries[index].fallback);
}

} // namespace lumaro
