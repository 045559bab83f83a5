#include "shell/Icons.h"

#include <QApplication>
#include <QStyle>

namespace lumaro {

QIcon themeIcon(const QString& name, int standardPixmap)
{
    static bool themed = [] {
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("breeze"));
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
    if (index < 0 || index >= int(std::size(entries)))
        return {};
    return themeIcon(QString::fromLatin1(entries[index].name), entries[index].fallback);
}

} // namespace lumaro
