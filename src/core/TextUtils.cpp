/*
 * Small text conversions without shared state: each takes its text by const reference and returns
 * a new string. CleanText maps character by character through cleaned(), while the others filter
 * or replace single characters or return a fixed text.
 */
#include "core/TextUtils.h"

namespace lumaro {

namespace {

// What CleanText makes of one character; the character itself when it is not listed.
QChar cleaned(QChar c)
{
    // Matches single precomposed characters; a plain letter followed by a combining accent passes
    // through unchanged.
    switch (c.unicode()) {
    case u'#':
    case u'&':
    case u'\'':
    case u'<':
    case u'>':
    case u'|':
    case u'§':
    case u'ª':
    case u'²':
    case u'³':
    case u'´':
    case u'¹':
    case u'º':
        return QLatin1Char(' ');
    case u'À':
    case u'Á':
    case u'Â':
    case u'Ã':
    case u'Ä':
        return QLatin1Char('A');
    case u'Ç':
        return QLatin1Char('C');
    case u'È':
    case u'É':
    case u'Ê':
    case u'Ë':
        return QLatin1Char('E');
    case u'Ì':
    case u'Í':
    case u'Î':
    case u'Ï':
        return QLatin1Char('I');
    case u'Ñ':
        return QLatin1Char('N');
    case u'Ò':
    case u'Ó':
    case u'Ô':
    case u'Õ':
    case u'Ö':
        return QLatin1Char('O');
    case u'Ù':
    case u'Ú':
    case u'Û':
    case u'Ü':
        return QLatin1Char('U');
    case u'à':
    case u'á':
    case u'â':
    case u'ã':
    case u'ä':
        return QLatin1Char('a');
    case u'ç':
        return QLatin1Char('c');
    case u'è':
    case u'é':
    case u'ê':
    case u'ë':
        return QLatin1Char('e');
    case u'ì':
    case u'í':
    case u'î':
    case u'ï':
        return QLatin1Char('i');
    case u'ñ':
        return QLatin1Char('n');
    case u'ò':
    case u'ó':
    case u'ô':
    case u'õ':
    case u'ö':
        return QLatin1Char('o');
    case u'ù':
    case u'ú':
    case u'û':
    case u'ü':
        return QLatin1Char('u');
    default:
        return c;
    }
}

} // namespace

QString CleanText(const QString& text)
{
    QString result = text;
    // One character out for each one in, so the length is kept: "João & Cia" becomes "Joao   Cia",
    // with three spaces.
    for (QChar& c : result)
        c = cleaned(c);
    return result;
}

QString DigitsOnly(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text) {
        // Compares with ASCII digits, as QChar::isDigit would also let other scripts' digits
        // through.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    // Never returns an empty string: text without digits gives eleven zeros, so callers cannot
    // test for empty.
    return digits.isEmpty() ? QStringLiteral("00000000000") : digits;
}

QString RemoveDots(const QString& text)
{
    QString result = text;
    return result.remove(QLatin1Char('.'));
}

// For an amount such as "1.234,50" call RemoveDots first: that gives "1234,50", then "1234.50".
// The other order would give "123450".
QString CommaToPoint(const QString& text)
{
    QString result = text;
    return result.replace(QLatin1Char(','), QLatin1Char('.'));
}

QString ruleLine()
{
    return QString(96, QLatin1Char('-'));
}

QString shortDateFormat()
{
    // In Qt formats MM is the month; mm would be minutes.
    return QStringLiteral("dd/MM/yyyy");
}

} // namespace lumaro
