/*
 * Supplies icons from the icon theme, backed by the style's standard ones, and paints the
 * program's own icon. An index given to templateIcon becomes a theme name and a fallback for
 * themeIcon, whose first call chooses the theme; applicationIcon uses no theme. The style and the
 * pixmaps need a QApplication to exist first.
 */
#include "widgets/Icons.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace lumaro {

void useIconTheme()
{
    // A theme name may be set without its files being installed, so a common icon is looked up as
    // well.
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
    // The initialiser runs on the first call only, so the theme is chosen before the first lookup.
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
    // An entry's position is its index (4 gives "edit-delete"), so inserting or reordering entries
    // changes what callers get.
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
    // An index such as -1 or 11 gives a null icon.
    if (index < 0 || index >= int(std::size(entries)))
        return {};
    return themeIcon(QString::fromLatin1(entries[index].name), entries[index].fallback);
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : { 16, 24, 32, 48, 64, 128, 256 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // At 16 pixels the factor is 0.25, so a bar 6 units wide covers 1.5 pixels.
        p.scale(size / 64.0, size / 64.0); // drawn on a 64 x 64 grid

        QLinearGradient tile(0, 0, 0, 64);
        tile.setColorAt(0, QColor(0x2b, 0x57, 0x97));
        tile.setColorAt(1, QColor(0x14, 0x2c, 0x55));
        QPainterPath square;
        square.addRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        p.fillPath(square, tile);

        // Rising bars behind the letter: the business growing.
        const QColor gold(0xf2, 0xb7, 0x05);
        p.setPen(Qt::NoPen);
        p.setBrush(gold);
        // The bars share the bottom edge y = 52 (38 + 14, 30 + 22, 21 + 31) and start 9 units
        // apart.
        p.drawRoundedRect(QRectF(34, 38, 6, 14), 1.5, 1.5);
        p.drawRoundedRect(QRectF(43, 30, 6, 22), 1.5, 1.5);
        p.drawRoundedRect(QRectF(52, 21, 6, 31), 1.5, 1.5);

        // The letter L.
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(12, 10, 10, 44), 2, 2);
        p.drawRoundedRect(QRectF(12, 44, 20, 10), 2, 2);
        // Painting ends before the icon takes its copy of the pixmap.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace lumaro
