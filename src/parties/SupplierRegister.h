#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace lumaro {

class Connection;
class Dataset;

// The rules of the supplier register: which suppliers its list holds, a CNPJ or CPF that another
// supplier holds already, the values a new supplier starts with and the municipality of a code.
namespace suppliers {

// The list's "Filtro:" choices: the column the typed text begins.
enum class ListFilter { Fantasia, RazaoSocial, Cnpj, Cpf };

struct ListStatement
{
    QString sql;
    QVariantList params;
};
// The suppliers whose chosen column begins with the text (a bound value), ordered by it; a CNPJ
// or CPF is found whether it was stored with its punctuation or without it, however it is typed.
ListStatement listStatement(ListFilter filter, const QString& text);
// How many suppliers the statement lists (the list reads a window of them at a time), counted up
// to `limit` and one more: a count above the limit means "more than the limit", and no count reads
// more than that of the table.
inline constexpr qint64 kCountLimit = 10000;
qint64 countListed(Connection& connection, const ListStatement& statement, qint64 limit = kCountLimit);
// The count as the list shows it: "mais de 10.000" above the limit.
QString countText(qint64 count, qint64 limit = kCountLimit);

// Whether a supplier other than `ownCode` (null: none left out) holds the CNPJ (`cgc`) or CPF:
// the number is compared as typed and in its usual and bare forms, so "11222333000181" finds
// "11.222.333/0001-81".
enum class Number { Cnpj, Cpf };
bool numberTaken(Connection& connection, Number number, const QString& text, const QVariant& ownCode);

// The values a new supplier starts with, in the row just appended: active, "Diversos", Brazil
// (1058), street kind 35 and bairro kind 1, no delivery term.
void applyNewDefaults(Dataset& record);

// The municipality of a code of the NF-e table, as the register keeps it: the city's name in
// upper case without accents, the country's code, the state and the country's name.
struct Municipality
{
    QString city;
    QVariant countryCode;
    QVariant state;
    QVariant country;
};
std::optional<Municipality> municipality(Connection& connection, const QVariant& code);

} // namespace suppliers
} // namespace lumaro
