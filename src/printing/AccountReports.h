#pragma once

#include "printing/ListReport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace lumaro {

class TextReport;

// The payables and receivables list reports: titles of a period, narrowed by the customer
// search, with their total. The search text is matched literally inside the customer's name; a
// text that reads as an amount ("10,5") also finds the titles of that amount. List and total
// always come from the same conditions.
namespace accounts {

// What one account report lists and prints: the four reports differ only in these.
struct Report
{
    QString title;          // the printed report's title and preview caption
    QString fields;         // the select list
    QString from;           // table and joins (every title listed has its customer)
    QString condition;      // open or settled
    QString periodColumn;   // the date the period applies to
    QString amountColumn;   // the amount summed (and matched by a typed amount)
    QString order;          // the list's order, its last column the title's key
    QStringList orderColumns; // the names of its columns in the result, unique together
    QList<ListColumn> columns; // the printed columns
};

// "Contas a Pagar", "Contas Pagas", "Contas a Receber", "Contas Recebidas".
Report payables();
Report paid();
Report receivables();
Report received();

// A statement with its values; a list's with the columns of its order (Dataset::setFetchWindow).
struct Statement
{
    QString sql;
    QVariantList params;
    QStringList orderColumns;
};
Statement listStatement(const Report& report, const QDate& from, const QDate& to, const QString& search);
Statement totalStatement(const Report& report, const QDate& from, const QDate& to, const QString& search);

// The list report of the rows (as the list statement reads them), under the caption and the
// period line ("01/03/2024 a 15/03/2024"). The caller closes nothing: the report is complete.
void print(TextReport& page, const Report& report, const QString& caption, const QString& periodLine,
    const ListRows& rows);

} // namespace accounts
} // namespace lumaro
