// The five search dialogs: what each lists at opening and as the user types (match, order,
// filters, typed quotes and wildcards taken literally), the keys, the choice handed to the
// caller and the closes without a choice.
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "core/SchemaUpgrade.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/LikePattern.h"
#include "parties/NameSearch.h"
#include "registers/TfrmPesquisaContaGerencial.h"
#include "registers/TfrmPesquisaFornecedores.h"
#include "registers/TfrmProcCli9.h"
#include "registers/TfrmProcContaG.h"
#include "registers/TfrmProcMunicipiosFornec.h"
#include "widgets/GridView.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>
#include <memory>

using namespace lumaro;
using lumaro::test::ScriptedPrompt;

namespace {

// Stands in for the windows that open the dialogs: logs every call, in order.
class StandInCaller
    : public CodeBoxCaller
    , public RecordCaller
{
public:
    // One entry per call, such as "codcli=1" for a code set and "lookUp codcli" for a lookup, so a
    // single list comparison checks the values, their order and the absence of extra calls.
    QStringList calls;
    void setCode(const QString& box, const QString& code) override { calls << box + QLatin1Char('=') + code; }
    void lookUpCode(const QString& box) override { calls << QStringLiteral("lookUp ") + box; }
    void setFields(const SearchFields& fields) override
    {
        // Fields are logged in the order the dialog hands them over, and an empty value still
        // leaves an entry such as "uf=", so a skipped field differs from a blank one.
        for (const auto& [field, value] : fields)
            calls << field + QLatin1Char('=') + value;
    }
    void lookUpField(const QString& field) override { calls << QStringLiteral("lookUp ") + field; }
};

} // namespace

// Drives the real dialogs with simulated keys and clicks against one database filled in
// initTestCase, and reads the outcome from the grid model, the dataset signals and the calls
// logged by the caller. The expected codes depend on the exact seeded rows, so a test that adds
// rows removes them again before the next one counts or lists.
class TestSearch : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }

    // Maps the test's short name to a dialog class; a name that matches none of the four tested
    // ones yields the supplier dialog. The caller passed in is a member of the fixture, so it
    // outlives the returned dialog, which the test owns and destroys at the end of its scope.
    std::unique_ptr<SearchDialog> open(const QString& kind)
    {
        std::unique_ptr<SearchDialog> dialog;
        if (kind == QLatin1String("customer"))
            dialog = std::make_unique<TfrmProcCli9>(m_caller);
        else if (kind == QLatin1String("account"))
            dialog = std::make_unique<TfrmProcContaG>(m_caller);
        else if (kind == QLatin1String("management"))
            dialog = std::make_unique<TfrmPesquisaContaGerencial>(m_caller);
        else if (kind == QLatin1String("municipality"))
            dialog = std::make_unique<TfrmProcMunicipiosFornec>(m_caller);
        else
            dialog = std::make_unique<TfrmPesquisaFornecedores>(m_caller);
        dialog->show();
        dialog->activateWindow();
        // Focus checks only hold in an active window, so the helper waits for activation. A
        // timeout is only warned about: the test carries on, and a later focus failure can then be
        // traced to this message.
        if (!QTest::qWaitForWindowActive(dialog.get()))
            qWarning("search dialog did not become active");
        return dialog;
    }

    // The first grid column (the code) of every listed row, as shown.
    static QStringList listed(SearchDialog& dialog, int column = 0)
    {
        // Counts only the rows the model holds at this moment. A result longer than one fetch
        // window must first be read to its end with fetchMore, as the municipality test does.
        QStringList out;
        const QAbstractItemModel* model = dialog.grid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, column).data().toString();
        return out;
    }

    static void type(SearchDialog& dialog, const QString& text)
    {
        // Selecting everything and pressing Backspace empties the box in one change, whatever it
        // held before; the text then arrives key by key. With an empty text the helper stops there
        // and leaves the box cleared.
        dialog.searchBox()->setFocus();
        dialog.searchBox()->selectAll();
        QTest::keyClick(dialog.searchBox(), Qt::Key_Backspace);
        QTest::keyClicks(dialog.searchBox(), text);
    }

    // Reads the names straight from the source CSV, so the expected lists do not come from the
    // queries under test. An unreadable file gives an empty list, which the caller's count check
    // then reports.
    static QStringList municipalityNames()
    {
        QFile file(test::sourcePath(QStringLiteral("db/municipios.csv")));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        QTextStream in(&file);
        // The first line holds the column headings and is dropped.
        in.readLine();
        QStringList names;
        while (!in.atEnd()) {
            // A plain split on commas, with no handling of quoted fields: the name is the third
            // field, and this holds only while no field before it contains a comma. Lines with
            // fewer than four fields are passed over.
            const QStringList f = in.readLine().split(QLatin1Char(','));
            if (f.size() >= 4)
                names << f[2];
        }
        return names;
    }

    // Shared by every dialog the tests open, and emptied in init so that each run starts with no
    // logged calls.
    StandInCaller m_caller;
    // Lives from init to cleanup, so each test function and each data row has its own script of
    // expected messages.
    ScriptedPrompt* m_prompt = nullptr;

private slots:
    void initTestCase()
    {
        // Must come first: the rows below are inserted with fixed codes and need the tables empty
        // of customers, suppliers and accounts.
        test::useFreshDatabase(QStringLiteral("search"));
        test::loadMunicipalities(db());
        // Each row serves a case: customer 3 has no name and so is missing from lists by name,
        // customer 4 has no trade name, and customer 5 has "0001" in the name while 1 and 3 have
        // it in the CNPJ, so the same text tells the two filters apart.
        db().execute(
            QStringLiteral("INSERT INTO cadcliente (codcli, cliente, fantasia, cnpj, cpf, cidade, uf) VALUES "
                           "(1, 'MARIA DA SILVA', 'LOJA MARIA', '12.345.678/0001-90', NULL, 'BELO HORIZONTE', 'MG'),"
                           "(2, 'JOÃO PEREIRA', 'PADARIA DO JOÃO', NULL, '123.456.789-09', 'CONTAGEM', 'MG'),"
                           "(3, NULL, 'SEM NOME', '11.222.333/0001-81', NULL, NULL, NULL),"
                           "(4, 'ANTÔNIO SILVEIRA', NULL, '05.111.222/0002-00', NULL, 'BETIM', 'MG'),"
                           "(5, 'LOJA 0001 MODAS', 'MODAS', NULL, NULL, NULL, NULL)"));
        // Suppliers 5 and 6 share a name, so only the trade name can order them: 'AAA' puts 6
        // before 5. The pair '500' and '50%' shows whether a percent sign is taken literally, and
        // the doubled quote is SQL for the single one in D'ÁVILA.
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor, fantasia) VALUES "
                                    "(1, 'D''ÁVILA TECIDOS LTDA', 'DAVILA'),"
                                    "(2, 'COMERCIAL 500 LTDA', '500 COMÉRCIO'),"
                                    "(3, 'ATACADO 50% LTDA', NULL),"
                                    "(4, 'BETA INDÚSTRIA', 'CASA DAS LINHAS'),"
                                    "(5, 'ALFA MODAS', 'ALFA'),"
                                    "(6, 'ALFA MODAS', 'AAA')"));
        // Groups 1 and 3 have the same description on purpose; groupFilter uses them to see which
        // one a pick stands for.
        db().execute(QStringLiteral("INSERT INTO cadgrupoconta (CodGrupoConta, Descricao) VALUES "
                                    "(1, 'DESPESAS FIXAS'), (2, 'RECEITAS'), (3, 'DESPESAS FIXAS')"));
        // The three accounts beginning with ALUGUEL are spread over groups 1, 2 and 3, so a group
        // filter cuts the list to one of them. Account 15 has no description and is expected in
        // none of the lists.
        db().execute(QStringLiteral("INSERT INTO cadcontagerencial (codconta, codgrupoconta, descricao, despesa, "
                                    "CodContaN4) VALUES "
                                    "(10, 1, 'ALUGUEL', 'S', '3.1.01'),"
                                    "(11, 1, 'ENERGIA ELÉTRICA', 'S', '3.1.02'),"
                                    "(12, 2, 'VENDAS À VISTA', 'N', '4.1.01'),"
                                    "(13, 2, 'ALUGUEL RECEBIDO', 'N', '4.1.02'),"
                                    "(14, 3, 'ALUGUEL DEPÓSITO', 'S', '3.1.03'),"
                                    "(15, 1, NULL, 'S', NULL)"));
    }

    // Qt Test runs this before every test function and again before every data row, not once per
    // class.
    void init()
    {
        m_caller.calls.clear();
        m_prompt = new ScriptedPrompt;
    }

    void cleanup()
    {
        // A scripted answer still pending means that an expected message never appeared, which
        // fails the test even if its own checks passed.
        QCOMPARE(m_prompt->pending(), 0);
        delete m_prompt;
        m_prompt = nullptr;
    }

    // The municipality dialog has no row here; its opening list is far too long to spell out and
    // is checked in municipalities.
    void opening_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("codes"); // listed at opening; empty: nothing
        // The account dialog is the one expected to keep the size set by the common template; the
        // others state their own.
        const QSize templateSize(SearchDialog::templateWidth, SearchDialog::templateHeight);
        // Every customer with a name, by name; every account with a description, by description.
        QTest::newRow("customer") << "customer"
                                  << "Procura Cliente" << QSize(817, 524) << QStringList { "4", "2", "5", "1" };
        // By description: ALUGUEL (10), ALUGUEL DEPÓSITO (14), ALUGUEL RECEBIDO (13), ENERGIA
        // ELÉTRICA (11), VENDAS À VISTA (12).
        QTest::newRow("account") << "account"
                                 << "Procura Conta Gerencial" << templateSize
                                 << QStringList { "10", "14", "13", "11", "12" };
        // Expects nothing at opening although accounts exist: this dialog, like the supplier one,
        // waits for a change of the text before it searches.
        QTest::newRow("management") << "management"
                                    << "Pesquisa Conta Gerencial" << QSize(613, 469) << QStringList {};
        QTest::newRow("supplier") << "supplier"
                                  << "Pesquisa de Fornecedor" << QSize(705, 530) << QStringList {};
    }

    void opening()
    {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QSize, size);
        QFETCH(QStringList, codes);
        auto dialog = open(kind);
        QCOMPARE(dialog->windowTitle(), caption);
        // The design size, or larger where the captions need it (never smaller than its minimum).
        QCOMPARE(dialog->size(), size.expandedTo(dialog->minimumSize()));
        // The comparison above would accept any minimum size, so this bounds it: the width may
        // grow by at most 59 pixels over the design and the height not at all.
        QVERIFY(dialog->width() - size.width() < 60 && dialog->height() == size.height());
        QCOMPARE(listed(*dialog), codes);
        QVERIFY(dialog->searchBox()->hasFocus());
        QCOMPARE(dialog->closeButton()->text(), QStringLiteral("Sair [ESC]"));
    }

    // Compares the dialog with the CSV file itself: first the paging over the whole table, then
    // searches by the beginning of the name, with and without accents and with a quote.
    void municipalities()
    {
        const QStringList all = municipalityNames();
        // Guards the expected data: were the file unreadable or cut short, the later comparisons
        // would measure against a wrong list.
        QCOMPARE(all.size(), 5571);
        auto dialog = open(QStringLiteral("municipality"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Município"));
        QCOMPARE(dialog->closeButton()->text(), QStringLiteral("Sair"));
        QVERIFY(dialog->closeButton()->isFlat());
        // The whole table, a window at a time as the grid scrolls.
        QAbstractItemModel* model = dialog->grid()->model();
        // Only the first window may be loaded at opening. The loop that follows asks for more as a
        // scrolling grid would, and must end at exactly the number of names in the file, with none
        // lost or repeated between windows.
        QCOMPARE(model->rowCount(), SearchDialog::kFetchWindow);
        while (model->canFetchMore({}))
            model->fetchMore({});
        QCOMPARE(model->rowCount(), all.size());

        // Names are stored with accents in mixed case; the upper-case text finds them by their beginning.
        type(*dialog, QStringLiteral("sao p"));
        // Typed in lower case, shown in upper case: the box converts the text itself.
        QCOMPARE(dialog->searchBox()->text(), QStringLiteral("SAO P"));
        QStringList expected;
        for (const QString& name : all) {
            // Folding drops case and accents, so "São Paulo" becomes "sao paulo" and matches,
            // which is why the literal here is in lower case and unaccented.
            if (LikePattern::fold(name).startsWith(QLatin1String("sao p")))
                expected << name;
        }
        // Column 2 of this grid holds the municipality name; the default column 0 would give the
        // code.
        QStringList names = listed(*dialog, 2);
        // This name holds the text but does not begin with it, so it separates a search by
        // beginning from a search by contents.
        QVERIFY(!names.contains(QStringLiteral("Águas de São Pedro")));
        // Checks the order on the folded names before the sort below discards it. Comparing the
        // raw strings would place accented letters after the plain ones and reject a correct list.
        for (int i = 1; i < names.size(); ++i)
            QVERIFY2(LikePattern::fold(names[i - 1]) <= LikePattern::fold(names[i]), qPrintable(names[i]));
        // Both lists are sorted the same plain way, so the comparison is about which names are
        // present; names equal after folding may stand in either order in the grid.
        names.sort();
        expected.sort();
        QCOMPARE(names, expected);
        QCOMPARE(names.size(), 24);

        // Typed with the accent, the same list.
        type(*dialog, QStringLiteral("s"));
        // The accented letter is sent as an event that carries its text, with no key code of its
        // own, since it is not a plain character key like those typed by keyClicks.
        QTest::sendKeyEvent(QTest::Click, dialog->searchBox(), Qt::Key_unknown, QStringLiteral("ã"), Qt::NoModifier);
        QTest::keyClicks(dialog->searchBox(), QStringLiteral("o p"));
        QCOMPARE(dialog->searchBox()->text(), QStringLiteral("SÃO P"));
        QStringList accented = listed(*dialog, 2);
        accented.sort();
        QCOMPARE(accented, expected);

        // A quote typed in the box is part of the name.
        type(*dialog, QStringLiteral("ALTA FLORESTA D'"));
        QCOMPARE(listed(*dialog, 2), QStringList { QStringLiteral("Alta Floresta D'Oeste") });
    }

    // Expected codes are in listing order, so each row checks the match and the sorting together.
    void matchAndOrder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        // MARIA DA SILVA (1) and ANTÔNIO SILVEIRA (4) both hold the text inside the name; sorted
        // by name, ANTÔNIO comes first.
        QTest::newRow("customer name contains") << "customer"
                                                << "SILV" << QStringList { "4", "1" };
        QTest::newRow("customer accents ignored") << "customer"
                                                  << "JOAO" << QStringList { "2" };
        QTest::newRow("account contains") << "account"
                                          << "ALUGUEL" << QStringList { "10", "14", "13" };
        // The missing first letter shows that the text may stand anywhere in the description, not
        // just at its start.
        QTest::newRow("management contains") << "management"
                                             << "LUGUEL" << QStringList { "10", "14", "13" };
        // Differs from the opening, where this dialog lists nothing: once text has been typed and
        // deleted, the empty text lists every account that has a description.
        QTest::newRow("management deleted to empty") << "management"
                                                     << "" << QStringList { "10", "14", "13", "11", "12" };
        QTest::newRow("supplier by name, then trade name") << "supplier"
                                                           << "ALFA" << QStringList { "6", "5" };
        // LINHAS occurs only in the trade name CASA DAS LINHAS, so the row is lost if the search
        // looks at the company name alone.
        QTest::newRow("supplier only in trade name") << "supplier"
                                                     << "LINHAS" << QStringList { "4" };
        // Covers two rules in one text: the quote must match itself, and the plain A must match
        // the Á of D'ÁVILA.
        QTest::newRow("supplier quote") << "supplier"
                                        << "D'A" << QStringList { "1" };
        // Were the percent sign a wildcard, 'COMERCIAL 500 LTDA' would be listed as well.
        QTest::newRow("supplier percent literal") << "supplier"
                                                  << "50%" << QStringList { "3" };
        QTest::newRow("supplier digits") << "supplier"
                                         << "500" << QStringList { "2" };
        // As a wildcard the underscore would match any letter after an A, as in ALFA; taken
        // literally it is found in no name.
        QTest::newRow("supplier underscore literal") << "supplier"
                                                     << "A_" << QStringList {};
        // The backslash is the usual escape character of LIKE, so an unescaped one could change
        // the pattern instead of simply finding nothing.
        QTest::newRow("supplier backslash") << "supplier"
                                            << "\\" << QStringList {};
        QTest::newRow("supplier nothing") << "supplier"
                                          << "ZZZ" << QStringList {};
    }

    void matchAndOrder()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        auto dialog = open(kind);
        // Attached after the dialog is open, so a query run by the opening itself is not counted.
        QSignalSpy searches(dialog->searchResult(), &Dataset::afterOpen);
        // Typed one key at a time, as the user does; an empty text is reached by deleting.
        QTest::keyClicks(dialog->searchBox(), text.isEmpty() ? QStringLiteral("X") : text);
        if (text.isEmpty())
            QTest::keyClick(dialog->searchBox(), Qt::Key_Backspace);
        QCOMPARE(dialog->searchBox()->text(), text);
        // "SILV" must give 4 queries. The empty case gives 2: one for the X typed and one for the
        // Backspace that removes it.
        QCOMPARE(searches.size(), text.isEmpty() ? 2 : int(text.size())); // one query per keystroke
        QVERIFY(dialog->searchResult()->isOpen());
        QCOMPARE(listed(*dialog), codes);
    }

    // The search service finds the same rows whichever way it reads: through the search index of
    // names (few matches) or comparing every name in order (many): case, accents, wildcards and
    // quotes typed literally, a text longer than an index piece, a trailing space, nothing found.
    void bothWaysAgree_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("one letter") << "V" << QStringList { "1" };
        // ALFA MODAS twice (6 before 5 by trade name), then COMERCIAL (2), where the letters stand
        // at the end of a word.
        QTest::newRow("two letters, in both names") << "AL" << QStringList { "6", "5", "2" };
        QTest::newRow("accents and case") << "industria" << QStringList { "4" };
        // The company name has a quote between D and Á, so this text can match only the trade name
        // DAVILA.
        QTest::newRow("accented typed, plain stored") << "DÁVILA" << QStringList { "1" };
        QTest::newRow("percent literal") << "50%" << QStringList { "3" };
        QTest::newRow("underscore literal") << "A_" << QStringList {};
        QTest::newRow("backslash") << "\\" << QStringList {};
        QTest::newRow("quote") << "D'Á" << QStringList { "1" };
        QTest::newRow("longer than a piece") << "COMERCIAL 500 LTDA" << QStringList { "2" };
        // Only the last letter differs from a stored name, so a search that trusted the leading
        // pieces of the text without checking the rest would wrongly list supplier 2.
        QTest::newRow("longer than a piece, end differs") << "COMERCIAL 500 LTDB" << QStringList {};
        // The space counts as part of the text and both ALFA MODAS have it after the first word;
        // the result must be the same in both ways of reading.
        QTest::newRow("trailing space") << "ALFA " << QStringList { "6", "5" };
        QTest::newRow("across words") << "A MO" << QStringList { "6", "5" };
        QTest::newRow("nothing") << "ZQ" << QStringList {};
        QTest::newRow("empty: every supplier") << "" << QStringList { "6", "5", "3", "4", "2", "1" };
    }

    // Runs each text twice, once with the normal limit for using the index and once with 0, which
    // rules the index out, and expects the same codes in the same order.
    void bothWaysAgree()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        for (const int indexedMost : { search::kIndexedMost, 0 }) {
            const search::Statement s = search::suppliersNamed(db(), text, indexedMost);
            // Proves that the two passes really take different ways; otherwise equal lists would
            // say nothing. A text that is empty or all spaces must not use the index even with the
            // normal limit.
            QCOMPARE(s.sql.contains(QLatin1String("cadfornec_busca")), indexedMost > 0 && !text.trimmed().isEmpty());
            Dataset rows;
            rows.open(s.sql, s.params);
            QStringList found;
            for (int row = 0; row < rows.recordCount(); ++row)
                found << rows.value(row, QStringLiteral("codfornec")).toString();
            QCOMPARE(found, codes);
        }
    }

    // A text that begins many names and is found in few places after a name's beginning is listed
    // from the names that begin with it and from those few, each read in order and a window at a
    // time: the same list as comparing every name, each supplier once (one holding the text both
    // first and further on, twins of the same name, a lower-case name, a trade name).
    void commonFirstWord()
    {
        // Rows chosen for the merge: 103 holds the text twice, 102 and 107 are equal in both
        // names, 108 is in lower case, 105 has it only further on and 106 only in the trade name.
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor, fantasia) VALUES "
                                    "(101, 'DISTRIB NORTE', 'DISTRIB'), (102, 'DISTRIB SUL', NULL),"
                                    "(103, 'DISTRIB CENTRO DISTRIB', NULL), (104, 'DISTRIB LESTE', 'X'),"
                                    "(105, 'ABC DISTRIB', 'Y'), (106, 'ZETA', 'DISTRIBUIDORA'),"
                                    "(107, 'DISTRIB SUL', NULL), (108, 'distrib oeste', NULL)"));
        // By name without regard to case: ABC, then DISTRIB CENTRO, LESTE, NORTE, oeste, the two
        // SUL, and ZETA last. The twins are expected by code, 102 before 107.
        const QStringList expected { "105", "103", "104", "101", "108", "102", "107", "106" };
        // Reads to the end before collecting, because with a small window the dataset holds only
        // its first rows after opening.
        auto codes = [](Dataset& rows) {
            while (rows.canFetchMore())
                rows.fetchMore();
            QStringList found;
            for (int row = 0; row < rows.recordCount(); ++row)
                found << rows.value(row, QStringLiteral("codfornec")).toString();
            return found;
        };
        // Ten pieces begin with the text, four of them after a company name's beginning.
        const search::Statement split = search::suppliersNamed(db(), QStringLiteral("DISTRIB"), 5);
        // The limit of 5 lies between the two counts: ten pieces are too many to read through the
        // index, while the four further on are few enough, so the statement comes back in two
        // parts. A limit of 0 gives a single ordered statement with no parts.
        QCOMPARE(split.parts.size(), 2);
        const search::Statement ordered = search::suppliersNamed(db(), QStringLiteral("DISTRIB"), 0);
        QVERIFY(ordered.parts.isEmpty());
        Dataset all;
        all.open(ordered.sql, ordered.params);
        QCOMPARE(codes(all), expected);
        // Windows of 1, 2 and 3 make the reading stop and resume in the middle of the merge, even
        // between the twins 102 and 107, where a row could be lost or repeated; 200 takes in all
        // eight rows at once.
        for (const int window : { 1, 2, 3, 200, 0 }) {
            Dataset rows;
            // The parts are read in the order of these columns, so window, columns and parts are
            // all set before the dataset is opened.
            rows.setFetchWindow(window, split.orderColumns);
            rows.setParts(split.parts);
            rows.open();
            QVERIFY2(codes(rows) == expected, qPrintable(QString::number(window)));
        }
        // The search dialog lists the same, whichever way it reads.
        auto dialog = open(QStringLiteral("supplier"));
        type(*dialog, QStringLiteral("distrib"));
        QCOMPARE(listed(*dialog), expected);
        // The other tests expect exactly the six seeded suppliers.
        db().execute(QStringLiteral("DELETE FROM cadfornec WHERE codfornec BETWEEN 101 AND 108"));
    }

    // The search index follows every change of a supplier or a customer, whoever writes it.
    void indexFollowsChanges()
    {
        // Searches anew on every call with the default limit, so each check below sees the state
        // left by the statement just before it.
        auto suppliers = [this](const QString& text) {
            const search::Statement s = search::suppliersNamed(db(), text);
            Dataset rows;
            rows.open(s.sql, s.params);
            QStringList found;
            for (int row = 0; row < rows.recordCount(); ++row)
                found << rows.value(row, QStringLiteral("codfornec")).toString();
            return found;
        };
        auto customers = [this](search::CustomerColumn column, const QString& text) {
            const search::Statement s = search::customersContaining(db(), column, text);
            Dataset rows;
            rows.open(s.sql, s.params);
            QStringList found;
            for (int row = 0; row < rows.recordCount(); ++row)
                found << rows.value(row, QStringLiteral("codcli")).toString();
            return found;
        };
        auto pieces = [this](const char* table) {
            return db().scalar(QStringLiteral("select count(*) from ") + QLatin1String(table)).toInt();
        };
        // Row counts of the index tables before any change. Once the test rows are deleted the
        // counts must return to these values, which catches pieces left behind even where a search
        // would not show them.
        const int supplierPieces = pieces("cadfornec_busca");
        const int customerPieces = pieces("cadcliente_busca");

        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor, fantasia, cgc) VALUES "
                                    "(90, 'QUIMERA TÊXTIL', 'QX', '98.765.432/0001-10')"));
        QCOMPARE(suppliers(QStringLiteral("TEXTIL")), QStringList { "90" });
        QCOMPARE(suppliers(QStringLiteral("QX")), QStringList { "90" });
        // Replacing the trade name must remove the pieces of QX and add those of NOVA, while the
        // pieces of the company name stay findable.
        db().execute(QStringLiteral("UPDATE cadfornec SET fantasia = 'NOVA' WHERE codfornec = 90"));
        QCOMPARE(suppliers(QStringLiteral("QX")), QStringList {});
        QCOMPARE(suppliers(QStringLiteral("NOVA")), QStringList { "90" });
        QCOMPARE(suppliers(QStringLiteral("QUIMERA")), QStringList { "90" });
        // A change of another column leaves the pieces as they are; a change of the code moves them.
        db().execute(QStringLiteral("UPDATE cadfornec SET bairro = 'CENTRO' WHERE codfornec = 90"));
        // The index rows carry the supplier's code, so after this change a search must give 91 and
        // no longer 90.
        db().execute(QStringLiteral("UPDATE cadfornec SET codfornec = 91 WHERE codfornec = 90"));
        QCOMPARE(suppliers(QStringLiteral("QUIMERA")), QStringList { "91" });
        // The pattern is eight digits, four characters of any kind and then any ending; it has no
        // punctuation, yet it must find the supplier whose document was stored as
        // 98.765.432/0001-10.
        const search::Statement byCnpj
            = search::suppliersByCnpj(db(), QStringLiteral("98765432____%"), QStringLiteral("98765432"));
        QVERIFY(byCnpj.sql.contains(QLatin1String("cadfornec_busca")));
        // Wraps the statement as a derived table to count its rows, with the same parameters; the
        // alias x is there because MySQL requires one.
        QCOMPARE(db().scalar(QStringLiteral("select count(*) from (") + byCnpj.sql + QStringLiteral(") x"), byCnpj.params)
                     .toInt(),
            1);
        db().execute(QStringLiteral("DELETE FROM cadfornec WHERE codfornec = 91"));
        QCOMPARE(suppliers(QStringLiteral("QUIMERA")), QStringList {});
        QCOMPARE(pieces("cadfornec_busca"), supplierPieces);

        db().execute(QStringLiteral("INSERT INTO cadcliente (codcli, cliente, fantasia, cpf, cnpj) VALUES "
                                    "(90, 'ZULEIDE', 'BAZAR', '987.654.321-00', NULL)"));
        QCOMPARE(customers(search::CustomerColumn::Cliente, QStringLiteral("LEID")), QStringList { "90" });
        // The text lies across the dot between 654 and 321, so it is found only if the punctuation
        // of the stored CPF is left out of the match.
        QCOMPARE(customers(search::CustomerColumn::Cpf, QStringLiteral("6543")), QStringList { "90" });
        // LEID is in the name ZULEIDE but not in the trade name BAZAR: pieces of one column must
        // not answer a search in another.
        QCOMPARE(customers(search::CustomerColumn::Fantasia, QStringLiteral("LEID")), QStringList {});
        // Setting a document to NULL must drop its pieces, and filling one that was NULL must
        // create them; the searches below check both.
        db().execute(QStringLiteral("UPDATE cadcliente SET cpf = NULL, cnpj = '55.444.333/0001-22' WHERE codcli = 90"));
        QCOMPARE(customers(search::CustomerColumn::Cpf, QStringLiteral("6543")), QStringList {});
        QCOMPARE(customers(search::CustomerColumn::Cnpj, QStringLiteral("4443330001")), QStringList { "90" });
        db().execute(QStringLiteral("DELETE FROM cadcliente WHERE codcli = 90"));
        QCOMPARE(customers(search::CustomerColumn::Cnpj, QStringLiteral("4443330001")), QStringList {});
        QCOMPARE(pieces("cadcliente_busca"), customerPieces);

        // Made again over the rows already there (as the program's upgrade does), the index holds
        // what the triggers wrote.
        db().execute(QStringLiteral("DELETE FROM cadfornec_busca"));
        db().execute(QStringLiteral("DELETE FROM cadcliente_busca"));
        // Runs over tables whose index rows were just deleted but whose customers and suppliers
        // are still there, so the matching counts can come only from pieces rebuilt out of the
        // existing rows.
        installSearchIndex(db());
        QCOMPARE(pieces("cadfornec_busca"), supplierPieces);
        QCOMPARE(pieces("cadcliente_busca"), customerPieces);
    }

    void customerFilter()
    {
        auto dialog = open(QStringLiteral("customer"));
        // The cast is valid because open creates this very class for "customer".
        auto* cli9 = static_cast<TfrmProcCli9*>(dialog.get());
        QCOMPARE(cli9->filterGroup()->title(), QStringLiteral("Filtro:"));
        auto* cnpj = cli9->findChild<QRadioButton*>(QStringLiteral("rbCNPJ"));
        auto* cliente = cli9->findChild<QRadioButton*>(QStringLiteral("rbCliente"));
        QVERIFY(cnpj && cliente && cliente->isChecked());

        QTest::mouseClick(cnpj, Qt::LeftButton);
        QCOMPARE(cli9->filter(), TfrmProcCli9::Cnpj);
        // Every customer with a CNPJ, the nameless one too, by CNPJ.
        QCOMPARE(listed(*dialog), (QStringList { "4", "3", "1" }));
        type(*dialog, QStringLiteral("0001"));
        // Customers 1 and 3 have 0001 in the CNPJ; customer 4 has 0002 and drops out.
        QCOMPARE(listed(*dialog), (QStringList { "3", "1" }));

        // Back to "Cliente": searched again at once, with the same text.
        QTest::mouseClick(cliente, Qt::LeftButton);
        // The unchanged text "0001" is now looked for in the names, where only LOJA 0001 MODAS has
        // it.
        QCOMPARE(listed(*dialog), QStringList { "5" });

        auto* fantasia = cli9->findChild<QRadioButton*>(QStringLiteral("rbFantasia"));
        QTest::mouseClick(fantasia, Qt::LeftButton);
        type(*dialog, QString());
        // An empty text under this filter lists those with a trade name, in its order: LOJA MARIA,
        // MODAS, PADARIA DO JOÃO, SEM NOME. Customer 4 has none and is left out.
        QCOMPARE(listed(*dialog), (QStringList { "1", "5", "2", "3" }));
    }

    // A CPF or CNPJ is found typed with or without its punctuation, whichever form it was stored
    // in; letters of an alphanumeric CNPJ typed in lower case find it too.
    void customerDocument_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        const int cnpj = TfrmProcCli9::Cnpj;
        const int cpf = TfrmProcCli9::Cpf;
        QTest::newRow("CNPJ with punctuation") << cnpj << "11.222.333/0001-81" << QStringList { "3" };
        QTest::newRow("CNPJ without punctuation") << cnpj << "11222333000181" << QStringList { "3" };
        QTest::newRow("CNPJ part across the punctuation") << cnpj << "333/0001" << QStringList { "3" };
        QTest::newRow("CNPJ part without punctuation") << cnpj << "3330001" << QStringList { "3" };
        // Customer 6 is stored with punctuation and 7 without; one typed form must find both.
        QTest::newRow("alphanumeric CNPJ with punctuation") << cnpj << "12.abc.345/01de-35" << QStringList { "6", "7" };
        QTest::newRow("alphanumeric CNPJ without punctuation") << cnpj << "12ABC34501DE35" << QStringList { "6", "7" };
        QTest::newRow("alphanumeric CNPJ part") << cnpj << "ABC.3" << QStringList { "6", "7" };
        // As a wildcard the percent sign would let this match customers 1 and 3, whose CNPJ holds
        // 0001.
        QTest::newRow("CNPJ wildcard literal") << cnpj << "0001%" << QStringList {};
        // As a wildcard the underscore would stand for the 0 that follows 11222333 in customer 3's
        // CNPJ.
        QTest::newRow("CNPJ underscore literal") << cnpj << "1222333_" << QStringList {};
        // The quote is not dropped like a dot, slash or hyphen; if it were, the text would shrink
        // to 11 and find customer 3.
        QTest::newRow("CNPJ quote") << cnpj << "11'" << QStringList {};
        QTest::newRow("CPF with punctuation") << cpf << "123.456.789-09" << QStringList { "2" };
        QTest::newRow("CPF without punctuation") << cpf << "12345678909" << QStringList { "2" };
    }

    void customerDocument()
    {
        QFETCH(int, filter);
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        // Inserted again for every data row and before the dialog opens, so that its first list
        // already includes them.
        db().execute(
            QStringLiteral("INSERT INTO cadcliente (codcli, cliente, cnpj) VALUES "
                           "(6, 'ALFA PONTUADA', '12.ABC.345/01DE-35'), (7, 'ALFA CORRIDA', '12ABC34501DE35')"));
        // A failed check returns from the test at once, so the rows are deleted by a destructor,
        // which runs on that way out too. Being declared before the dialog, it runs after the
        // dialog is destroyed. It asks for the main connection itself because a local struct has
        // no access to the fixture's db().
        struct Cleanup
        {
            ~Cleanup() { Connection::main().execute(QStringLiteral("DELETE FROM cadcliente WHERE codcli IN (6, 7)")); }
        } cleanup;
        auto dialog = open(QStringLiteral("customer"));
        auto* cli9 = static_cast<TfrmProcCli9*>(dialog.get());
        // The buttons are found by object name, so renaming them in the dialog breaks this lookup.
        QTest::mouseClick(cli9->findChild<QRadioButton*>(
                              filter == TfrmProcCli9::Cnpj ? QStringLiteral("rbCNPJ") : QStringLiteral("rbCPF")),
            Qt::LeftButton);
        QCOMPARE(int(cli9->filter()), filter);
        type(*dialog, text);
        QCOMPARE(dialog->searchBox()->text(), text.toUpper());
        QCOMPARE(listed(*dialog), codes);
    }

    void groupFilter()
    {
        auto dialog = open(QStringLiteral("management"));
        auto* dlg = static_cast<TfrmPesquisaContaGerencial*>(dialog.get());
        // The box is clicked 6 pixels from its left edge, on the tick mark, since a checkbox wider
        // than its caption does not react to a click at its centre.
        QCheckBox* box = dlg->groupFilter();
        QComboBox* picker = dlg->groupPicker();
        QVERIFY(!box->isChecked());
        QVERIFY(!picker->isEnabled());
        QCOMPARE(box->text(), QStringLiteral("Filtrar pelo GRUPO"));
        QCOMPARE(picker->count(), 3); // read at opening

        type(*dialog, QStringLiteral("AL"));
        // Each of these lies in a different group, so the same text shows below whether the group
        // filter takes part.
        QCOMPARE(listed(*dialog), (QStringList { "10", "14", "13" }));

        // Ticking does not search.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QVERIFY(picker->isEnabled());
        QCOMPARE(listed(*dialog), (QStringList { "10", "14", "13" }));

        // A group added meanwhile is there when the list opens; the pick searches once the list closes.
        db().execute(QStringLiteral("INSERT INTO cadgrupoconta (CodGrupoConta, Descricao) VALUES (4, 'ALUGUÉIS')"));
        picker->showPopup();
        // The picker held 3 groups after opening; the fourth can only come from reading the table
        // again as the list opens.
        QCOMPARE(picker->count(), 4);
        QAbstractItemView* list = picker->view();
        list->setCurrentIndex(picker->model()->index(picker->findText(QStringLiteral("RECEITAS")), 0));
        // Created just before the pick, so it counts only the searches that the pick causes.
        QSignalSpy searches(dialog->searchResult(), &Dataset::afterOpen);
        QTest::keyClick(list, Qt::Key_Return);
        // Retried rather than compared at once, because the search runs only after the list has
        // closed. Of the three AL accounts only 13 belongs to RECEITAS.
        QTRY_COMPARE(listed(*dialog), QStringList { "13" });
        // Gives a second, deferred search the chance to run before the count, which must stay at
        // 1.
        QCoreApplication::processEvents();
        QCOMPARE(searches.size(), 1);
        QCOMPARE(dlg->groupCode().toInt(), 2);
        QCOMPARE(dlg->findChild<QLabel*>(QStringLiteral("DBText1"))->text(), QStringLiteral("RECEITAS"));

        // Clearing the box does not widen the list; the next change of the text does.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QVERIFY(!picker->isEnabled());
        // Without this a search queued by the click would not have run yet, and the unchanged list
        // would prove nothing.
        QCoreApplication::processEvents();
        QCOMPARE(listed(*dialog), QStringList { "13" });
        // Makes the text ALU, which matches the same three accounts, so the list grows from one to
        // three only because the group no longer limits it.
        QTest::keyClick(dialog->searchBox(), Qt::Key_U);
        QCOMPARE(listed(*dialog), (QStringList { "10", "14", "13" }));

        // Of two groups with one description, the first in the list is the one used.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        picker->setFocus();
        const int first = picker->findText(QStringLiteral("DESPESAS FIXAS"));
        // Read from the picker instead of written down, because either group 1 or group 3 may come
        // first among equal descriptions.
        const int firstCode = picker->itemData(first).toInt();
        QCOMPARE(picker->itemText(first + 1), QStringLiteral("DESPESAS FIXAS"));
        picker->setCurrentIndex(first);
        QTest::keyClick(picker, Qt::Key_Down); // a pick on the closed picker searches at once
        // Down moves to the second DESPESAS FIXAS, but the code in use stays that of the first and
        // the picker goes back to it, as the next check shows.
        QCOMPARE(dlg->groupCode().toInt(), firstCode);
        QCOMPARE(picker->currentIndex(), first);
        QCOMPARE(listed(*dialog), QStringList { firstCode == 1 ? "10" : "14" });

        // Closing the list without a pick searches too.
        db().execute(QStringLiteral("INSERT INTO cadcontagerencial (codconta, codgrupoconta, descricao) VALUES "
                                    "(17, ?, 'ALUGUEL DE SALA')"),
            { firstCode });
        // Account 17 was added behind the dialog's back, with text and group unchanged, so it can
        // appear only if closing the list with Esc runs a new search.
        picker->showPopup();
        QTest::keyClick(picker->view(), Qt::Key_Escape);
        QTRY_COMPARE(listed(*dialog), (QStringList { firstCode == 1 ? "10" : "14", "17" }));
        QCOMPARE(dlg->groupCode().toInt(), firstCode);
        db().execute(QStringLiteral("DELETE FROM cadcontagerencial WHERE codconta = 17"));
    }

    void keys_data()
    {
        // Says whether Down in the search box moves to the grid; the municipality dialog is the
        // one that keeps the focus in the box.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("downToGrid");
        QTest::newRow("customer") << "customer" << true;
        QTest::newRow("account") << "account" << true;
        QTest::newRow("management") << "management" << true;
        QTest::newRow("municipality") << "municipality" << false;
        QTest::newRow("supplier") << "supplier" << true;
    }

    void keys()
    {
        QFETCH(QString, kind);
        QFETCH(bool, downToGrid);
        auto dialog = open(kind);
        // Gives the management and supplier dialogs a list to move to, since they are empty until
        // something is typed.
        QTest::keyClicks(dialog->searchBox(), QStringLiteral("A"));
        QTest::keyClick(dialog->searchBox(), Qt::Key_Down);
        QCOMPARE(dialog->grid()->hasFocus(), downToGrid);
        QCOMPARE(dialog->searchBox()->hasFocus(), !downToGrid);
        QVERIFY(m_caller.calls.isEmpty());

        // Enter in the search box moves on (template), without choosing.
        dialog->searchBox()->setFocus();
        QTest::keyClick(dialog->searchBox(), Qt::Key_Return);
        QVERIFY(!dialog->searchBox()->hasFocus());
        QVERIFY(dialog->isVisible());
        QVERIFY(m_caller.calls.isEmpty());
    }

    void customerDownAnywhere()
    {
        auto dialog = open(QStringLiteral("customer"));
        auto* cli9 = static_cast<TfrmProcCli9*>(dialog.get());
        auto* cnpj = cli9->findChild<QRadioButton*>(QStringLiteral("rbCNPJ"));
        // In a plain group of radio buttons Down would select the next one. Here it must go to the
        // grid instead and leave the filter at Cliente.
        cnpj->setFocus();
        QTest::keyClick(cnpj, Qt::Key_Down);
        QVERIFY(dialog->grid()->hasFocus());
        QCOMPARE(cli9->filter(), TfrmProcCli9::Cliente);
        // In the grid, Down moves to the next row.
        QCOMPARE(dialog->searchResult()->currentRow(), 0);
        QTest::keyClick(dialog->grid(), Qt::Key_Down);
        QCOMPARE(dialog->searchResult()->currentRow(), 1);
    }

    void accountEnterSearchesAgain()
    {
        auto dialog = open(QStringLiteral("account"));
        type(*dialog, QStringLiteral("VENDAS"));
        QCOMPARE(listed(*dialog), QStringList { "12" });
        // Added while the text stays VENDAS, so no change of the text can bring it in; only
        // Enter's own search can.
        db().execute(
            QStringLiteral("INSERT INTO cadcontagerencial (codconta, descricao) VALUES (16, 'VENDAS A PRAZO')"));
        QTest::keyClick(dialog->searchBox(), Qt::Key_Return);
        // Accents are ignored in the order, so A PRAZO stands before À VISTA.
        QCOMPARE(listed(*dialog), (QStringList { "16", "12" }));
        QVERIFY(!dialog->searchBox()->hasFocus());
        db().execute(QStringLiteral("DELETE FROM cadcontagerencial WHERE codconta = 16"));
    }

    // The row is the position in the list the text produces, counted from 0; -1 means that the
    // list is empty and no row is selected.
    void choice_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("calls");
        // SILV lists customers 4 and 1, so row 1 is customer 1.
        QTest::newRow("customer") << "customer"
                                  << "SILV" << 1 << QStringList { "codcli=1", "lookUp codcli" };
        QTest::newRow("account") << "account"
                                 << "ENERGIA" << 0 << QStringList { "codconta=11", "lookUp codconta" };
        // ALUGUEL lists accounts 10, 14 and 13, so row 2 is account 13.
        QTest::newRow("management") << "management"
                                    << "ALUGUEL" << 2 << QStringList { "codconta=13", "lookUp codconta" };
        // This dialog fills several fields and asks for no lookup. The stored name is in mixed
        // case with accents, while the one handed over is in plain capitals.
        QTest::newRow("municipality") << "municipality"
                                      << "SAO PAULO" << 0
                                      << QStringList { "cidade=SAO PAULO", "codpais=1058", "uf=SP", "pais=BRASIL",
                                             "codmunicipio=3550308" };
        QTest::newRow("municipality accents cleaned")
            << "municipality"
            << "GOIANIA" << 0
            << QStringList { "cidade=GOIANIA", "codpais=1058", "uf=GO", "pais=BRASIL", "codmunicipio=5208707" };
        QTest::newRow("supplier") << "supplier"
                                  << "LINHAS" << 0 << QStringList { "codfornec=4", "lookUp codfornec" };
        // A choice on an empty list hands back empty values.
        QTest::newRow("customer empty") << "customer"
                                        << "ZZZ" << -1 << QStringList { "codcli=", "lookUp codcli" };
        QTest::newRow("municipality empty")
            << "municipality"
            << "ZZZ" << -1 << QStringList { "cidade=", "codpais=", "uf=", "pais=", "codmunicipio=" };
        QTest::newRow("supplier empty") << "supplier"
                                        << "ZZZ" << -1 << QStringList { "codfornec=", "lookUp codfornec" };
    }

    void choice()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, row);
        QFETCH(QStringList, calls);
        auto dialog = open(kind);
        type(*dialog, text);
        GridView* grid = dialog->grid();
        grid->setFocus();
        if (row >= 0)
            grid->selectRow(row);
        // Enter chooses only from the grid, which is why the focus was moved there first; in the
        // search box the same key does not choose.
        QTest::keyClick(grid, Qt::Key_Return);
        // Compares the whole log: the code must be set before its lookup is asked for, and each
        // must happen just once.
        QCOMPARE(m_caller.calls, calls);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(!dialog->isVisible());
    }

    void doubleClickChooses()
    {
        auto dialog = open(QStringLiteral("supplier"));
        type(*dialog, QStringLiteral("LTDA"));
        // ATACADO, COMERCIAL and D'ÁVILA in order of name, so the row at index 1 is supplier 2.
        QCOMPARE(listed(*dialog), (QStringList { "3", "2", "1" }));
        GridView* grid = dialog->grid();
        // Points at the second column on purpose: the code handed over must be the row's,
        // whichever cell is clicked.
        const QPoint at = grid->visualRect(grid->model()->index(1, 1)).center();
        // A real double click begins with a single one, so both are sent, and the log must show
        // one choice. They go to the viewport because that is the widget that receives the mouse
        // in an item view.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(m_caller.calls, (QStringList { "codfornec=2", "lookUp codfornec" }));
        QVERIFY(!dialog->isVisible());
    }

    void closeWithoutChoice_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("escape");
        // Two rows for each dialog, ten in all: once with its button and once with Esc.
        for (const char* kind : { "customer", "account", "management", "municipality", "supplier" }) {
            QTest::addRow("%s button", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s Esc", kind) << QString::fromLatin1(kind) << true;
        }
    }

    void closeWithoutChoice()
    {
        QFETCH(QString, kind);
        QFETCH(bool, escape);
        auto dialog = open(kind);
        type(*dialog, QStringLiteral("A"));
        if (escape) {
            // Esc is pressed in the grid, not in the search box, so it must close the dialog from
            // there as well.
            dialog->grid()->setFocus();
            QTest::keyClick(dialog->grid(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        }
        QVERIFY(!dialog->isVisible());
        // Rejected is also the value a QDialog has before it is closed, so this check means
        // something only together with the one on visibility.
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(m_caller.calls.isEmpty());
    }

    void databaseFailure()
    {
        auto dialog = open(QStringLiteral("supplier"));
        type(*dialog, QStringLiteral("ALFA"));
        QCOMPARE(listed(*dialog).size(), 2);
        // With the table gone under its old name, the next search fails in the database itself.
        db().execute(QStringLiteral("RENAME TABLE cadfornec TO cadfornec_fora"));
        // The answer is scripted before the key is pressed, because the message comes up while
        // that keystroke is being handled.
        m_prompt->ok(QStringLiteral("cadfornec"));
        QTest::keyClick(dialog->searchBox(), Qt::Key_Backspace);
        // The name is put back before any check, since a failed check would leave the test at once
        // and the later ones would find no table.
        db().execute(QStringLiteral("RENAME TABLE cadfornec_fora TO cadfornec"));
        QCOMPARE(m_prompt->shown().size(), 1);
        // After a failure the two suppliers listed before must not remain: the dataset is closed
        // and the grid empty.
        QVERIFY(!dialog->searchResult()->isOpen());
        QCOMPARE(dialog->grid()->model()->rowCount(), 0);
        // The next search works again.
        QTest::keyClick(dialog->searchBox(), Qt::Key_A);
        // The Backspace left ALF, so this key completes ALFA again and both suppliers return.
        QCOMPARE(listed(*dialog).size(), 2);
    }
};

// Supplies the main function with a QApplication, which the widgets need. The moc output is
// included below it because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestSearch)
#include "tst_search.moc"
