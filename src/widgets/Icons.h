#pragma once

#include <QIcon>

namespace lumaro {

// The template's image list: the icon with the given index (0 new, 1 edit, 2 save, 3 cancel,
// 4 delete, 5 search, 6 exit, 7 print, 8 e-mail, 9 import, 10 refresh, ...), from the icon
// theme with Qt's standard icons as fallback.
QIcon templateIcon(int index);

// Chooses the icon theme: the desktop's when it has the common icons, Breeze otherwise
// (offscreen, bare window managers). Called once by the first icon asked for.
void useIconTheme();

// An icon of the theme by name, with a standard icon as fallback.
QIcon themeIcon(const QString& name, int standardPixmap);

// The program's own icon (a white "L" over rising bars on a blue tile), drawn at the usual
// sizes; the application gives it to every window.
QIcon applicationIcon();

} // namespace lumaro
