#include "printing/CreditAnalysis.h"

#include "data/Formats.h"
#include "printing/TextReport.h"

namespace lumaro::credit {

namespace {

    // The sign is set apart so that the zero padding counts digits alone: 7 gives "07", -5 gives
    // "-05" and 120 stays "120".
    QString twoDigits(int n)
    {
        return n < 0 ? QStringLiteral("-%1").arg(-n, 2, 10, QLatin1Char('0')) : QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    }

    // "##,##0.00" in a field as wide as the mask.
    QString moneyField(double value)
    {
        // Pads on the left but does not cut: 150 becomes three spaces and "150,00", while a text
        // longer than 9 runs on past the field.
        return formatMoney(value).rightJustified(9);
    }

} // namespace

void print(TextReport& report, const History& history, const std::function<bool()>& onlyOpen)
{
    const TextStyle plain = TextStyle::plain(Pitch::Cpi12);
    const TextStyle small = TextStyle::plain(Pitch::Cpi17);
    constexpr int kFirstLine = 8;
    const int lastLine = report.setup().linesPerPage;
    int line = kFirstLine;

    const auto headings = [&](const QString& dateCaption) {
        report.print(line, 1, plain, QStringLiteral("Vencimento"));
        report.print(line, 30, plain, dateCaption);
        report.print(line, 45, plain, QStringLiteral("Atraso"));
        report.print(line, 64, plain, QStringLiteral("Descrição"));
        report.print(line, 91, plain, QStringLiteral("Valor"));
    };
    // A title line that would fall off the page starts the next one, under the headings again.
    const auto roomFor = [&](const QString& dateCaption) {
        if (line <= lastLine - 1)
            return;
        report.newPage();
        line = kFirstLine;
        headings(dateCaption);
        ++line;
    };
    const auto titleLine = [&](const Title& title, const QDate& second, const TextStyle& style) {
        report.print(line, 1, style, formatDate(title.due));
        report.print(line, 30, style, formatDate(second));
        report.printRight(line, 50, style, twoDigits(title.dias));
        report.print(line, 64, style, title.descricao);
        report.print(line, 87, style, moneyField(title.valor));
    };

    report.open();
    report.setWithoutAccents(true);
    if (!history.open.isEmpty()) {
        const QString caption = QStringLiteral("Lançamento.");
        report.print(line, 1, TextStyle::plain(Pitch::Expanded), QStringLiteral("Contas a Pagar em Aberto:"));
        line += 2;
        headings(caption);
        for (const Title& title : history.open) {
            // The counter still stands on the headings or on the previous title, so it moves
            // first; the paid loop below moves it after each title instead.
            ++line;
            roomFor(caption);
            // Due today or overdue: in red.
            titleLine(title, title.launched, title.dias >= 0 ? plain.in(QColor(Qt::red)) : plain);
        }
        ++line;
    }
    // Asked even when there are no paid titles, so `onlyOpen` must hold a callable.
    if (!onlyOpen()) {
        line += 2;
        if (!history.paid.isEmpty()) {
            const QString caption = QStringLiteral("Pagamento");
            if (line + 3 > lastLine) {
                report.newPage();
                line = kFirstLine;
            }
            report.print(line, 1, TextStyle::plain(Pitch::Expanded), QStringLiteral("Contas a Pagar Quitado:"));
            line += 2;
            headings(caption);
            ++line;
            for (const Title& title : history.paid) {
                roomFor(caption);
                titleLine(title, title.paid, plain);
                ++line;
            }
        }
    }
    line += 2;
    // The summary's heading and its two lines stay together: with 66 lines a page, 64 is the last
    // line it can start on.
    if (line + 2 > lastLine) {
        report.newPage();
        line = kFirstLine;
    }
    report.print(line, 1, TextStyle::strong(Pitch::Cpi12), QStringLiteral("Resumo:"));
    ++line;
    // A figure without a value prints as 0,00 or 00, so no label stands alone.
    const auto money = [](const std::optional<double>& value) { return formatMoney(value.value_or(0)); };
    const auto count = [](const std::optional<int>& value) { return twoDigits(value.value_or(0)); };
    report.print(line, 1, small, QStringLiteral("Total em Compras:"));
    report.print(line, 20, small, money(history.total));
    report.print(line, 40, small, QStringLiteral("Total em Aberto.:"));
    report.print(line, 60, small, money(history.totalOpen));
    report.print(line, 70, small, QStringLiteral("Total em Atraso.:"));
    report.print(line, 90, small, money(history.overdue));
    ++line;
    report.print(line, 1, small, QStringLiteral("Total Quitado...:"));
    report.print(line, 20, small, money(history.totalPaid));
    report.print(line, 40, small, QStringLiteral("Máximo Atraso...:"));
    report.print(line, 65, small, count(history.maxDelay));
    report.print(line, 70, small, QStringLiteral("Qtde. Atrasados.:"));
    report.print(line, 95, small, count(history.overdueCount));
    report.close();
}

} // namespace lumaro::credit
