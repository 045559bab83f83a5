#pragma once

#include "data/Connection.h"

#include <QVariant>

namespace lumaro::commissions {

// The titles of the commission business: the instalment titles ('A') of a purchase invoice and
// the commission titles ('C') beside them, rows of `contaspagar` that carry a customer.

// Settles an open commission title: its payment date and its commission payment date, both the
// server's current date, in one statement. False, and nothing written, when the title is no
// longer an open commission title (another terminal settled or removed it first).
bool settleCommission(Connection& connection, qint64 key);
// Settles an open instalment title (its payment date); false as above.
bool settleInstalment(Connection& connection, qint64 key);

// A title's columns as the maintenance windows read and correct them.
struct TitleValues
{
    QVariant launched; // dtlancamento
    QVariant due; // dtvencimento
    QVariant paid; // dtpagamento
    QVariant amount; // valor
    QVariant percent; // PercComissao (commission titles)
};

// Corrects a title as it was listed (`listed`: the values read, compared so a title another
// terminal changed or removed meanwhile is never overwritten: false, nothing written). A title
// listed without payment date stays without one; a paid one takes the payment date given. A
// commission title (`commission`) also takes the percentage, its amount as its commission
// (VlComissao) and its payment date as its commission payment date (dtpgtocomiss).
bool correctTitle(
    Connection& connection, qint64 key, const TitleValues& listed, const TitleValues& wanted, bool commission);
// Deletes a title as it was listed; false when another terminal changed or removed it.
bool deleteTitle(Connection& connection, qint64 key, const TitleValues& listed, bool commission);

} // namespace lumaro::commissions
