#pragma once

#include "printing/ListReport.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace lumaro {

class Connection;
class TextReport;

// The purchases report without a window: the purchase entries whose entry date falls in a period,
// with their supplier and customer (an entry without either is not listed), their total, the
// printed list.
namespace purchaselist {

    inline const QString kReportTitle = QStringLiteral("Relação de Compras");

    // A statement with its values; a list's with the columns of its order, unique together
    // (Dataset::setFetchWindow).
    struct Statement
    {
        QString sql;
        QVariantList params;
        QStringList orderColumns;
    };
    // The list: numtransent (the entry, not shown), dtentrada, dtemissao, numnota, codfornec,
    // fornecedor, codcli, cliente, vltotalnf, vlitens, cfop, ChaveNFe, by entry date and entry.
    // With `customer`, only customers whose name contains it (typed text: % _ ' are letters).
    Statement listStatement(const QDate& from, const QDate& to, const QString& customer = QString());
    // The sum of vltotalnf over the same rows, rounded to the cent (0 when there is none).
    Statement totalStatement(const QDate& from, const QDate& to, const QString& customer = QString());
    double total(Connection& connection, const QDate& from, const QDate& to, const QString& customer = QString());

    // "Relação de Compras": the list-report header (caption, period line, page, date, user, the
    // column headings), then three lines per entry, kept on one page: the dates, invoice,
    // supplier and customer; the invoice and items values, CFOP and access key; the rule line.
    // Last, "Total de Registros: " with the count and the sum of the invoice values.
    ListReportSpec reportLayout(const QString& caption, const QString& periodLine);
    void printReport(TextReport& report, const ListReportSpec& layout, const ListRows& rows);

} // namespace purchaselist
} // namespace lumaro
