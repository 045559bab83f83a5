#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace lumaro {

class Connection;
struct LoginState;

// Receivable instalments (`contasreceber`), written by the instalment generator.
namespace receivables {

// A run of instalments of one customer: the same amount on each due date, numbered from 1.
struct InstalmentRun
{
    qint64 customer = 0;
    qint64 account = 0;
    QString history;
    double amount = 0;
    qint64 count = 0;
    QList<QDate> dueDates;
    QVariant branch;
    QVariant currency;
    QString document;      // numerodocumento
    QString authorization; // autorizacao
};

// Writes every instalment of the run in one transaction, the login's user on each, or none:
// a refusal throws Error beginning "Nenhuma parcela foi lançada." with the server's reason.
void writeRun(Connection& connection, const InstalmentRun& run, const LoginState& login);

} // namespace receivables
} // namespace lumaro
