#pragma once

#include <QString>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QWidget;

namespace lumaro {

// A key shown on a detail tab: bold navy text that cannot be typed into.
QLabel* keyLabel(QWidget* parent, const QString& objectName);

// A "Sim"/"Não" radio group in two columns; button id 0 is "Sim" (S), 1 is "Não" (N).
QGroupBox* yesNoGroup(QWidget* parent, const QString& title, const QString& objectName, QButtonGroup** buttons);

} // namespace lumaro
