// The customer register: list, record copy, CPF/CNPJ masks, save and delete checks.
#include "ScriptedPrompt.h"
#include "TestDb.h"
#include "Widgets.h"

#include "br/Documents.h"
#include "core/LoginState.h"
#include "data/Dataset.h"
#include "registers/TfrmCadCliente2.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"
#include "widgets/TfrmModelo.h"

#include <QApplication>
#include <QGuiApplication>
#include <QRadioButton>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

using namespace lumaro;
using lumaro::test::child;
using test::ScriptedPrompt;

namespace {

// Part of the message given when an action needs a record and none is open;
// actionsBeforeAnyCustomerIsLoaded() expects it for editing, saving and deleting.
const QString kClosed = QStringLiteral("a consulta está fechada");

// Reads the texts as the grid shows them, from the rows the model holds at that moment. With a
// long register that is the window read so far, not the whole table. The tests use column 1, the
// customer's name.
QStringList gridColumn(TfrmCadCliente2& form, int column)
{
    QStringList values;
    QAbstractItemModel* model = form.grid()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        values << model->index(row, column).data().toString();
    return values;
}

// Compares by caption, so a failure names the tab. Elsewhere the tests switch by index, where 0 is
// "Detalhes" and 1 is "Listagem".
QString frontTab(TfrmCadCliente2& form)
{
    return form.pages()->tabText(form.pages()->currentIndex());
}

// The buttons stay enabled whatever the state of the record; an action that does not apply answers
// with a message instead of being greyed out. Stops at the first one that is disabled.
bool allButtonsEnabled(QWidget& form)
{
    for (const char* name : { "btnNovo", "btnEditar", "btnSalvar", "btnCancelar", "btnExcluir", "btnSair" }) {
        if (!child<QPushButton>(form, name)->isEnabled())
            return false;
    }
    return true;
}

// Shows the window and makes it the active one, so focus moves between its boxes.
bool showActive(QWidget& form)
{
    form.show();
    form.activateWindow();
    // Waits for the window to be exposed first and then for it to become the focus window. Without
    // the second wait, focusWidget() could still be empty when the first check runs.
    return QTest::qWaitForWindowExposed(&form)
        && QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form.windowHandle(); });
}

// Picks the list row whose customer is `name` and presses Enter on it.
void loadByEnter(TfrmCadCliente2& form, const QString& name)
{
    // indexOf() gives -1 for a name that is not among the loaded rows, and the check then leaves
    // this helper before an invalid index is used. The caller itself carries on.
    const int row = int(gridColumn(form, 1).indexOf(name));
    QVERIFY(row >= 0);
    form.grid()->setCurrentIndex(form.grid()->model()->index(row, 0));
    QTest::keyClick(form.grid(), Qt::Key_Return);
}

} // namespace

// The tests drive the real form by keys and clicks against a database of their own. The usual path
// is a row put in by SQL or typed after F1, an answer queued for each message expected, the key
// that triggers it, and then a look at the record copy, the boxes and the table. An answer must be
// queued before the key press, because the message is shown while the key is being handled;
// pending() at 0 afterwards proves that it appeared.
class TestCustomers : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }
    // The default condition is true for any row, so count() gives the size of the table. The text
    // goes into the SQL as it stands, so it has to be a complete condition.
    int count(const QString& where = QStringLiteral("1=1"))
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM cadcliente WHERE ") + where).toInt();
    }
    // Writes straight to the table, past the masks and checks of the form, so tests can prepare
    // rows the form would refuse. Without a document the column is NULL. The highest codcli is the
    // new row's key as long as the table numbers its rows upwards.
    int addCustomer(const QString& name, const QVariant& cnpj = {})
    {
        db().execute(QStringLiteral("INSERT INTO cadcliente (cliente, cnpj) VALUES (?, ?)"), { name, cnpj });
        return db().scalar(QStringLiteral("SELECT MAX(codcli) FROM cadcliente")).toInt();
    }

private slots:
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("customers"));
        Session::login().userName = QStringLiteral("MARIA");
        // Ends up in codfilial of a new customer, as the number 3.
        Session::login().branchCode = QStringLiteral("3");
        // A fixed clock makes the date of the last change predictable: saved customers must carry
        // 17/05/2024 whenever the tests run.
        Session::setClock([] { return QDateTime(QDate(2024, 5, 17), QTime(10, 0)); });
    }
    void init()
    {
        // The tables that refer to a customer are emptied before cadcliente, so no row is left
        // pointing to a customer already deleted. Runs before each data row too, which is why
        // tests may count on an empty register.
        for (const char* table : { "pedido", "contasreceber", "nfsaidas", "cadpedidos", "cadcliente" })
            db().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }

    void newCustomerWithoutDocument()
    {
        // Matches the search "jo" together with the customer added later, and makes the count 1
        // before the first save.
        addCustomer(QStringLiteral("JOANA"));
        ScriptedPrompt prompt;
        TfrmCadCliente2 form;
        QVERIFY(showActive(form));
        QCOMPARE(form.windowTitle().left(20), QStringLiteral("Cadastro de Clientes"));
        QCOMPARE(frontTab(form), QStringLiteral("Listagem"));
        // Opening the window reads the list alone; the record copy stays closed until a customer
        // is loaded or a new one begun.
        QVERIFY(!form.record()->isOpen());
        QTest::keyClicks(form.searchBox(), QStringLiteral("jo"));

        // Answering Yes selects the CPF mask, which is compared further down; No would select that
        // of a CNPJ.
        prompt.yes(QStringLiteral("Pessoa Física?"));
        QTest::keyClick(&form, Qt::Key_F1);
        QCOMPARE(prompt.last().title, QStringLiteral("Cadastro de Cliente"));
        QCOMPARE(frontTab(form), QStringLiteral("Detalhes"));
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(form, "edtCnpj"));
        QCOMPARE(child<QLineEdit>(form, "edtCnpj")->inputMask(), TfrmCadCliente2::personMask());
        // The keys go straight to the box, though the focus is still in the document box. The
        // letters typed in lower case come out in upper case.
        QTest::keyClicks(child<QLineEdit>(form, "edtCliente"), QStringLiteral("jose da silva"));
        QCOMPARE(child<QLineEdit>(form, "edtCliente")->text(), QStringLiteral("JOSE DA SILVA"));

        // No stops the save and leaves the insert open, so the count is still 1. The same customer
        // is then saved through the button after a Yes, which also shows that F5 and the button
        // ask the same question.
        prompt.no(QStringLiteral("Salvar sem CPF/CNPJ?"));
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(count(), 1);
        prompt.yes(QStringLiteral("Salvar sem CPF/CNPJ?"));
        QTest::mouseClick(child<QPushButton>(form, "btnSalvar"), Qt::LeftButton);
        QCOMPARE(prompt.pending(), 0);

        QSqlQuery q
            = db().run(QStringLiteral("SELECT codcli, cnpj, importado, codfilial, usualteracao, tipovenda, sexo, "
                                      "dtultalteracao FROM cadcliente WHERE cliente = 'JOSE DA SILVA'"));
        QVERIFY(q.next());
        // The masked box was left empty, and that has to be stored as NULL, not as the mask's
        // punctuation or an empty string.
        QVERIFY(q.value(1).isNull());
        QCOMPARE(q.value(2).toString(), QStringLiteral("N"));
        QCOMPARE(q.value(3).toInt(), 3);
        QCOMPARE(q.value(4).toString(), QStringLiteral("MARIA"));
        // Sale type "V", sex "FEMININO" and importado "N" were not typed by the test: they are
        // values a new customer gets from the form or the table. The user and the branch come from
        // the session.
        QCOMPARE(q.value(5).toString(), QStringLiteral("V"));
        QCOMPARE(q.value(6).toString(), QStringLiteral("FEMININO"));
        QCOMPARE(q.value(7).toDate(), QDate(2024, 5, 17));
        QCOMPARE(child<QLabel>(form, "lblCodCli")->text(), q.value(0).toString()); // the key is read back
        // The list is read again: the new customer shows under the same search, as the current row.
        QCOMPARE(form.searchBox()->text(), QStringLiteral("JO"));
        // "JOANA" was there before, and the new row joins her because the search "JO" is kept
        // after the save. The list's current row must move to the new customer instead of going
        // back to the first.
        QCOMPARE(gridColumn(form, 1), (QStringList { "JOANA", "JOSE DA SILVA" }));
        QCOMPARE(form.list()->asString(QStringLiteral("cliente")), QStringLiteral("JOSE DA SILVA"));
        QVERIFY(allButtonsEnabled(form));
    }

    // The rows type bare characters and expect the punctuation in the table: 12345678909 is stored
    // as 123.456.789-09, and 11222333000181 as 11.222.333/0001-81.
    void documentMasks_data()
    {
        QTest::addColumn<bool>("person");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("pessoa física") << true << "12345678909"
                                       << "123.456.789-09";
        QTest::newRow("pessoa jurídica") << false << "11222333000181"
                                         << "11.222.333/0001-81";
        // Letters in the first twelve characters, typed in lower case, kept in upper case.
        QTest::newRow("CNPJ alfanumérico") << false << "12abc34501de35"
                                           << "12.ABC.345/01DE-35";
    }
    void documentMasks()
    {
        QFETCH(bool, person);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        ScriptedPrompt prompt;
        TfrmCadCliente2 form;
        QVERIFY(showActive(form));
        // The answer to "Pessoa Física?" decides which mask the box has while the number is typed;
        // with the wrong one the extra or missing places would spoil the text.
        prompt.answer(person ? Prompt::Button::Yes : Prompt::Button::No, QStringLiteral("Pessoa Física?"));
        QTest::keyClick(&form, Qt::Key_F1);
        auto* cnpj = child<QLineEdit>(form, "edtCnpj");
        QTest::keyClicks(cnpj, typed + QStringLiteral("99")); // digits beyond the mask are not taken
        QCOMPARE(cnpj->text(), stored);
        auto* cliente = child<QLineEdit>(form, "edtCliente");
        // Leaving the box runs the check of the digits. The numbers in these rows are valid, so no
        // answer is queued and nothing may be asked.
        cliente->setFocus(); // leaving a whole number is accepted
        QTest::keyClicks(cliente, QStringLiteral("EMPRESA"));
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(db().scalar(QStringLiteral("SELECT cnpj FROM cadcliente")).toString(), stored);

        // Loading it again shows the number in the mask of its kind.
        db().execute(QStringLiteral("INSERT INTO cadcliente (cliente) VALUES ('OUTRO')"));
        // A second form has no memory of the answer given in the first one, so it must work out
        // the mask from the stored number. The extra customer "OUTRO" means the right row has to
        // be picked from more than one.
        TfrmCadCliente2 again;
        QVERIFY(showActive(again));
        loadByEnter(again, QStringLiteral("EMPRESA"));
        QCOMPARE(child<QLineEdit>(again, "edtCnpj")->text(), stored);
        QCOMPARE(child<QLineEdit>(again, "edtCnpj")->inputMask(),
            person ? TfrmCadCliente2::personMask() : TfrmCadCliente2::companyMask());
    }

    // A document stored in another program's form takes the mask of its kind when loaded.
    void storedDocumentTakesItsMask_data()
    {
        // The kind is recognised from the stored text: eleven digits take the CPF mask, and
        // fourteen characters take that of a CNPJ, with or without letters.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CPF sem pontuação") << "12345678909" << TfrmCadCliente2::personMask() << "123.456.789-09";
        QTest::newRow("CNPJ sem pontuação")
            << "11222333000181" << TfrmCadCliente2::companyMask() << "11.222.333/0001-81";
        QTest::newRow("CNPJ alfanumérico sem pontuação")
            << "12ABC34501DE35" << TfrmCadCliente2::companyMask() << "12.ABC.345/01DE-35";
        // Five characters fit neither kind, so the box gets no mask and shows the text unchanged.
        // Forcing a mask on it would drop or move characters.
        QTest::newRow("outra forma") << "12ABC" << QString() << "12ABC";
    }
    void storedDocumentTakesItsMask()
    {
        QFETCH(QString, stored);
        QFETCH(QString, mask);
        QFETCH(QString, shown);
        // Written by SQL because the form itself would add the punctuation.
        addCustomer(QStringLiteral("GUARDADO"), stored);
        ScriptedPrompt prompt;
        TfrmCadCliente2 form;
        QVERIFY(showActive(form));
        loadByEnter(form, QStringLiteral("GUARDADO"));
        auto* cnpj = child<QLineEdit>(form, "edtCnpj");
        QCOMPARE(cnpj->inputMask(), mask);
        QCOMPARE(cnpj->text(), shown);
        // Left untouched, it is neither questioned nor changed.
        QTest::keyClick(&form, Qt::Key_F2);
        // F2 begins the edit and puts the focus in the document box; the check retries because the
        // focus may move a little later.
        QTRY_COMPARE(QApplication::focusWidget(), cnpj);
        child<QLineEdit>(form, "edtCliente")->setFocus();
        QCOMPARE(prompt.pending(), 0);
        // The box shows punctuation but the record must still hold the stored form. Showing a
        // number in its mask is not an edit, and passing through the box must not turn it into
        // one.
        QCOMPARE(form.record()->asString(QStringLiteral("cnpj")), stored);
    }

    // The usage log names the company by its CNPJ without punctuation; the letters of an
    // alphanumeric CNPJ stay.
    void usageLogKeepsTheCnpjLetters_data()
    {
        // Each row gives the company's CNPJ as stored and the form expected in the log:
        // "12.abc.345/01de-35" loses its punctuation and is put in upper case, giving
        // 12ABC34501DE35.
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("logged");
        QTest::newRow("numérico") << "11.222.333/0001-81"
                                  << "11222333000181";
        QTest::newRow("alfanumérico") << "12.abc.345/01de-35"
                                      << "12ABC34501DE35";
    }
    void usageLogKeepsTheCnpjLetters()
    {
        QFETCH(QString, company);
        QFETCH(QString, logged);
        db().execute(QStringLiteral("DELETE FROM cadempresa"));
        db().execute(QStringLiteral("INSERT INTO cadempresa (codempresa, cnpj) VALUES (1, ?)"), { company });
        // The session is handed a pointer to this dataset, so it has to stay open and alive until
        // setCompany(nullptr) below.
        Dataset companyRow;
        companyRow.open(QStringLiteral("SELECT * FROM cadempresa WHERE codempresa = ?"), { 1 });
        Session::setCompany(&companyRow);
        // Empties the log first, so the value read at the end comes from the form opened in this
        // test.
        db().tryExecute(QStringLiteral("DELETE FROM cadusosis"));
        {
            // The block opens and destroys the form without showing it; that is enough for the log
            // entry to be written. The log is read after the form has gone.
            ScriptedPrompt prompt;
            TfrmCadCliente2 form;
        }
        // Takes the pointer back before companyRow goes out of scope and before a check can end
        // the test early, so later tests do not find a company that no longer exists.
        Session::setCompany(nullptr);
        // The log names the window "frmCadCliente2", without the leading T of the class.
        QCOMPARE(
            db().scalar(QStringLiteral("SELECT cnpj FROM cadusosis WHERE nome = 'frmCadCliente2'")).toString(), logged);
    }

    void partlyTypedDocumentIsRefused()
    {
        ScriptedPrompt prompt;
        TfrmCadCliente2 form;
        QVERIFY(showActive(form));
        auto* cnpj = child<QLineEdit>(form, "edtCnpj");
        auto* cliente = child<QLineEdit>(form, "edtCliente");
        prompt.yes(QStringLiteral("Pessoa Física?"));
        QTest::keyClick(&form, Qt::Key_F1);
        QCOMPARE(QApplication::focusWidget(), cnpj);
        // The mask's punctuation is already in the box, so "untouched" has to be judged by the
        // characters typed and not by the text being empty.
        cliente->setFocus(); // an untouched box is left without a word
        QCOMPARE(prompt.pending(), 0);

        cnpj->setFocus();
        // Four digits out of eleven: too short to be a CPF, but no longer empty.
        QTest::keyClicks(cnpj, QStringLiteral("1234"));
        prompt.ok(QStringLiteral("CPF/CNPJ"));
        cliente->setFocus();
        QCOMPARE(prompt.pending(), 0);
        // The form sends the focus back to the box, possibly after the event that took it away has
        // finished, hence the retry. The incomplete number must not have reached the record.
        QTRY_COMPARE(QApplication::focusWidget(), cnpj);
        QVERIFY(form.record()->isNull(QStringLiteral("cnpj")));
        prompt.ok(QStringLiteral("CPF/CNPJ")); // nor can it be saved
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(count(), 0);
        // A refused save leaves the insert open, so the user can go on with what was typed.
        QCOMPARE(form.record()->state(), Dataset::State::Insert);
    }

    // A whole CPF or CNPJ with wrong check digits is questioned when the box is left: Yes goes
    // back to mend it, No empties it.
    void wrongCheckDigits_data()
    {
        // The column `mend` is the answer to the question: true goes back to the box with the
        // number kept, false empties it and moves on.
        QTest::addColumn<bool>("person");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("mend");
        // Ends in 01, while documentMasks() uses the same nine digits with the right ending, 09.
        QTest::newRow("CPF, mended") << true << "12345678901" << "O CPF informado está incorreto." << true;
        // Eleven equal digits satisfy the arithmetic of the check digits: for 111111111 the sums
        // are 54 and 65, and both give 1. The number therefore has to be refused for its
        // repetition, not by the sums.
        QTest::newRow("CPF, emptied") << true << "11111111111" << "O CPF informado está incorreto." << false;
        QTest::newRow("CNPJ, mended") << false << "11222333000182" << "O CNPJ informado está incorreto." << true;
        QTest::newRow("CNPJ, emptied") << false << "00000000000000" << "O CNPJ informado está incorreto." << false;
        // Ends in 36 where 35 is right, and is typed in lower case: letters take part in the sums
        // and must be put in upper case first.
        QTest::newRow("CNPJ alfanumérico, mended") << false << "12abc34501de36"
                                                   << "O CNPJ informado está incorreto." << true;
        QTest::newRow("CNPJ alfanumérico, emptied") << false << "12ABC34501DE36"
                                                    << "O CNPJ informado está incorreto." << false;
    }
    void wrongCheckDigits()
    {
        QFETCH(bool, person);
        QFETCH(QString, typed);
        QFETCH(QString, question);
        QFETCH(bool, mend);
        ScriptedPrompt prompt;
        TfrmCadCliente2 form;
        QVERIFY(showActive(form));
        auto* cnpj = child<QLineEdit>(form, "edtCnpj");
        prompt.answer(person ? Prompt::Button::Yes : Prompt::Button::No, QStringLiteral("Pessoa Física?"));
        QTest::keyClick(&form, Qt::Key_F1);
        QTest::keyClicks(cnpj, typed);
        // Queued after the typing and before Return, because the question appears when the box is
        // left and not while the number is being typed.
        prompt.answer(mend ? Prompt::Button::Yes : Prompt::Button::No, question);
        QTest::keyClick(cnpj, Qt::Key_Return);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(prompt.last().title, QStringLiteral("Atenção"));
        if (mend) {
            QTRY_COMPARE(QApplication::focusWidget(), cnpj);
            // The number stays in the record while it is being mended. cnpjCharacters() takes out
            // the punctuation and the typed text is put in upper case, so both kinds of document
            // compare alike.
            QCOMPARE(br::cnpjCharacters(form.record()->asString(QStringLiteral("cnpj"))), typed.toUpper());
        } else {
            // With the box emptied nothing is left to correct, so Return goes on to the next box,
            // the birth date.
            QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("edtDtNascimento"));
            QVERIFY(form.record()->isNull(QStringLiteral("cnpj")));
            // With an input mask text() still returns the punctuation, so the test looks for
            // leftover digits and letters instead of expecting an empty string.
            QVERIFY(!cnpj->text().contains(QRegularExpression(QStringLiteral("[0-9A-Z]"))));
        }
    }

    void duplicateDocument()
    {
        // Stored with punctuation, the same form the mask gives to the digits typed below.
        const int existing = addCustomer(QStringLiteral("PRIMEIRO"), QStringLiteral("123.456.789-09"));
        ScriptedPrompt prompt;
        TfrmCadCliente2 form;
        QVERIFY(showActive(form));
        prompt.yes(QStringLiteral("Pessoa Física?"));
        QTest::keyClick(&form, Qt::Key_F1);
        QTest::keyClicks(child<QLineEdit>(form, "edtCnpj"), QStringLiteral("12345678909"));
        QTest::keyClicks(child<QLineEdit>(form, "edtCliente"), QStringLiteral("SEGUNDO"));
        prompt.ok(QStringLiteral("Já existe um cadastro com esse CPF/CNPJ!"));
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(prompt.last().title, QStringLiteral("Cadastro de Cliente"));
        QCOMPARE(prompt.last().icon, Prompt::Icon::Information);
        QCOMPARE(count(), 1);
        // The refusal keeps the second customer in the insert; F6 then gives it up, so that
        // another customer can be loaded.
        QCOMPARE(form.record()->state(), Dataset::State::Insert);
        QTest::keyClick(&form, Qt::Key_F6);

        // The existing customer saved unchanged passes its own check.
        loadByEnter(form, QStringLiteral("PRIMEIRO"));
        QCOMPARE(frontTab(form), QStringLiteral("Detalhes"));
        QCOMPARE(child<QLabel>(form, "lblCodCli")->text(), QString::number(existing));
        // Begins an edit and saves it with nothing changed. The search for duplicates has to leave
        // out the customer's own row, or no existing customer with a document could be saved
        // again.
        QTest::keyClick(&form, Qt::Key_F2);
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(form.record()->state(), Dataset::State::Browse);
        // addCustomer() filled in neither column, so finding both shows that the save really wrote
        // the row and did not just skip it as unchanged.
        QCOMPARE(count(QStringLiteral("usualteracao = 'MARIA' AND importado = 'N'")), 1);
        form.pages()->setCurrentIndex(0);
        test::saveScreenshot(form, QStringLiteral("cadastro-clientes-detalhes"));
    }

    // Each row gives the INSERT statements that create references, with %1 for the customer's
    // code, and the end of the message that names the reason.
    void deleteChecks_data()
    {
        QTest::addColumn<QStringList>("references");
        QTest::addColumn<QString>("message");
        // The customer has both kinds of reference, and the receivable is inserted first. The
        // message must still speak of orders, so the order of the checks decides and not that of
        // the rows.
        QTest::newRow("pedido antes de contas a receber") << QStringList {
            "INSERT INTO contasreceber (codcli) VALUES (%1)", "INSERT INTO pedido (CODCLI) VALUES (%1)"
        } << "existirem pedidos de vendas no código dele.";
        QTest::newRow("contas a receber") << QStringList { "INSERT INTO contasreceber (codcli) VALUES (%1)" }
                                          << "existirem contas a receber no código dele.";
        QTest::newRow("notas fiscais") << QStringList { "INSERT INTO nfsaidas (codcli) VALUES (%1)" }
                                       << "existirem notas fiscais no código dele.";
        // This table calls the customer's column fk_cliente, unlike the other three.
        QTest::newRow("comandas") << QStringList { "INSERT INTO cadpedidos (fk_cliente) VALUES (%1)" }
                                  << "existirem comandas no código dele.";
    }
    void deleteChecks()
    {
        QFETCH(QStringList, references);
        QFETCH(QString, message);
        const int code = addCustomer(QStringLiteral("COM HISTORICO"));
        addCustomer(QStringLiteral("OUTRO")); // rows of another customer do not count
        // "OUTRO" was added right after this customer, so its code is `code` + 1. Giving it the
        // same references makes sure the form has to pick out the rows of the customer being
        // deleted.
        for (const QString& sql : references)
            db().execute(sql.arg(code + 1));
        for (const QString& sql : references)
            db().execute(sql.arg(code));
        ScriptedPrompt prompt;
        TfrmCadCliente2 form;
        QVERIFY(showActive(form));
        loadByEnter(form, QStringLiteral("COM HISTORICO"));
        // The two answers are used in the order of the calls: first the confirmation, then the
        // error that stops the deletion. The references are looked for after the Yes.
        prompt.yes(QStringLiteral("Tem certeza que deseja excluir esse cliente?"))
            .ok(QStringLiteral("Não posso excluir esse cliente pelo fato de ") + message);
        QTest::keyClick(&form, Qt::Key_F8);
        QCOMPARE(prompt.pending(), 0);
        // shown() keeps the messages in order, so first() is the question and last() the error.
        QCOMPARE(prompt.shown().first().title, QStringLiteral("Atenção"));
        QCOMPARE(prompt.last().title, QStringLiteral("Atenção"));
        QCOMPARE(prompt.last().icon, Prompt::Icon::Error);
        QCOMPARE(count(), 2);
    }

    void deleteWithoutReferences()
    {
        addCustomer(QStringLiteral("FICA"));
        addCustomer(QStringLiteral("SAI"));
        ScriptedPrompt prompt;
        TfrmCadCliente2 form;
        QVERIFY(showActive(form));
        loadByEnter(form, QStringLiteral("SAI"));
        // A No leaves both customers in place, and the customer remains loaded: the next step
        // deletes it through the button without loading it again.
        prompt.no(QStringLiteral("Tem certeza"));
        QTest::keyClick(&form, Qt::Key_F8);
        QCOMPARE(count(), 2);
        prompt.yes(QStringLiteral("Tem certeza"));
        QTest::mouseClick(child<QPushButton>(form, "btnExcluir"), Qt::LeftButton);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(count(QStringLiteral("cliente = 'SAI'")), 0);
        QCOMPARE(count(), 1);
        QCOMPARE(prompt.last().defaultButton, Prompt::Button::No); // a delete question defaults to No
        QCOMPARE(gridColumn(form, 1), QStringList { "FICA" }); // read again: the deleted one is gone
        // The deleted customer does not stay on "Detalhes".
        QVERIFY(!form.record()->isOpen());
        QCOMPARE(child<QLineEdit>(form, "edtCliente")->text(), QString());
        // The code label and the name box have to be emptied along with the record, or the form
        // would go on showing a customer who no longer exists.
        QCOMPARE(child<QLabel>(form, "lblCodCli")->text(), QString());
    }

    void actionsBeforeAnyCustomerIsLoaded()
    {
        addCustomer(QStringLiteral("ALGUEM"));
        ScriptedPrompt prompt;
        TfrmCadCliente2 form;
        QVERIFY(showActive(form));
        // F2, F5 and F8 stand for edit, save and delete. With no record open each must end in the
        // same message instead of touching a row.
        prompt.ok(kClosed);
        QTest::keyClick(&form, Qt::Key_F2);
        prompt.ok(kClosed);
        QTest::keyClick(&form, Qt::Key_F5);
        // Deleting asks for confirmation first and finds out afterwards that nothing is loaded, so
        // two answers are needed here.
        prompt.yes(QStringLiteral("Tem certeza")).ok(kClosed);
        QTest::keyClick(&form, Qt::Key_F8);
        QCOMPARE(prompt.pending(), 0);
        QTest::keyClick(&form, Qt::Key_F6); // nothing to cancel
        QCOMPARE(count(), 1);
        QVERIFY(allButtonsEnabled(form));
        QCOMPARE(frontTab(form), QStringLiteral("Listagem"));
        // "Detalhes" shows nothing made up: no code, no name, no birth date.
        form.pages()->setCurrentIndex(0);
        QCOMPARE(child<QLabel>(form, "lblCodCli")->text(), QString());
        QCOMPARE(child<QLineEdit>(form, "edtCliente")->text(), QString());
        QCOMPARE(child<DateBox>(form, "edtDtNascimento")->text(), QString());
        // The empty text is not enough by itself: the box must not hold a date behind it either,
        // such as today's, which a later save could store.
        QVERIFY(!child<DateBox>(form, "edtDtNascimento")->date().isValid());
    }

    // Enter walks the boxes in order and never stops on the Sexo buttons, so the letters typed
    // next go into "Cliente:"; the highlight follows the box being typed into.
    void enterWalksTheForm()
    {
        ScriptedPrompt prompt;
        TfrmCadCliente2 form;
        QVERIFY(showActive(form));
        // The form opens with the focus in the search box, so a name can be typed at once.
        QCOMPARE(QApplication::focusWidget(), form.searchBox()); // the first box of the window
        prompt.yes(QStringLiteral("Pessoa Física?"));
        QTest::keyClick(&form, Qt::Key_F1);
        auto* cnpj = child<QLineEdit>(form, "edtCnpj");
        auto* nascimento = child<DateBox>(form, "edtDtNascimento");
        auto* cliente = child<QLineEdit>(form, "edtCliente");
        QTRY_COMPARE(QApplication::focusWidget(), cnpj);
        QTest::keyClicks(cnpj, QStringLiteral("12345678909"));
        // Return is sent to whichever widget has the focus and not to a named box, so the test
        // follows the path a user would take.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), nascimento);
        // The digits are read as day, month and year: 01021980 is 1 February 1980, not 2 January.
        QTest::keyClicks(nascimento, QStringLiteral("01021980"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), cliente);
        // The name starts with "m" and "f", the initials of the two choices of sex. If the focus
        // had stopped on those buttons, the letters could have gone there; the name must be
        // complete and the record still say "FEMININO".
        QTest::keyClicks(cliente, QStringLiteral("mf ana"));
        QCOMPARE(cliente->text(), QStringLiteral("MF ANA"));
        QCOMPARE(form.record()->asString(QStringLiteral("sexo")), QStringLiteral("FEMININO"));
        QCOMPARE(form.record()->asDate(QStringLiteral("dtnascimento")), QDate(1980, 2, 1));
        QCOMPARE(nascimento->text(), QStringLiteral("01/02/1980"));
        QTest::keyClick(cliente, Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("edtEndereco"));
        // The boxes already left must be back in the normal colour while the current one has the
        // highlight. Checking two of them catches a highlight that is set but not taken off again.
        QCOMPARE(cliente->palette().color(QPalette::Base), TfrmModelo::editColor());
        QCOMPARE(nascimento->palette().color(QPalette::Base), TfrmModelo::editColor());
        QCOMPARE(QApplication::focusWidget()->palette().color(QPalette::Base), TfrmModelo::focusedEditColor());
        // Leaving a box for a radio button takes the highlight off it too.
        child<QRadioButton>(form, "rgSexoMasculino")->setFocus();
        QCOMPARE(child<QLineEdit>(form, "edtEndereco")->palette().color(QPalette::Base), TfrmModelo::editColor());
        QCOMPARE(prompt.pending(), 0);
    }

    // A customer without a name is refused at Save, naming the box; the edit is kept.
    void nameIsRequired()
    {
        ScriptedPrompt prompt;
        TfrmCadCliente2 form;
        QVERIFY(showActive(form));
        // Answers No, so the customer is a company; the document stays empty on purpose.
        prompt.no(QStringLiteral("Pessoa Física?"));
        QTest::keyClick(&form, Qt::Key_F1);
        QTest::keyClicks(child<QLineEdit>(form, "edtCidade"), QStringLiteral("CURITIBA"));
        // The message has to quote the caption of the missing box. No answer is queued for "Salvar
        // sem CPF/CNPJ?", because the missing name is expected to stop the save before that
        // question.
        prompt.ok(QStringLiteral("\"Cliente:\""));
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(count(), 0);
        QCOMPARE(form.record()->state(), Dataset::State::Insert);
        // The focus goes to the box that has to be filled in, and what was typed in the others
        // stays.
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(form, "edtCliente"));
        QCOMPARE(child<QLineEdit>(form, "edtCidade")->text(), QStringLiteral("CURITIBA"));
    }

    void saveFailureKeepsTheRow()
    {
        ScriptedPrompt prompt;
        TfrmCadCliente2 form;
        QVERIFY(showActive(form));
        prompt.no(QStringLiteral("Pessoa Física?"));
        QTest::keyClick(&form, Qt::Key_F1);
        QTest::keyClicks(child<QLineEdit>(form, "edtCliente"), QStringLiteral("LOJA"));
        QTest::keyClicks(child<QLineEdit>(form, "edtUF"), QStringLiteral("SPX")); // the box holds what the column holds
        QCOMPARE(child<QLineEdit>(form, "edtUF")->text(), QStringLiteral("SP"));
        // The trigger makes the server refuse any insert into the table with a text of its own,
        // which stands for errors the form cannot foresee.
        db().execute(QStringLiteral("CREATE TRIGGER cadcliente_refused BEFORE INSERT ON cadcliente FOR EACH ROW "
                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'recusada pelo servidor'"));
        // The question about the document comes first and gets a Yes, so the insert is really
        // sent; the server's text must then reach the user.
        prompt.yes(QStringLiteral("Salvar sem CPF/CNPJ?")).ok(QStringLiteral("recusada pelo servidor"));
        QTest::keyClick(&form, Qt::Key_F5);
        // Dropped before the checks, because a failing check returns at once. A trigger left
        // behind would make the inserts of later tests fail as well.
        db().execute(QStringLiteral("DROP TRIGGER cadcliente_refused"));
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(count(), 0);
        // After the error the record is still a new one with its values, so the user can try again
        // without typing them a second time.
        QCOMPARE(form.record()->state(), Dataset::State::Insert);
        QCOMPARE(child<QLineEdit>(form, "edtCliente")->text(), QStringLiteral("LOJA"));
    }

    void searchAndLoad()
    {
        // The apostrophe checks that the search text reaches the server as a value: "d'a" must
        // find this name and not end the SQL string early.
        addCustomer(QStringLiteral("JOANA D'ARC"));
        const int maria = addCustomer(QStringLiteral("MARIA SILVA"));
        addCustomer(QStringLiteral("JOAO"));
        ScriptedPrompt prompt;
        TfrmCadCliente2 form;
        QVERIFY(showActive(form));
        QLineEdit* search = form.searchBox();
        // Typed in lower case and matched anywhere in the name, as "silva" shows. The empty text
        // brings back the whole list in the order of entry. "silva" has to stay last, since its
        // single row is the one loaded below.
        const struct
        {
            const char* typed;
            QStringList expected;
        } cases[] = {
            { "d'a", { "JOANA D'ARC" } },
            { "jo", { "JOANA D'ARC", "JOAO" } },
            { "", { "JOANA D'ARC", "MARIA SILVA", "JOAO" } },
            { "silva", { "MARIA SILVA" } },
        };
        for (const auto& c : cases) {
            // Starts each case from an empty search, or the text would be added to that of the
            // case before.
            search->clear();
            QTest::keyClicks(search, QString::fromUtf8(c.typed));
            QCOMPARE(gridColumn(form, 1), c.expected);
        }
        // No row is picked here: after the last search the current row is the one customer left,
        // and Return loads it.
        QTest::keyClick(form.grid(), Qt::Key_Return);
        QCOMPARE(form.record()->asInt(QStringLiteral("codcli")), maria);
        QCOMPARE(child<QLineEdit>(form, "edtCliente")->text(), QStringLiteral("MARIA SILVA"));
        QCOMPARE(frontTab(form), QStringLiteral("Detalhes"));
        form.pages()->setCurrentIndex(1);
        test::saveScreenshot(form, QStringLiteral("cadastro-clientes-lista"));
    }

    // Years of customers are never read whole: the list holds a window of them until the grid
    // scrolls, and a name typed is looked up on the server, found beyond the rows read.
    void longRegisterReadInWindows()
    {
        // The recursive query makes the numbers 1 to 450, and LPAD turns 7 into "CLIENTE 007". One
        // statement is far quicker than 450 inserts, and the codes are given so that the last
        // check can foretell them.
        db().execute(QStringLiteral("INSERT INTO cadcliente (codcli, cliente) WITH RECURSIVE n (i) AS "
                                    "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 450) "
                                    "SELECT i, CONCAT('CLIENTE ', LPAD(i, 3, '0')) FROM n"));
        // Row 430 lies beyond the 200 read at first, so a search among the loaded rows alone would
        // not find it.
        db().execute(QStringLiteral("UPDATE cadcliente SET cliente = 'ZULMIRA TARDIA' WHERE codcli = 430"));
        ScriptedPrompt prompt;
        TfrmCadCliente2 form;
        QVERIFY(showActive(form));
        // 200 of the 450 rows are read on opening, and canFetchMore() says that there are others.
        QCOMPARE(form.list()->recordCount(), 200);
        QVERIFY(form.list()->canFetchMore());
        QTest::keyClicks(form.searchBox(), QStringLiteral("tardia"));
        QCOMPARE(gridColumn(form, 1), QStringList { QStringLiteral("ZULMIRA TARDIA") });
        // Taking the search away starts the list again; the loop then fetches further windows
        // until the server has no more rows.
        form.searchBox()->clear();
        while (form.list()->canFetchMore())
            form.list()->fetchMore();
        QCOMPARE(form.list()->recordCount(), 450);
        // Row numbers start at 0, so the last is 449. Finding code 450 there, with a count of 450,
        // points to windows that neither repeat nor skip a row.
        QCOMPARE(form.list()->value(449, QStringLiteral("codcli")).toInt(), 450);
    }

    void escapeCloses()
    {
        ScriptedPrompt prompt;
        // The form deletes itself on closing, so it has to be made with new, and the QPointer
        // turns null when that happens. A plain pointer would be left dangling.
        QPointer<TfrmCadCliente2> form = new TfrmCadCliente2;
        form->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(showActive(*form));
        prompt.yes(QStringLiteral("Pessoa Física?"));
        QTest::keyClick(form, Qt::Key_F1);
        QTest::keyClicks(child<QLineEdit>(*form, "edtCliente"), QStringLiteral("NAO FICA"));
        // The insert holds a name that was not saved, and still no answer is queued for a
        // question: Escape closes the window and drops the new customer.
        QTest::keyClick(child<QLineEdit>(*form, "edtCliente"), Qt::Key_Escape);
        // Deletion on close is put off until the event loop runs, so the check has to retry while
        // events are processed.
        QTRY_VERIFY(form.isNull());
        QCOMPARE(count(), 0);
    }
};

// Supplies main() with a QApplication for the widgets. The .moc file below it is needed because
// the class with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestCustomers)
#include "tst_customers.moc"
