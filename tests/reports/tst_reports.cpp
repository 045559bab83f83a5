// The text-report engine (grid, styles, page token, accents, refused positions), the list-report
// print routine (header, page breaks, totals), the PDF it writes (read back with poppler's
// pdfinfo/pdftotext) and the preview dialog (navigation, search, save/load, PDF, e-mail).
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "core/LoginState.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "printing/ListReport.h"
#include "printing/TextReport.h"
#include "reports/ReportPreview.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <cmath>

using namespace lumaro;
using lumaro::test::ScriptedPrompt;

// QTest keeps the cells of a data table in QVariants, so both enums need a metatype before
// alignedTexts_data can use them as columns. The macro specialises a Qt template, which is why it
// stands outside the anonymous namespace and spells the types in full.
Q_DECLARE_METATYPE(lumaro::Pitch)
Q_DECLARE_METATYPE(lumaro::TextRun::Align)

namespace {

// Strips blanks from the right end and leaves the left ones, because the leading blanks are what
// give a text its column. QString::trimmed would lose them. An empty or all-blank line comes back
// empty.
QString rtrim(const QString& s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

// The page dump without trailing blanks and without the empty lines at the bottom.
QStringList dump(const TextReport& report, int page)
{
    // Blank lines between texts stay in the list, so index n is still line n + 1 of the page. A
    // page without texts gives an empty list, so indexing into the result presumes something was
    // printed at or below that line.
    QStringList lines;
    for (const QString& l : report.pageText(page))
        lines << rtrim(l);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// at(46, "ABCD") gives 45 blanks and then the text, so its first letter is on column 46. Column 1
// adds no blanks.
QString at(int column, const QString& text) // text starting at a 1-based column
{
    return QString(column - 1, QLatin1Char(' ')) + text;
}

// ending(96, "ABCD") gives 92 blanks and then the text on columns 93 to 96. The text must not be
// longer than the column number, or it can no longer end there.
QString ending(int column, const QString& text) // text ending at a 1-based column
{
    return QString(column - int(text.size()), QLatin1Char(' ')) + text;
}

// Puts texts on one dump line: {column, text} pairs, later ones over earlier ones.
QString compose(std::initializer_list<std::pair<int, QString>> parts)
{
    // QString::replace does not pad, so the line is first stretched with blanks to the end of the
    // new text. With {1, "NOTA"} and {6, "X"} the line is 4 long, grows to 6, and index 5 becomes
    // X: "NOTA X". The result is trimmed on the right so that it compares directly with a line
    // from dump().
    QString line;
    for (const auto& [column, text] : parts) {
        const int end = column - 1 + int(text.size());
        if (line.size() < end)
            line += QString(end - line.size(), QLatin1Char(' '));
        line.replace(column - 1, text.size(), text);
    }
    return rtrim(line);
}

// A fixed print time for the "Impresso em" line. Hour, minute and second are single digits, so the
// expected "09:05:07" also checks the zero padding.
const QDateTime kNow(QDate(2024, 3, 15), QTime(9, 5, 7));

// The layout shared by most list-report tests, each of which may change its copy. The user name is
// left unset, and the header then shows the logged-in user that initTestCase puts into the
// session. The amount column takes no position: its title and values end on column 96.
ListReportSpec paySpec()
{
    ListReportSpec layout;
    layout.caption = QStringLiteral("Relação Contas a Pagar - MATRIZ");
    layout.periodLine = QStringLiteral("01/03/2024 a 15/03/2024");
    layout.columns = {
        ListColumn::date(QStringLiteral("LANÇAMENTO"), 1, QStringLiteral("data")),
        ListColumn::text(QStringLiteral("NOTA"), 13, QStringLiteral("nota")),
        ListColumn::text(QStringLiteral("CLIENTE"), 20, QStringLiteral("cliente")),
        ListColumn::amount(QStringLiteral("VALOR"), QStringLiteral("valor")),
    };
    // The report asks this function for the time instead of the system clock, which makes the
    // header the same on each run.
    layout.clock = [] { return kNow; };
    return layout;
}

// n rows: date 01/03/2024 + row days, nota 100+row, cliente "CLIENTE nnnn", valor (row+1)*1000.5
ListRows numberedRows(int n)
{
    ListRows rows;
    rows.count = n;
    // The function captures nothing, so the ListRows can be returned and used after this call
    // ends. Row 0 is 01/03/2024, 100, "CLIENTE 0001" and 1000.5; row 31 is already 01/04/2024. A
    // field name other than the first three falls through to the amount, so a misspelt column
    // would print a number instead of failing.
    rows.value = [](int row, const QString& field) -> QVariant {
        if (field == QLatin1String("data"))
            return QDate(2024, 3, 1).addDays(row);
        if (field == QLatin1String("nota"))
            return 100 + row;
        if (field == QLatin1String("cliente"))
            return QStringLiteral("CLIENTE %1").arg(row + 1, 4, 10, QLatin1Char('0'));
        return (row + 1) * 1000.5;
    };
    return rows;
}

// Builds the expected line independently of the report code. The amount starts at 97 minus its
// length so that it ends on column 96: for row 0, "1.000,50" has 8 characters and takes columns 89
// to 96.
QString rowLine(int row) // the dump of numberedRows' row (0-based)
{
    const double amount = (row + 1) * 1000.5;
    QString money = QLocale(QLocale::Portuguese, QLocale::Brazil).toString(amount, 'f', 2);
    return compose({ { 1, QDate(2024, 3, 1).addDays(row).toString(QStringLiteral("dd/MM/yyyy")) },
        { 13, QString::number(100 + row) }, { 20, QStringLiteral("CLIENTE %1").arg(row + 1, 4, 10, QLatin1Char('0')) },
        { 97 - int(money.size()), money } });
}

// Runs a command-line tool and returns its output as UTF-8 text. A program that does not start,
// runs for more than a minute or ends with an error gives an empty string, so the callers' checks
// on the content fail instead of reading partial output.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One word as pdftotext -bbox reports it: the page counts from 1, the box is in points, and y
// grows downwards from the top edge of the paper.
struct PdfWord
{
    int page;
    double xMin, yMin, xMax, yMax;
    QString text;
};

// Reads the words of a PDF with their boxes. One expression matches both page tags and word tags,
// and the matches come in document order, so a word belongs to the page tag last seen. If
// pdftotext gives nothing, the list is empty and the word count in pdfReadsBackAsTheGrid does not
// match.
QList<PdfWord> pdfWords(const QString& pdf)
{
    const QString html = run(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), pdf, QStringLiteral("-") });
    QList<PdfWord> words;
    int page = 0;
    static const QRegularExpression re(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // A page tag carries no word; it just moves the counter on. The counter starts at 0, so
        // the first tag makes it page 1, the numbering TextReport uses.
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QLatin1String("&amp;"), QLatin1String("&")).replace(QLatin1String("&lt;"), QLatin1String("<"));
        text.replace(QLatin1String("&gt;"), QLatin1String(">")).replace(QLatin1String("&quot;"), QLatin1String("\""));
        words.append({ page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
            m.captured(4).toDouble(), text });
    }
    return words;
}

} // namespace

// QtTest runs the private slots as tests in the order they are declared, on one object. A slot
// named like another plus "_data" fills that test's table, and the test then runs once per row.
// Reports are local to each test, while the database, the session and the preview presenter are
// shared by the whole run.
class TestReports : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. The database has to exist before the dataset and streaming tests
    // use the main connection, and the user name is what the header checks expect after "Impresso
    // por:".
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("reports"));
        Session::login().userName = QStringLiteral("MARIA");
    }
    // Runs after each test, failed ones included. The presenter set in the last test holds a
    // reference to a local variable there, so it must not survive that test.
    void cleanup() { setPreviewPresenter({}); }

    // ---------------------------------------------------------------- the engine

    void alignedTexts_data()
    {
        // Each row expects two positions. paperStart is where the text begins on paper, in grid
        // columns and possibly fractional, since it depends on the character width. The dump has
        // one character per column, so there the same text starts on a whole column whatever its
        // pitch.
        QTest::addColumn<Pitch>("pitch");
        QTest::addColumn<TextRun::Align>("align");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("paperStart"); // grid columns from the left edge of column 1
        QTest::addColumn<QString>("line"); // the dump line

        using A = TextRun::Align;
        const QString t = QStringLiteral("ABCD");
        // centred on 48: the text's middle is the middle of column 48 (47.5)
        QTest::newRow("centre 5") << Pitch::Expanded << A::Centre << 48 << t << 47.5 - 4.8 << at(46, t);
        // A character at 10 cpi is 12 / 10 = 1.2 columns wide, so "ABCD" takes 4.8 columns and
        // starts half of that, 2.4, before the middle at 47.5. In the dump its 4 letters start at
        // 48 - 2 = 46, the same as at the other pitches.
        QTest::newRow("centre 10") << Pitch::Cpi10 << A::Centre << 48 << t << 47.5 - 2.4 << at(46, t);
        QTest::newRow("centre 12") << Pitch::Cpi12 << A::Centre << 48 << t << 45.5 << at(46, t);
        QTest::newRow("centre default") << Pitch::Default << A::Centre << 48 << t << 45.5 << at(46, t);
        // At 17 cpi the width is 4 * 12 / 17 = 48/17 columns, and half of that is 24/17. The
        // fraction has no exact binary form, which is one reason the test compares with a
        // tolerance.
        QTest::newRow("centre 17") << Pitch::Cpi17 << A::Centre << 48 << t << 47.5 - 24.0 / 17 << at(46, t);
        QTest::newRow("centre 20") << Pitch::Cpi20 << A::Centre << 48 << t << 47.5 - 1.2 << at(46, t);
        // With an odd length both views agree: three letters at 12 cpi start 1.5 before 47.5, at
        // 46.0, which is the left edge of column 47, so B stands exactly on column 48.
        QTest::newRow("centre odd") << Pitch::Cpi12 << A::Centre << 48 << QStringLiteral("ABC") << 46.0
                                    << at(47, QStringLiteral("ABC"));
        // right-aligned at 96: the text ends at the right edge of column 96
        QTest::newRow("right 5") << Pitch::Expanded << A::Right << 96 << t << 96 - 9.6 << ending(96, t);
        // Four letters of 1.2 columns take 4.8, so the text starts at 91.2 on paper, while the
        // dump shows it on columns 93 to 96.
        QTest::newRow("right 10") << Pitch::Cpi10 << A::Right << 96 << t << 96 - 4.8 << ending(96, t);
        QTest::newRow("right 12") << Pitch::Cpi12 << A::Right << 96 << t << 92.0 << ending(96, t);
        QTest::newRow("right 17") << Pitch::Cpi17 << A::Right << 96 << t << 96 - 48.0 / 17 << ending(96, t);
        QTest::newRow("right 20") << Pitch::Cpi20 << A::Right << 96 << t << 96 - 2.4 << ending(96, t);
        // never left of column 1
        QTest::newRow("centre clamped") << Pitch::Expanded << A::Centre << 3 << QStringLiteral("LONGO DEMAIS") << 0.0
                                        << QStringLiteral("LONGO DEMAIS");
        // Nine letters ending on column 5 would have to start four columns left of the paper. The
        // start is held at 0 instead and the text runs on past its column, to column 9, without
        // losing a letter.
        QTest::newRow("right clamped") << Pitch::Cpi12 << A::Right << 5 << QStringLiteral("123456789") << 0.0
                                       << QStringLiteral("123456789");
        // left texts start at their column at every pitch and are not cut but at column 96
        QTest::newRow("left 5") << Pitch::Expanded << A::Left << 90 << QStringLiteral("ABCDEFGHIJ") << 89.0
                                << at(90, QStringLiteral("ABCDEFG"));
        // Column 7 starts at 6.0 because paper positions count from the left edge of column 1. A
        // narrower pitch changes the width of a left-aligned text but not its start.
        QTest::newRow("left 17") << Pitch::Cpi17 << A::Left << 7 << t << 6.0 << at(7, t);
    }
    void alignedTexts()
    {
        QFETCH(Pitch, pitch);
        QFETCH(TextRun::Align, align);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(double, paperStart);
        QFETCH(QString, line);

        TextReport report;
        report.open();
        const TextStyle style { pitch, false };
        if (align == TextRun::Align::Centre)
            report.printCentred(10, column, style, text);
        else if (align == TextRun::Align::Right)
            report.printRight(10, column, style, text);
        else
            report.print(10, column, style, text);
        report.close();

        // The report has a single run, so the first one is the text just printed. Pages are
        // numbered from 1.
        const TextRun r = report.runs(1).constFirst();
        // An absolute tolerance, because the clamped rows expect 0.0, and QCOMPARE's relative
        // comparison of doubles leaves no slack around zero.
        QVERIFY2(std::abs(report.runStart(r) - paperStart) < 1e-9,
            qPrintable(QStringLiteral("start %1, expected %2").arg(report.runStart(r)).arg(paperStart)));
        // The value of a Pitch is its characters per inch, apart from Default, which prints at 12
        // here. A column is one twelfth of an inch, so a character is 12 / cpi columns wide.
        const double cpi = pitch == Pitch::Default ? 12.0 : double(int(pitch));
        QCOMPARE(report.runWidth(r), text.size() * 12.0 / cpi);
        const QStringList page = report.pageText(1);
        // The dump is the whole grid, 88 lines of 96 characters, however little was printed. The
        // tests index into it by line number on the strength of this.
        QCOMPARE(page.size(), 88);
        for (const QString& l : page)
            QCOMPARE(l.size(), 96);
        QCOMPARE(rtrim(page.at(9)), line);
    }

    // The second text starts on column 10, the last column of the first date, and replaces its
    // final "4". What remains is "01/03/202" followed by "05/04/2024".
    void laterTextsOverwriteEarlierOnes()
    {
        TextReport report;
        report.open();
        report.print(1, 1, TextStyle::plain(Pitch::Cpi17), QStringLiteral("01/03/2024"));
        report.print(1, 10, TextStyle::plain(Pitch::Cpi17), QStringLiteral("05/04/2024"));
        // The token also works as a complete text printed without a style. This report has one
        // page, so close() turns it into "1".
        report.print(2, 1, QStringLiteral("&page&"));
        report.close();
        QCOMPARE(dump(report, 1).at(0), QStringLiteral("01/03/20205/04/2024"));
        QCOMPARE(dump(report, 1).at(1), QStringLiteral("1"));
    }

    // The total is not known until the report is closed, so "&page&" stays in the texts while
    // pages are added and is replaced in close(). The handler writes the header of each page as
    // that page begins.
    void pageTokenAndNewPageHandler()
    {
        TextReport report(PageSetup::document(QStringLiteral("Documento"), 33));
        QList<int> pages;
        // The handler gets the report as a parameter and may print into it at once, because the
        // new page is already current when it is called. The list records when it runs and with
        // which page number.
        report.setNewPageHandler([&pages](TextReport& r, int page) {
            pages << page;
            r.printRight(1, 96, TextStyle::plain(Pitch::Cpi20), QStringLiteral("Página: %1 de &page&").arg(page));
        });
        report.open();
        QCOMPARE(pages, QList<int> { 1 }); // the header of page 1 is written before open() returns
        QCOMPARE(report.currentPage(), 1);
        report.print(33, 1, QStringLiteral("última linha &page& &page&"));
        report.newPage();
        report.newPage();
        QCOMPARE(pages, (QList<int> { 1, 2, 3 }));
        // Before close() the token is still there as written, and the text is right-aligned with
        // the token's own length. After closing, the shorter "Página: 2 de 3" must end on column
        // 96 as well, so the place has to follow the final text.
        QCOMPARE(rtrim(report.pageText(2).at(0)), ending(96, QStringLiteral("Página: 2 de &page&")));
        report.close();
        QCOMPARE(report.pageCount(), 3);
        QCOMPARE(report.pageText(1).size(), 33);
        QCOMPARE(rtrim(report.pageText(1).at(0)), ending(96, QStringLiteral("Página: 1 de 3")));
        QCOMPARE(rtrim(report.pageText(3).at(0)), ending(96, QStringLiteral("Página: 3 de 3")));
        QCOMPARE(rtrim(report.pageText(1).at(32)), QStringLiteral("última linha 3 3"));
    }

    void accentsRemovedFromTheWholeReport()
    {
        TextReport report;
        report.open();
        report.print(1, 1, QStringLiteral("Relação AÇÃO")); // before the switch: plain as well
        report.setWithoutAccents(true);
        report.print(2, 1, TextStyle::strong(Pitch::Cpi17), QStringLiteral("Relação AÇÃO É ÓTIMA: àèìòù ÂÊÔ ü ñ"));
        report.printRight(3, 96, TextStyle {}, QStringLiteral("Página: 1"));
        report.close();
        QCOMPARE(dump(report, 1).at(0), QStringLiteral("Relacao ACAO"));
        QCOMPARE(dump(report, 1).at(1), QStringLiteral("Relacao ACAO E OTIMA: aeiou AEO u n"));
        QCOMPARE(dump(report, 1).at(2), ending(96, QStringLiteral("Pagina: 1")));
        // the setting stays for the next report, until it is switched off
        report.open();
        report.print(1, 1, QStringLiteral("Atenção"));
        report.close();
        QCOMPARE(dump(report, 1), QStringList { QStringLiteral("Atencao") });
        report.setWithoutAccents(false);
        report.open();
        report.print(1, 1, QStringLiteral("Atenção"));
        report.close();
        QCOMPARE(dump(report, 1), QStringList { QStringLiteral("Atenção") });
    }

    void positionsOutsideTheGridRefused_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("message");
        QTest::newRow("line 0") << 0 << 1 << "linha 0";
        QTest::newRow("line 89") << 89 << 1 << "linha 89";
        QTest::newRow("column 0") << 1 << 0 << "coluna 0";
        QTest::newRow("column 97") << 1 << 97 << "coluna 97";
        QTest::newRow("negative") << -3 << 10 << "linha -3";
    }
    void positionsOutsideTheGridRefused()
    {
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, message);
        TextReport report;
        report.open();
        // The four ways to print share one rule, so the same checks run over each of them. The
        // lambdas refer to locals of this test and are called before it ends.
        const std::function<void()> calls[] = {
            [&] { report.print(line, column, QStringLiteral("x")); },
            [&] { report.print(line, column, TextStyle::plain(Pitch::Cpi17), QStringLiteral("x")); },
            [&] { report.printCentred(line, column, TextStyle {}, QStringLiteral("x")); },
            [&] { report.printRight(line, column, TextStyle {}, QStringLiteral("x")); },
        };
        for (const auto& call : calls) {
            // A try block instead of QVERIFY_THROWS_EXCEPTION, because the text of the message is
            // checked as well as the type.
            try {
                call();
                QFAIL("position accepted");
            } catch (const Error& e) {
                QVERIFY2(e.message().contains(message) && e.message().contains(QStringLiteral("fora da página")),
                    qPrintable(e.message()));
            }
        }
        report.print(88, 96, QStringLiteral("x")); // the corners are inside
        report.print(1, 1, QStringLiteral("y"));
        report.close();
        // Four refused calls and two accepted ones leave two runs: a refused position adds nothing
        // to the page, and the report stays usable afterwards.
        QCOMPARE(report.runs(1).size(), 2);
    }

    // Walks a report through its states: never opened, open, closed and opened again. Printing,
    // paging, closing and exporting are refused on a report that was never opened, and a second
    // open() is refused until the first is closed.
    void openTwiceAndPrintingWhileClosedRefused()
    {
        TextReport report(PageSetup::listReport(QStringLiteral("Contas a Pagar")));
        QVERIFY_THROWS_EXCEPTION(Error, report.print(1, 1, QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(Error, report.newPage());
        QVERIFY_THROWS_EXCEPTION(Error, report.close());
        QVERIFY_THROWS_EXCEPTION(Error, report.exportPdf(QDir(test::testTempDir()).filePath("none.pdf")));
        report.open();
        report.print(1, 1, QStringLiteral("primeiro"));
        try {
            report.open();
            QFAIL("opened twice");
        } catch (const Error& e) {
            QVERIFY2(e.message().contains(QStringLiteral("já está aberto")), qPrintable(e.message()));
        }
        QCOMPARE(dump(report, 1), QStringList { QStringLiteral("primeiro") }); // the open report is untouched
        report.close();
        QVERIFY_THROWS_EXCEPTION(Error, report.print(1, 1, QStringLiteral("x")));
        report.open(); // a closed report opens again, empty
        // Opening again starts from an empty page 1; the text "primeiro" of the earlier run must
        // be gone.
        QCOMPARE(report.runs(1).size(), 0);
        report.close();
    }

    // ---------------------------------------------------------------- the list report

    void listReportPageBreaksAndTotals_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("lastRowPage");
        QTest::addColumn<int>("lastRowLine");
        QTest::newRow("empty") << 0 << 1 << 0 << 0;
        QTest::newRow("one") << 1 << 1 << 1 << 6;
        // The last row is on 6 + 80 = 86, the rule line on 87 and the totals on 88: the fullest
        // page that still holds everything.
        QTest::newRow("last row on 86") << 81 << 1 << 1 << 86;
        // One row more puts the last row on 87. The rule line would fit on 88 but the totals would
        // not, so both move to page 2.
        QTest::newRow("last row on 87") << 82 << 2 << 1 << 87;
        QTest::newRow("83 rows fill page 1") << 83 << 2 << 1 << 88;
        QTest::newRow("84 rows") << 84 << 2 << 2 << 6;
        QTest::newRow("three pages") << 83 * 2 + 5 << 3 << 3 << 10;
    }
    void listReportPageBreaksAndTotals()
    {
        QFETCH(int, rows);
        QFETCH(int, pages);
        QFETCH(int, lastRowPage);
        QFETCH(int, lastRowLine);

        TextReport report(PageSetup::listReport(QStringLiteral("Contas a Pagar")));
        // printListReport opens the report, prints it and closes it, so the caller passes an
        // unopened one and finds it finished.
        printListReport(report, paySpec(), numberedRows(rows));
        QVERIFY(report.isFinished());
        QCOMPARE(report.pageCount(), pages);

        // every page has the header, without accents like the rest of the report (the title
        // included); "&page&" is the page total everywhere
        for (int p = 1; p <= pages; ++p) {
            const QStringList d = dump(report, p);
            const QString title = QStringLiteral("Relacao Contas a Pagar - MATRIZ");
            const QString pageNote = QStringLiteral("Pagina: %1 de %2").arg(p).arg(pages);
            // The title has 31 letters and is centred on column 48, so it starts at 48 - 15 = 33.
            // The page note is placed so that it ends on column 96.
            QCOMPARE(d.at(0), compose({ { 33, title }, { 97 - int(pageNote.size()), pageNote } }));
            // The period has 23 characters, so centring on 48 starts it at 37. "Impresso em: " and
            // the time make 32 characters, which fill columns 65 to 96.
            QCOMPARE(d.at(1),
                compose({ { 37, QStringLiteral("01/03/2024 a 15/03/2024") },
                    { 65, QStringLiteral("Impresso em: 15/03/2024 09:05:07") } }));
            QCOMPARE(d.at(2), ending(96, QStringLiteral("Impresso por: MARIA")));
            QCOMPARE(d.at(3),
                compose({ { 1, QStringLiteral("LANCAMENTO") },
                    { 13, QStringLiteral("NOTA") }, { 20, QStringLiteral("CLIENTE") },
                    { 92, QStringLiteral("VALOR") } }));
            QCOMPARE(d.at(4), QString(96, QLatin1Char('-')));
        }
        // the rows: 83 a page on lines 6 to 88, in order
        for (int row = 0; row < rows; ++row) {
            const int page = row / 83 + 1;
            const int line = row % 83 + 6;
            QCOMPARE(rtrim(report.pageText(page).at(line - 1)), rowLine(row));
        }
        // Checks the last row against the place written in the table, so a mistake in the two
        // formulas above would show up.
        if (rows > 0) {
            QCOMPARE(rtrim(report.pageText(lastRowPage).at(lastRowLine - 1)), rowLine(rows - 1));
        }
        // rule line and totals: right after the last row, or on lines 6 and 7 of a new page when
        // they would not both fit (the last row on line 87 or 88)
        int ruleLine = lastRowPage == 0 ? 6 : lastRowLine + 1;
        int totalsPage = std::max(lastRowPage, 1);
        if (ruleLine + 1 > 88) {
            ruleLine = 6;
            ++totalsPage;
        }
        QCOMPARE(totalsPage, pages);
        const QStringList last = dump(report, pages);
        // dump() drops the empty end of a page, so its size is the number of the last line with
        // text, here that of the totals.
        QCOMPARE(last.size(), ruleLine + 1); // nothing after the totals
        QCOMPARE(last.at(ruleLine - 1), QString(96, QLatin1Char('-')));
        double total = 0;
        for (int row = 0; row < rows; ++row)
            total += (row + 1) * 1000.5;
        const QString money = QLocale(QLocale::Portuguese, QLocale::Brazil).toString(total, 'f', 2);
        // The row count is padded to at least two digits: 1 gives "01", while 171 stays as it is.
        QCOMPARE(last.at(ruleLine),
            compose({ { 1, QStringLiteral("Total de Registros: %1").arg(rows, 2, 10, QLatin1Char('0')) },
                { 70, QStringLiteral("Valor Total...: ") }, { 97 - int(money.size()), money } }));
        if (pages > 1 && ruleLine == 6 && lastRowPage < pages) // page 1 ends at the last row
            QCOMPARE(dump(report, pages - 1).size(), lastRowLine);
        QCOMPARE(reportLine(), ruleLine + 1);
    }

    void listReportStylesAndValues()
    {
        // Styles of the header, detail and totals; NULL amounts as 0,00; a second amount column;
        // thousands separators; cut texts; the empty list's totals.
        ListReportSpec layout = paySpec();
        // A name given in the layout takes the place of the session's MARIA and loses its accents
        // like the other texts.
        layout.userName = QStringLiteral("JOÃO");
        // The client text is limited to 12 characters. The amountAt column has its title at column
        // 49 and its values starting at column 50, whatever their length, while the plain amount
        // column ends on 96.
        layout.columns = {
            ListColumn::date(QStringLiteral("DT. LANÇAMENTO"), 1, QStringLiteral("data")),
            ListColumn::text(QStringLiteral("CLIENTE"), 12, QStringLiteral("cliente"), 12),
            ListColumn::amountAt(QStringLiteral("VALOR"), 49, 50, QStringLiteral("bruto")),
            ListColumn::amount(QStringLiteral("VL. COMISSÃO"), QStringLiteral("valor")),
        };
        layout.totalLabel = QStringLiteral("Valor Total da Comissão...: ");
        layout.totalLabelColumn = 65;
        // The first row brings a text over the limit and an amount with three decimals, the second
        // has nothing but NULLs, and the third has a negative amount and a whole number without
        // decimals.
        const QList<QVariantMap> data = {
            { { "data", QDate(2024, 2, 29) }, { "cliente", "JOSÉ DA SILVA ARAÚJO" }, { "bruto", 1234567.891 },
                { "valor", 0.5 } },
            { { "data", QVariant() }, { "cliente", QVariant() }, { "bruto", QVariant() }, { "valor", QVariant() } },
            { { "data", QDate(2024, 3, 1) }, { "cliente", "ÇÃO" }, { "bruto", -12.3 }, { "valor", 1000 } },
        };
        ListRows rows;
        rows.count = int(data.size());
        // Reads the list by reference, so the list must live until printing is over. The fields
        // are looked up by name, as in a dataset.
        rows.value = [&data](int row, const QString& field) { return data.at(row).value(field); };

        TextReport report(PageSetup::listReport(QStringLiteral("Relação de Comissão")));
        printListReport(report, layout, rows);
        QCOMPARE(report.pageCount(), 1);
        const QStringList d = dump(report, 1);
        QCOMPARE(d.at(2), ending(96, QStringLiteral("Impresso por: JOAO")));
        QCOMPARE(d.at(3),
            compose({ { 1, QStringLiteral("DT. LANCAMENTO") }, { 12, QStringLiteral("CLIENTE") },
                { 49, QStringLiteral("VALOR") }, { 85, QStringLiteral("VL. COMISSAO") } }));
        // "JOSÉ DA SILVA ARAÚJO" is cut after 12 characters, and 1234567.891 is rounded to two
        // decimals and grouped by thousands.
        QCOMPARE(d.at(5),
            compose({ { 1, QStringLiteral("29/02/2024") }, { 12, QStringLiteral("JOSE DA SILV") },
                { 50, QStringLiteral("1.234.567,89") }, { 93, QStringLiteral("0,50") } }));
        // An invalid QVariant stands for NULL. The date and the text stay blank, but both amounts
        // print as 0,00.
        QCOMPARE(d.at(6), compose({ { 50, QStringLiteral("0,00") }, { 93, QStringLiteral("0,00") } }));
        QCOMPARE(d.at(7),
            compose({ { 1, QStringLiteral("01/03/2024") }, { 12, QStringLiteral("CAO") },
                { 50, QStringLiteral("-12,30") }, { 89, QStringLiteral("1.000,00") } }));
        QCOMPARE(d.at(8), QString(96, QLatin1Char('-')));
        // The total adds up the last column alone: 0.5 + 0 + 1000 = 1000.5. In the dump the 28
        // characters of the label reach column 92 and the amount from column 89 covers their end.
        // On paper, at 17 cpi, the label is about 19.8 columns wide and ends well before the
        // amount.
        QCOMPARE(d.at(9),
            compose({ { 1, QStringLiteral("Total de Registros: 03") },
                { 65, QStringLiteral("Valor Total da Comissao...: ") }, { 89, QStringLiteral("1.000,50") } }));
        QCOMPARE(d.size(), 10);

        // Finds a run by the line and column it was printed with. For centred and right-aligned
        // texts that is the anchor, 48 or 96, and not the column where they begin. If there is no
        // such run, it returns bold at the default pitch, a style none of the checks below
        // expects, so a missing text fails too.
        const auto styleAt = [&report](int line, int column) {
            for (const TextRun& r : report.runs(1)) {
                if (r.line == line && r.column == column)
                    return r.style;
            }
            return TextStyle { Pitch::Default, true };
        };
        QCOMPARE(styleAt(1, 48), TextStyle::strong(Pitch::Cpi12));
        QCOMPARE(styleAt(2, 48), TextStyle::plain(Pitch::Cpi12));
        QCOMPARE(styleAt(1, 96), TextStyle::plain(Pitch::Cpi20));
        QCOMPARE(styleAt(2, 96), TextStyle::plain(Pitch::Cpi20));
        QCOMPARE(styleAt(3, 96), TextStyle::plain(Pitch::Cpi20));
        QCOMPARE(styleAt(4, 12), TextStyle::strong(Pitch::Cpi17));
        QCOMPARE(styleAt(4, 96), TextStyle::strong(Pitch::Cpi17));
        QCOMPARE(styleAt(5, 1), TextStyle {});
        QCOMPARE(styleAt(6, 12), TextStyle::plain(Pitch::Cpi17));
        QCOMPARE(styleAt(6, 96), TextStyle::plain(Pitch::Cpi17));
        QCOMPARE(styleAt(9, 1), TextStyle {});
        QCOMPARE(styleAt(10, 1), TextStyle::strong(Pitch::Cpi17));
        QCOMPARE(styleAt(10, 65), TextStyle::strong(Pitch::Cpi17));
        QCOMPARE(styleAt(10, 96), TextStyle::strong(Pitch::Cpi17));

        // the empty list: header, rule line on 6, totals "00" and 0,00 on 7
        TextReport empty(PageSetup::listReport(QStringLiteral("Contas a Pagar")));
        // A default ListRows has no rows and no function to read them, so the header and the
        // totals must come out without asking for a value.
        printListReport(empty, paySpec(), ListRows {});
        const QStringList e = dump(empty, 1);
        QCOMPARE(e.size(), 7);
        QCOMPARE(e.at(5), QString(96, QLatin1Char('-')));
        QCOMPARE(e.at(6),
            compose({ { 1, QStringLiteral("Total de Registros: 00") }, { 70, QStringLiteral("Valor Total...: ") },
                { 93, QStringLiteral("0,00") } }));
    }

    // Prints from a filtered dataset that is positioned on a row, as a grid would leave it. The
    // report must follow the filter and the order of the dataset and put the current row back.
    void listReportFromADatasetAndFailures()
    {
        Connection& db = Connection::main();
        db.execute(QStringLiteral("DELETE FROM cadcliente"));
        for (const char* name : { "ANA SOUZA", "BRUNO LIMA", "ANA PAULA", "CARLOS" })
            db.execute(QStringLiteral("INSERT INTO cadcliente (cliente, cidade) VALUES (?, ?)"),
                { QString::fromUtf8(name), QStringLiteral("BELO HORIZONTE") });
        Dataset ds;
        ds.open(QStringLiteral("SELECT cliente, cidade FROM cadcliente ORDER BY cliente"));
        // Two of the four clients contain "ANA". The filter is set after the query has run, so the
        // report has to take the rows through the dataset and not the whole result of the
        // statement.
        ds.setFilter(QStringLiteral("cliente"), QStringLiteral("%ANA%"));
        ds.setCurrentRow(1);

        ListReportSpec layout = paySpec();
        layout.columns = { ListColumn::text(QStringLiteral("CLIENTE"), 1, QStringLiteral("cliente")),
            ListColumn::text(QStringLiteral("CIDADE"), 30, QStringLiteral("cidade")) };
        TextReport report;
        printListReport(report, layout, ListRows::of(ds));
        const QStringList d = dump(report, 1);
        QCOMPARE(d.mid(5, 2),
            (QStringList { compose({ { 1, "ANA PAULA" }, { 30, "BELO HORIZONTE" } }),
                compose({ { 1, "ANA SOUZA" }, { 30, "BELO HORIZONTE" } }) }));
        QCOMPARE(d.at(8).left(22), QStringLiteral("Total de Registros: 02"));
        QCOMPARE(ds.currentRow(), 1); // the grid keeps its row

        // an unknown field fails the print command; the report does not stay open
        layout.columns << ListColumn::text(QStringLiteral("X"), 60, QStringLiteral("naoexiste"));
        // printListReport has to close or drop the report when reading a value throws. If the
        // report stayed open, the next print with the same object would be refused as already
        // open.
        QVERIFY_THROWS_EXCEPTION(Error, printListReport(report, layout, ListRows::of(ds)));
        QVERIFY(!report.isOpen());
        layout.columns.removeLast();
        printListReport(report, layout, ListRows::of(ds)); // and the next print works
        QVERIFY(report.isFinished());
    }

    // The rows read from the server as they come print the same pages as the rows of a dataset;
    // a failure while printing leaves the connection usable (the rows still on their way are
    // dropped), and a statement the server refuses fails the print.
    void listReportStreamedFromTheServer()
    {
        Connection& db = Connection::main();
        db.execute(QStringLiteral("DELETE FROM cadcliente"));
        // seq_1_to_3000 is a virtual table of MariaDB's Sequence engine, so 3,000 rows come from
        // one statement. The names have an accent and an apostrophe, and the city is NULL in each
        // seventh row, so text conversion and NULLs are compared between the two sources as well.
        db.execute(
            QStringLiteral("INSERT INTO cadcliente (codcli, cliente, cidade) "
                           "SELECT seq, CONCAT('CLIENTE ', seq, ' D''ÁVILA'), IF(seq % 7 = 0, NULL, 'BELO HORIZONTE') "
                           "FROM seq_1_to_3000"));
        const QString sql = QStringLiteral(
            "SELECT codcli, cliente, cidade, codcli * 10.25 AS limite FROM cadcliente ORDER BY codcli");
        ListReportSpec layout = paySpec();
        // The second column asks for "CLIENTE" while the statement returns "cliente": both sources
        // must find fields without regard to case.
        layout.columns = { ListColumn::text(QStringLiteral("CÓD."), 1, QStringLiteral("codcli")),
            ListColumn::text(QStringLiteral("CLIENTE"), 8, QStringLiteral("CLIENTE")),
            ListColumn::text(QStringLiteral("CIDADE"), 40, QStringLiteral("cidade")),
            ListColumn::amount(QStringLiteral("LIMITE"), QStringLiteral("limite")) };

        Dataset ds;
        ds.open(sql);
        TextReport held;
        printListReport(held, layout, ListRows::of(ds));
        TextReport streamed;
        ListRows rows = ListRows::query(db, sql, {});
        // Collects the counts reported while rows are read. The call comes after each 1,000 rows
        // and once more at the end, which is why 3000 appears twice in the expected list.
        QList<qint64> progress;
        rows.progress = [&progress](qint64 done) { progress << done; };
        printListReport(streamed, layout, rows);
        QCOMPARE(streamed.pageCount(), held.pageCount());
        QCOMPARE(streamed.pageCount(), 37); // 3,000 rows at 83 a page, the totals on the last
        for (int p = 1; p <= held.pageCount(); ++p)
            QCOMPARE(streamed.pageText(p), held.pageText(p));
        QCOMPARE(progress, (QList<qint64> { 1000, 2000, 3000, 3000 }));

        // An unknown field fails on the first row, with 2,999 rows unread.
        layout.columns << ListColumn::text(QStringLiteral("X"), 60, QStringLiteral("naoexiste"));
        QVERIFY_THROWS_EXCEPTION(Error, printListReport(streamed, layout, ListRows::query(db, sql, {})));
        QVERIFY(!streamed.isOpen());
        // On this protocol a connection cannot take a new statement while an earlier result is
        // still being read. The count works only if the failed print has discarded the unread
        // rows. Codes 2991 to 3000 make the 10.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM cadcliente WHERE codcli > ?"), { 2990 }).toInt(), 10);
        layout.columns.removeLast();

        // A value bound, and a statement the server refuses.
        TextReport some;
        // Each inserted name ends in 'ÁVILA, so the bound pattern selects all 3,000 rows and the
        // page count stays 37. The apostrophe and the accent must survive as a parameter.
        printListReport(some, layout,
            ListRows::query(db,
                QStringLiteral("SELECT codcli, cliente, cidade, codcli * 10.25 AS limite FROM cadcliente "
                               "WHERE cliente LIKE ? ORDER BY codcli"),
                { QStringLiteral("%'ÁVILA") }));
        QCOMPARE(some.pageCount(), 37);
        // A statement refused by the server gives a DbError, not just the general Error. The query
        // after it shows that the connection still answers.
        QVERIFY_THROWS_EXCEPTION(DbError,
            printListReport(some, layout, ListRows::query(db, QStringLiteral("SELECT nada FROM cadcliente"), {})));
        QVERIFY(!some.isOpen());
        QCOMPARE(db.scalar(QStringLiteral("SELECT 1")).toInt(), 1);
    }

    // Pages kept in a temporary file read back exactly as pages kept in memory: the texts with
    // their places and styles (colours, letters beyond Latin-1, the page total, accents removed
    // at close), the saved report and the PDF.
    void pagesOnDiskReadAsInMemory_data()
    {
        QTest::addColumn<bool>("listReport");
        QTest::newRow("relação") << true;
        QTest::newRow("cores e letras") << false;
    }
    void pagesOnDiskReadAsInMemory()
    {
        QFETCH(bool, listReport);
        // Both reports go through this same function, so the one thing that differs between them
        // is the memory limit set beforehand.
        const auto make = [listReport](TextReport& report) {
            if (listReport) {
                printListReport(report, paySpec(), numberedRows(300));
                return;
            }
            report.setNewPageHandler([](TextReport& r, int page) {
                r.printRight(1, 96, TextStyle::plain(Pitch::Cpi20), QStringLiteral("Página %1 de &page&").arg(page));
            });
            report.open();
            // open() has already begun page 1, so newPage() is called from the second page on.
            for (int page = 1; page <= 4; ++page) {
                if (page > 1)
                    report.newPage();
                report.print(3, 1, TextStyle::strong(Pitch::Expanded).in(QColor(200, 30, 40)),
                    QStringLiteral("AÇÃO nº %1").arg(page));
                report.printCentred(4, 48, TextStyle::plain(Pitch::Cpi17), QStringLiteral("Ω ≥ 2 € — “aspas”"));
                // Most of this text lies beyond column 96 and is cut in the dump, so it tests that
                // a long text passes through the file in the same form as through memory.
                report.print(5, 90, QString(300, QLatin1Char('x'))); // a long text
                report.print(6, 1, QString());
                report.print(7, 1, QStringLiteral("x\"]},{[\\y \"pages\":[")); // JSON's own marks in a text
            }
            // Removing accents and filling in the page total both change texts that are already in
            // the temporary file by now. Switching the setting back after close() must not bring
            // accents back into finished pages.
            report.setWithoutAccents(true);
            report.close();
            report.setWithoutAccents(false); // the setting at close holds
        };
        TextReport inMemory;
        make(inMemory);
        TextReport onDisk;
        // A limit of 0 sends the pages to the temporary file instead of keeping them in memory. It
        // has to be set before the first page is printed.
        onDisk.setPageMemoryLimit(0);
        make(onDisk);
        QVERIFY(!inMemory.pagesOnDisk());
        QVERIFY(onDisk.pagesOnDisk());
        QCOMPARE(onDisk.pageCount(), inMemory.pageCount());
        // Turns a run into one string, so a mismatch shows line, column, alignment, pitch, bold,
        // colour and text at a glance. A run without a colour of its own gives an empty field.
        const auto described = [](const TextReport& r, int page) {
            QStringList runs;
            for (const TextRun& run : r.runs(page))
                runs << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(run.line)
                            .arg(run.column)
                            .arg(int(run.align))
                            .arg(int(run.style.pitch))
                            .arg(run.style.bold)
                            .arg(run.style.colour.isValid() ? run.style.colour.name() : QString(), run.text);
            return runs;
        };
        for (int p = 1; p <= inMemory.pageCount(); ++p) {
            QCOMPARE(described(onDisk, p), described(inMemory, p));
            QCOMPARE(onDisk.pageText(p), inMemory.pageText(p));
        }
        if (!listReport) {
            QCOMPARE(described(onDisk, 4).first(), QStringLiteral("1|96|2|20|0||Pagina 4 de 4"));
            QCOMPARE(described(onDisk, 1).at(1), QStringLiteral("3|1|0|5|1|#c81e28|ACAO nº 1"));
        }

        const QDir dir(test::testTempDir());
        const auto bytes = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        inMemory.save(dir.filePath(QStringLiteral("memoria.rel")));
        onDisk.save(dir.filePath(QStringLiteral("disco.rel")));
        // Saving must not depend on where the pages were kept, down to the byte.
        QCOMPARE(bytes(dir.filePath(QStringLiteral("disco.rel"))), bytes(dir.filePath(QStringLiteral("memoria.rel"))));
        TextReport loaded;
        // The limit also applies while loading, so the saved pages go to a temporary file as they
        // are read and must still give the same runs.
        loaded.setPageMemoryLimit(0);
        loaded.load(dir.filePath(QStringLiteral("disco.rel")));
        QVERIFY(loaded.pagesOnDisk());
        for (int p = 1; p <= inMemory.pageCount(); ++p)
            QCOMPARE(described(loaded, p), described(inMemory, p));
        if (listReport) { // the text PDF has no date in it: the same bytes
            inMemory.exportPdf(dir.filePath(QStringLiteral("memoria.pdf")));
            onDisk.exportPdf(dir.filePath(QStringLiteral("disco.pdf")));
            const QByteArray pdf = bytes(dir.filePath(QStringLiteral("disco.pdf")));
            QVERIFY(pdf.startsWith("%PDF-1.4"));
            QCOMPARE(pdf, bytes(dir.filePath(QStringLiteral("memoria.pdf"))));
        }
    }

    // A saved report is read a page at a time; a damaged or foreign file is refused whole and the
    // report keeps what it showed.
    void loadRefusesDamagedFiles_data()
    {
        // Each row damages a good file by replacing the first place where "from" occurs. An empty
        // "to" means something else: the file is cut off at that place.
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("cortado") << QByteArray(",\"setup\"") << QByteArray();
        QTest::newRow("lixo no fim") << QByteArray("\"version\":1}") << QByteArray("\"version\":1} x");
        QTest::newRow("outro formato") << QByteArray("lumaro-text-report") << QByteArray("outro");
        QTest::newRow("linha fora da página") << QByteArray("{\"a\":\"L\",\"b\":false,\"c\":1,\"l\":6,")
                                              << QByteArray("{\"a\":\"L\",\"b\":false,\"c\":1,\"l\":89,");
        // Valid JSON again: "pages" becomes a number, and the old list lives on under another
        // name.
        QTest::newRow("páginas sem lista") << QByteArray("\"pages\":[") << QByteArray("\"pages\":1,\"x\":[");
        // The added quote opens a string that never ends, so the reader reaches the end of the
        // file inside it.
        QTest::newRow("texto aberto") << QByteArray("\"version\":1}") << QByteArray("\"version\":\"1}");
    }
    void loadRefusesDamagedFiles()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        // 100 rows make two pages, so the errors placed at the end of the file are met after whole
        // pages have been read. A loader that shows pages as it goes would already have changed
        // the report.
        TextReport saved;
        printListReport(saved, paySpec(), numberedRows(100));
        const QString path = QDir(test::testTempDir()).filePath(QStringLiteral("danificado.rel"));
        saved.save(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        const qsizetype at = bytes.indexOf(from);
        // The patterns rely on the exact spelling and key order of a saved file. If the format
        // changes, the test stops here instead of loading an undamaged file.
        QVERIFY(at >= 0);
        bytes = to.isEmpty() ? bytes.left(at) : bytes.left(at) + to + bytes.mid(at + from.size());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();

        // The report that does the loading already shows something, one page with 3 rows, so the
        // test can tell whether the failed load touched it.
        TextReport shown;
        printListReport(shown, paySpec(), numberedRows(3));
        const QStringList before = shown.pageText(1);
        try {
            shown.load(path);
            QFAIL("a damaged file was loaded");
        } catch (const Error& e) {
            QVERIFY2(e.message().contains(QStringLiteral("não é um relatório")), qPrintable(e.message()));
        }
        QCOMPARE(shown.pageCount(), 1);
        QCOMPARE(shown.pageText(1), before);
    }

    // ---------------------------------------------------------------- PDF

    // Written straight as text in the PDF's Courier, or, with a letter outside its encoding (the
    // euro sign), drawn by the painter: either way the words sit where the grid puts them.
    void pdfReadsBackAsTheGrid_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::newRow("texto") << QString();
        QTest::newRow("fora da codificação") << QStringLiteral(" €");
    }
    void pdfReadsBackAsTheGrid()
    {
        QFETCH(QString, extra);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils is not installed");
        // Two pages with every pitch and alignment, no two texts overlapping in the dump.
        TextReport report(PageSetup::listReport(QStringLiteral("Conferência")));
        // The handler gives both pages a header with pitches and alignments side by side, and adds
        // the extra text in one place. A single letter outside the encoding is enough to ask for
        // the other way of writing the file.
        report.setNewPageHandler([extra](TextReport& r, int page) {
            r.printCentred(1, 48, TextStyle::strong(Pitch::Cpi12), QStringLiteral("Conferência do PDF"));
            r.printRight(1, 96, TextStyle::plain(Pitch::Cpi20), QStringLiteral("Página: %1 de &page&").arg(page));
            r.print(2, 1, TextStyle::plain(Pitch::Expanded), QStringLiteral("LARGO"));
            r.print(2, 30, TextStyle::strong(Pitch::Cpi10), QStringLiteral("DEZ cpi") + extra);
            r.printRight(2, 96, TextStyle::plain(Pitch::Cpi17), QStringLiteral("17 à direita"));
            r.print(3, 1,
                QStringLiteral("--------------------------------------------------------------------"
                               "----------------------------"));
        });
        report.open();
        for (int i = 0; i < 100; ++i) {
            const int line = 4 + i % 85;
            if (i == 85)
                report.newPage();
            report.print(line, 1, TextStyle::plain(Pitch::Cpi17), QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
            report.print(line, 8, TextStyle::plain(Pitch::Cpi17), QStringLiteral("NOME %1 SILVA").arg(i));
            report.printCentred(line, 48, TextStyle::plain(Pitch::Cpi12), QStringLiteral("centro%1").arg(i % 7));
            report.print(line, 66, TextStyle::plain(Pitch::Cpi20), QStringLiteral("vinte"));
            report.printRight(line, 96, TextStyle::strong(Pitch::Cpi17),
                QLocale(QLocale::Portuguese, QLocale::Brazil).toString(i * 1234.5, 'f', 2));
        }
        report.close();
        QCOMPARE(report.pageCount(), 2);

        const QString pdf = QDir(test::testTempDir()).filePath(QStringLiteral("conferencia.pdf"));
        report.exportPdf(pdf);
        const QString info = run(QStringLiteral("pdfinfo"), { pdf });
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))), qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("(A4)")), qPrintable(info));

        // 1. Per page, the lines pdftotext -layout reads have the dump's words in the dump's order.
        const QStringList layoutPages
            = run(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") })
                  .split(QLatin1Char('\f'));
        for (int p = 1; p <= 2; ++p) {
            QStringList fromPdf;
            for (const QString& l : layoutPages.at(p - 1).split(QLatin1Char('\n'))) {
                // simplified() reduces each stretch of blanks to one, because pdftotext chooses
                // its own spacing. This step compares words and their order; their places are
                // checked further down.
                if (!l.trimmed().isEmpty())
                    fromPdf << l.simplified();
            }
            QStringList fromDump;
            for (const QString& l : report.pageText(p)) {
                if (!l.trimmed().isEmpty())
                    fromDump << l.simplified();
            }
            QCOMPARE(fromPdf, fromDump);
        }

        // 2. Every word lies where the grid puts it: x and width from its column and pitch, the
        //    vertical middle inside its line. A4 (595 x 842 pt as written), margins 5 mm, the
        //    8 x 11 in grid shrunk to fit between the margins.
        const QList<PdfWord> words = pdfWords(pdf);
        const double mm = 72.0 / 25.4;
        const double scale = std::min(1.0, std::min((595.0 - 10 * mm) / (8 * 72.0), (842.0 - 10 * mm) / (11 * 72.0)));
        const double col = 6.0 * scale; // points per grid column
        const double line = 9.0 * scale; // points per line
        // Where a word should be, worked out from the report's runs: page and grid line, left edge
        // and width in points.
        struct Expected
        {
            int page;
            int line;
            double x, width;
            QString text;
        };
        QList<Expected> expected;
        for (int p = 1; p <= 2; ++p) {
            for (const TextRun& r : report.runs(p)) {
                // Width of one character in grid columns: 12 / 17 = 0.71 at 17 cpi and 12 / 5 =
                // 2.4 at 5 cpi.
                const double charCols = 12.0 / TextReport::pitchCpi(r.style.pitch, 12);
                static const QRegularExpression word(QStringLiteral("\\S+"));
                // pdftotext reports words, so runs are split at blanks too. In "NOME 3 SILVA" at
                // column 8, SILVA starts after 7 characters: 7 + 7 * 12 / 17 = 11.94 columns from
                // the edge of the grid, or about 84.7 pt from the edge of the paper with the
                // margin.
                for (auto it = word.globalMatch(r.text); it.hasNext();) {
                    const auto m = it.next();
                    expected.append({ p, r.line, 5 * mm + (report.runStart(r) + m.capturedStart() * charCols) * col,
                        m.capturedLength() * charCols * col, m.captured() });
                }
            }
        }
        QCOMPARE(words.size(), expected.size());
        QList<PdfWord> found = words;
        std::sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) {
            return a.page != b.page ? a.page < b.page : a.line != b.line ? a.line < b.line : a.x < b.x;
        });
        // The words come in pdftotext's order, so both lists are sorted by page, line and x and
        // then compared pair by pair. Boxes on one line can differ in height with the font, so
        // words count as being on the same line if their middles are no more than half a line
        // apart.
        std::sort(found.begin(), found.end(), [line](const PdfWord& a, const PdfWord& b) {
            if (a.page != b.page)
                return a.page < b.page;
            const double ya = (a.yMin + a.yMax) / 2, yb = (b.yMin + b.yMax) / 2;
            if (std::abs(ya - yb) > line / 2)
                return ya < yb;
            return a.xMin < b.xMin;
        });
        for (int i = 0; i < expected.size(); ++i) {
            const Expected& e = expected.at(i);
            const PdfWord& w = found.at(i);
            const QString where
                = QStringLiteral("page %1 line %2 \"%3\": pdf \"%4\" x %5..%6 y %7..%8, expected x %9 w %10")
                      .arg(e.page)
                      .arg(e.line)
                      .arg(e.text, w.text)
                      .arg(w.xMin)
                      .arg(w.xMax)
                      .arg(w.yMin)
                      .arg(w.yMax)
                      .arg(e.x)
                      .arg(e.width);
            // Checked first: if the texts do not match, the pair is not the same word and the
            // differences in position below would mean nothing.
            QVERIFY2(w.page == e.page && w.text == e.text, qPrintable(where));
            QVERIFY2(std::abs(w.xMin - e.x) < 0.1, qPrintable(where));
            QVERIFY2(std::abs((w.xMax - w.xMin) - e.width) < 0.1, qPrintable(where));
            const double middle = (w.yMin + w.yMax) / 2 - 5 * mm;
            QVERIFY2(middle > (e.line - 1) * line && middle < e.line * line, qPrintable(where));
        }
    }

    void printsAPageRangeOnAPrinter()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils is not installed");
        auto report = sampleReport();
        // A printer that writes to a PDF file, so the printing path runs without a device and its
        // result can be read back.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = QDir(test::testTempDir()).filePath(QStringLiteral("impressora.pdf"));
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        // With the full page the painter's origin is the corner of the paper instead of the
        // printable area, so it does not add the printer's margins to the report's own.
        printer.setFullPage(true);
        report->render(printer, 2, 2);
        QVERIFY(run(QStringLiteral("pdfinfo"), { pdf }).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
        const QString text = run(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
        // One page is printed, but its note still says "2 de 2": the total belongs to the report
        // and not to the range.
        QVERIFY2(text.contains(QStringLiteral("Pagina: 2 de 2")), qPrintable(text.left(400)));
        QVERIFY(text.contains(QStringLiteral("Total de Registros: 120")));
    }

    // ---------------------------------------------------------------- the preview

    void previewNavigatesSearchesExportsAndMails()
    {
        // One preview goes through its whole use, and the steps build on each other: the page,
        // zoom and search state left by one block is where the next one starts.
        auto report = sampleReport();
        QCOMPARE(report->pageCount(), 2);
        int mailed = 0;
        // The handler is called from within the button click, so the counter can be checked
        // straight after it.
        report->setSendMailHandler([&mailed](TextReport& r) {
            ++mailed;
            QCOMPARE(r.title(), QStringLiteral("Contas a Pagar"));
        });

        // The preview works on the report it is given and does not own it; the report has to
        // outlive the dialog.
        TfrmPreview preview(*report);
        preview.show();
        // Until the window is on screen the visibility and the widths checked below are not
        // settled.
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCOMPARE(preview.windowTitle(), QStringLiteral("Contas a Pagar"));
        auto* lblPagina = preview.findChild<QLabel*>(QStringLiteral("lblPagina"));
        // Looks a button up by its object name. A wrong name ends the run with that name in the
        // message, where a null pointer would crash without saying which button was meant.
        const auto button = [&preview](const char* name) {
            auto* b = preview.findChild<QToolButton*>(QLatin1String(name));
            if (!b)
                qFatal("no button %s", name);
            return b;
        };
        QCOMPARE(lblPagina->text(), QStringLiteral("Página 1 de 2"));
        QCOMPARE(preview.zoomPercent(), 100);
        QVERIFY(!button("btnAnterior")->isEnabled());
        QVERIFY(button("btnConfigurar")->isHidden()); // list reports hide the printer set-up
        for (const char* name : { "btnImprimir", "btnSalvar", "btnAbrir", "btnProcurar", "btnPdf", "btnEmail" })
            QVERIFY2(button(name)->isVisible(), name);

        // pages
        QTest::mouseClick(button("btnProxima"), Qt::LeftButton);
        QCOMPARE(preview.page(), 2);
        QCOMPARE(lblPagina->text(), QStringLiteral("Página 2 de 2"));
        QVERIFY(!button("btnProxima")->isEnabled());
        QVERIFY(!button("btnUltima")->isEnabled());
        QTest::mouseClick(button("btnPrimeira"), Qt::LeftButton);
        QCOMPARE(preview.page(), 1);
        QTest::mouseClick(button("btnUltima"), Qt::LeftButton);
        QCOMPARE(preview.page(), 2);
        QTest::mouseClick(button("btnAnterior"), Qt::LeftButton);
        QCOMPARE(preview.page(), 1);
        // The key goes to the dialog itself, so paging must work without the page area having the
        // focus.
        QTest::keyClick(&preview, Qt::Key_PageDown);
        QCOMPARE(preview.page(), 2);

        // zoom: the sheet grows with it
        auto* sheet = preview.findChild<QWidget*>(QStringLiteral("pagina"));
        const int width100 = sheet->width();
        QVERIFY(width100 > 700 && width100 < 900); // A4 at 96 dpi: 794 px
        QTest::mouseClick(button("btnZoomMais"), Qt::LeftButton);
        QCOMPARE(preview.zoomPercent(), 125);
        // Widths are whole pixels, so 1.25 times the width may be off by one after rounding.
        QVERIFY(std::abs(sheet->width() - width100 * 1.25) <= 1);
        // One click goes from 125 back to 100 and the second to 75.
        QTest::mouseClick(button("btnZoomMenos"), Qt::LeftButton);
        QTest::mouseClick(button("btnZoomMenos"), Qt::LeftButton);
        QCOMPARE(preview.zoomPercent(), 75);
        QTest::mouseClick(button("btnLargura"), Qt::LeftButton);
        auto* scroll = preview.findChild<QWidget*>(QStringLiteral("scrPaginas"));
        // Fitting to the width must fill the visible area: not wider than it, and with less than
        // 60 pixels left over.
        QVERIFY(sheet->width() <= scroll->width() && sheet->width() > scroll->width() - 60);

        // search: typed in the box, found on page 2 from page 1, then not found at all
        ScriptedPrompt prompt;
        QTest::mouseClick(button("btnPrimeira"), Qt::LeftButton);
        QCOMPARE(preview.page(), 1);
        auto* edtProcurar = preview.findChild<QLineEdit*>(QStringLiteral("edtProcurar"));
        // Typed in lower case while the report has "Total de Registros", so the search must ignore
        // case. The totals are on page 2, which shows that it goes on beyond the current page.
        QTest::keyClicks(edtProcurar, QStringLiteral("total de registros"));
        QTest::mouseClick(button("btnProcurar"), Qt::LeftButton);
        QCOMPARE(preview.page(), 2);
        QCOMPARE(prompt.shown().size(), 0);
        // another text is looked for from the top of the page shown; the same text again goes
        // on from its last match, round to the first page
        QVERIFY(preview.findText(QStringLiteral("Impresso por")));
        QCOMPARE(preview.page(), 2);
        // A different spelling in case still counts as the same text, so the search continues
        // after the match on page 2. It finds nothing more there, starts over and stops at the
        // header of page 1.
        QVERIFY(preview.findText(QStringLiteral("impresso POR")));
        QCOMPARE(preview.page(), 1);
        QVERIFY(preview.findText(QStringLiteral("Impresso por")));
        QCOMPARE(preview.page(), 2);
        edtProcurar->setText(QStringLiteral("TEXTO QUE NAO HA"));
        // The answer is queued before the click, because the message appears and is answered while
        // the click is being handled. pending() at 0 then shows that the message really came.
        prompt.ok(QStringLiteral("não encontrado"));
        QTest::mouseClick(button("btnProcurar"), Qt::LeftButton);
        QCOMPARE(prompt.pending(), 0);

        // PDF through the save dialog; the suffix is added
        const QString pdf = QDir(test::testTempDir()).filePath(QStringLiteral("preview"));
        // The scripted answer is a path without a suffix. The next checks look at what the dialog
        // had offered, the report's title plus ".pdf", and at the name the file got in the end.
        prompt.file(pdf);
        QTest::mouseClick(button("btnPdf"), Qt::LeftButton);
        QCOMPARE(prompt.last().kind, Prompt::Kind::SaveFile);
        QVERIFY(prompt.last().value.endsWith(QStringLiteral("Contas a Pagar.pdf")));
        QVERIFY(QFile::exists(pdf + QStringLiteral(".pdf")));
        if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QVERIFY(run(QStringLiteral("pdfinfo"), { pdf + QStringLiteral(".pdf") })
                        .contains(QStringLiteral("Pages:           2")));
        prompt.file(QString()); // cancelled: nothing happens
        QTest::mouseClick(button("btnPdf"), Qt::LeftButton);

        // e-mail raises the report's hook
        QTest::mouseClick(button("btnEmail"), Qt::LeftButton);
        QCOMPARE(mailed, 1);

        // save, then load: the loaded report is shown (same pages), and cannot be mailed
        const QString saved = QDir(test::testTempDir()).filePath(QStringLiteral("relatorio.lrp"));
        prompt.file(saved);
        QTest::mouseClick(button("btnSalvar"), Qt::LeftButton);
        QVERIFY(QFile::exists(saved));
        prompt.file(saved);
        QTest::mouseClick(button("btnAbrir"), Qt::LeftButton);
        // Loading puts a second report in front of the preview and leaves the caller's untouched,
        // which is why the pages can be compared with it below.
        QVERIFY(&preview.shownReport() != report.get());
        QCOMPARE(preview.page(), 1);
        QCOMPARE(preview.pageCount(), 2);
        for (int p = 1; p <= 2; ++p)
            QCOMPARE(preview.shownReport().pageText(p), report->pageText(p));
        QCOMPARE(preview.shownReport().runs(1).constFirst().style, report->runs(1).constFirst().style);
        // The mail handler belongs to the original report object and is not part of the saved
        // file, so the loaded report has none and its button goes away.
        QVERIFY(button("btnEmail")->isHidden());
        // a file that is not a report is refused with a message; the shown report stays
        const QString bogus = QDir(test::testTempDir()).filePath(QStringLiteral("bogus.lrp"));
        QFile f(bogus);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"format\": \"outro\"}");
        f.close();
        // Two answers in the order they are needed: the file to open, then the OK to the message
        // about it.
        prompt.file(bogus).ok(QStringLiteral("não é um relatório"));
        QTest::mouseClick(button("btnAbrir"), Qt::LeftButton);
        QCOMPARE(preview.pageCount(), 2);
        QCOMPARE(prompt.pending(), 0);

        preview.accept();
    }

    // LUMARO_PREVIEW_PNG=/tmp/preview.png: a picture of the preview showing the sample report.
    void previewPicture()
    {
        // A tool for looking at the dialog rather than a check of it, so it is skipped unless the
        // variable names an image file. The picture format follows from the suffix of that name.
        const QString shot = qEnvironmentVariable("LUMARO_PREVIEW_PNG");
        if (shot.isEmpty())
            QSKIP("LUMARO_PREVIEW_PNG not set");
        auto report = sampleReport();
        // An empty handler is enough to make the e-mail button appear in the picture.
        report->setSendMailHandler([](TextReport&) {});
        TfrmPreview preview(*report);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QVERIFY(preview.grab().save(shot));
        preview.setZoomPercent(250);
        // The second picture goes next to the first: /tmp/preview.png.zoom.png for the example
        // above.
        QVERIFY(preview.grab().save(shot + QStringLiteral(".zoom.png")));
    }

    void previewWithoutMailAndThePresenter()
    {
        // A document setup with 33 lines, the counterpart to the list reports: the preview offers
        // the printer set-up, and without a mail handler it hides the e-mail button.
        TextReport report(PageSetup::document(QStringLiteral("Autorização de Pagamento"), 33));
        report.open();
        report.printCentred(1, 46, TextStyle::strong(Pitch::Cpi10), QStringLiteral("AUTORIZAÇÃO DE PAGAMENTO"));
        report.close();
        {
            TfrmPreview preview(report);
            preview.show();
            QVERIFY(preview.findChild<QToolButton*>(QStringLiteral("btnEmail"))->isHidden());
            QVERIFY(!preview.findChild<QToolButton*>(QStringLiteral("btnConfigurar"))->isHidden());
            QCOMPARE(preview.findChild<QLabel*>(QStringLiteral("lblPagina"))->text(), QStringLiteral("Página 1 de 1"));
        }
        // the program's "close shows the preview" step goes through the presenter
        const TextReport* shown = nullptr;
        // The presenter notes the address of the report, so the check shows that the same object
        // is passed on and not a copy. It writes to a local variable, and cleanup() removes it
        // after the test.
        setPreviewPresenter([&shown](TextReport& r, QWidget*) { shown = &r; });
        showPreview(report);
        QCOMPARE(shown, &report);
    }
};

// Supplies main() with the application object that the widgets of the preview need. The test class
// is declared in this .cpp, so the code moc generates for it has to be included at the end.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
