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
    Percent,  // a percentage: two decimals at least, up to four (7,50; 2,1250 shows 2,125)
};

QString formatValue(const QVariant& value, Format format);
QString formatMoney(double value);     // 1.234,56
QString formatDecimal2(double value);  // 1234,56
QString formatDate(const QDate& date); // dd/MM/yyyy; empty for an invalid date
QString formatPercent(double value);   // 7,50; 2,125; 0,0001

// The one Brazilian rule for amounts, quantities and percentages typed by a person: a comma
// is the decimal separator and a point only ever separates thousands. "1.234,56", "1234,56",
// "0,5", "-3", "1.234" (one thousand two hundred and thirty-four) are numbers; "abc", "1,2,3",
// "2.5", "1.23" and "" are not.
std::optional<double> parseAmount(const QString& text);
// Money typed by a person: an amount by the rule above with at most two decimals ("10,555" is
// refused, never rounded; "10,550" is 10,55) and, unless the box may hold a negative amount, no
// minus sign. A refused text gives nothing and, through `why`, the reason in Portuguese (a
// sentence to put after the message that names the box).
enum class Sign { NotNegative, MayBeNegative };
std::optional<double> parseMoney(const QString& text, Sign sign = Sign::NotNegative, QString* why = nullptr);
// A percentage typed by a person: an amount by the rule above from 0 to 100 with at most four
// decimals ("2.500" is two thousand five hundred, so it is refused).
std::optional<double> parsePercent(const QString& text, QString* why = nullptr);
// The refusal of what a person typed into a box, naming the box by its caption:
// '<text>' não é um valor válido para o campo "<caption>". <why>
QString invalidValueText(const QString& text, const QString& caption, const QString& why = {});
// A whole number typed by a person: digits with an optional sign; nothing otherwise.
std::optional<qint64> parseInteger(const QString& text);
// Whether a text may still become an amount (or a whole number) as the person goes on typing:
// "", "-", "1.", "1.23" are on their way; "abc" and "1,2," never will be.
bool isPartialAmount(const QString& text);
bool isPartialInteger(const QString& text);
// A date typed dd/mm/yyyy, with or without the slashes ("01021980", "01/02/1980", "1/2/1980",
// also two-digit years: 00-49 are 2000-2049, 50-99 are 1950-1999). An impossible date (31/04,
// 29/02 of a common year) or anything else gives an invalid QDate.
QDate parseDate(const QString& text);

} // namespace lumaro
