#pragma once

#include <QString>

namespace lumaro {

class TextReport;
struct ListRows;

// "Relação de Pedidos": every order of the list in its order (read as they come), three lines
// each (the order, its pieces, value, discount and commission, a rule), then the count, the
// totals of value and pieces and the average commission of every order on file. Line 2 of each
// page names the collection of the order being printed when the page starts; of the first page,
// `firstCollection` (the order chosen in the list when printing starts). Opens, fills and closes
// the report; a failure abandons it.
void printOrderList(TextReport& report, const ListRows& orders, const QString& caption, const QString& firstCollection);

} // namespace lumaro
