#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>

namespace lumaro {

class Connection;

// The figures of the commission report and the commission statement: the commission titles
// (contaspagar, tipo 'C'), each with the customer of the purchase entry that wrote it, by due
// date. A title counts as paid once its commission was received (dtpgtocomiss). The pages that
// print them are printing/CommissionReport.h; the windows and the command line read the same
// figures.
namespace commission {

    // The report's list: dtlancamento, dtvencimento, dtpgtocomiss, numnota, codcli, cliente, valor,
    // VlComissao and the title's key coddebito (not printed), by due date and title; parameters:
    // the due-date range (both days included).
    QString listSql(bool paid);
    QVariantList listParams(const QDate& from, const QDate& to);
    // The same list narrowed to the customers whose name contains `customer` (typed text: % and _
    // are plain letters; empty: every customer), with the columns of its order, unique together,
    // for a list read a window at a time (Dataset::setFetchWindow).
    struct ListStatement
    {
        QString sql;
        QVariantList params;
        QStringList orderColumns;
    };
    ListStatement listStatement(bool paid, const QDate& from, const QDate& to, const QString& customer = QString());

    // The sum of VlComissao over the same titles, rounded to the cent; with `customer`, only
    // customers whose name contains it (typed text: % and _ are plain letters).
    double total(Connection& connection, bool paid, const QDate& from, const QDate& to,
                 const QString& customer = QString());

    // The commission statement: one line per month of the period (months without titles too), for
    // one supplier or all.
    struct Month
    {
        QDate month; // its first day
        int titles = 0;
        double expected = 0; // every commission title due in the month
        double received = 0; // those whose commission was received
        double open = 0;     // those still open
    };
    struct Statement
    {
        QVariant supplier; // codfornec; null: every supplier
        QString supplierName; // "TODOS OS FORNECEDORES" for all
        QString supplierEmail;
        QDate from, to;
        QList<Month> months;
        Month total() const; // the sums of the months (month left null)
    };
    Statement statement(Connection& connection, const QVariant& supplier, const QDate& from, const QDate& to);

    // The suppliers with commission titles, by name: (codfornec, fornecedor).
    QList<std::pair<QVariant, QString>> suppliersWithCommissions(Connection& connection);

    // "01/2026"
    QString monthText(const QDate& month);

} // namespace commission
} // namespace lumaro
