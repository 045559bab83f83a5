/*
 * Builds the select of the orders list; a typed text adds the condition and its bound value
 * together, so placeholders and parameters match.
 */
#include "purchases/Orders.h"

#include "data/LikePattern.h"

namespace lumaro::orders {

ListStatement listStatement(Filter filter, const QString& text)
{
    ListStatement statement;
    statement.sql = QStringLiteral(
        "select numped,numpedido,faturamento,cliente,cidade,pecas,valor,desconto,comiss,trimeste,dtpedido from pedidocompra");
    // Set before the early return, so the unfiltered list can be ordered too.
    statement.orderColumns = { QStringLiteral("numped") };
    if (text.isEmpty())
        return statement;
    statement.sql += filter == Filter::Collection ? QStringLiteral(" where trimeste like ?") : QStringLiteral(" where cliente like ?");
    statement.params << LikePattern::containing(text);
    return statement;
}

} // namespace lumaro::orders
