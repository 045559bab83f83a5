// Grid model and edit-box binding over a Dataset, driven as a user would.
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "core/LoginState.h"
#include "data/Formats.h"
#include "widgets/DatasetModel.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QAccessible>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

using namespace lumaro;
using test::ScriptedPrompt;

namespace {

// A small form over the first row of contaspagar: a text box, an amount box and a date box.
struct Form
{
    QWidget window;
    QLineEdit* historico = new QLineEdit;
    QLineEdit* valor = new QLineEdit;
    DateBox* vencimento = new DateBox;
    QLineEdit* numnota = new QLineEdit;
    FieldBinder binder;

    explicit Form(Dataset& ds)
        : binder(&ds)
    {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : std::initializer_list<QWidget*>{historico, valor, vencimento, numnota})
            layout->addWidget(w);
        binder.bind(historico, QStringLiteral("historico"), LetterCase::Upper);
        binder.bind(valor, QStringLiteral("valor"), LetterCase::Normal, 0, Format::Money);
        binder.setMayBeNegative(valor); // the amounts below include a negative one
        binder.bind(vencimento, QStringLiteral("dtvencimento"));
        binder.bind(numnota, QStringLiteral("numnota"), LetterCase::Normal, 0, Format::Integer);
        binder.refresh();
        window.show();
        window.activateWindow();
    }
    bool ready()
    {
        return QTest::qWaitForWindowExposed(&window)
            && QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; });
    }
    // Enters the box with Tab from the box before it (the text is then selected) and types.
    void typeInto(QWidget* box, const QString& text)
    {
        QWidget* before = box == historico ? numnota : box->previousInFocusChain();
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box);
        QTest::keyClicks(box, text);
    }
    void leave(QWidget* box)
    {
        QTest::keyClick(box, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestBinding : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }

    void fixture()
    {
        db().execute(QStringLiteral("DELETE FROM contaspagar"));
        db().execute(QStringLiteral(
            "INSERT INTO contaspagar (tipo, historico, valor, dtvencimento, liberado, DocRecebido) VALUES "
            "('A', 'ALUGUEL', 1500.5, '2026-01-10', 'S', 'N'), ('B', 'ENERGIA', 320, NULL, 'N', 'S'), "
            "('A', 'ÁGUA', 99.9, '2026-02-01', 'N', 'N')"));
    }

    // The bills of the fixture, editable, in the order they were written.
    void openBills(Dataset& ds)
    {
        fixture();
        ds.setUpdateTable(QStringLiteral("contaspagar"), QStringLiteral("coddebito"));
        ds.open(QStringLiteral("SELECT * FROM contaspagar ORDER BY coddebito"));
    }

    QList<ColumnSpec> columns()
    {
        return {{QStringLiteral("Histórico"), QStringLiteral("historico"), 200},
                {QStringLiteral("Valor"), QStringLiteral("valor"), 90, Format::Money},
                {QStringLiteral("Vencimento"), QStringLiteral("dtvencimento"), 90, Format::Date}};
    }

private slots:
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("binding"));
        Session::setClock([] { return QDateTime(QDate(2026, 3, 17), QTime(9, 0)); });
    }

    // A dataset read a window at a time: the first window, then the next ones as the grid asks
    // for them (the rows follow the statement's order), and nothing more at the end.
    void windowedReading()
    {
        Connection::main().execute(QStringLiteral("DELETE FROM cadfunc"));
        Connection::main().execute(QStringLiteral(
            "INSERT INTO cadfunc (codfunc, nome) VALUES (1, 'ANA'), (2, 'BIA'), (3, 'CAIO'), (4, 'ANA'), (5, 'DANI'), "
            "(6, 'EVA'), (7, 'FABIO')"));
        Dataset ds;
        ds.setFetchWindow(3);
        // (No model tester here: it reads every row itself through fetchMore.)
        DatasetModel model(&ds, { { QStringLiteral("Nome"), QStringLiteral("nome") } });
        ds.open(QStringLiteral("SELECT codfunc, nome FROM cadfunc WHERE nome LIKE ? ORDER BY nome, codfunc"),
            { QStringLiteral("%") });
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(model.canFetchMore({}));
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 6);
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 7);
        QVERIFY(!model.canFetchMore({}));
        QStringList keys;
        for (int row = 0; row < ds.recordCount(); ++row)
            keys << ds.value(row, QStringLiteral("codfunc")).toString();
        QCOMPARE(keys, (QStringList { "1", "4", "2", "3", "5", "6", "7" }));

        // Exactly a window's worth: nothing more to read; a grid scrolled to the end reads the rest.
        ds.open(QStringLiteral("SELECT codfunc, nome FROM cadfunc WHERE codfunc <= ? ORDER BY codfunc"), { 3 });
        QCOMPARE(ds.recordCount(), 3);
        QVERIFY(!ds.canFetchMore());
        GridView grid;
        grid.setDatasetModel(&model);
        grid.resize(300, 80);
        grid.show();
        ds.open(QStringLiteral("SELECT codfunc, nome FROM cadfunc WHERE codfunc <= ? ORDER BY codfunc"), { 7 });
        for (int i = 0; i < 5 && ds.canFetchMore(); ++i) {
            grid.scrollToBottom();
            QApplication::processEvents();
        }
        QCOMPARE(ds.recordCount(), 7);
    }

    // Windows read after the last row (keyset): every row once, in the statement's order, with
    // ties, NULLs and collation-equal texts ("ANA", "ana", "Ána") in the ordering columns; a row
    // written before the last one read does not shift the next window (as an offset would). The
    // same from the largest down (NULL last), and over a list of two statements.
    void keysetWindows_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("parts");
        for (const bool descending : { false, true }) {
            for (const bool parts : { false, true }) {
                const QByteArray way = QByteArray(descending ? " desc" : "") + (parts ? " parts" : "");
                QTest::newRow("one" + way) << 1 << descending << parts;
                QTest::newRow("two" + way) << 2 << descending << parts;
                QTest::newRow("three" + way) << 3 << descending << parts;
                QTest::newRow("all in one" + way) << 50 << descending << parts;
            }
        }
    }

    void keysetWindows()
    {
        QFETCH(int, window);
        QFETCH(bool, descending);
        QFETCH(bool, parts);
        Connection& db = Connection::main();
        db.execute(QStringLiteral("DELETE FROM cadfunc"));
        db.execute(QStringLiteral(
            "INSERT INTO cadfunc (codfunc, nome, apelido) VALUES (1, 'ANA', 'B'), (2, NULL, 'Z'), (3, 'ana', NULL), "
            "(4, 'Ána', 'A'), (5, 'BIA', NULL), (16, NULL, NULL), (7, 'ANA', 'B'), (8, 'CAIO', 'C'), (9, 'ANA', NULL), "
            "(10, 'BIA', 'X'), (11, NULL, 'Z'), (12, 'ZECA', 'Z')"));
        const QString way = descending ? QStringLiteral(" DESC") : QString();
        const QString sql = QStringLiteral("SELECT codfunc, nome, apelido FROM cadfunc WHERE codfunc < ? ORDER BY nome%1, "
                                           "apelido%1, codfunc%1")
                                .arg(way);
        auto codes = [](const Dataset& ds) {
            QStringList list;
            for (int row = 0; row < ds.recordCount(); ++row)
                list << ds.value(row, QStringLiteral("codfunc")).toString();
            return list;
        };
        Dataset whole;
        whole.open(sql, { 100 });
        const QStringList expected = codes(whole);
        QCOMPARE(expected.size(), 12);

        Dataset ds;
        ds.setFetchWindow(window, { QStringLiteral("nome"), QStringLiteral("apelido"), QStringLiteral("codfunc") }, descending);
        if (parts) {
            // Odd and even codes, each its own statement.
            const QString part = QStringLiteral("SELECT codfunc, nome, apelido FROM cadfunc WHERE codfunc < ? AND mod(codfunc, 2) = %1");
            ds.setParts({ { part.arg(0), { 100 } }, { part.arg(1), { 100 } } });
            ds.open();
        } else {
            ds.open(sql, { 100 });
        }
        QCOMPARE(ds.recordCount(), std::min(window, 12));
        // A row that sorts before every one read so far arrives meanwhile: not read, nothing repeated.
        db.execute(QStringLiteral("INSERT INTO cadfunc (codfunc, nome) VALUES (%1, %2)")
                       .arg(descending ? QStringLiteral("99") : QStringLiteral("13"),
                           descending ? QStringLiteral("'ZZZ'") : QStringLiteral("NULL")));
        int reads = 0;
        while (ds.canFetchMore()) {
            ds.fetchMore();
            QVERIFY(++reads <= 12);
        }
        QCOMPARE(codes(ds), expected);
        ds.close();
        db.execute(QStringLiteral("DELETE FROM cadfunc WHERE codfunc IN (13, 99)"));
    }

    void modelFollowsTheDataset()
    {
        fixture();
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("contaspagar"), QStringLiteral("coddebito"));
        DatasetModel model(&ds, columns());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ds.open(QStringLiteral("SELECT * FROM contaspagar ORDER BY coddebito"));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Valor"));
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("1.500,50"));
        QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("10/01/2026"));
        QCOMPARE(model.index(1, 2).data().toString(), QString());
        QCOMPARE(model.index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));

        ds.setFilter(QStringLiteral("historico"), QStringLiteral("%agua%"));
        QCOMPARE(model.rowCount(), 1);
        ds.clearFilter();
        ds.append();
        ds.setValue(QStringLiteral("historico"), QStringLiteral("INTERNET"));
        ds.setValue(QStringLiteral("tipo"), QStringLiteral("A"));
        ds.post();
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.index(3, 0).data().toString(), QStringLiteral("INTERNET"));
        ds.edit();
        ds.setValue(QStringLiteral("valor"), 10);
        ds.post();
        QCOMPARE(model.index(3, 1).data().toString(), QStringLiteral("10,00"));
        ds.remove();
        QCOMPARE(model.rowCount(), 3);
        ds.close();
        QCOMPARE(model.rowCount(), 0);
    }

    void editBoxesFollowAndWriteTheRecord()
    {
        fixture();
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("contaspagar"), QStringLiteral("coddebito"));
        ds.open(QStringLiteral("SELECT * FROM contaspagar ORDER BY coddebito"));

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* historico = new QLineEdit;
        auto* valor = new QLineEdit;
        auto* vencimento = new DateBox;
        auto* liberado = new QCheckBox(QStringLiteral("Liberado"));
        auto* tipoA = new QRadioButton(QStringLiteral("A"));
        auto* tipoB = new QRadioButton(QStringLiteral("B"));
        auto* tipo = new QButtonGroup(&window);
        tipo->addButton(tipoA, 0);
        tipo->addButton(tipoB, 1);
        for (QWidget* w : std::initializer_list<QWidget*>{historico, valor, vencimento, liberado, tipoA, tipoB})
            layout->addWidget(w);
        FieldBinder binder(&ds);
        binder.bind(historico, QStringLiteral("historico"), LetterCase::Upper, 10);
        binder.bind(valor, QStringLiteral("valor"), LetterCase::Normal, 0, Format::Money);
        binder.setMayBeNegative(valor); // the amounts below include a negative one
        binder.bind(vencimento, QStringLiteral("dtvencimento"));
        binder.bind(liberado, QStringLiteral("liberado"));
        binder.bind(tipo, QStringLiteral("tipo"), {QStringLiteral("A"), QStringLiteral("B")});
        binder.refresh();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(historico->text(), QStringLiteral("ALUGUEL"));
        QCOMPARE(valor->text(), QStringLiteral("1.500,50"));
        QCOMPARE(vencimento->date(), QDate(2026, 1, 10));
        QVERIFY(liberado->isChecked());
        QVERIFY(tipoA->isChecked());

        ds.next();
        QCOMPARE(historico->text(), QStringLiteral("ENERGIA"));
        QVERIFY(vencimento->text().isEmpty()); // no date: shown empty, nothing made up
        QVERIFY(!vencimento->date().isValid());
        QVERIFY(!liberado->isChecked());
        QVERIFY(tipoB->isChecked());

        // Typing starts the edit; case and length are forced.
        historico->setFocus();
        historico->selectAll();
        QTest::keyClicks(historico, QStringLiteral("luz e forca!"));
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QCOMPARE(historico->text(), QStringLiteral("LUZ E FORC"));
        QCOMPARE(ds.asString(QStringLiteral("historico")), QStringLiteral("LUZ E FORC"));
        valor->setFocus();
        valor->selectAll();
        QTest::keyClicks(valor, QStringLiteral("1.234,56"));
        QCOMPARE(ds.asDouble(QStringLiteral("valor")), 1234.56);
        // Only the box and its label answer a click, not the whole row.
        QTest::mouseClick(liberado, Qt::LeftButton, {}, QPoint(6, liberado->height() / 2));
        QCOMPARE(ds.asString(QStringLiteral("liberado")), QStringLiteral("S"));
        QTest::mouseClick(tipoA, Qt::LeftButton, {}, QPoint(6, tipoA->height() / 2));
        QCOMPARE(ds.asString(QStringLiteral("tipo")), QStringLiteral("A"));
        ds.post();

        QSqlQuery q = db().run(QStringLiteral(
            "SELECT historico, valor, liberado, tipo FROM contaspagar WHERE historico LIKE 'LUZ%'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("LUZ E FORC"));
        QCOMPARE(q.value(1).toDouble(), 1234.56);
        QCOMPARE(q.value(2).toString(), QStringLiteral("S"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("A"));

        // Cancel puts the boxes back.
        historico->selectAll();
        QTest::keyClicks(historico, QStringLiteral("x"));
        ds.cancel();
        QCOMPARE(historico->text(), QStringLiteral("LUZ E FORC"));
    }

    // Dates typed with or without slashes; impossible ones refused with the focus kept in the box.
    void typedDates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("stored"); // invalid: refused, the record keeps 10/01/2026
        QTest::addColumn<bool>("empty"); // the box emptied: no date at all
        QTest::newRow("without slashes") << "01021980" << QDate(1980, 2, 1) << false;
        QTest::newRow("with slashes") << "01/02/1980" << QDate(1980, 2, 1) << false;
        QTest::newRow("short day and month") << "1/2/1980" << QDate(1980, 2, 1) << false;
        QTest::newRow("two-digit year") << "010280" << QDate(1980, 2, 1) << false;
        QTest::newRow("29/02 of a leap year") << "29022024" << QDate(2024, 2, 29) << false;
        QTest::newRow("29/02 of a common year") << "29/02/2023" << QDate() << false;
        QTest::newRow("31/04") << "31/04/2024" << QDate() << false;
        QTest::newRow("month 13") << "01132024" << QDate() << false;
        QTest::newRow("half typed") << "0102" << QDate() << false;
        QTest::newRow("empty") << "" << QDate() << true;
    }
    void typedDates()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, stored);
        QFETCH(bool, empty);
        Dataset ds;
        openBills(ds);
        Form form(ds);
        QVERIFY(form.ready());
        QCOMPARE(form.vencimento->text(), QStringLiteral("10/01/2026"));

        ScriptedPrompt prompt;
        const bool refused = !stored.isValid() && !empty;
        if (refused)
            prompt.ok(QStringLiteral("'%1' não é uma data válida").arg(typed));
        form.typeInto(form.vencimento, typed);
        if (typed.isEmpty())
            QTest::keyClick(form.vencimento, Qt::Key_Delete); // the selected date is cleared
        form.leave(form.vencimento);
        QCOMPARE(prompt.pending(), 0);

        if (refused) {
            QTRY_COMPARE(QApplication::focusWidget(), form.vencimento);
            QCOMPARE(ds.asDate(QStringLiteral("dtvencimento")), QDate(2026, 1, 10));
            // A save meets the same refusal.
            QVERIFY_THROWS_EXCEPTION(Error, form.binder.commitPending());
            return;
        }
        QCOMPARE(form.vencimento->text(), empty ? QString() : stored.toString(QStringLiteral("dd/MM/yyyy")));
        form.binder.commitPending();
        ds.post();
        const QVariant inTable = db().scalar(QStringLiteral("SELECT dtvencimento FROM contaspagar WHERE historico = 'ALUGUEL'"));
        if (empty)
            QVERIFY(inTable.isNull());
        else
            QCOMPARE(inTable.toDate(), stored);
    }

    // The calendar opens at the box's date, or at today's month when the box is empty; a date
    // picked there is the box's and the record's.
    void calendarOpensAtTheBoxDate()
    {
        Dataset ds;
        openBills(ds);
        Form form(ds);
        QVERIFY(form.ready());

        form.vencimento->showCalendar();
        QCalendarWidget* calendar = form.vencimento->calendar();
        QVERIFY(calendar && calendar->isVisible());
        QCOMPARE(calendar->yearShown(), 2026);
        QCOMPARE(calendar->monthShown(), 1);
        calendar->hide();

        ds.next(); // ENERGIA has no due date
        QVERIFY(form.vencimento->text().isEmpty());
        form.vencimento->showCalendar();
        QCOMPARE(calendar->yearShown(), 2026);
        QCOMPARE(calendar->monthShown(), 3); // today, from the session's clock
        calendar->setSelectedDate(QDate(2026, 3, 20));
        emit calendar->clicked(QDate(2026, 3, 20));
        QVERIFY(!calendar->isVisible());
        QCOMPARE(form.vencimento->text(), QStringLiteral("20/03/2026"));
        QCOMPARE(ds.asDate(QStringLiteral("dtvencimento")), QDate(2026, 3, 20));
    }

    // Amounts the Brazilian way, through the box and the data layer's one rule.
    void typedAmounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored"); // invalid: refused
        QTest::newRow("thousands and cents") << "1.234,56" << QVariant(1234.56);
        QTest::newRow("cents only") << "1234,56" << QVariant(1234.56);
        QTest::newRow("below one") << "0,5" << QVariant(0.5);
        QTest::newRow("point as thousands") << "1.234" << QVariant(1234.0);
        QTest::newRow("negative") << "-12,3" << QVariant(-12.3);
        QTest::newRow("empty is no amount") << "" << QVariant(QMetaType::fromType<double>());
        QTest::newRow("letters") << "abc" << QVariant();
        QTest::newRow("two commas") << "1,2,3" << QVariant();
        QTest::newRow("point as decimal") << "2.5" << QVariant();
        QTest::newRow("lone sign") << "-" << QVariant();
    }
    void typedAmounts()
    {
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        Dataset ds;
        openBills(ds);
        Form form(ds);
        QVERIFY(form.ready());

        ScriptedPrompt prompt; // nothing may be said while typing
        form.typeInto(form.valor, typed);
        if (typed.isEmpty())
            QTest::keyClick(form.valor, Qt::Key_Delete);
        QCOMPARE(prompt.shown().size(), 0);
        if (!stored.isValid())
            prompt.ok(QStringLiteral("'%1' não é um valor válido para o campo 'valor'.").arg(typed));
        form.leave(form.valor);
        QCOMPARE(prompt.pending(), 0);

        if (!stored.isValid()) {
            QTRY_COMPARE(QApplication::focusWidget(), form.valor);
            QCOMPARE(form.valor->text(), typed); // kept as typed, to be mended
            // The record may hold what was a number on the way ("1,2" of "1,2,3"), but no save
            // goes past the refused text, and nothing reaches the table.
            QVERIFY_THROWS_EXCEPTION(DatasetError, form.binder.commitPending());
            ds.cancel();
            QCOMPARE(db().scalar(QStringLiteral("SELECT valor FROM contaspagar WHERE historico = 'ALUGUEL'")).toDouble(),
                1500.5);
            return;
        }
        form.binder.commitPending();
        ds.post();
        const QVariant inTable = db().scalar(QStringLiteral("SELECT valor FROM contaspagar WHERE historico = 'ALUGUEL'"));
        QCOMPARE(inTable.isNull(), stored.isNull());
        if (!stored.isNull()) {
            QCOMPARE(inTable.toDouble(), stored.toDouble());
            QCOMPARE(form.valor->text(), formatMoney(stored.toDouble())); // shown again in its format
        }
    }

    // Boxes of money and of percentages, named by their captions: what their rule refuses is
    // said when the box is left, never reaches the record (neither rounded, nor as nothing or 0)
    // and stops a save; what it takes is shown again in the box's format.
    void moneyAndPercentBoxes_data()
    {
        QTest::addColumn<QString>("box"); // valor, juros (may be negative), percentual
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // empty: refused
        QTest::addColumn<QString>("message");
        QTest::newRow("three decimals") << "valor" << "10,555" << ""
                                        << "'10,555' não é um valor válido para o campo \"Valor\". Digite no máximo "
                                           "duas casas decimais.";
        QTest::newRow("negative amount") << "valor" << "-150,00" << ""
                                         << "'-150,00' não é um valor válido para o campo \"Valor\". O valor não "
                                            "pode ser negativo.";
        QTest::newRow("letters") << "valor" << "abc" << ""
                                 << "'abc' não é um valor válido para o campo \"Valor\".";
        QTest::newRow("cents") << "valor" << "10,55" << "10,55" << "";
        QTest::newRow("negative where allowed") << "juros" << "-2,50" << "-2,50" << "";
        QTest::newRow("percentage 2.500") << "percentual" << "2.500" << ""
                                          << "'2.500' não é um valor válido para o campo \"Percentual Comissão\". O "
                                             "percentual deve estar entre 0 e 100.";
        QTest::newRow("percentage with four decimals") << "percentual" << "7,1234" << "7,1234" << "";
        QTest::newRow("percentage 7,5") << "percentual" << "7,5" << "7,50" << "";
    }
    void moneyAndPercentBoxes()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        fixture();
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("contaspagar"), QStringLiteral("coddebito"));
        ds.open(QStringLiteral("SELECT coddebito, valor, vljuros, PercComissao FROM contaspagar WHERE historico = 'ALUGUEL'"));
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        FieldBinder binder(&ds);
        QHash<QString, QLineEdit*> boxes;
        const struct
        {
            const char* name;
            const char* caption;
            const char* field;
            Format format;
        } kinds[] = { { "valor", "Valor:", "valor", Format::Money }, { "juros", "Juros:", "vljuros", Format::Money },
            { "percentual", "Percentual Comissão", "PercComissao", Format::Percent } };
        for (const auto& kind : kinds) {
            auto* edit = new QLineEdit;
            edit->setAccessibleName(QString::fromUtf8(kind.caption));
            layout->addWidget(edit);
            binder.bind(edit, QString::fromLatin1(kind.field), LetterCase::Normal, 0, kind.format);
            boxes.insert(QLatin1String(kind.name), edit);
        }
        binder.setMayBeNegative(boxes.value(QStringLiteral("juros")));
        binder.refresh();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }));
        QLineEdit* edit = boxes.value(box);
        const QString field = binder.fieldOf(edit);
        const QVariant before = ds.value(field);

        ScriptedPrompt prompt;
        edit->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return edit->hasFocus(); }));
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        if (!message.isEmpty())
            prompt.ok(message);
        boxes.value(box == QLatin1String("valor") ? QStringLiteral("juros") : QStringLiteral("valor"))->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(prompt.pending(), 0);
        if (message.isEmpty()) {
            QCOMPARE(prompt.shown().size(), 0);
            QCOMPARE(edit->text(), shown);
            binder.commitPending();
            ds.post();
            QCOMPARE(db().scalar(QStringLiteral("SELECT %1 FROM contaspagar WHERE historico = 'ALUGUEL'").arg(field)).toDouble(),
                *(box == QLatin1String("percentual") ? parsePercent(typed) : parseMoney(typed, Sign::MayBeNegative)));
            return;
        }
        QCOMPARE(prompt.last().text, message);
        QCOMPARE(edit->text(), typed); // kept as typed, to be mended
        QVERIFY_THROWS_EXCEPTION(DatasetError, binder.commitPending());
        // What was on its way to the refused text ("10,55" of "10,555") is not taken for it.
        if (ds.isEditing())
            ds.cancel();
        QCOMPARE(ds.value(field), before);
    }

    // A whole-number box takes digits and a sign only; a text set by a program that is not a
    // number is refused like a typed one.
    void wholeNumbers()
    {
        Dataset ds;
        openBills(ds);
        Form form(ds);
        QVERIFY(form.ready());
        form.typeInto(form.numnota, QStringLiteral("12a3,4"));
        QCOMPARE(form.numnota->text(), QStringLiteral("1234"));
        QCOMPARE(ds.asInt(QStringLiteral("numnota")), 1234);
        form.numnota->setText(QStringLiteral("A"));
        QVERIFY_THROWS_EXCEPTION(DatasetError, form.binder.commitPending());
        QCOMPARE(ds.asInt(QStringLiteral("numnota")), 1234);
    }

    // Text put into a box by a program or a screen reader reaches the record like typing.
    void textSetThroughAccessibility()
    {
        Dataset ds;
        openBills(ds);
        Form form(ds);
        QVERIFY(form.ready());
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(form.historico);
        QVERIFY(box);
        box->setText(QAccessible::Value, QStringLiteral("pelo leitor"));
        QCOMPARE(form.historico->text(), QStringLiteral("PELO LEITOR")); // the box's case rule applies
        QCOMPARE(ds.asString(QStringLiteral("historico")), QStringLiteral("PELO LEITOR"));
        QAccessible::queryAccessibleInterface(form.valor)->setText(QAccessible::Value, QStringLiteral("2.000,10"));
        QCOMPARE(ds.asDouble(QStringLiteral("valor")), 2000.10);
        ds.post();
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM contaspagar WHERE historico = 'PELO LEITOR' AND valor = 2000.1"))
                     .toInt(),
            1);
    }

    void gridSelectionAndCurrentRowMoveTogether()
    {
        fixture();
        Dataset ds;
        ds.open(QStringLiteral("SELECT * FROM contaspagar ORDER BY coddebito"));
        DatasetModel model(&ds, columns());
        GridView grid;
        grid.setDatasetModel(&model);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCOMPARE(grid.currentIndex().row(), 0);
        ds.setCurrentRow(2);
        QCOMPARE(grid.currentIndex().row(), 2);
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_Up);
        QCOMPARE(ds.currentRow(), 1);
        int chosen = -1;
        connect(&grid, &GridView::chosen, this, [&](int row) { chosen = row; });
        QTest::keyClick(&grid, Qt::Key_Return);
        QCOMPARE(chosen, 1);
    }
};

QTEST_MAIN(TestBinding)
#include "tst_binding.moc"
