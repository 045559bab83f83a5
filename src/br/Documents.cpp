/*
 * Validates and formats CNPJ and CPF numbers and writes amounts of money in Portuguese words. The
 * number functions first reduce a text to bare characters, with cnpjCharacters or digitsOf; a
 * forbidden character empties the text, which then fails the length test that follows. Both
 * validators share checkDigit and differ in lengths and weights. For amounts, below1000 names a
 * group of three digits, wholeInWords joins the groups with their scales, and amountInWords adds
 * the currency. No state is kept between calls.
 */
#include "br/Documents.h"

#include <QStringList>
#include <cmath>

namespace lumaro::br {

namespace {

    // The digits, or an empty text when a character other than a digit or . / - appears.
    QString digitsOf(const QString& text)
    {
        QString digits;
        for (QChar c : text) {
            // isDigit accepts the digits of other scripts too; the limit of 128 keeps to ASCII, so
            // those empty the result.
            if (c.isDigit() && c.unicode() < 128)
                digits += c;
            else if (c != u'.' && c != u'/' && c != u'-')
                return {};
        }
        return digits;
    }

    bool isAsciiDigit(QChar c)
    {
        return c >= u'0' && c <= u'9';
    }

    // The modulo-11 check digit of the first count characters; a character counts as its code
    // minus 48, which is the digit itself for '0'..'9' and 17..42 for 'A'..'Z'.
    int checkDigit(const QString& chars, int count, const QList<int>& weights)
    {
        // For the nine digits 123456789 with weights 10 down to 2 the sum is 210, the rest 1 and
        // the check digit 0. Both chars and weights must hold at least count entries.
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += (chars.at(i).unicode() - u'0') * weights.at(i);
        const int rest = sum % 11;
        // Rests 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0.
        return rest < 2 ? 0 : 11 - rest;
    }

    // Fourteen characters with digits in the two check-digit positions.
    bool hasCnpjShape(const QString& chars)
    {
        // The length is tested first because at(12) and at(13) need fourteen characters.
        return chars.size() == 14 && isAsciiDigit(chars.at(12)) && isAsciiDigit(chars.at(13));
    }

} // namespace

QString cnpjCharacters(const QString& text)
{
    QString chars;
    chars.reserve(text.size());
    for (QChar c : text) {
        if (isAsciiDigit(c) || (c >= u'A' && c <= u'Z'))
            chars += c;
        else if (c >= u'a' && c <= u'z')
            chars += QChar(c.unicode() - (u'a' - u'A'));
        else if (c != u'.' && c != u'/' && c != u'-')
            return {};
    }
    return chars;
}

bool isValidCnpj(const QString& text)
{
    const QString c = cnpjCharacters(text);
    // Fourteen zeros have a sum of 0 and so correct check digits; they have to be refused by name.
    if (!hasCnpjShape(c) || c == QString(14, u'0'))
        return false;
    const QList<int> first{5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    const QList<int> second{6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    // The second digit also covers the first, hence thirteen characters. For 12ABC34501DE35 the
    // sums are 459 (rest 8, digit 3) and 424 (rest 6, digit 5).
    return checkDigit(c, 12, first) == c.at(12).digitValue() && checkDigit(c, 13, second) == c.at(13).digitValue();
}

bool isValidCpf(const QString& text)
{
    const QString d = digitsOf(text);
    // A repeated digit satisfies the arithmetic: eleven ones give sums 54 and 65, both with rest
    // 10 and digit 1. The size test comes first so that at(0) is not read from an empty text.
    if (d.size() != 11 || d == QString(11, d.at(0)))
        return false;
    const QList<int> first{10, 9, 8, 7, 6, 5, 4, 3, 2};
    const QList<int> second{11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    return checkDigit(d, 9, first) == d.at(9).digitValue() && checkDigit(d, 10, second) == d.at(10).digitValue();
}

// Looks at the shape alone: a CNPJ with wrong check digits is punctuated just the same.
QString formatCnpj(const QString& text)
{
    const QString c = cnpjCharacters(text);
    if (!hasCnpjShape(c))
        return c;
    return c.left(2) + u'.' + c.mid(2, 3) + u'.' + c.mid(5, 3) + u'/' + c.mid(8, 4) + u'-' + c.mid(12, 2);
}

QString formatCpf(const QString& text)
{
    const QString d = digitsOf(text);
    if (d.size() != 11)
        return d;
    return d.left(3) + u'.' + d.mid(3, 3) + u'.' + d.mid(6, 3) + u'-' + d.mid(9, 2);
}

namespace {

    // Indexed by the number itself, 1 to 19; the empty entry keeps the positions aligned. The
    // accented words are decoded as UTF-8, so the literals must be stored that way.
    const char* const kUnits[] = {"",      "um",     "dois",   "três",    "quatro",   "cinco",    "seis",
                                  "sete",  "oito",   "nove",   "dez",     "onze",     "doze",     "treze",
                                  "quatorze", "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
    const char* const kTens[] = {"", "", "vinte", "trinta", "quarenta", "cinquenta", "sessenta", "setenta", "oitenta",
                                 "noventa"};
    // "cento" serves 101 to 199; exactly 100 is "cem" and is handled before this table is used.
    const char* const kHundreds[] = {"",           "cento",      "duzentos",   "trezentos", "quatrocentos",
                                     "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos"};

    // 1..999 in words.
    QString below1000(int n)
    {
        if (n == 100)
            return QStringLiteral("cem");
        QStringList parts;
        if (n >= 100)
            parts << QString::fromUtf8(kHundreds[n / 100]);
        const int rest = n % 100;
        if (rest >= 20) {
            parts << QString::fromUtf8(kTens[rest / 10]);
            if (rest % 10)
                parts << QString::fromUtf8(kUnits[rest % 10]);
        } else if (rest > 0) {
            parts << QString::fromUtf8(kUnits[rest]);
        }
        return parts.join(QStringLiteral(" e "));
    }

    // A whole number in words, with the scale names (mil, milhão, bilhão, trilhão).
    QString wholeInWords(qint64 n)
    {
        if (n == 0)
            return QStringLiteral("zero");
        struct Scale
        {
            qint64 size;
            const char* one;
            const char* many;
        };
        // The largest scale sets the range: up to fifteen digits, from 0 to 999,999,999,999,999.
        const Scale scales[] = {{1000000000000LL, "trilhão", "trilhões"},
                                {1000000000LL, "bilhão", "bilhões"},
                                {1000000LL, "milhão", "milhões"},
                                {1000LL, "mil", "mil"},
                                {1LL, "", ""}};
        QList<QPair<int, QString>> groups; // group value, words
        for (const Scale& s : scales) {
            // 1234567 splits into 1, 234 and 567. Empty groups are skipped, so 1000000 does not
            // mention thousands.
            const int group = int((n / s.size) % 1000);
            if (group == 0)
                continue;
            QString words;
            // One thousand is plain "mil", without "um", unlike "um milhão".
            if (s.size == 1000 && group == 1)
                words = QStringLiteral("mil");
            else if (s.size == 1)
                words = below1000(group);
            else
                words = below1000(group) + u' ' + QString::fromUtf8(group == 1 ? s.one : s.many);
            groups.append({group, words});
        }
        QString out;
        for (int i = 0; i < groups.size(); ++i) {
            if (i > 0) {
                // "e" before the last group when it is below one hundred or whole hundreds.
                const bool last = i == groups.size() - 1;
                const int g = groups.at(i).first;
                // 1234 gives "mil duzentos e trinta e quatro", but 1200 gives "mil e duzentos" and
                // 1050 "mil e cinquenta".
                out += last && (g < 100 || g % 100 == 0) ? QStringLiteral(" e ") : QStringLiteral(" ");
            }
            out += groups.at(i).second;
        }
        return out;
    }

} // namespace

QString amountInWords(double amount, const CurrencyNames& names)
{
    // Rounding once to whole cents keeps both parts consistent: 1.999 becomes 200 cents and reads
    // "dois reais", never one real and a hundred centavos.
    const qint64 cents = qint64(std::llround(std::fabs(amount) * 100.0));
    const qint64 reais = cents / 100;
    const int centavos = int(cents % 100);
    QString out;
    // The whole part is left out for 0.50, "cinquenta centavos", yet kept for zero, "zero reais".
    if (reais > 0 || centavos == 0) {
        out = wholeInWords(reais);
        // "um milhão de reais", "dois bilhões de reais": a round scale takes "de".
        const bool roundScale = reais >= 1000000 && reais % 1000000 == 0;
        if (reais == 1)
            out += u' ' + names.unit;
        else
            out += (roundScale ? QStringLiteral(" de ") : QStringLiteral(" ")) + names.units;
    }
    if (centavos > 0) {
        if (!out.isEmpty())
            out += QStringLiteral(" e ");
        out += below1000(centavos) + u' ' + (centavos == 1 ? names.cent : names.cents);
    }
    return out;
}

} // namespace lumaro::br
