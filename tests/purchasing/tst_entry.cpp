// Goods entry: a purchase entry with its instalment and commission titles, the postings of a
// saved entry, the duplicate check, cancelling only what the entry wrote, and the grids' menus.
#include "ScriptedPrompt.h"
#include "TestDb.h"
#include "Widgets.h"

#include "core/LoginState.h"
#include "core/Settings.h"
#include "data/Dataset.h"
#include "purchases/PurchaseEntryStore.h"
#include "purchasing/TfrmEntMercadoria.h"
#include "purchasing/TfrmProcuraFornecedorNota.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace lumaro;
using lumaro::test::child;
using test::ScriptedPrompt;
using Form = TfrmEntMercadoria;

namespace {

// Typing and the leaving of a box work through focus events, and Qt delivers those only to a
// window that really has the focus. The helper therefore waits twice: first until the window is
// exposed, then until the application's focus window is this form's own window. A false result
// means that focus-dependent steps such as those in addInstalment cannot be relied on.
bool showActive(QWidget& form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowExposed(&form)
        && QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form.windowHandle(); });
}

// Replaces the box's whole content: with everything selected, the first key typed overwrites what
// was there. The text arrives key by key, as from a user, so the box's own input handling runs.
// Dates are given as bare digits: "10032027" ends up in the table as 2027-03-10.
void typeInto(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

// One instalment through the editor: "&Nova Parcela", due date, value, percentage, "&Salvar".
void addInstalment(Form& form, const QString& due, const QString& value, const QString& percent)
{
    // Needs an open entry with no instalment pending, because only then is this button enabled.
    // The editor's boxes take input only after this click.
    QTest::mouseClick(child<QPushButton>(form, "btnNovaParcela"), Qt::LeftButton);
    auto* date = child<DateBox>(form, "dtpVencimento");
    typeInto(date, due);
    typeInto(child<QLineEdit>(form, "edtValor"), value);
    typeInto(child<QLineEdit>(form, "edtPercComissao"), percent);
    // The commission follows from the value and the percentage, so the percentage box has to be
    // left before saving. Any events this queues are processed before the click on the save
    // button.
    child<QLineEdit>(form, "edtHistorico")->setFocus(); // leaves "% Comissão:"
    QCoreApplication::processEvents();
    QTest::mouseClick(child<QPushButton>(form, "btnSalvarParcela"), Qt::LeftButton);
}

// Enabled ("1") or not: Novo, Salvar, Cancelar, Sair, supplier search | Nova Parcela, Salvar,
// Cancelar of the editor, the value box.
QString state(QWidget& form)
{
    // Builds one digit per control in a fixed order, with a space between the entry's buttons and
    // the editor's. For example "01101 1000" reads: Novo off, Salvar and Cancelar on, Sair off,
    // supplier search on; then Nova Parcela on and the rest of the editor off. A single comparison
    // thus checks nine controls.
    QString s;
    for (const char* name : { "btnNovo", "btnSalvar", "btnCancelar", "btnSair", "btnPesquisaFornecedor" })
        s += child<QPushButton>(form, name)->isEnabled() ? u'1' : u'0';
    s += u' ';
    for (const char* name : { "btnNovaParcela", "btnSalvarParcela", "btnCancelarParcela" })
        s += child<QPushButton>(form, name)->isEnabled() ? u'1' : u'0';
    return s + (child<QLineEdit>(form, "edtValor")->isEnabled() ? u'1' : u'0');
}

// Fires a menu action directly, without popping the menu up, so nothing blocks in a menu loop. The
// text must match exactly. The action works on the grid's current row, so a caller that cares
// which row is meant sets the current index first.
void trigger(QWidget& form, const char* menu, const QString& action)
{
    for (QAction* a : child<QMenu>(form, menu)->actions()) {
        if (a->text() == action) {
            a->trigger();
            return;
        }
    }
    // Reached only when no action has this text. QFAIL marks the test as failed but returns from
    // this helper alone; the calling test runs on.
    QFAIL(qPrintable(action));
}

} // namespace

// Qt runs the private slots in the order of declaration, and a slot with a matching _data function
// once per row. initTestCase() lays down master data that the tests share, init() empties the
// tables they write to, and the tests then drive the real form while ScriptedPrompt answers its
// questions. Checks read the database directly, so they see what was stored and not only what the
// form shows.
class TestEntry : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }
    // Codes of the shared supplier and customer. The database assigns them, so they are 0 until
    // initTestCase() has read them back.
    int supplier = 0;
    int customer = 0;

    // The table and the condition are spliced into the statement as text, while values belong in
    // params and are bound to the "?" marks. The default condition 1=1 keeps the WHERE clause
    // valid when the whole table is to be counted.
    int count(const QString& table, const QString& where = QStringLiteral("1=1"), const QVariantList& params = {})
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), params).toInt();
    }
    QVariant scalar(const QString& sql, const QVariantList& params = {}) { return db().scalar(sql, params); }

    // An entry as the import leaves it: supplier, customer and the invoice's header values.
    void openEntry(Form& form, int invoice = 4711, const QString& type = QStringLiteral("AB"))
    {
        // F2 opens the entry, which needs a valid purchase account in cadparametos. A failing
        // QVERIFY here leaves only this helper, not the test that called it.
        QTest::keyClick(&form, Qt::Key_F2);
        QVERIFY(form.isEntryOpen());
        // Setting the code only fills the field; the look-up that follows fetches the supplier
        // belonging to it.
        form.setCode(QStringLiteral("codfornec"), QString::number(supplier));
        form.lookUpCode(QStringLiteral("codfornec"));
        form.setCustomer(customer);
        // The header values go straight into the dataset and not through the form's boxes. Number,
        // series, supplier and type are also the values that duplicateInvoiceIsRefused() repeats
        // in its earlier row, so changing a default here means changing that row as well.
        Dataset* header = form.header();
        header->setValue(QStringLiteral("numnota"), invoice);
        header->setValue(QStringLiteral("serie"), QStringLiteral("1"));
        header->setValue(QStringLiteral("tipo"), type);
        header->setValue(QStringLiteral("dtemissao"), QDate(2026, 12, 1));
        // The instalments need not add up to this total: entryWithInstalmentsIsSavedAndPosted()
        // enters 3,234.56 against 3,000 and still saves.
        header->setValue(QStringLiteral("vltotalnf"), 3000.0);
    }

private slots:
    void initTestCase()
    {
        // Has to come first, since the inserts below go into this database.
        test::useFreshDatabase(QStringLiteral("entry"));
        // A saved header is expected to carry this user name, user code and branch, so the values
        // reappear in the checks after F3.
        Session::login().userName = QStringLiteral("MARIA");
        Session::login().userCode = QStringLiteral("7");
        Session::login().branchCode = QStringLiteral("1");
        // A fixed clock makes the results independent of the day of the run. It stands after the
        // invoice's issue date of 1 December 2026 and before the due dates in 2027.
        Session::setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(9, 30)); });
        db().execute(QStringLiteral("INSERT INTO cadempresa (codempresa, cnpj) VALUES (1, '95.425.550/0001-69')"));
        db().execute(QStringLiteral("INSERT INTO cadcontagerencial (codconta, descricao) VALUES (5, 'COMPRA DE MERCADORIAS')"));
        // The parameter points at account 5, inserted just above. Without an existing account
        // there, no entry can be opened and nearly every test would stop at F2.
        db().execute(QStringLiteral("INSERT INTO cadparametos (codfilial, contcompramercadoria) VALUES (1, 5)"));
        db().execute(QStringLiteral("INSERT INTO cadfornec (fornecedor, fantasia, cgc) VALUES ('MALHARIA ALFA LTDA', 'ALFA', '11.222.333/0001-81')"));
        // The insert does not name a code, so the new one is read back as the highest in the
        // table.
        supplier = scalar(QStringLiteral("SELECT MAX(codfornec) FROM cadfornec")).toInt();
        db().execute(QStringLiteral("INSERT INTO cadcliente (cliente, cidade, tel1) VALUES ('LOJA DA ANA', 'DIVINOPOLIS', '(37) 3222-1111')"));
        customer = scalar(QStringLiteral("SELECT MAX(codcli) FROM cadcliente")).toInt();
    }
    // Runs before every test function and every data row, so tests may leave titles, entries,
    // items and products behind. Suppliers, customers and the company row are not reset here: a
    // test that changes those has to put them back itself.
    void init()
    {
        for (const char* table : { "contaspagar", "nfentradas", "nfentradasitens", "cadprod" })
            db().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Undoes the change made by noPurchaseAccount().
        db().execute(QStringLiteral("UPDATE cadparametos SET contcompramercadoria = 5"));
        // A trigger outlives the test that created it when a check fails before its own DROP. Left
        // in place, this one would refuse the saves of later tests.
        db().execute(QStringLiteral("DROP TRIGGER IF EXISTS nfentradas_refused"));
    }

    // The rows fix the rounding steps. 1234.56 at 3 % is 37.0368, so 37.04. 0.50 at 1 % is 0.005
    // and goes up to 0.01, where half to even would give 0.00. 33.33 at 1.5 % is 0.49995, which
    // becomes 0.5000 at four decimals. 2.125 % is the fraction 0.02125, rounded half to even to
    // 0.0212, so 1000 gives 21.20 and not 21.25.
    void commissionArithmetic_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("commission");
        QTest::newRow("1.234,56 at 3 %") << 1234.56 << 3.0 << 37.04;
        QTest::newRow("half a cent rounds up") << 0.5 << 1.0 << 0.01;
        QTest::newRow("four decimals, half to even") << 33.33 << 1.5 << 0.50;
        QTest::newRow("no percentage") << 500.0 << 0.0 << 0.0;
        QTest::newRow("percentage to four decimals, half to even") << 1000.0 << 2.125 << 21.20;
    }
    void commissionArithmetic()
    {
        QFETCH(double, value);
        QFETCH(double, percent);
        QFETCH(double, commission);
        // QCOMPARE allows doubles a tiny relative difference, which hides binary representation
        // errors but not a wrong cent. Against 0.0 only an exact zero passes.
        QCOMPARE(purchase::commission(value, percent), commission);
    }

    // Two ways to have no usable account: the parameter is NULL, or it holds a code that
    // cadcontagerencial does not contain.
    void noPurchaseAccount_data()
    {
        QTest::addColumn<QString>("parameter");
        QTest::newRow("empty") << "NULL";
        QTest::newRow("no such account") << "99";
    }
    void noPurchaseAccount()
    {
        QFETCH(QString, parameter);
        // The value is inserted as SQL text and not bound, so that the row "NULL" becomes a real
        // NULL and not a string.
        db().execute(QStringLiteral("UPDATE cadparametos SET contcompramercadoria = %1").arg(parameter));
        ScriptedPrompt prompt;
        prompt.ok(QStringLiteral("Não está cadastrada uma conta para o campo \"COMPRA DE MERCADORIAS\" no cadastro de "
                                 "parâmetro, por favor, entre em contato com o responsável da empresa por esse tipo de "
                                 "cadastro."));
        // The form closes and deletes itself here, so it must live on the heap; deleting a stack
        // object this way would be undefined behaviour. The QPointer turns null once the form is
        // gone.
        QPointer<Form> form = new Form;
        form->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(showActive(*form));
        QTest::keyClick(form, Qt::Key_F2);
        // Deletion on close is deferred to the event loop, hence the retrying check.
        QTRY_VERIFY(!form);
        QCOMPARE(count(QStringLiteral("nfentradas")), 0);
    }

    // The product starts with quota 5 and stock 2 and receives 10. Type A gives 15 and 2, B gives
    // 5 and 12, AB gives 15 and 12.
    void entryWithInstalmentsIsSavedAndPosted_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("quota");
        QTest::addColumn<double>("stock");
        QTest::newRow("A feeds the quota") << "A" << 15.0 << 2.0;
        QTest::newRow("B feeds the stock") << "B" << 5.0 << 12.0;
        QTest::newRow("AB feeds both") << "AB" << 15.0 << 12.0;
    }
    void entryWithInstalmentsIsSavedAndPosted()
    {
        QFETCH(QString, type);
        QFETCH(double, quota);
        QFETCH(double, stock);
        // Three resale flags: 'S' is posted, 'N' is not, and NULL counts as 'S'. The same starting
        // amounts let products 1 and 3 share the expected values.
        db().execute(QStringLiteral("INSERT INTO cadprod (codprod, descricao, revenda, quota, qtestoque) VALUES "
                                    "(1, 'CAMISA', 'S', 5, 2), (2, 'LINHA', 'N', 5, 2), (3, 'BOTAO', NULL, 5, 2)"));
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        // Only the first 21 characters, the length of this text, are compared; what may follow in
        // the title is left open.
        QCOMPARE(form.windowTitle().left(21), QStringLiteral("Entrada de Mercadoria"));
        QCOMPARE(state(form), QStringLiteral("10010 0000")); // idle
        openEntry(form, 4711, type);
        QCOMPARE(state(form), QStringLiteral("01101 1000")); // entry open
        QTest::mouseClick(child<QPushButton>(form, "btnNovaParcela"), Qt::LeftButton);
        QCOMPARE(state(form), QStringLiteral("01101 0111")); // instalment pending
        // Cancelling the pending instalment brings back the state before it and must leave no
        // title behind: the count further down is 3, not 4.
        QTest::mouseClick(child<QPushButton>(form, "btnCancelarParcela"), Qt::LeftButton);
        QCOMPARE(state(form), QStringLiteral("01101 1000"));
        // The entry has its number before it is saved, so item rows can already refer to it.
        const qint64 entry = form.entryNumber();
        // The shirt on two lines: both lines count (10 in all). A product without the resale flag
        // (another program's row) is posted as one for resale.
        db().execute(QStringLiteral("INSERT INTO nfentradasitens (numtransent, codprod, qtent) VALUES (?, 1, 6), (?, 1, 4), "
                                    "(?, 2, 10), (?, 3, 10)"),
            { entry, entry, entry, entry });
        QCOMPARE(child<QLabel>(form, "lblCliente")->text(), QStringLiteral("LOJA DA ANA"));

        addInstalment(form, QStringLiteral("10012027"), QStringLiteral("1.000,00"), QStringLiteral("2"));
        addInstalment(form, QStringLiteral("10022027"), QStringLiteral("1.000,00"), QStringLiteral("2"));
        addInstalment(form, QStringLiteral("10032027"), QStringLiteral("1.234,56"), QStringLiteral("2"));
        // Differs from the freshly opened entry in one digit: the editor's Cancelar stays enabled
        // after an instalment has been saved.
        QCOMPARE(state(form), QStringLiteral("01101 1010")); // instalment saved
        QCOMPARE(prompt.shown().size(), 0);
        QCOMPARE(form.instalments()->recordCount(), 3);
        QCOMPARE(form.commissions()->recordCount(), 3);
        // Rows count from 0, so this is the third commission: 1234.56 at 2 % is 24.6912, rounded
        // to 24.69.
        QCOMPARE(form.commissions()->value(2, QStringLiteral("valor")).toDouble(), 24.69);
        QCOMPARE(form.instalments()->value(0, QStringLiteral("historico")).toString(), QStringLiteral("REF. NF. 4711"));
        QCOMPARE(form.commissions()->value(0, QStringLiteral("historico")).toString(), QStringLiteral("COMISSÃO REF:4711"));
        // The total covers both kinds of title: 3,234.56 of instalments plus 64.69 of commissions
        // makes 3,299.25, the figure the label shows.
        QCOMPARE(form.instalmentTotal(), 3234.56 + 20 + 20 + 24.69);
        QCOMPARE(child<QLabel>(form, "lblSomaParcelas")->text(), QStringLiteral("3.299,25"));
        // A commission title carries the customer as well as the supplier and falls due on the
        // same day as its instalment.
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'C' AND codcli = ? AND codfornec = ? "
                                                                      "AND dtvencimento = '2027-03-10' AND PercComissao = 2"),
                     { customer, supplier }),
            1);

        // The answers are queued before the key is pressed, because F3 shows its prompts while it
        // is being handled. They are used up in this order, and pending() at 0 proves that both
        // prompts came.
        prompt.yes(QStringLiteral("Tem certeza de que quer salvar essa nota de entrada?"))
            .ok(QStringLiteral("Esta nota está salva com sucesso."));
        QTest::keyClick(&form, Qt::Key_F3);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(prompt.shown().at(0).title, QStringLiteral("Perguta."));
        QVERIFY(!form.isEntryOpen());
        QCOMPARE(scalar(QStringLiteral("SELECT quota FROM cadprod WHERE codprod = 1")).toDouble(), quota);
        QCOMPARE(scalar(QStringLiteral("SELECT qtestoque FROM cadprod WHERE codprod = 1")).toDouble(), stock);
        // Not for resale, so neither amount moves and the sum stays 5 + 2.
        QCOMPARE(scalar(QStringLiteral("SELECT quota + qtestoque FROM cadprod WHERE codprod = 2")).toDouble(), 7.0);
        QCOMPARE(scalar(QStringLiteral("SELECT quota FROM cadprod WHERE codprod = 3")).toDouble(), quota);
        QCOMPARE(scalar(QStringLiteral("SELECT qtestoque FROM cadprod WHERE codprod = 3")).toDouble(), stock);
        // Read back by entry number, so the checks concern the very row this form wrote.
        QSqlQuery header = db().run(QStringLiteral("SELECT * FROM nfentradas WHERE numtransent = ?"), { entry });
        QVERIFY(header.next());
        QCOMPARE(header.value(QStringLiteral("usuratualizacao")).toString(), QStringLiteral("MARIA"));
        QCOMPARE(header.value(QStringLiteral("codusuratualizacao")).toString(), QStringLiteral("7"));
        QVERIFY(!header.value(QStringLiteral("dtatualizacao")).isNull());
        QCOMPARE(header.value(QStringLiteral("codcli")).toInt(), customer);
        QCOMPARE(header.value(QStringLiteral("CodFilial")).toInt(), 1);
        QCOMPARE(header.value(QStringLiteral("numnota")).toInt(), 4711);
        QCOMPARE(state(form), QStringLiteral("10010 0000")); // idle again
    }

    // The search button opens the picker; the chosen supplier's code goes into the entry.
    void supplierFromThePicker()
    {
        db().execute(QStringLiteral("INSERT INTO cadfornec (fornecedor, fantasia, cgc) VALUES ('BETA CONFECCOES', 'BETA', '12.ABC.345/01DE-35')"));
        const int beta = scalar(QStringLiteral("SELECT MAX(codfornec) FROM cadfornec")).toInt();
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        QTest::keyClick(&form, Qt::Key_F2);
        QString counter;
        // The click on the search button does not return while the picker is open, so something
        // already running has to operate it. This timer looks every 10 ms for an active modal
        // picker and does nothing until it finds one.
        auto* poll = new QTimer(&form);
        connect(poll, &QTimer::timeout, poll, [&, poll] {
            auto* picker = qobject_cast<TfrmProcuraFornecedorNota*>(QApplication::activeModalWidget());
            if (!picker)
                return;
            // Stopped before any key is sent, so that the timer cannot fire again and drive the
            // picker a second time.
            poll->stop();
            // "BE" is matched against the trade name, which leaves BETA and drops ALFA; hence the
            // count of 01.
            picker->chooseFilter(TfrmProcuraFornecedorNota::Fantasia);
            QTest::keyClicks(picker->searchBox(), QStringLiteral("BE"));
            // Copied before Return is pressed, because Return accepts the row and ends the picker.
            counter = picker->counterLabel()->text();
            QTest::keyClick(picker->grid(), Qt::Key_Return);
        });
        poll->start(10);
        QTest::mouseClick(child<QPushButton>(form, "btnPesquisaFornecedor"), Qt::LeftButton);
        QCOMPARE(counter, QStringLiteral("QUANTIDADE: 01"));
        QCOMPARE(form.header()->value(QStringLiteral("codfornec")).toInt(), beta);
        QCOMPARE(child<QLineEdit>(form, "edtCodFornec")->text(), QString::number(beta));
        QCOMPARE(child<QLabel>(form, "lblFornecedor")->text(), QStringLiteral("BETA CONFECCOES"));

        // A name longer than its room ends in "…" before "Importar XML [F6]", whole in its tooltip.
        const QString longName = QStringLiteral("CONFECCOES E MALHARIA BETA DO VALE DO RIO DOCE INDUSTRIA COMERCIO "
                                                "E IMPORTACAO LTDA");
        // The row is changed behind the form's back, so the supplier has to be looked up again
        // before the label can show the longer name.
        db().execute(QStringLiteral("UPDATE cadfornec SET fornecedor = ? WHERE codfornec = ?"), { longName, beta });
        form.lookUpCode(QStringLiteral("codfornec"));
        // Lets pending layout and paint events run before the label's text and position are read.
        QCoreApplication::processEvents();
        auto* name = child<QLabel>(form, "lblFornecedor");
        QVERIFY2(name->text().endsWith(QChar(0x2026)), qPrintable(name->text()));
        QCOMPARE(name->toolTip(), longName);
        QVERIFY(name->geometry().right() < child<QPushButton>(form, "btnImportarXml")->geometry().left());
        // The question is matched by a fragment of its text. Cancelling ends the entry before the
        // form is destroyed.
        prompt.yes(QStringLiteral("cancelar"));
        QTest::keyClick(&form, Qt::Key_F4);
        // Needed because init() does not clear cadfornec.
        db().execute(QStringLiteral("DELETE FROM cadfornec WHERE codfornec = ?"), { beta });
    }

    // For the company with this registration number, F3 saves without any question or success
    // message and leaves quota and stock alone, though the entry has an item for resale.
    void exemptCompanyWritesHeaderOnly()
    {
        db().execute(QStringLiteral("UPDATE cadempresa SET cnpj = ?"), { Form::exemptCompanyCnpj() });
        db().execute(QStringLiteral("INSERT INTO cadprod (codprod, revenda, quota, qtestoque) VALUES (1, 'S', 5, 2)"));
        ScriptedPrompt prompt;
        Form form;
        openEntry(form);
        db().execute(QStringLiteral("INSERT INTO nfentradasitens (numtransent, codprod, qtent) VALUES (?, 1, 10)"),
            { form.entryNumber() });
        QTest::keyClick(&form, Qt::Key_F3);
        // Restored before the checks, because a failing QCOMPARE returns at once and would leave
        // the exempt number in place for the tests that follow.
        db().execute(QStringLiteral("UPDATE cadempresa SET cnpj = '95.425.550/0001-69'"));
        QCOMPARE(prompt.shown().size(), 0);
        QVERIFY(!form.isEntryOpen());
        // No WHERE is needed, since init() emptied cadprod and this test added a single product.
        QCOMPARE(scalar(QStringLiteral("SELECT quota FROM cadprod")).toDouble(), 5.0);
        QCOMPARE(count(QStringLiteral("nfentradas"), QStringLiteral("numnota = 4711 AND codcli = ?"), { customer }), 1);
    }

    // The earlier row has the same number, series, supplier and type as the entry openEntry()
    // fills in. After the refusal the entry stays open but can no longer be saved, only cancelled.
    void duplicateInvoiceIsRefused()
    {
        db().execute(QStringLiteral("INSERT INTO nfentradas (numnota, serie, codfornec, tipo) VALUES (4711, '1', ?, 'AB')"),
            { supplier });
        db().execute(QStringLiteral("INSERT INTO cadprod (codprod, revenda, quota, qtestoque) VALUES (1, 'S', 5, 2)"));
        ScriptedPrompt prompt;
        Form form;
        openEntry(form);
        db().execute(QStringLiteral("INSERT INTO nfentradasitens (numtransent, codprod, qtent) VALUES (?, 1, 10)"),
            { form.entryNumber() });
        // No answer to the "Tem certeza" question is queued: the duplicate check comes before it
        // and ends the save.
        prompt.ok(QStringLiteral("Esta nota já foi lançada no sistema anteriormente."));
        QTest::keyClick(&form, Qt::Key_F3);
        QCOMPARE(prompt.pending(), 0);
        QVERIFY(form.isEntryOpen());
        QVERIFY(!child<QPushButton>(form, "btnSalvar")->isEnabled());
        QVERIFY(child<QPushButton>(form, "btnCancelar")->isEnabled());
        QCOMPARE(scalar(QStringLiteral("SELECT quota FROM cadprod")).toDouble(), 5.0);
    }

    // Posting to the products and updating the header must succeed or fail together. The test
    // breaks the header update and then looks for traces of the posting.
    void failureInTheMiddleOfSaveChangesNothing()
    {
        db().execute(QStringLiteral("INSERT INTO cadprod (codprod, revenda, quota, qtestoque) VALUES (1, 'S', 5, 2)"));
        // Fires on UPDATE only, so the insert of a row into nfentradas still passes and the
        // refusal comes when the entry is saved.
        db().execute(QStringLiteral("CREATE TRIGGER nfentradas_refused BEFORE UPDATE ON nfentradas FOR EACH ROW "
                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'gravacao recusada'"));
        ScriptedPrompt prompt;
        Form form;
        openEntry(form);
        db().execute(QStringLiteral("INSERT INTO nfentradasitens (numtransent, codprod, qtent) VALUES (?, 1, 10)"),
            { form.entryNumber() });
        prompt.yes(QStringLiteral("Tem certeza")).ok(QStringLiteral("gravacao recusada"));
        QTest::keyClick(&form, Qt::Key_F3);
        QCOMPARE(prompt.pending(), 0);
        QVERIFY(form.isEntryOpen());
        // The header is still being edited, so the values entered are kept and a second F3 can
        // write them.
        QVERIFY(form.header()->isEditing());
        // Quota and stock are summed because type AB would raise both: 5 + 2 means that neither
        // was posted.
        QCOMPARE(scalar(QStringLiteral("SELECT quota + qtestoque FROM cadprod")).toDouble(), 7.0);
        QVERIFY(scalar(QStringLiteral("SELECT numnota FROM nfentradas")).isNull());

        // Once the server takes it again, the same entry saves.
        db().execute(QStringLiteral("DROP TRIGGER nfentradas_refused"));
        prompt.yes(QStringLiteral("Tem certeza")).ok(QStringLiteral("salva com sucesso"));
        QTest::keyClick(&form, Qt::Key_F3);
        QVERIFY(!form.isEntryOpen());
        // 7 plus 10 for the quota and 10 for the stock. Had the failed attempt left its posting
        // behind, the sum would be 47.
        QCOMPARE(scalar(QStringLiteral("SELECT quota + qtestoque FROM cadprod")).toDouble(), 27.0);
        QCOMPARE(scalar(QStringLiteral("SELECT numnota FROM nfentradas")).toInt(), 4711);
    }

    // Supplier and invoice number are the same in both entries, so a cancel that deleted titles by
    // those two values would take the earlier ones too.
    void cancelRemovesOnlyThisEntry()
    {
        // An earlier entry of the same invoice, with its titles.
        db().execute(QStringLiteral("INSERT INTO nfentradas (numnota, serie, codfornec, tipo) VALUES (4711, '1', ?, 'AB')"),
            { supplier });
        db().execute(QStringLiteral("INSERT INTO contaspagar (tipo, codfornec, numnota, valor) VALUES ('A', ?, 4711, 50), "
                                    "('C', ?, 4711, 1)"),
            { supplier, supplier });
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        openEntry(form);
        const qint64 entry = form.entryNumber();
        addInstalment(form, QStringLiteral("10012027"), QStringLiteral("100,00"), QStringLiteral("3"));
        QCOMPARE(form.instalments()->recordCount(), 1); // the earlier entry's title stays with it
        // The instalment and its commission. The form keeps track of the titles it has written
        // itself.
        QCOMPARE(form.writtenTitles().size(), 2);

        // F5 ("Baixar XML") cancels as F4 does; No keeps everything.
        prompt.no(QStringLiteral("Tem certeza que quer cancelar a entrada?"));
        QTest::keyClick(&form, Qt::Key_F5);
        // No is the default button, so pressing Enter by reflex does not throw the entry away.
        QCOMPARE(prompt.shown().at(0).defaultButton, Prompt::Button::No);
        QVERIFY(form.isEntryOpen());
        prompt.yes(QStringLiteral("Tem certeza que quer cancelar a entrada?"));
        QTest::keyClick(&form, Qt::Key_F4);
        QVERIFY(!form.isEntryOpen());
        QCOMPARE(count(QStringLiteral("nfentradas"), QStringLiteral("numtransent = ?"), { entry }), 0);
        QCOMPARE(count(QStringLiteral("nfentradas")), 1);
        QCOMPARE(count(QStringLiteral("contaspagar")), 2);
        // The amounts show which titles survived: 50 + 1 belong to the earlier entry, whereas this
        // one wrote 100 and 3.
        QCOMPARE(scalar(QStringLiteral("SELECT SUM(valor) FROM contaspagar")).toDouble(), 51.0);
    }

    // The instalment and its commission are written together: when the commission is refused,
    // neither is, and the instalment stays in the editor.
    void commissionRefusedWritesNothing()
    {
        // Refuses type 'C' only. The instalment, type 'A', would pass by itself, so an empty
        // contaspagar afterwards shows that it was taken back together with the commission.
        db().execute(QStringLiteral("CREATE TRIGGER contaspagar_no_commission BEFORE INSERT ON contaspagar FOR EACH ROW "
                                    "BEGIN IF NEW.tipo = 'C' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'recusada'; "
                                    "END IF; END"));
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        openEntry(form);
        prompt.ok(QStringLiteral("Falha ao Inserir Comissão"));
        addInstalment(form, QStringLiteral("10012027"), QStringLiteral("100,00"), QStringLiteral("3"));
        // Dropped before the first check, so that a failing check cannot leave the trigger to
        // later tests; init() does not remove this one.
        db().execute(QStringLiteral("DROP TRIGGER contaspagar_no_commission"));
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(prompt.last().title, QStringLiteral("Entrada de Nota Fiscal"));
        QCOMPARE(count(QStringLiteral("contaspagar")), 0);
        QVERIFY(form.title()->isEditing());
        // Nothing is typed again: the title is still being edited, so a second click writes both
        // rows.
        QTest::mouseClick(child<QPushButton>(form, "btnSalvarParcela"), Qt::LeftButton);
        QCOMPARE(count(QStringLiteral("contaspagar")), 2);
        prompt.yes(QStringLiteral("cancelar"));
        QTest::keyClick(&form, Qt::Key_F4);
    }

    // The steps build on one another: two instalments and two commissions are written, one of each
    // kind is edited, then one of each kind is deleted. Changing the rows or the order of a step
    // shifts the counts in the later ones.
    void gridMenusEditAndDelete()
    {
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        openEntry(form);
        addInstalment(form, QStringLiteral("10012027"), QStringLiteral("100,00"), QStringLiteral("3"));
        addInstalment(form, QStringLiteral("10022027"), QStringLiteral("200,00"), QStringLiteral("3"));

        // Edit the second instalment: its commission title stays as it was.
        form.instalmentGrid()->setCurrentIndex(form.instalmentGrid()->model()->index(1, 0));
        trigger(form, "dbgParcelasMenu", QStringLiteral("Editar"));
        QVERIFY(form.title()->isEditing());
        typeInto(child<QLineEdit>(form, "edtValor"), QStringLiteral("250,5"));
        QTest::mouseClick(child<QPushButton>(form, "btnSalvarParcela"), Qt::LeftButton);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'A' AND valor = 250.5")), 1);
        // Saving an edited instalment must not write a further commission, so the count stays at
        // two.
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'C'")), 2);

        // Edit a commission title: its commission is the value typed, also after "% Comissão:" is
        // left (it is not the value at the percentage).
        form.commissionGrid()->setCurrentIndex(form.commissionGrid()->model()->index(0, 0));
        trigger(form, "dbgComissoesMenu", QStringLiteral("Editar"));
        typeInto(child<QLineEdit>(form, "edtValor"), QStringLiteral("4,00"));
        typeInto(child<QLineEdit>(form, "edtPercComissao"), QStringLiteral("3"));
        child<QLineEdit>(form, "edtHistorico")->setFocus();
        QCoreApplication::processEvents();
        // Recalculating at the percentage would give 3 % of 4.00, which is 0.12; the typed 4.00
        // has to stand.
        QCOMPARE(form.title()->asDouble(QStringLiteral("VlComissao")), 4.0);
        QTest::mouseClick(child<QPushButton>(form, "btnSalvarParcela"), Qt::LeftButton);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'C' AND valor = 4 AND VlComissao = 4")), 1);

        // Delete: No keeps it, Yes removes the chosen row only.
        prompt.no(QStringLiteral("Deseja excluir esta parcela"));
        // No row is chosen here, because the answer is No and any row would do.
        trigger(form, "dbgParcelasMenu", QStringLiteral("Excluir"));
        QCOMPARE(prompt.shown().last().defaultButton, Prompt::Button::No);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'A'")), 2);
        // Row 0 is the instalment of 100, so the edited one of 250.5 must be the one left.
        form.instalmentGrid()->setCurrentIndex(form.instalmentGrid()->model()->index(0, 0));
        prompt.yes(QStringLiteral("Deseja excluir esta parcela"));
        trigger(form, "dbgParcelasMenu", QStringLiteral("Excluir"));
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'A'")), 1);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'A' AND valor = 250.5")), 1);
        prompt.yes(QStringLiteral("Deseja excluir esta parcela"));
        trigger(form, "dbgComissoesMenu", QStringLiteral("Excluir"));
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'C'")), 1);
        // The remaining commission is read from the table, since the test does not fix which of
        // the two rows the menu deleted.
        QCOMPARE(form.instalmentTotal(), 250.5 + scalar(QStringLiteral("SELECT valor FROM contaspagar WHERE tipo = 'C'")).toDouble());
        QCOMPARE(prompt.pending(), 0);
    }

    // The editor's amounts follow the one rule: cents, not negative; the percentage 0 to 100.
    void typedAmountsFollowTheRule_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("three decimals") << "edtValor" << "10,555" << "Digite no máximo duas casas decimais.";
        QTest::newRow("negative value") << "edtValor" << "-150,00" << "'-150,00' não é um valor válido para o campo \"Valor\"";
        // The point separates thousands, so "2.500" is two thousand five hundred and not two and a
        // half, and falls outside 0 to 100.
        QTest::newRow("2.500 %") << "edtPercComissao" << "2.500" << "O percentual deve estar entre 0 e 100.";
    }
    void typedAmountsFollowTheRule()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        openEntry(form);
        QTest::mouseClick(child<QPushButton>(form, "btnNovaParcela"), Qt::LeftButton);
        // A valid value goes in first, so that in the percentage row the percentage is the only
        // thing wrong.
        typeInto(child<QLineEdit>(form, "edtValor"), QStringLiteral("100,00"));
        child<QLineEdit>(form, "edtHistorico")->setFocus();
        // setText() puts the text in without key events or a validator's check, and the box does
        // not have the focus. The rule therefore has to hold when the instalment is saved, not
        // only while typing.
        child<QLineEdit>(form, qPrintable(box))->setText(typed);
        prompt.ok(message);
        QTest::mouseClick(child<QPushButton>(form, "btnSalvarParcela"), Qt::LeftButton);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(count(QStringLiteral("contaspagar")), 0);
        // After the refusal the instalment stays in the editor, where it can be corrected.
        QVERIFY(form.title()->isEditing());
    }

    // Closing the window takes the same question as F4. No keeps both the window and the entry;
    // Yes removes the entry's row and then lets the window close.
    void closingWithAnOpenEntryAsksToCancel()
    {
        ScriptedPrompt prompt;
        // On the heap and watched by a QPointer, because the second close() deletes the form.
        QPointer<Form> form = new Form;
        form->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(showActive(*form));
        openEntry(*form);
        const qint64 entry = form->entryNumber();
        prompt.no(QStringLiteral("Tem certeza que quer cancelar a entrada?"));
        form->close();
        QVERIFY(form);
        QVERIFY(form->isEntryOpen());
        prompt.yes(QStringLiteral("Tem certeza que quer cancelar a entrada?"));
        form->close();
        QTRY_VERIFY(!form);
        QCOMPARE(count(QStringLiteral("nfentradas"), QStringLiteral("numtransent = ?"), { entry }), 0);
    }

    void twelveInstalments()
    {
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        openEntry(form);
        // The month is padded to two digits, so month 1 gives "10012027" and month 12 gives
        // "10122027".
        for (int month = 1; month <= 12; ++month)
            addInstalment(form, QStringLiteral("10%1").arg(month, 2, 10, QLatin1Char('0')) + QStringLiteral("2027"),
                QStringLiteral("250,00"), QStringLiteral("3"));
        QCOMPARE(form.instalments()->recordCount(), 12);
        QCOMPARE(form.commissions()->recordCount(), 12);
        // 250.00 at 3 % is 7.50, so the total is 3,000 + 90 = 3,090.
        QCOMPARE(form.instalmentTotal(), 12 * 250.0 + 12 * 7.5);
        test::saveScreenshot(form, QStringLiteral("entrada-12-parcelas"));
        prompt.yes(QStringLiteral("cancelar"));
        QTest::keyClick(&form, Qt::Key_F4);
        // Cancelling has to remove all 24 titles, twelve instalments and twelve commissions.
        QCOMPARE(count(QStringLiteral("contaspagar")), 0);
    }
};

// Supplies main() with a QApplication, which the widgets need. The class is declared in a source
// file, so its generated moc code has to be included below it.
QTEST_MAIN(TestEntry)
#include "tst_entry.moc"
