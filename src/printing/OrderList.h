#pragma once

#include <QString>

namespace lumaro {

class Dataset;
class TextReport;

// "Relação de Pedidos": every order of the open list in its order, three lines each (the order,
// its pieces, value, discount and commission, a rule), then the count, the totals of value and
// pieces and the average commission of every order on file. Line 2 of each page names the
// collection of the order being printed when the page starts. The list's current row moves
// along the orders. Opens, fills and closes the report; a failure abandons it.
void printOrderList(TextReport& report, Dataset& orders, const QString& caption);

} // namespace lumaro
