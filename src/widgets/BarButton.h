#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace lumaro {

// A bar button never narrower than its caption and icon (nor than the bar's usual 105 pixels).
void fitCaption(QPushButton* button);
// A button of a window's top strip: the template's icon, the object name, no focus (keys run it),
// the caption whole.
QPushButton* barButton(QWidget* parent, const QString& text, const char* name, int icon);

} // namespace lumaro
