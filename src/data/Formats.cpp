#include "data/Formats.h"

#include <QDateTime>
#include <QLocale>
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
    if (std::abs(value) < 0.005)
        value = 0.0;
    return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString formatDate(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString formatValue(const QVariant& value, Format format)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (format) {
    case Format::Text:
        if (value.metaType().id() == QMetaType::QDate)
            return formatDate(value.toDate());
        if (value.metaType().id() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        if (value.metaType().id() == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', 15);
        return value.toString();
    case Format::Integer:
        return QString::number(value.toLongLong());
    case Format::Money:
        return formatMoney(value.toDouble());
    case Format::Decimal2:
        return formatDecimal2(value.toDouble());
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
    return value.toString();
}

std::optional<double> parseAmount(const QString& text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    if (t.isEmpty())
        return std::nullopt;
    if (t.contains(QLatin1Char(','))) {
        t.remove(QLatin1Char('.'));
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid()) {
        d = QDate::fromString(t, QStringLiteral("dd/MM/yy"));
        if (d.isValid() && d.year() < 1950)
            d = d.addYears(100);
    }
    return d;
}

} // namespace lumaro
