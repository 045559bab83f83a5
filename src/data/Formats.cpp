/*
 * Turns stored values into Brazilian text and typed text back into numbers and dates.
 * formatValue() picks the formatter for a Format. In the other direction parseAmount() checks the
 * text against a pattern before converting it, and parseMoney() and parsePercent() add their own
 * limits on decimals, sign and size. Refused text gives nullopt, or an invalid QDate, and where
 * there is a `why` it receives the reason that invalidValueText() can append to its message.
 */
#include "data/Formats.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace lumaro {

namespace {
    const QLocale& brazil()
    {
        static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
        return locale;
    }
}

QString formatMoney(double value)
{
    if (std::abs(value) < 0.005)
        value = 0.0; // no "-0,00"
    return brazil().toString(value, 'f', 2);
}

QString formatDecimal2(double value)
{
    // Half of the last decimal shown: -0.004 would otherwise print as "-0,00".
    if (std::abs(value) < 0.005)
        value = 0.0;
    // QString::number() ignores the locale and never groups, so 1234.5 becomes "1234.50" and then
    // "1234,50".
    return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString formatPercent(double value)
{
    if (std::abs(value) < 0.00005)
        value = 0.0;
    // 7.5 gives "7,5000" and loses two zeros, "7,50"; 2.125 gives "2,1250" and loses one, "2,125".
    // The limit of two rounds keeps 7 at "7,00".
    QString text = brazil().toString(value, 'f', 4);
    // Four decimals at most, two at least: the zeros beyond the second go.
    for (int i = 0; i < 2 && text.endsWith(QLatin1Char('0')); ++i)
        text.chop(1);
    return text;
}

QString formatDate(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString formatValue(const QVariant& value, Format format)
{
    // A null shows as empty text, which keeps it apart from a stored zero, "0,00".
    if (!value.isValid() || value.isNull())
        return {};
    switch (format) {
    case Format::Text:
        if (value.metaType().id() == QMetaType::QDate)
            return formatDate(value.toDate());
        if (value.metaType().id() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0.3. The separator here
        // is a point, not a comma.
        if (value.metaType().id() == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', 15);
        return value.toString();
    case Format::Integer:
        return QString::number(value.toLongLong());
    case Format::Money:
        return formatMoney(value.toDouble());
    case Format::Decimal2:
        return formatDecimal2(value.toDouble());
    case Format::Percent:
        return formatPercent(value.toDouble());
    case Format::Date:
        return value.metaType().id() == QMetaType::QDateTime ? formatDate(value.toDateTime().date())
                                                             : formatDate(value.toDate());
    case Format::DateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case Format::Time:
        return value.metaType().id() == QMetaType::QDateTime
            ? value.toDateTime().time().toString(QStringLiteral("hh:mm:ss"))
            : value.toTime().toString(QStringLiteral("hh:mm:ss"));
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return value.toString();
}

namespace {
    // Optional sign; an integer part either plain or grouped by thousands; an optional decimal comma.
    const QRegularExpression& amountPattern()
    {
        // Both the integer and the decimal part are optional, so "", "-" and "," match as well;
        // parseAmount() turns them away by asking for a digit.
        static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+|\\d{1,3}(\\.\\d{3})+)?(,\\d*)?$"));
        return re;
    }
    const QRegularExpression& partialAmountPattern()
    {
        // What can still be completed into an amount: the last group of thousands may be short.
        static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+|\\d{1,3}(\\.\\d{3})*(\\.\\d{0,3})?)?(,\\d*)?$"));
        return re;
    }
    const QRegularExpression& integerPattern()
    {
        static const QRegularExpression re(QStringLiteral("^[+-]?\\d+$"));
        return re;
    }
} // namespace

std::optional<double> parseAmount(const QString& text)
{
    const QString t = text.trimmed();
    if (!amountPattern().match(t).hasMatch() || !std::any_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    QString plain = t;
    // The points must go before the comma becomes one, or the decimal separator would be lost too:
    // "1.234,5" becomes "1234,5", then "1234.5".
    plain.remove(QLatin1Char('.'));
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    // "5," has become "5." and is read as "5".
    if (plain.endsWith(QLatin1Char('.')))
        plain.chop(1);
    // A zero is put before a leading point, after the sign if there is one: ",5" becomes "0.5" and
    // "-,5" becomes "-0.5".
    if (plain.startsWith(QLatin1Char('.')) || plain.startsWith(QLatin1String("-.")) || plain.startsWith(QLatin1String("+.")))
        plain.insert(plain.indexOf(QLatin1Char('.')), QLatin1Char('0'));
    bool ok = false;
    const double v = plain.toDouble(&ok);
    // A number with too many digits for a double ends here.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

namespace {
    // The decimals a typed amount carries, the zeros at its end not counted ("10,550": 2).
    int typedDecimals(const QString& text)
    {
        const qsizetype comma = text.indexOf(QLatin1Char(','));
        if (comma < 0)
            return 0;
        // The text arrives as typed; a space left at its end would hide the zeros from the loop
        // below.
        QString decimals = text.mid(comma + 1).trimmed();
        while (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        return int(decimals.size());
    }
} // namespace

std::optional<double> parseMoney(const QString& text, Sign sign, QString* why)
{
    const auto refuse = [why](const QString& reason) -> std::optional<double> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const std::optional<double> amount = parseAmount(text);
    // The reason stays empty when the text is no amount at all: the general message already says
    // so.
    if (!amount)
        return refuse(QString());
    // Counted on the text, since a double cannot hold most decimals exactly and would not tell how
    // many were typed.
    if (typedDecimals(text) > 2)
        return refuse(QStringLiteral("Digite no máximo duas casas decimais."));
    // The text is looked at as well because "-0" gives -0.0, which is not less than zero.
    if (sign == Sign::NotNegative && (*amount < 0 || text.trimmed().startsWith(QLatin1Char('-'))))
        return refuse(QStringLiteral("O valor não pode ser negativo."));
    // 9.999.999.999.999,99 is the largest amount accepted, with either sign.
    if (std::abs(*amount) >= 1e13)
        return refuse(QStringLiteral("O valor é grande demais."));
    if (why)
        why->clear();
    return *amount == 0.0 ? 0.0 : *amount; // no -0
}

std::optional<double> parsePercent(const QString& text, QString* why)
{
    const auto refuse = [why](const QString& reason) -> std::optional<double> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const std::optional<double> percent = parseAmount(text);
    if (!percent)
        return refuse(QString());
    if (typedDecimals(text) > 4)
        return refuse(QStringLiteral("Digite no máximo quatro casas decimais."));
    // Both ends are accepted, but "-0" is refused for its sign.
    if (*percent < 0 || *percent > 100 || text.trimmed().startsWith(QLatin1Char('-')))
        return refuse(QStringLiteral("O percentual deve estar entre 0 e 100."));
    if (why)
        why->clear();
    return *percent == 0.0 ? 0.0 : *percent;
}

QString invalidValueText(const QString& text, const QString& caption, const QString& why)
{
    // A long text is cut to 57 characters plus the dots, 60 in all.
    const QString shown = text.size() > 60 ? text.left(57) + QStringLiteral("...") : text;
    // Both texts go into one arg() call, so a "%2" typed by the person is not taken for the
    // caption's place.
    QString message = QStringLiteral("'%1' não é um valor válido para o campo \"%2\".").arg(shown, caption);
    if (!why.isEmpty())
        message += QLatin1Char(' ') + why;
    return message;
}

std::optional<qint64> parseInteger(const QString& text)
{
    const QString t = text.trimmed();
    if (!integerPattern().match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    // Digits alone are not enough: 9223372036854775808 matches the pattern but is one too large
    // for qint64.
    if (!ok)
        return std::nullopt;
    return v;
}

bool isPartialAmount(const QString& text)
{
    // Passing here does not make the text an amount: "1." and "-" pass, and parseAmount() refuses
    // them.
    return partialAmountPattern().match(text.trimmed()).hasMatch();
}

bool isPartialInteger(const QString& text)
{
    // No limit on the digits, so a number too large for parseInteger() still passes.
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d*$"));
    return re.match(text.trimmed()).hasMatch();
}

QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    static const QRegularExpression slashed(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})$"));
    // Without slashes day and month need both digits, so only texts of six or eight digits match.
    static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{2}|\\d{4})$"));
    QRegularExpressionMatch m = slashed.match(t);
    if (!m.hasMatch())
        m = digits.match(t);
    if (!m.hasMatch())
        return {};
    int year = m.captured(3).toInt();
    // The number of digits typed decides, not the value: "49" becomes 2049, while "0049" stays the
    // year 49.
    if (m.captured(3).size() == 2)
        year += year < 50 ? 2000 : 1900;
    const QDate d(year, m.captured(2).toInt(), m.captured(1).toInt());
    return d.isValid() ? d : QDate();
}

} // namespace lumaro
