/*
 * Prints tabular reports from a column layout and a source of rows, with a header on every page
 * and a closing total. ListColumn tells where and how a value prints, ListRows hides whether the
 * rows are held or streamed, and printListReport takes them through forEach, writing each row as
 * it comes. The header is drawn by a new-page handler, installed before the report opens. A fixed
 * sample layout and made-up rows go through the same path.
 */
#include "printing/ListReport.h"

#include "core/LoginState.h"
#include "core/TextUtils.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "data/Formats.h"

namespace lumaro {

namespace {

const TextStyle kTitle = TextStyle::strong(Pitch::Cpi12);
const TextStyle kPeriod = TextStyle::plain(Pitch::Cpi12);
const TextStyle kNote = TextStyle::plain(Pitch::Cpi20);
const TextStyle kHeading = TextStyle::strong(Pitch::Cpi17);
const TextStyle kDetail = TextStyle::plain(Pitch::Cpi17);
const TextStyle kTotals = TextStyle::strong(Pitch::Cpi17);
constexpr int kRightEdge = 96;

// The cut comes after the formatting, so a maxChars on a date or an amount would shorten the
// printed figure too. The switch has no default: a new Kind prints blank until it gets a case
// here.
QString cellText(const ListColumn& c, const QVariant& value)
{
    QString text;
    switch (c.kind) {
    case ListColumn::Kind::Text:
        text = formatValue(value, Format::Text);
        break;
    case ListColumn::Kind::Date:
        text = formatValue(value, Format::Date);
        break;
    case ListColumn::Kind::Amount:
        text = formatMoney(value.isNull() ? 0.0 : value.toDouble());
        break;
    }
    if (c.maxChars > 0)
        text = text.left(c.maxChars);
    return text;
}

void printCell(TextReport& report, int line, int column, bool right, TextStyle style, const QString& text)
{
    if (right)
        report.printRight(line, column, style, text);
    else
        report.print(line, column, style, text);
}

} // namespace

ListColumn ListColumn::text(const QString& heading, int column, const QString& field, int maxChars)
{
    ListColumn c;
    c.heading = heading;
    c.field = field;
    c.column = column;
    c.maxChars = maxChars;
    return c;
}

ListColumn ListColumn::date(const QString& heading, int column, const QString& field)
{
    ListColumn c = text(heading, column, field);
    c.kind = Kind::Date;
    return c;
}

// Takes no column: the report's total prints at kRightEdge, so the figures it adds up must end
// there too.
ListColumn ListColumn::amount(const QString& heading, const QString& field)
{
    ListColumn c = text(heading, kRightEdge, field);
    c.kind = Kind::Amount;
    c.rightAligned = true;
    c.summed = true;
    return c;
}

ListColumn ListColumn::amountAt(const QString& heading, int headingColumn, int column, const QString& field)
{
    ListColumn c = text(heading, column, field);
    c.headingColumn = headingColumn;
    c.kind = Kind::Amount;
    return c;
}

// `stream` wins when both sources are set. Progress is told every 1000 rows and once more at the
// end: 2500 rows give 1000, 2000 and 2500, and no rows give a single 0. When `each` throws, that
// last call is not made.
void ListRows::forEach(const Each& each) const
{
    constexpr qint64 kProgressEvery = 1000;
    qint64 done = 0;
    const auto step = [&] {
        if (progress && ++done % kProgressEvery == 0)
            progress(done);
    };
    if (stream) {
        stream([&](const Field& row) {
            each(row);
            step();
        });
    } else {
        for (int row = 0; row < count; ++row) {
            each([this, row](const QString& field) { return value(row, field); });
            step();
        }
    }
    if (progress)
        progress(done);
}

ListRows ListRows::query(Connection& connection, const QString& sql, const QVariantList& params)
{
    ListRows rows;
    // The statement runs when forEach is called, not here. The connection is held by reference and
    // must outlive these rows; the text and the values are copied.
    rows.stream = [&connection, sql, params](const Each& each) {
        QStringList names;
        QHash<QString, int> index; // column name, as read and in lower case -> column
        connection.forEachRow(sql, params, names, [&](const QVariantList& values) {
            if (index.isEmpty()) {
                for (qsizetype i = 0; i < names.size(); ++i) {
                    index.insert(names.at(i).toLower(), int(i));
                    index.insert(names.at(i), int(i));
                }
            }
            // Fields are found by name without regard to case, as in a dataset.
            each([&](const QString& field) {
                // The name is tried as given, then in lower case: "VlComissao" finds a column read
                // as "VLCOMISSAO" through its "vlcomissao" entry. The values are captured by
                // reference, so this function must not be kept beyond the current row.
                int i = index.value(field, -1);
                if (i < 0)
                    i = index.value(field.toLower(), -1);
                if (i < 0)
                    throw Error(QStringLiteral("Campo '%1' não encontrado.").arg(field));
                return values.at(i);
            });
        });
    };
    return rows;
}

// The statement becomes a subquery, so it must be a single select without a closing semicolon. The
// wrapper adds no placeholders, and the values bind in the same order as for the list itself.
qint64 countRows(Connection& connection, const QString& sql, const QVariantList& params)
{
    return connection.scalar(QStringLiteral("select count(*) from (") + sql + QStringLiteral(") counted"), params)
        .toLongLong();
}

// A closed dataset counts as no rows. The count is taken now but the values are read later through
// the pointer, so the dataset must stay alive and keep its filter and sort until the printing
// ends.
ListRows ListRows::of(const Dataset& dataset)
{
    ListRows rows;
    rows.count = dataset.isOpen() ? dataset.recordCount() : 0;
    const Dataset* ds = &dataset;
    rows.value = [ds](int row, const QString& field) { return ds->value(row, field); };
    return rows;
}

QString twoDigits(qint64 count)
{
    return QStringLiteral("%1").arg(count, 2, 10, QLatin1Char('0'));
}

// As the new-page handler this runs for each page, and the time is read anew each time. The number
// of pages is not known yet at that point, so the text carries the mark &page& in its place.
void printListHeader(TextReport& report, const ListReportSpec& layout, int page)
{
    const QDateTime now = layout.clock ? layout.clock() : Session::now();
    const QString user = layout.userName ? *layout.userName : Session::login().userName;
    report.printCentred(1, 48, kTitle, layout.caption);
    report.printCentred(2, 48, kPeriod, layout.periodLine);
    report.printRight(
        1, kRightEdge, kNote, QStringLiteral("Página: ") + QString::number(page) + QStringLiteral(" de &page&"));
    report.printRight(2, kRightEdge, kNote,
        QStringLiteral("Impresso em: ") + now.toString(shortDateFormat()) + QLatin1Char(' ')
            + now.toString(QStringLiteral("hh:mm:ss")));
    report.printRight(3, kRightEdge, kNote, QStringLiteral("Impresso por: ") + user);
    for (const ListColumn& c : layout.columns) {
        printCell(report, 4, c.headingColumn > 0 ? c.headingColumn : c.column, c.rightAligned, kHeading, c.heading);
    }
    report.print(5, 1, ruleLine());
}

// The handler can outlive the caller's layout, hence the copy; the shared pointer lets copies of
// the handler use the same one.
void useListHeader(TextReport& report, const ListReportSpec& layout)
{
    auto copy = std::make_shared<ListReportSpec>(layout);
    report.setNewPageHandler([copy](TextReport& r, int page) { printListHeader(r, *copy, page); });
}

void printListReport(TextReport& report, const ListReportSpec& layout, const ListRows& rows)
{
    useListHeader(report, layout);
    try {
        report.open();
        report.setWithoutAccents(true);
        // This is a reference to the counter behind reportLine(), not a local one, so it may still
        // hold an earlier position and is reset before the first row.
        int& line = reportLine();
        line = kListFirstDetailLine;
        const int lastLine = report.setup().linesPerPage;
        qint64 count = 0;
        double total = 0.0;
        rows.forEach([&](const ListRows::Field& row) {
            double amount = 0.0;
            for (const ListColumn& c : layout.columns) {
                const QVariant value = row(c.field);
                printCell(report, line, c.column, c.rightAligned, kDetail, cellText(c, value));
                if (c.summed && !value.isNull())
                    amount += value.toDouble();
            }
            ++line;
            if (line > lastLine) {
                report.newPage();
                line = kListFirstDetailLine;
            }
            total += amount;
            ++count;
        });
        // The rule line and the totals go together: when the totals would fall below the last
        // line, both move to a new page.
        if (line + 1 > lastLine) {
            report.newPage();
            line = kListFirstDetailLine;
        }
        report.print(line, 1, ruleLine());
        ++line;
        report.print(line, 1, kTotals, QStringLiteral("Total de Registros: ") + twoDigits(count));
        report.print(line, layout.totalLabelColumn, kTotals, layout.totalLabel);
        report.printRight(line, kRightEdge, kTotals, formatMoney(total));
        report.close();
    } catch (...) {
        // open() itself may have failed, so abort() is kept for a report that is open.
        if (report.isOpen())
            report.abort();
        throw;
    }
}

ListReportSpec sampleLayout()
{
    ListReportSpec layout;
    layout.caption = QStringLiteral("Relação Contas a Pagar - MATRIZ");
    layout.periodLine = QStringLiteral("01/03/2024 a 15/03/2024");
    layout.columns = {
        ListColumn::date(QStringLiteral("LANÇAMENTO"), 1, QStringLiteral("dtlancamento")),
        ListColumn::date(QStringLiteral("VENCIMENTO"), 10, QStringLiteral("dtvencimento")),
        ListColumn::text(QStringLiteral("NOTA"), 19, QStringLiteral("numnota")),
        ListColumn::text(QStringLiteral("COD. CLI."), 24, QStringLiteral("codcli")),
        ListColumn::text(QStringLiteral("CLIENTE"), 32, QStringLiteral("cliente")),
        ListColumn::text(QStringLiteral("FORNECEDOR"), 64, QStringLiteral("fornecedor")),
        ListColumn::amount(QStringLiteral("VALOR"), QStringLiteral("valor")),
    };
    layout.userName = QStringLiteral("ADMIN");
    layout.clock = [] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30, 0)); };
    return layout;
}

// Code and name both follow row % 10, so a code always goes with the same customer. The 10 and the
// 5 must match the lengths of the two arrays.
ListRows sampleRows(int count)
{
    static const char* const kCustomers[] = {
        "JOSÉ DA SILVA ARAÚJO",
        "MARIA CONCEIÇÃO DOS SANTOS",
        "ANTÔNIO PEREIRA LIMA",
        "JOÃO RIBEIRO GOMES",
        "ANA PAULA D'ÁVILA",
        "FRANCISCO ALVES MELO",
        "LOJA BELA VISTA LTDA",
        "BOUTIQUE SÃO JORGE",
        "MAGAZINE PRAÇA NOVA ME",
        "FERNANDA OLIVEIRA SOUZA",
    };
    static const char* const kSuppliers[] = {
        "CONFECÇÕES ALFA LTDA",
        "TÊXTIL BRASIL S/A",
        "MODA SUL INDÚSTRIA",
        "CALÇADOS PASSO FIRME",
        "JEANS & CIA",
    };
    const QDate start(2024, 3, 1);

    ListRows rows;
    rows.count = count;
    rows.value = [start](int row, const QString& field) -> QVariant {
        if (field == QLatin1String("dtlancamento"))
            return start.addDays(row % 15);
        if (field == QLatin1String("dtvencimento"))
            return start.addDays(30 + row % 45);
        if (field == QLatin1String("numnota"))
            return 1000 + row * 7;
        if (field == QLatin1String("codcli"))
            return 1 + row % 10;
        if (field == QLatin1String("cliente"))
            return QString::fromUtf8(kCustomers[row % 10]);
        if (field == QLatin1String("fornecedor"))
            return QString::fromUtf8(kSuppliers[row % 5]);
        return 150.0 + (row * 7919 % 250000) / 100.0;
    };
    return rows;
}

std::unique_ptr<TextReport> sampleReport()
{
    auto report = std::make_unique<TextReport>(PageSetup::listReport(QStringLiteral("Contas a Pagar")));
    printListReport(*report, sampleLayout(), sampleRows(120));
    return report;
}

} // namespace lumaro
