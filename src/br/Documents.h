#pragma once

#include <QString>

namespace lumaro::br {

// Brazilian taxpayer numbers by the published modulo-11 rules. ".", "/" and "-" are ignored;
// any other character makes the number invalid, and so does an empty text.
//
// A CNPJ has 14 characters: the first twelve are digits or, in the alphanumeric CNPJ, letters
// A-Z (upper or lower case); the last two, the check digits, are always digits. Each character
// counts as its character code minus 48 ('0'..'9' are 0..9, 'A' is 17, 'Z' 42), so an all-digit
// CNPJ keeps its old rule. All zeros is invalid.
bool isValidCnpj(const QString& text);
bool isValidCpf(const QString& text); // 11 digits only, not one digit repeated eleven times

// A CNPJ's characters as a search or a duplicate check compares them: letters in upper case,
// ".", "/" and "-" dropped ("12.abc.345/01de-35" -> "12ABC34501DE35"). The length is not checked;
// a text with any other character (a space, an accented letter) gives an empty text.
QString cnpjCharacters(const QString& text);

// A CNPJ or CPF in its usual form: 00.000.000/0000-00 (letters in upper case: 12.ABC.345/01DE-35)
// and 000.000.000-00. A text of another length, or a CNPJ whose check digits are not digits, comes
// back as its characters alone (cnpjCharacters); a text with any other character as an empty text.
QString formatCnpj(const QString& text);
QString formatCpf(const QString& text);

// An amount of money in Portuguese words: 1234.56 -> "mil duzentos e trinta e quatro reais e
// cinquenta e seis centavos". Rounded to the cent; negative amounts are written as positive.
// The names of the currency's unit and of its hundredth, singular and plural.
struct CurrencyNames
{
    QString unit = QStringLiteral("real");
    QString units = QStringLiteral("reais");
    QString cent = QStringLiteral("centavo");
    QString cents = QStringLiteral("centavos");
};
QString amountInWords(double amount, const CurrencyNames& names = {});

} // namespace lumaro::br
