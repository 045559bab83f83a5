#pragma once

#include <QString>

class QLabel;
class QLineEdit;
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

// The widest text of each kind of document box, as it is shown formatted.
namespace widest {
inline const QString cnpj = QStringLiteral("WW.WWW.WWW/WWWW-00"); // letters allowed in the root and branch
inline const QString cpf = QStringLiteral("000.000.000-00");
inline const QString cep = QStringLiteral("00000-000");
inline const QString phone = QStringLiteral("(00) 00000-0000");
} // namespace widest

// The box is never narrower than the text, in its own font: the whole of it is seen without
// scrolling its start out of sight, however the window is made smaller.
void holdWholeText(QLineEdit* box, const QString& widest);

} // namespace lumaro
