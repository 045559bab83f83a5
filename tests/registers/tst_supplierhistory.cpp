// The supplier register's payables history: open and paid titles with their days, the figures of
// the credit analysis (titles without an account left out, overdue meaning due before today) and
// the printed analysis against its golden page text.
#include "ScriptedPrompt.h"
#include "TestDb.h"
#include "Widgets.h"

#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
#include "data/Dataset.h"
#include "printing/TextReport.h"
#include "registers/SupplierHistoryTab.h"
#include "reports/ReportPreview.h"
#include "widgets/GridView.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

using namespace lumaro;
using test::ScriptedPrompt;

namespace {

// Every expected day count in this suite follows from this fixed date: a title due 2026-03-10 is
// 10 days late and one due 2026-03-21 is at -1. Moving it means recalculating the expected rows
// and rewriting the golden pages.
const QDateTime kNow(QDate(2026, 3, 20), QTime(9, 0, 0));

// Returns the stored page as lines. A file that can't be opened comes back as a single line naming
// its path, so the caller's comparison fails instead of running against an empty page.
QStringList goldenLines(const QString& name, const QStringList& actual)
{
    const QString path = test::sourcePath(QStringLiteral("tests/registers/data/") + name);
    QFile file(path);
    // With the variable set, even to an empty value, the current output replaces the golden file
    // first and is then read back, so the comparison can't detect a change in that run.
    if (qEnvironmentVariableIsSet("LUMARO_GOLDEN_WRITE") && file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write((actual.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        // The same QFile is opened again for reading below, which fails while it is still open.
        file.close();
    }
    if (!file.open(QIODevice::ReadOnly))
        return { QStringLiteral("missing ") + path };
    QStringList expected = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The newline at the end of the file yields one extra empty element: "a\nb\n" splits into "a",
    // "b" and "". Only that one is dropped, so blank lines ending the page itself survive.
    if (!expected.isEmpty() && expected.last().isEmpty())
        expected.removeLast();
    return expected;
}

} // namespace

// Qt Test runs the private slots in declaration order and calls a test once per row of its _data
// slot. They all share the database filled in initTestCase, so rows one test inserts stay there
// for the later ones.
class TestSupplierHistory : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }

private slots:
    // Runs once before the tests. The order matters: the fresh database needs its schema before
    // the inserts, and the clock is pinned before a tab calculates days.
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("supplierhistory"));
        runSchemaUpgrade(db());
        Session::setClock([] { return kNow; });
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor) VALUES (30, 'MALHARIA D''OESTE'), "
                                    "(31, 'SEM TITULOS LTDA')"));
        db().execute(QStringLiteral("INSERT INTO cadcontagerencial (codconta, descricao) VALUES (1, 'MERCADORIAS'), "
                                    "(2, 'FRETES E CARRETOS')"));
        // Supplier 30 has five titles that count and one whose account 999 isn't in
        // cadcontagerencial. Supplier 31 has only a title with a NULL account, so both ways of
        // lacking an account are covered.
        db().execute(QStringLiteral(
            "INSERT INTO contaspagar (tipo, codfornec, codconta, dtlancamento, dtvencimento, dtpagamento, valor, historico) VALUES "
            "('A', 30, 1, '2026-02-19', '2026-03-19', NULL, 100.00, 'NF 10 1/3'),"        // due yesterday: 1 day late
            "('A', 30, 1, '2026-02-21', '2026-03-21', NULL, 200.00, 'NF 10 2/3'),"        // due tomorrow
            "('A', 30, 2, '2026-02-10', '2026-03-10', NULL, 50.00, 'FRETE'),"             // 10 days late
            "('A', 30, 1, '2026-01-10', '2026-02-10', '2026-02-13', 300.00, 'NF 8'),"     // paid 3 days late
            "('A', 30, 1, '2026-02-01', '2026-03-01', '2026-02-27', 400.00, 'NF 9'),"     // paid early
            "('A', 30, 999, '2025-12-01', '2026-01-01', NULL, 9999.00, 'SEM CONTA'),"    // no account: nowhere
            "('A', 31, NULL, '2026-01-01', '2026-01-05', NULL, 10.00, 'SEM CONTA')"));
    }

    // Days from the due date (negative before it), the figures with empty ones for kinds without a
    // title, the title without an account counted nowhere.
    void figures_data()
    {
        QTest::addColumn<qint64>("supplier");
        QTest::addColumn<QList<int>>("openDays");
        QTest::addColumn<QList<int>>("paidDays");
        QTest::addColumn<QStringList>("figures");
        // The open titles come in order of due date, hence 10, 1, -1. The figures are the total
        // (350 + 700), open (100 + 200 + 50), paid (300 + 400), overdue (100 + 50), the most days
        // late and the number overdue.
        QTest::newRow("com títulos") << qint64(30) << QList<int> { 10, 1, -1 } << QList<int> { 3, -2 }
                                     << QStringList { "1.050,00", "350,00", "700,00", "150,00", "10", "2" };
        // This supplier does have a title in the table, but without an account, so both grids stay
        // empty and the figures are empty strings rather than zeros.
        QTest::newRow("sem títulos") << qint64(31) << QList<int> {} << QList<int> {}
                                     << QStringList { "", "", "", "", "", "" };
    }
    void figures()
    {
        QFETCH(qint64, supplier);
        QFETCH(QList<int>, openDays);
        QFETCH(QList<int>, paidDays);
        QFETCH(QStringList, figures);
        SupplierHistoryTab tab;
        tab.load(supplier);
        // Reads column 2 through the edit role to get the number rather than its formatted text.
        // The length of the list also checks the number of rows.
        const auto days = [](GridView* grid) {
            QList<int> values;
            for (int row = 0; row < grid->model()->rowCount(); ++row)
                values << grid->model()->index(row, 2).data(Qt::EditRole).toInt();
            return values;
        };
        QCOMPARE(days(test::child<GridView>(tab, "dbgEmAberto")), openDays);
        QCOMPARE(days(test::child<GridView>(tab, "dbgQuitado")), paidDays);
        QCOMPARE(tab.figures(), figures);
        QStringList shown;
        // The labels lblFigura0 to lblFigura5 must show the values in the same order as figures()
        // returns them.
        for (int i = 0; i < 6; ++i)
            shown << test::child<QLabel>(tab, QString(QStringLiteral("lblFigura%1").arg(i)).toLatin1())->text();
        QCOMPARE(shown, figures);
    }

    // The analysis with and without the paid titles; titles due today or before in red; a supplier
    // without titles prints only the summary, with zeros.
    void analysis_data()
    {
        QTest::addColumn<qint64>("supplier");
        QTest::addColumn<bool>("onlyOpen");
        QTest::addColumn<QString>("golden");
        QTest::newRow("completa") << qint64(30) << false << "analise_credito.txt";
        QTest::newRow("só em aberto") << qint64(30) << true << "analise_credito_aberto.txt";
        QTest::newRow("sem títulos") << qint64(31) << false << "analise_credito_vazia.txt";
    }
    void analysis()
    {
        QFETCH(qint64, supplier);
        QFETCH(bool, onlyOpen);
        QFETCH(QString, golden);
        ScriptedPrompt prompt;
        // The answer has to be queued before the click, which raises the question. Yes limits the
        // analysis to the open titles.
        prompt.answer(onlyOpen ? Prompt::Button::Yes : Prompt::Button::No, QStringLiteral("Imprimir somente os títulos em aberto?"));
        SupplierHistoryTab tab;
        tab.load(supplier);
        QList<QStringList> pages;
        QList<TextRun> runs;
        // Receives the report in place of the preview window. A QCOMPARE failing in here leaves
        // only the lambda, with pages still empty, so the page count check below fails too.
        setPreviewPresenter([&](TextReport& report, QWidget*) {
            QCOMPARE(report.title(), QStringLiteral("Análise de Crédito do Fornecedor"));
            for (int p = 1; p <= report.pageCount(); ++p)
                pages << report.pageText(p);
            runs = report.runs(1);
            // Replacing happens on a copy, because golden is captured by reference and is still
            // needed with its .txt name for the comparison below.
            if (const QString dir = qEnvironmentVariable("LUMARO_SCREENSHOTS"); !dir.isEmpty())
                report.exportPdf(dir + QStringLiteral("/") + QString(golden).replace(QStringLiteral(".txt"), QStringLiteral(".pdf")));
        });
        // The presenter refers to locals of this test and a failed QCOMPARE returns early, so the
        // guard removes it on every way out.
        const auto restore = qScopeGuard([] { setPreviewPresenter({}); });
        test::child<QPushButton>(tab, "btnImprimirAnalise")->click();
        QCOMPARE(prompt.pending(), 0);
        // Comes before first(), which must not be called on an empty list.
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.first(), goldenLines(golden, pages.first()));
        // Red: every run on the lines of the titles due yesterday (1) and ten days ago (10).
        QSet<int> redLines;
        for (const TextRun& run : runs) {
            if (run.style.colour == QColor(Qt::red))
                redLines << run.line;
        }
        // The same two lines are expected with and without the paid titles. The parentheses keep
        // the comma in the braces from splitting the macro's arguments.
        QCOMPARE(redLines, supplier == 30 ? (QSet<int> { 11, 12 }) : QSet<int> {});
    }

    // Overdue is due before today: an open title due today is 0 days late and counts in no overdue
    // figure, on the tab or in the printed summary; one due yesterday is 1 day late and counts.
    void overdueFromTheDayAfter_data()
    {
        QTest::addColumn<qint64>("supplier");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<int>("days");
        QTest::addColumn<QStringList>("figures");
        QTest::addColumn<QString>("printedOverdue");
        QTest::addColumn<QString>("printedCount");
        const QDate today = kNow.date();
        // Each row has its own supplier because its title stays in the shared database. Where the
        // tab leaves the overdue figures empty, the print shows "0,00" and "00".
        QTest::newRow("vence hoje") << qint64(32) << today << 0
                                    << QStringList { "70,00", "70,00", "", "", "0", "" } << "0,00" << "00";
        QTest::newRow("venceu ontem") << qint64(33) << today.addDays(-1) << 1
                                      << QStringList { "70,00", "70,00", "", "70,00", "1", "1" } << "70,00" << "01";
    }
    void overdueFromTheDayAfter()
    {
        QFETCH(qint64, supplier);
        QFETCH(QDate, due);
        QFETCH(int, days);
        QFETCH(QStringList, figures);
        QFETCH(QString, printedOverdue);
        QFETCH(QString, printedCount);
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor) VALUES (?, 'VENCIMENTOS LTDA')"),
            { supplier });
        db().execute(QStringLiteral("INSERT INTO contaspagar (tipo, codfornec, codconta, dtlancamento, dtvencimento, "
                                    "dtpagamento, valor, historico) VALUES ('A', ?, 1, '2026-02-20', ?, NULL, 70.00, 'NF 12')"),
            { supplier, due });

        SupplierHistoryTab tab;
        tab.load(supplier);
        auto* open = test::child<GridView>(tab, "dbgEmAberto");
        // Must precede the day check: a missing row would read as 0, which is just what the title
        // due today expects.
        QCOMPARE(open->model()->rowCount(), 1);
        QCOMPARE(open->model()->index(0, 2).data(Qt::EditRole).toInt(), days);
        QCOMPARE(tab.figures(), figures);

        ScriptedPrompt prompt;
        prompt.answer(Prompt::Button::No, QStringLiteral("Imprimir somente os títulos em aberto?"));
        QStringList page;
        setPreviewPresenter([&](TextReport& report, QWidget*) { page = report.pageText(1); });
        const auto restore = qScopeGuard([] { setPreviewPresenter({}); });
        test::child<QPushButton>(tab, "btnImprimirAnalise")->click();
        QCOMPARE(prompt.pending(), 0);
        const QString text = page.join(QLatin1Char('\n'));
        // Returns the first word after the caption, so "Total em Atraso.:   70,00" gives "70,00".
        // The caption is escaped because its dots would otherwise match any character. A caption
        // that isn't found gives a text naming it, which then appears in the failed comparison.
        const auto figureAfter = [&text](const QString& caption) {
            const QRegularExpressionMatch m
                = QRegularExpression(QRegularExpression::escape(caption) + QStringLiteral("\\s+(\\S+)")).match(text);
            return m.hasMatch() ? m.captured(1) : QStringLiteral("(sem \"%1\")").arg(caption);
        };
        QCOMPARE(figureAfter(QStringLiteral("Total em Atraso.:")), printedOverdue);
        QCOMPARE(figureAfter(QStringLiteral("Qtde. Atrasados.:")), printedCount);
    }

    // Printing before any supplier was loaded says so and shows nothing.
    void printWithoutSupplier()
    {
        ScriptedPrompt prompt;
        // Queues the expected message. The pending count of 0 at the end shows that it really
        // appeared, while the flag shows that no report reached the presenter.
        prompt.ok(QStringLiteral("Carregue um fornecedor"));
        bool shown = false;
        setPreviewPresenter([&](TextReport&, QWidget*) { shown = true; });
        const auto restore = qScopeGuard([] { setPreviewPresenter({}); });
        SupplierHistoryTab tab;
        test::child<QPushButton>(tab, "btnImprimirAnalise")->click();
        QVERIFY(!shown);
        QCOMPARE(prompt.pending(), 0);
    }
};

// Supplies main() with the application object the widgets need. The .moc include follows because
// the Q_OBJECT class is declared in this source file rather than in a header.
QTEST_MAIN(TestSupplierHistory)
#include "tst_supplierhistory.moc"
