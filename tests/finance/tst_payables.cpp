// The payables entry: the list of supplier and employee titles with its filters and drawing, the
// title's checks on Save, settling on the spot (and only then), the payment-form list, edit and
// delete of settled titles, the cheques on hand, and the printed payment authorization.
#include "ScriptedPrompt.h"
#include "TestDb.h"
#include "Widgets.h"

#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
#include "data/Dataset.h"
#include "finance/TfrmCHDisponiveis.h"
#include "finance/TfrmCadastroContasAPagar.h"
#include "payables/PayableTitles.h"
#include "payables/TitleEntry.h"
#include "printing/TextReport.h"
#include "registers/TfrmPesquisaContaGerencial.h"
#include "registers/TfrmPesquisaFornecedores.h"
#include "reports/ReportPreview.h"
#include "widgets/DatasetModel.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace lumaro;
using test::child;
using test::ScriptedPrompt;

namespace {

// The clock all tests run on, set as the session clock in initTestCase. The dates of the sample
// titles are chosen around it: with today at 20/03/2026 the list opens on 20/03/2025 to
// 16/09/2026, so moving this date changes which titles are overdue, listed or left out.
const QDateTime kNow(QDate(2026, 3, 20), QTime(10, 0, 0));
using Form = TfrmCadastroContasAPagar;

QLineEdit* box(QWidget& form, const char* name)
{
    return child<QLineEdit>(form, name);
}

// Focus tests need a window that really holds the focus: being exposed is not enough, so this also
// waits until the application's focus window is this form. Returns false when either wait times
// out, and callers wrap it in QVERIFY.
bool showActive(QWidget& form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowExposed(&form)
        && QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form.windowHandle(); });
}

// Keys in the order of the rows, but of the rows read so far: a long list is read in windows, so a
// caller that wants the whole list has to fetch to the end first, as longListInWindows does.
QList<qint64> listed(const Dataset& list)
{
    QList<qint64> keys;
    for (int row = 0; row < list.recordCount(); ++row)
        keys << list.value(row, QStringLiteral("coddebito")).toLongLong();
    return keys;
}

// Translates a title's key into the row number that actionLoad takes. -1 means the title is not
// among the rows read, which the delete and two-terminal tests use as proof that it left the list.
int rowOf(const Dataset& list, qint64 key)
{
    for (int row = 0; row < list.recordCount(); ++row) {
        if (list.value(row, QStringLiteral("coddebito")).toLongLong() == key)
            return row;
    }
    return -1;
}

// The title typed into the boxes of a new entry.
void typeTitle(Form& form, const QString& supplier, const QString& amount)
{
    // F1 starts a new title, which has to come before the boxes are filled. The focus does not
    // move in this helper, so the date box is committed by hand after its text is set. The history
    // is typed in lower case on purpose: settlementOnSave expects it stored in upper case.
    QTest::keyClick(&form, Qt::Key_F1);
    box(form, "edtCodFornec")->setText(supplier);
    auto* due = child<DateBox>(form, "edtDtVencimento");
    due->setText(QStringLiteral("30/03/2026"));
    due->commit();
    box(form, "edtValor")->setText(amount);
    box(form, "edtHistorico")->setText(QStringLiteral("aluguel de março"));
    box(form, "edtCodConta")->setText(QStringLiteral("1"));
}

// Chooses a payment form in the list as the mouse does: the list's check, then the choice.
void choosePaymentForm(Form& form, int codmoeda)
{
    QVERIFY(form.checkPaymentForm());
    auto* forms = child<QComboBox>(form, "dblMoeda");
    const int index = forms->findData(codmoeda);
    QVERIFY(index >= 0);
    forms->setCurrentIndex(index);
    // QComboBox emits activated for a choice made by the user, not for setCurrentIndex, so the
    // signal that stands for the user's choice is emitted by hand.
    emit forms->activated(index);
}

// Runs `pick` on the dialog of type D as soon as it is the active modal window.
template<typename D> void whenDialogOpens(QObject* owner, std::function<void(D*)> pick)
{
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, pick] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before `pick` runs: `pick` sends keys and clicks that can process events, and a
        // timer still running could then call it a second time on the same dialog.
        poll->stop();
        pick(dialog);
    });
    poll->start(10);
}

} // namespace

// The tests share one database. Titles 1 to 7 are the fixed stock written once by initTestCase;
// whatever a test adds gets a higher key and is deleted by cleanup, so tests don't depend on each
// other's titles. The form is driven mostly by its keys: F1 new, F2 edit, F5 save, F6 cancel, F8
// delete. Expected messages are queued in ScriptedPrompt before the action that shows them, and
// pending() at 0 afterwards proves that they all came.
class TestPayables : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }
    // A second connection to the same database, so that changedByAnotherTerminal can write to a
    // title while the form, on the main connection, has it open for editing.
    std::unique_ptr<Connection> m_other; // another terminal

    qint64 titles() { return db().scalar(QStringLiteral("select count(*) from contaspagar")).toLongLong(); }

    // The tests read the result by position, so the column order is part of the contract: 0 is
    // quitado, 2 vlpago, 5 valor, 13 historico, 14 moeda. Add new columns at the end. A title that
    // does not exist gives an empty list, which has to be checked with isEmpty() before any at().
    QVariantList title(qint64 key)
    {
        return db().firstRow(QStringLiteral("select quitado, dtpagamento, vlpago, codusurbaixa, codbanco, valor, liberado, "
                                            "tipo, CodFilial, DocRecebido, Usuario, CodUsuario, dtlancamento, historico, moeda "
                                            "from contaspagar where coddebito = ?"),
                       { key })
            .value_or(QVariantList{});
    }

    // The title saved last: the form inserts without a key of its own choosing in these tests, and
    // a generated key is higher than those before it. On an empty table the null maximum becomes
    // 0.
    qint64 lastKey() { return db().scalar(QStringLiteral("select max(coddebito) from contaspagar")).toLongLong(); }

    // Has no where clause because the parameters table holds a single row here. Tests set the flag
    // before they build the form, so it is in place whenever the form reads it.
    void setBlocked(bool blocked)
    {
        db().execute(QStringLiteral("update cadparametos set BloqueioPagamentos = ?"),
            { blocked ? QStringLiteral("S") : QStringLiteral("N") });
    }

private slots:
    // The order matters: the fresh database comes first, the schema upgrade makes the tables the
    // inserts need, and the second connection copies the name of the database just chosen.
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("payables"));
        runSchemaUpgrade(db());
        m_other = std::make_unique<Connection>(QStringLiteral("other-terminal"));
        m_other->setSettings(test::serverSettings(db().databaseName()));
        // Fixes today for the code under test, so overdue colours, default periods and payment
        // dates come out the same on whatever day the tests run.
        Session::setClock([] { return kNow; });
        Session::login().userName = QStringLiteral("MARIA");
        // Codes are kept as text in the login but checked as numbers in the table: user 7 has to
        // turn up as codusurbaixa and CodUsuario, and cash register 3 as codbanco of a title
        // settled on Save.
        Session::login().userCode = QStringLiteral("7");
        Session::login().cashRegisterCode = QStringLiteral("3");
        Session::login().branchName = QStringLiteral("MATRIZ");
        db().execute(QStringLiteral("INSERT INTO cadempresa (codempresa, fantasia) VALUES (1, 'LUMARO MAGAZINE'), (2, 'FILIAL CENTRO')"));
        db().execute(QStringLiteral(
            "INSERT INTO cadparametos (codfilial, codempresa, BloqueioPagamentos, fotos) VALUES (1, 1, 'N', '/srv/documentos')"));
        // One payment form for each path: "D" settles at once, "CP" leads to the cheques and a
        // question, and "PR" must not be offered at all, which is why paymentFormListState counts
        // two entries out of three.
        db().execute(QStringLiteral("INSERT INTO cadmoeda (codmoeda, moeda, tipo) VALUES (1, 'DINHEIRO', 'D'), "
                                    "(2, 'CHEQUE PROPRIO', 'CP'), (3, 'BOLETO', 'PR')"));
        // Supplier 20 carries a quote, a percent sign and an underscore in its name, so a filter
        // that pasted its text into the SQL or left wildcards unescaped would fail on it. The
        // quote is doubled here because this insert is plain SQL.
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor, fantasia) VALUES "
                                    "(10, 'CONFECCOES SERRA', 'SERRA'), (20, 'D''ÁVILA 50% _MALHAS', 'DAVILA')"));
        // Employee 6 has no nickname, which makes the list and the detail page fall back to the
        // name.
        db().execute(QStringLiteral("INSERT INTO cadfunc (codfunc, nome, apelido) VALUES (5, 'JOAO DA SILVA', 'JOAOZINHO'), "
                                    "(6, 'PEDRO SOUZA', NULL)"));
        db().execute(QStringLiteral("INSERT INTO cadcontagerencial (codconta, descricao) VALUES (1, 'DESPESAS GERAIS'), "
                                    "(2, 'ALUGUEL')"));
        db().execute(QStringLiteral("INSERT INTO bancos (codbanco, banco) VALUES (1, 'BANCO DO BRASIL'), (341, 'ITAU'), "
                                    "(104, 'CAIXA')"));
        // Number 000102 is inserted before 000101, so the dialog's order by number can't come from
        // the order of insertion. 000049 and 000900 are already paid out; since the latter is the
        // one cheque of bank 104, that bank must be missing from the dialog's bank list.
        db().execute(QStringLiteral(
            "INSERT INTO cadchequeproprio (NumCheque, CodBanco, DtEmissaoTalao, DtPagamento) VALUES "
            "('000102', 341, '2026-01-05', NULL), ('000101', 341, '2026-01-05', NULL), ('000050', 1, '2025-11-10', NULL), "
            "('000049', 1, '2025-11-10', '2026-02-01'), ('000900', 104, '2025-06-01', '2025-07-01')"));
        // 1 overdue supplier title, 2 due later (10,50), 3 paid, 4 overdue employee (nickname),
        // 5 employee without nickname, 6 due before the list's period, 7 account 2.
        db().execute(QStringLiteral(
            "INSERT INTO contaspagar (coddebito, tipo, codfornec, codfunc, codconta, dtlancamento, dtvencimento, dtpagamento, "
            "quitado, valor, historico, moeda) VALUES "
            "(1, 'A', 10, NULL, 1, '2026-03-01', '2026-03-10', NULL, 'N', 100.00, 'LUZ', 1),"
            "(2, 'A', 20, NULL, 1, '2026-03-02', '2026-04-10', NULL, 'N', 10.50, 'MALHAS', 1),"
            "(3, 'A', 10, NULL, 1, '2026-02-01', '2026-03-01', '2026-03-02', 'S', 300.00, 'AGUA', 1),"
            "(4, 'A', NULL, 5, 1, '2026-03-01', '2026-03-05', NULL, 'N', 50.00, 'VALE', NULL),"
            "(5, 'A', NULL, 6, 1, '2026-03-01', '2026-04-01', NULL, 'N', 21.50, 'VALE', NULL),"
            "(6, 'A', 10, NULL, 1, '2024-12-01', '2025-01-01', NULL, 'N', 99.00, 'ANTIGO', NULL),"
            "(7, 'A', 20, NULL, 2, '2026-03-03', '2026-05-01', NULL, 'N', 1234.56, 'ALUGUEL', NULL)"));
    }

    void cleanupTestCase() { m_other.reset(); }

    // Runs before every test and data row. The "bloqueado" row of settlementOnSave leaves payments
    // blocked, and without this the rows after it would save their titles unreleased.
    void init() { setBlocked(false); }

    // Runs after a failed test too. Titles 1 and 2 are opened again because paymentFormListState
    // really settles title 2. Other columns stay as a test left them: title 5, for one, keeps the
    // history "VALE TRANSPORTE". A test that changes anything else in the fixed titles has to put
    // it back itself.
    void cleanup()
    {
        db().execute(QStringLiteral("delete from contaspagar where coddebito > 7"));
        db().execute(QStringLiteral("update contaspagar set dtpagamento = null, quitado = 'N', vlpago = null "
                                    "where coddebito in (1, 2)"));
    }

    // --- the list ---

    // Opening: today - 365 days to today + 180 days, open titles of suppliers and employees by due
    // date. Every filter's text is bound: quotes, % and _ find themselves, "10,5" finds 10.50.
    void listFilters_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allDates");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::addColumn<QString>("count");
        using L = QList<qint64>;
        // Ordered by due date: 5 March, 10 March, 1 April, 10 April, 1 May. Title 3 is missing
        // because it is paid, title 6 because it was due on 01/01/2025, before the period begins.
        // The count is padded to two digits.
        QTest::newRow("abertas") << 0 << 0 << "" << false << L { 4, 1, 5, 2, 7 } << "Quantidade: 05";
        QTest::newRow("quitadas") << 1 << 0 << "" << false << L { 3 } << "Quantidade: 01";
        QTest::newRow("todas") << 2 << 0 << "" << false << L { 3, 4, 1, 5, 2, 7 } << "Quantidade: 06";
        QTest::newRow("todas sem data") << 2 << 0 << "" << true << L { 6, 3, 4, 1, 5, 2, 7 } << "Quantidade: 07";
        QTest::newRow("apóstrofo") << 0 << 0 << "D'ÁVILA" << false << L { 2, 7 } << "Quantidade: 02";
        QTest::newRow("por cento") << 0 << 0 << "50%" << false << L { 2, 7 } << "Quantidade: 02";
        // With the underscore taken as a wildcard this would match the "CON" of CONFECCOES and
        // list title 1; taken literally it matches nothing.
        QTest::newRow("sublinhado literal") << 0 << 0 << "C_N" << false << L {} << "Quantidade: 00";
        // The full name is JOAO DA SILVA, so these letters can be found in the nickname alone.
        QTest::newRow("apelido") << 0 << 0 << "JOAOZ" << false << L { 4 } << "Quantidade: 01";
        QTest::newRow("nome sem apelido") << 0 << 0 << "PEDRO" << false << L { 5 } << "Quantidade: 01";
        // Supplier 10 also has title 6, but the period still applies when the status is "all", so
        // two titles remain.
        QTest::newRow("fantasia") << 2 << 1 << "SERRA" << false << L { 3, 1 } << "Quantidade: 02";
        QTest::newRow("valor com vírgula") << 0 << 2 << "10,5" << false << L { 2 } << "Quantidade: 01";
        // A point is read as the decimal mark when there is no comma, and as the thousands mark in
        // the next row, where a comma follows: "1.234,56" is 1234.56.
        QTest::newRow("valor com ponto") << 0 << 2 << "10.5" << false << L { 2 } << "Quantidade: 01";
        QTest::newRow("valor com milhar") << 0 << 2 << "1.234,56" << false << L { 7 } << "Quantidade: 01";
        // Text that is no amount empties the list without a message; the check on the number of
        // prompts at the end of the test covers that.
        QTest::newRow("valor inválido") << 0 << 2 << "ABC" << false << L {} << "Quantidade: 00";
        QTest::newRow("lançamento") << 0 << 3 << "5" << false << L { 5 } << "Quantidade: 01";
        QTest::newRow("conta") << 0 << 4 << "2" << false << L { 7 } << "Quantidade: 01";
    }
    void listFilters()
    {
        QFETCH(int, status);
        QFETCH(int, filter);
        QFETCH(QString, text);
        QFETCH(bool, allDates);
        QFETCH(QList<qint64>, expected);
        QFETCH(QString, count);
        ScriptedPrompt prompt;
        Form form;
        form.pages()->setCurrentIndex(1);
        QCOMPARE(child<DateBox>(form, "dtpInicial")->date(), kNow.date().addDays(-365));
        QCOMPARE(child<DateBox>(form, "dtpFinal")->date(), kNow.date().addDays(180));
        QVERIFY(child<QRadioButton>(form, "rgFiltro0")->isChecked());
        QVERIFY(child<QRadioButton>(form, "rgFiltros0")->isChecked());
        if (allDates) {
            child<QCheckBox>(form, "chkTodos")->click();
            QVERIFY(!child<DateBox>(form, "dtpInicial")->isEnabled());
        }
        // The two groups differ by one letter: rgFiltro0 to 2 choose the status, rgFiltros0 to 4
        // choose what the search text is compared with.
        child<QRadioButton>(form, QString(QStringLiteral("rgFiltro%1").arg(status)).toLatin1())->click();
        child<QRadioButton>(form, QString(QStringLiteral("rgFiltros%1").arg(filter)).toLatin1())->click();
        // No call to refilter: the list has to follow the controls by itself. In rows with an
        // empty text this line changes nothing, so there the clicks on the buttons must have
        // refreshed it already.
        box(form, "edtBusca")->setText(text);
        QCOMPARE(listed(*form.list()), expected);
        QCOMPARE(child<QLabel>(form, "lblQuantidade")->text(), count);
        QCOMPARE(prompt.shown().size(), 0);
        if (allDates)
            test::saveScreenshot(form, QStringLiteral("TfrmCadastroContasAPagar-relacao"));
    }

    // More rows than two digits: the count grows; past ten thousand it says so and stops counting.
    // The list is read a window at a time as the grid scrolls, in the order of the column whose
    // title was clicked, from the largest down on a second click: every title once, in the
    // server's own order, also past the first window.
    void longListInWindows()
    {
        // seq_1_to_N is a table made up on the fly by MariaDB's sequence engine. Due dates fall on
        // 40 days, 23/04/2026 to 01/06/2026, all within the list's period, and amounts repeat
        // between 0 and 100 (1 gives 37, 2 gives 74, 3 gives 111 - 101 = 10). The many ties are
        // intended: without the key as second sort column, a window could repeat or skip titles.
        const auto insert = [this](int titles) {
            db().execute(QStringLiteral(
                "INSERT INTO contaspagar (tipo, codfornec, dtvencimento, valor) SELECT 'A', 10, "
                "'2026-06-01' - INTERVAL mod(seq, 40) DAY, mod(seq * 37, 101) FROM seq_1_to_%1").arg(titles));
        };
        insert(448);
        Form form;
        // 448 new titles and the five open ones of the fixed stock that fall in the period.
        QCOMPARE(child<QLabel>(form, "lblQuantidade")->text(), QStringLiteral("Quantidade: 453"));
        Dataset* list = form.list();
        // The label already shows the full number while only the first window of 200 rows has been
        // read, so the count does not come from the rows in memory.
        QCOMPARE(list->recordCount(), 200);
        const auto readToEnd = [&] {
            while (list->canFetchMore())
                list->fetchMore();
            return listed(*list);
        };
        // The yardstick for the windows: the same open titles and the same period read in one
        // query. `order` is pasted into the SQL, which is fine for the literals passed here; the
        // dates are bound.
        const auto serverOrder = [this](const QString& order) {
            QList<qint64> keys;
            for (const QVariant& key : db().column(QStringLiteral(
                     "SELECT coddebito FROM contaspagar WHERE dtpagamento IS NULL AND dtvencimento BETWEEN ? AND ? "
                     "ORDER BY ") + order, { kNow.date().addDays(-365), kNow.date().addDays(180) }))
                keys << key.toLongLong();
            return keys;
        };
        QCOMPARE(readToEnd(), serverOrder(QStringLiteral("dtvencimento, coddebito")));
        QCOMPARE(child<QLabel>(form, "lblQuantidade")->text(), QStringLiteral("Quantidade: 453"));

        // sectionClicked is a signal, and calling it emits it as a click on the title would. The
        // checks below show that a new order drops the rows read so far and starts again with the
        // first window and the first row.
        form.grid()->horizontalHeader()->sectionClicked(5); // "Valor"
        QCOMPARE(list->recordCount(), 200);
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(readToEnd(), serverOrder(QStringLiteral("valor, coddebito")));
        form.grid()->horizontalHeader()->sectionClicked(5);
        // The key is reversed along with the amount, so equal amounts also come out in the exact
        // opposite order.
        QCOMPARE(readToEnd(), serverOrder(QStringLiteral("valor DESC, coddebito DESC")));
        QCOMPARE(child<QLabel>(form, "lblQuantidade")->text(), QStringLiteral("Quantidade: 453"));

        // Counted to its limit; and, when counting would take the server longer than it is given,
        // no further than the rows read.
        insert(10000);
        // With a budget of 0 the count runs up to its own limit: 10,453 titles match, so the label
        // stops at "mais de 10.000". The titles were inserted behind the form's back, hence the
        // explicit refilter.
        form.listTab()->setCountBudget(0);
        form.refilter();
        QCOMPARE(child<QLabel>(form, "lblQuantidade")->text(), QStringLiteral("Quantidade: mais de 10.000"));
        QCOMPARE(list->recordCount(), 200);
        // With a budget of 1 the count gives up and the label falls back on the rows in memory.
        // The search for SERRA still matches 10,449 titles (the 10,448 inserted ones and title 1),
        // yet it says "mais de 200", the size of the first window.
        form.listTab()->setCountBudget(1);
        box(form, "edtBusca")->setText(QStringLiteral("SERRA"));
        QCOMPARE(child<QLabel>(form, "lblQuantidade")->text(), QStringLiteral("Quantidade: mais de 200"));
        QCOMPARE(list->recordCount(), 200);
    }

    // Red for an overdue open supplier title, struck out once paid, blue for an employee's (also
    // when overdue); a click on a column title sorts on it, a second click the other way.
    void drawingAndSort()
    {
        const QDate today = kNow.date();
        // The arguments are: employee's title, paid, due date, today. A title due today is not
        // overdue yet, and being an employee's title wins over both overdue and paid. An invalid
        // QColor means the view's normal text colour.
        QCOMPARE(Form::rowColor(false, false, today.addDays(-1), today), QColor(Qt::red));
        QCOMPARE(Form::rowColor(false, false, today, today), QColor());
        QCOMPARE(Form::rowColor(false, true, today.addDays(-10), today), QColor());
        QCOMPARE(Form::rowColor(true, false, today.addDays(-1), today), QColor(Qt::blue));
        QCOMPARE(Form::rowColor(true, true, today.addDays(5), today), QColor(Qt::blue));

        Form form;
        form.setStatusFilter(Form::StatusFilter::All);
        QAbstractItemModel* model = form.grid()->model();
        // Asks the model for the roles the view paints with, so colour and strike-out are checked
        // without showing a window. The title is looked up on each call because its row depends on
        // the current order.
        const auto look = [&](qint64 key) {
            const QModelIndex cell = model->index(rowOf(*form.list(), key), 4);
            return qMakePair(model->data(cell, Qt::ForegroundRole).value<QColor>(),
                model->data(cell, Qt::FontRole).value<QFont>().strikeOut());
        };
        QCOMPARE(look(1), qMakePair(QColor(Qt::red), false));
        QCOMPARE(look(2), qMakePair(QColor(), false));
        QCOMPARE(look(3), qMakePair(QColor(), true));
        QCOMPARE(look(4), qMakePair(QColor(Qt::blue), false));

        // Within the period title 2 has the smallest amount (10.50) and title 7 the largest
        // (1234.56). Title 6 with 99.00 is outside the period and plays no part.
        form.grid()->horizontalHeader()->sectionClicked(5); // "Valor"
        QCOMPARE(listed(*form.list()).first(), 2);
        QCOMPARE(form.list()->currentRow(), 0);
        form.grid()->horizontalHeader()->sectionClicked(5);
        QCOMPARE(listed(*form.list()).first(), 7);
    }

    // --- loading, editing and deleting ---

    // A supplier's title shows the supplier; an employee's the nickname (or the name) under
    // "Funcionário"; "Editar" only for an open title; a paid one can be neither edited nor deleted.
    void loadEditAndRefuseSettled()
    {
        ScriptedPrompt prompt;
        Form form;
        form.setStatusFilter(Form::StatusFilter::All);
        auto* editar = child<QPushButton>(form, "btnAlterar");
        auto* caption = child<QLabel>(form, "lblNomeFornecedor");
        auto* name = child<QLabel>(form, "lblFornecedor");

        // actionLoad takes a row of the list, not a key, and a paid title has a row only because
        // the status filter was set to "all" above.
        form.actionLoad(rowOf(*form.list(), 4));
        QCOMPARE(caption->text(), QStringLiteral("Funcionário"));
        QCOMPARE(name->text(), QStringLiteral("JOAOZINHO"));
        // The form is never shown in this test, so isVisible() would be false for all its boxes;
        // isVisibleTo asks whether the box would appear if the form did.
        QVERIFY(!box(form, "edtCodFornec")->isVisibleTo(&form));
        QVERIFY(box(form, "edtCodFunc")->isVisibleTo(&form));
        form.actionLoad(rowOf(*form.list(), 5));
        QCOMPARE(name->text(), QStringLiteral("PEDRO SOUZA"));
        QVERIFY(editar->isEnabled());

        form.actionLoad(rowOf(*form.list(), 1));
        QCOMPARE(caption->text(), QStringLiteral("Fornecedor:"));
        QCOMPARE(name->text(), QStringLiteral("CONFECCOES SERRA"));
        QCOMPARE(child<QLabel>(form, "lblConta")->text(), QStringLiteral("DESPESAS GERAIS"));
        QCOMPARE(form.pages()->currentWidget()->objectName(), QStringLiteral("tabDetalhes"));
        QVERIFY(editar->isEnabled());

        form.actionLoad(rowOf(*form.list(), 3));
        QVERIFY(!editar->isEnabled());
        // The button is disabled, so the action is called directly: the rule has to hold in the
        // action as well, which can also be reached by a key.
        prompt.ok(QStringLiteral("Não posso fazer essa alteração pelo fato desse lançamento já está baixado."));
        form.actionEdit();
        QCOMPARE(prompt.last().title, QStringLiteral("Atenção!"));
        QCOMPARE(form.state(), Form::State::Idle);
        // One message is queued and no question: a paid title is refused before the user is asked
        // whether to delete it.
        prompt.ok(QStringLiteral("Este título já está pago, não posso excluir!"));
        form.actionDelete();
        QCOMPARE(prompt.last().icon, Prompt::Icon::Error);
        QVERIFY(!title(3).isEmpty());

        // An employee's title is saved without a supplier.
        form.actionLoad(rowOf(*form.list(), 5));
        QTest::keyClick(&form, Qt::Key_F2);
        QCOMPARE(form.state(), Form::State::Editing);
        box(form, "edtHistorico")->setText(QStringLiteral("VALE TRANSPORTE"));
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(form.state(), Form::State::Idle);
        QCOMPARE(title(5).at(13).toString(), QStringLiteral("VALE TRANSPORTE"));
        QCOMPARE(prompt.pending(), 0);
    }

    // Delete asks, with "Não" as the default: No keeps the title, Yes removes it.
    void deleteOpenTitle()
    {
        // Inserted before the form is built, so that the list the form reads when it opens already
        // contains it.
        db().execute(QStringLiteral("INSERT INTO contaspagar (coddebito, tipo, codfornec, codconta, dtvencimento, valor, "
                                    "historico) VALUES (8, 'A', 10, 1, '2026-03-25', 40, 'APAGAR')"));
        ScriptedPrompt prompt;
        Form form;
        // The order of the two passes matters: "Não" has to leave the title in place for "Sim" to
        // delete it in the second one.
        for (bool yes : { false, true }) {
            form.actionLoad(rowOf(*form.list(), 8));
            QTest::keyClick(&form, Qt::Key_F2);
            QVERIFY(child<QPushButton>(form, "btnExcluir")->isEnabled());
            if (yes)
                prompt.yes(QStringLiteral("Tem certeza de que deseja excluir o lançamento?"))
                    .ok(QStringLiteral("Registro excluído com sucesso."));
            else
                prompt.no(QStringLiteral("Tem certeza de que deseja excluir o lançamento?"))
                    .ok(QStringLiteral("A operação foi abortada com sucesso."));
            QTest::keyClick(&form, Qt::Key_F8);
            // The last prompt is the message about the outcome, so the question is the one before
            // it.
            QCOMPARE(prompt.shown().at(prompt.shown().size() - 2).defaultButton, Prompt::Button::No);
            QCOMPARE(form.state(), Form::State::Idle);
            QCOMPARE(title(8).isEmpty(), yes);
            QCOMPARE(rowOf(*form.list(), 8) < 0, yes);
        }
        QCOMPARE(prompt.pending(), 0);
    }

    // Leaving the supplier box with a code no supplier has offers the supplier search; its pick is
    // written into the title and looked up. The account search button does the same for the account.
    void lookUpsAndSearches()
    {
        ScriptedPrompt prompt;
        Form form;
        // The lookups hang on boxes losing the focus, and focus changes are delivered only in an
        // active window.
        QVERIFY(showActive(form));
        QTest::keyClick(&form, Qt::Key_F1);
        QCOMPARE(QApplication::focusWidget(), box(form, "edtCodFornec"));
        bool opened = false;
        // Set up before the focus moves. The dialog runs inside the setFocus call below, so
        // `opened` can be checked right after it without waiting, and the locals captured by
        // reference are still alive.
        whenDialogOpens<TfrmPesquisaFornecedores>(&form, [&](TfrmPesquisaFornecedores* dialog) {
            opened = true;
            QTest::keyClicks(dialog->searchBox(), QStringLiteral("SERRA"));
            QTest::keyClick(dialog->grid(), Qt::Key_Return);
        });
        prompt.yes(QStringLiteral("Não foi encontrada esse fornecedor em nossos registros, deseja procurar em uma lista?"));
        // No supplier has the code 99. The text alone starts nothing; the question comes when the
        // next line takes the focus out of the box.
        box(form, "edtCodFornec")->setText(QStringLiteral("99"));
        child<DateBox>(form, "edtDtVencimento")->setFocus(Qt::TabFocusReason);
        QVERIFY(opened);
        QCOMPARE(box(form, "edtCodFornec")->text(), QStringLiteral("10"));
        QCOMPARE(child<QLabel>(form, "lblFornecedor")->text(), QStringLiteral("CONFECCOES SERRA"));

        opened = false;
        whenDialogOpens<TfrmPesquisaContaGerencial>(&form, [&](TfrmPesquisaContaGerencial* dialog) {
            opened = true;
            QTest::keyClicks(dialog->searchBox(), QStringLiteral("ALUGUEL"));
            QTest::keyClick(dialog->grid(), Qt::Key_Return);
        });
        QTest::mouseClick(child<QPushButton>(form, "btnProcConta"), Qt::LeftButton);
        QVERIFY(opened);
        QCOMPARE(box(form, "edtCodConta")->text(), QStringLiteral("2"));
        QCOMPARE(child<QLabel>(form, "lblConta")->text(), QStringLiteral("ALUGUEL"));

        // A known code is looked up without a question; an issue date after today is refused.
        QVERIFY(showActive(form));
        // The focus goes in first and the text second, so that moving on to the issue date is a
        // real departure from the box and triggers the lookup of account 1.
        box(form, "edtCodConta")->setFocus(Qt::TabFocusReason);
        box(form, "edtCodConta")->setText(QStringLiteral("1"));
        auto* issued = child<DateBox>(form, "edtDtEmissao");
        issued->setFocus(Qt::TabFocusReason);
        QCOMPARE(child<QLabel>(form, "lblConta")->text(), QStringLiteral("DESPESAS GERAIS"));
        // One day after the fixed today, the smallest date that must be refused.
        issued->setText(QStringLiteral("21/03/2026"));
        prompt.ok(QStringLiteral("Foi digitada uma data maior que a atual, por favor, corrija"));
        box(form, "edtDuplicata")->setFocus(Qt::TabFocusReason);
        // The focus does not have to be back in the date box by the time setFocus returns, so the
        // test waits for it instead of comparing at once.
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == issued; }));
        QCOMPARE(prompt.pending(), 0);
        QTest::keyClick(&form, Qt::Key_F6);
    }

    // --- saving ---

    // What Save refuses before anything is written: no supplier ("00000000000"), an amount of 0.
    void saveRefusals_data()
    {
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::newRow("sem fornecedor") << "" << "10,00" << "Não foi encontrado esse fornecedor,";
        QTest::newRow("fornecedor inexistente") << "999" << "10,00" << "Não foi encontrado esse fornecedor,";
        QTest::newRow("valor 0") << "10" << "0"
                                 << "Por favor, verifique se algum campo ficou em sem ser preenchido.";
        QTest::newRow("valor inválido") << "10" << "12,3,4" << "'12,3,4' não é um valor válido";
        // A third decimal place is refused, not rounded: 10,555 must not end up as 10,55 or 10,56
        // without the user noticing.
        QTest::newRow("valor com três casas")
            << "10" << "10,555" << "'10,555' não é um valor válido para o campo \"Valor\". Digite no máximo duas casas decimais.";
        QTest::newRow("valor negativo")
            << "10" << "-150,00" << "'-150,00' não é um valor válido para o campo \"Valor\". O valor não pode ser negativo.";
    }
    void saveRefusals()
    {
        QFETCH(QString, supplier);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        ScriptedPrompt prompt;
        Form form;
        const qint64 before = titles();
        typeTitle(form, supplier, amount);
        prompt.ok(message);
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(titles(), before);
        // After a refusal the entry stays open with the record still being edited, so the user can
        // correct the box and save again without typing the title anew.
        QCOMPARE(form.state(), Form::State::Inserting);
        QVERIFY(form.record()->isEditing());
    }

    // A new title is settled on Save only when the payment-form list was opened: a form of type
    // "D" settles it, an own cheque asks; with payments blocked it stays open, with a warning.
    void settlementOnSave_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<int>("form"); // codmoeda chosen; 0: the list never opened
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("settled");
        QTest::newRow("dinheiro") << false << 1 << false << true;
        QTest::newRow("cheque, sim") << false << 2 << true << true;
        QTest::newRow("cheque, não") << false << 2 << false << false;
        QTest::newRow("lista não aberta") << false << 0 << false << false;
        QTest::newRow("bloqueado") << true << 1 << false << false;
    }
    void settlementOnSave()
    {
        QFETCH(bool, blocked);
        QFETCH(int, form);
        QFETCH(bool, answer);
        QFETCH(bool, settled);
        setBlocked(blocked);
        ScriptedPrompt prompt;
        // The cheques dialog's exit saves the title.
        Form::setChequesPresenter([](Form& owner) { owner.chequesDialogClosed(); });
        const auto restore = qScopeGuard([] { Form::setChequesPresenter({}); });
        Form window;
        typeTitle(window, QStringLiteral("10"), QStringLiteral("1.234,56"));
        // Queued in the order the form shows them: first the notice about the own cheque, then the
        // question whether to settle the title.
        if (form == 2) {
            prompt.ok(QStringLiteral("CHEQUE PRÓPRIO"));
            prompt.answer(answer ? Prompt::Button::Yes : Prompt::Button::No,
                QStringLiteral("Foi informado um cheque pré-datado. Deseja baixar este lançamento?"));
        }
        if (blocked)
            prompt.ok(QStringLiteral("Título não pode ser baixado por não estar liberado"));
        if (form != 0)
            choosePaymentForm(window, form);
        // For an own cheque the title has already been saved when the cheques dialog closed,
        // within choosePaymentForm, so there is nothing left to save with F5.
        if (form != 2)
            QTest::keyClick(&window, Qt::Key_F5);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(window.state(), Form::State::Idle);

        const QVariantList row = title(lastKey());
        // Columns in the order of title(). A settled title carries payment date, amount, user and
        // cash register together; an open one has none of them.
        QCOMPARE(row.at(0).toString(), settled ? QStringLiteral("S") : QStringLiteral("N"));
        QCOMPARE(row.at(1).toDate(), settled ? kNow.date() : QDate());
        QCOMPARE(row.at(2), settled ? QVariant(1234.56) : QVariant(QMetaType::fromType<double>()));
        // toInt() turns null into 0, so 0 here stands for a column without a user or cash
        // register.
        QCOMPARE(row.at(3).toInt(), settled ? 7 : 0);
        QCOMPARE(row.at(4).toInt(), settled ? 3 : 0);
        QCOMPARE(row.at(5).toDouble(), 1234.56);
        // The blocked row is saved all the same, just open and unreleased: blocking stops the
        // settlement, not the entry.
        QCOMPARE(row.at(6).toString(), blocked ? QStringLiteral("N") : QStringLiteral("S"));
        QCOMPARE(row.at(7).toString(), QStringLiteral("A"));
        QCOMPARE(row.at(8).toInt(), 1);
        QCOMPARE(row.at(9).toString(), QStringLiteral("S"));
        QCOMPARE(row.at(10).toString(), QStringLiteral("MARIA"));
        QCOMPARE(row.at(11).toInt(), 7);
        QCOMPARE(row.at(12).toDate(), kNow.date());
        QCOMPARE(row.at(13).toString(), QStringLiteral("ALUGUEL DE MARÇO"));
        // The chosen form is stored even when the title stays open, and 0 covers the row in which
        // no form was chosen.
        QCOMPARE(row.at(14).toInt(), form);
    }

    // Once opened the payment-form list stays open through Cancel, loading a title and Edit (it
    // shows the loaded title's form), so saving an edited title paid in cash settles it; New
    // closes it. A failed check names what is missing and leaves the list closed.
    void paymentFormListState()
    {
        ScriptedPrompt prompt;
        Form form;
        auto* forms = child<QComboBox>(form, "dblMoeda");
        typeTitle(form, QStringLiteral("10"), QStringLiteral("5,00"));
        QVERIFY(form.checkPaymentForm());
        QCOMPARE(forms->count(), 2); // "CP" and "D" only, by name
        QCOMPARE(forms->itemText(0), QStringLiteral("CHEQUE PROPRIO"));
        QTest::keyClick(&form, Qt::Key_F6);
        QVERIFY(form.paymentFormsOpen());
        // Title 2 was stored with payment form 1, so the open list moves to DINHEIRO by itself.
        // That is what makes the following Save settle the title although nobody chose a form in
        // this entry.
        form.actionLoad(rowOf(*form.list(), 2));
        QCOMPARE(forms->currentText(), QStringLiteral("DINHEIRO"));
        QTest::keyClick(&form, Qt::Key_F2);
        QVERIFY(form.paymentFormsOpen());
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(title(2).at(0).toString(), QStringLiteral("S"));
        // The amount paid is the full amount of the title, 10.50. cleanup opens title 2 again
        // afterwards.
        QCOMPARE(title(2).at(2).toDouble(), 10.5);
        QCOMPARE(prompt.shown().size(), 0);

        // New closes the list; pressing on it checks the boxes first.
        QTest::keyClick(&form, Qt::Key_F1);
        QVERIFY(!form.paymentFormsOpen());
        QCOMPARE(forms->count(), 0);
        // Each step fills one more box and expects the message for the next one missing. The
        // amount goes in first, yet the first message asks for the date, because the date is
        // checked before the amount; the amount's own message is covered by paymentFormProblem.
        // The steps build on each other, so their order can't be changed freely.
        const struct
        {
            const char* box;
            const char* text;
            const char* message;
        } checks[] = {
            { "edtValor", "7,00", "Por favor, informe uma data para pagamento." },
            { "edtDtVencimento", "30/03/2026", "Por favor, informe um fornecedor para o pagamento." },
            { "edtCodFornec", "10", "Por favor, informe uma conta para o pagamento." },
            { "edtCodConta", "1", "Por favor, informe um histórico para o pagamento." },
        };
        for (const auto& check : checks) {
            if (QLatin1String(check.box) == QLatin1String("edtDtVencimento")) {
                auto* due = child<DateBox>(form, check.box);
                due->setText(QString::fromLatin1(check.text));
                due->commit();
            } else {
                box(form, check.box)->setText(QString::fromLatin1(check.text));
            }
            prompt.ok(QString::fromUtf8(check.message));
            // Pressing the mouse on the list, not calling the check, shows that the list itself
            // runs the check before it opens.
            QTest::mousePress(forms, Qt::LeftButton);
            QCOMPARE(prompt.last().icon, Prompt::Icon::Warning);
            QVERIFY(!form.paymentFormsOpen());
        }
        box(form, "edtHistorico")->setText(QStringLiteral("MATERIAL"));
        QVERIFY(form.checkPaymentForm());
        QCOMPARE(prompt.pending(), 0);
    }

    // A commission title (listed here with the supplier's titles) paid on the spot gets its
    // commission payment date with its payment date: the commission report sees it paid.
    void commissionSettledHere()
    {
        db().execute(QStringLiteral("INSERT INTO contaspagar (coddebito, tipo, codfornec, codcli, codconta, dtlancamento, "
                                    "dtvencimento, valor, historico, moeda) VALUES "
                                    "(20, 'C', 10, 1, 1, '2026-03-01', '2026-03-25', 30, 'COMISSAO NF 123', 1)"));
        ScriptedPrompt prompt;
        Form form;
        form.actionLoad(rowOf(*form.list(), 20));
        QTest::keyClick(&form, Qt::Key_F2);
        choosePaymentForm(form, 1);
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(prompt.shown().size(), 0);
        QCOMPARE(form.state(), Form::State::Idle);
        // A query of its own because title() does not read dtpgtocomiss.
        const QVariantList row = db().firstRow(
            QStringLiteral("select dtpagamento, dtpgtocomiss, quitado, vlpago from contaspagar where coddebito = 20"), {})
                                     .value_or(QVariantList {});
        QCOMPARE(row.value(0).toDate(), kNow.date());
        QCOMPARE(row.value(1).toDate(), kNow.date());
        QCOMPARE(row.value(2).toString(), QStringLiteral("S"));
        QCOMPARE(row.value(3).toDouble(), 30.0);
    }

    // Two terminals on one title: what the other wrote since this one read the title (its
    // settlement, another column, or the title's removal) is never overwritten. The window says
    // so, reads the title and the list again and goes on.
    void changedByAnotherTerminal_data()
    {
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<QString>("message");
        const QString changed = payables::changedElsewhereText();
        const QString settle = QStringLiteral("UPDATE contaspagar SET dtpagamento = '2026-03-19', vlpago = 40, codbanco = 9, "
                                              "quitado = 'S' WHERE coddebito = 21");
        const QString history = QStringLiteral("UPDATE contaspagar SET historico = 'OUTRO' WHERE coddebito = 21");
        const QString remove = QStringLiteral("DELETE FROM contaspagar WHERE coddebito = 21");
        QTest::newRow("save, settled elsewhere") << settle << false << changed;
        QTest::newRow("save, another column changed") << history << false << changed;
        QTest::newRow("save, removed elsewhere") << remove << false << changed;
        QTest::newRow("delete, another column changed") << history << true << changed;
        QTest::newRow("delete, removed elsewhere") << remove << true << changed;
        // The current state is read before the question, so a title settled meanwhile gets the
        // same refusal as one that was paid all along, and not the message about a change
        // elsewhere.
        QTest::newRow("delete, settled elsewhere") << settle << true << "Este título já está pago, não posso excluir!";
        QTest::newRow("delete, refused by the server") << "" << true << "Titulo travado pela auditoria";
    }
    void changedByAnotherTerminal()
    {
        QFETCH(QString, elsewhere);
        QFETCH(bool, deleting);
        QFETCH(QString, message);
        db().execute(QStringLiteral("INSERT INTO contaspagar (coddebito, tipo, codfornec, codconta, dtlancamento, "
                                    "dtvencimento, valor, historico, quitado) VALUES "
                                    "(21, 'A', 10, 1, '2026-03-01', '2026-03-28', 40, ?, 'N')"),
            { elsewhere.isEmpty() ? QStringLiteral("TRAVADO") : QStringLiteral("INTERNET") });
        db().execute(QStringLiteral("CREATE TRIGGER trava_delete BEFORE DELETE ON contaspagar FOR EACH ROW "
                                    "IF OLD.historico LIKE 'TRAVADO%' THEN "
                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Titulo travado pela auditoria'; END IF"));
        // The trigger has to go before cleanup deletes the added titles, or it would stop that
        // delete for title 21. The guard runs when the test function is left, which is before
        // cleanup is called, also after a failed check.
        const auto dropTrigger = qScopeGuard([this] { db().execute(QStringLiteral("DROP TRIGGER IF EXISTS trava_delete")); });
        ScriptedPrompt prompt;
        Form form;
        form.actionLoad(rowOf(*form.list(), 21));
        QTest::keyClick(&form, Qt::Key_F2);
        QCOMPARE(form.state(), Form::State::Editing);
        box(form, "edtValor")->setText(QStringLiteral("55,00"));
        // The order makes the conflict: the form has read the title and holds an unsaved amount of
        // 55,00 before the other terminal writes. One affected row proves that the other write
        // really happened.
        if (!elsewhere.isEmpty())
            QCOMPARE(m_other->execute(elsewhere), qint64(1));
        const auto table = [this] {
            return db().firstRow(QStringLiteral("select historico, valor, dtpagamento, vlpago, codbanco from contaspagar "
                                                "where coddebito = 21"),
                           {})
                .value_or(QVariantList {});
        };
        // Taken after the other terminal's write and before this form's attempt, so it is what
        // must still be there at the end. It is empty when the title was removed.
        const QVariantList left = table();

        // Of the statements used here just the settlement names quitado. In that case the delete
        // is refused without asking, so no question may be queued.
        const bool settledFirst = deleting && elsewhere.contains(QLatin1String("quitado"));
        if (deleting && !settledFirst)
            prompt.yes(QStringLiteral("Tem certeza de que deseja excluir o lançamento?"));
        prompt.ok(message);
        QTest::keyClick(&form, deleting ? Qt::Key_F8 : Qt::Key_F5);
        QCOMPARE(prompt.pending(), 0);
        // A change made elsewhere is a warning, since the user can read the new state and go on. A
        // paid title or a refusal by the server is an error.
        QCOMPARE(prompt.last().icon,
            elsewhere.isEmpty() || settledFirst ? Prompt::Icon::Error : Prompt::Icon::Warning);
        // Also compares valor: it has to be the stored 40, not the 55,00 typed into this form.
        QCOMPARE(table(), left); // as the other terminal left it

        // The window goes on: at rest, nothing being edited, the list read again and usable.
        QCOMPARE(form.state(), Form::State::Idle);
        QVERIFY(!form.record()->isEditing());
        QVERIFY(child<QPushButton>(form, "btnNovo")->isEnabled());
        // The list shows open titles, so title 21 must be in it if it still exists and has no
        // payment date (position 2 of the query above): yes after the changed history or the
        // refused delete, no after the settlement or the removal.
        QCOMPARE(rowOf(*form.list(), 21) >= 0, !left.isEmpty() && left.at(2).isNull());
        if (!left.isEmpty())
            QCOMPARE(form.record()->value(QStringLiteral("historico")), left.at(0));
        form.actionLoad(rowOf(*form.list(), 1));
        QCOMPARE(form.record()->value(QStringLiteral("coddebito")).toInt(), 1);
        QTest::keyClick(&form, Qt::Key_F2);
        QCOMPARE(form.state(), Form::State::Editing);
        QTest::keyClick(&form, Qt::Key_F6);
        QCOMPARE(form.state(), Form::State::Idle);
        QCOMPARE(prompt.pending(), 0);
    }

    // The own cheques not yet paid out, of every bank by bank name and number, or of one bank;
    // only banks with cheques are offered. Leaving the dialog saves the title being entered.
    void chequesOnHand()
    {
        ScriptedPrompt prompt;
        // Both the notice and the question are queued up front, because choosing the cheque runs
        // through them and the dialog in one go. A part of the message is enough: settlementOnSave
        // scripts the same question with its full text.
        prompt.ok(QStringLiteral("CHEQUE PRÓPRIO")).yes(QStringLiteral("cheque pré-datado"));
        Form form;
        QVERIFY(showActive(form));
        typeTitle(form, QStringLiteral("20"), QStringLiteral("80,00"));
        bool seen = false;
        // No presenter is set here, so the real dialog opens. It is worked from within its own
        // event loop while choosePaymentForm waits below.
        whenDialogOpens<TfrmCHDisponiveis>(&form, [&](TfrmCHDisponiveis* dialog) {
            seen = true;
            const auto numbers = [dialog] {
                QStringList values;
                for (int row = 0; row < dialog->cheques()->recordCount(); ++row)
                    values << dialog->cheques()->value(row, QStringLiteral("NumCheque")).toString();
                return values;
            };
            QCOMPARE(dialog->windowTitle().section(QStringLiteral(" - "), 0, 0), QStringLiteral("Relação de Cheques Disponíveis"));
            // Ordered by bank name before number: BANCO DO BRASIL with 000050 comes before ITAU
            // with 000101 and 000102. The paid 000049 of the first bank is left out.
            QCOMPARE(numbers(), (QStringList { "000050", "000101", "000102" }));
            QCOMPARE(dialog->bankLabel()->text(), QStringLiteral("TODOS"));
            QVERIFY(!dialog->bankList()->isEnabled());
            QStringList banks;
            for (int i = 0; i < dialog->bankList()->count(); ++i)
                banks << dialog->bankList()->itemText(i);
            QCOMPARE(banks, (QStringList { "BANCO DO BRASIL", "ITAU" }));
            // The dialog starts with all banks; this click switches to one bank, enables the bank
            // list and takes its first entry.
            dialog->listAll()->click();
            QVERIFY(dialog->bankList()->isEnabled());
            QCOMPARE(dialog->bankLabel()->text(), QStringLiteral("BANCO DO BRASIL"));
            QCOMPARE(numbers(), QStringList { "000050" });
            dialog->bankList()->setCurrentIndex(1);
            emit dialog->bankList()->activated(1);
            QCOMPARE(dialog->bankLabel()->text(), QStringLiteral("ITAU"));
            QCOMPARE(numbers(), (QStringList { "000101", "000102" }));
            test::saveScreenshot(*dialog, QStringLiteral("TfrmCHDisponiveis"));
            // choosePaymentForm returns once the dialog is closed, so this click has to be the
            // last step. The exit also saves the title, which is why no F5 follows.
            child<QPushButton>(*dialog, "btnSair")->click();
        });
        const qint64 before = titles();
        choosePaymentForm(form, 2);
        QVERIFY(seen);
        // The boxes are locked again once the title has been saved and the form is at rest.
        QVERIFY(!child<DateBox>(form, "edtDtVencimento")->isEnabled());
        QCOMPARE(titles(), before + 1);
        QCOMPARE(title(lastKey()).at(0).toString(), QStringLiteral("S"));
        QCOMPARE(form.state(), Form::State::Idle);
        QCOMPARE(prompt.pending(), 0);
        test::saveScreenshot(form, QStringLiteral("TfrmCadastroContasAPagar"));
    }

    // --- the entry's rules, without the window ---

    // Before the payment forms are offered: the first box that is not ready, in the boxes' order;
    // an employee's title needs no supplier.
    void paymentFormProblem_data()
    {
        QTest::addColumn<QStringList>("boxes"); // due, amount, supplier, account, history
        QTest::addColumn<bool>("employee");
        QTest::addColumn<QString>("problem");
        const QStringList ready { "30/03/2026", "10,00", "10", "1", "ALUGUEL" };
        // Changes one box of an otherwise complete entry, so that the message can be put down to
        // that box.
        const auto with = [&](int box, const QString& text) {
            QStringList boxes = ready;
            boxes[box] = text;
            return boxes;
        };
        QTest::newRow("pronto") << ready << false << "";
        QTest::newRow("data curta") << with(0, " 30/ ") << false << "Por favor, informe uma data para pagamento.";
        QTest::newRow("valor vazio") << with(1, "  ") << false << "Por favor, informe um valor para o pagamento.";
        QTest::newRow("valor zero") << with(1, "0") << false << "Por favor, informe um valor para o pagamento.";
        QTest::newRow("fornecedor zero") << with(2, " 0 ") << false << "Por favor, informe um fornecedor para o pagamento.";
        QTest::newRow("funcionário sem fornecedor") << with(2, "") << true << "";
        QTest::newRow("conta vazia") << with(3, "") << false << "Por favor, informe uma conta para o pagamento.";
        // Three letters are too short here once the blank is trimmed. Save is less strict:
        // newTitleRules accepts the same "LUZ" as a history.
        QTest::newRow("histórico curto") << with(4, "LUZ ") << false << "Por favor, informe um histórico para o pagamento.";
        // Date and history are both missing, and just the date, which comes first in the boxes'
        // order, is reported.
        QStringList both = with(0, "");
        both[4] = QString();
        QTest::newRow("o primeiro vale") << both << false << "Por favor, informe uma data para pagamento.";
    }
    void paymentFormProblem()
    {
        QFETCH(QStringList, boxes);
        QFETCH(bool, employee);
        QFETCH(QString, problem);
        QCOMPARE(payables::paymentFormProblem({ boxes.at(0), boxes.at(1), boxes.at(2), boxes.at(3), boxes.at(4), employee }),
            problem);
    }

    // Settling on Save: only once the forms were offered; a title not released is saved open when
    // payments must be released first, whatever the form; an own cheque asks.
    void settleOnSave_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("block");
        QTest::addColumn<QString>("released");
        QTest::addColumn<int>("decision");
        using D = payables::SettleOnSave;
        // Shows the first rule: as long as the forms were not offered, nothing is settled and
        // nothing is said, even for a cash title that is not released.
        QTest::newRow("sem formas") << false << "D" << true << "N" << int(D::No);
        QTest::newRow("dinheiro") << true << "D" << false << "S" << int(D::Settle);
        QTest::newRow("cheque próprio") << true << "CP" << false << "S" << int(D::AskFirst);
        QTest::newRow("nenhuma escolhida") << true << "" << false << "S" << int(D::No);
        QTest::newRow("não liberado") << true << "D" << true << "N" << int(D::NotReleased);
        // Not being released is checked before the form, so the warning comes even when no form
        // was chosen.
        QTest::newRow("não liberado, sem forma") << true << "" << true << "N" << int(D::NotReleased);
        QTest::newRow("liberado") << true << "CP" << true << "S" << int(D::AskFirst);
        // The release flag counts only while payments must be released; without that rule an "N"
        // does not stop the settlement.
        QTest::newRow("sem bloqueio") << true << "D" << false << "N" << int(D::Settle);
    }
    void settleOnSave()
    {
        QFETCH(bool, offered);
        QFETCH(QString, kind);
        QFETCH(bool, block);
        QFETCH(QString, released);
        QFETCH(int, decision);
        QCOMPARE(int(payables::settleOnSave(offered, kind, { block, {} }, released)), decision);
    }

    // A new title's values, what it cannot be saved without, the supplier's code read by its
    // digits, and the settlement at the logged user's cash register.
    void newTitleRules()
    {
        Dataset record(db());
        // No title has the key 0, so this opens an empty record set with the table's fields, ready
        // for append().
        payables::openTitle(record, 0);
        for (bool block : { false, true }) {
            record.append();
            payables::applyNewTitleDefaults(record, Session::login(), { block, {} }, kNow.date());
            QCOMPARE(record.asString(QStringLiteral("liberado")), block ? QStringLiteral("N") : QStringLiteral("S"));
            QCOMPARE(record.value(QStringLiteral("dtlancamento")).toDate(), kNow.date());
            QCOMPARE(record.asString(QStringLiteral("Usuario")), QStringLiteral("MARIA"));
            QCOMPARE(record.value(QStringLiteral("CodUsuario")).toLongLong(), 7);
            QCOMPARE(record.asString(QStringLiteral("tipo")), QStringLiteral("A"));
            QCOMPARE(record.value(QStringLiteral("CodFilial")).toInt(), 1);
            QCOMPARE(record.asString(QStringLiteral("DocRecebido")), QStringLiteral("S"));
            QCOMPARE(record.asDouble(QStringLiteral("vljuros")) + record.asDouble(QStringLiteral("vldesconto")), 0.0);
            // Drops the record, so neither pass writes a title to the table.
            record.cancel();
        }

        record.append();
        // The defaults are not applied to this second record, and a bare one must count as
        // incomplete.
        QVERIFY(payables::lacksRequired(record, false));
        const QList<QPair<QString, QVariant>> filled { { "codfornec", 10 }, { "dtvencimento", QDate(2026, 3, 30) },
            { "valor", 5.0 }, { "historico", "LUZ" }, { "codconta", 1 } };
        for (const auto& [field, value] : filled)
            record.setValue(field, value);
        QVERIFY(!payables::lacksRequired(record, false));
        // Empties one field at a time and puts it back before the next, so each is shown to be
        // required on its own. "Empty" depends on the field: blanks for the history, 0 for the
        // amount and null for the others.
        for (const auto& [field, value] : filled) {
            record.setValue(field, field == QLatin1String("historico") ? QVariant(QStringLiteral("  "))
                                   : field == QLatin1String("valor")   ? QVariant(0.0)
                                                                       : QVariant());
            QVERIFY2(payables::lacksRequired(record, false), qPrintable(field));
            // For an employee's title the supplier is the one field that may be missing; without
            // any other it stays incomplete.
            QCOMPARE(payables::lacksRequired(record, true), field != QLatin1String("codfornec"));
            record.setValue(field, value);
        }
        record.cancel();

        QVERIFY(payables::supplierExists(db(), QStringLiteral("10")));
        // Read by its digits, "1-0" is supplier 10. An empty code has no digits and must not find
        // any supplier.
        QVERIFY(payables::supplierExists(db(), QStringLiteral("1-0")));
        QVERIFY(!payables::supplierExists(db(), QString()));
        QVERIFY(!payables::supplierExists(db(), QStringLiteral("99")));

        const payables::Settlement paid = payables::settlementByLogin(Session::login(), kNow.date(), 12.5);
        QCOMPARE(paid.date, kNow.date());
        QCOMPARE(paid.userCode.toLongLong(), 7);
        QCOMPARE(paid.cashRegister.toLongLong(), 3);
        QCOMPARE(paid.amountPaid.toDouble(), 12.5);
        QVERIFY(paid.markSettled);
    }

    // --- payment authorization ---

    // The amount in words, without accents and in upper case, for a range of amounts; the whole
    // page against its golden text (tests/finance/data; LUMARO_GOLDEN_WRITE=1 writes it anew).
    void authorization_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("words");
        QTest::newRow("0,01") << 0.01 << "UM CENTAVO";
        QTest::newRow("1,00") << 1.0 << "UM REAL";
        QTest::newRow("21,50") << 21.5 << "VINTE E UM REAIS E CINQUENTA CENTAVOS";
        QTest::newRow("1.000.000,00") << 1000000.0 << "UM MILHAO DE REAIS";
        QTest::newRow("1.234.567,89") << 1234567.89
                                      << "UM MILHAO DUZENTOS E TRINTA E QUATRO MIL QUINHENTOS E SESSENTA E SETE REAIS "
                                         "E OITENTA E NOVE CENTAVOS";
    }
    void authorization()
    {
        QFETCH(double, amount);
        QFETCH(QString, words);
        db().execute(QStringLiteral("INSERT INTO contaspagar (coddebito, tipo, codfornec, codconta, dtlancamento, dtvencimento, "
                                    "valor) VALUES (9, 'A', 20, 1, '2026-03-02', '2026-04-15', ?)"),
            { amount });
        ScriptedPrompt prompt;
        Form form;
        // Search by entry number leaves title 9 alone in the list, which makes it the title
        // printAuthorization works on.
        form.setSearchFilter(Form::SearchFilter::Entry);
        box(form, "edtBusca")->setText(QStringLiteral("9"));
        QCOMPARE(form.list()->recordCount(), 1);

        QList<QStringList> pages;
        QString shownTitle;
        // Takes the place of the preview window and collects the pages as text. It refers to
        // locals of this test, so it has to be removed before they go; the guard is declared after
        // them and therefore runs first.
        setPreviewPresenter([&](TextReport& report, QWidget*) {
            shownTitle = report.title();
            // The PDF is written just when a screenshot folder is named in the environment, and
            // for the largest amount alone.
            if (const QString dir = qEnvironmentVariable("LUMARO_SCREENSHOTS"); !dir.isEmpty() && amount > 1234567)
                report.exportPdf(dir + QStringLiteral("/autorizacao_pagamento.pdf"));
            for (int p = 1; p <= report.pageCount(); ++p)
                pages << report.pageText(p);
        });
        const auto restore = qScopeGuard([] { setPreviewPresenter({}); });
        form.printAuthorization();
        QCOMPARE(shownTitle, QStringLiteral("Autorização de Pagamento"));
        QCOMPARE(pages.size(), 1);
        const QStringList page = pages.first();
        QCOMPARE(page.size(), 33);
        // The words go on under one another where they do not fit on the line.
        QString printed = page.at(7).trimmed();
        for (int line = 8; line < 12 && page.at(line).startsWith(QLatin1Char(' ')) && !page.at(line).trimmed().isEmpty(); ++line)
            printed += QLatin1Char(' ') + page.at(line).trimmed();
        QCOMPARE(printed, QStringLiteral("EXTENSO...: ") + words);

        // One amount is enough for the golden page, and this is the longest, whose words have the
        // most need to wrap.
        if (amount > 1234567) {
            const QString path = test::sourcePath(QStringLiteral("tests/finance/data/autorizacao_pagamento.txt"));
            QFile file(path);
            // In this mode the file is written and then read back by the code below, so the
            // comparison passes; the new text has to be checked by eye before it is kept.
            if (qEnvironmentVariableIsSet("LUMARO_GOLDEN_WRITE")) {
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write((page.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
                file.close();
            }
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            QStringList expected = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            // The file ends with a line break, which split() turns into an empty last entry. It is
            // removed so that the number of lines matches the page.
            if (!expected.isEmpty() && expected.last().isEmpty())
                expected.removeLast();
            QCOMPARE(page, expected);
        }
        QCOMPARE(prompt.shown().size(), 0);
    }
};

// Creates the QApplication the widgets need and runs the slots. The moc output is included after
// it because the Q_OBJECT class is declared in a .cpp file and not in a header.
QTEST_MAIN(TestPayables)
#include "tst_payables.moc"
