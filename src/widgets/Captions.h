#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace lumaro {

// Ties a caption to its box: the label becomes the box's buddy (Alt+letter moves to the box
// when the caption marks a letter with '&') and the box's accessible name is the caption's
// text, so a screen reader, or a test, finds the box by what the user reads next to it. A
// read-only value (a label) keeps what it shows as its name, and the caption as its description.
void tieCaption(QLabel* label, QWidget* box);
// A new label with the text, tied to the box.
QLabel* captionFor(const QString& text, QWidget* box, QWidget* parent);
// The caption as read: without the '&' that marks an accelerator ("&&" is a literal '&').
QString captionText(const QString& text);

} // namespace lumaro
