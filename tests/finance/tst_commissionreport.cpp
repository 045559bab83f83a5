// The commission report (paid or open commission titles by due date, the customer search and
// the total, the printed list) and the commission statement per supplier (months, chart, print,
// e-mail), over a small set of titles with every case that matters.
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "data/Dataset.h"
#include "data/Formats.h"
#include "finance/TfrmRelacaoComissao.h"
#include "reports/CommissionReport.h"
#include "reports/ReportMail.h"
#include "reports/ReportPreview.h"
#include "reports/TextReport.h"
#include "shell/DateBox.h"
#include "shell/LoginState.h"
#include "shell/SchemaUpgrade.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lumaro;
using test::ScriptedPrompt;

namespace {

const QDateTime kNow(QDate(2026, 3, 20), QTime(10, 0, 0));

template<typename T> T* child(QWidget& form, const char* name)
{
    T* w = form.findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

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

private slots:
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("commissionreport"));
        runSchemaUpgrade(db());
        Session::setClock([] { return kNow; });
        Session::login().userName = QStringLiteral("MARIA");
        Session::login().branchName = QStringLiteral("MATRIZ");
        db().execute(QStringLiteral("INSERT INTO cadcliente (codcli, cliente) VALUES (1, 'ANA MARIA MODAS'), "
                                    "(2, 'JOSE CALCADOS'), (3, 'LOJA DA ANA')"));
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor, email) VALUES "
                                    "(10, 'CONFECCOES SERRA', 'Vendas@Serra.com.br'), (20, 'MALHAS SUL', NULL)"));
        // Invoice 100 of two suppliers: each commission title belongs to its own supplier's entry.
        db().execute(QStringLiteral("INSERT INTO nfentradas (numtransent, numnota, codfornec, codcli, tipo) VALUES "
                                    "(1, 100, 10, 1, 'AB'), (2, 100, 20, 2, 'AB'), (3, 200, 10, 3, 'AB')"));
        db().execute(QStringLiteral(
            "INSERT INTO contaspagar (tipo, codfornec, codcli, numnota, dtlancamento, dtvencimento, dtpgtocomiss, valor, "
            "VlComissao) VALUES "
            "('C', 10, 1, 100, '2026-02-20', '2026-03-05', '2026-03-10', 1000, 20.00),"
            "('C', 20, 2, 100, '2026-02-20', '2026-03-06', NULL, 775, 15.50),"
            "('C', 10, 3, 200, '2026-02-25', '2026-03-15', '2026-03-16', 362.5, 7.25),"
            "('C', 10, 3, 200, '2026-02-25', '2026-04-02', NULL, 155, 3.10),"
            "('C', 10, 1, 999, '2026-02-25', '2026-03-07', NULL, 5000, 99.99)," // no entry: never listed
            "('C', 20, 2, 100, '2026-01-02', '2026-01-20', '2026-01-25', 220, 4.40),"
            "('A', 10, 1, 100, '2026-02-20', '2026-03-05', NULL, 1000, 20.00)"));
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
            (QStringList { QStringLiteral("ANA MARIA MODAS"), QStringLiteral("LOJA DA ANA") }));
        QCOMPARE(form.totalText(), QStringLiteral("27,25"));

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
        QCOMPARE(form.list()->recordCount(), 2);
        QCOMPARE(form.totalText(), QStringLiteral("7,25"));
        search->setText(QStringLiteral("%"));
        QCOMPARE(form.list()->recordCount(), 0);
        QCOMPARE(form.totalText(), QStringLiteral("0,00"));
        search->clear();
        child<QRadioButton>(form, "rbPagos")->click();
        QCOMPARE(form.totalText(), QStringLiteral("27,25"));
        QCOMPARE(prompt.shown().size(), 0);
    }

    // The printed list: the rows shown at their columns, the rule line and the totals.
    void printedList()
    {
        ScriptedPrompt prompt;
        PreviewCatcher preview;
        TfrmRelacaoComissao form;
        typeDate(form, "dtpInicio", QStringLiteral("01/01/2026"));
        QTest::keyClick(&form, Qt::Key_F3);
        QCOMPARE(preview.title, QStringLiteral("Relação de Comissão"));
        QCOMPARE(preview.pages.size(), 1);
        const QStringList& page = preview.pages.first();
        QVERIFY2(page.at(0).contains(QStringLiteral("Relacao de Comissao - MATRIZ")), qPrintable(page.at(0)));
        QVERIFY(page.at(1).contains(QStringLiteral("01/01/2026 a 20/03/2026")));
        // Headings in 17 cpi, dumped a letter a column: each overwrites the end of the one before.
        QCOMPARE(at(page.at(3), 1, 11), QStringLiteral("DT. LANCAME"));
        QCOMPARE(at(page.at(3), 12, 11), QStringLiteral("DT. VENCIME"));
        QCOMPARE(at(page.at(3), 23, 9), QStringLiteral("PAGAMENTO"));
        QCOMPARE(page.at(3).trimmed().right(12), QStringLiteral("VL. COMISSAO"));
        const QString first = page.at(5); // line 6: the January title
        QCOMPARE(at(first, 1, 10), QStringLiteral("02/01/2026"));
        QCOMPARE(at(first, 12, 10), QStringLiteral("20/01/2026"));
        QCOMPARE(at(first, 23, 10), QStringLiteral("25/01/2026"));
        QCOMPARE(at(first, 33, 3), QStringLiteral("100"));
        QCOMPARE(at(first, 40, 1), QStringLiteral("2"));
        QCOMPARE(at(first, 50, 13), QStringLiteral("JOSE CALCADOS"));
        QCOMPARE(at(first, 80, 6), QStringLiteral("220,00"));
        QCOMPARE(at(first, 93, 4), QStringLiteral("4,40"));
        QCOMPARE(page.at(8), QString(96, QLatin1Char('-')));
        QCOMPARE(at(page.at(9), 1, 22), QStringLiteral("Total de Registros: 03"));
        QCOMPARE(at(page.at(9), 65, 27), QStringLiteral("Valor Total da Comissao...:"));
        QCOMPARE(page.at(9).right(5), QStringLiteral("31,65"));
        QCOMPARE(prompt.shown().size(), 0);
    }

    // Per month of the period (months without titles too): expected, received and open, which
    // agree to the cent with the report's totals over the same titles; one supplier or all.
    void statementAgreesWithTheReport_data()
    {
        QTest::addColumn<QVariant>("supplier");
        QTest::addColumn<QStringList>("months"); // "month titles expected received open"
        QTest::newRow("all") << QVariant() << QStringList { "01/2026 1 4,40 4,40 0,00", "02/2026 0 0,00 0,00 0,00",
            "03/2026 3 42,75 27,25 15,50", "04/2026 1 3,10 0,00 3,10" };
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
    // keeps it); e-mailed to the supplier's address.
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
        QCOMPARE(table->item(4, 2)->text(), QStringLiteral("50,25"));
        QCOMPARE(table->item(4, 3)->text(), QStringLiteral("31,65"));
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

        // E-mail: the window opens with the supplier's address and the statement attached.
        QString to;
        QString attachment;
        QTimer::singleShot(0, [&] {
            QWidget* w = nullptr;
            QTest::qWaitFor([&] { return (w = QApplication::activeModalWidget()) != nullptr; });
            if (!w)
                return;
            to = child<QLineEdit>(*w, "edtPara")->text();
            attachment = mailAttachmentPath();
            w->close();
        });
        child<QPushButton>(form, "btnEnviarExtrato")->click();
        QCOMPARE(to, QStringLiteral("vendas@serra.com.br"));
        QVERIFY2(attachment.endsWith(QStringLiteral("Extrato de Comissão.pdf")), qPrintable(attachment));

        // Every supplier at once has no address to send to.
        form.chooseSupplier(QVariant());
        prompt.ok(QStringLiteral("Escolha um fornecedor para enviar o extrato."));
        child<QPushButton>(form, "btnEnviarExtrato")->click();
        QCOMPARE(prompt.pending(), 0);
    }
};

QTEST_MAIN(TestCommissionReport)
#include "tst_commissionreport.moc"
