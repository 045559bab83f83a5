#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace lumaro::orders {

// The orders log (`pedidocompra`): which orders its list holds.
enum class Filter { Customer = 0, Collection = 1 }; // "Filtro": "Cliente", "Coleção"

struct ListStatement
{
    QString sql;
    QVariantList params;
    QStringList orderColumns; // of its order, unique: read a window at a time after the last row

    // The statement in that order, read whole (the printed list).
    QString ordered() const { return sql + QStringLiteral(" order by ") + orderColumns.join(QStringLiteral(", ")); }
};

// Every order in the order of its entry code, or those whose customer (or collection) holds the
// typed text (a bound value: quotes, % and _ find themselves).
ListStatement listStatement(Filter filter, const QString& text);

} // namespace lumaro::orders
