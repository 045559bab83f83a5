/*
 * Prints a list of orders as three-line blocks followed by the totals. A page handler writes the
 * heading of a page from the dataset's current row, while the main loop moves that row and sums
 * value and pieces as it prints. Both work on the same Dataset, so the row must be set before an
 * order's lines are printed. The line counter is the one reportLine() hands out by reference, not
 * a local copy.
 */
#include "printing/OrderList.h"

#include "core/TextUtils.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Formats.h"
#include "printing/ListReport.h"
#include "printing/TextReport.h"

namespace lumaro {

namespace {

const TextStyle kDetail = TextStyle::plain(Pitch::Cpi17);
const TextStyle kBold17 = TextStyle::strong(Pitch::Cpi17);
constexpr int kRightEdge = 96;

// Pads with zeros to at least three digits: 7 gives "007", and 1234 stays "1234". A null value
// converts to 0 and prints as "000".
QString threeDigits(const QVariant& value)
{
    return QStringLiteral("%1").arg(value.toLongLong(), 3, 10, QLatin1Char('0'));
}

} // namespace

void printOrderList(TextReport& report, Dataset& orders, const QString& caption)
{
    ListReportSpec header;
    header.caption = caption;
    header.columns = { ListColumn::text(QStringLiteral("LANÇAMENTO"), 1, QStringLiteral("numped")),
        ListColumn::text(QStringLiteral("FATURAMENTO"), 10, QStringLiteral("faturamento")),
        ListColumn::text(QStringLiteral("PEDIDO"), 22, QStringLiteral("numpedido")),
        ListColumn::text(QStringLiteral("CLIENTE"), 30, QStringLiteral("cliente")),
        ListColumn::text(QStringLiteral("CIDADE"), 60, QStringLiteral("cidade")) };
    // Line 2 of each page names the collection of the order being printed when the page starts.
    report.setNewPageHandler([&orders, header](TextReport& r, int page) mutable {
        // Guards the read of the collection: with a closed or empty list, or no current row, the
        // label prints alone.
        const bool onOrder = orders.isOpen() && !orders.isEmpty() && orders.currentRow() >= 0;
        header.periodLine
            = QStringLiteral("COLEÇÃO: ") + (onOrder ? orders.asString(QStringLiteral("trimeste")) : QString());
        printListHeader(r, header, page);
    });

    try {
        report.open();
        report.setWithoutAccents(true);
        int& line = reportLine();
        line = kListFirstDetailLine;
        const int lastLine = report.setup().linesPerPage;
        auto advance = [&] {
            if (++line > lastLine) {
                report.newPage();
                line = kListFirstDetailLine;
            }
        };

        double totalValor = 0.0;
        double totalPecas = 0.0;
        const int count = orders.recordCount();
        for (int row = 0; row < count; ++row) {
            // Moved before anything of this order is printed, so a page break in the middle of its
            // lines finds this order in the handler.
            orders.setCurrentRow(row);
            report.print(line, 1, kDetail, threeDigits(orders.value(QStringLiteral("numped"))));
            report.print(line, 10, kDetail, orders.asString(QStringLiteral("faturamento")));
            report.print(line, 22, kDetail, threeDigits(orders.value(QStringLiteral("numpedido"))));
            report.print(line, 30, kDetail, orders.asString(QStringLiteral("cliente")));
            report.print(line, 60, kDetail, orders.asString(QStringLiteral("cidade")));
            advance();

            const double pecas = orders.value(QStringLiteral("pecas")).toDouble();
            const double valor = orders.value(QStringLiteral("valor")).toDouble();
            // Column numbers are not letter counts: at 17 cpi the seven characters of this label
            // start at column 1 and the value already starts at column 6.
            report.print(line, 1, kBold17, QStringLiteral("PEÇAS: "));
            report.print(line, 6, kDetail, formatMoney(pecas));
            report.print(line, 12, kBold17, QStringLiteral("VALOR: "));
            report.print(line, 17, kDetail, formatMoney(valor));
            report.print(line, 26, kBold17, QStringLiteral("DESCONTO: "));
            report.print(line, 34, kDetail, orders.asString(QStringLiteral("desconto")));
            report.print(line, 60, kBold17, QStringLiteral("COMISSÃO: "));
            report.print(line, 68, kDetail, formatMoney(orders.value(QStringLiteral("comiss")).toDouble()));
            totalValor += valor;
            totalPecas += pecas;
            advance();

            report.print(line, 1, ruleLine());
            advance();
        }

        // The average commission is of every order, whatever the list shows.
        const double average
            = Connection::main().scalar(QStringLiteral("select avg(comiss)as comiss from pedidocompra")).toDouble();
        report.print(line, 1, kBold17, QStringLiteral("Total de Registros: ") + twoDigits(count));
        report.print(line, 65, kBold17, QStringLiteral("Valor Total......: "));
        report.printRight(line, kRightEdge, kBold17, formatMoney(totalValor));
        advance();
        report.print(line, 65, kBold17, QStringLiteral("Total de Peças...: "));
        report.printRight(line, kRightEdge, kBold17, formatMoney(totalPecas));
        advance();
        // No advance follows the last line, so a full page does not bring an empty one after it.
        report.print(line, 65, kBold17, QStringLiteral("Média de Comissão: "));
        report.printRight(line, kRightEdge, kBold17, QStringLiteral("% ") + formatMoney(average));
        report.close();
    } catch (...) {
        // open() itself may have failed, so abort only what is open; the error then goes on to the
        // caller.
        if (report.isOpen())
            report.abort();
        throw;
    }
}

} // namespace lumaro
