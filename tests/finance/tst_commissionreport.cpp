// The commission report (paid or open commission titles by due date, the customer search and
// the total, the printed list) and the commission statement per supplier (months, chart, print,
// e-mail), over a small set of titles with every case that matters.
#include "ScriptedPrompt.h"
#include "SmtpTestServer.h"
#include "Fixtures.h"
#include "TestDb.h"
#include "Widgets.h"

#include "commissions/CommissionFigures.h"
#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
#include "data/Dataset.h"
#include "data/Formats.h"
#include "data/LikePattern.h"
#include "printing/ListReport.h"
#include "finance/TfrmControleComissao.h"
#include "finance/TfrmRelacaoComissao.h"
#include "printing/CommissionReport.h"
#include "printing/TextReport.h"
#include "reports/ReportMail.h"
#include "reports/ReportPreview.h"
#include "reports/TfrmEnvioEmail.h"
#include "widgets/DateBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lumaro;
using lumaro::test::child;
using test::ScriptedPrompt;
using test::ServerTls;
using test::SmtpTestServer;

namespace {

const QDateTime kNow(QDate(2026, 3, 20), QTime(10, 0, 0));

QStringList column(const Dataset& list, const QString& field)
{
    QStringList values;
    for (int row = 0; row < list.recordCount(); ++row)
        values << list.value(row, field).toString();
    return values;
}

// Catches the preview: the last report shown.
struct PreviewCatcher
{
    QList<QStringList> pages;
    QList<int> images; // per page
    QString title;
    PreviewCatcher()
    {
        setPreviewPresenter([this](TextReport& report, QWidget*) {
            pages.clear();
            images.clear();
            for (int p = 1; p <= report.pageCount(); ++p) {
                pages << report.pageText(p);
                images << int(report.images(p).size());
            }
            title = report.title();
        });
    }
    ~PreviewCatcher() { setPreviewPresenter({}); }
};

// A date typed into a box and taken, as leaving the box does.
void typeDate(QWidget& form, const char* box, const QString& text)
{
    auto* date = child<DateBox>(form, box);
    date->setText(text);
    date->commit();
}

QString at(const QString& line, int column, int length)
{
    return line.mid(column - 1, length);
}

} // namespace

class TestCommissionReport : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }

    static constexpr int kWindowTitles = 520;

    // March 2017: 520 received titles due on the 1st, 2nd or 3rd, half of ANA MARIA MODAS (2,00
    // each), half of LOJA DA ANA (1,00 each), all else alike.
    void addWindowTitles()
    {
        if (db().scalar(QStringLiteral("SELECT COUNT(*) FROM contaspagar WHERE dtvencimento LIKE '2017-03-%'")).toInt() > 0)
            return;
        db().execute(QStringLiteral(
            "INSERT INTO contaspagar (tipo, codfornec, codcli, numnota, numtransent, dtlancamento, dtvencimento, "
            "dtpgtocomiss, valor, VlComissao) "
            "SELECT 'C', 10, IF(seq % 2, 1, 3), IF(seq % 2, 100, 200), IF(seq % 2, 1, 3), '2017-02-01', "
            "DATE_ADD('2017-03-01', INTERVAL seq % 3 DAY), '2017-03-31', 100, IF(seq % 2, 2, 1) "
            "FROM seq_1_to_520"));
    }

    // A row of the list: its shown columns and its key.
    static QStringList rowOf(const Dataset& list, int row)
    {
        QStringList values;
        for (const char* field : { "dtvencimento", "numnota", "cliente", "VlComissao", "coddebito" })
            values << list.value(row, QLatin1String(field)).toString();
        return values;
    }

    // The titles of March 2017 as the server orders them, of the customers whose name holds `customer`.
    QList<QStringList> serverRows(const QString& customer)
    {
        const commission::ListStatement list
            = commission::listStatement(true, QDate(2017, 3, 1), QDate(2017, 3, 31), customer);
        Dataset all(db());
        all.open(list.sql, list.params);
        QList<QStringList> rows;
        for (int row = 0; row < all.recordCount(); ++row)
            rows << rowOf(all, row);
        return rows;
    }

    // Every row of a list read a window at a time, reading it to its end.
    static QList<QStringList> readToTheEnd(Dataset& list)
    {
        while (list.canFetchMore())
            list.fetchMore();
        QList<QStringList> rows;
        for (int row = 0; row < list.recordCount(); ++row)
            rows << rowOf(list, row);
        return rows;
    }

    // The printed detail lines: due date, invoice, customer, commission.
    static QStringList printedRows(const PreviewCatcher& preview)
    {
        static const QRegularExpression date(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}"));
        QStringList rows;
        for (const QStringList& page : preview.pages) {
            for (int line = kListFirstDetailLine - 1; line < page.size(); ++line) {
                const QString& l = page.at(line);
                if (date.match(l).hasMatch())
                    rows << QStringList { at(l, 12, 10), at(l, 33, 6).trimmed(), at(l, 50, 29).trimmed(),
                                at(l, 87, 10).trimmed() }
                                .join(QLatin1Char('|'));
            }
        }
        return rows;
    }
    static QStringList shownColumns(const QList<QStringList>& rows)
    {
        QStringList lines;
        for (const QStringList& r : rows)
            lines << QStringList { QDate::fromString(r.at(0), Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy")), r.at(1),
                         r.at(2), formatMoney(r.at(3).toDouble()) }
                         .join(QLatin1Char('|'));
        return lines;
    }
    // The last page's totals line, its runs of spaces made one.
    static QString totalLine(const PreviewCatcher& preview)
    {
        for (const QString& line : preview.pages.last()) {
            if (line.startsWith(QStringLiteral("Total de Registros")))
                return line.simplified();
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("commissionreport"));
        runSchemaUpgrade(db());
        Session::setClock([] { return kNow; });
        Session::login().userName = QStringLiteral("MARIA");
        Session::login().branchName = QStringLiteral("MATRIZ");
        Session::setWorkingBranchCode(QStringLiteral("1"));
        db().execute(QStringLiteral("INSERT INTO cadempresa (codempresa, fantasia, email) VALUES "
                                    "(1, 'LUMARO MAGAZINE', 'contato@lumaro.com.br')"));
        db().execute(QStringLiteral("INSERT INTO cadparametos (codfilial, codempresa) VALUES (1, 1)"));
        test::insertCommissionTitles(db());
    }

    // At opening: the current month to today, "Pagos"; the radio and the dates rebuild the list and
    // the total; a title lists once, with its own supplier's entry's customer.
    void paidAndOpen()
    {
        ScriptedPrompt prompt;
        TfrmRelacaoComissao form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Relação de Comissão - MATRIZ"));
        QCOMPARE(child<DateBox>(form, "dtpInicio")->date(), QDate(2026, 3, 1));
        QCOMPARE(child<DateBox>(form, "dtpFim")->date(), QDate(2026, 3, 20));
        QVERIFY(form.showsPaid());
        QCOMPARE(QApplication::focusWidget(), child<DateBox>(form, "dtpInicio"));
        QCOMPARE(column(*form.list(), QStringLiteral("cliente")),
            (QStringList { QStringLiteral("ANA MARIA MODAS"), QStringLiteral("D'ÁVILA MODAS"), QStringLiteral("LOJA DA ANA") }));
        QCOMPARE(form.totalText(), QStringLiteral("37,25"));

        child<QRadioButton>(form, "rbAberto")->click();
        QCOMPARE(column(*form.list(), QStringLiteral("cliente")), QStringList { QStringLiteral("JOSE CALCADOS") });
        QCOMPARE(form.totalText(), QStringLiteral("15,50"));

        typeDate(form, "dtpInicio", QStringLiteral("01/01/2026"));
        typeDate(form, "dtpFim", QStringLiteral("30/04/2026"));
        QCOMPARE(column(*form.list(), QStringLiteral("VlComissao")), (QStringList { QStringLiteral("15.5"), QStringLiteral("3.1") }));
        QCOMPARE(form.totalText(), QStringLiteral("18,60"));
        QCOMPARE(prompt.shown().size(), 0);
        test::saveScreenshot(form, QStringLiteral("TfrmRelacaoComissao"));
        form.resize(1300, 760);
        QCoreApplication::processEvents();
        test::saveScreenshot(form, QStringLiteral("TfrmRelacaoComissao-grande"));
    }

    // The search filters the list in memory and the total follows it; clearing the box shows every
    // row and leaves that total until the dates or the radio change. Typed % and _ are letters.
    void customerSearch()
    {
        ScriptedPrompt prompt;
        TfrmRelacaoComissao form;
        auto* search = child<QLineEdit>(form, "edtBusca");
        QTest::keyClicks(search, QStringLiteral("loja"));
        QCOMPARE(search->text(), QStringLiteral("LOJA"));
        QCOMPARE(column(*form.list(), QStringLiteral("cliente")), QStringList { QStringLiteral("LOJA DA ANA") });
        QCOMPARE(form.totalText(), QStringLiteral("7,25"));
        search->clear();
        QCOMPARE(form.list()->recordCount(), 3);
        QCOMPARE(form.totalText(), QStringLiteral("7,25"));
        search->setText(QStringLiteral("D'Á"));
        QCOMPARE(column(*form.list(), QStringLiteral("cliente")), QStringList { QStringLiteral("D'ÁVILA MODAS") });
        QCOMPARE(form.totalText(), QStringLiteral("10,00"));
        search->setText(QStringLiteral("%"));
        QCOMPARE(form.list()->recordCount(), 0);
        QCOMPARE(form.totalText(), QStringLiteral("0,00"));
        search->clear();
        child<QRadioButton>(form, "rbPagos")->click();
        QCOMPARE(form.totalText(), QStringLiteral("37,25"));
        QCOMPARE(prompt.shown().size(), 0);
    }

    // The printed list against its golden page text (tests/finance/data; LUMARO_GOLDEN_WRITE=1
    // writes them anew): paid and open over three months, and a month of 84 rows on two pages
    // (the rule line and the totals on page 2). The shared invoice number lists each title once.
    void printedList_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("golden");
        QTest::addColumn<int>("pages");
        QTest::newRow("pagos") << "01/01/2026" << "20/03/2026" << true << "relacao_pagos.txt" << 1;
        QTest::newRow("aberto") << "01/01/2026" << "20/03/2026" << false << "relacao_aberto.txt" << 1;
        QTest::newRow("duas paginas") << "01/06/2025" << "30/06/2025" << true << "relacao_duas_paginas.txt" << 2;
    }
    void printedList()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, paid);
        QFETCH(QString, golden);
        QFETCH(int, pages);
        ScriptedPrompt prompt;
        PreviewCatcher preview;
        TfrmRelacaoComissao form;
        typeDate(form, "dtpInicio", from);
        typeDate(form, "dtpFim", to);
        if (!paid)
            child<QRadioButton>(form, "rbAberto")->click();
        QTest::keyClick(&form, Qt::Key_F3);
        QCOMPARE(prompt.shown().size(), 0);
        QCOMPARE(preview.title, QStringLiteral("Relação de Comissão"));
        QCOMPARE(preview.pages.size(), pages);
        QStringList text;
        for (int p = 0; p < preview.pages.size(); ++p) {
            text << QStringLiteral("=== página %1 ===").arg(p + 1);
            QStringList lines;
            for (const QString& line : preview.pages.at(p)) {
                QString l = line;
                while (l.endsWith(QLatin1Char(' ')))
                    l.chop(1);
                lines << l;
            }
            while (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            text << lines;
        }
        const QString path = test::sourcePath(QStringLiteral("tests/finance/data/") + golden);
        QFile file(path);
        if (qEnvironmentVariableIsSet("LUMARO_GOLDEN_WRITE")) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write((text.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
            file.close();
        }
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        QStringList expected = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!expected.isEmpty() && expected.last().isEmpty())
            expected.removeLast();
        QCOMPARE(text, expected);
    }

    // A long list shows its progress in the status bar while the pages are laid out (a timer
    // fires inside the work), and the bar is gone when the preview opens.
    void longListShowsProgress()
    {
        db().execute(
            QStringLiteral("INSERT INTO contaspagar (tipo, codfornec, codcli, numnota, numtransent, "
                           "dtlancamento, dtvencimento, dtpgtocomiss, valor, VlComissao) "
                           "SELECT 'C', 20, 5, 400, 5, '2019-01-02', DATE_ADD('2019-01-01', INTERVAL seq % 365 DAY), "
                           "'2019-12-31', 100, 2.5 FROM seq_1_to_6000"));
        ScriptedPrompt prompt;
        TfrmRelacaoComissao form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        typeDate(form, "dtpInicio", QStringLiteral("01/01/2019"));
        typeDate(form, "dtpFim", QStringLiteral("31/12/2019"));
        QCOMPARE(form.list()->recordCount(), ReportWindow::kListWindow); // the grid reads a window
        QVERIFY(form.list()->canFetchMore());
        bool barShown = false;
        int barMaximum = 0;
        QTimer::singleShot(0, &form, [&] {
            if (auto* bar = form.findChild<QProgressBar*>(QStringLiteral("pbRelatorio"))) {
                barShown = bar->isVisible();
                barMaximum = bar->maximum();
            }
        });
        bool hiddenAtPreview = false;
        int pages = 0;
        QStringList last;
        setPreviewPresenter([&](TextReport& report, QWidget*) {
            auto* bar = form.findChild<QProgressBar*>(QStringLiteral("pbRelatorio"));
            hiddenAtPreview = bar && !bar->isVisible();
            pages = report.pageCount();
            last = report.pageText(pages);
        });
        QTest::keyClick(&form, Qt::Key_F3);
        setPreviewPresenter({});
        QCOMPARE(prompt.shown().size(), 0);
        QVERIFY(barShown);
        QCOMPARE(barMaximum, 6000);
        QVERIFY(hiddenAtPreview);
        QCOMPARE(pages, 73); // 83 rows a page
        QCOMPARE(at(last.at(5 + 6000 - 72 * 83 + 1), 1, 24), QStringLiteral("Total de Registros: 6000"));
    }

    // A list longer than the grid's window, its titles due on three days, every shown column of a
    // title equal to many others' (only the key, not shown, tells them apart): the report prints
    // every title once, in the server's order, with the right count and total, while the grid
    // holds only the window it read; the grid read to its end lists each title once, in the same
    // order (no title lost or doubled where a window ends among equal ones).
    void longerThanAWindow()
    {
        addWindowTitles();
        const QList<QStringList> expected = serverRows(QString());
        QCOMPARE(expected.size(), kWindowTitles);
        ScriptedPrompt prompt;
        PreviewCatcher preview;
        TfrmRelacaoComissao form;
        typeDate(form, "dtpInicio", QStringLiteral("01/03/2017"));
        typeDate(form, "dtpFim", QStringLiteral("31/03/2017"));
        QCOMPARE(form.totalText(), QStringLiteral("780,00"));
        QCOMPARE(form.list()->recordCount(), ReportWindow::kListWindow);
        QVERIFY(form.list()->canFetchMore());

        QTest::keyClick(&form, Qt::Key_F3);
        QCOMPARE(prompt.shown().size(), 0);
        QCOMPARE(printedRows(preview), shownColumns(expected));
        QCOMPARE(totalLine(preview), QStringLiteral("Total de Registros: 520 Valor Total da Comissao...780,00"));
        QCOMPARE(form.list()->recordCount(), ReportWindow::kListWindow); // the report did not fill the grid

        QCOMPARE(readToTheEnd(*form.list()), expected);
    }

    // The customer search over a list longer than a window gives the rows the whole list filtered
    // in memory gave (the same titles, in the same order), and the report prints those.
    void searchOverAWindowedList()
    {
        addWindowTitles();
        ScriptedPrompt prompt;
        PreviewCatcher preview;
        TfrmRelacaoComissao form;
        typeDate(form, "dtpInicio", QStringLiteral("01/03/2017"));
        typeDate(form, "dtpFim", QStringLiteral("31/03/2017"));

        // The whole list read at once and filtered in memory.
        Dataset whole(db());
        whole.open(commission::listSql(true), commission::listParams(QDate(2017, 3, 1), QDate(2017, 3, 31)));
        whole.setFilter(QStringLiteral("cliente"), LikePattern::containing(QStringLiteral("LOJA")));
        QList<QStringList> filtered;
        for (int row = 0; row < whole.recordCount(); ++row)
            filtered << rowOf(whole, row);
        QCOMPARE(filtered.size(), kWindowTitles / 2);

        QTest::keyClicks(child<QLineEdit>(form, "edtBusca"), QStringLiteral("loja"));
        QCOMPARE(form.list()->recordCount(), ReportWindow::kListWindow);
        QCOMPARE(form.totalText(), QStringLiteral("260,00"));
        QTest::keyClick(&form, Qt::Key_F3);
        QCOMPARE(printedRows(preview), shownColumns(filtered));
        QCOMPARE(totalLine(preview), QStringLiteral("Total de Registros: 260 Valor Total da Comissao...260,00"));
        QCOMPARE(readToTheEnd(*form.list()), filtered);
        QCOMPARE(prompt.shown().size(), 0);
    }

    // The report as PDF: its pages and words, read back by poppler's tools.
    void reportAsPdf()
    {
        ScriptedPrompt prompt;
        TfrmRelacaoComissao form;
        typeDate(form, "dtpInicio", QStringLiteral("01/06/2025"));
        typeDate(form, "dtpFim", QStringLiteral("30/06/2025"));
        TextReport report(PageSetup::listReport(QStringLiteral("Relação de Comissão")));
        form.buildListReport(report);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("relacao.pdf"));
        report.exportPdf(pdf);
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), { pdf });
        QVERIFY(info.waitForFinished(30000));
        QVERIFY2(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b"))),
            "pdfinfo: not two pages");
        QProcess text;
        text.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
        QVERIFY(text.waitForFinished(30000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput());
        for (const QString& word : { QStringLiteral("Relacao de Comissao - MATRIZ"), QStringLiteral("01/06/2025 a 30/06/2025"),
                 QStringLiteral("BAZAR CENTRAL"), QStringLiteral("Total de Registros: 84"), QStringLiteral("157,50"),
                 QStringLiteral("Pagina: 2 de 2") })
            QVERIFY2(words.contains(word), qPrintable(word + QStringLiteral(" not in:\n") + words.left(2000)));
    }

    // Per month of the period (months without titles too): expected, received and open, which
    // agree to the cent with the report's totals over the same titles; one supplier or all.
    void statementAgreesWithTheReport_data()
    {
        QTest::addColumn<QVariant>("supplier");
        QTest::addColumn<QStringList>("months"); // "month titles expected received open"
        QTest::newRow("all") << QVariant() << QStringList { "01/2026 1 4,40 4,40 0,00", "02/2026 0 0,00 0,00 0,00",
            "03/2026 4 52,75 37,25 15,50", "04/2026 1 3,10 0,00 3,10" };
        QTest::newRow("one supplier") << QVariant(10) << QStringList { "01/2026 0 0,00 0,00 0,00", "02/2026 0 0,00 0,00 0,00",
            "03/2026 2 27,25 27,25 0,00", "04/2026 1 3,10 0,00 3,10" };
    }
    void statementAgreesWithTheReport()
    {
        QFETCH(QVariant, supplier);
        QFETCH(QStringList, months);
        const QDate from(2026, 1, 1), to(2026, 4, 30);
        const commission::Statement s = commission::statement(db(), supplier, from, to);
        QStringList shown;
        for (const commission::Month& m : s.months)
            shown << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(commission::monthText(m.month))
                         .arg(m.titles)
                         .arg(formatMoney(m.expected), formatMoney(m.received), formatMoney(m.open));
        QCOMPARE(shown, months);
        if (supplier.isNull()) {
            const commission::Month sum = s.total();
            QCOMPARE(sum.received, commission::total(db(), true, from, to));
            QCOMPARE(sum.open, commission::total(db(), false, from, to));
            QCOMPARE(sum.expected, sum.received + sum.open);
            QCOMPARE(s.supplierName, QStringLiteral("TODOS OS FORNECEDORES"));
        } else {
            QCOMPARE(s.supplierEmail, QStringLiteral("Vendas@Serra.com.br"));
        }
    }

    // On the window: the table and the chart; printed with the chart (PDF too, and a saved report
    // keeps it).
    void statementWindow()
    {
        ScriptedPrompt prompt;
        PreviewCatcher preview;
        TfrmRelacaoComissao form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        typeDate(form, "dtpInicio", QStringLiteral("01/01/2026"));
        typeDate(form, "dtpFim", QStringLiteral("30/04/2026"));
        child<QTabWidget>(form, "pgcComissao")->setCurrentIndex(1);
        auto* table = child<QTableWidget>(form, "grdExtrato");
        QCOMPARE(table->rowCount(), 5);
        QCOMPARE(table->item(4, 0)->text(), QStringLiteral("TOTAL"));
        QCOMPARE(table->item(4, 2)->text(), QStringLiteral("60,25"));
        QCOMPARE(table->item(4, 3)->text(), QStringLiteral("41,65"));
        QCOMPARE(table->item(4, 4)->text(), QStringLiteral("18,60"));
        auto* suppliers = child<QComboBox>(form, "cboFornecedor");
        QCOMPARE(suppliers->count(), 3); // all, and the two suppliers with commission titles
        test::saveScreenshot(form, QStringLiteral("TfrmRelacaoComissao-extrato"));

        form.chooseSupplier(10);
        QCOMPARE(table->item(4, 2)->text(), QStringLiteral("30,35"));
        QTest::keyClick(&form, Qt::Key_F3);
        QCOMPARE(preview.title, QStringLiteral("Extrato de Comissão"));
        QCOMPARE(preview.pages.size(), 1);
        QCOMPARE(preview.images, QList<int> { 1 });
        const QStringList& page = preview.pages.first();
        // (20 cpi "Impresso em" overwrites the end of the line in the dump, not on paper)
        QVERIFY2(page.at(1).contains(QStringLiteral("CONFECCOES SERRA - 01/01/2026 a 30/04/")), qPrintable(page.at(1)));
        QCOMPARE(at(page.at(7), 1, 7), QStringLiteral("03/2026"));
        QCOMPARE(page.at(7).right(4), QStringLiteral("0,00"));
        QCOMPARE(page.at(9), QString(96, QLatin1Char('-')));
        QVERIFY(page.at(10).startsWith(QStringLiteral("Total do Período")));

        // The same pages as PDF, and through the preview's file format.
        TextReport report(PageSetup::listReport(commission::kStatementTitle));
        form.buildStatementReport(report);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("extrato.pdf"));
        report.exportPdf(pdf);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
        QVERIFY(file.size() > 20000); // the chart is in it
        if (const QString shots = qEnvironmentVariable("LUMARO_SCREENSHOTS"); !shots.isEmpty())
            report.exportPdf(QDir(shots).filePath(QStringLiteral("extrato-de-comissao.pdf")));
        const QString saved = dir.filePath(QStringLiteral("extrato.lrp"));
        report.save(saved);
        TextReport loaded;
        loaded.load(saved);
        QCOMPARE(loaded.images(1).size(), 1);
        QCOMPARE(loaded.images(1).first().image.size(), report.images(1).first().image.size());
        QCOMPARE(loaded.pageText(1), report.pageText(1));

        // Every supplier at once has no address to send to.
        form.chooseSupplier(QVariant());
        prompt.ok(QStringLiteral("Escolha um fornecedor para enviar o extrato."));
        child<QPushButton>(form, "btnEnviarExtrato")->click();
        QCOMPARE(prompt.pending(), 0);
    }
    // The statement goes to the supplier's address, the report to the address typed, each with its
    // PDF, through the e-mail window to a real SMTP server on loopback.
    void mailReachesTheServer()
    {
        SmtpTestServer server({ ServerTls::None, false, {}, false });
        QVERIFY(server.isReady());
        db().execute(QStringLiteral("UPDATE cadparametos SET SMTPMail = '127.0.0.1', PortaEmail = ?, HostEmail = "
                                    "'envio@lumaro.com.br', SSLEmail = 'N', TLSEmail = 'N' WHERE codfilial = 1"),
            { QString::number(server.port()) });
        ScriptedPrompt prompt;
        TfrmRelacaoComissao form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        typeDate(form, "dtpInicio", QStringLiteral("01/01/2026"));
        // Sends what the e-mail window shows (typing `to` when given), then leaves it.
        auto sendFromTheMailWindow = [&](const QString& to) {
            QTimer::singleShot(0, [&prompt, to] {
                QWidget* w = nullptr;
                QTest::qWaitFor([&] { return (w = QApplication::activeModalWidget()) != nullptr; });
                auto* mail = qobject_cast<TfrmEnvioEmail*>(w);
                if (!mail)
                    return;
                if (!to.isEmpty())
                    child<QLineEdit>(*mail, "edtPara")->setText(to);
                prompt.ok(QStringLiteral("Mensagem enviada com sucesso..."));
                child<QPushButton>(*mail, "btnEnviar")->click();
                mail->leave();
            });
        };

        child<QTabWidget>(form, "pgcComissao")->setCurrentIndex(1);
        form.chooseSupplier(10);
        sendFromTheMailWindow(QString());
        child<QPushButton>(form, "btnEnviarExtrato")->click();
        QCOMPARE(prompt.pending(), 0);

        TextReport report(PageSetup::listReport(QStringLiteral("Relação de Comissão")));
        form.buildListReport(report);
        sendFromTheMailWindow(QStringLiteral("gerente@lumaro.com.br"));
        sendReportByMail(report, &form);
        QCOMPARE(prompt.pending(), 0);

        server.stop();
        const QList<QJsonObject> messages = server.messages();
        QCOMPARE(messages.size(), 2);
        const struct { const char* to; const char* file; } sent[] = {
            { "vendas@serra.com.br", "Extrato de Comissão.pdf" }, { "gerente@lumaro.com.br", "Relação de Comissão.pdf" } };
        for (int m = 0; m < 2; ++m) {
            QCOMPARE(test::strings(messages.at(m).value(QStringLiteral("rcptTos"))), QStringList { QLatin1String(sent[m].to) });
            const QJsonArray attachments = messages.at(m).value(QStringLiteral("attachments")).toArray();
            QCOMPARE(attachments.size(), 1);
            const QJsonObject pdf = attachments.first().toObject();
            QCOMPARE(pdf.value(QStringLiteral("filename")).toString(), QString::fromUtf8(sent[m].file));
            QFile data(pdf.value(QStringLiteral("path")).toString());
            QVERIFY(data.open(QIODevice::ReadOnly));
            QCOMPARE(data.read(5), QByteArray("%PDF-"));
        }
    }
    // A commission settled in the control window is received: the report's "Pagos" lists it.
    // (Last: it changes the fixture.)
    void settledCommissionIsListedAsPaid()
    {
        ScriptedPrompt prompt;
        {
            TfrmControleComissao control;
            Dataset& open = *control.commissions();
            int row = 0;
            while (row < open.recordCount() && open.value(row, QStringLiteral("cliente")).toString() != QLatin1String("JOSE CALCADOS"))
                ++row;
            QVERIFY(row < open.recordCount());
            open.setCurrentRow(row);
            prompt.ok(QStringLiteral("Comissão baixada com Sucesso"));
            control.settleCommission();
            QCOMPARE(prompt.pending(), 0);
        }
        TfrmRelacaoComissao report;
        QVERIFY(column(*report.list(), QStringLiteral("cliente")).contains(QStringLiteral("JOSE CALCADOS")));
        QCOMPARE(column(*report.list(), QStringLiteral("dtpgtocomiss")).size(), 4);
        QCOMPARE(report.totalText(), QStringLiteral("52,75"));
    }
};

QTEST_MAIN(TestCommissionReport)
#include "tst_commissionreport.moc"
