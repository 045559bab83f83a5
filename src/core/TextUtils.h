#pragma once

#include <QString>

namespace lumaro {

// Small text helpers every window uses when it writes values or prints.

// Replaces the characters that used to break statements and reports (# & ' < > | § ª ² ³ ´ ¹ º)
// by a blank and strips the accents of the Portuguese letters (À..Ä, Ç, È..Ë, Ì..Ï, Ñ, Ò..Ö,
// Ù..Ü and their lower-case forms). Every other character, Å Æ Ø Ý ß å æ ø included, is kept.
QString CleanText(const QString& text);

// Keeps only the characters 0 to 9; "00000000000" (eleven zeros) when none remains.
QString DigitsOnly(const QString& text);

// Removes every "." (amounts typed with thousands separators).
QString RemoveDots(const QString& text);

// Replaces every "," by "." (decimal comma to decimal point).
QString CommaToPoint(const QString& text);

// The horizontal rule the reports print: 96 hyphens.
QString ruleLine();

// How dates are shown and typed everywhere.
QString shortDateFormat();

} // namespace lumaro
