#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace lumaro {

class Connection;
struct LoginState;

// What a purchase entry writes, without any window: the entry's header in `nfentradas`, its
// instalment titles (`contaspagar`, tipo 'A') each with its commission title (tipo 'C'), the
// postings of a saved entry on the products, and the removal of a cancelled entry. Every value
// reaches the server bound; every write of several rows is one transaction.
namespace purchase {

// The commission of an instalment: value and percentage each taken to four decimals, the product
// to four decimals (halves to the even neighbour), then to cents (halves away from zero), as the
// "0.00" display shows it. 1234.56 at 3 % gives 37.04.
double commission(double value, double percent);
// An amount as it is written: rounded to cents.
double cents(double value);

// The purchase account (`cadparametos.contcompramercadoria` of the first parameter row) when it
// names an existing management account; null otherwise.
QVariant purchaseAccount(Connection& connection);

// The company's CNPJ (`cadempresa.cnpj` of the first company row).
QString companyCnpj(Connection& connection);
// The CNPJ of the company whose entries move no stock or quota (setting purchases/exemptCnpj), and
// whether entries of this company move them.
QString exemptCompanyCnpj();
bool entriesPostStock(Connection& connection);

// The header of a new entry with its starting values (type "AB", zero totals, today's dates, the
// user and branch of the login); returns its `numtransent`.
qint64 createHeader(Connection& connection, const QVariant& account, const LoginState& login, const QDateTime& now);

// An instalment title and the values its commission title copies.
struct Instalment
{
    QVariant supplier;    // codfornec
    QVariant customer;    // codcli
    QVariant invoice;     // numnota
    QDate issued;         // the invoice's issue date (dtemissaonf)
    QDate due;            // dtvencimento
    double value = 0;     // valor
    double percent = 0;   // PercComissao
    QVariant commission;  // VlComissao; computed from value and percent when null
    QString history;      // historico
    QVariant account;     // codconta
};
struct WrittenTitles
{
    qint64 instalment = 0;
    qint64 commission = 0;
};
// Writes a new instalment title and its commission title together, or neither.
WrittenTitles writeInstalment(Connection& connection, const Instalment& instalment, const LoginState& login,
                              const QDate& today);
// The commission title of an invoice written by the import (one per imported invoice): the
// instalment's commission (or its value and percentage) and history, the login's branch.
qint64 writeInvoiceCommission(Connection& connection, const Instalment& instalment, const LoginState& login,
                              const QDate& today);

// Whether another entry holds the same invoice: same number, series, supplier and type.
bool duplicateInvoice(Connection& connection, qint64 entry, const QVariant& invoice, const QVariant& supplier,
                      const QString& series, const QString& type);

// The postings of a saved entry: the quota of its resale products ('A' and 'AB'), their stock,
// last purchase date and export flag ('B' and 'AB'), and the entry's update stamp. Run inside the
// caller's transaction.
void post(Connection& connection, qint64 entry, const LoginState& login);
// Takes back what post() moved: the entry's quantities out of the quota and the stock.
void reverse(Connection& connection, qint64 entry);

// Removes a cancelled entry: its items, header and NF-e items, and the titles it wrote, in one
// transaction.
void cancel(Connection& connection, qint64 entry, const QList<qint64>& titles);

} // namespace purchase
} // namespace lumaro
