// The order entry window: adding, editing and deleting orders with keys and buttons, the filter by
// customer or collection, and the printed list of orders (compared as page text).
#include "ScriptedPrompt.h"
#include "TestDb.h"
#include "Widgets.h"

#include "core/LoginState.h"
#include "core/Platform.h"
#include "core/SchemaUpgrade.h"
#include "core/Settings.h"
#include "data/Dataset.h"
#include "printing/TextReport.h"
#include "purchasing/TfrmLancPedidos.h"
#include "reports/ReportPreview.h"
#include "widgets/GridView.h"

#include "widgets/DateBox.h"
#include "widgets/TfrmModelo.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QApplication>
#include <QTest>
#include <cmath>

using namespace lumaro;
using lumaro::test::child;
using test::ScriptedPrompt;

namespace {

// The clock the tests run on. It is the date a new order gets, and header() spells the same moment
// out as "15/03/2024 09:05:07", so the two have to change together.
const QDateTime kNow(QDate(2024, 3, 15), QTime(9, 5, 7));

// Reads the text the model gives for display, so a comparison checks the number format as well as
// the value. Rows the model has not read yet are not in the result.
QStringList gridColumn(TfrmLancPedidos& form, int column)
{
    QStringList values;
    QAbstractItemModel* model = form.grid()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        values << model->index(row, column).data().toString();
    return values;
}

// Browse: Novo, Editar, Excluir, Imprimir, Sair enabled; edit: only Salvar and Cancelar.
bool buttonsAre(QWidget& form, bool browse)
{
    // A mixed state, such as Salvar enabled while Novo still is, gives false for either value of
    // browse. A true result therefore vouches for seven buttons, not one.
    for (const char* name : { "btnNovo", "btnEditar", "btnExcluir", "btnImprimir", "btnSair" })
        if (child<QPushButton>(form, name)->isEnabled() != browse)
            return false;
    return child<QPushButton>(form, "btnSalvar")->isEnabled() == !browse
        && child<QPushButton>(form, "btnCancelar")->isEnabled() == !browse;
}

// Shows the window and makes it the active one, so the focus moves between its boxes.
bool showActive(QWidget& form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

QString frontTab(TfrmLancPedidos& form)
{
    return form.pages()->tabText(form.pages()->currentIndex());
}

// Cuts trailing spaces alone. QString::trimmed() would also take the leading ones, and with them
// the column positions that the page comparisons rest on.
QString rtrim(const QString& s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

// {column, text} pairs on one dump line, later ones over earlier ones; a negative column -n: text
// centred on n. The report prints without accents.
QString compose(std::initializer_list<std::pair<int, QString>> parts)
{
    // Columns count from 1, as on the printed page, so a text at column c starts at index c - 1 of
    // the line.
    QString line;
    for (auto [column, text] : parts) {
        // Centres on column n; when the length is even the text sits half a column to the left.
        // The 30 letters of "Lançamento de Pedidos - MATRIZ" at -48 give floor(48 - 0.5 - 15) + 1
        // = 33, so they fill columns 33 to 62.
        if (column < 0)
            column = int(std::floor(-column - 0.5 - text.size() / 2.0)) + 1;
        // The last column the text takes, which is also the length the line needs before the
        // replacement below can overwrite in place. FATURAMENTO at column 10 has 11 letters and
        // ends at 20.
        const int end = column - 1 + int(text.size());
        if (line.size() < end)
            line += QString(end - line.size(), QLatin1Char(' '));
        // Overwrites instead of inserting, so overlapping parts keep their own columns. LANÇAMENTO
        // fills 1 to 10 and FATURAMENTO starts at 10, which leaves "LANÇAMENTFATURAMENTO" once
        // both are placed.
        line.replace(column - 1, text.size(), text);
    }
    return TextReport::plainLetters(rtrim(line));
}

// Right-aligns a text for compose() so that its last letter falls on the column. "Página: 1 de 1"
// has 14 letters, so with column 96 it starts at 96 - 14 + 1 = 83.
std::pair<int, QString> ending(int column, const QString& text)
{
    return { column - int(text.size()) + 1, text };
}

// The text of one page, counted from 1, in the form compose() builds. Blank lines at the foot of
// the page are dropped, but those between printed lines stay, so an index plus one is still the
// line's number on the page.
QStringList dump(const TextReport& report, int page)
{
    QStringList lines;
    for (const QString& l : report.pageText(page))
        lines << rtrim(l);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The five lines at the top of a page, which is why the page tests compare mid(0, 5). The
// collection may be given with or without accents: compose() turns "VERÃO 2025" into the
// unaccented letters the report prints.
QStringList header(int page, int pages, const QString& colecao)
{
    return {
        compose({ { -48, QStringLiteral("Lançamento de Pedidos - MATRIZ") },
            ending(96, QStringLiteral("Página: %1 de %2").arg(page).arg(pages)) }),
        compose({ { -48, QStringLiteral("COLEÇÃO: ") + colecao },
            ending(96, QStringLiteral("Impresso em: 15/03/2024 09:05:07")) }),
        compose({ ending(96, QStringLiteral("Impresso por: MARIA")) }),
        compose({ { 1, QStringLiteral("LANÇAMENTO") }, { 10, QStringLiteral("FATURAMENTO") },
            { 22, QStringLiteral("PEDIDO") }, { 30, QStringLiteral("CLIENTE") }, { 60, QStringLiteral("CIDADE") } }),
        QString(96, QLatin1Char('-')),
    };
}

// One order takes three lines: two of data and a rule. The values start on the colon of their
// label, so "PEÇAS: " at column 1 with "10,00" at column 6 reads "PEÇAS10,00" before the accents
// go. The page arithmetic in the long list test depends on this height of three.
QStringList orderLines(const char* numped, const char* fat, const char* pedido, const char* cliente, const char* cidade,
    const char* pecas, const char* valor, const char* desconto, const char* comiss)
{
    return {
        compose({ { 1, QString::fromUtf8(numped) }, { 10, QString::fromUtf8(fat) }, { 22, QString::fromUtf8(pedido) },
            { 30, QString::fromUtf8(cliente) }, { 60, QString::fromUtf8(cidade) } }),
        compose({ { 1, QStringLiteral("PEÇAS: ") }, { 6, QString::fromUtf8(pecas) }, { 12, QStringLiteral("VALOR: ") },
            { 17, QString::fromUtf8(valor) }, { 26, QStringLiteral("DESCONTO: ") }, { 34, QString::fromUtf8(desconto) },
            { 60, QStringLiteral("COMISSÃO: ") }, { 68, QString::fromUtf8(comiss) } }),
        QString(96, QLatin1Char('-')),
    };
}

// The three closing lines of the report. The amounts are passed as already formatted text and end
// at column 96, whatever their length.
QStringList totals(const char* count, const char* valor, const char* pecas, const char* media)
{
    return {
        compose({ { 1, QStringLiteral("Total de Registros: ") + QLatin1String(count) },
            { 65, QStringLiteral("Valor Total......: ") }, ending(96, QString::fromUtf8(valor)) }),
        compose({ { 65, QStringLiteral("Total de Peças...: ") }, ending(96, QString::fromUtf8(pecas)) }),
        compose({ { 65, QStringLiteral("Média de Comissão: ") }, ending(96, QString::fromUtf8(media)) }),
    };
}

// Catches the preview: keeps a copy of what each print showed.
struct PreviewCatcher
{
    QList<QList<QStringList>> reports; // report -> page -> lines
    // Filled together with reports, so the same index in both belongs to the same print.
    QStringList titles;
    PreviewCatcher()
    {
        // The presenter replaces the preview for the whole program, not for one form. It gets the
        // report by reference, so the page texts are copied out during the call. It also holds
        // this object's address, which means the catcher has to stay where it was created for as
        // long as it is set.
        setPreviewPresenter([this](TextReport& report, QWidget*) {
            QList<QStringList> pages;
            for (int p = 1; p <= report.pageCount(); ++p)
                pages << dump(report, p);
            reports << pages;
            titles << report.title();
        });
    }
    // Takes the presenter away again, since it would otherwise point at a destroyed catcher when a
    // later test prints.
    ~PreviewCatcher() { setPreviewPresenter({}); }
};

} // namespace

// Drives the real window with keys and mouse clicks, then checks the outcome in three places: the
// table through the main connection, the grid's model, and the pages caught from the preview. A
// test builds its own window and its own scripted answers. The login, the clock and the database
// are shared and set up once, while the orders are wiped before each run.
class TestOrders : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }
    // Counts the rows in the table, not those in the grid, so a refused save shows as no change
    // even while the window still holds the typed order.
    int count() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM pedidocompra")).toInt(); }

    // The values are chosen to tell the filters and totals apart. Two customers contain LOJA, two
    // collections contain VERAO and two contain 2024, but these are three different pairs. The
    // commissions 5, 3 and 10 average 6, while the two VERAO orders alone would average 7.5.
    // Changing a row changes the expectations of several tests.
    void insertSample()
    {
        db().execute(QStringLiteral(
            "INSERT INTO pedidocompra (numped, numpedido, faturamento, cliente, cidade, pecas, valor, desconto, "
            "comiss, "
            "trimeste, dtpedido) VALUES "
            "(1, 7, 'FAT A', 'LOJA AZUL', 'SAO PAULO', 10, 1234.5, '30 DIAS', 5, 'VERAO 2024', '2024-03-01'),"
            "(2, 1234, 'FAT B', 'BOUTIQUE ROSA', 'CURITIBA', 2.5, 100, NULL, 3, 'INVERNO 2024', '2024-03-02'),"
            "(3, 15, 'FAT C', 'LOJA VERDE', 'RIO', 4, 50.25, 'A VISTA', 10, 'VERAO 2025', '2024-03-03')"));
    }

private slots:
    // The database has to exist before the schema upgrade can run on its connection. The branch
    // name set here is the MATRIZ in the window title and the report header, and the user name is
    // the one after "Impresso por".
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("orders"));
        runSchemaUpgrade(Connection::main());
        Session::setClock([] { return kNow; });
        Session::login().userName = QStringLiteral("MARIA");
        Session::login().branchName = QStringLiteral("MATRIZ");
    }
    // Qt Test calls this before each test function, and for a data-driven one before each row, so
    // no row sees the orders of the one before it.
    void init() { db().execute(QStringLiteral("DELETE FROM pedidocompra")); }

    void addEditAndDeleteAnOrder()
    {
        // Declared before the window and therefore destroyed after it, so the scripted answers
        // outlive the form that asks the questions. The other tests keep the same order.
        ScriptedPrompt prompt;
        TfrmLancPedidos form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Lançamento de Pedidos - MATRIZ"));
        QCOMPARE(frontTab(form), QStringLiteral("Listagem"));
        QVERIFY(buttonsAre(form, true));

        // Novo: today's date; saving without the required boxes is refused and marks them.
        QTest::keyClick(&form, Qt::Key_F1);
        QCOMPARE(frontTab(form), QStringLiteral("Detalhes"));
        QVERIFY(buttonsAre(form, false));
        QCOMPARE(child<DateBox>(form, "edtDtPedido")->date(), kNow.date());
        QTest::keyClicks(child<QLineEdit>(form, "edtCliente"), QStringLiteral("loja azul"));
        QTest::keyClicks(child<QLineEdit>(form, "edtPedido"), QStringLiteral("7"));
        // An answer is queued before the key that raises the message, because the message is dealt
        // with while the key click is still being processed. The later check that nothing is
        // pending proves the message really appeared.
        prompt.ok(QStringLiteral("Informações pendentes"));
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(prompt.last().title, QStringLiteral("Lançamento de Pedido"));
        QCOMPARE(prompt.last().icon, Prompt::Icon::Information);
        QCOMPARE(form.list()->state(), Dataset::State::Insert);
        QCOMPARE(count(), 0);
        // Pedido already holds "7", yet it is expected in the pending colour too: a refused save
        // marks the whole set of required boxes, not just the empty ones.
        for (QLineEdit* box : form.requiredBoxes())
            QCOMPARE(box->palette().color(QPalette::Base), TfrmLancPedidos::pendingColor());
        QTest::keyClick(&form, Qt::Key_Escape); // Sair is disabled while editing
        QVERIFY(form.isVisible());
        QTest::keyClick(&form, Qt::Key_F1); // so is Novo
        // Had F1 begun another order, the box would have been emptied. The text was typed in small
        // letters, so this also shows that the box turns them into capitals.
        QCOMPARE(child<QLineEdit>(form, "edtCliente")->text(), QStringLiteral("LOJA AZUL"));

        QTest::keyClicks(child<QLineEdit>(form, "edtPecas"), QStringLiteral("10"));
        QTest::keyClicks(child<QLineEdit>(form, "edtValor"), QStringLiteral("1234,50"));
        QTest::keyClicks(child<QLineEdit>(form, "edtComissao"), QStringLiteral("5"));
        QTest::keyClicks(child<QLineEdit>(form, "edtColecao"), QStringLiteral("verao 2024"));
        QTest::mouseClick(child<QPushButton>(form, "btnSalvar"), Qt::LeftButton);
        QCOMPARE(prompt.pending(), 0);
        QVERIFY(buttonsAre(form, true));
        QCOMPARE(frontTab(form), QStringLiteral("Listagem"));
        QSqlQuery q = db().run(QStringLiteral(
            "SELECT numped, numpedido, cliente, pecas, valor, comiss, trimeste, dtpedido FROM pedidocompra"));
        QVERIFY(q.next());
        // The number is read back, not assumed to be 1: deleting the rows between tests does not
        // set the server's numbering back.
        const QString numped = q.value(0).toString();
        QCOMPARE(q.value(1).toLongLong(), 7);
        QCOMPARE(q.value(2).toString(), QStringLiteral("LOJA AZUL"));
        QCOMPARE(q.value(3).toDouble(), 10.0);
        QCOMPARE(q.value(4).toDouble(), 1234.5);
        QCOMPARE(q.value(5).toDouble(), 5.0);
        QCOMPARE(q.value(6).toString(), QStringLiteral("VERAO 2024"));
        QCOMPARE(q.value(7).toDate(), kNow.date());
        // The list is read again: the entry number the server gave shows.
        QCOMPARE(gridColumn(form, 0), QStringList { numped });
        QCOMPARE(gridColumn(form, 6), QStringList { QStringLiteral("1.234,50") });
        test::saveScreenshot(form, QStringLiteral("lanc-pedidos-lista"));

        // Editar (double-click on the row); the boxes are back to normal; Cancelar drops the change.
        const QPoint cell = form.grid()->visualRect(form.grid()->model()->index(0, 1)).center();
        // The clicks go to the viewport because an item view receives its mouse events there, and
        // visualRect() is given in the viewport's coordinates.
        QTest::mouseClick(form.grid()->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(form.grid()->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(form.list()->state(), Dataset::State::Edit);
        for (QLineEdit* box : form.requiredBoxes())
            QVERIFY(box->palette().color(QPalette::Base) != TfrmLancPedidos::pendingColor());
        QCOMPARE(child<QLabel>(form, "lblNumPed")->text(), numped);
        QTest::keyClicks(child<QLineEdit>(form, "edtCidade"), QStringLiteral("santos"));
        test::saveScreenshot(form, QStringLiteral("lanc-pedidos-detalhes"));
        QTest::keyClick(&form, Qt::Key_F6);
        QVERIFY(buttonsAre(form, true));
        // The first save left the city unfilled and it was stored as NULL, so NULL here means that
        // F6 let nothing of "santos" through.
        QVERIFY(db().scalar(QStringLiteral("SELECT cidade FROM pedidocompra")).isNull());

        // F2 and the Salvar button write the change at once.
        QTest::keyClick(&form, Qt::Key_F2);
        QTest::keyClicks(child<QLineEdit>(form, "edtCidade"), QStringLiteral("santos"));
        QTest::mouseClick(child<QPushButton>(form, "btnSalvar"), Qt::LeftButton);
        QCOMPARE(db().scalar(QStringLiteral("SELECT cidade FROM pedidocompra")).toString(), QStringLiteral("SANTOS"));

        // Excluir asks first.
        prompt.no(QStringLiteral("Excluir Registro?"));
        QTest::keyClick(&form, Qt::Key_F8);
        QCOMPARE(prompt.last().title, QStringLiteral("Lançamento de Pedido"));
        QCOMPARE(count(), 1);
        prompt.yes(QStringLiteral("Excluir Registro?"));
        QTest::mouseClick(child<QPushButton>(form, "btnExcluir"), Qt::LeftButton);
        QCOMPARE(count(), 0);
        QCOMPARE(form.grid()->model()->rowCount(), 0);
        QCOMPARE(prompt.pending(), 0);
    }

    // Amounts and numbers typed the wrong way are refused at Save, naming the box; nothing is
    // stored, and the edit stays open to be mended. "1.234" in Valor is one thousand and more.
    void typedValuesAreRefusedAtSave_data()
    {
        // The third column is the field's name as the message shows it, which is not the object
        // name of the box.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::newRow("letters in Valor") << "edtValor" << "abc" << "Valor";
        QTest::newRow("letter in Pedido") << "edtPedido" << "A" << "Pedido";
        // The comma is the decimal sign, so "2.5" is refused, whereas the "1.234" typed in Valor
        // by the same test is accepted as 1234.
        QTest::newRow("decimal point in Comissão") << "edtComissao" << "2.5" << "Comissão";
    }
    void typedValuesAreRefusedAtSave()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        ScriptedPrompt prompt;
        TfrmLancPedidos form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClick(&form, Qt::Key_F1);
        // The required boxes first get good values, so the one overwritten below is the sole
        // reason for the refusal. The customer stays empty, and the save at the end still
        // succeeds: it is not a required box.
        QTest::keyClicks(child<QLineEdit>(form, "edtPedido"), QStringLiteral("7"));
        QTest::keyClicks(child<QLineEdit>(form, "edtPecas"), QStringLiteral("3"));
        QTest::keyClicks(child<QLineEdit>(form, "edtValor"), QStringLiteral("1.234"));
        QTest::keyClicks(child<QLineEdit>(form, "edtComissao"), QStringLiteral("5,5"));
        // The wrong text arrives as a screen reader or a paste would put it (the box of
        // whole numbers takes no letter from the keyboard).
        child<QLineEdit>(form, qPrintable(box))->setText(typed);
        prompt.ok(QStringLiteral("'%1' não é um valor válido para o campo \"%2\".").arg(typed, field));
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(count(), 0);
        QCOMPARE(form.list()->state(), Dataset::State::Insert);
        // The refusal also moves the focus to the box it names, so the user can correct it at
        // once.
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(form, qPrintable(box)));

        // Mended, the order is saved with the amounts read the Brazilian way.
        child<QLineEdit>(form, qPrintable(box))->setText(box == QLatin1String("edtPedido") ? QStringLiteral("7")
                                                         : box == QLatin1String("edtValor") ? QStringLiteral("1.234")
                                                                                            : QStringLiteral("5,5"));
        // No answer is queued for this second save, so it has to go through without a message.
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(prompt.pending(), 0);
        QSqlQuery q = db().run(QStringLiteral("SELECT numpedido, valor, comiss, pecas FROM pedidocompra"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), 7);
        QCOMPARE(q.value(1).toDouble(), 1234.0);
        QCOMPARE(q.value(2).toDouble(), 5.5);
        QCOMPARE(q.value(3).toDouble(), 3.0);
    }

    // After "Informações pendentes" the required boxes stay aqua while the focus moves (the edit
    // highlight repaints every box) until they are filled; blanks are no value.
    void requiredBoxesStayMarkedUntilFilled()
    {
        ScriptedPrompt prompt;
        TfrmLancPedidos form;
        // An active window is needed here, not merely a visible one, because the test follows the
        // keyboard focus from box to box.
        QVERIFY(showActive(form));
        QTest::keyClick(&form, Qt::Key_F1);
        QTest::keyClicks(child<QLineEdit>(form, "edtPedido"), QStringLiteral("7"));
        QTest::keyClicks(child<QLineEdit>(form, "edtValor"), QStringLiteral("10"));
        QTest::keyClicks(child<QLineEdit>(form, "edtComissao"), QStringLiteral("5"));
        auto* pecas = child<QLineEdit>(form, "edtPecas");
        QTest::keyClicks(pecas, QStringLiteral("  "));
        prompt.ok(QStringLiteral("Informações pendentes"));
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(count(), 0);
        QCOMPARE(form.list()->state(), Dataset::State::Insert);

        // Counts the required boxes that show the pending colour at the moment of the call.
        auto marked = [&form] {
            int n = 0;
            for (QLineEdit* box : form.requiredBoxes())
                n += box->palette().color(QPalette::Base) == TfrmLancPedidos::pendingColor() ? 1 : 0;
            return n;
        };
        // edtCliente is not a required box. Going through it checks that the marks also survive
        // when the focus leaves the required ones. The focus may change a little after setFocus(),
        // hence the comparison that retries.
        for (const char* name : { "edtCliente", "edtPedido", "edtPecas" }) {
            child<QLineEdit>(form, name)->setFocus();
            QTRY_COMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
            // Four, although three of the boxes are filled: the marks stay on the whole set until
            // the last gap is closed.
            QCOMPARE(marked(), 4);
        }
        // The selection makes the typed "3" replace the two blanks instead of joining them.
        pecas->selectAll();
        QTest::keyClicks(pecas, QStringLiteral("3"));
        // The marks go as soon as the last box has a value, before another save is tried. The box
        // being typed in then shows the colour of the focused box, not the plain one.
        QCOMPARE(marked(), 0);
        QCOMPARE(pecas->palette().color(QPalette::Base), TfrmModelo::focusedEditColor());
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(db().scalar(QStringLiteral("SELECT pecas FROM pedidocompra")).toDouble(), 3.0);
    }

    // Closing the window (its close box) with a changed order asks first: Yes saves it with the
    // checks of Salvar and keeps the window open when they refuse it, No drops it. An untouched
    // new order, today's date included, goes without a question.
    void closingWithAnOrderInEditing_data()
    {
        QTest::addColumn<int>("startKey");
        QTest::addColumn<QString>("pedido"); // typed; empty: untouched
        QTest::addColumn<int>("answer"); // to the question; 0: no question
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("saved");
        // The buttons travel as int because the answer column uses 0 for "no question", which
        // works as long as neither button has the value 0.
        const int yes = int(Prompt::Button::Yes);
        const int no = int(Prompt::Button::No);
        QTest::newRow("untouched, Novo") << int(Qt::Key_F1) << "" << 0 << true << 0;
        // With no order to edit, Editar starts a new one. That is why the test expects the Insert
        // state for both start keys.
        QTest::newRow("untouched, Editar on the empty list") << int(Qt::Key_F2) << "" << 0 << true << 0;
        QTest::newRow("changed, dropped") << int(Qt::Key_F1) << "7" << no << true << 0;
        QTest::newRow("changed, saved") << int(Qt::Key_F1) << "7" << yes << true << 1;
        // Pedido is empty here, but the order still counts as changed, since the test types a
        // customer whenever it expects a question. Without the required values, the Yes leads to a
        // refused save.
        QTest::newRow("changed, save refused") << int(Qt::Key_F1) << "" << yes << false << 0;
    }
    void closingWithAnOrderInEditing()
    {
        QFETCH(int, startKey);
        QFETCH(QString, pedido);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(int, saved);
        ScriptedPrompt prompt;
        TfrmLancPedidos form;
        QVERIFY(showActive(form));
        QTest::keyClick(&form, Qt::Key(startKey));
        QCOMPARE(form.list()->state(), Dataset::State::Insert);
        QCOMPARE(child<DateBox>(form, "edtDtPedido")->date(), kNow.date());
        if (answer != 0) {
            QTest::keyClicks(child<QLineEdit>(form, "edtCliente"), QStringLiteral("LOJA"));
            QTest::keyClicks(child<QLineEdit>(form, "edtPedido"), pedido);
            // For the row that is to be saved, the remaining required boxes are filled too, so the
            // checks of Salvar let it pass.
            if (saved) {
                QTest::keyClicks(child<QLineEdit>(form, "edtPecas"), QStringLiteral("1"));
                QTest::keyClicks(child<QLineEdit>(form, "edtValor"), QStringLiteral("10"));
                QTest::keyClicks(child<QLineEdit>(form, "edtComissao"), QStringLiteral("5"));
            }
            // The answers are queued in the order the messages come: first the question about the
            // unsaved order, then, if Yes leads to a refused save, the notice about the required
            // boxes.
            prompt.answer(Prompt::Button(answer), QStringLiteral("O pedido em edição não foi salvo."));
            if (!closes)
                prompt.ok(QStringLiteral("Informações pendentes"));
        }
        // QWidget::close() returns false when the window refuses to close, which is how the
        // refused save shows.
        QCOMPARE(form.close(), closes);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(form.isVisible(), !closes);
        // The first message is taken, not the last, because the refused save adds a second one
        // after the question.
        if (answer != 0)
            QCOMPARE(prompt.shown().first().title, QStringLiteral("Lançamento de Pedido"));
        QCOMPARE(count(), saved);
        if (!closes)
            QCOMPARE(form.list()->state(), Dataset::State::Insert);
    }

    // Excluir with no order listed has nothing to delete: no question, no error.
    void deleteWithNoOrderListed()
    {
        ScriptedPrompt prompt;
        {
            TfrmLancPedidos form;
            QVERIFY(showActive(form));
            QTest::keyClick(&form, Qt::Key_F8);
        }
        // The orders are added after the first window is gone, so the second part tests a
        // different case: the table has orders, but the filter lists none of them. The count of 3
        // at the end shows that no hidden order was deleted.
        insertSample();
        TfrmLancPedidos form;
        QVERIFY(showActive(form));
        QTest::keyClicks(form.searchBox(), QStringLiteral("NINGUEM"));
        QCOMPARE(form.grid()->model()->rowCount(), 0);
        QTest::keyClick(&form, Qt::Key_F8);
        QVERIFY(prompt.shown().isEmpty());
        QCOMPARE(count(), 3);
    }

    // The text may stand anywhere in the chosen column and its case does not matter: "loja" finds
    // two customers and "2024" two collections. The row with the quote checks that the character
    // is searched for as text and does not break the query. The expected customers are in the
    // order of their entry numbers.
    void filterByCustomerOrCollection_data()
    {
        QTest::addColumn<bool>("byCollection");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("customers");

        const QStringList all { "LOJA AZUL", "BOUTIQUE ROSA", "LOJA VERDE" };
        QTest::newRow("customer") << false << "loja" << QStringList { "LOJA AZUL", "LOJA VERDE" };
        QTest::newRow("customer inside") << false << "ROSA" << QStringList { "BOUTIQUE ROSA" };
        QTest::newRow("customer is not the collection") << false << "VERAO" << QStringList {};
        QTest::newRow("collection") << true << "verao" << QStringList { "LOJA AZUL", "LOJA VERDE" };
        QTest::newRow("collection year") << true << "2024" << QStringList { "LOJA AZUL", "BOUTIQUE ROSA" };
        QTest::newRow("quote") << true << "O'" << QStringList {};
        QTest::newRow("empty") << true << "" << all;
    }

    void filterByCustomerOrCollection()
    {
        QFETCH(bool, byCollection);
        QFETCH(QString, typed);
        QFETCH(QStringList, customers);
        insertSample();
        ScriptedPrompt prompt;
        TfrmLancPedidos form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(child<QRadioButton>(form, "rgFiltroCliente")->isChecked());
        if (byCollection)
            QTest::mouseClick(child<QRadioButton>(form, "rgFiltroColecao"), Qt::LeftButton);
        QTest::keyClicks(form.searchBox(), typed);
        // Compared right after the last key without waiting, so the list has to be filtered by the
        // time the key click returns.
        QCOMPARE(gridColumn(form, 3), customers);
        // Clearing the box lists every order again; pieces are shown the Brazilian way.
        form.searchBox()->clear();
        QCOMPARE(gridColumn(form, 3).size(), 3);
        // The pieces are stored as 10, 2.5 and 4; the grid shows two decimals and a comma.
        QCOMPARE(gridColumn(form, 5), (QStringList { "10,00", "2,50", "4,00" }));
    }

    // No customer contains "2025", but one collection does. The text is already in the box when
    // the choice changes, so the click alone has to run the filter again.
    void switchingTheChoiceFiltersAgain()
    {
        insertSample();
        ScriptedPrompt prompt;
        TfrmLancPedidos form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClicks(form.searchBox(), QStringLiteral("2025"));
        QCOMPARE(gridColumn(form, 3), QStringList {});
        QTest::mouseClick(child<QRadioButton>(form, "rgFiltroColecao"), Qt::LeftButton);
        QCOMPARE(gridColumn(form, 3), QStringList { "LOJA VERDE" });
    }

    void printedListOfTheFilteredOrders()
    {
        insertSample();
        ScriptedPrompt prompt;
        PreviewCatcher preview;
        TfrmLancPedidos form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(child<QRadioButton>(form, "rgFiltroColecao"), Qt::LeftButton);
        QTest::keyClicks(form.searchBox(), QStringLiteral("VERAO"));
        // The filter leaves orders 1 and 3, so row 1 is order 3 of VERAO 2025. The first row
        // belongs to VERAO 2024, which makes a header taken from the wrong row visible.
        form.list()->setCurrentRow(1); // the collection in the header is the selected order's
        QTest::mouseClick(child<QPushButton>(form, "btnImprimir"), Qt::LeftButton);

        QCOMPARE(preview.titles, QStringList { "Relação de Pedidos" });
        QCOMPARE(preview.reports.size(), 1);
        QCOMPARE(preview.reports[0].size(), 1);
        // The totals of value and pieces cover the two listed orders: 1234.50 + 50.25 = 1284.75
        // and 10 + 4 = 14.
        const QStringList expected = header(1, 1, QStringLiteral("VERÃO 2025"))
            + orderLines("001", "FAT A", "007", "LOJA AZUL", "SAO PAULO", "10,00", "1.234,50", "30 DIAS", "5,00")
            + orderLines("003", "FAT C", "015", "LOJA VERDE", "RIO", "4,00", "50,25", "A VISTA", "10,00")
            // the average is of every order (5, 3 and 10), not only the listed ones
            + totals("02", "1.284,75", "14,00", "% 6,00");
        QCOMPARE(preview.reports[0][0], expected);
        QCOMPARE(form.list()->currentRow(), 0); // back on the first row
    }

    void printedEmptyList()
    {
        ScriptedPrompt prompt;
        PreviewCatcher preview;
        TfrmLancPedidos form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(child<QPushButton>(form, "btnImprimir"), Qt::LeftButton);
        QCOMPARE(preview.reports.size(), 1);
        // With no orders the totals follow the header directly, and the average prints as zero
        // although there is nothing to divide by.
        QCOMPARE(preview.reports[0][0], header(1, 1, QString()) + totals("00", "0,00", "0,00", "% 0,00"));
    }

    // Years of orders: the grid reads 200 at a time as it scrolls, a customer far down is found by
    // typing, and the printed list holds every order, not only those the grid has read.
    void longListInWindows()
    {
        // seq_1_to_450 is a virtual table of MariaDB's Sequence engine, which yields the numbers 1
        // to 450 in one statement. Order 430 lies well beyond the first 200 rows.
        db().execute(QStringLiteral("INSERT INTO pedidocompra (numped, numpedido, cliente, pecas, valor, comiss, trimeste) "
                                    "SELECT seq, seq, IF(seq = 430, 'LOJA DISTANTE', 'CLIENTE'), 1, 10, 2, 'INVERNO' "
                                    "FROM seq_1_to_450"));
        ScriptedPrompt prompt;
        PreviewCatcher preview;
        TfrmLancPedidos form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.list()->recordCount(), 200);
        // Printed before the grid reads further, so totals of 450 orders (450 × 10 = 4500) cannot
        // come from the 200 loaded rows.
        QTest::mouseClick(child<QPushButton>(form, "btnImprimir"), Qt::LeftButton);
        QCOMPARE(preview.reports.size(), 1);
        QCOMPARE(preview.reports[0].last().mid(preview.reports[0].last().size() - 3),
            totals("450", "4.500,00", "450,00", "% 2,00"));
        while (form.list()->canFetchMore())
            form.list()->fetchMore();
        QCOMPARE(form.list()->recordCount(), 450);
        // Row 449, counted from 0, holding order 450 shows that the later windows continue where
        // the earlier ones ended.
        QCOMPARE(form.list()->value(449, QStringLiteral("numped")).toInt(), 450);

        QTest::keyClicks(form.searchBox(), QStringLiteral("DISTANTE"));
        QCOMPARE(form.list()->recordCount(), 1);
        QCOMPARE(form.list()->value(0, QStringLiteral("numped")).toInt(), 430);
    }

    void longListRepeatsTheHeaderWithTheCollectionAtTheBreak()
    {
        // 27 orders fill lines 6 to 86; the 28th prints on 87 and 88 and the page breaks on it.
        for (int i = 1; i <= 30; ++i)
            db().execute(
                QStringLiteral("INSERT INTO pedidocompra (numped, numpedido, cliente, pecas, valor, comiss, trimeste) "
                               "VALUES (?, ?, 'CLIENTE', 1, 10, 2, ?)"),
                { i, i, i == 28 ? QStringLiteral("VERÃO") : QStringLiteral("INVERNO") });
        ScriptedPrompt prompt;
        PreviewCatcher preview;
        Settings::setValue(QStringLiteral("tools/calculator"), QStringLiteral("calculadora"));
        QStringList runs;
        // Stands in for starting a program: it notes the path and reports success. It refers to
        // the local list runs, so it has to be removed before this function returns.
        setProgramRunner([&runs](const QString& path, const QString&) {
            runs << path;
            return true;
        });
        TfrmLancPedidos form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClick(&form, Qt::Key_F3); // starts the calculator, then prints
        QCOMPARE(runs, QStringList { "calculadora" });
        QCOMPARE(preview.reports.size(), 1);
        const QList<QStringList>& pages = preview.reports[0];
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages[0].mid(0, 5), header(1, 2, QStringLiteral("INVERNO")));
        // Five header lines, 27 × 3 = 81 lines of orders and two lines of the 28th make 88. Its
        // rule no longer fits and opens the next page below the header.
        QCOMPARE(pages[0].size(), 88);
        QVERIFY(pages[0][86].startsWith(QLatin1String("028")));
        QVERIFY(pages[0][87].startsWith(QLatin1String("PECAS1,00")));
        // The second header shows order 28's collection, the order being printed when the page
        // breaks, and not that of order 29, which follows.
        QCOMPARE(pages[1].mid(0, 5), header(2, 2, QStringLiteral("VERÃO")));
        QCOMPARE(pages[1][5], QString(96, QLatin1Char('-')));
        QVERIFY(pages[1][6].startsWith(QLatin1String("029")));
        // Index 5 is the rule of order 28, orders 29 and 30 take 6 to 8 and 9 to 11, and so the
        // totals start at 12.
        QCOMPARE(pages[1].mid(12), totals("30", "300,00", "30,00", "% 2,00"));

        // While editing F3 only starts the calculator.
        QTest::keyClick(&form, Qt::Key_F2);
        QTest::keyClick(&form, Qt::Key_F3);
        setProgramRunner({});
        // The second F3 adds a program start but no report, so both counts together show that it
        // did not print during the edit.
        QCOMPARE(runs.size(), 2);
        QCOMPARE(preview.reports.size(), 1);
        QTest::keyClick(&form, Qt::Key_F6);
    }
};

// The windows need the QApplication this macro creates. The moc file is included because the class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestOrders)
#include "tst_orders.moc"
