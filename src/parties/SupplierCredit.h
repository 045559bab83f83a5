#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace lumaro {

class Connection;

// A supplier's payables history: its open and paid titles and the figures of its credit
// analysis. Titles whose account has no row in `cadcontagerencial` count nowhere. The printed
// analysis is printing/CreditAnalysis.h.
namespace credit {

    struct Title
    {
        int dias = 0; // open: days from the due date to today; paid: from the due date to the payment
        QDate due;
        QDate launched;
        QDate paid;
        double valor = 0;
        QString historico;
        QString descricao; // the account's
    };

    // An empty figure (no title of its kind) is std::nullopt.
    struct History
    {
        QList<Title> open;
        QList<Title> paid;
        std::optional<double> total;     // every title
        std::optional<double> totalOpen; // not paid
        std::optional<double> totalPaid;
        std::optional<double> overdue;    // open titles due before today
        std::optional<int> overdueCount;
        std::optional<int> maxDelay; // largest due-to-payment days, today standing for an open title's payment
    };

    History read(Connection& connection, qint64 supplier, const QDate& today);

} // namespace credit
} // namespace lumaro
