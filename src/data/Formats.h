#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

namespace lumaro {

// How a value is shown in grids, edits and reports.
enum class Format {
    Text,     // as stored
    Integer,  // 1234
    Money,    // "#,##0.00" in pt_BR: 1.234,56
    Decimal2, // "0.00" in pt_BR: 1234,56
    Date,     // dd/MM/yyyy
    DateTime, // dd/MM/yyyy hh:mm:ss
    Time,     // hh:mm:ss
};

QString formatValue(const QVariant& value, Format format);
QString formatMoney(double value);     // 1.234,56
QString formatDecimal2(double value);  // 1234,56
QString formatDate(const QDate& date); // dd/MM/yyyy; empty for an invalid date

// An amount typed by a user: "1.234,56", "1234,56", "1234.56", " 12 " ; nothing when not a number.
std::optional<double> parseAmount(const QString& text);
// A date typed dd/MM/yyyy (also accepts dd/MM/yy); invalid QDate when not a date.
QDate parseDate(const QString& text);

} // namespace lumaro
