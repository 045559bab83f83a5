// The receivable instalment generator (boxes checked before anything is written, the run in one
// transaction, month and day spacing, the search dialogs) and the four account reports (period,
// customer search, total, printed list against golden page texts).
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
#include "data/Dataset.h"
#include "finance/AccountReportWindow.h"
#include "finance/TfrmContasAReceber.h"
#include "finance/TfrmLancParcelas.h"
#include "finance/TfrmRelContasAPagar.h"
#include "finance/TfrmRelContasPagas.h"
#include "finance/TfrmRelContasRecebidas.h"
#include "printing/TextReport.h"
#include "registers/TfrmProcCli9.h"
#include "registers/TfrmProcContaG.h"
#include "reports/ReportPreview.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace lumaro;
using test::ScriptedPrompt;

namespace {

// Session reads this fixed clock, so default dates come out the same on each run: the report
// period opens as 01/03/2026 to 20/03/2026 and the generator's date boxes show 20/03/2026. The
// database server keeps its own clock.
const QDateTime kNow(QDate(2026, 3, 20), QTime(10, 0, 0));
constexpr int kRunCustomer = 2; // the generator's runs are written for this customer only

// Looks through the whole widget tree under the parent by object name and type. A missing child
// ends the test program at once through qFatal, so callers use the result without a null check.
template<typename T> T* child(QWidget& parent, const char* name)
{
    T* w = parent.findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

// Also reaches the date boxes, because a DateBox is found as a QLineEdit. That way refused() can
// put raw text into one without taking it.
QLineEdit* box(QWidget& form, const char* name)
{
    return child<QLineEdit>(form, name);
}

// A date typed into a box and taken, as leaving the box does.
void typeDate(QWidget& form, const char* name, const QString& text)
{
    // setText() alone leaves the text pending; commit() is the step that turns it into the box's
    // date. Cases that need text still pending set it without this helper.
    auto* date = child<DateBox>(form, name);
    date->setText(text);
    date->commit();
}

// Waits until the window is both exposed and the focus window. QApplication::focusWidget() says
// nothing useful before that, so cases that check the focus must call this first and stop if it
// returns false.
bool showActive(QWidget& form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowExposed(&form)
        && QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form.windowHandle(); });
}

// Reads only the rows loaded so far, since recordCount() stops at the grid's window until
// fetchMore() is called. The lists compared through it are short enough to be loaded whole.
QStringList column(const Dataset& list, const QString& field)
{
    QStringList values;
    for (int row = 0; row < list.recordCount(); ++row)
        values << list.value(row, field).toString();
    return values;
}

// Catches the preview: the pages of the last report shown.
struct PreviewCatcher
{
    // Replaced each time a report is shown, one list of lines per page. It stays empty if no
    // preview was opened.
    QList<QStringList> pages;
    QString title;
    // The presenter is set for the whole program and captures this object's address, so the
    // catcher must stay where it is, and only one can be in use at a time.
    PreviewCatcher()
    {
        setPreviewPresenter([this](TextReport& report, QWidget*) {
            pages.clear();
            // Report pages are numbered from 1, while the list they go into counts from 0.
            for (int p = 1; p <= report.pageCount(); ++p)
                pages << report.pageText(p);
            title = report.title();
        });
    }
    // Takes the presenter away again, since the stored function would otherwise point at a
    // destroyed object when a later case shows a report.
    ~PreviewCatcher() { setPreviewPresenter({}); }
};

// Runs `pick` on the search dialog of type D as soon as it is the active modal window.
template<typename D> void whenDialogOpens(QObject* owner, std::function<void(D*)> pick, bool* opened)
{
    // Must be called before the action that opens the dialog: a modal dialog holds its caller
    // until it closes, and only a timer fired from the dialog's own event loop can act in the
    // meantime. The timer belongs to the owner and goes with it if the dialog never opens. The
    // flag must outlive the polling.
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, pick, opened] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        // No modal window yet, or one of another type: the timer keeps polling and leaves that
        // window alone.
        if (!dialog)
            return;
        // Stopped before the pick, because the keys sent there can run events and a second tick
        // would start the pick again on the same dialog.
        poll->stop();
        *opened = true;
        pick(dialog);
    });
    poll->start(10);
}

// Turns the "kind" column of the data tables into a window: 0 open payables, 1 paid, 2 open
// receivables, and any other number, 3 in the tables, received. The caller owns the window.
std::unique_ptr<AccountReportWindow> makeReport(int kind)
{
    switch (kind) {
    case 0:
        return std::make_unique<TfrmRelContasAPagar>();
    case 1:
        return std::make_unique<TfrmRelContasPagas>();
    case 2:
        return std::make_unique<TfrmContasAReceber>();
    default:
        return std::make_unique<TfrmRelContasRecebidas>();
    }
}

} // namespace

// The cases share one database. Qt Test runs initTestCase() once, then the slots in the order they
// are declared, with init() before each data row. Generator runs are written for customer 2 and
// removed by init(); the seeded titles belong to other customers and stay, and the long lists are
// dated 2015, outside the period of the other report cases.
class TestReceivables : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }

    // No seeded receivable belongs to this customer and init() clears the earlier ones, so the
    // count is exactly what the current case wrote.
    qint64 runRows() { return db().scalar(QStringLiteral("select count(*) from contasreceber where codcli = ?"), { kRunCustomer }).toLongLong(); }

    // A new run on the window with the values every case starts from.
    void startRun(TfrmLancParcelas& form)
    {
        // F1 comes first because it opens the entry and fills the boxes with its own defaults;
        // values set earlier, such as the amount, would be overwritten.
        QTest::keyClick(&form, Qt::Key_F1);
        QVERIFY(form.isEntering());
        box(form, "edtCodCli")->setText(QString::number(kRunCustomer));
        // Account 2 differs from the 1 the box opens with, so the stored account shows that the
        // box was read and not the default.
        box(form, "edtConta")->setText(QStringLiteral("2"));
        box(form, "edtValor")->setText(QStringLiteral("150,00"));
        box(form, "edtParcela")->setText(QStringLiteral("3"));
        typeDate(form, "edtVencimento", QStringLiteral("10/01/2026"));
    }

private slots:
    void initTestCase()
    {
        // The order matters: the fresh database has to exist before the upgrade builds on it, and
        // the upgraded tables before the rows below go in. The clock and the login are set before
        // any window is made, because windows show both.
        test::useFreshDatabase(QStringLiteral("receivables"));
        runSchemaUpgrade(db());
        Session::setClock([] { return kNow; });
        // The user name and code are stored with each instalment and compared in run(); the branch
        // name ends up in the window titles.
        Session::login().userName = QStringLiteral("MARIA");
        Session::login().userCode = QStringLiteral("7");
        Session::login().branchName = QStringLiteral("MATRIZ");
        Session::setWorkingBranchCode(QStringLiteral("1"));
        // Branch 1 is inserted second and also comes second by name, so finding it selected at
        // opening shows that the working branch was looked up and not just the first name taken.
        db().execute(QStringLiteral("INSERT INTO cadempresa (codempresa, fantasia) VALUES (2, 'FILIAL CENTRO'), "
                                    "(1, 'LUMARO MAGAZINE')"));
        db().execute(QStringLiteral("INSERT INTO cadparametos (codfilial, codempresa) VALUES (1, 1)"));
        // By name: A VISTA, BOLETO BANCARIO, CARTEIRA, DINHEIRO; the first of type PR is the boleto.
        db().execute(QStringLiteral("INSERT INTO cadmoeda (codmoeda, moeda, tipo) VALUES (1, 'DINHEIRO', 'D'), "
                                    "(4, 'BOLETO BANCARIO', 'PR'), (5, 'CARTEIRA', 'PR'), (6, 'A VISTA', 'D')"));
        // The names carry characters that are special in SQL: an apostrophe, which ends a string,
        // and % and _, which are wildcards in LIKE. The search cases rely on each being found
        // literally. Customer 2 is the only one without seeded titles.
        db().execute(QStringLiteral("INSERT INTO cadcliente (codcli, cliente, fantasia) VALUES "
                                    "(1, 'ANA MARIA MODAS', 'ANA MODAS'), (2, 'JOSE CALCADOS', 'PASSO CERTO'), "
                                    "(3, 'D''ÁVILA MODAS', NULL), (4, '50% OFF LTDA', NULL), (5, 'BAZAR_CENTRAL', NULL)"));
        db().execute(QStringLiteral("INSERT INTO cadcontagerencial (codconta, descricao) VALUES (1, 'VENDAS A PRAZO'), "
                                    "(2, 'CARTAO DE CREDITO')"));
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor) VALUES (10, 'CONFECCOES SERRA'), "
                                    "(20, 'MALHAS SUL')"));
        // Entered in March and still open: 1000.00 + 10.50 + 250.25 = 1260.75. The two paid ones
        // give 300.00 + 10.50 = 310.50. Title 105 was entered in February, so it only joins when
        // the period starts earlier: 1260.75 + 77.00 = 1337.75. Changing a row here changes the
        // expected totals and the golden pages.
        db().execute(QStringLiteral(
            "INSERT INTO contaspagar (tipo, codfornec, codcli, numnota, dtlancamento, dtvencimento, dtpagamento, valor) VALUES "
            "('A', 10, 1, 100, '2026-03-02', '2026-04-02', NULL, 1000.00),"
            "('A', 20, 3, 101, '2026-03-05', '2026-04-05', NULL, 10.50),"
            "('A', 10, 4, 102, '2026-03-10', '2026-04-10', NULL, 250.25),"
            "('A', 10, 1, 103, '2026-03-03', '2026-03-13', '2026-03-15', 300.00),"
            "('A', 20, 5, 104, '2026-03-04', '2026-03-14', '2026-03-16', 10.50),"
            "('A', 10, 1, 105, '2026-02-10', '2026-03-10', NULL, 77.00),"
            "('A', 10, 99, 106, '2026-03-06', '2026-04-06', NULL, 5000.00)")); // no customer: never listed
        // Open in March: 200.00 + 10.50 + 99.99 = 310.49; settled: 45.00 + 10.50 = 55.50. The
        // January title of 31.00 needs an earlier start date. Customer 99 has no customer row, so
        // its 700.00 is in neither list nor total.
        db().execute(QStringLiteral(
            "INSERT INTO contasreceber (codcli, dtfaturamento, dtvencimento, dtquitacao, vlliq, parcela) VALUES "
            "(1, '2026-03-01', '2026-04-01', NULL, 200.00, 1),"
            "(3, '2026-03-08', '2026-04-08', NULL, 10.50, 1),"
            "(4, '2026-03-12', '2026-04-12', NULL, 99.99, 1),"
            "(5, '2026-03-02', '2026-03-09', '2026-03-10', 45.00, 1),"
            "(1, '2026-03-09', '2026-03-10', '2026-03-11', 10.50, 2),"
            "(1, '2026-01-15', '2026-02-15', NULL, 31.00, 1),"
            "(99, '2026-03-05', '2026-04-05', NULL, 700.00, 1)"));
    }

    // Runs before each data row and deletes only the generator's customer, so the seeded titles
    // and the long lists survive from case to case.
    void init() { db().execute(QStringLiteral("delete from contasreceber where codcli = ?"), { kRunCustomer }); }

    // --- the generator ---

    // At opening only the first due date can be typed; F5 and F6 do nothing while their buttons are
    // off; F1 gives the boxes their values (the account keeps its own) and F6 ends the entry.
    void openNewAndCancel()
    {
        // Nothing is scripted, so the whole case has to pass without a single message; the last
        // check counts them.
        ScriptedPrompt prompt;
        TfrmLancParcelas form;
        QVERIFY(showActive(form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Gerador de Parcelas Contas a Receber - MATRIZ"));
        QCOMPARE(QApplication::focusWidget(), child<DateBox>(form, "edtVencimento"));
        QCOMPARE(child<DateBox>(form, "edtVencimento")->date(), kNow.date());
        QCOMPARE(child<DateBox>(form, "edtDtEmissao")->date(), kNow.date());
        QVERIFY(!box(form, "edtCodCli")->isEnabled());
        QVERIFY(child<QPushButton>(form, "btnNovo")->isEnabled());
        QVERIFY(!child<QPushButton>(form, "btnSalvar")->isEnabled());
        QVERIFY(child<QRadioButton>(form, "rbIncluirMes")->isChecked());
        QCOMPARE(child<QComboBox>(form, "lcbFilial")->currentData().toInt(), 1);
        QCOMPARE(child<QComboBox>(form, "dbMoeda")->currentData().toInt(), 4);
        QCOMPARE(box(form, "edtConta")->text(), QStringLiteral("1"));
        QTest::keyClick(&form, Qt::Key_F5); // a prompt here would fail the test
        QTest::keyClick(&form, Qt::Key_F6);
        QVERIFY(!form.isEntering());

        // Changed from the opening 1 so that the comparison after F1 can tell a kept value from a
        // default filled in again.
        box(form, "edtConta")->setText(QStringLiteral("2"));
        QTest::keyClick(&form, Qt::Key_F1);
        QVERIFY(form.isEntering());
        QCOMPARE(QApplication::focusWidget(), box(form, "edtCodCli"));
        for (const char* name : { "edtCodCli", "edtHistorico", "edtCv", "edtAutorizacao", "edtComanda" })
            QCOMPARE(box(form, name)->text(), QStringLiteral("0"));
        QCOMPARE(box(form, "edtValor")->text(), QStringLiteral("0,00"));
        QCOMPARE(box(form, "edtDias")->text(), QStringLiteral("30"));
        QCOMPARE(box(form, "edtParcela")->text(), QStringLiteral("1"));
        QCOMPARE(box(form, "edtConta")->text(), QStringLiteral("2"));
        QVERIFY(!child<QPushButton>(form, "btnNovo")->isEnabled());
        QVERIFY(child<QPushButton>(form, "btnCancelar")->isEnabled());
        // Differs from the 0,00 that F1 puts in. Finding it after F6 shows that cancelling
        // switches the boxes off but leaves their contents alone.
        box(form, "edtValor")->setText(QStringLiteral("12,00"));
        QTest::keyClick(&form, Qt::Key_F6);
        QVERIFY(!form.isEntering());
        QCOMPARE(box(form, "edtValor")->text(), QStringLiteral("12,00"));
        QVERIFY(!box(form, "edtValor")->isEnabled());
        QCOMPARE(prompt.shown().size(), 0);
    }

    // Each instalment is a row with the whole amount, numbered from 1, due on the first date and then
    // every month on the same day (the last day of shorter months, never carried on) or every N days.
    void run_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("byDays");
        QTest::addColumn<QString>("days");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QStringList>("due");
        // Each date is counted from the first one, not from the one before: January 31 gives
        // February 29 in a leap year, and March is back on 31. Stepping from February 29 would
        // give March 29 instead.
        QTest::newRow("mês desde 31/01") << "150,00" << "4" << "31/01/2024" << false << "30" << 150.0
                                         << QStringList { "2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30" };
        // The point groups thousands and the comma marks the decimals, so the text becomes
        // 1234.56. Each of the three rows holds that whole amount; it is not divided among them.
        QTest::newRow("mês desde 10/01") << "1.234,56" << "3" << "10/01/2026" << false << "30" << 1234.56
                                         << QStringList { "2026-01-10", "2026-02-10", "2026-03-10" };
        // February 2024 has 29 days, so 15/02 plus 30 days is 16/03, and 30 more is 15/04. The
        // amount typed as 0,00 goes through and is stored as zero, unlike the bare 0 in
        // refused_data().
        QTest::newRow("30 dias") << "0,00" << "3" << "15/02/2024" << true << "30" << 0.0
                                 << QStringList { "2024-02-15", "2024-03-16", "2024-04-15" };
        // One decimal is accepted, 10,5 being 10.50. Four days after 28/12 is 01/01, so seven days
        // after it is 04/01 of the next year.
        QTest::newRow("7 dias, virada do ano") << "10,5" << "2" << "28/12/2026" << true << "7" << 10.5
                                               << QStringList { "2026-12-28", "2027-01-04" };
    }
    void run()
    {
        QFETCH(QString, amount);
        QFETCH(QString, count);
        QFETCH(QString, first);
        QFETCH(bool, byDays);
        QFETCH(QString, days);
        QFETCH(double, stored);
        QFETCH(QStringList, due);
        ScriptedPrompt prompt;
        TfrmLancParcelas form;
        // The window is not shown here: keys and clicks are sent straight to its widgets, and the
        // case never checks the focus. The row's own values follow because startRun() would
        // overwrite them.
        startRun(form);
        box(form, "edtValor")->setText(amount);
        box(form, "edtParcela")->setText(count);
        typeDate(form, "edtVencimento", first);
        if (byDays)
            child<QRadioButton>(form, "rbIncluirDias")->click();
        box(form, "edtDias")->setText(days);
        // The apostrophes must come back from the database unchanged, which shows that the text
        // reaches the statement without breaking it.
        box(form, "edtHistorico")->setText(QStringLiteral("VENDA 'A' 123"));
        // Stored as 1234: the dash is dropped on the way to the document number. The
        // authorisation, emptied next, is stored as a row of zeros.
        box(form, "edtCv")->setText(QStringLiteral("12-34"));
        box(form, "edtAutorizacao")->clear();
        // Both answers are queued in the order they are needed, before the click, because the
        // whole run with its question and final message takes place inside that click.
        prompt.yes(QStringLiteral("Deseja processar as parcelas agora?")).ok(QStringLiteral("Lançamentos feitos com sucesso."));
        QTest::mouseClick(child<QPushButton>(form, "btnSalvar"), Qt::LeftButton);
        // Zero pending answers means that the question was asked and the success message shown; a
        // run that stopped early would leave one behind.
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(prompt.last().title, QStringLiteral("Informação"));
        QVERIFY(!form.isEntering());

        // The dates are formatted by the server so that they compare as plain text. The last
        // column checks two dates against the server's current_date and not against kNow, so a
        // stored date taken from the test clock would fail on any other day.
        QSqlQuery rows = db().run(
            QStringLiteral("select parcela, date_format(dtvencimento, '%Y-%m-%d'), vlliq, codconta, historico, numped, "
                           "numerodocumento, autorizacao, moeda, moedaorig, CodFilial, Avulso, Usuario, CodUsuario, "
                           "dtfaturamento = current_date and cxencerrado = current_date from contasreceber "
                           "where codcli = ? order by parcela"),
            { kRunCustomer });
        QStringList dates;
        int number = 0;
        while (rows.next()) {
            ++number;
            // The rows come ordered by instalment number, so a gap, a duplicate or a start other
            // than 1 breaks the match with the counter.
            QCOMPARE(rows.value(0).toInt(), number);
            dates << rows.value(1).toString();
            QCOMPARE(rows.value(2).toDouble(), stored);
            QCOMPARE(rows.value(3).toInt(), 2);
            QCOMPARE(rows.value(4).toString(), QStringLiteral("VENDA 'A' 123"));
            QCOMPARE(rows.value(5).toInt(), 0);
            QCOMPARE(rows.value(6).toString(), QStringLiteral("1234"));
            QCOMPARE(rows.value(7).toString(), QStringLiteral("00000000000"));
            // Both currency columns hold 4, the currency the window selects by itself at opening;
            // the case never touches that box.
            QCOMPARE(rows.value(8).toInt(), 4);
            QCOMPARE(rows.value(9).toInt(), 4);
            QCOMPARE(rows.value(10).toInt(), 1);
            QCOMPARE(rows.value(11).toString(), QStringLiteral("S"));
            QCOMPARE(rows.value(12).toString(), QStringLiteral("MARIA"));
            QCOMPARE(rows.value(13).toInt(), 7);
            QCOMPARE(rows.value(14).toInt(), 1);
        }
        // Also checks how many rows there are. With no rows the loop body never runs, and this
        // comparison is what fails.
        QCOMPARE(dates, due);
    }

    // What a box holds is checked before anything is written: the message names the box, the focus
    // goes there, nothing is asked or written and the entry stays open. A count of 0 says so.
    void refused_data()
    {
        // Kept as bytes because the lookup helpers take a plain C string.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byDays");
        QTest::addColumn<QString>("message");
        QTest::newRow("valor 0") << QByteArray("edtValor") << "0" << false
                                 << "Não existe um valor válido para o(s) lançamento(s).";
        QTest::newRow("valor texto") << QByteArray("edtValor") << "abc" << false
                                     << "'abc' não é um valor válido para o campo \"Valor\".";
        // A point is accepted only as a thousands separator: 1.234,56 passes in run_data(), while
        // 2.5 is refused and not read as 2,5 or 25.
        QTest::newRow("valor com ponto") << QByteArray("edtValor") << "2.5" << false
                                         << "'2.5' não é um valor válido para o campo \"Valor\".";
        QTest::newRow("valor negativo") << QByteArray("edtValor") << "-150,00" << false
                                        << "'-150,00' não é um valor válido para o campo \"Valor\". O valor não pode "
                                           "ser negativo.";
        QTest::newRow("valor com três casas") << QByteArray("edtValor") << "10,555" << false
                                              << "'10,555' não é um valor válido para o campo \"Valor\". Digite no "
                                                 "máximo duas casas decimais.";
        QTest::newRow("parcelas 2,5") << QByteArray("edtParcela") << "2,5" << false
                                      << "'2,5' não é um valor válido para o campo \"Parcelas\".";
        QTest::newRow("parcelas negativa") << QByteArray("edtParcela") << "-1" << false
                                           << "O campo \"Parcelas\" não aceita um número negativo.";
        QTest::newRow("parcelas 0") << QByteArray("edtParcela") << "0" << false
                                    << "Nenhuma parcela foi lançada: o número de parcelas é 0.";
        // April has 30 days. The text is well formed, so only a check against the calendar can
        // refuse it.
        QTest::newRow("vencimento impossível") << QByteArray("edtVencimento") << "31/04/2024" << false
                                               << "1º Vencimento: '31/04/2024' não é uma data válida.";
        QTest::newRow("vencimento vazio") << QByteArray("edtVencimento") << "" << false
                                          << "Informe a data do campo \"1º Vencimento\".";
        QTest::newRow("emissão impossível") << QByteArray("edtDtEmissao") << "30/02/2026" << false
                                            << "Emissão: '30/02/2026' não é uma data válida.";
        // The cases about the day count switch to day spacing first; the others keep the month
        // spacing the window opens with.
        QTest::newRow("dias texto") << QByteArray("edtDias") << "x" << true
                                    << "'x' não é um valor válido para o campo \"Dias\".";
        QTest::newRow("dias 0") << QByteArray("edtDias") << "0" << true << "O campo \"Dias\" deve ter de 1 a 3650 dias.";
        // Neither customer 99 nor account 77 in the next case is among the seeded rows, though
        // both are well-formed numbers: the check has to ask the database.
        QTest::newRow("cliente sem cadastro") << QByteArray("edtCodCli") << "99" << false
                                              << "O cliente 99 não está cadastrado (campo \"Código Cliente\").";
        QTest::newRow("conta sem cadastro") << QByteArray("edtConta") << "77" << false
                                            << "A conta gerencial 77 não está cadastrada (campo \"Conta Gerencial\").";
    }
    void refused()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, text);
        QFETCH(bool, byDays);
        QFETCH(QString, message);
        ScriptedPrompt prompt;
        TfrmLancParcelas form;
        // Needed for the focus check at the end, which means nothing while the window is inactive.
        QVERIFY(showActive(form));
        startRun(form);
        if (byDays)
            child<QRadioButton>(form, "rbIncluirDias")->click();
        // Set without commit(), even for the date boxes, so it is the save itself that has to find
        // the wrong text.
        box(form, name.constData())->setText(text);
        // Only the refusal is scripted. If the question about processing came first, the count of
        // one shown message would not hold.
        prompt.ok(message);
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(prompt.shown().size(), 1);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(runRows(), 0);
        QVERIFY(form.isEntering());
        // The two messages left out, for an amount of 0 and a count of 0, name no box, so the
        // focus is compared only where a box is named.
        if (!message.startsWith(QStringLiteral("Nenhuma")) && !message.startsWith(QStringLiteral("Não existe")))
            QCOMPARE(QApplication::focusWidget(), box(form, name.constData()));
    }

    // The server refusing the last instalment, after all the others were written, leaves none
    // either: the run is undone as a whole and says so.
    void lastInstalmentRefusedLeavesNothing()
    {
        // SQLSTATE 45000 is the state meant for errors raised by user code. With four instalments
        // it fires on the last insert, when 1 to 3 are already written inside the transaction, so
        // finding no rows proves a rollback.
        db().execute(QStringLiteral("create trigger trg_recusa_ultima before insert on contasreceber for each row "
                                    "begin if new.parcela = 4 then signal sqlstate '45000' set message_text = "
                                    "'ultima parcela recusada pelo servidor'; end if; end"));
        // A failed comparison returns from the slot at once, so the trigger is dropped by a guard.
        // Left in place it would also refuse instalment 4 in the five-instalment run of the next
        // case.
        const auto drop = qScopeGuard([this] { db().execute(QStringLiteral("drop trigger if exists trg_recusa_ultima")); });
        ScriptedPrompt prompt;
        TfrmLancParcelas form;
        startRun(form);
        box(form, "edtParcela")->setText(QStringLiteral("4"));
        // The scripted text is only the server's part of the message; the check further down
        // covers how the message begins.
        prompt.yes(QStringLiteral("Deseja processar as parcelas agora?")).ok(QStringLiteral("ultima parcela recusada pelo servidor"));
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(prompt.pending(), 0);
        QVERIFY(prompt.last().text.startsWith(QStringLiteral("Nenhuma parcela foi lançada.")));
        QCOMPARE(prompt.last().icon, Prompt::Icon::Error);
        QCOMPARE(runRows(), 0);
        QVERIFY(form.isEntering());
    }

    // The run is one transaction: the server refusing the third instalment leaves none, the message
    // says why, and the entry stays open; declining the question writes nothing either.
    void serverFailureLeavesNothing()
    {
        // Fires in the middle of a run of five, with two instalments written and two not yet
        // tried. It has to go away halfway through this case, so it is dropped by hand and not by
        // a guard.
        db().execute(QStringLiteral("create trigger trg_recusa_parcela before insert on contasreceber for each row "
                                    "begin if new.parcela = 3 then signal sqlstate '45000' set message_text = "
                                    "'parcela 3 recusada pelo servidor'; end if; end"));
        ScriptedPrompt prompt;
        TfrmLancParcelas form;
        startRun(form);
        box(form, "edtParcela")->setText(QStringLiteral("5"));
        prompt.yes().ok(QStringLiteral("parcela 3 recusada pelo servidor"));
        QTest::keyClick(&form, Qt::Key_F5);
        // Dropped before the comparisons, so a failing one cannot leave the trigger behind for the
        // cases that follow.
        db().execute(QStringLiteral("drop trigger trg_recusa_parcela"));
        QCOMPARE(prompt.pending(), 0);
        QVERIFY(prompt.last().text.startsWith(QStringLiteral("Nenhuma parcela foi lançada.")));
        QCOMPARE(runRows(), 0);
        QVERIFY(form.isEntering());

        // The entry is still open with its values, so F5 asks again without anything being typed
        // anew.
        prompt.no(QStringLiteral("Deseja processar as parcelas agora?"));
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(runRows(), 0);
        QVERIFY(form.isEntering());

        // The same run goes through once the server takes it.
        prompt.yes().ok(QStringLiteral("Lançamentos feitos com sucesso."));
        QTest::keyClick(&form, Qt::Key_F5);
        // Exactly five: the refused run and the declined one left nothing that would add to the
        // count.
        QCOMPARE(runRows(), 5);
        QCOMPARE(prompt.pending(), 0);
    }

    // Leaving the customer box with a code that is not there opens "Procura Cliente"; the pick
    // fills the box and shows the names. The account's search button opens "Procura Conta Gerencial".
    void searchDialogs()
    {
        ScriptedPrompt prompt;
        TfrmLancParcelas form;
        QVERIFY(showActive(form));
        QTest::keyClick(&form, Qt::Key_F1);
        bool opened = false;
        // Set up before the focus moves, because the dialog opens and closes inside the setFocus()
        // call below.
        whenDialogOpens<TfrmProcCli9>(&form, [](TfrmProcCli9* dialog) {
            QTest::keyClicks(dialog->searchBox(), QStringLiteral("JOSE"));
            QTest::keyClick(dialog->grid(), Qt::Key_Return);
        }, &opened);
        // Customer 99 is not registered. Setting the text does not look it up yet; the lookup
        // comes when the box loses the focus.
        box(form, "edtCodCli")->setText(QStringLiteral("99"));
        box(form, "edtConta")->setFocus(Qt::TabFocusReason); // leaves the customer box
        // By the time setFocus() returns, the dialog has been answered and closed, so the results
        // can be read straight away.
        QVERIFY(opened);
        QCOMPARE(box(form, "edtCodCli")->text(), QStringLiteral("2"));
        QCOMPARE(child<QLabel>(form, "lblCliente")->text(), QStringLiteral("JOSE CALCADOS"));
        QCOMPARE(child<QLabel>(form, "lblFantasia")->text(), QStringLiteral("PASSO CERTO"));

        // Reset, or the flag left over from the customer dialog would satisfy the second check.
        opened = false;
        whenDialogOpens<TfrmProcContaG>(&form, [](TfrmProcContaG* dialog) {
            QTest::keyClicks(dialog->searchBox(), QStringLiteral("CARTAO"));
            QTest::keyClick(dialog->grid(), Qt::Key_Return);
        }, &opened);
        QTest::mouseClick(child<QPushButton>(form, "btnProcConta"), Qt::LeftButton);
        QVERIFY(opened);
        QCOMPARE(box(form, "edtConta")->text(), QStringLiteral("2"));
        QCOMPARE(child<QLabel>(form, "lblConta")->text(), QStringLiteral("CARTAO DE CREDITO"));

        // A known code is looked up without a dialog.
        QVERIFY(showActive(form)); // the window is active again once the dialog has gone
        // The box must hold the focus before it can lose it: moving on to the amount box is what
        // starts the lookup of account 1.
        box(form, "edtConta")->setFocus(Qt::TabFocusReason);
        box(form, "edtConta")->setText(QStringLiteral("1"));
        box(form, "edtValor")->setFocus(Qt::TabFocusReason);
        QCOMPARE(child<QLabel>(form, "lblConta")->text(), QStringLiteral("VENDAS A PRAZO"));
        QCOMPARE(prompt.shown().size(), 0);
        test::saveScreenshot(form, QStringLiteral("TfrmLancParcelas"));
        // A second picture at a larger size shows how the layout stretches; the pending events are
        // run first so that the new size has taken effect.
        form.resize(1300, 700);
        QCoreApplication::processEvents();
        test::saveScreenshot(form, QStringLiteral("TfrmLancParcelas-grande"));
    }

    // --- the reports ---

    // The titles of the period (open or settled, with their customer), the search (literal, and an
    // amount typed the Brazilian way) and the total of exactly what is listed.
    void reportList_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("customers");
        QTest::addColumn<QString>("total");
        // In the order the list shows them, which here is also the order of their entry dates: 2,
        // 5 and 10 March.
        const QStringList openPayables { "ANA MARIA MODAS", "D'ÁVILA MODAS", "50% OFF LTDA" };
        QTest::newRow("a pagar") << 0 << "" << "" << openPayables << "1.260,75";
        QTest::newRow("a pagar desde fevereiro") << 0 << "01/02/2026" << ""
                                                 << (QStringList { "ANA MARIA MODAS" } + openPayables) << "1.337,75";
        // Taken as a wildcard, % would match every customer; only the name that really contains it
        // may be listed.
        QTest::newRow("a pagar %") << 0 << "" << "%" << QStringList { "50% OFF LTDA" } << "250,25";
        QTest::newRow("a pagar apóstrofo") << 0 << "" << "D'Á" << QStringList { "D'ÁVILA MODAS" } << "10,50";
        // The amount is compared as a value: 10,5 finds the title of 10.50. The other payable of
        // 10.50 is paid and so belongs to the next report.
        QTest::newRow("a pagar valor 10,5") << 0 << "" << "10,5" << QStringList { "D'ÁVILA MODAS" } << "10,50";
        QTest::newRow("a pagar nada") << 0 << "" << "ZZZ" << QStringList {} << "0,00";
        QTest::newRow("pagas") << 1 << "" << "" << QStringList { "ANA MARIA MODAS", "BAZAR_CENTRAL" } << "310,50";
        QTest::newRow("pagas _") << 1 << "" << "_" << QStringList { "BAZAR_CENTRAL" } << "10,50";
        QTest::newRow("a receber") << 2 << "" << "" << QStringList { "ANA MARIA MODAS", "D'ÁVILA MODAS", "50% OFF LTDA" }
                                   << "310,49";
        QTest::newRow("a receber valor 10,50") << 2 << "" << "10,50" << QStringList { "D'ÁVILA MODAS" } << "10,50";
        // The search ignores case, and the earlier start brings in the January title of the same
        // customer: 31.00 + 200.00 = 231.00.
        QTest::newRow("a receber desde janeiro") << 2 << "01/01/2026" << "ana"
                                                 << QStringList { "ANA MARIA MODAS", "ANA MARIA MODAS" } << "231,00";
        QTest::newRow("recebidas") << 3 << "" << "" << QStringList { "BAZAR_CENTRAL", "ANA MARIA MODAS" } << "55,50";
        QTest::newRow("recebidas ana") << 3 << "" << "ana" << QStringList { "ANA MARIA MODAS" } << "10,50";
    }
    void reportList()
    {
        QFETCH(int, kind);
        QFETCH(QString, from);
        QFETCH(QString, search);
        QFETCH(QStringList, customers);
        QFETCH(QString, total);
        ScriptedPrompt prompt;
        const std::unique_ptr<AccountReportWindow> form = makeReport(kind);
        QCOMPARE(form->windowTitle(), form->kind().caption + QStringLiteral(" - MATRIZ"));
        // Without any typing the period runs from the first day of the clock's month to its
        // current day.
        QCOMPARE(child<DateBox>(*form, "dtpInicio")->date(), QDate(2026, 3, 1));
        QCOMPARE(child<DateBox>(*form, "dtpFim")->date(), kNow.date());
        if (!from.isEmpty())
            typeDate(*form, "dtpInicio", from);
        // The list follows the text key by key, with no button to press. An empty search sends no
        // keys and leaves the whole period listed.
        QTest::keyClicks(box(*form, "edtBusca"), search);
        QCOMPARE(column(*form->list(), QStringLiteral("cliente")), customers);
        QCOMPARE(form->totalText(), total);
        // Clearing the search brings back the whole period; the dates keep the search.
        if (!search.isEmpty()) {
            box(*form, "edtBusca")->clear();
            // The search can only narrow the list, so clearing it must give at least as many rows.
            QVERIFY(form->list()->recordCount() >= customers.size());
            box(*form, "edtBusca")->setText(search);
            // No seeded title was entered or settled after 20 March, so moving the end to 31 March
            // adds nothing. The list is read again, and the same result shows that the search text
            // was still applied.
            typeDate(*form, "dtpFim", QStringLiteral("31/03/2026"));
            QCOMPARE(column(*form->list(), QStringLiteral("cliente")), customers);
            QCOMPARE(form->totalText(), total);
        }
        QCOMPARE(prompt.shown().size(), 0);
    }

    // A list longer than the grid's window, every title alike in every shown column (one day, one
    // customer, one amount): the grid holds its first window, the report prints every title with
    // the right count and total, and the grid read to its end lists each title once, in key order.
    void longerThanAWindow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("key");
        QTest::newRow("a pagar") << 0 << "coddebito";
        QTest::newRow("pagas") << 1 << "coddebito";
        QTest::newRow("a receber") << 2 << "codrec";
        QTest::newRow("recebidas") << 3 << "codrec";
    }
    void longerThanAWindow()
    {
        QFETCH(int, kind);
        QFETCH(QString, key);
        // Each insert below makes 900 titles and leaves every odd one open, so each report finds
        // 450 of them, worth 450 x 1.50 = 675.00.
        constexpr int kTitles = 450;
        // The slot runs once per report on the same database, so the titles are inserted only the
        // first time. The same holds for the receivables. The seq_1_to_900 table comes from
        // MariaDB's sequence engine and needs no rows of its own.
        if (db().scalar(QStringLiteral("SELECT COUNT(*) FROM contaspagar WHERE dtlancamento = '2015-05-05'")).toInt() == 0) {
            db().execute(QStringLiteral(
                "INSERT INTO contaspagar (tipo, codfornec, codcli, numnota, dtlancamento, dtvencimento, dtpagamento, valor) "
                "SELECT 'A', 10, 3, 500, '2015-05-05', '2015-06-05', IF(seq % 2, NULL, '2015-06-05'), 1.50 "
                "FROM seq_1_to_900"));
        }
        if (db().scalar(QStringLiteral("SELECT COUNT(*) FROM contasreceber WHERE dtfaturamento = '2015-05-05'")).toInt() == 0) {
            db().execute(QStringLiteral(
                "INSERT INTO contasreceber (codcli, dtfaturamento, dtvencimento, dtquitacao, vlliq, parcela) "
                "SELECT 3, '2015-05-05', '2015-06-05', IF(seq % 2, NULL, '2015-06-05'), 1.50, 1 FROM seq_1_to_900"));
        }
        ScriptedPrompt prompt;
        PreviewCatcher preview;
        const std::unique_ptr<AccountReportWindow> form = makeReport(kind);
        typeDate(*form, "dtpInicio", QStringLiteral("01/05/2015"));
        typeDate(*form, "dtpFim", QStringLiteral("31/05/2015"));
        // The total already covers all 450 titles although the list has loaded only its first
        // window, so it cannot be a sum over the loaded rows.
        QCOMPARE(form->totalText(), QStringLiteral("675,00"));
        QCOMPARE(form->list()->recordCount(), ReportWindow::kListWindow);
        QVERIFY(form->list()->canFetchMore());

        QTest::keyClick(form.get(), Qt::Key_F3);
        QCOMPARE(prompt.shown().size(), 0);
        int printed = 0;
        QString totals;
        for (const QStringList& page : preview.pages) {
            for (const QString& line : page) {
                // A title's line starts with its entry date, 05/05/2015. The due date and the
                // limits of the period begin differently and are not counted.
                if (line.startsWith(QStringLiteral("05/05/201")))
                    ++printed;
                else if (line.startsWith(QStringLiteral("Total de Registros")))
                    totals = line.simplified();
            }
        }
        QCOMPARE(printed, kTitles);
        QCOMPARE(totals, QStringLiteral("Total de Registros: 450 Valor Total...: 675,00"));
        // Printing reads all the titles without loading them into the grid, which still holds just
        // its first window.
        QCOMPARE(form->list()->recordCount(), ReportWindow::kListWindow);

        Dataset& list = *form->list();
        // Loads one window after another, as scrolling down the grid would, until nothing is left.
        while (list.canFetchMore())
            list.fetchMore();
        QList<qint64> keys;
        for (int row = 0; row < list.recordCount(); ++row)
            keys << list.value(row, key).toLongLong();
        QCOMPARE(keys.size(), kTitles);
        // Strictly rising keys rule out a repeated title, and with the count of 450 also a skipped
        // one. As all the shown columns are equal, only ordering by the key as well keeps the
        // windows from overlapping or leaving gaps.
        for (int i = 1; i < keys.size(); ++i)
            QVERIFY2(keys.at(i - 1) < keys.at(i), qPrintable(QStringLiteral("row %1").arg(i)));
    }

    // The printed list of each report against its golden page text (tests/finance/data;
    // LUMARO_GOLDEN_WRITE=1 writes them anew).
    void printedReport_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("golden");
        QTest::newRow("a pagar") << 0 << "Contas a Pagar" << "contas_a_pagar.txt";
        QTest::newRow("pagas") << 1 << "Contas Pagas" << "contas_pagas.txt";
        QTest::newRow("a receber") << 2 << "Contas a Receber" << "contas_a_receber.txt";
        QTest::newRow("recebidas") << 3 << "Contas Recebidas" << "contas_recebidas.txt";
    }
    void printedReport()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, golden);
        ScriptedPrompt prompt;
        PreviewCatcher preview;
        const std::unique_ptr<AccountReportWindow> form = makeReport(kind);
        QVERIFY(showActive(*form));
        // Typed and not yet taken: printing takes it (list and period line agree).
        child<DateBox>(*form, "dtpInicio")->setText(QStringLiteral("01/01/2026"));
        QTest::keyClick(form.get(), Qt::Key_F3);
        // F3 has taken the pending text, so the page compared below starts at 01/01/2026 and
        // includes the January and February titles.
        QCOMPARE(child<DateBox>(*form, "dtpInicio")->date(), QDate(2026, 1, 1));
        QCOMPARE(prompt.shown().size(), 0);
        QCOMPARE(preview.title, title);
        QCOMPARE(preview.pages.size(), 1);
        QStringList lines;
        for (const QString& line : preview.pages.first()) {
            // Blanks at the end of a line and empty lines at the end of the page are cut, as they
            // cannot be seen in the golden file and are easily lost in an editor.
            QString l = line;
            while (l.endsWith(QLatin1Char(' ')))
                l.chop(1);
            lines << l;
        }
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        const QString path = test::sourcePath(QStringLiteral("tests/finance/data/") + golden);
        QFile file(path);
        // With the variable set, the file is written from the current output and then read back
        // below, so the comparison can only confirm the writing. The new text has to be read by a
        // person before it counts as expected.
        if (qEnvironmentVariableIsSet("LUMARO_GOLDEN_WRITE")) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
            file.close();
        }
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        // The file ends with a line break, so splitting gives one empty piece too many, which is
        // removed to match the trimmed lines.
        QStringList expected = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!expected.isEmpty() && expected.last().isEmpty())
            expected.removeLast();
        QCOMPARE(lines, expected);
        test::saveScreenshot(*form, QStringLiteral("T") + form->kind().componentName);
    }
};

// Supplies a main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestReceivables)
#include "tst_receivables.moc"
