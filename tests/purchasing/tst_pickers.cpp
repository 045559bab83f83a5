// The goods entry's supplier picker: what it lists at opening and under each filter (the
// beginning of the CNPJ, company name or trade name; typed quotes and wildcards literal, the
// CNPJ mask's empty positions matching any character, a CNPJ found formatted or not, letters of
// an alphanumeric CNPJ), the row counter, the keys, the choice handed to the caller and the
// closes without one.
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "data/Connection.h"
#include "data/Dataset.h"
#include "purchasing/TfrmProcuraFornecedorNota.h"
#include "widgets/GridView.h"

#include <QAbstractItemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTest>
#include <memory>

using namespace lumaro;
using lumaro::test::ScriptedPrompt;
using Picker = TfrmProcuraFornecedorNota;

namespace {

// Stands in for the goods entry: logs every call, in order.
class StandInEntry : public CodeBoxCaller
{
public:
    // One entry per call, as "codfornec=3" or "lookUp codfornec", so a single list comparison
    // checks the calls, their order and that there were no others.
    QStringList calls;
    void setCode(const QString& box, const QString& code) override { calls << box + QLatin1Char('=') + code; }
    void lookUpCode(const QString& box) override { calls << QStringLiteral("lookUp ") + box; }
};

// Object names of the filter buttons, indexed by the picker's filter value: Cnpj, RazaoSocial,
// Fantasia. The prompts array in filters() follows the same order, so a change to the enumeration
// must be carried into both.
const char* const kButtons[] = { "rbCnpj", "rbRazaoSocial", "rbFantasia" };

} // namespace

// The tests share the eight suppliers inserted by initTestCase() and compare whole lists of codes,
// so a test that adds a supplier must remove it before it ends. Each test opens its own picker
// with open(), works it through real key and mouse events, and reads the result from the grid's
// model, the counter and the calls logged in m_entry.
class TestPickers : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }

    // Returns a shown picker owned by the test, which destroys it on leaving. The tests look at
    // keyboard focus, and Qt reports a widget as focused only in the active window, so this waits
    // for activation first.
    std::unique_ptr<Picker> open()
    {
        auto picker = std::make_unique<Picker>(m_entry);
        picker->show();
        picker->activateWindow();
        // Only a warning: checks that need no focus can still pass, and the message explains a
        // later failure of one that does.
        if (!QTest::qWaitForWindowActive(picker.get()))
            qWarning("picker did not become active");
        return picker;
    }

    // The codes listed, in code order (the picker keeps the database's order).
    static QStringList listed(const Picker& picker)
    {
        // Collected as numbers so that the sort below is numeric; sorted as text, "10" would come
        // before "2". Column 1 is CÓDIGO. Only rows already loaded into the model are read, which
        // is enough for the few suppliers of the fixed data.
        QList<int> codes;
        const QAbstractItemModel* model = picker.grid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            codes << model->index(row, 1).data().toInt();
        std::sort(codes.begin(), codes.end());
        QStringList out;
        for (int code : codes)
            out << QString::number(code);
        return out;
    }

    // findChild() gives null when no button has that name, and the callers use the result without
    // a check, so the names in kButtons must match the form's.
    static QRadioButton* button(const Picker& picker, int filter)
    {
        return picker.findChild<QRadioButton*>(QString::fromLatin1(kButtons[filter]));
    }

    // Replaces the box's content as a user would, one key at a time. The callers read the list
    // right after this returns, so they rely on the picker searching as the text changes, with no
    // delay. With an empty text only the clearing happens.
    static void type(Picker& picker, const QString& text)
    {
        QLineEdit* box = picker.searchBox();
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        // Under the CNPJ mask the blank positions remain after clearing, and typed characters go
        // in at the cursor. Starting at 0 makes "12" fill the first two positions.
        box->setCursorPosition(0);
        QTest::keyClicks(box, text);
    }

    // Shared by the pickers of all tests and emptied by init(), so the log a test reads holds its
    // own calls only.
    StandInEntry m_entry;
    // Lives for one test: made in init(), checked and deleted in cleanup().
    ScriptedPrompt* m_prompt = nullptr;

private slots:
    void initTestCase()
    {
        // Each supplier is there for a case: 1 and 2 share a CNPJ root, one formatted and one
        // bare; 3 and 4 do the same with letters; 5 and 6 differ only where a percent sign could
        // act as a wildcard; 5 has no trade name and 6 no CNPJ; 7 holds a CPF, which also begins
        // with 12; 8 has no company name.
        test::useFreshDatabase(QStringLiteral("pickers"));
        // Seven with a company name; CNPJs formatted and not, numeric and alphanumeric; a CPF
        // kept in the CNPJ column.
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor, fantasia, cgc) VALUES "
                                    "(1, 'ALFA MODAS LTDA', 'ALFA', '12.345.678/0001-90'),"
                                    "(2, 'ALFAIATARIA CENTRAL', 'CENTRAL MODAS', '12345678000271'),"
                                    "(3, 'BETA TECIDOS', 'CASA ALFA', '12.ABC.345/01DE-35'),"
                                    "(4, 'D''ÁVILA CONFECÇÕES', 'DAVILA', '12ABC34502DE16'),"
                                    "(5, 'ATACADO 50% LTDA', NULL, '34.910.654/0001-74'),"
                                    "(6, 'ATACADO 500 LTDA', '500 COMERCIO', NULL),"
                                    "(7, 'CONFECÇÕES SERRA AZUL', 'SERRA AZUL', '123.456.789-09'),"
                                    "(8, NULL, 'SEM RAZÃO', '11.222.333/0001-81')"));
    }

    // Qt Test runs this before each test function and again before each of its data rows.
    void init()
    {
        m_entry.calls.clear();
        m_prompt = new ScriptedPrompt;
    }

    void cleanup()
    {
        // No test here expects a message, so a prompt shown at any point fails the test that
        // raised it, including those on an empty list or a refused key.
        QCOMPARE(m_prompt->shown().size(), 0);
        QCOMPARE(m_prompt->pending(), 0);
        delete m_prompt;
        m_prompt = nullptr;
    }

    // The state before any key is pressed: company name filter, empty box with the focus, and the
    // list already filled.
    void opening()
    {
        auto picker = open();
        QCOMPARE(picker->windowTitle(), QStringLiteral("Procura Fornecedor"));
        // The design size, a little wider where the font needs it.
        QCOMPARE(picker->height(), 554);
        // Accepts 781 to 840. The upper bound keeps a font adjustment from hiding a layout that
        // has grown out of hand.
        QVERIFY(picker->width() >= 781 && picker->width() - 781 < 60);
        QCOMPARE(picker->promptLabel()->text(),
            QStringLiteral("Selecione um dos filtros ao lado para executar a pesquisa:"));
        QCOMPARE(picker->filterGroup()->title(), QStringLiteral("Filtros"));
        QCOMPARE(button(*picker, Picker::Cnpj)->text(), QStringLiteral("CNPJ"));
        QCOMPARE(button(*picker, Picker::RazaoSocial)->text(), QStringLiteral("RAZÃO SOCIAL"));
        QCOMPARE(button(*picker, Picker::Fantasia)->text(), QStringLiteral("FANTASIA"));
        QVERIFY(button(*picker, Picker::RazaoSocial)->isChecked());
        QCOMPARE(picker->filter(), Picker::RazaoSocial);

        // Every supplier with a company name, counted with two digits under the box.
        QCOMPARE(listed(*picker), (QStringList { "1", "2", "3", "4", "5", "6", "7" }));
        // Supplier 8 has no company name, so it is neither listed nor counted under this filter: 7
        // of the 8 rows, padded to "07".
        QCOMPARE(picker->counterLabel()->text(), QStringLiteral("QUANTIDADE: 07"));
        QVERIFY(picker->counterLabel()->y() > picker->searchBox()->y());
        QVERIFY(picker->searchBox()->hasFocus());
        QCOMPARE(picker->searchBox()->width(), 369);
        QVERIFY(picker->searchBox()->inputMask().isEmpty());

        const QAbstractItemModel* model = picker->grid()->model();
        const QStringList titles { "CNPJ", "CÓDIGO", "RAZÃO SOCIAL", "FANTASIA" };
        const int widths[] = { 113, 59, 300, 300 };
        QCOMPARE(model->columnCount(), titles.size());
        for (int c = 0; c < titles.size(); ++c) {
            QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), titles[c]);
            // Widths are lower bounds, since a wider font may enlarge a column.
            if (c < titles.size() - 1) // the last one takes the room left
                QVERIFY(picker->grid()->columnWidth(c) >= widths[c]);
        }
        // Every column in sight, a formatted CNPJ whole.
        QVERIFY(!picker->grid()->horizontalScrollBar()->isVisible());
        // Strictly wider than the text, because the cell also needs room for its margins; an equal
        // width would cut the number short.
        QVERIFY(picker->grid()->columnWidth(0)
            > picker->grid()->fontMetrics().horizontalAdvance(QStringLiteral("12.345.678/0001-90")));
        QCOMPARE(picker->closeButton()->text(), QStringLiteral("Sair [ESC]"));
        QCOMPARE(picker->closeButton()->toolTip(), QStringLiteral("SAIR [ESC]"));
    }

    // More suppliers than one window of rows: the count is the server's, and the windows read
    // one after another list every supplier once, in name order.
    void manySuppliers()
    {
        QStringList values;
        // As 37 and 1000 have no common factor, i * 37 % 1000 gives each number from 0 to 999
        // exactly once: code 1001 gets "MUITOS 0037", 1002 gets "MUITOS 0074" and 1028 gets
        // "MUITOS 0036". Padding to four digits makes the order of the text equal to the order of
        // the numbers.
        for (int i = 1; i <= 1000; ++i) // inserted out of name order
            values << QStringLiteral("(%1, 'MUITOS %2')").arg(1000 + i).arg((i * 37) % 1000, 4, 10, QLatin1Char('0'));
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor) VALUES ") + values.join(u','));
        // Runs on every way out, also when a failed check returns early. Being declared before the
        // picker, it runs after the picker is destroyed. Codes above 1000 belong to this test
        // alone.
        const auto cleanUp = qScopeGuard([this] { db().execute(QStringLiteral("DELETE FROM cadfornec WHERE codfornec > 1000")); });
        auto picker = open();
        type(*picker, QStringLiteral("MUITOS"));
        QCOMPARE(picker->counterLabel()->text(), QStringLiteral("QUANTIDADE: 1000"));
        Dataset* rows = picker->searchResult();
        // Shows that the rows really come in windows. If everything were loaded at once, the loop
        // below would test nothing.
        QVERIFY(rows->recordCount() < 1000);
        while (rows->canFetchMore())
            rows->fetchMore();
        QCOMPARE(rows->recordCount(), 1000);
        // Starts empty, so the first name passes. The strict comparison rejects a repeated name as
        // well as a wrong order; together with the count of 1000 it proves that no supplier was
        // skipped or read twice between windows.
        QString previous;
        for (int row = 0; row < rows->recordCount(); ++row) {
            const QString name = rows->value(row, QStringLiteral("fornecedor")).toString();
            QVERIFY2(name > previous, qPrintable(name));
            previous = name;
        }
        // Fetching further windows must leave the counter as it was, neither adding to it nor
        // replacing it.
        QCOMPARE(picker->counterLabel()->text(), QStringLiteral("QUANTIDADE: 1000"));
    }

    // Each row gives the filter, the keys typed, the box as it should then look and the codes
    // listed in code order. filters() also derives the expected counter from the number of codes.
    void filters_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("text"); // typed one key at a time
        QTest::addColumn<QString>("shown"); // the box afterwards
        QTest::addColumn<QStringList>("codes");
        const int cnpj = Picker::Cnpj;
        const int name = Picker::RazaoSocial;
        const int trade = Picker::Fantasia;
        QTest::newRow("name beginning") << name << "ALFA"
                                        << "ALFA" << QStringList { "1", "2" };
        // The box turns what is typed into capitals. The "M" after the blank leaves out
        // ALFAIATARIA CENTRAL, so the blank counts in the search.
        QTest::newRow("name in lower case") << name << "alfa m"
                                            << "ALFA M" << QStringList { "1" };
        QTest::newRow("name: a word inside is not found") << name << "MODAS"
                                                          << "MODAS" << QStringList {};
        // The plain A finds D'ÁVILA, and the quote must reach the database as a character of the
        // name rather than end the text.
        QTest::newRow("name quote, accent ignored") << name << "D'AV"
                                                    << "D'AV" << QStringList { "4" };
        // Taken as a wildcard, the percent sign would also find supplier 6, ATACADO 500 LTDA.
        QTest::newRow("name percent literal") << name << "ATACADO 50%"
                                              << "ATACADO 50%" << QStringList { "5" };
        // No company name begins with A and an underscore. As a wildcard it would match any second
        // letter and list 1, 2, 5 and 6.
        QTest::newRow("name underscore literal") << name << "A_"
                                                 << "A_" << QStringList {};
        QTest::newRow("trade name beginning") << trade << "CASA"
                                              << "CASA" << QStringList { "3" };
        QTest::newRow("trade name: a word inside is not found") << trade << "AZUL"
                                                                << "AZUL" << QStringList {};
        // Supplier 3 trades as CASA ALFA and must stay out, since the word is not at the
        // beginning.
        QTest::newRow("trade name beginning only") << trade << "ALFA"
                                                   << "ALFA" << QStringList { "1" };
        QTest::newRow("trade name of a supplier without company name") << trade << "SEM"
                                                                       << "SEM" << QStringList { "8" };
        // Supplier 5 is missing because its trade name is NULL, while supplier 8 appears although
        // it has no company name. An empty search still asks for a value in the column being
        // searched.
        QTest::newRow("trade name empty: every one with a trade name")
            << trade << ""
            << "" << QStringList { "1", "2", "3", "4", "6", "7", "8" };
        // The positions not typed match any character; formatted or not, numeric or alphanumeric.
        QTest::newRow("CNPJ empty: every one shaped as a CNPJ")
            << cnpj << ""
            << "__.___.___/____-__" << QStringList { "1", "2", "3", "4", "5", "8" };
        // Supplier 7's CPF also begins with 12 but is too short for the fourteen positions, so it
        // stays out. The empty CNPJ search leaves it out for the same reason, and supplier 6 for
        // having none.
        QTest::newRow("CNPJ first digits") << cnpj << "12"
                                           << "12.___.___/____-__" << QStringList { "1", "2", "3", "4" };
        // Finds 12.345.678/0001-90 and 12345678000271 alike: the punctuation of the mask is no
        // part of what has to match.
        QTest::newRow("CNPJ root") << cnpj << "12345678"
                                   << "12.345.678/____-__" << QStringList { "1", "2" };
        QTest::newRow("CNPJ branch") << cnpj << "123456780001"
                                     << "12.345.678/0001-__" << QStringList { "1" };
        QTest::newRow("CNPJ whole, stored without punctuation") << cnpj << "12345678000271"
                                                                << "12.345.678/0002-71" << QStringList { "2" };
        QTest::newRow("alphanumeric CNPJ in lower case") << cnpj << "12abc"
                                                         << "12.ABC.___/____-__" << QStringList { "3", "4" };
        QTest::newRow("alphanumeric CNPJ whole") << cnpj << "12ABC34501DE35"
                                                 << "12.ABC.345/01DE-35" << QStringList { "3" };
        // Of the seven keys only 3 and 4 stay in the box. The others neither take a position nor
        // reach the search.
        QTest::newRow("CNPJ refuses wildcards and punctuation typed") << cnpj << "3%4_.'/"
                                                                      << "34.___.___/____-__" << QStringList { "5" };
        // The A is refused at the first check position, so the 9 after it lands there and the last
        // position stays blank. Supplier 1, ending in 90, still matches.
        QTest::newRow("CNPJ check positions take digits only") << cnpj << "123456780001A9"
                                                               << "12.345.678/0001-9_" << QStringList { "1" };
    }

    // Clicks the filter before typing, as the mask, the prompt and the width of the box depend on
    // it. For the company name rows the button is already checked, and the click must still set
    // the prompt and return the focus to the box.
    void filters()
    {
        QFETCH(int, filter);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QStringList, codes);
        auto picker = open();
        QTest::mouseClick(button(*picker, filter), Qt::LeftButton);
        QCOMPARE(int(picker->filter()), filter);
        QVERIFY(picker->searchBox()->hasFocus());
        // In the order of the filter values, like kButtons.
        const char* const prompts[] = { "Digite um CNPJ para a pesquisa", "Digite uma RAZÃO SOCIAL para a pesquisa",
            "Digite um NOME FANTASIA para a pesquisa" };
        QCOMPARE(picker->promptLabel()->text(), QString::fromUtf8(prompts[filter]));
        if (filter == Picker::Cnpj) {
            QCOMPARE(picker->searchBox()->inputMask(), Picker::cnpjMask());
            // Wide enough for a whole CNPJ, never narrower than designed.
            QVERIFY(picker->searchBox()->width() >= 113);
            // 369 is the width of the box under the name filters, so the CNPJ box has to be
            // visibly smaller.
            QVERIFY(picker->searchBox()->width() < 369);
        } else {
            QCOMPARE(picker->searchBox()->width(), 369);
        }
        type(*picker, text);
        // displayText() includes the mask's punctuation and blanks, as the user sees them; text()
        // leaves out the blanks.
        QCOMPARE(picker->searchBox()->displayText(), shown);
        QCOMPARE(listed(*picker), codes);
        // Padded with zeros to two digits, so an empty result reads "QUANTIDADE: 00".
        QCOMPARE(
            picker->counterLabel()->text(), QStringLiteral("QUANTIDADE: %1").arg(codes.size(), 2, 10, QChar(u'0')));
    }

    // One picker goes through all three filters, each step starting from what the one before left
    // in the box. This catches a mask, a text or a letter restriction that outlives its filter.
    void filterSwitch()
    {
        auto picker = open();
        type(*picker, QStringLiteral("ALFA"));
        QCOMPARE(listed(*picker), (QStringList { "1", "2" }));
        // Another name filter: the same text, searched again at once.
        QTest::mouseClick(button(*picker, Picker::Fantasia), Qt::LeftButton);
        QCOMPARE(picker->searchBox()->text(), QStringLiteral("ALFA"));
        // Supplier 2 drops out because it trades as CENTRAL MODAS. The list changed with no key
        // typed, so the switch itself ran the search.
        QCOMPARE(listed(*picker), QStringList { "1" });
        // A name does not go into the CNPJ mask, nor a CNPJ into a name: the box starts empty.
        QTest::mouseClick(button(*picker, Picker::Cnpj), Qt::LeftButton);
        QCOMPARE(picker->searchBox()->displayText(), QStringLiteral("__.___.___/____-__"));
        QCOMPARE(listed(*picker), (QStringList { "1", "2", "3", "4", "5", "8" }));
        type(*picker, QStringLiteral("34"));
        // Only the letters A to Z go into a CNPJ.
        QTest::sendKeyEvent(QTest::Click, picker->searchBox(), Qt::Key_unknown, QStringLiteral("ç"), Qt::NoModifier);
        QCOMPARE(picker->searchBox()->displayText(), QStringLiteral("34.___.___/____-__"));
        QCOMPARE(listed(*picker), QStringList { "5" });
        QTest::mouseClick(button(*picker, Picker::RazaoSocial), Qt::LeftButton);
        QVERIFY(picker->searchBox()->inputMask().isEmpty());
        // The "34" typed under the mask is gone, and with an empty box the list is back to the
        // seven suppliers with a company name.
        QCOMPARE(picker->searchBox()->text(), QString());
        QCOMPARE(listed(*picker).size(), 7);
        // Names take any letter again.
        type(*picker, QStringLiteral("CONFEC"));
        // Sent as the text of a key event that has no key code of its own. The same event was
        // refused under the CNPJ mask, so this shows the restriction was lifted with it.
        QTest::sendKeyEvent(QTest::Click, picker->searchBox(), Qt::Key_unknown, QStringLiteral("ç"), Qt::NoModifier);
        QCOMPARE(picker->searchBox()->text(), QStringLiteral("CONFECÇ"));
        QCOMPARE(listed(*picker), QStringList { "7" });
        QCOMPARE(picker->counterLabel()->text(), QStringLiteral("QUANTIDADE: 01"));
    }

    // Covers moving between box, filters and grid by keyboard, and Enter in the box, which must
    // not be taken for a choice.
    void keys()
    {
        auto picker = open();
        type(*picker, QStringLiteral("ALFA"));
        QTest::keyClick(picker->searchBox(), Qt::Key_Down);
        QVERIFY(picker->grid()->hasFocus());

        // Down on a filter goes to the grid too, without changing the filter.
        QRadioButton* cnpj = button(*picker, Picker::Cnpj);
        // By default Qt moves Down from one radio button to the next in its group. The focus in
        // the grid shows that the picker takes the key before that happens.
        cnpj->setFocus();
        QTest::keyClick(cnpj, Qt::Key_Down);
        QVERIFY(picker->grid()->hasFocus());
        QCOMPARE(picker->filter(), Picker::RazaoSocial);

        // Enter in the box searches again and moves on, choosing nothing.
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor) VALUES (9, 'ALFA NOVA')"));
        // Its destructor removes supplier 9 even when a failed check leaves the test early; the
        // later tests compare lists in which it would appear.
        struct Cleanup
        {
            ~Cleanup() { Connection::main().execute(QStringLiteral("DELETE FROM cadfornec WHERE codfornec = 9")); }
        } cleanup;
        picker->searchBox()->setFocus();
        // The box still holds ALFA, so nothing was typed that could start a search. Supplier 9 can
        // only appear because of this key.
        QTest::keyClick(picker->searchBox(), Qt::Key_Return);
        QCOMPARE(listed(*picker), (QStringList { "1", "2", "9" }));
        QCOMPARE(picker->counterLabel()->text(), QStringLiteral("QUANTIDADE: 03"));
        QVERIFY(!picker->searchBox()->hasFocus());
        QVERIFY(picker->isVisible());

        // Also under the CNPJ mask, with a CNPJ typed in part.
        QTest::mouseClick(cnpj, Qt::LeftButton);
        type(*picker, QStringLiteral("1234"));
        QCOMPARE(listed(*picker), (QStringList { "1", "2" }));
        // Moves supplier 9 under the digits 1234 behind the picker's back, so again only the key
        // below can bring it into the list.
        db().execute(QStringLiteral("UPDATE cadfornec SET cgc = '12.345.999/0001-00' WHERE codfornec = 9"));
        // The keypad's Enter this time. QLineEdit does not emit returnPressed() while a mask is
        // only partly filled, so a picker relying on that signal alone would ignore the key here.
        QTest::keyClick(picker->searchBox(), Qt::Key_Enter);
        QCOMPARE(listed(*picker), (QStringList { "1", "2", "9" }));
        QVERIFY(!picker->searchBox()->hasFocus());
        QVERIFY(m_entry.calls.isEmpty());
    }

    void choice_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("Enter") << false;
        QTest::newRow("double click") << true;
    }

    // Both ways of choosing must end in the same calls. CASA leaves supplier 3 as the only row, so
    // the first row is the one chosen.
    void choice()
    {
        QFETCH(bool, doubleClick);
        auto picker = open();
        QTest::mouseClick(button(*picker, Picker::Fantasia), Qt::LeftButton);
        type(*picker, QStringLiteral("CASA"));
        QCOMPARE(listed(*picker), QStringList { "3" });
        GridView* grid = picker->grid();
        if (doubleClick) {
            // In the viewport's coordinates, where the mouse events below are sent. The cell is
            // the company name, not the code: a double click anywhere on the row should count.
            const QPoint at = grid->visualRect(grid->model()->index(0, 2)).center();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        } else {
            // Down moves the focus to the grid, and only there does Enter choose.
            QTest::keyClick(picker->searchBox(), Qt::Key_Down);
            QTest::keyClick(grid, Qt::Key_Return);
        }
        // The code first, then the entry reloads its supplier for it.
        QCOMPARE(m_entry.calls, (QStringList { "codfornec=3", "lookUp codfornec" }));
        // The dialog is hidden but still owned by the test, so its result can be read after it
        // closed.
        QCOMPARE(picker->result(), int(QDialog::Accepted));
        QVERIFY(!picker->isVisible());
    }

    // With no row there is no supplier to hand over, and both ways of choosing must do nothing
    // rather than pass on an empty code.
    void choiceOnEmptyList()
    {
        auto picker = open();
        type(*picker, QStringLiteral("ZZZ"));
        QCOMPARE(picker->counterLabel()->text(), QStringLiteral("QUANTIDADE: 00"));
        GridView* grid = picker->grid();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        // A fixed point near the top left, where the first row would be; there is no cell to ask
        // for its position.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        // Nothing handed over, no error, still open.
        QVERIFY(m_entry.calls.isEmpty());
        QVERIFY(picker->isVisible());
        // The next search and choice work as ever.
        type(*picker, QStringLiteral("BETA"));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        // Exactly two calls: the Enter and the double click on the empty list left nothing behind
        // to be delivered later.
        QCOMPARE(m_entry.calls, (QStringList { "codfornec=3", "lookUp codfornec" }));
    }

    void closeWithoutChoice_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc in the box") << "box";
        QTest::newRow("Esc in the grid") << "grid";
        QTest::newRow("Esc on a filter") << "filter";
        QTest::newRow("close button") << "button";
    }

    // Closes with four suppliers listed and the CNPJ mask partly filled. There is a row that could
    // be handed over by mistake, and the unfinished CNPJ must not hold up the close.
    void closeWithoutChoice()
    {
        QFETCH(QString, how);
        auto picker = open();
        QTest::mouseClick(button(*picker, Picker::Cnpj), Qt::LeftButton);
        type(*picker, QStringLiteral("12"));
        QCOMPARE(listed(*picker).size(), 4);
        if (how == QLatin1String("box")) {
            QTest::keyClick(picker->searchBox(), Qt::Key_Escape);
        } else if (how == QLatin1String("grid")) {
            picker->grid()->setFocus();
            QTest::keyClick(picker->grid(), Qt::Key_Escape);
        } else if (how == QLatin1String("filter")) {
            button(*picker, Picker::Fantasia)->setFocus();
            QTest::keyClick(button(*picker, Picker::Fantasia), Qt::Key_Escape);
        } else {
            QTest::mouseClick(picker->closeButton(), Qt::LeftButton);
        }
        QVERIFY(!picker->isVisible());
        // Rejected is 0, which is also the result of a dialog that has not finished, so the
        // visibility check above is what shows that it closed.
        QCOMPARE(picker->result(), int(QDialog::Rejected));
        QVERIFY(m_entry.calls.isEmpty());
    }
};

// Creates the application and runs the private slots. The class is declared in a source file, so
// its generated moc code has to be included below it.
QTEST_MAIN(TestPickers)
#include "tst_pickers.moc"
