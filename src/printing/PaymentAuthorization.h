#pragma once

#include <QDate>
#include <QString>

namespace lumaro {

class TextReport;

// "Autorização de Pagamento": one payables title on a 33-line document at 6 lines per inch,
// accents removed, the amount also in words (upper case), with the issue time and the user.
struct PaymentAuthorization
{
    static QString title(); // "Autorização de Pagamento"

    QDate entered;     // dtlancamento
    QString code;      // coddebito
    QDate due;         // dtvencimento
    QString payee;     // the supplier's name
    double amount = 0; // valor

    // Opens, fills and closes the report (a PageSetup::document(title(), 33)).
    void print(TextReport& report) const;
};

} // namespace lumaro
