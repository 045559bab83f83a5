// The register pattern, through the two account registers, driven by keys and clicks.
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "data/Dataset.h"
#include "registers/TfrmCadastroContaGerencial.h"
#include "registers/TfrmGrupoContaGerencial.h"
#include "widgets/GridView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace lumaro;
using test::ScriptedPrompt;

namespace {

// Reads the cells through the grid's own model, so the values come in display order and only for
// rows that pass the current search. A NULL cell comes back as an empty string.
QStringList gridColumn(RegisterForm& form, int column)
{
    QStringList values;
    QAbstractItemModel* model = form.grid()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        values << model->index(row, column).data().toString();
    return values;
}

// Searches all descendants by object name and type. A missing child ends the whole run through
// qFatal, so callers use the pointer unchecked; renaming a widget in a form breaks the tests here,
// not at compile time.
template<typename T>
T* child(QWidget& form, const char* name)
{
    T* w = form.findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

// Checks all six buttons as one of two mirror states. With browse true, Novo, Editar, Excluir and
// Sair are enabled while Salvar and Cancelar are disabled; with false, each of them is the other
// way round.
bool buttonsAre(QWidget& form, bool browse)
{
    return child<QPushButton>(form, "btnNovo")->isEnabled() == browse
        && child<QPushButton>(form, "btnEditar")->isEnabled() == browse
        && child<QPushButton>(form, "btnSalvar")->isEnabled() == !browse
        && child<QPushButton>(form, "btnCancelar")->isEnabled() == !browse
        && child<QPushButton>(form, "btnExcluir")->isEnabled() == browse
        && child<QPushButton>(form, "btnSair")->isEnabled() == browse;
}

QString frontTab(RegisterForm& form)
{
    return form.pages()->tabText(form.pages()->currentIndex());
}

} // namespace

// Each test fills the tables with SQL, opens a real form, drives it with keys or clicks, then
// compares three things: the form's dataset state, what the grid shows and what the tables hold.
// The keys stand for the buttons: F1 new, F2 edit, F5 save, F6 cancel, F8 delete. Questions and
// error messages are answered by the ScriptedPrompt, whose answers have to be queued before the
// key or click that raises them, because that call returns only after the form has handled it.
class TestAccounts : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }
    // The table name is pasted into the SQL because an identifier cannot be bound as a parameter;
    // pass only literals.
    int count(const char* table) { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(); }

private slots:
    void initTestCase() { test::useFreshDatabase(QStringLiteral("accounts")); }
    void init()
    {
        // Qt Test calls init() before every test and every data row, so absolute counts such as 0,
        // 1 or 2 hold. Accounts go first because they refer to groups through codgrupoconta.
        db().execute(QStringLiteral("DELETE FROM cadcontagerencial"));
        db().execute(QStringLiteral("DELETE FROM cadgrupoconta"));
    }
    // Every account belongs to a group that exists.
    int addGroup()
    {
        // Qt Test runs only private slots that return void, so this helper is not taken for a test
        // although it sits among them.
        db().execute(QStringLiteral("INSERT INTO cadgrupoconta (Descricao) VALUES ('DESPESAS GERAIS')"));
        // The server hands out the code, so it is read back and never assumed; the row just
        // inserted has the highest one.
        return db().scalar(QStringLiteral("SELECT MAX(CodGrupoConta) FROM cadgrupoconta")).toInt();
    }

    void emptyTableOpensOnTheListAndEditStartsANewRow()
    {
        // Declared before the form, so it is destroyed after it and is still there for any prompt
        // the form raises while closing.
        ScriptedPrompt prompt;
        TfrmGrupoContaGerencial form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(frontTab(form), QStringLiteral("Lista"));
        QVERIFY(buttonsAre(form, true));
        QCOMPARE(form.grid()->model()->rowCount(), 0);

        // With no row to edit, Editar ends in Insert rather than Edit.
        QTest::mouseClick(child<QPushButton>(form, "btnEditar"), Qt::LeftButton);
        QCOMPARE(form.list()->state(), Dataset::State::Insert);
        QCOMPARE(frontTab(form), QStringLiteral("Detalhes"));
        QVERIFY(buttonsAre(form, false));
    }

    void newGroupIsSavedInUpperCaseWithoutRereading()
    {
        ScriptedPrompt prompt;
        TfrmGrupoContaGerencial form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClick(&form, Qt::Key_F1);
        auto* descricao = child<QLineEdit>(form, "edtDescricao");
        descricao->setFocus();
        // 25 characters are typed; the box stops at 20, so the final " mais" is lost.
        QTest::keyClicks(descricao, QStringLiteral("despesas com frota e mais"));
        QCOMPARE(descricao->text(), QStringLiteral("DESPESAS COM FROTA E")); // 20 characters at most
        // Another terminal adds a group meanwhile: this register does not re-read after a save.
        db().execute(QStringLiteral("INSERT INTO cadgrupoconta (Descricao) VALUES ('OUTRO TERMINAL')"));
        // The other terminal's row went in before this save and so has the lower code. That is why
        // the query below, highest code first, finds the form's own row.
        QTest::keyClick(&form, Qt::Key_F5);
        QVERIFY(buttonsAre(form, true));
        QCOMPARE(frontTab(form), QStringLiteral("Lista"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT Descricao FROM cadgrupoconta ORDER BY CodGrupoConta DESC LIMIT 1")).toString(),
                 QStringLiteral("DESPESAS COM FROTA E"));
        // The table now holds two rows but the grid shows one, which proves that the list was not
        // read again.
        QCOMPARE(gridColumn(form, 1), QStringList{"DESPESAS COM FROTA E"});
        QVERIFY(!gridColumn(form, 0).first().isEmpty()); // the code the server gave is read back
    }

    void newAccountRereadsTheListWithCodeAndGroupName()
    {
        ScriptedPrompt prompt;
        // The code is fixed at 7 so that the test can type it into the group box.
        db().execute(QStringLiteral("INSERT INTO cadgrupoconta (CodGrupoConta, Descricao) VALUES (7, 'IMPOSTOS')"));
        TfrmCadastroContaGerencial form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A group made after the window opened is not known to it.
        db().execute(QStringLiteral("INSERT INTO cadgrupoconta (CodGrupoConta, Descricao) VALUES (8, 'NOVO GRUPO')"));

        QTest::mouseClick(child<QPushButton>(form, "btnNovo"), Qt::LeftButton);
        auto* codGrupo = child<QLineEdit>(form, "edtCodGrupoConta");
        codGrupo->setFocus();
        QTest::keyClicks(codGrupo, QStringLiteral("7x"));
        QCOMPARE(codGrupo->text(), QStringLiteral("7")); // digits only
        // The name appears while typing, before any save, and comes from the groups the form
        // already knew when it opened.
        QCOMPARE(child<QLabel>(form, "lblNomeGrupo")->text(), QStringLiteral("IMPOSTOS"));
        auto* descricao = child<QLineEdit>(form, "edtDescricao");
        descricao->setFocus();
        QTest::keyClicks(descricao, QStringLiteral("icms a recolher"));
        child<QRadioButton>(form, "rgDespesaSim")->click();
        child<QRadioButton>(form, "rgFixaNao")->click();
        QTest::mouseClick(child<QPushButton>(form, "btnSalvar"), Qt::LeftButton);

        // No WHERE is needed: init() emptied the table, so this save made the only row.
        QSqlQuery q = db().run(QStringLiteral("SELECT codconta, codgrupoconta, descricao, despesa, Fixa FROM cadcontagerencial"));
        QVERIFY(q.next());
        const QString code = q.value(0).toString();
        QCOMPARE(q.value(1).toInt(), 7);
        QCOMPARE(q.value(2).toString(), QStringLiteral("ICMS A RECOLHER"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("S"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("N"));
        // Unlike the group register, this one reads the list again after a save; the group name in
        // column 2 belongs to the other table and is not part of the saved row.
        QCOMPARE(gridColumn(form, 0), QStringList{code});
        QCOMPARE(gridColumn(form, 2), QStringList{"IMPOSTOS"});
        test::saveScreenshot(form, QStringLiteral("conta-gerencial-lista"));
        form.pages()->setCurrentIndex(0);
        test::saveScreenshot(form, QStringLiteral("conta-gerencial-detalhes"));

        // An account of the group made later: saved as typed, its name stays unknown here.
        QTest::keyClick(&form, Qt::Key_F1);
        codGrupo->setFocus();
        QTest::keyClicks(codGrupo, QStringLiteral("8"));
        QCOMPARE(child<QLabel>(form, "lblNomeGrupo")->text(), QString());
        // Group 8 exists in the table, so the save goes through even though the form has no name
        // for it. Compare code 99 in unusableRecordsAreRefused(), which is refused because no such
        // group exists. The description is left empty here, and an account may be saved that way.
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(count("cadcontagerencial"), 2);
        // An empty and a null QString compare equal, so this matches the blank name cell of the
        // second account.
        QVERIFY(gridColumn(form, 2).contains(QString()));
    }

    void cancelDropsANewRowAndDeleteAsksFirst()
    {
        db().execute(QStringLiteral("INSERT INTO cadgrupoconta (Descricao) VALUES ('A'), ('B')"));
        ScriptedPrompt prompt;
        TfrmGrupoContaGerencial form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClick(&form, Qt::Key_F1);
        QTest::keyClicks(child<QLineEdit>(form, "edtDescricao"), QStringLiteral("C"));
        QTest::keyClick(&form, Qt::Key_F6);
        // Cancel has to remove the row from the loaded list as well as leave the table alone; the
        // two checks cover one each.
        QCOMPARE(form.list()->recordCount(), 2);
        QCOMPARE(count("cadgrupoconta"), 2);

        // The wording depends on the register: "Excluir o Registro?" here, "Excluir Registro?" in
        // the account register.
        prompt.no(QStringLiteral("Excluir o Registro?"));
        QTest::mouseClick(child<QPushButton>(form, "btnExcluir"), Qt::LeftButton);
        QCOMPARE(prompt.last().title, QStringLiteral("Grupo de Conta Gerencial"));
        QCOMPARE(prompt.last().icon, Prompt::Icon::Question);
        QCOMPARE(prompt.last().defaultButton, Prompt::Button::No); // Enter on the question keeps the row
        QCOMPARE(count("cadgrupoconta"), 2);

        // Moves to B, so that the check below can tell which row was deleted: A must be the one
        // left.
        form.list()->last();
        prompt.yes();
        QTest::keyClick(&form, Qt::Key_F8);
        QCOMPARE(count("cadgrupoconta"), 1);
        QCOMPARE(gridColumn(form, 1), QStringList{"A"});
    }

    void keysOutsideTheButtonsMode()
    {
        const int group = addGroup();
        ScriptedPrompt prompt;
        TfrmCadastroContaGerencial form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // F5 and F8 while browsing an empty list: refused with the data layer's messages.
        prompt.ok(QStringLiteral("Dataset not in edit or insert mode"));
        QTest::keyClick(&form, Qt::Key_F5);
        // Two prompts follow one key: the question comes first, and only after Yes does the delete
        // fail on the empty list.
        prompt.yes(QStringLiteral("Excluir Registro?")).ok(QStringLiteral("Cannot perform this operation on an empty dataset"));
        QTest::keyClick(&form, Qt::Key_F8);
        // Nothing left in the queue means that every expected message really appeared.
        QCOMPARE(prompt.pending(), 0);
        QTest::keyClick(&form, Qt::Key_F6); // nothing happens
        QVERIFY(buttonsAre(form, true));

        // F1 while editing saves a changed row first, then starts a new one.
        QTest::keyClick(&form, Qt::Key_F1);
        QTest::keyClicks(child<QLineEdit>(form, "edtCodGrupoConta"), QString::number(group));
        QTest::keyClicks(child<QLineEdit>(form, "edtDescricao"), QStringLiteral("primeira"));
        QTest::keyClick(&form, Qt::Key_F1);
        QCOMPARE(count("cadcontagerencial"), 1);
        QCOMPARE(form.list()->state(), Dataset::State::Insert);
        // ... an untouched new row is dropped instead.
        QTest::keyClick(&form, Qt::Key_F1);
        QCOMPARE(count("cadcontagerencial"), 1);
        QTest::keyClick(&form, Qt::Key_F2); // nothing happens while editing
        QCOMPARE(form.list()->state(), Dataset::State::Insert);

        // F8 on a new row: Yes drops it, nothing is deleted.
        prompt.yes();
        QTest::keyClick(&form, Qt::Key_F8);
        QCOMPARE(form.list()->state(), Dataset::State::Browse);
        QCOMPARE(count("cadcontagerencial"), 1);

        // F8 on an existing row being edited deletes it.
        QTest::keyClick(&form, Qt::Key_F2);
        QTest::keyClicks(child<QLineEdit>(form, "edtDescricao"), QStringLiteral(" alterada"));
        // The typed change was never saved; deleting discards it together with the row.
        prompt.yes();
        QTest::keyClick(&form, Qt::Key_F8);
        QCOMPARE(count("cadcontagerencial"), 0);
        QCOMPARE(form.list()->recordCount(), 0);
    }

    void typingInADetailWhileBrowsingStartsTheEdit()
    {
        // addGroup() is an argument, so its group is inserted before this statement runs. The
        // account starts with despesa 'N', so that clicking Sim below is a real change.
        db().execute(QStringLiteral("INSERT INTO cadcontagerencial (descricao, despesa, codgrupoconta) VALUES ('ALUGUEL', 'N', ?)"),
            { addGroup() });
        ScriptedPrompt prompt;
        TfrmCadastroContaGerencial form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.pages()->setCurrentIndex(0);
        child<QRadioButton>(form, "rgDespesaSim")->click();
        QCOMPARE(form.list()->state(), Dataset::State::Edit);
        QVERIFY(buttonsAre(form, false));
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(db().scalar(QStringLiteral("SELECT despesa FROM cadcontagerencial")).toString(), QStringLiteral("S"));
    }

    void searchFiltersTheLoadedRows()
    {
        // The doubled quote is SQL for one apostrophe. '500 CAIXAS' is there to catch a search
        // that takes % as a wildcard: typing "50%" must find '50% DO FRETE' alone.
        db().execute(QStringLiteral("INSERT INTO cadcontagerencial (descricao) VALUES ('ALUGUEL DA LOJA'), "
                                    "('AGUA E LUZ'), ('D''AVILA SERVICOS'), ('50% DO FRETE'), ('500 CAIXAS')"));
        ScriptedPrompt prompt;
        TfrmCadastroContaGerencial form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QLineEdit* search = form.searchBox();

        struct Case
        {
            const char* typed;
            QStringList expected;
        };
        // Matching ignores case and looks anywhere in the text: "lu" finds both aLUguel and LUz.
        // The empty search must stay last, because the check after the loop expects a blank box.
        const Case cases[] = {
            {"lu", {"ALUGUEL DA LOJA", "AGUA E LUZ"}},
            {"LOJA", {"ALUGUEL DA LOJA"}},
            {"d'a", {"D'AVILA SERVICOS"}},
            {"50%", {"50% DO FRETE"}},
            {"", {"ALUGUEL DA LOJA", "AGUA E LUZ", "D'AVILA SERVICOS", "50% DO FRETE", "500 CAIXAS"}},
        };
        for (const Case& c : cases) {
            search->clear();
            QTest::keyClicks(search, QString::fromUtf8(c.typed));
            QCOMPARE(gridColumn(form, 3), c.expected);
        }
        QCOMPARE(search->text(), QString());
        QTest::keyClicks(search, QStringLiteral("agua"));
        QCOMPARE(search->text(), QStringLiteral("AGUA"));
    }

    void escapeInTheMiddleOfAnEditClosesAndKeepsNothing()
    {
        db().execute(QStringLiteral("INSERT INTO cadgrupoconta (Descricao) VALUES ('ORIGINAL')"));
        ScriptedPrompt prompt;
        // The form deletes itself on close, so it must live on the heap; the QPointer turns null
        // when that happens.
        QPointer<TfrmGrupoContaGerencial> form = new TfrmGrupoContaGerencial;
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTest::keyClick(form, Qt::Key_F2);
        auto* descricao = child<QLineEdit>(*form, "edtDescricao");
        descricao->selectAll();
        QTest::keyClicks(descricao, QStringLiteral("MUDADO"));
        QTest::keyClick(descricao, Qt::Key_Escape);
        // Deletion on close is deferred to the event loop, so the check has to keep trying while
        // events are processed.
        QTRY_VERIFY(form.isNull());
        QCOMPARE(db().scalar(QStringLiteral("SELECT Descricao FROM cadgrupoconta")).toString(), QStringLiteral("ORIGINAL"));
    }

    void saveFailureKeepsTheEdit()
    {
        ScriptedPrompt prompt;
        TfrmGrupoContaGerencial form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClick(&form, Qt::Key_F1);
        QTest::keyClicks(child<QLineEdit>(form, "edtDescricao"), QStringLiteral("SEM TABELA"));
        // Taking the table away makes the insert fail on the server, with an error that names the
        // table.
        db().execute(QStringLiteral("RENAME TABLE cadgrupoconta TO cadgrupoconta_fora"));
        prompt.ok(QStringLiteral("cadgrupoconta"));
        QTest::keyClick(&form, Qt::Key_F5);
        // Put back before any check: a failing QCOMPARE leaves the function at once, and the later
        // tests would then run without the table.
        db().execute(QStringLiteral("RENAME TABLE cadgrupoconta_fora TO cadgrupoconta"));
        QCOMPARE(form.list()->state(), Dataset::State::Insert);
        QCOMPARE(child<QLineEdit>(form, "edtDescricao")->text(), QStringLiteral("SEM TABELA"));
        // The same edit can be saved once the cause is gone, and it gives exactly one row.
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(count("cadgrupoconta"), 1);
    }

    // Records the tables cannot use are refused at Save, naming the box; the edit is kept.
    void unusableRecordsAreRefused_data()
    {
        QTest::addColumn<bool>("account"); // the account register, else the group register
        QTest::addColumn<QString>("group"); // typed in "Cód. Grupo Conta"
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("group without description") << false << "" << "" << "\"Descrição\"" << "edtDescricao";
        // Blanks alone count as no description.
        QTest::newRow("group of blanks") << false << "" << "   " << "\"Descrição\"" << "edtDescricao";
        QTest::newRow("account without group") << true << "" << "ALUGUEL" << "\"Cód. Grupo Conta\""
                                               << "edtCodGrupoConta";
        QTest::newRow("account of a missing group") << true << "99" << "ALUGUEL" << "O grupo de conta 99"
                                                    << "edtCodGrupoConta";
    }
    void unusableRecordsAreRefused()
    {
        QFETCH(bool, account);
        QFETCH(QString, group);
        QFETCH(QString, description);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        ScriptedPrompt prompt;
        // The cast gives both branches a common type; pointers to two sibling classes have none of
        // their own.
        std::unique_ptr<RegisterForm> form(account ? static_cast<RegisterForm*>(new TfrmCadastroContaGerencial)
                                                   : new TfrmGrupoContaGerencial);
        form->show();
        // QApplication::focusWidget() is null unless one of the application's windows is active,
        // and the last check depends on it.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTest::keyClick(form.get(), Qt::Key_F1);
        // Only the account register is asked for this box; child() would abort the run if it were
        // missing.
        if (account)
            QTest::keyClicks(child<QLineEdit>(*form, "edtCodGrupoConta"), group);
        QTest::keyClicks(child<QLineEdit>(*form, "edtDescricao"), description);
        prompt.ok(message);
        QTest::keyClick(form.get(), Qt::Key_F5);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(form->list()->state(), Dataset::State::Insert);
        QCOMPARE(count(account ? "cadcontagerencial" : "cadgrupoconta"), 0);
        // After the refusal the cursor must be in the box that needs correcting, even though F5
        // was sent to the form itself.
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(*form, qPrintable(focus)));
    }
};

QTEST_MAIN(TestAccounts)
#include "tst_accounts.moc"
