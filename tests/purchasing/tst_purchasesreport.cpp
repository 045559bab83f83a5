// The purchases report (Relatório de Compras): the entries of a period with their supplier and
// customer, the literal customer search and the total of what is listed, the printed list against
// its golden page text, and "Excluir Lançamento" (asked, one transaction, postings taken back,
// refused over a settled title).
#include "ScriptedPrompt.h"
#include "TestDb.h"
#include "Widgets.h"

#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
#include "data/Dataset.h"
#include "purchases/PurchaseEntryStore.h"
#include "printing/PurchasesReport.h"
#include "printing/TextReport.h"
#include "purchasing/TfrmRelatorioCompras.h"
#include "reports/ReportPreview.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>

using namespace lumaro;
using test::child;
using test::ScriptedPrompt;

namespace {

// The session's clock is fixed to this moment, so the form's default period is 1 to 20 March 2026
// on whatever day the tests run.
const QDateTime kNow(QDate(2026, 3, 20), QTime(10, 0, 0));
// Bound as the ChaveNFe of entry 1; the other entries inserted in initTestCase() have none.
const QString kKey = QStringLiteral("35260312345678000190550010000010011000010010");

// setText() alone leaves the date typed but not taken, a state printedReport() uses on purpose.
// commit() makes the form take it, so the list is read for the new period before this returns.
void typeDate(QWidget& form, const char* name, const QString& text)
{
    auto* date = child<DateBox>(form, name);
    date->setText(text);
    date->commit();
}

// Reads the rows loaded so far, in list order. A list longer than its window has to be fetched to
// the end first.
QStringList column(const Dataset& list, const QString& field)
{
    QStringList values;
    for (int row = 0; row < list.recordCount(); ++row)
        values << list.value(row, field).toString();
    return values;
}

// Catches the preview: the pages of the last report shown, trailing blanks and lines dropped.
struct PreviewCatcher
{
    // Replaced with each report shown, so a test that prints twice reads the second one.
    QList<QStringList> pages;
    QString title;
    PreviewCatcher()
    {
        // The presenter stands in for the preview window and keeps a pointer to this object. The
        // catcher must therefore stay where it was built and exist before the form prints.
        setPreviewPresenter([this](TextReport& report, QWidget*) {
            // With LUMARO_SCREENSHOTS set to a directory, the report is also saved there as a PDF
            // to look at; the checks do not depend on it.
            if (const QString dir = qEnvironmentVariable("LUMARO_SCREENSHOTS"); !dir.isEmpty())
                report.exportPdf(dir + QStringLiteral("/relacao_compras.pdf"));
            pages.clear();
            // Pages are numbered from 1, while the list they go into counts from 0.
            for (int p = 1; p <= report.pageCount(); ++p) {
                QStringList lines;
                // The line is a copy, so trimming it leaves the report's own text alone. Blanks at
                // the end are padding and would make the golden file hard to edit and compare.
                for (QString line : report.pageText(p)) {
                    while (line.endsWith(QLatin1Char(' ')))
                        line.chop(1);
                    lines << line;
                }
                while (!lines.isEmpty() && lines.last().isEmpty())
                    lines.removeLast();
                pages << lines;
            }
            title = report.title();
        });
    }
    // An empty function takes the presenter away again; left installed, it would write into a
    // destroyed object at the next preview.
    ~PreviewCatcher() { setPreviewPresenter({}); }
};

} // namespace

// The entries inserted in initTestCase() are shared, and the lists and totals expected in list()
// and printedReport() depend on them. Tests that need entries of their own date them outside
// February and March 2026 and remove them afterwards. Each test builds a new form, so dates and
// searches do not carry over.
class TestPurchasesReport : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }

    // Products, the entry's rows and every title of its invoice number, as one text.
    QString snapshot(qint64 entry, int invoice)
    {
        // Built as one text so that a single comparison before and after a removal covers stock,
        // quota, rows and titles, and a failure shows what differs. All products are listed, not
        // just the entry's, which also catches a posting taken back from the wrong one.
        QStringList s;
        QSqlQuery q = db().run(QStringLiteral("select codprod, qtestoque, quota from cadprod order by codprod"));
        while (q.next())
            s << QStringLiteral("prod %1: %2/%3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        // A table name cannot be a bound parameter, so it is put into the statement from this
        // fixed list; the entry number is bound.
        for (const char* table : { "nfentradas", "nfentradasitens", "itensnfe" })
            s << QStringLiteral("%1: %2").arg(QLatin1String(table)).arg(
                db().scalar(QStringLiteral("select count(*) from %1 where numtransent = ?").arg(QLatin1String(table)),
                      { entry })
                    .toInt());
        // Found by invoice number alone, so another supplier's title with the same number is
        // included and its survival can be checked. An open title has no payment date and its line
        // ends in a blank.
        q = db().run(QStringLiteral("select codfornec, tipo, valor, dtpagamento from contaspagar where numnota = ? "
                                    "order by coddebito"),
            { invoice });
        while (q.next())
            s << QStringLiteral("título %1 %2 %3 %4")
                     .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
        return s.join(QLatin1Char('\n'));
    }

private slots:
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("purchasesreport"));
        runSchemaUpgrade(db());
        // Set before any form is built, because a new form takes its opening period from the
        // clock.
        Session::setClock([] { return kNow; });
        Session::login().userName = QStringLiteral("MARIA");
        Session::login().userCode = QStringLiteral("7");
        Session::login().branchName = QStringLiteral("MATRIZ");
        Session::login().branchCode = QStringLiteral("1");
        db().execute(QStringLiteral("INSERT INTO cadempresa (codempresa, fantasia, cnpj) VALUES "
                                    "(1, 'LUMARO MAGAZINE', '12.345.678/0001-90')"));
        // An apostrophe, a percent sign and an underscore, each in one customer only, so a search
        // for the bare character must find exactly that one.
        db().execute(QStringLiteral("INSERT INTO cadcliente (codcli, cliente) VALUES (1, 'ANA MARIA MODAS'), "
                                    "(2, 'D''ÁVILA MODAS'), (3, '50% OFF LTDA'), (4, 'BAZAR_CENTRAL')"));
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor) VALUES "
                                    "(10, 'CONFECÇÕES SERRA DA MANTIQUEIRA INDÚSTRIA E COMÉRCIO LTDA'), (20, 'MALHAS SUL')"));
        // Entries 5, 6 and 7 fall in March but have no customer number, an unknown customer and an
        // unknown supplier, so the list leaves them out. What remains of March is 1500.50 + 10.50
        // + 250.25 + 99.99 = 1861.24. Entry 8 joins only when the period starts in February.
        db().execute(
            QStringLiteral(
                "INSERT INTO nfentradas (numtransent, dtentrada, dtemissao, numnota, codfornec, codcli, vltotalnf, "
                "vlitens, cfop, ChaveNFe, tipo) VALUES "
                "(1, '2026-03-02', '2026-02-27', 1001, 10, 1, 1500.50, 1400.00, '6102', ?, 'AB'),"
                "(2, '2026-03-05', '2026-03-04', 2002, 20, 2, 10.50, 10.50, '5102', NULL, 'AB'),"
                "(3, '2026-03-10', '2026-03-09', 1003, 10, 3, 250.25, 200.00, '6102', NULL, 'AB'),"
                "(4, '2026-03-20', '2026-03-18', 2004, 20, 4, 99.99, 99.99, '5102', NULL, 'AB'),"
                "(5, '2026-03-06', NULL, NULL, 10, NULL, 5000.00, 0, NULL, NULL, 'AB')," // opened, never saved
                "(6, '2026-03-07', '2026-03-07', 1006, 10, 99, 700.00, 700.00, '6102', NULL, 'AB')," // no customer
                "(7, '2026-03-08', '2026-03-08', 9007, 99, 1, 800.00, 800.00, '6102', NULL, 'AB')," // supplier gone
                "(8, '2026-02-15', '2026-02-10', 2008, 20, 1, 77.00, 70.00, '5102', NULL, 'AB')"), // February
            { kKey });
    }

    // The entries of the period with customer and supplier, narrowed by the customer search
    // (literal: % _ ' are letters); the total is the sum of exactly the listed rows.
    void list_data()
    {
        // An empty "from" keeps the form's own start date, and an empty "search" types nothing.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("customers");
        QTest::addColumn<QString>("total");
        // In list order, which the comparison keeps: entries 1, 2, 3 and 4.
        const QStringList march { "ANA MARIA MODAS", "D'ÁVILA MODAS", "50% OFF LTDA", "BAZAR_CENTRAL" };
        QTest::newRow("o mês") << "" << "" << march << "1.861,24";
        // Entry 8 has the highest number of them but the earliest date and comes first, so the
        // list goes by entry date. Its 77.00 takes the total to 1.938,24.
        QTest::newRow("desde fevereiro") << "01/02/2026" << "" << (QStringList { "ANA MARIA MODAS" } + march)
                                         << "1.938,24";
        // Typed in lower case, it finds both entries of ANA MARIA MODAS, one in each month:
        // 1500.50 + 77.00 = 1577.50.
        QTest::newRow("ana") << "01/02/2026" << "ana" << QStringList { "ANA MARIA MODAS", "ANA MARIA MODAS" }
                             << "1.577,50";
        QTest::newRow("apóstrofo") << "" << "D'Á" << QStringList { "D'ÁVILA MODAS" } << "10,50";
        // As a wildcard this would list all four customers, and so would the underscore below,
        // which stands for any one character.
        QTest::newRow("%") << "" << "%" << QStringList { "50% OFF LTDA" } << "250,25";
        QTest::newRow("_") << "" << "_" << QStringList { "BAZAR_CENTRAL" } << "99,99";
        QTest::newRow("nenhum") << "" << "ZZZ" << QStringList {} << "0,00";
    }
    // Checks the total three ways: the form's text, its label and a separate sum by the server.
    // Then it clears the search to see the list and the total grow back together.
    void list()
    {
        QFETCH(QString, from);
        QFETCH(QString, search);
        QFETCH(QStringList, customers);
        QFETCH(QString, total);
        ScriptedPrompt prompt;
        TfrmRelatorioCompras form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Relatório de Compras - MATRIZ"));
        // The first day of the clock's month, up to the clock's own day.
        QCOMPARE(child<DateBox>(form, "dtpInicio")->date(), QDate(2026, 3, 1));
        QCOMPARE(child<DateBox>(form, "dtpFim")->date(), kNow.date());
        if (!from.isEmpty())
            typeDate(form, "dtpInicio", from);
        QTest::keyClicks(child<QLineEdit>(form, "edtBusca"), search);
        QCOMPARE(column(*form.list(), QStringLiteral("cliente")), customers);
        QCOMPARE(form.totalText(), total);
        QCOMPARE(child<QLabel>(form, "lblTotal")->text(), total);

        // The same rows summed by the server, without the window's statement.
        QStringList entries = column(*form.list(), QStringLiteral("numtransent"));
        // Keeps the IN list from being empty when nothing was found, which would be a syntax
        // error. No entry has the number 0, so the sum is not affected.
        entries << QStringLiteral("0");
        // Reads the header table alone. If the form's joins repeated an entry, its total would
        // differ from this one.
        const double sum = db().scalar(QStringLiteral("select coalesce(sum(vltotalnf), 0) from nfentradas "
                                                      "where numtransent in (%1)")
                                           .arg(entries.join(QLatin1Char(','))))
                               .toDouble();
        QCOMPARE(formatMoney(sum), total);

        // Clearing the search lists the whole period again, with its total.
        if (!search.isEmpty()) {
            child<QLineEdit>(form, "edtBusca")->clear();
            // Each search in the data finds fewer entries than its period holds, so clearing it
            // must bring rows back, and the total must change with them.
            QVERIFY(form.list()->recordCount() > customers.size());
            QVERIFY(form.totalText() != total);
        }
        QCOMPARE(prompt.shown().size(), 0);
    }

    // The printed list against its golden page text (tests/purchasing/data; LUMARO_GOLDEN_WRITE=1
    // writes it anew): two suppliers, a customer with an apostrophe, accents printed plain.
    void printedReport()
    {
        ScriptedPrompt prompt;
        PreviewCatcher preview;
        TfrmRelatorioCompras form;
        // Typed and not yet taken: printing takes it, so the list and the period line agree.
        child<DateBox>(form, "dtpInicio")->setText(QStringLiteral("01/02/2026"));
        // The date box has not been committed, so the key has to make the form take the typed date
        // before it reads the list to print.
        QTest::keyClick(&form, Qt::Key_F3);
        QCOMPARE(prompt.shown().size(), 0);
        QCOMPARE(preview.title, QStringLiteral("Relação de Compras"));
        QCOMPARE(preview.pages.size(), 1);
        // The four March entries and the one of February. With the old start date there would be
        // four.
        QCOMPARE(form.list()->recordCount(), 5);

        const QString path = test::sourcePath(QStringLiteral("tests/purchasing/data/relacao_compras.txt"));
        QFile file(path);
        // In this mode the page is written first and then read back by the code below, so the run
        // renews the golden file rather than testing against it.
        if (qEnvironmentVariableIsSet("LUMARO_GOLDEN_WRITE")) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The text ends in a newline, and splitting it on reading gives one empty string too
            // many at the end; the removeLast() below drops it.
            file.write((preview.pages.first().join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
            file.close();
        }
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        QStringList expected = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        expected.removeLast();
        QCOMPARE(preview.pages.first(), expected);

        test::saveScreenshot(form, QStringLiteral("TfrmRelatorioCompras"));
        form.resize(960, 460);
        // The resize reaches the layout through events, so they are processed before the second
        // picture is taken.
        QCoreApplication::processEvents();
        test::saveScreenshot(form, QStringLiteral("TfrmRelatorioCompras-menor"));
    }

    // An entry's three lines never part: 27 a page, the 28th and the totals on page 2.
    void pageBreak()
    {
        // Rows made up in memory, so the page layout is tested without the database or the window.
        // The count is one more than a page holds.
        ListRows rows;
        rows.count = 28;
        // Asked for by row, from 0, and by field name. The invoice number is 100 + row, so the
        // 27th entry shows 126 and the 28th shows 127. Other fields are null and must print as
        // blanks without upsetting the lines.
        rows.value = [](int row, const QString& field) -> QVariant {
            if (field == QLatin1String("vltotalnf"))
                return 10.0;
            if (field == QLatin1String("numnota"))
                return 100 + row;
            return QVariant();
        };
        ListReportSpec layout = purchaselist::reportLayout(QStringLiteral("Relatório de Compras"), QString());
        layout.userName = QStringLiteral("MARIA");
        TextReport report(PageSetup::listReport(purchaselist::kReportTitle));
        purchaselist::printReport(report, layout, rows);
        QCOMPARE(report.pageCount(), 2);
        const QStringList first = report.pageText(1);
        const QStringList second = report.pageText(2);
        QCOMPARE(first.at(83).mid(18, 3), QStringLiteral("126")); // line 84: the 27th entry
        QCOMPARE(first.at(85), QString(96, QLatin1Char('-'))); // its rule line, 86
        QVERIFY(first.at(86).trimmed().isEmpty() && first.at(87).trimmed().isEmpty());
        QCOMPARE(second.at(5).mid(18, 3), QStringLiteral("127")); // line 6
        QVERIFY(second.at(8).startsWith(QStringLiteral("Total de Registros: 28"))); // line 9
        QVERIFY(second.at(8).trimmed().endsWith(QStringLiteral("280,00")));
    }

    // "Excluir Lançamento" on the entry under the cursor: asked with "Não" as default; Yes takes
    // back the stock and quota its save posted and removes its items, header and titles (not the
    // titles of another supplier's invoice with the same number); No changes nothing; a settled
    // title refuses the whole removal, naming the title.
    void deleteEntry_data()
    {
        QTest::addColumn<int>("invoice");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("settled");
        // Each case has its own invoice number, since titles are looked up and cleaned up by that
        // number.
        QTest::newRow("sim") << 7001 << true << false;
        QTest::newRow("não") << 7002 << false << false;
        QTest::newRow("título baixado") << 7003 << true << true;
    }
    void deleteEntry()
    {
        QFETCH(int, invoice);
        QFETCH(bool, yes);
        QFETCH(bool, settled);
        // Starts each case from the same stock and quota, whatever the case before posted or took
        // back.
        db().execute(QStringLiteral("delete from cadprod"));
        db().execute(QStringLiteral("INSERT INTO cadprod (codprod, revenda, qtestoque, quota) VALUES "
                                    "(1, 'S', 5, 2), (2, 'S', 0, 0), (3, 'N', 1, 1)"));
        // The products alone, in the same format as the first lines of snapshot(), so that the
        // text expected after a removal can be built by adding to it.
        const QString before = [&] {
            QStringList s;
            QSqlQuery q = db().run(QStringLiteral("select codprod, qtestoque, quota from cadprod order by codprod"));
            while (q.next())
                s << QStringLiteral("prod %1: %2/%3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
            return s;
        }().join(QLatin1Char('\n'));

        // The entry as the goods entry saves it: header, items, the postings, an instalment with
        // its commission.
        const qint64 entry = db().insert(
                                     QStringLiteral("INSERT INTO nfentradas (dtentrada, dtemissao, numnota, serie, "
                                                    "codfornec, codcli, vltotalnf, vlitens, tipo) VALUES "
                                                    "('2026-01-10', '2026-01-09', ?, '1', 10, 2, 900, 900, 'AB')"),
                                     { invoice })
                                 .toLongLong();
        // Product 1 comes on two lines, 3 and 2, so taking back only one of them would show.
        // Product 3 has revenda 'N', and the check on the saved state below expects posting to
        // leave it alone.
        db().execute(QStringLiteral("INSERT INTO nfentradasitens (numtransent, numnota, codprod, qtent) VALUES "
                                    "(?, ?, 1, 3), (?, ?, 1, 2), (?, ?, 2, 4), (?, ?, 3, 1)"),
            { entry, invoice, entry, invoice, entry, invoice, entry, invoice });
        db().execute(QStringLiteral("INSERT INTO itensnfe (numtransent, nitem, codprod) VALUES (?, 1, 1)"), { entry });
        // The posting and the instalment go through the store's own functions, so the removal is
        // tested against what a real save leaves behind.
        purchase::post(db(), entry, Session::login());
        purchase::Instalment instalment;
        instalment.supplier = 10;
        instalment.customer = 2;
        instalment.invoice = invoice;
        instalment.due = QDate(2026, 2, 10);
        instalment.value = 900;
        instalment.percent = 3;
        instalment.history = QStringLiteral("REF. NF. %1").arg(invoice);
        purchase::writeInstalment(db(), instalment, Session::login(), kNow.date());
        // A title of supplier 20 with the same invoice number. It belongs to another invoice and
        // must survive the removal.
        db().execute(QStringLiteral("INSERT INTO contaspagar (tipo, codfornec, numnota, valor) VALUES ('A', 20, ?, 55)"),
            { invoice });
        if (settled)
            db().execute(QStringLiteral("update contaspagar set dtpagamento = '2026-02-11' where numnota = ? "
                                        "and codfornec = 10 and tipo = 'A'"),
                { invoice });
        const QString saved = snapshot(entry, invoice);
        // Confirms the starting point: product 1 went from 5/2 to 10/7, product 2 from 0/0 to 4/4,
        // and product 3 stayed at 1/1. Without a posting there would be nothing to take back, and
        // the checks after the removal would prove little.
        QVERIFY(saved.contains(QStringLiteral("prod 1: 10/7\nprod 2: 4/4\nprod 3: 1/1")));

        ScriptedPrompt prompt;
        TfrmRelatorioCompras form;
        form.show();
        // The row's rectangle and the menu's visibility are only meaningful once the window is on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        typeDate(form, "dtpInicio", QStringLiteral("01/01/2026"));
        const int listed = form.list()->recordCount();
        // indexOf() gives -1 when the entry is not listed, which the next line catches before the
        // row is used.
        const int row = int(column(*form.list(), QStringLiteral("numtransent")).indexOf(QString::number(entry)));
        QVERIFY(row >= 0);
        // Puts the cursor on some other row first, so that finding it on the right one afterwards
        // is the work of the right click.
        form.list()->setCurrentRow(row == 0 ? 1 : 0);
        // The right button acts on the row under it.
        GridView* grid = form.grid();
        // Sends the signal the grid gives on a right click, with the middle of a cell in that row
        // as the position.
        emit grid->customContextMenuRequested(grid->visualRect(grid->model()->index(row, 4)).center());
        QCOMPARE(form.list()->currentRow(), row);
        auto* menu = grid->findChild<QMenu*>();
        QVERIFY(menu && menu->isVisible());
        QCOMPARE(menu->actions(), QList<QAction*> { form.deleteAction() });
        QCOMPARE(form.deleteAction()->text(), QStringLiteral("Excluir Lançamento"));
        menu->hide();

        // Queued before the trigger, because trigger() returns only after the whole exchange. The
        // text ties the answer to the question about this invoice, and a second message is
        // expected only after a Yes: the refusal naming the title, or the confirmation.
        prompt.answer(yes ? Prompt::Button::Yes : Prompt::Button::No, QStringLiteral("nota %1").arg(invoice));
        if (yes)
            prompt.ok(settled ? QStringLiteral("REF. NF. %1").arg(invoice) : QStringLiteral("Nota Excluida"));
        form.deleteAction()->trigger();
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(prompt.shown().first().defaultButton, Prompt::Button::No);
        QCOMPARE(prompt.shown().first().title, QStringLiteral("Relatorio de Compras"));

        if (yes && !settled) {
            QCOMPARE(prompt.last().icon, Prompt::Icon::Information);
            // The products are back to where they were before the entry was saved, its rows are
            // gone, and the one title left is supplier 20's. The blank at the end is its missing
            // payment date.
            QCOMPARE(snapshot(entry, invoice),
                before + QStringLiteral("\nnfentradas: 0\nnfentradasitens: 0\nitensnfe: 0\ntítulo 20 A 55 "));
            QCOMPARE(form.list()->recordCount(), listed - 1);
        } else {
            if (settled) {
                QCOMPARE(prompt.last().icon, Prompt::Icon::Warning);
                QVERIFY(prompt.last().text.contains(QStringLiteral("Duplicata  10/02/2026  900,00")));
            }
            // After a No, and also after a refusal, nothing at all may differ: a removal stopped
            // halfway would show here as changed stock or missing items.
            QCOMPARE(snapshot(entry, invoice), saved);
            QCOMPARE(form.list()->recordCount(), listed);
        }
        // Removes what the case left, so the next one finds the list as it was. Supplier 20's
        // title is still there even after a successful removal.
        db().execute(QStringLiteral("delete from contaspagar where numnota = ?"), { invoice });
        db().execute(QStringLiteral("delete from nfentradasitens where numtransent = ?"), { entry });
        db().execute(QStringLiteral("delete from itensnfe where numtransent = ?"), { entry });
        db().execute(QStringLiteral("delete from nfentradas where numtransent = ?"), { entry });
    }

    // A period of more entries than the grid's window, all alike in every shown column: the
    // report prints each entry once with the right count and total while the grid holds its
    // window; read to its end the grid lists each entry once, in entry order; "Excluir
    // Lançamento" on an entry past the first window removes it and reads the list again.
    void longerThanAWindow()
    {
        // Must agree with seq_1_to_300 in the statement below, a table MariaDB's Sequence engine
        // supplies with one row per number.
        constexpr int kEntries = 300;
        db().execute(QStringLiteral(
            "INSERT INTO nfentradas (dtentrada, dtemissao, numnota, codfornec, codcli, vltotalnf, vlitens, cfop, tipo) "
            "SELECT '2025-07-01', '2025-07-01', 5000, 20, 1, 2.00, 2.00, '5102', 'AB' FROM seq_1_to_300"));
        // Goes by the entry date, which no other test uses, and runs on every way out. As it is
        // declared before the form, the form is destroyed first.
        const auto cleanUp = qScopeGuard(
            [this] { db().execute(QStringLiteral("delete from nfentradas where dtentrada = '2025-07-01'")); });
        ScriptedPrompt prompt;
        PreviewCatcher preview;
        TfrmRelatorioCompras form;
        typeDate(form, "dtpInicio", QStringLiteral("01/07/2025"));
        typeDate(form, "dtpFim", QStringLiteral("31/07/2025"));
        // 300 entries of 2.00. The total covers the whole period although the grid has read only
        // its first window.
        QCOMPARE(form.totalText(), QStringLiteral("600,00"));
        QCOMPARE(form.list()->recordCount(), ReportWindow::kListWindow);
        QVERIFY(form.list()->canFetchMore());

        // Prints with F3 and boils the pages down to "entries | totals line". An entry is counted
        // by the line that starts with its date, so its other lines do not count again;
        // simplified() reduces the padding in the totals line to single blanks.
        const auto printed = [&] {
            QTest::keyClick(&form, Qt::Key_F3);
            int entries = 0;
            QString totals;
            for (const QStringList& page : preview.pages) {
                for (const QString& line : page) {
                    if (line.startsWith(QStringLiteral("01/07/202")))
                        ++entries;
                    else if (line.startsWith(QStringLiteral("Total de Registros")))
                        totals = line.simplified();
                }
            }
            return QStringLiteral("%1 | %2").arg(entries).arg(totals);
        };
        QCOMPARE(printed(), QStringLiteral("300 | Total de Registros: 300 Valor Total da Comissao...600,00"));
        // Printing read all 300 entries without loading them into the grid's list.
        QCOMPARE(form.list()->recordCount(), ReportWindow::kListWindow);

        Dataset& list = *form.list();
        while (list.canFetchMore())
            list.fetchMore();
        QCOMPARE(list.recordCount(), kEntries);
        // The entries share every shown value, so only their number can tell them apart. Strictly
        // rising numbers, with the count of 300, show that no entry was lost or repeated where one
        // window meets the next.
        for (int row = 1; row < kEntries; ++row)
            QVERIFY(list.value(row - 1, QStringLiteral("numtransent")).toLongLong()
                < list.value(row, QStringLiteral("numtransent")).toLongLong());

        // Noted before the removal, because the list is read again afterwards and row 250 no
        // longer stands for this entry.
        const qint64 gone = list.value(250, QStringLiteral("numtransent")).toLongLong();
        list.setCurrentRow(250);
        prompt.answer(Prompt::Button::Yes, QStringLiteral("nota 5000"));
        prompt.ok(QStringLiteral("Nota Excluida"));
        form.deleteAction()->trigger();
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(db().scalar(QStringLiteral("select count(*) from nfentradas where numtransent = ?"), { gone }).toInt(), 0);
        // The list starts over from its first window instead of keeping all the rows fetched
        // before.
        QCOMPARE(form.list()->recordCount(), ReportWindow::kListWindow);
        // One entry of 2.00 less: 299 entries make 598,00, and the report printed below must
        // agree.
        QCOMPARE(form.totalText(), QStringLiteral("598,00"));
        QCOMPARE(printed(), QStringLiteral("299 | Total de Registros: 299 Valor Total da Comissao...598,00"));
    }
};

// Supplies main() with the application object the forms need; the moc file included after it
// belongs to the class declared above.
QTEST_MAIN(TestPurchasesReport)
#include "tst_purchasesreport.moc"
