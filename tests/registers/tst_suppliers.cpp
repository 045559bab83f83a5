// The supplier register: list search, state of buttons and inputs, exit checks of the CNPJ,
// CPF, name and municipality boxes, save, delete, copy to customers and the spreadsheet export.
#include "ScriptedPrompt.h"
#include "TestDb.h"
#include "Widgets.h"

#include "core/LoginState.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "data/Dataset.h"
#include "parties/SupplierRegister.h"
#include "registers/SupplierHistoryTab.h"
#include "registers/TfrmCadastroFornecedores.h"
#include "registers/TfrmProcMunicipiosFornec.h"
#include "widgets/GridView.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QAccessible>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace lumaro;
using lumaro::test::child;
using test::ScriptedPrompt;
using Form = TfrmCadastroFornecedores;

namespace {

// Shorthand for a line edit found by its object name; callers use the result directly, so the name
// must be that of a box the form really has.
QLineEdit* box(QWidget& form, const char* name)
{
    return child<QLineEdit>(form, name);
}

// The caption rather than the index, so that state() reads "... Dados" or "... Listagem" in a
// failed comparison.
QString frontTab(Form& form)
{
    return form.pages()->tabText(form.pages()->currentIndex());
}

// Reads the display text from the model, not from painted cells, so rows scrolled out of view
// count and the form need not be shown. Column 1 is the razão social.
QStringList gridColumn(Form& form, int column)
{
    QStringList values;
    QAbstractItemModel* model = form.grid()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        values << model->index(row, column).data().toString();
    return values;
}

// Waits for exposure and then for the keyboard focus. The exit checks hang on focus changes and
// the tests compare QApplication::focusWidget(), so both need the form's window to be the active
// one. Gives false when either wait times out.
bool showActive(QWidget& form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowExposed(&form)
        && QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form.windowHandle(); });
}

// "1" enabled / "0" disabled for Novo, Editar, Salvar, Cancelar, Excluir, Sair, the inputs
// (the name box stands for them) and "Tranformar em Cliente", then the tab in front.
QString state(Form& form)
{
    QString s;
    // The order of this list is the order of the digits. "110101" therefore means Novo, Editar,
    // Cancelar and Sair enabled, Salvar and Excluir disabled; moving a name changes the expected
    // string in the tests that call state().
    for (const char* name : { "btnNovo", "btnEditar", "btnSalvar", "btnCancelar", "btnExcluir", "btnSair" })
        s += child<QPushButton>(form, name)->isEnabled() ? u'1' : u'0';
    s += u' ';
    s += box(form, "edtFornecedor")->isEnabled() ? u'1' : u'0';
    s += child<QPushButton>(form, "btnTransformarCliente")->isEnabled() ? u'1' : u'0';
    return s + u' ' + frontTab(form);
}

// Types text of any alphabet as the keyboard would deliver it.
void type(QWidget* widget, const QString& text)
{
    // The whole text travels in one key press, so the widget sees a single insertion, where
    // QTest::keyClicks sends one event per character.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
}

// Types into a box that has the focus and leaves it with Tab (the exit checks run).
void typeAndLeave(QLineEdit* edit, const QString& text)
{
    // Moving the focus here also leaves the box that had it, and that box's own exit check runs
    // first. After F1 this is the empty CNPJ box, which is why several tests queue a "No" for the
    // CNPJ question before their first call.
    edit->setFocus();
    // A failure returns from this helper only; the calling test goes on to its next line.
    QTRY_VERIFY(edit->hasFocus());
    // With everything selected, the typed text replaces what the box held instead of being added
    // to it.
    edit->selectAll();
    // A key press with no text would insert nothing and leave the old content, so an empty value
    // is reached by deleting the selection.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        type(edit, text);
    // Tab is what moves the focus on and sets off the exit check; a question it raises is answered
    // from the ScriptedPrompt queue, so the answer must be queued before this call.
    QTest::keyClick(edit, Qt::Key_Tab);
    // Gives work that the exit check left in the event queue a chance to run before the caller
    // looks at the form.
    QCoreApplication::processEvents();
}

// Has a Python script turn the workbook into JSON and returns its top object, whose "rows" hold
// arrays of cells with "type" and "value". A failure gives an empty object, so the caller sees
// zero rows and its size check fails.
QJsonObject readXlsx(const QString& path)
{
    QProcess process;
    // Looks for python3 in /usr/bin alone, not along PATH. If it is not there the program name is
    // empty, the start fails and the next check takes the error path.
    process.start(QStandardPaths::findExecutable(QStringLiteral("python3"), { QStringLiteral("/usr/bin") }),
        { test::sourcePath(QStringLiteral("tests/reports/read_xlsx.py")), path });
    // Covers a process that never started, one still running after 60 seconds and one that ended
    // with an error code; what the script wrote to stderr goes to the test log.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning().noquote() << process.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

} // namespace

// Each test sets up its rows first, then a ScriptedPrompt with the answers it expects to need,
// then the form, which reads its list while being constructed: rows inserted later would not be in
// the grid. The tests drive the form by its keys (F1 new, F2 edit, F5 save, F6 cancel, F8 delete)
// and then check state(), the record, the tables and the prompts. A pending() of 0 shows that no
// queued answer was left unasked.
class TestSuppliers : public QObject
{
    Q_OBJECT

private:
    // The tests prepare and check their rows on the application's main connection, not on a second
    // one.
    Connection& db() { return Connection::main(); }
    // Table and condition are pasted into the SQL text, and only params are bound, so the first
    // two must be literals from the tests. The two-argument arg() fills both places in one pass,
    // so a "%1" inside the condition would not be replaced again.
    int count(const QString& table, const QString& where = QStringLiteral("1=1"), const QVariantList& params = {})
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), params).toInt();
    }
    // A default QVariant is bound as NULL, which is how a supplier without CNPJ or CPF is made.
    // City and state are fixed to SAO PAULO / SP whatever municipality code is passed, and the
    // street and district kinds to 35 and 1.
    int addSupplier(const QString& name, const QString& fantasia, const QVariant& cnpj = {}, const QVariant& cpf = {},
                    const QVariant& municipality = 3550308)
    {
        db().execute(QStringLiteral("INSERT INTO cadfornec (fornecedor, fantasia, cgc, cpf, codmunicipio, cidade, uf, "
                                    "TipoLogradouro, TipoBairro) VALUES (?, ?, ?, ?, ?, 'SAO PAULO', 'SP', 35, 1)"),
            { name, fantasia, cnpj, cpf, municipality });
        // Takes the highest code as that of the row just inserted; this holds because the codes
        // grow and nothing else inserts between the two statements.
        return db().scalar(QStringLiteral("SELECT MAX(codfornec) FROM cadfornec")).toInt();
    }
    // Loads the listed supplier called `name` (Enter on its row).
    void load(Form& form, const QString& name)
    {
        // The first row with this razão social, so names should be unique within a test. The
        // supplier must be in the list as currently filtered.
        const int row = int(gridColumn(form, 1).indexOf(name));
        // Ends load() but not the test that called it; the name in the message tells which
        // supplier was not listed.
        QVERIFY2(row >= 0, qPrintable(name));
        form.grid()->setCurrentIndex(form.grid()->model()->index(row, 0));
        QTest::keyClick(form.grid(), Qt::Key_Return);
        // Makes sure the record behind the inputs is the wanted one before the test edits or
        // deletes it.
        QCOMPARE(form.record()->asString(QStringLiteral("fornecedor")), name);
    }

private slots:
    // Runs once for the whole class. What is set up here outlives the single tests, since init()
    // empties only its four tables.
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("suppliers"));
        test::loadMunicipalities(db());
        // The company-data lookup has its own tests; here leaving the CNPJ box only checks it.
        Settings::setValue(QStringLiteral("cnpjLookup/enabled"), QStringLiteral("false"));
        // Code 35 has to exist and be AVENIDA: it is the default street kind of a new supplier,
        // and stateAfterEachAction() compares the combo box text with that name.
        db().execute(QStringLiteral("INSERT INTO tipologradouro (CodLogradouro, Logradouro) VALUES "
                                    "(1, 'RUA'), (35, 'AVENIDA'), (2, 'TRAVESSA')"));
        Session::login().userName = QStringLiteral("MARIA");
    }
    // Runs before each test function and again before each of its data rows, so no row sees
    // suppliers left by the one before.
    void init()
    {
        // The payables carry a supplier's codfornec, so they are emptied before cadfornec.
        // cadcontagerencial is not in this list and keeps its rows from test to test.
        for (const char* table : { "contaspagar", "nfentradas", "cadcliente", "cadfornec" })
            db().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }

    // Opening lists and writes nothing: a row without kinds stays so (old rows are the schema
    // upgrade's).
    void openingListsByTradeNameAndWritesNothing()
    {
        // ZETA goes in before ALFA, so the order expected below can come only from sorting and not
        // from the order of insertion.
        addSupplier(QStringLiteral("ZETA TECIDOS LTDA"), QStringLiteral("ZETA"));
        addSupplier(QStringLiteral("ALFA MALHAS LTDA"), QStringLiteral("ALFA"));
        addSupplier(QStringLiteral("SEM FANTASIA LTDA"), QString()); // NULL trade name: not listed
        // Sets the NULL outright, so the case does not depend on how a null QString is bound in
        // the insert.
        db().execute(QStringLiteral("UPDATE cadfornec SET fantasia = NULL WHERE fornecedor = 'SEM FANTASIA LTDA'"));
        // Gives ZETA the look of a row without kinds. If opening the form filled them in, the two
        // counts below would become 3 and 0.
        db().execute(QStringLiteral("UPDATE cadfornec SET TipoLogradouro = NULL, TipoBairro = NULL WHERE fantasia = 'ZETA'"));
        ScriptedPrompt prompt;
        // The form is never shown here; constructing it is enough to fill the list.
        Form form;
        QVERIFY(form.windowTitle().startsWith(QStringLiteral("Cadastro de Fornecedores")));
        // ALFA and SEM FANTASIA still have their kinds, which makes 2, and ZETA alone is without
        // them.
        QCOMPARE(count(QStringLiteral("cadfornec"), QStringLiteral("TipoLogradouro = 35 AND TipoBairro = 1")), 2);
        QCOMPARE(count(QStringLiteral("cadfornec"), QStringLiteral("TipoLogradouro IS NULL AND TipoBairro IS NULL")), 1);
        QCOMPARE(gridColumn(form, 1), (QStringList{ QStringLiteral("ALFA MALHAS LTDA"), QStringLiteral("ZETA TECIDOS LTDA") }));
        QCOMPARE(child<QLabel>(form, "lblQuantidade")->text(), QStringLiteral("2"));
        // Before anything is searched or loaded, only Novo and Sair are available.
        QCOMPARE(state(form), QStringLiteral("100001 00 Listagem"));
        QCOMPARE(child<QLabel>(form, "lblBusca")->text(), QStringLiteral("Digite o Nome do Fornecedor:"));
        QVERIFY(!form.progressBar()->isVisible());
    }

    // Each row names a filter button, the text typed, the caption it must give and the suppliers
    // it must find. `choice` is the number at the end of the button's object name.
    void filterChoices_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("found"); // razão social, in list order
        QTest::addColumn<bool>("toggled"); // chosen through a screen reader's Toggle action, not a click
        // "BE" fits two trade names, BELA D'ÁVILA and BETA. The result shows razões sociais but in
        // trade name order, so "D'ÁVILA & CIA" comes before "BETA LTDA".
        QTest::newRow("fantasia") << 0 << "BE" << "Digite o Nome do Fantasia Fornecedor:"
                                  << QStringList{ "D'ÁVILA & CIA", "BETA LTDA" } << false;
        // The apostrophe must reach the database as data; put into the SQL text as it is, it would
        // end the string literal.
        QTest::newRow("razão social") << 1 << "D'" << "Digite a Razão Social do Fornecedor:"
                                      << QStringList{ "D'ÁVILA & CIA" } << false;
        QTest::newRow("razão social, percent literal") << 1 << "10" << "Digite a Razão Social do Fornecedor:"
                                                       << QStringList{ "100% \"ALGODÃO\"" } << false;
        QTest::newRow("cnpj") << 2 << "01" << "Digite o CNPJ Fornecedor:" << QStringList{ "BETA LTDA" } << false;
        // The stored number is 01.234.567/0001-95. Typed bare, "012345" is no prefix of it, so the
        // search must also try the punctuated form "01.234.5".
        QTest::newRow("cnpj without punctuation") << 2 << "012345" << "Digite o CNPJ Fornecedor:"
                                                  << QStringList{ "BETA LTDA" } << false;
        // Letters are part of the number here: "12ABC" has to find 12.ABC.345/01DE-35.
        QTest::newRow("alphanumeric cnpj") << 2 << "12ABC" << "Digite o CNPJ Fornecedor:"
                                           << QStringList{ "D'ÁVILA & CIA" } << false;
        QTest::newRow("cpf") << 3 << "52" << "Digite o CPF Fornecedor:" << QStringList{ "100% \"ALGODÃO\"" } << false;
        // These last two repeat the CNPJ and CPF cases without a mouse event, so caption and
        // search must follow the button's state and not depend on a click.
        QTest::newRow("cnpj, by a screen reader") << 2 << "01" << "Digite o CNPJ Fornecedor:" << QStringList{ "BETA LTDA" }
                                                << true;
        QTest::newRow("cpf, by a screen reader") << 3 << "52" << "Digite o CPF Fornecedor:"
                                               << QStringList{ "100% \"ALGODÃO\"" } << true;
    }
    void filterChoices()
    {
        QFETCH(int, choice);
        QFETCH(QString, typed);
        QFETCH(QString, caption);
        QFETCH(QStringList, found);
        QFETCH(bool, toggled);
        addSupplier(QStringLiteral("D'ÁVILA & CIA"), QStringLiteral("BELA D'ÁVILA"), QStringLiteral("12.ABC.345/01DE-35"));
        addSupplier(QStringLiteral("BETA LTDA"), QStringLiteral("BETA"), QStringLiteral("01.234.567/0001-95"));
        addSupplier(QStringLiteral("100% \"ALGODÃO\""), QStringLiteral("ALGODÃO"), {}, QStringLiteral("529.982.247-25"));
        // Fits none of the typed texts, so a filter that let everything through would show it in
        // the result.
        addSupplier(QStringLiteral("OUTRO"), QStringLiteral("OUTRO"), QStringLiteral("11.222.333/0001-81"));
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        // Builds the object name from the choice, 2 giving "rgFiltro2". The temporary byte array
        // lives until the end of this statement, long enough for the look-up.
        auto* radio = child<QRadioButton>(form, QStringLiteral("rgFiltro%1").arg(choice).toLatin1().constData());
        if (toggled) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(radio);
            // Checked before use: a null interface, or one without actions, ends the test here
            // instead of crashing it.
            QVERIFY(a && a->actionInterface());
            a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            QVERIFY(radio->isChecked());
        } else {
            QTest::mouseClick(radio, Qt::LeftButton);
        }
        QCOMPARE(child<QLabel>(form, "lblBusca")->text(), caption);
        // The search box carries the caption as its accessible name as well, so a screen reader
        // announces what is being searched for after each change of filter.
        QCOMPARE(form.searchBox()->accessibleName(), caption);
        // Sent one character at a time, so the list is filtered on each prefix before it reaches
        // the final text.
        QTest::keyClicks(form.searchBox(), typed);
        QCOMPARE(gridColumn(form, 1), found);
        QCOMPARE(child<QLabel>(form, "lblQuantidade")->text(), QString::number(found.size()));
        QCOMPARE(state(form), QStringLiteral("110101 00 Listagem")); // the search enables Editar and Cancelar
    }

    // The list reads a window of rows; the count beyond it is the server's, made up to a limit so
    // that no keystroke counts a whole large register: past it the label says "mais de 10.000".
    void countBeyondTheWindow()
    {
        // 10,050 rows put the count above the limit of 10,000. The first 300 get trade names
        // G00001 to G00300, the others F00301 to F10050, so a typed prefix selects a known number.
        // seq_1_to_10050 is a table of MariaDB's sequence engine.
        db().execute(QStringLiteral("INSERT INTO cadfornec (fornecedor, fantasia) SELECT concat('FORNECEDOR ', seq), "
                                    "concat(if(seq <= 300, 'G', 'F'), lpad(seq, 5, '0')) FROM seq_1_to_10050"));
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        // Only the window is read into the list even though far more rows match.
        QCOMPARE(form.list()->recordCount(), TfrmCadastroFornecedores::kListWindow);
        QCOMPARE(child<QLabel>(form, "lblQuantidade")->text(), QStringLiteral("mais de 10.000"));
        // Narrows the match to the 300 "G" names, below the limit, so the label gives the exact
        // number again.
        QTest::keyClicks(form.searchBox(), QStringLiteral("G"));
        QCOMPARE(child<QLabel>(form, "lblQuantidade")->text(), QStringLiteral("300"));
        // The box still holds "G", so the search is now for "G001": G00100 to G00199, which makes
        // 100.
        QTest::keyClicks(form.searchBox(), QStringLiteral("001"));
        QCOMPARE(child<QLabel>(form, "lblQuantidade")->text(), QStringLiteral("100"));
        QCOMPARE(form.list()->recordCount(), 100);
    }

    // Walks one form through load, new, cancel, edit, save and a refused delete, checking state()
    // after each. The steps build on one another: each starts in the state the one before left, so
    // they can't be reordered freely.
    void stateAfterEachAction()
    {
        const int alfa = addSupplier(QStringLiteral("ALFA MALHAS LTDA"), QStringLiteral("ALFA"), QStringLiteral("11.222.333/0001-81"));
        // INSERT IGNORE because init() does not empty this table, so account 1 may already be
        // there.
        db().execute(QStringLiteral("INSERT IGNORE INTO cadcontagerencial (codconta, descricao) VALUES (1, 'MERCADORIAS')"));
        // The only payable of this supplier; its 80 is the "80,00" expected from the history tab
        // further down.
        db().execute(QStringLiteral("INSERT INTO contaspagar (tipo, codfornec, codconta, dtvencimento, valor) "
                                    "VALUES ('A', ?, 1, '2026-01-10', 80)"), { alfa });
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        // The history stays unread until a supplier is loaded, not merely until the form is open.
        QVERIFY(!form.history()->isLoaded());
        load(form, QStringLiteral("ALFA MALHAS LTDA"));
        // A loaded supplier can be edited, but Excluir and the inputs stay off until F2.
        QCOMPARE(state(form), QStringLiteral("110001 00 Dados"));
        // Loading reads the supplier's payables for "Lançamentos".
        QCOMPARE(form.pages()->tabText(form.pages()->indexOf(form.history())), QStringLiteral("Lançamentos"));
        QCOMPARE(form.history()->figures().first(), QStringLiteral("80,00"));
        form.pages()->setCurrentWidget(form.history());
        test::saveScreenshot(form, QStringLiteral("TfrmCadastroFornecedores-lancamentos"));
        // Leaves the history tab that was put in front for the screenshot.
        form.pages()->setCurrentIndex(0);
        QTest::keyClick(&form, Qt::Key_F8); // Excluir is off: nothing happens
        QCOMPARE(prompt.shown().size(), 0);

        // F1 is Novo. It turns off Novo, Editar and Sair, and leaves Salvar and Cancelar with the
        // inputs open; Excluir stays off, as there is no stored supplier to delete.
        QTest::keyClick(&form, Qt::Key_F1);
        QCOMPARE(state(form), QStringLiteral("001100 11 Dados"));
        QCOMPARE(form.entryMode(), int(Form::Entering));
        // The entry starts in the CNPJ box, so moving to any other box from here sets off the CNPJ
        // check.
        QCOMPARE(QApplication::focusWidget(), box(form, "edtCnpj"));
        // A new supplier's defaults.
        QCOMPARE(form.record()->asString(QStringLiteral("ativo")), QStringLiteral("S"));
        QCOMPARE(form.record()->asString(QStringLiteral("Classificacao")), QStringLiteral("D"));
        QCOMPARE(form.record()->asInt(QStringLiteral("codpais")), 1058);
        QCOMPARE(form.record()->asInt(QStringLiteral("TipoLogradouro")), 35);
        QCOMPARE(form.record()->asInt(QStringLiteral("TipoBairro")), 1);
        // The combo boxes must show the names behind codes 35 and 1, not just have the codes in
        // the record.
        QCOMPARE(child<QComboBox>(form, "cbTipoLogradouro")->currentText(), QStringLiteral("AVENIDA"));
        QCOMPARE(child<QComboBox>(form, "cbTipoBairro")->currentText(), QStringLiteral("BAIRRO"));
        QTest::keyClick(&form, Qt::Key_Escape); // Sair is off while entering
        QVERIFY(form.isVisible());

        // F6 cancels without a question even though the empty CNPJ box had the focus.
        QTest::keyClick(&form, Qt::Key_F6);
        QCOMPARE(state(form), QStringLiteral("100001 00 Dados"));
        QVERIFY(!form.record()->isEditing());

        // load() brought Dados to the front, so the list tab is chosen again before the next
        // load().
        form.pages()->setCurrentIndex(2);
        load(form, QStringLiteral("ALFA MALHAS LTDA"));
        // Editing differs from entering in one digit: Excluir is now on as well.
        QTest::keyClick(&form, Qt::Key_F2);
        QCOMPARE(state(form), QStringLiteral("001110 11 Dados"));
        QCOMPARE(form.entryMode(), int(Form::Editing));
        QVERIFY(form.record()->isEditing());

        // No answer is queued, so this save has to pass without a question; the supplier has a
        // valid CNPJ and a municipality code.
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(state(form), QStringLiteral("110101 00 Dados"));
        QVERIFY(!form.record()->isEditing());

        QTest::keyClick(&form, Qt::Key_F2);
        // Refusing the question is itself followed by a message, so two answers are queued, in the
        // order they are asked.
        prompt.no(QStringLiteral("Tem certeza de que quer excluir esse fornecedor?")).ok(QStringLiteral("Operação abortada"));
        QTest::keyClick(&form, Qt::Key_F8);
        QCOMPARE(state(form), QStringLiteral("100001 00 Dados"));
        // Entry 0 being the delete question also shows that no prompt appeared in the earlier
        // steps. No is the default, so a hasty Enter deletes nothing.
        QCOMPARE(prompt.shown().at(0).defaultButton, Prompt::Button::No);
        QCOMPARE(count(QStringLiteral("cadfornec")), 1);
    }

    // Goes through the outcomes of leaving the CNPJ box in turn: wrong and corrected, wrong and
    // emptied, taken by another supplier, free, and the supplier's own number while editing.
    void cnpjExitCheck()
    {
        const int own = addSupplier(QStringLiteral("ALFA MALHAS LTDA"), QStringLiteral("ALFA"), QStringLiteral("11.222.333/0001-81"));
        addSupplier(QStringLiteral("BETA LTDA"), QStringLiteral("BETA"), QStringLiteral("12.ABC.345/01DE-35"));
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        QLineEdit* cnpj = box(form, "edtCnpj");
        QLineEdit* cpf = box(form, "edtCpf");
        QPushButton* salvar = child<QPushButton>(form, "btnSalvar");
        QTest::keyClick(&form, Qt::Key_F1);

        // Wrong check digits, numeric and alphanumeric: Yes goes back into the box.
        for (const QString& wrong : { QStringLiteral("11222333000182"), QStringLiteral("12ABC34501DE36") }) {
            // Queued before the box is left, because the question comes up inside typeAndLeave().
            prompt.yes(QStringLiteral("O CNPJ informado está incorreto. Deseja corrigi-lo agora?"));
            typeAndLeave(cnpj, wrong);
            // Retried, as the focus may return to the box only after further events have run.
            QTRY_COMPARE(QApplication::focusWidget(), cnpj);
            // Yes keeps the wrong text as typed, so the user can correct a digit instead of
            // starting over.
            QCOMPARE(cnpj->text(), wrong);
            QVERIFY(!cpf->isEnabled()); // 8 characters or more: a company, no CPF
        }
        // No empties it; an empty CNPJ enables the CPF box again.
        prompt.no(QStringLiteral("O CNPJ informado está incorreto"));
        typeAndLeave(cnpj, QStringLiteral("00000000000000"));
        // The record's field is NULL and not an empty text, so suppliers without a CNPJ do not
        // share a value.
        QVERIFY(form.record()->isNull(QStringLiteral("cgc")));
        QCOMPARE(cnpj->text(), QString());
        QVERIFY(cpf->isEnabled());
        QVERIFY(salvar->isEnabled());

        // Another supplier's CNPJ, typed without punctuation or in lower case: Save goes off.
        for (const QString& taken : { QStringLiteral("11222333000181"), QStringLiteral("12.abc.345/01de-35") }) {
            // The stored numbers are punctuated and in capitals, so both spellings are found only
            // if the comparison evens out punctuation and case.
            prompt.ok(QStringLiteral("Este CNPJ já está cadastrado em outro fornecedor, não posso permitir a gravação."));
            typeAndLeave(cnpj, taken);
            // Salvar stays off after the message has been closed; only a number that passes the
            // check turns it on again, as the next step shows.
            QVERIFY(!salvar->isEnabled());
            QCOMPARE(prompt.last().icon, Prompt::Icon::Warning);
        }
        // A free one, typed bare, passes and is kept in its usual form.
        typeAndLeave(cnpj, QStringLiteral("12ABC34501FG40"));
        QVERIFY(salvar->isEnabled());
        QCOMPARE(form.record()->asString(QStringLiteral("cgc")), QStringLiteral("12.ABC.345/01FG-40"));
        QCOMPARE(prompt.pending(), 0);
        QTest::keyClick(&form, Qt::Key_F6);

        // Editing: the supplier's own CNPJ passes.
        form.pages()->setCurrentIndex(2);
        load(form, QStringLiteral("ALFA MALHAS LTDA"));
        QTest::keyClick(&form, Qt::Key_F2);
        // The same number was refused above for a new supplier. Here it belongs to the row being
        // edited, which the duplicate check leaves out.
        typeAndLeave(cnpj, QStringLiteral("11.222.333/0001-81"));
        QVERIFY(salvar->isEnabled());
        // The record is still the one that was loaded, so the number was accepted for its own
        // supplier.
        QCOMPARE(form.record()->asInt(QStringLiteral("codfornec")), own);
        QCOMPARE(prompt.pending(), 0);
    }

    // The CPF counterpart of cnpjExitCheck(), with one more question: a supplier with neither
    // number needs a Yes before it may be saved.
    void cpfExitCheck()
    {
        addSupplier(QStringLiteral("JOSE DA SILVA"), QStringLiteral("JOSE"), {}, QStringLiteral("529.982.247-25"));
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        QLineEdit* cnpj = box(form, "edtCnpj");
        QLineEdit* cpf = box(form, "edtCpf");
        QPushButton* salvar = child<QPushButton>(form, "btnSalvar");
        QTest::keyClick(&form, Qt::Key_F1);
        prompt.no(QStringLiteral("O CNPJ informado está incorreto")); // leaving the empty CNPJ box

        prompt.yes(QStringLiteral("O CPF informado está incorreto. Deseja corrigi-lo agora?"));
        // Eleven equal digits satisfy the check digit sums: the first is 54 x 10 mod 11 = 1, the
        // second 65 x 10 mod 11 = 1. The number is refused all the same, so the rule against
        // repeated digits must stay apart from the arithmetic.
        typeAndLeave(cpf, QStringLiteral("11111111111"));
        QTRY_COMPARE(QApplication::focusWidget(), cpf);
        // The two numbers exclude each other: a CPF in its box turns the CNPJ box off, as a CNPJ
        // does to the CPF box.
        QVERIFY(!cnpj->isEnabled());

        // Emptied by No, then the question about an empty CPF: Yes allows saving.
        prompt.no(QStringLiteral("O CPF informado está incorreto")).yes(QStringLiteral("Não foi digitado valores no campo de CPF"));
        // Two prompts come from one exit: No to the wrong CPF empties the box, and the now empty
        // box raises the second question.
        typeAndLeave(cpf, QStringLiteral("123"));
        QCOMPARE(cpf->text(), QString());
        QVERIFY(cnpj->isEnabled());
        QVERIFY(salvar->isEnabled());

        prompt.ok(QStringLiteral("Este CPF já está cadastrado em outro fornecedor, não posso permitir a gravação."));
        // Stored as 529.982.247-25 and typed bare, so the duplicate is found across the two
        // spellings.
        typeAndLeave(cpf, QStringLiteral("52998224725"));
        QVERIFY(!salvar->isEnabled());
        // A valid CPF that no supplier has; passing the check gives Salvar back after the refusal
        // before.
        typeAndLeave(cpf, QStringLiteral("111.444.777-35"));
        QVERIFY(salvar->isEnabled());
        QCOMPARE(prompt.pending(), 0);
    }

    // Resizing the window, or another window taking the focus, is not leaving a box.
    void noExitCheckWithoutLeaving()
    {
        ScriptedPrompt prompt;
        // The form sits in an MDI sub-window here, so it can be maximized and restored while the
        // box keeps the cursor.
        QMdiArea area;
        area.resize(1366, 600);
        area.show();
        area.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // The form is deleted when it closes, so it is made with new, and the QPointer turns null
        // at that moment. On the stack it would be destroyed twice.
        QPointer<Form> form = new Form;
        form->showIn(&area);
        QTest::keyClick(form, Qt::Key_F1);
        QTRY_COMPARE(QApplication::focusWidget(), box(*form, "edtCnpj"));
        // The CNPJ box is empty and has the focus, so an exit check set off by the resizing would
        // show the CNPJ question and be counted below.
        form->subWindow()->showMaximized();
        QCoreApplication::processEvents();
        form->subWindow()->showNormal();
        QCoreApplication::processEvents();
        QTest::keyClick(form, Qt::Key_F6);
        QCOMPARE(prompt.shown().size(), 0);
        form->close();
        // Waits for the deletion, so the form is gone before the area that holds it is destroyed.
        QTRY_VERIFY(!form);
    }

    void nameMayNotBeLeftEmpty()
    {
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        QTest::keyClick(&form, Qt::Key_F1);
        prompt.no(QStringLiteral("O CNPJ informado está incorreto")); // leaving the empty CNPJ box
        // Queued second, because the CNPJ box is left first, when typeAndLeave() moves the focus
        // into the name box.
        prompt.ok(QStringLiteral("Por favor, digite o nome do fornecedor."));
        typeAndLeave(box(form, "edtFornecedor"), QString());
        QCOMPARE(prompt.last().title, QStringLiteral("Atenção"));
        QCOMPARE(prompt.last().icon, Prompt::Icon::Error);
        // The message has only an OK; the focus then goes back to the name box, so the user can't
        // get past it with the name empty.
        QTRY_COMPARE(QApplication::focusWidget(), box(form, "edtFornecedor"));
    }

    // Leaves the municipality code box with a known code, an unknown one and none at all. The
    // steps share one record, so the city found in the first is what the second must leave
    // untouched.
    void municipalityLookUp()
    {
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        QTest::keyClick(&form, Qt::Key_F1);
        prompt.no(QStringLiteral("O CNPJ informado está incorreto")); // leaving the empty CNPJ box
        QLineEdit* code = box(form, "edtCodMunicipio");
        // A known code fills in city, state and country, in the record and in the boxes alike.
        typeAndLeave(code, QStringLiteral("3550308"));
        QCOMPARE(form.record()->asString(QStringLiteral("cidade")), QStringLiteral("SAO PAULO"));
        QCOMPARE(form.record()->asString(QStringLiteral("uf")), QStringLiteral("SP"));
        QCOMPARE(box(form, "edtCidade")->text(), QStringLiteral("SAO PAULO"));
        QCOMPARE(box(form, "edtUF")->text(), QStringLiteral("SP"));
        QCOMPARE(form.record()->asInt(QStringLiteral("codpais")), 1058);
        QCOMPARE(form.record()->asString(QStringLiteral("pais")), QStringLiteral("BRASIL"));

        // Unknown: the question; No leaves things as they are.
        prompt.no(QStringLiteral("Não foi encontrado esse município. Deseja procura-lo agora?"));
        typeAndLeave(code, QStringLiteral("1234567"));
        QCOMPARE(prompt.last().icon, Prompt::Icon::Warning);
        QCOMPARE(form.record()->asString(QStringLiteral("cidade")), QStringLiteral("SAO PAULO"));

        // Yes opens the municipality search; the chosen one is written into the supplier.
        prompt.yes(QStringLiteral("Não foi encontrado esse município"));
        bool searched = false;
        // The search dialog is modal, so typeAndLeave() does not return until it is closed. The
        // timer fires inside the dialog's own event loop and answers it from there, and so must be
        // running before the box is left.
        auto* poll = new QTimer(&form); // answers the search dialog once it is open
        connect(poll, &QTimer::timeout, poll, [&, poll] {
            auto* dialog = qobject_cast<TfrmProcMunicipiosFornec*>(QApplication::activeModalWidget());
            // Nothing modal yet, or a different dialog: try again at the next tick.
            if (!dialog)
                return;
            // Stopped first, so that a tick arriving while the keys below are handled can't answer
            // the dialog a second time.
            poll->stop();
            searched = true;
            // Typed with its accent although the city is written DIVINOPOLIS in the register, so
            // the search has to match without regard to accents and case.
            type(dialog->searchBox(), QStringLiteral("Divinópolis"));
            QTest::keyClick(dialog->grid(), Qt::Key_Return);
        });
        poll->start(10);
        typeAndLeave(code, QString()); // empty: "0" is looked up
        // Without this, a form that filled in the city without opening the dialog would go
        // unnoticed.
        QVERIFY(searched);
        QCOMPARE(form.record()->asString(QStringLiteral("cidade")), QStringLiteral("DIVINOPOLIS"));
        QCOMPARE(form.record()->asString(QStringLiteral("uf")), QStringLiteral("MG"));
        QCOMPARE(form.record()->asInt(QStringLiteral("codmunicipio")), 3122306);
        // The chosen code replaces the empty text in the box too, not just the value in the
        // record.
        QCOMPARE(code->text(), QStringLiteral("3122306"));
    }

    // Three codes that name no municipality: none, zero, and one cut short from 3550308. Saving
    // must stop at each of them.
    void saveNeedsMunicipality_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("empty") << "";
        QTest::newRow("zero") << "0";
        QTest::newRow("short") << "3550";
    }
    void saveNeedsMunicipality()
    {
        QFETCH(QString, code);
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        QTest::keyClick(&form, Qt::Key_F1);
        // The keys go straight to the name box without moving the focus, so the CNPJ box is not
        // left and its question does not come up.
        QTest::keyClicks(box(form, "edtFornecedor"), QStringLiteral("NOVO FORNECEDOR"));
        box(form, "edtCodMunicipio")->setText(code);
        prompt.no(QStringLiteral("Não foi encontrado esse município"));
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(prompt.pending(), 0);
        // Nothing is written, and the entry stays open with the same buttons, so the user loses no
        // input over a missing code.
        QCOMPARE(count(QStringLiteral("cadfornec")), 0);
        QVERIFY(form.record()->isEditing());
        QCOMPARE(state(form), QStringLiteral("001100 11 Dados"));
    }

    // Saves a new supplier with awkward characters, then reads the row back from the table, so
    // what is checked is what was stored and not what the form shows.
    void saveWritesTheSupplier()
    {
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        QTest::keyClick(&form, Qt::Key_F1);
        // Holds a percent sign, double quotes, an apostrophe, an ampersand and accented letters,
        // which would suffer if the name were pasted into SQL or mistaken for a pattern.
        const QString name = QStringLiteral("100% \"ALGODÃO\" D'ÁVILA & CIA");
        // Entered in lower case and expected in capitals below; the e-mail goes the other way,
        // from mixed case to lower case.
        type(box(form, "edtFornecedor"), name.toLower());
        type(box(form, "edtFantasia"), QStringLiteral("algodão"));
        QTest::keyClicks(box(form, "edtEmail"), QStringLiteral("Vendas@Algodao.com.br"));
        QTest::keyClicks(box(form, "edtCodMunicipio"), QStringLiteral("3122306"));
        QComboBox* district = child<QComboBox>(form, "cbTipoBairro");
        district->setCurrentIndex(10);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the signal is sent by hand.
        emit district->activated(10); // chosen by the user
        QTest::keyClick(&form, Qt::Key_F5);
        // Neither CNPJ nor CPF was given, and saving asks nothing about it; those questions belong
        // to leaving the boxes.
        QCOMPARE(prompt.shown().size(), 0);
        QCOMPARE(count(QStringLiteral("cadfornec")), 1);
        QSqlQuery row = db().run(QStringLiteral("SELECT * FROM cadfornec"));
        QVERIFY(row.next());
        QCOMPARE(row.value(QStringLiteral("fornecedor")).toString(), name);
        QCOMPARE(row.value(QStringLiteral("email")).toString(), QStringLiteral("vendas@algodao.com.br"));
        // This column and prazoentrega were never touched on the form: an untouched entry is
        // stored as 0, not as NULL.
        QCOMPARE(row.value(QStringLiteral("diasentregamercadoria")).toInt(), 0);
        QCOMPARE(row.value(QStringLiteral("prazoentrega")).toString(), QStringLiteral("0"));
        QCOMPARE(row.value(QStringLiteral("ativo")).toString(), QStringLiteral("S"));
        QCOMPARE(row.value(QStringLiteral("codpais")).toInt(), 1058);
        // Index 10 in the list is kind 11. The kinds start at 1 and the list at 0, so storing the
        // index itself would save the district kind one too low.
        QCOMPARE(row.value(QStringLiteral("TipoBairro")).toInt(), 11);
        // The test typed the code alone; the city name came from looking it up.
        QCOMPARE(row.value(QStringLiteral("cidade")).toString(), QStringLiteral("DIVINOPOLIS"));
        // The list is read again and holds the new supplier.
        QCOMPARE(gridColumn(form, 1), QStringList{ name });
        // The record must have taken over the code given by the database, or a further edit would
        // not find its row.
        QCOMPARE(form.record()->asInt(QStringLiteral("codfornec")), row.value(QStringLiteral("codfornec")).toInt());
    }

    // The duplicate check has to run on saving too, since a save by key can come while the CNPJ
    // box has not been left and its exit check has not run.
    void saveRechecksDuplicates()
    {
        addSupplier(QStringLiteral("ALFA MALHAS LTDA"), QStringLiteral("ALFA"), QStringLiteral("11.222.333/0001-81"));
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        QTest::keyClick(&form, Qt::Key_F1);
        QTest::keyClicks(box(form, "edtCnpj"), QStringLiteral("11222333000181")); // F5 without leaving the box
        QTest::keyClicks(box(form, "edtFornecedor"), QStringLiteral("COPIA"));
        box(form, "edtCodMunicipio")->setText(QStringLiteral("3550308"));
        prompt.ok(QStringLiteral("Este CNPJ já está cadastrado em outro fornecedor"));
        // The form lives in this thread, so the call runs at once and the save is finished, prompt
        // included, when it returns.
        QMetaObject::invokeMethod(&form, [&] { form.actionSave(); });
        QCoreApplication::processEvents();
        // Only ALFA is there, and the refused entry is still open for correction.
        QCOMPARE(count(QStringLiteral("cadfornec")), 1);
        QVERIFY(form.record()->isEditing());
    }

    void deleteSupplier()
    {
        addSupplier(QStringLiteral("ALFA MALHAS LTDA"), QStringLiteral("ALFA"));
        const int used = addSupplier(QStringLiteral("BETA LTDA"), QStringLiteral("BETA"));
        // This payable is what keeps BETA from being deleted; ALFA has none.
        db().execute(QStringLiteral("INSERT INTO contaspagar (codfornec, valor) VALUES (?, 10)"), { used });
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));

        // A supplier with payables stays.
        load(form, QStringLiteral("BETA LTDA"));
        // Excluir is enabled only while editing, so F8 would do nothing without this.
        QTest::keyClick(&form, Qt::Key_F2);
        // Yes to the question does not delete at once: the payables are looked at afterwards, and
        // the refusal comes as a second prompt.
        prompt.yes(QStringLiteral("Tem certeza de que quer excluir esse fornecedor?"))
            .ok(QStringLiteral("Não posso excluir esse fornecedor pelo fato de existirem contas a pagar"));
        QTest::keyClick(&form, Qt::Key_F8);
        QCOMPARE(count(QStringLiteral("cadfornec")), 2);

        form.pages()->setCurrentIndex(2);
        load(form, QStringLiteral("ALFA MALHAS LTDA"));
        QTest::keyClick(&form, Qt::Key_F2);
        // Starts the list of shown prompts afresh, so the 2 below counts the question and the
        // success message of this deletion alone.
        prompt.clear();
        prompt.yes(QStringLiteral("Tem certeza")).ok(QStringLiteral("Forncedor excluído com sucesso!"));
        QTest::keyClick(&form, Qt::Key_F8);
        QCOMPARE(prompt.shown().size(), 2);
        QCOMPARE(count(QStringLiteral("cadfornec")), 1);
        // The list is read again after the deletion, so the removed supplier can't be picked from
        // it.
        QCOMPARE(gridColumn(form, 1), QStringList{ QStringLiteral("BETA LTDA") });
    }

    void copyToCustomers()
    {
        addSupplier(QStringLiteral("D'ÁVILA & CIA"), QStringLiteral("D'ÁVILA"), QStringLiteral("12.ABC.345/01DE-35"));
        // There is only one supplier, so no condition is needed. The house number is longer than
        // the customer field takes, and the ie begins with zeros.
        db().execute(QStringLiteral("UPDATE cadfornec SET numero = 'KM 12 SALA 1405', endereco = 'RODOVIA SÃO JOÃO', "
                                    "tel1 = '(37) 3221-0000', cep = '35.500-000', ie = '0012345670081'"));
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        load(form, QStringLiteral("D'ÁVILA & CIA"));
        // The copy is offered only while editing, not for a supplier that is merely loaded.
        QVERIFY(!child<QPushButton>(form, "btnTransformarCliente")->isEnabled());
        QTest::keyClick(&form, Qt::Key_F2);
        prompt.ok(QStringLiteral("Este fornecedor agora também é um cliente!"));
        QTest::mouseClick(child<QPushButton>(form, "btnTransformarCliente"), Qt::LeftButton);
        QCOMPARE(count(QStringLiteral("cadcliente")), 1);
        QSqlQuery row = db().run(QStringLiteral("SELECT * FROM cadcliente"));
        QVERIFY(row.next());
        // The columns differ in name between the tables: fornecedor becomes cliente, and cgc
        // becomes cnpj.
        QCOMPARE(row.value(QStringLiteral("cliente")).toString(), QStringLiteral("D'ÁVILA & CIA"));
        QCOMPARE(row.value(QStringLiteral("cnpj")).toString(), QStringLiteral("12.ABC.345/01DE-35"));
        QCOMPARE(row.value(QStringLiteral("endereco")).toString(), QStringLiteral("RODOVIA SÃO JOÃO"));
        // "KM 12 SALA 1405" is cut to its first 8 characters. The copy goes through with a
        // shortened number instead of failing on a value that is too long.
        QCOMPARE(row.value(QStringLiteral("numero")).toString(), QStringLiteral("KM 12 SA"));
        QCOMPARE(row.value(QStringLiteral("cep")).toString(), QStringLiteral("35.500-000"));
        // The leading zeros survive, so the number is copied as text.
        QCOMPARE(row.value(QStringLiteral("ie")).toString(), QStringLiteral("0012345670081"));
        QCOMPARE(row.value(QStringLiteral("codmunicipio")).toInt(), 3550308);

        // The second click finds a customer with the same CNPJ and adds no other, so repeating the
        // copy does no harm.
        prompt.ok(QStringLiteral("Já existe um cliente com este CNPJ!"));
        QTest::mouseClick(child<QPushButton>(form, "btnTransformarCliente"), Qt::LeftButton);
        QCOMPARE(count(QStringLiteral("cadcliente")), 1);
        QCOMPARE(prompt.pending(), 0);
    }

    // Exports three suppliers, watches the progress bar while it runs and reads the workbook back
    // cell by cell.
    void exportToSpreadsheet()
    {
        addSupplier(QStringLiteral("ZETA & FILHOS"), QStringLiteral("ZETA"), QStringLiteral("12.ABC.345/01DE-35"));
        addSupplier(QStringLiteral("ALFA"), QStringLiteral("ALFA"), QStringLiteral("01.234.567/0001-95"));
        addSupplier(QStringLiteral("JOSÉ D'ÁVILA"), QStringLiteral("JOSE"), {}, QStringLiteral("012.345.678-90"));
        db().execute(QStringLiteral("UPDATE cadfornec SET cep = '01001-000', tel1 = '011 3333-0000' WHERE fantasia = 'ALFA'"));
        QTemporaryDir dir;
        // No extension here; the export has to add ".xlsx", as the comparison with `opened` shows.
        const QString path = dir.filePath(QStringLiteral("fornecedores"));
        QString opened;
        // Stands in for starting the spreadsheet program and notes which file would be opened.
        // Returning true tells the form that the program was started, so no message needs an
        // answer.
        const ProgramRunner previous = setProgramRunner([&](const QString& file, const QString&) {
            opened = file;
            return true;
        });
        ScriptedPrompt prompt;
        prompt.file(path);
        Form form;
        QVERIFY(showActive(form));
        bool progressShown = false;
        // The bar is hidden again by the time the click returns, so its visibility can be seen
        // only from a signal sent during the export.
        connect(form.progressBar(), &QProgressBar::valueChanged, this,
            [&] {
                // Only the first visible step is photographed; later ones find progressShown
                // already set.
                if (!progressShown && form.progressBar()->isVisible())
                    test::saveScreenshot(form, QStringLiteral("fornecedores-exportando"));
                progressShown = progressShown || form.progressBar()->isVisible();
            });
        QTest::mouseClick(child<QPushButton>(form, "btnExportar"), Qt::LeftButton);
        // Put back before the checks, because a failing one returns at once and the runner refers
        // to `opened`, a local of this function.
        setProgramRunner(previous);
        QCOMPARE(prompt.shown().at(0).kind, Prompt::Kind::SaveFile);
        QVERIFY(progressShown);
        QVERIFY(!form.progressBar()->isVisible());
        QCOMPARE(opened, path + QStringLiteral(".xlsx"));

        const QJsonObject sheet = readXlsx(opened);
        const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();
        // Header first, then the suppliers by trade name: ALFA, JOSE, ZETA, although ZETA was
        // added first. The razão social goes under the heading CLIENTE.
        const QList<QStringList> expected = {
            { "CNPJ", "CPF", "CLIENTE", "FANTASIA", "ENDERECO", "NUMERO", "BAIRRO", "CIDADE", "UF", "CEP", "TEL1", "TEL2", "TEL3" },
            { "01.234.567/0001-95", "", "ALFA", "ALFA", "", "", "", "SAO PAULO", "SP", "01001-000", "011 3333-0000", "", "" },
            { "", "012.345.678-90", "JOSÉ D'ÁVILA", "JOSE", "", "", "", "SAO PAULO", "SP", "", "", "", "" },
            { "12.ABC.345/01DE-35", "", "ZETA & FILHOS", "ZETA", "", "", "", "SAO PAULO", "SP", "", "", "", "" },
        };
        // Compared before the loop, so a short or unreadable workbook is reported by its row
        // count.
        QCOMPARE(rows.size(), expected.size());
        for (int r = 0; r < expected.size(); ++r) {
            const QJsonArray cells = rows.at(r).toArray();
            for (int c = 0; c < expected.at(r).size(); ++c) {
                const QJsonObject cell = cells.at(c).toObject();
                // A cell absent from the JSON reads as an empty text, so a blank field passes
                // whether it was written as an empty cell or left out.
                const QString value = cell.value(QStringLiteral("value")).toString();
                QCOMPARE(value, expected.at(r).at(c));
                // A filled cell must be stored as text ("s"). As a number, a value with leading
                // zeros would lose them when the sheet is opened.
                if (!value.isEmpty())
                    QCOMPARE(cell.value(QStringLiteral("type")).toString(), QStringLiteral("s"));
            }
        }
    }

    void exportOfEmptyListHasHeaderOnly()
    {
        QTemporaryDir dir;
        // Returning false means that no program could open the file; the form then says where it
        // was saved, which is the OK queued below.
        const ProgramRunner previous = setProgramRunner([](const QString&, const QString&) { return false; });
        ScriptedPrompt prompt;
        // This name already ends in ".xlsx" and is read back under the same name, so the extension
        // is not added twice.
        prompt.file(dir.filePath(QStringLiteral("vazia.xlsx"))).ok(QStringLiteral("Planilha gravada em"));
        Form form;
        QTest::mouseClick(child<QPushButton>(form, "btnExportar"), Qt::LeftButton);
        setProgramRunner(previous);
        QCOMPARE(prompt.pending(), 0);
        // One row, the header: an empty list still gives a readable workbook.
        QCOMPARE(readXlsx(dir.filePath(QStringLiteral("vazia.xlsx"))).value(QStringLiteral("rows")).toArray().size(), 1);
    }
    // --- the register's rules, without the window ---

    // A CNPJ or CPF held by another supplier, stored punctuated or bare and typed either way; the
    // supplier's own row is left out.
    void numberTaken_data()
    {
        // `cnpj` chooses which of the two numbers is tested, and `ownRow` whether the supplier
        // holding it is the one being edited.
        QTest::addColumn<bool>("cnpj");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ownRow"); // the supplier holding it is the one being edited
        QTest::addColumn<bool>("taken");
        QTest::newRow("cnpj sem pontuação") << true << "11222333000181" << false << true;
        QTest::newRow("cnpj pontuado") << true << "11.222.333/0001-81" << false << true;
        // The same number as in the first row; only leaving out the supplier's own row turns the
        // answer from taken to free.
        QTest::newRow("cnpj do próprio") << true << "11222333000181" << true << false;
        QTest::newRow("cnpj livre") << true << "01.234.567/0001-95" << false << false;
        QTest::newRow("cpf pontuado, guardado sem") << false << "529.982.247-25" << false << true;
        QTest::newRow("cpf do próprio") << false << "52998224725" << true << false;
    }
    void numberTaken()
    {
        QFETCH(bool, cnpj);
        QFETCH(QString, typed);
        QFETCH(bool, ownRow);
        QFETCH(bool, taken);
        // The CNPJ is stored with punctuation and the CPF without, so between them the rows cover
        // both ways of storing.
        const int company = addSupplier(QStringLiteral("ALFA"), QStringLiteral("ALFA"), QStringLiteral("11.222.333/0001-81"));
        const int person = addSupplier(QStringLiteral("JOSE"), QStringLiteral("JOSE"), {}, QStringLiteral("52998224725"));
        // A null QVariant stands for a supplier not yet saved, where there is no row to leave out.
        const QVariant own = ownRow ? QVariant(cnpj ? company : person) : QVariant();
        QCOMPARE(suppliers::numberTaken(db(), cnpj ? suppliers::Number::Cnpj : suppliers::Number::Cpf, typed, own), taken);
    }

    // The list's statement looks for a CNPJ or CPF in its punctuated form too, when that differs.
    void listStatementForms_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("patterns");
        // The dots fall after the 2nd and 5th characters: 112223 becomes 11.222.3. Both patterns
        // are searched, since a number may be stored either way.
        QTest::newRow("cnpj sem pontuação") << int(suppliers::ListFilter::Cnpj) << "112223" << QStringList{ "112223%", "11.222.3%" };
        // Already punctuated, so the second form would be the same text and is left out.
        QTest::newRow("cnpj já pontuado") << int(suppliers::ListFilter::Cnpj) << "11.2" << QStringList{ "11.2%" };
        QTest::newRow("cpf sem pontuação") << int(suppliers::ListFilter::Cpf) << "5299822" << QStringList{ "5299822%", "529.982.2%" };
        // Digits typed as a name get no punctuated form; that is kept for the two number filters.
        QTest::newRow("razão social") << int(suppliers::ListFilter::RazaoSocial) << "112223" << QStringList{ "112223%" };
    }
    void listStatementForms()
    {
        QFETCH(int, filter);
        QFETCH(QString, typed);
        QFETCH(QStringList, patterns);
        // The filter travels through the data table as an int and is turned back into the enum
        // here.
        const suppliers::ListStatement statement = suppliers::listStatement(suppliers::ListFilter(filter), typed);
        QStringList params;
        for (const QVariant& param : statement.params)
            params << param.toString();
        QCOMPARE(params, patterns);
        // One placeholder for each bound pattern: a different count would make the statement fail
        // when it runs.
        QCOMPARE(statement.sql.count(QLatin1Char('?')), patterns.size());
    }

    // A new supplier's values, and a municipality's name as the register keeps it.
    void newSupplierAndMunicipality()
    {
        // Tests the defaults on a plain Dataset, without the form; stateAfterEachAction() checks
        // that the form applies them.
        Dataset record(db());
        // No supplier has code 0, so this brings the table's columns and no rows, which is all
        // that append() needs here.
        record.open(QStringLiteral("select * from cadfornec where codfornec = 0"));
        record.append();
        suppliers::applyNewDefaults(record);
        QCOMPARE(record.asString(QStringLiteral("ativo")), QStringLiteral("S"));
        QCOMPARE(record.asString(QStringLiteral("Classificacao")), QStringLiteral("D"));
        QCOMPARE(record.asInt(QStringLiteral("codpais")), 1058);
        QCOMPARE(record.asInt(QStringLiteral("TipoLogradouro")), 35);
        QCOMPARE(record.asInt(QStringLiteral("TipoBairro")), 1);
        QCOMPARE(record.asInt(QStringLiteral("prazoentrega")), 0);
        // Drops the appended row, so nothing is written to cadfornec.
        record.cancel();

        const std::optional<suppliers::Municipality> city = suppliers::municipality(db(), 3122306);
        QVERIFY(city);
        QCOMPARE(city->city, QStringLiteral("DIVINOPOLIS"));
        QCOMPARE(city->state.toString(), QStringLiteral("MG"));
        QCOMPARE(city->countryCode.toInt(), 1058);
        QCOMPARE(city->country.toString(), QStringLiteral("BRASIL"));
        // An unknown code gives an empty optional, which the caller has to check before using the
        // city.
        QVERIFY(!suppliers::municipality(db(), 1234567));
    }
};

// Supplies main() with an application object and runs the private slots in order of declaration.
// The class is declared in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestSuppliers)
#include "tst_suppliers.moc"
