/*
 * Lays out the order list line by line, borrowing only the page header from the general list
 * report. One line counter drives everything: each printed line is followed by a step that moves
 * the counter and breaks the page when it is full. The rows are pulled through once, and the
 * totals and count build up on the way, so the closing lines can only come after the last row. Any
 * exception ends in the same handler and reaches the caller.
 */
#include "printing/OrderList.h"

#include "core/TextUtils.h"
#include "data/Connection.h"
#include "data/Formats.h"
#include "printing/ListReport.h"
#include "printing/TextReport.h"

namespace lumaro {

namespace {

const TextStyle kDetail = TextStyle::plain(Pitch::Cpi17);
const TextStyle kBold17 = TextStyle::strong(Pitch::Cpi17);
constexpr int kRightEdge = 96;

// Pads with zeros but never cuts: 7 gives "007" and 1234 stays "1234". A null or non-numeric value
// converts to 0 and gives "000".
QString threeDigits(const QVariant& value)
{
    return QStringLiteral("%1").arg(value.toLongLong(), 3, 10, QLatin1Char('0'));
}

} // namespace

void printOrderList(TextReport& report, const ListRows& orders, const QString& caption, const QString& firstCollection)
{
    ListReportSpec header;
    header.caption = caption;
    // These columns supply the headings only; the values are placed by hand below, so a column
    // moved here must be moved there too.
    header.columns = { ListColumn::text(QStringLiteral("LANÇAMENTO"), 1, QStringLiteral("numped")),
        ListColumn::text(QStringLiteral("FATURAMENTO"), 10, QStringLiteral("faturamento")),
        ListColumn::text(QStringLiteral("PEDIDO"), 22, QStringLiteral("numpedido")),
        ListColumn::text(QStringLiteral("CLIENTE"), 30, QStringLiteral("cliente")),
        ListColumn::text(QStringLiteral("CIDADE"), 60, QStringLiteral("cidade")) };
    // Line 2 of each page names the collection of the order being printed when the page starts.
    QString collection = firstCollection;
    // `collection` is captured by reference, so a header shows its value at the moment the page
    // starts; `header` is a copy the handler may change.
    report.setNewPageHandler([&collection, header](TextReport& r, int page) mutable {
        header.periodLine = QStringLiteral("COLEÇÃO: ") + collection;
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
        qint64 count = 0;
        orders.forEach([&](const ListRows::Field& order) {
            const auto text = [&](const char* field) { return order(QString::fromLatin1(field)).toString(); };
            // Set before the order's first line, so that a page break inside the order already
            // names its collection.
            collection = text("trimeste");
            report.print(line, 1, kDetail, threeDigits(order(QStringLiteral("numped"))));
            report.print(line, 10, kDetail, text("faturamento"));
            report.print(line, 22, kDetail, threeDigits(order(QStringLiteral("numpedido"))));
            report.print(line, 30, kDetail, text("cliente"));
            report.print(line, 60, kDetail, text("cidade"));
            advance();

            const double pecas = order(QStringLiteral("pecas")).toDouble();
            const double valor = order(QStringLiteral("valor")).toDouble();
            report.print(line, 1, kBold17, QStringLiteral("PEÇAS: "));
            report.print(line, 6, kDetail, formatMoney(pecas));
            report.print(line, 12, kBold17, QStringLiteral("VALOR: "));
            report.print(line, 17, kDetail, formatMoney(valor));
            report.print(line, 26, kBold17, QStringLiteral("DESCONTO: "));
            report.print(line, 34, kDetail, text("desconto"));
            report.print(line, 60, kBold17, QStringLiteral("COMISSÃO: "));
            report.print(line, 68, kDetail, formatMoney(order(QStringLiteral("comiss")).toDouble()));
            totalValor += valor;
            totalPecas += pecas;
            advance();

            report.print(line, 1, ruleLine());
            advance();
            ++count;
        });

        // The average commission is of every order, whatever the list shows.
        const double average
            = Connection::main().scalar(QStringLiteral("select avg(comiss)as comiss from pedidocompra")).toDouble();
        // With no orders on file the average is NULL and prints as zero.
        report.print(line, 1, kBold17, QStringLiteral("Total de Registros: ") + twoDigits(count));
        report.print(line, 65, kBold17, QStringLiteral("Valor Total......: "));
        report.printRight(line, kRightEdge, kBold17, formatMoney(totalValor));
        advance();
        report.print(line, 65, kBold17, QStringLiteral("Total de Peças...: "));
        report.printRight(line, kRightEdge, kBold17, formatMoney(totalPecas));
        advance();
        report.print(line, 65, kBold17, QStringLiteral("Média de Comissão: "));
        report.printRight(line, kRightEdge, kBold17, QStringLiteral("% ") + formatMoney(average));
        report.close();
    } catch (...) {
        // open() itself may have thrown, leaving nothing to abort.
        if (report.isOpen())
            report.abort();
        throw;
    }
}

} // namespace lumaro
