#pragma once

#include <QString>

namespace lumaro::br {

// Brazilian taxpayer numbers by the published modulo-11 rules. ".", "/" and "-" are ignored;
// anything else that is not a digit makes the number invalid, and so does an empty text.
bool isValidCnpj(const QString& text); // 14 digits, not all zeros
bool isValidCpf(const QString& text);  // 11 digits, not one digit repeated eleven times

// The digits of a CNPJ or CPF in their usual form: 00.000.000/0000-00 and 000.000.000-00;
// other lengths come back as the digits alone.
QString formatCnpj(const QString& text);
QString formatCpf(const QString& text);

// An amount of money in Portuguese words: 1234.56 -> "mil duzentos e trinta e quatro reais e
// cinquenta e seis centavos". Rounded to the cent; negative amounts are written as positive.
QString amountInWords(double amount);

} // namespace lumaro::br
