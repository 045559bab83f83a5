// Settling and correcting the titles of the commission business: the commission and duplicate
// control (lists, period, customer search, settling from the pop-up menu) and the two maintenance
// windows (choosing a row, saving, deleting), with the titles another terminal changed meanwhile
// and the statements the server refuses.
#include "ScriptedPrompt.h"
#include "TestDb.h"
#include "Widgets.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
#include "data/Dataset.h"
#include "data/Formats.h"
#include "finance/PeriodPicker.h"
#include "finance/TfrmControleComissao.h"
#include "finance/TfrmManutencaoComissao.h"
#include "finance/TfrmManutencaoTitulos.h"
#include "widgets/Captions.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QSet>
#include <memory>

using namespace lumaro;
using lumaro::test::child;
using test::ScriptedPrompt;

namespace {

// The clock is frozen here, so the period the windows open with is fixed: 14/02/2024 is 30 days
// before 15/03/2024, as 2024 has a 29 February. The fixture dates and the expected lists are built
// around these two ends; moving this date means redoing both.
const QDateTime kNow(QDate(2024, 3, 15), QTime(10, 0));
const QDate kToday = kNow.date();
// The triggers raise this text as their error message, and the tests expect the window to show
// exactly the same text. It is pasted between single quotes in the SQL, so it must not contain one
// itself.
const QString kLocked = QStringLiteral("Titulo travado pela auditoria");

// Key presses and focus checks need an active window: without one QApplication::focusWidget() can
// be null, and several tests read its object name directly. The result has to be checked with
// QVERIFY by the caller, because showing the form does not make it active at once.
bool showActive(QWidget& form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// The titles listed, by their history (the fixtures' labels), in the order shown.
QStringList listed(const Dataset* list)
{
    // Reads by row number and leaves the current row where it is, so a test can call this in the
    // middle of a scenario without changing which title is selected.
    QStringList labels;
    for (int row = 0; row < list->recordCount(); ++row)
        labels << list->value(row, QStringLiteral("historico")).toString();
    return labels;
}

QStringList headings(const GridView* grid)
{
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    return titles;
}

// Builds the window a data row names. Just "titulos" is tested, and any other name gives the
// commission window, so a test that also covers the control window has to sort that name out
// before it calls this.
std::unique_ptr<TitleMaintenance> maintenance(const QString& which)
{
    if (which == QLatin1String("titulos"))
        return std::make_unique<TfrmManutencaoTitulos>();
    return std::make_unique<TfrmManutencaoComissao>();
}

// What the user would see cut: a caption narrower than its text, a widget its parents clip.
QStringList cutCaptions(QWidget* root)
{
    // One entry per problem found, so a failing layout test can print the whole set joined
    // together. An empty list means nothing is cut.
    QStringList cut;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Visibility is judged relative to the root, so a page behind the current tab or a closed
        // edit panel is not measured. Menus are left out because they are windows of their own and
        // are not laid out inside the form.
        if (!w->isVisibleTo(root) || qobject_cast<QMenu*>(w) || w->parentWidget() == nullptr)
            continue;
        // A tab bar paints its tabs itself, so there is no child widget per caption to measure.
        // The tab has to be 8 pixels wider than its text, which leaves a little room on both
        // sides: a caption of 60 pixels needs a tab of at least 68.
        if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i) {
                if (t->tabRect(i).width() < t->fontMetrics().horizontalAdvance(t->tabText(i)) + 8)
                    cut << t->tabText(i);
            }
            continue;
        }
        // Header sections are painted by the header too, so they are compared with their own size
        // hints. A vertical header does not enter here; it falls through to the checks below and
        // is skipped there as neither button, label nor line edit.
        if (auto* h = qobject_cast<QHeaderView*>(w); h && h->orientation() == Qt::Horizontal) {
            for (int i = 0; i < h->count(); ++i) {
                if (h->sectionSize(i) < h->sectionSizeHint(i))
                    cut << h->model()->headerData(i, Qt::Horizontal).toString();
            }
            continue;
        }
        // A line edit gets this far with an empty text and a needed width of 0. Its content may
        // scroll, so it cannot fail the width check and is only tested for being clipped by a
        // parent; the report then identifies it by object name.
        QString text;
        int needed = 0;
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
            text = b->text();
            needed = b->sizeHint().width();
        } else if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
            text = l->text();
            needed = l->minimumSizeHint().width();
        } else if (!qobject_cast<QLineEdit*>(w)) {
            continue;
        }
        // The report gives the real and the needed width, for instance "Valor (30 < 42)". A widget
        // already reported as too narrow is not tested for clipping as well, so it appears once.
        if (w->width() < needed) {
            cut << QStringLiteral("%1 (%2 < %3)").arg(text).arg(w->width()).arg(needed);
            continue;
        }
        // A widget can be wide enough and still be cut by an ancestor smaller than its content.
        // The rectangle is mapped into one parent after another up to the root, and the first
        // parent that does not contain it whole is reported, which ends the walk.
        for (QWidget* p = w->parentWidget(); p && w->window() == p->window(); p = p->parentWidget()) {
            if (!p->rect().contains(QRect(w->mapTo(p, QPoint(0, 0)), w->size()))) {
                cut << QStringLiteral("%1 %2 clipped by %3").arg(w->objectName(), text, p->objectName());
                break;
            }
            if (p == root)
                break;
        }
    }
    return cut;
}

} // namespace

// Qt Test calls initTestCase once, then init before each data row of each test, so a row starts
// from the same titles whatever the row before it did. A slot with the suffix _data fills the
// table for the slot of the same name, and the column names there must match the QFETCH names
// exactly.
class TestSettlement : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }
    // A connection separate from the one the windows and the checks use, so its statements reach
    // the server as those of another session would, between a window reading its list and acting
    // on it.
    std::unique_ptr<Connection> m_other; // another terminal
    // Filled by title() and emptied by init(). Looking a title up by key rather than by history
    // keeps the checks on the very row that was inserted, even after a window has rewritten it.
    QHash<QString, qint64> m_keys; // fixture label -> coddebito

    // One title; its history is its label.
    void title(const char* label, const char* tipo, int customer, int supplier, const QDate& launched,
        const QVariant& paid, double value)
    {
        // The due date is one month after the launch (01/03/2024 gives 01/04/2024) and the
        // commission is 5% of the amount (1000 gives 50); expected values further down rely on
        // both. An invalid variant for the payment date is turned into a null of type date, which
        // leaves the title open. The commission's payment date is not among the columns written.
        m_keys.insert(QLatin1String(label),
            db().insert(QStringLiteral("INSERT INTO contaspagar (tipo, codcli, codfornec, historico, numnota, "
                                       "dtlancamento, dtvencimento, dtpagamento, valor, PercComissao, VlComissao) "
                                       "VALUES (?, ?, ?, ?, 123, ?, ?, ?, ?, 5, ?)"),
                    { QString::fromLatin1(tipo), customer, supplier, QString::fromLatin1(label), launched,
                        launched.addMonths(1), paid.isValid() ? paid : QVariant(QMetaType::fromType<QDate>()), value,
                        value * 5 / 100 })
                .toLongLong());
    }
    QVariant column(const QString& label, const QString& field)
    {
        // The field name is put into the statement text because a column name cannot be bound as a
        // parameter; the key is bound. A label that was never inserted looks up key 0, the default
        // of the hash.
        return db().scalar(
            QStringLiteral("SELECT %1 FROM contaspagar WHERE coddebito = ?").arg(field), { m_keys.value(label) });
    }
    bool exists(const QString& label)
    {
        // Counts instead of reading a column, so a removed title cannot be confused with a title
        // whose column is null.
        return db().scalar(
                       QStringLiteral("SELECT COUNT(*) FROM contaspagar WHERE coddebito = ?"), { m_keys.value(label) })
                   .toInt()
            == 1;
    }
    // Opens the edit panel on the title: Enter on the grid, or a double click on its row.
    static void choose(TitleMaintenance& form, const QString& label, bool byEnter)
    {
        // Locating the title makes its row the current one, and both ways of opening start from
        // there. The checks in here return from this helper only, which is why it has to be a void
        // function.
        QVERIFY(form.list()->locate(QStringLiteral("historico"), label));
        if (byEnter) {
            QTest::keyClick(form.grid(), Qt::Key_Return);
        } else {
            // The double click goes to the viewport, where the grid receives mouse events, at the
            // centre of the second column of the current row. A single click comes first, as it
            // does when a user double clicks.
            const QModelIndex index = form.grid()->model()->index(form.list()->currentRow(), 1);
            const QPoint at = form.grid()->visualRect(index).center();
            QTest::mouseClick(form.grid()->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(form.grid()->viewport(), Qt::LeftButton, {}, at);
        }
        QVERIFY(form.isEditing());
        // The panel being open is not enough: it must be open on the title asked for, or the rest
        // of the test would edit or delete another one.
        QCOMPARE(form.list()->value(QStringLiteral("historico")).toString(), label);
    }
    static void type(QLineEdit* box, const QString& text)
    {
        // The old text is selected so that the first key replaces it. Sending no keys would leave
        // that text in place, so an empty value clears the box explicitly.
        box->selectAll();
        if (text.isEmpty())
            box->clear();
        else
            QTest::keyClicks(box, text);
    }

private slots:
    void initTestCase()
    {
        // The order matters: the database must exist before its schema is upgraded, the clock must
        // be fixed before a window works out its period, and the second connection takes the name
        // of the database that was just created.
        test::useFreshDatabase(QStringLiteral("settlement"));
        runSchemaUpgrade(db());
        Session::setClock([] { return kNow; });
        Session::login().userName = QStringLiteral("MARIA");
        Session::login().branchName = QStringLiteral("MATRIZ");
        m_other = std::make_unique<Connection>(QStringLiteral("other-terminal"));
        m_other->setSettings(test::serverSettings(db().databaseName()));

        // Codes 1 to 3 exist for customers and only 1 for suppliers. The fixtures use 99 for a
        // customer or supplier that is gone. "MAR" is found in LOJA MARIANA and MARCOS MODAS but
        // not in BOUTIQUE AZUL, which the search tests depend on.
        db().execute(QStringLiteral("INSERT INTO cadcliente (codcli, cliente) VALUES (1, 'LOJA MARIANA'), "
                                    "(2, 'BOUTIQUE AZUL'), (3, 'MARCOS MODAS')"));
        db().execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor) VALUES (1, 'CONFECCOES SERRA')"));
        // The auditors lock some titles: the server refuses to change them (or to remove them, below).
        db().execute(QStringLiteral("CREATE TRIGGER trava_update BEFORE UPDATE ON contaspagar FOR EACH ROW "
                                    "IF OLD.historico LIKE 'TRAVADO%' THEN "
                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '%1'; END IF")
                         .arg(kLocked));
    }
    // The member would otherwise live until the test object is destroyed; closing it here ends the
    // second session while the application object still exists.
    void cleanupTestCase() { m_other.reset(); }

    // Runs before each data row. The delete trigger has to go first, since it would refuse to
    // remove the locked titles of the row before and the table could not be emptied. It is created
    // again once the table is empty. The update trigger can stay, because a DELETE does not fire
    // it.
    void init()
    {
        db().execute(QStringLiteral("DROP TRIGGER IF EXISTS trava_delete"));
        db().execute(QStringLiteral("DELETE FROM contaspagar"));
        // The percent sign in the LIKE pattern is followed by a quote, not a digit, so arg()
        // leaves it alone and replaces only %1. The pattern covers both TRAVADO and TRAVADO-A.
        db().execute(QStringLiteral("CREATE TRIGGER trava_delete BEFORE DELETE ON contaspagar FOR EACH ROW "
                                    "IF OLD.historico LIKE 'TRAVADO%' THEN "
                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '%1'; END IF")
                         .arg(kLocked));
        // The keys of the previous row belong to deleted titles; a label left over would make a
        // check look for a title that this row never had.
        m_keys.clear();
        const QVariant open;
        // Commission titles. The period at opening is 14/02/2024 to 15/03/2024.
        title("C1", "C", 1, 1, QDate(2024, 2, 14), open, 100); // first day
        title("C2", "C", 2, 1, QDate(2024, 3, 15), open, 200); // last day
        title("C3", "C", 1, 1, QDate(2024, 2, 13), open, 300); // before
        title("C4", "C", 3, 1, QDate(2024, 3, 16), open, 400); // after
        title("C5", "C", 2, 1, QDate(2024, 3, 1), QDate(2024, 3, 5), 500); // paid
        title("C6", "C", 99, 1, QDate(2024, 3, 1), open, 600); // customer gone
        // One third cannot be written exactly with decimals. Settling or saving this title must
        // work although its amount, once read and formatted, is not the same number as the one
        // stored.
        title("C7", "C", 3, 1, QDate(2024, 3, 10), open, 1.0 / 3); // an amount without exact decimals
        title("C8", "C", 1, 99, QDate(2024, 3, 11), open, 800); // supplier gone
        title("TRAVADO", "C", 2, 1, QDate(2024, 3, 12), open, 900);
        // Instalment titles.
        title("A1", "A", 1, 1, QDate(2024, 3, 1), open, 1000);
        title("A2", "A", 3, 1, QDate(2024, 3, 5), QDate(2024, 3, 6), 2000); // paid
        title("A3", "A", 99, 1, QDate(2024, 3, 2), open, 3000); // customer gone
        title("A4", "A", 2, 99, QDate(2024, 3, 3), open, 4000); // supplier gone
        title("A5", "A", 1, 1, QDate(2024, 1, 1), open, 5000); // before
        title("TRAVADO-A", "A", 3, 1, QDate(2024, 3, 13), open, 50);
    }

    // --- commission and duplicate control ---

    void listsAtOpening_data()
    {
        // The expected lists are in launch date order, not in the order of insertion: TRAVADO
        // (12/03) comes before C2 (15/03), and C7 (10/03) before C8 (11/03).
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("firstBox");
        // The heading order doubles as the column order of the grid: the test finds the amount
        // column by the position of its heading here, which is 6 in the control window and 8 in
        // the maintenance windows.
        const QStringList control { "LANÇAMENTO", "VENCIMENTO", "NOTA", "CÓD. CLI", "CLIENTE", "HISTORICO", "VALOR",
            "PERC. COM", "COMISSÃO" };
        const QStringList maintenance { "LANÇAMENTO", "VENCIMENTO", "PAGAMENTO", "NOTA", "CÓD. CLI.", "CLIENTE",
            "CÓD. FORNEC.", "FORNECEDOR", "VALOR", "HISTÓRICO" };
        // Open titles whose customer exists; a missing supplier does not matter here.
        QTest::newRow("control, commissions")
            << "comissoes" << QStringList { "C1", "C7", "C8", "TRAVADO", "C2" } << control << "edtbusca1";
        QTest::newRow("control, instalments")
            << "duplicatas" << QStringList { "A1", "A4", "TRAVADO-A" } << control << "edtbusca1";
        // Paid or open, with customer and supplier.
        QTest::newRow("title maintenance")
            << "titulos" << QStringList { "A1", "A2", "TRAVADO-A" } << maintenance << "dtpInicial";
        QTest::newRow("commission maintenance")
            << "comissao" << QStringList { "C1", "C5", "C7", "TRAVADO", "C2" } << maintenance << "dtpInicial";
    }
    void listsAtOpening()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, columns);
        QFETCH(QString, firstBox);
        // Declared before the form in the tests that use both, so it is destroyed after it: a
        // message shown while the form is being torn down still meets the script and not a real
        // dialog that waits for a user.
        ScriptedPrompt prompt;
        // This pointer owns the window; list, grid and period below are borrowed from it and are
        // valid only as long as it lives.
        std::unique_ptr<TfrmModelo> form;
        const Dataset* list = nullptr;
        const GridView* grid = nullptr;
        const PeriodPicker* period = nullptr;
        if (window == QLatin1String("comissoes") || window == QLatin1String("duplicatas")) {
            auto* control = new TfrmControleComissao;
            form.reset(control);
            QCOMPARE(control->windowTitle(), QStringLiteral("Controle de Comissão e Duplicata - MATRIZ"));
            // The commission page is in front in the instalment row too, because the tab is not
            // changed here. The instalment list is therefore checked behind the front page, which
            // shows that both lists are read at opening.
            QCOMPARE(control->pages()->currentWidget()->objectName(), QStringLiteral("tabComissao"));
            QCOMPARE(control->pages()->tabText(0), QStringLiteral("Comissão"));
            QCOMPARE(control->pages()->tabText(1), QStringLiteral("Duplicata"));
            const bool commissions = window == QLatin1String("comissoes");
            list = commissions ? control->commissions() : control->instalments();
            grid = commissions ? control->commissionGrid() : control->instalmentGrid();
            period = commissions ? control->commissionPeriod() : control->instalmentPeriod();
            // The hint names the key that does what the context menu does.
            QCOMPARE(grid->toolTip(),
                commissions ? QStringLiteral("BOTÃO DIREITO PARA BAIXAR COMISSÃO\nTeclas: Baixar Comissão (Enter).")
                            : QStringLiteral("BOTÃO DIREITO PARA BAIXAR DUPLICATA\nTeclas: Baixar Duplicata (Enter)."));
            QCOMPARE((commissions ? control->settleCommissionAction() : control->settleInstalmentAction())->text(),
                commissions ? QStringLiteral("Baixar Comissão") : QStringLiteral("Baixar Duplicata"));
        } else {
            // Kept under its own type until the end of the branch, since the accessors for list,
            // grid and editing state belong to the maintenance class and not to the base that form
            // points to.
            auto m = maintenance(window);
            list = m->list();
            grid = m->grid();
            period = m->period();
            QCOMPARE(m->windowTitle(),
                (window == QLatin1String("titulos") ? QStringLiteral("Manutenção de Titulos")
                                                    : QStringLiteral("Manutenção de Comissão"))
                    + QStringLiteral(" - MATRIZ"));
            QVERIFY(!m->isEditing());
            form = std::move(m);
        }
        QVERIFY(showActive(*form));
        QCOMPARE(period->from(), QDate(2024, 2, 14));
        QCOMPARE(period->to(), kToday);
        QCOMPARE(period->firstBox()->text(), QStringLiteral("14/02/2024"));
        QCOMPARE(period->lastBox()->text(), QStringLiteral("15/03/2024"));
        QCOMPARE(listed(list), titles);
        QCOMPARE(headings(grid), columns);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        // Focus arrives through the event loop after the window is shown, so the check is repeated
        // until it holds or times out.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), firstBox);
        // Amounts are shown #,##0.00.
        const int valor = int(columns.indexOf(QStringLiteral("VALOR")));
        // The first row tells which list this is: C1 carries 100 and is shown as "100,00", while
        // the lists that start with A1 carry 1000 and are shown as "1.000,00".
        QCOMPARE(grid->model()->index(0, valor).data().toString(),
            titles.first() == QLatin1String("C1") ? QStringLiteral("100,00") : QStringLiteral("1.000,00"));
        QCOMPARE(prompt.shown().size(), 0);
    }

    // The customer search filters the rows read, in memory: a title written after opening does not
    // come in, and what is typed is a literal text (a "%" is no wildcard).
    void customerSearch_data()
    {
        QTest::addColumn<bool>("commissions");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("titles");
        // C1 and C8 belong to customer 1 and C7 to customer 3, and both names contain "MAR". C2
        // and TRAVADO belong to BOUTIQUE AZUL and drop out.
        QTest::newRow("part of the name") << true << "MAR" << QStringList { "C1", "C7", "C8" };
        QTest::newRow("lower case") << true << "azul" << QStringList { "TRAVADO", "C2" };
        QTest::newRow("percent sign") << true << "%" << QStringList {};
        QTest::newRow("nobody") << true << "NINGUEM" << QStringList {};
        QTest::newRow("instalments") << false << "MAR" << QStringList { "A1", "TRAVADO-A" };
    }
    void customerSearch()
    {
        QFETCH(bool, commissions);
        QFETCH(QString, typed);
        QFETCH(QStringList, titles);
        ScriptedPrompt prompt;
        TfrmControleComissao form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (!commissions)
            form.pages()->setCurrentIndex(1);
        QLineEdit* box = commissions ? form.commissionSearch() : form.instalmentSearch();
        QCOMPARE(box->objectName(), commissions ? QStringLiteral("edtbusca1") : QStringLiteral("Edit1"));
        QCOMPARE(box->accessibleName(), QStringLiteral("Busca por Cliente"));
        Dataset* list = commissions ? form.commissions() : form.instalments();
        const QStringList all = listed(list);
        // This title is built to pass every condition of the list: open, launched on 14/03/2024
        // inside the period, with a customer and supplier that exist and a name that matches
        // "MAR". It would show up as soon as the search read the database again instead of
        // filtering what is in memory.
        title("NOVO", commissions ? "C" : "A", 1, 1, QDate(2024, 3, 14), QVariant(), 10);

        QTest::keyClicks(box, typed);
        // The box turns what is typed into capitals, so "azul" becomes "AZUL" and finds BOUTIQUE
        // AZUL.
        QCOMPARE(box->text(), typed.toUpper());
        QCOMPARE(listed(list), titles);
        // The empty state follows the filtered rows, not the rows read. The settling command
        // depends on this to do nothing when the search leaves no title.
        QCOMPARE(list->isEmpty(), titles.isEmpty());
        box->clear();
        // Clearing the search brings back the rows read at opening, in their order, and still
        // without the title inserted after that.
        QCOMPARE(listed(list), all);
        QCOMPARE(prompt.shown().size(), 0);
    }

    // A period box that takes a date reads the list again with both ends of the period; the
    // customer search stays on. A box left empty takes its date back.
    void periodChange_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("firstBox");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("titles");
        // The last day is part of the period: moving it to 16/03 brings in C4, launched on that
        // very day.
        QTest::newRow("control, commissions, last day")
            << "comissoes" << false << "16/03/2024"
            << "" << QStringList { "C1", "C7", "C8", "TRAVADO", "C2", "C4" };
        // The new first day, 13/02, brings in C3, whose customer matches "MAR". C2 and TRAVADO lie
        // in the period as well but must stay out, which shows that the filter survives the new
        // read.
        QTest::newRow("control, commissions, searched") << "comissoes" << true << "13/02/2024"
                                                        << "MAR" << QStringList { "C3", "C1", "C7", "C8" };
        QTest::newRow("control, instalments, first day") << "duplicatas" << true << "01/01/2024"
                                                         << "" << QStringList { "A5", "A1", "A4", "TRAVADO-A" };
        // Typed without slashes; the box has to read 01012024 as 01/01/2024. A5, launched on that
        // day, comes in at the top.
        QTest::newRow("title maintenance, first day") << "titulos" << true << "01012024"
                                                      << "" << QStringList { "A5", "A1", "A2", "TRAVADO-A" };
        // Shortening the period drops rows too: C7, launched on 10/03 itself, stays, while TRAVADO
        // (12/03) and C2 (15/03) go.
        QTest::newRow("commission maintenance, last day") << "comissao" << false << "10/03/2024"
                                                          << "" << QStringList { "C1", "C5", "C7" };
        QTest::newRow("emptied") << "titulos" << true << ""
                                 << "" << QStringList { "A1", "A2", "TRAVADO-A" };
    }
    void periodChange()
    {
        QFETCH(QString, window);
        QFETCH(bool, firstBox);
        QFETCH(QString, typed);
        QFETCH(QString, search);
        QFETCH(QStringList, titles);
        ScriptedPrompt prompt;
        std::unique_ptr<TfrmModelo> form;
        Dataset* list = nullptr;
        PeriodPicker* period = nullptr;
        if (window == QLatin1String("comissoes") || window == QLatin1String("duplicatas")) {
            auto* control = new TfrmControleComissao;
            form.reset(control);
            const bool commissions = window == QLatin1String("comissoes");
            if (!commissions)
                control->pages()->setCurrentIndex(1);
            list = commissions ? control->commissions() : control->instalments();
            period = commissions ? control->commissionPeriod() : control->instalmentPeriod();
            // The search is typed before the window is shown; the keys are sent straight to the
            // box, so it does not need the focus. An empty search sends no keys and leaves the
            // list unfiltered.
            QTest::keyClicks(commissions ? control->commissionSearch() : control->instalmentSearch(), search);
        } else {
            auto m = maintenance(window);
            list = m->list();
            period = m->period();
            form = std::move(m);
        }
        QVERIFY(showActive(*form));
        DateBox* box = firstBox ? period->firstBox() : period->lastBox();
        const QDate before = box->date();
        box->setFocus();
        // The message has to be scripted before Enter is pressed, because the window shows it
        // while it handles that key.
        if (typed.isEmpty())
            prompt.ok(QStringLiteral("Informe as duas datas do Periodo de Lançamento"));
        type(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(listed(list), titles);
        if (typed.isEmpty()) {
            QCOMPARE(box->date(), before);
            // The literal is the first day of the period at opening, which holds because the one
            // row that empties a box uses the first box.
            QCOMPARE(box->text(), QStringLiteral("14/02/2024"));
        } else {
            QCOMPARE(box->date(), parseDate(typed));
            QCOMPARE(firstBox ? period->from() : period->to(), parseDate(typed));
        }
    }

    // The pop-up menu settles the selected title of its tab: a commission gets both payment dates
    // (the commission report reads dtpgtocomiss), an instalment its payment date. A title settled
    // or removed elsewhere is not settled again, a refusal of the server is shown, and on an empty
    // list the command does nothing.
    void settle_data()
    {
        QTest::addColumn<bool>("commissions");
        QTest::addColumn<QString>("label"); // empty: the list is empty
        QTest::addColumn<QString>("elsewhere"); // another terminal's statement first
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message"); // empty: nothing is shown
        QTest::addColumn<bool>("settled");
        // The two texts differ only by the word "de", and the titles are compared exactly, so a
        // commission message under the instalment title would fail.
        const QString commissionTitle = QStringLiteral("Controle Comissão e Duplicata");
        const QString instalmentTitle = QStringLiteral("Controle de Comissão e Duplicata");
        const QString elsewhere = TfrmControleComissao::settledElsewhereText();
        QTest::newRow("commission") << true << "C7"
                                    << "" << commissionTitle << "Comissão baixada com Sucesso" << true;
        QTest::newRow("instalment") << false << "A4"
                                    << "" << instalmentTitle << "Duplicata baixada com Sucesso" << true;
        QTest::newRow("commission settled elsewhere")
            << true << "C1"
            << "UPDATE contaspagar SET dtpagamento = '2024-03-10' WHERE historico = 'C1'" << commissionTitle
            << elsewhere << false;
        QTest::newRow("instalment removed elsewhere")
            << false << "A1"
            << "DELETE FROM contaspagar WHERE historico = 'A1'" << instalmentTitle << elsewhere << false;
        QTest::newRow("commission refused by the server") << true << "TRAVADO"
                                                          << "" << errorBoxTitle() << kLocked << false;
        QTest::newRow("instalment refused by the server") << false << "TRAVADO-A"
                                                          << "" << errorBoxTitle() << kLocked << false;
        QTest::newRow("empty commission list") << true << ""
                                               << ""
                                               << ""
                                               << "" << false;
        QTest::newRow("empty instalment list") << false << ""
                                               << ""
                                               << ""
                                               << "" << false;
    }
    void settle()
    {
        QFETCH(bool, commissions);
        QFETCH(QString, label);
        QFETCH(QString, elsewhere);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, settled);
        ScriptedPrompt prompt;
        TfrmControleComissao form;
        QVERIFY(showActive(form));
        if (!commissions)
            form.pages()->setCurrentIndex(1);
        Dataset* list = commissions ? form.commissions() : form.instalments();
        GridView* grid = commissions ? form.commissionGrid() : form.instalmentGrid();
        QAction* command = commissions ? form.settleCommissionAction() : form.settleInstalmentAction();
        const QStringList before = listed(list);
        // Counts the open titles of both types. On an empty list the command must leave this
        // number unchanged, so a title hidden by the search and settled all the same would be
        // noticed.
        const int open
            = db().scalar(QStringLiteral("SELECT COUNT(*) FROM contaspagar WHERE dtpagamento IS NULL")).toInt();

        if (label.isEmpty()) {
            QTest::keyClicks(
                commissions ? form.commissionSearch() : form.instalmentSearch(), QStringLiteral("NINGUEM"));
            QVERIFY(list->isEmpty());
            // The action is triggered directly because an empty list has no row to click on. After
            // that the test ends early: there is no title to look up.
            command->trigger();
            QCOMPARE(prompt.shown().size(), 0);
            QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM contaspagar WHERE dtpagamento IS NULL")).toInt(),
                open);
            return;
        }

        // The right button acts on the row under it.
        const int row = int(before.indexOf(label));
        QVERIFY(row >= 0);
        // Moves the selection to a different row first. Otherwise the check after the right click
        // would pass even if the click selected nothing. Settling the wrong title is what this
        // guards against.
        list->setCurrentRow(row == 0 ? 1 : 0);
        const QPoint at = grid->visualRect(grid->model()->index(row, 4)).center();
        // The signal is emitted by hand in place of a real right click. For a scrolling view the
        // position it carries is in viewport coordinates, the same ones visualRect() returns, so
        // no mapping is needed.
        emit grid->customContextMenuRequested(at);
        QCOMPARE(list->currentRow(), row);
        auto* menu = grid->findChild<QMenu*>();
        // The menu is still open after the signal has returned, so it is shown without waiting for
        // a choice. A menu that blocked until closed would hang the test at the signal.
        QVERIFY(menu && menu->isVisible());
        QVERIFY(command->isEnabled());
        menu->hide();

        // Runs after the window has read its list and before the command, so the title is still
        // listed as open when Enter is pressed. Running it earlier would only test the reading of
        // the list.
        if (!elsewhere.isEmpty())
            m_other->execute(elsewhere);
        // Read after the other terminal's statement and before Enter, so it holds the state the
        // window must not disturb: null for an open title, 10/03/2024 for C1, and nothing for the
        // removed A1.
        const QVariant paidElsewhere = column(label, QStringLiteral("dtpagamento"));
        prompt.ok(message);
        // Enter on the grid does what the menu does.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(prompt.last().title, title);

        QStringList after = before;
        // A title settled here leaves the list, and so does one that changed elsewhere, since the
        // list is read again. A title refused by the server stays listed.
        if (settled || !elsewhere.isEmpty())
            after.removeOne(label);
        QCOMPARE(listed(list), after);
        if (settled) {
            QCOMPARE(prompt.last().icon, Prompt::Icon::Information);
            // The expected day is asked of the server, not taken from the frozen clock: the
            // payment date written is the server's current date, which is not 15/03/2024.
            // Comparing with kToday would fail.
            const QDate today = db().scalar(QStringLiteral("SELECT CURRENT_DATE")).toDate();
            QCOMPARE(column(label, QStringLiteral("dtpagamento")).toDate(), today);
            // An instalment must leave the commission date null; a null converts to an invalid
            // date, which equals QDate().
            QCOMPARE(column(label, QStringLiteral("dtpgtocomiss")).toDate(), commissions ? today : QDate());
        } else {
            // Left as it was: open, or as the other terminal settled it.
            QCOMPARE(column(label, QStringLiteral("dtpagamento")), paidElsewhere);
            QVERIFY(column(label, QStringLiteral("dtpgtocomiss")).isNull());
        }
    }

    // --- title and commission maintenance ---

    // The payment part follows the title as listed: an open title stays open (its payment box only
    // shows that), a paid one takes the date typed. Amounts are read the Brazilian way; the
    // commission amount stays as the goods entry stored it.
    void save_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<QString>("valor"); // typed; empty: untouched
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<double>("savedValor");
        QTest::addColumn<double>("savedPercent");
        QTest::addColumn<QDate>("savedDue");
        QTest::addColumn<QDate>("savedPaid");
        // "1234,5" has a decimal comma and no thousands separator and must be saved as 1234.5. The
        // due date 01/04/2024 is the one the fixture worked out from the launch date and must come
        // through untouched.
        QTest::newRow("open title, amount 1234,5") << "titulos"
                                                   << "A1" << true << "1234,5"
                                                   << ""
                                                   << ""
                                                   << "" << 1234.5 << 5.0 << QDate(2024, 4, 1) << QDate();
        QTest::newRow("paid title, new payment date")
            << "titulos"
            << "A2" << false << ""
            << ""
            << "10/04/2024"
            << "07/03/2024" << 2000.0 << 5.0 << QDate(2024, 4, 10) << QDate(2024, 3, 7);
        // The amount box is left alone, so the stored third must survive the save. Writing back an
        // amount rounded to two decimals would store 0.33 and fail the comparison with 1/3.
        QTest::newRow("commission percentage 5 to 7,5") << "comissao"
                                                        << "C7" << true << ""
                                                        << "7,5"
                                                        << ""
                                                        << "" << 1.0 / 3 << 7.5 << QDate(2024, 4, 10) << QDate();
        // In "1.250,75" the point groups thousands and the comma starts the decimals, giving
        // 1250.75. The payment date 08032024 must be read as 08/03/2024.
        QTest::newRow("paid commission, date without slashes")
            << "comissao"
            << "C5" << false << "1.250,75"
            << ""
            << ""
            << "08032024" << 1250.75 << 5.0 << QDate(2024, 4, 1) << QDate(2024, 3, 8);
    }
    void save()
    {
        QFETCH(QString, window);
        QFETCH(QString, label);
        QFETCH(bool, byEnter);
        QFETCH(QString, valor);
        QFETCH(QString, percent);
        QFETCH(QString, due);
        QFETCH(QString, paid);
        QFETCH(double, savedValor);
        QFETCH(double, savedPercent);
        QFETCH(QDate, savedDue);
        QFETCH(QDate, savedPaid);
        ScriptedPrompt prompt;
        auto form = maintenance(window);
        QVERIFY(showActive(*form));
        // Both values are read before the panel opens, as the reference for what the save must not
        // touch. A1, for instance, has a commission of 50 that stays although its amount goes from
        // 1000 to 1234.5.
        const double commission = column(label, QStringLiteral("VlComissao")).toDouble();
        const QVariant launched = column(label, QStringLiteral("dtlancamento"));
        choose(*form, label, byEnter);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("dtpLancamento"));
        // The grid and the period panel are locked while a title is being edited, so neither
        // another row nor a new period can replace the title under the open panel.
        QVERIFY(!form->grid()->isEnabled());
        QVERIFY(!form->panel1()->isEnabled());

        auto* payment = child<DateBox>(*form, "dtpPagamento");
        // Only a title with a payment date gets an enabled payment box. The variant may be valid
        // and still null, so both are tested.
        QCOMPARE(payment->isEnabled(),
            column(label, QStringLiteral("dtpagamento")).isValid()
                && !column(label, QStringLiteral("dtpagamento")).isNull());
        QCOMPARE(payment->text().isEmpty(), !payment->isEnabled());
        auto* valorBox = child<QLineEdit>(*form, "edtValor");
        QCOMPARE(valorBox->accessibleName(), QStringLiteral("Valor"));
        if (!valor.isEmpty()) {
            type(valorBox, valor);
            // Enter makes the box rewrite its text as formatted money, so the user sees how the
            // amount was understood before saving.
            QTest::keyClick(valorBox, Qt::Key_Return);
            QCOMPARE(valorBox->text(), formatMoney(savedValor));
        }
        if (!percent.isEmpty()) {
            auto* box = child<QLineEdit>(*form, "edtPercComissao");
            QCOMPARE(box->accessibleName(), QStringLiteral("Percentual Comissão"));
            // No Enter follows, unlike for the amount: saving has to read the box as it stands.
            type(box, percent);
        }
        if (!due.isEmpty())
            child<DateBox>(*form, "dtpVencimento")->setText(due);
        if (!paid.isEmpty())
            payment->setText(paid);

        // Scripted before the click, because the success message appears while the click is being
        // handled. The button that leaves the edit panel is the one that saves.
        prompt.ok(QStringLiteral("Alteração Feita com Sucesso"));
        child<QPushButton>(*form, "btnSairEdicao")->click();
        QCOMPARE(prompt.pending(), 0);
        // The success message carries this title in both maintenance windows, also where the
        // window itself is called "Manutenção de Titulos".
        QCOMPARE(prompt.last().title, QStringLiteral("Manutenção de Comissão"));
        QVERIFY(!form->isEditing());
        QVERIFY(form->grid()->isEnabled());
        QVERIFY(form->panel1()->isEnabled());

        QCOMPARE(column(label, QStringLiteral("valor")).toDouble(), savedValor);
        QCOMPARE(column(label, QStringLiteral("PercComissao")).toDouble(), savedPercent);
        // A commission title's saved amount is its commission too; an instalment's commission stays.
        QCOMPARE(column(label, QStringLiteral("VlComissao")).toDouble(), window == QLatin1String("comissao") ? savedValor : commission);
        QCOMPARE(column(label, QStringLiteral("dtlancamento")), launched);
        QCOMPARE(column(label, QStringLiteral("dtvencimento")).toDate(), savedDue);
        // An open title is expected to have an invalid date here, so a save that settled it by
        // writing some date would be caught.
        QCOMPARE(column(label, QStringLiteral("dtpagamento")).toDate(), savedPaid);
        // A commission was paid when its title was: a corrected payment date moves it too.
        QCOMPARE(column(label, QStringLiteral("dtpgtocomiss")).toDate(),
            window == QLatin1String("comissao") ? savedPaid : QDate());
        // The list is read again and stays on the title.
        QCOMPARE(form->list()->value(QStringLiteral("historico")).toString(), label);
        QCOMPARE(form->list()->value(QStringLiteral("valor")).toDouble(), savedValor);
    }

    // A period of more titles than the list reads at once, many launched on the same day: the grid
    // reads the rest as it scrolls, every title once; a title saved far down the list is read
    // again there and stays the current one.
    void longPeriod()
    {
        // The rows come from a MariaDB sequence table. The customer code is 1 + seq % 3 and stays
        // within 1 to 3, so no title is left out for a missing customer. Numbers 1 to 400 share
        // the launch day 04/03 and the other 50 fall on 08/03.
        db().execute(QStringLiteral("INSERT INTO contaspagar (tipo, codcli, codfornec, historico, numnota, dtlancamento, "
                                    "dtvencimento, valor, PercComissao, VlComissao) "
                                    "SELECT 'A', 1 + seq % 3, 1, CONCAT('LOTE ', seq), seq, "
                                    "IF(seq <= 400, '2024-03-04', '2024-03-08'), '2024-04-04', 10 + seq, 5, 0.5 "
                                    "FROM seq_1_to_450"));
        ScriptedPrompt prompt;
        TfrmManutencaoTitulos form;
        QVERIFY(showActive(form));
        QAbstractItemModel* model = form.grid()->model();
        // Shows that the window did not read the whole period at opening; without this the rest of
        // the test would say nothing about reading in batches.
        QVERIFY(model->rowCount() < 450);
        // Does what scrolling to the end would do: asks the model for more until it has no more to
        // give.
        while (model->canFetchMore({}))
            model->fetchMore({});
        // With 400 titles on one day, the launch date alone does not say where one batch ends and
        // the next begins. A title read twice would make this set smaller than the record count,
        // and a title skipped would make the count fall short of 453.
        QSet<qint64> codes;
        QDate previous;
        for (int row = 0; row < form.list()->recordCount(); ++row) {
            codes.insert(form.list()->value(row, QStringLiteral("coddebito")).toLongLong());
            const QDate launched = form.list()->value(row, QStringLiteral("dtlancamento")).toDate();
            // The date order must hold across the batch borders too. The first row has no previous
            // date to compare with.
            QVERIFY(!previous.isValid() || previous <= launched);
            previous = launched;
        }
        // The batch and A1, A2 and TRAVADO-A of the fixture.
        QCOMPARE(form.list()->recordCount(), 453);
        QCOMPARE(codes.size(), 453);

        // The batch titles are not in m_keys, so this one is found and checked through the list
        // alone. It lies hundreds of rows down, past what the list reads first.
        choose(form, QStringLiteral("LOTE 390"), true);
        type(child<QLineEdit>(form, "edtValor"), QStringLiteral("77"));
        prompt.ok(QStringLiteral("Alteração Feita com Sucesso"));
        child<QPushButton>(form, "btnSairEdicao")->click();
        QCOMPARE(prompt.pending(), 0);
        // After the save the list is read again from the start. Staying on the title means reading
        // far enough to reach it, and 77 instead of the original 400 proves that the row is a
        // fresh one.
        QCOMPARE(form.list()->value(QStringLiteral("historico")).toString(), QStringLiteral("LOTE 390"));
        QCOMPARE(form.list()->value(QStringLiteral("valor")).toDouble(), 77.0);
    }

    // What the title cannot be saved with is refused naming the box; nothing is written and the
    // panel stays open until the box is mended.
    void refusedValues_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("mended");
        QTest::newRow("letters in Valor") << "titulos"
                                          << "A1"
                                          << "edtValor"
                                          << "abc"
                                          << "'abc' não é um valor válido para o campo \"Valor\"."
                                          << "10";
        QTest::newRow("empty Valor") << "titulos"
                                     << "A1"
                                     << "edtValor"
                                     << ""
                                     << "Preencha o campo \"Valor\" antes de salvar."
                                     << "10";
        QTest::newRow("empty due date") << "titulos"
                                        << "A1"
                                        << "dtpVencimento"
                                        << ""
                                        << "Preencha o campo \"Data de Vencimento\" antes de salvar."
                                        << "01/05/2024";
        // This needs a paid title: on an open one the payment box is disabled and may stay empty.
        QTest::newRow("empty payment date of a paid title") << "titulos"
                                                            << "A2"
                                                            << "dtpPagamento"
                                                            << ""
                                                            << "Preencha o campo \"Data de Pagamento\" antes de salvar."
                                                            << "06/03/2024";
        // April has 30 days, so the text is complete and well formed but still no date. The
        // message quotes what was typed, unlike the one for an empty box.
        QTest::newRow("impossible launch date") << "comissao"
                                                << "C1"
                                                << "dtpLancamento"
                                                << "31/04/2024"
                                                << "Data de Lançamento: '31/04/2024' não é uma data válida."
                                                << "14/02/2024";
        QTest::newRow("empty launch date") << "comissao"
                                           << "C1"
                                           << "dtpLancamento"
                                           << ""
                                           << "Preencha o campo \"Data de Lançamento\" antes de salvar."
                                           << "14/02/2024";
        // The point groups thousands here, so this is read as 2500 and refused for being outside 0
        // to 100, with the range explained. It must not pass as two and a half.
        QTest::newRow("percentage 2.500 (two thousand five hundred)")
            << "comissao"
            << "C1"
            << "edtPercComissao"
            << "2.500"
            << "'2.500' não é um valor válido para o campo \"Percentual Comissão\". O percentual deve estar entre 0 e 100."
            << "2,5";
        // The amount is refused, not rounded to 10,56 or cut to 10,55, so the user decides what is
        // stored.
        QTest::newRow("three decimals in Valor") << "titulos"
                                                 << "A1"
                                                 << "edtValor"
                                                 << "10,555"
                                                 << "'10,555' não é um valor válido para o campo \"Valor\". Digite no "
                                                    "máximo duas casas decimais."
                                                 << "10,55";
        // One digit after the point is no thousands group, so the text is no number at all and the
        // message does not mention the range, unlike for "2.500".
        QTest::newRow("decimal point in the percentage")
            << "comissao"
            << "C1"
            << "edtPercComissao"
            << "7.5"
            << "'7.5' não é um valor válido para o campo \"Percentual Comissão\"."
            << "7,5";
    }
    void refusedValues()
    {
        QFETCH(QString, window);
        QFETCH(QString, label);
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, mended);
        ScriptedPrompt prompt;
        auto form = maintenance(window);
        QVERIFY(showActive(*form));
        // The order of these columns matches the order of the box names further down, where a
        // box's position gives its column. Change both lists together.
        const QStringList fields { "dtlancamento", "dtvencimento", "dtpagamento", "valor", "PercComissao" };
        QVariantList before;
        for (const QString& field : fields)
            before << column(label, field);
        choose(*form, label, true);
        auto* edit = child<QLineEdit>(*form, qPrintable(box));
        // Setting the text directly gets past any input filter that would stop letters being
        // typed, so the check made at saving is what is tested.
        edit->setText(typed);

        prompt.ok(message);
        child<QPushButton>(*form, "btnSairEdicao")->click();
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(prompt.last().title, errorBoxTitle());
        // A refused value leaves the panel open with the focus on the box to mend, and the stored
        // columns are compared one by one to show that nothing was written, not even the fields
        // that were in order.
        QVERIFY(form->isEditing());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(column(label, fields.at(i)), before.at(i));

        // The same panel is used again after the refusal: mending the one box must be enough to
        // save.
        edit->setText(mended);
        prompt.ok(QStringLiteral("Alteração Feita com Sucesso"));
        child<QPushButton>(*form, "btnSairEdicao")->click();
        QCOMPARE(prompt.pending(), 0);
        QVERIFY(!form->isEditing());
        const QString field = fields.at(
            QStringList { "dtpLancamento", "dtpVencimento", "dtpPagamento", "edtValor", "edtPercComissao" }.indexOf(
                box));
        // Boxes whose name starts with "dtp" hold dates, the others amounts. parseAmount() is
        // dereferenced without a check, which needs each mended amount in the table to be a valid
        // number.
        const QVariant saved = column(label, field);
        if (box.startsWith(QLatin1String("dtp")))
            QCOMPARE(saved.toDate(), parseDate(mended));
        else
            QCOMPARE(saved.toDouble(), *parseAmount(mended));
    }

    // Delete asks first, "Não" being the default; F8 deletes only while the panel is open.
    void deleteAsksFirst_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps the title") << "titulos"
                                            << "A1" << true << false;
        QTest::newRow("Yes deletes it") << "titulos"
                                        << "A2" << false << true;
        QTest::newRow("commission, F8 and Yes") << "comissao"
                                                << "C7" << true << true;
    }
    void deleteAsksFirst()
    {
        QFETCH(QString, window);
        QFETCH(QString, label);
        QFETCH(bool, byKey);
        QFETCH(bool, yes);
        ScriptedPrompt prompt;
        auto form = maintenance(window);
        QVERIFY(showActive(*form));
        // Must neither ask nor delete. The empty script also makes sure that the first message
        // recorded later is the question about the chosen title.
        QTest::keyClick(form.get(), Qt::Key_F8); // browsing: nothing to delete
        QCOMPARE(prompt.shown().size(), 0);
        choose(*form, label, false);

        // The script is in the order the messages appear: the question first, then the success
        // message, which is expected only after a Yes.
        prompt.answer(yes ? Prompt::Button::Yes : Prompt::Button::No, QStringLiteral("Deseja excluir este título?"));
        if (yes)
            prompt.ok(QStringLiteral("Excluido com Sucesso"));
        if (byKey)
            QTest::keyClick(form.get(), Qt::Key_F8);
        else
            child<QPushButton>(*form, "btnExcluir")->click();
        QCOMPARE(prompt.pending(), 0);
        const Prompt::Request question = prompt.shown().first();
        QCOMPARE(question.title, form->setting().caption);
        QCOMPARE(question.icon, Prompt::Icon::Question);
        // Both sides are turned into integers so that the set of buttons is compared as a whole:
        // exactly Yes and No.
        QCOMPARE(question.buttons.toInt(), (Prompt::Buttons(Prompt::Button::Yes) | Prompt::Button::No).toInt());
        QCOMPARE(question.defaultButton, Prompt::Button::No);
        // The three checks belong together: after a Yes the title is gone from the database, the
        // panel is closed and the list no longer shows it; after a No none of this has happened.
        QCOMPARE(exists(label), !yes);
        QCOMPARE(form->isEditing(), !yes);
        QCOMPARE(listed(form->list()).contains(label), !yes);
        if (yes)
            QCOMPARE(prompt.last().title, QStringLiteral("Manutenção de Comissão"));
    }

    // Save and delete address the title as it was listed: one another terminal changed or removed
    // meanwhile is left as that terminal left it, the window says so and reads the list again.
    void changedByAnotherTerminal_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("left");
        QTest::newRow("amount changed, save")
            << "titulos"
            << "A1" << false << "UPDATE contaspagar SET valor = 999 WHERE historico = 'A1'"
            << "valor" << QVariant(999.0);
        QTest::newRow("percentage changed, save")
            << "comissao"
            << "C1" << false << "UPDATE contaspagar SET PercComissao = 9 WHERE historico = 'C1'"
            << "PercComissao" << QVariant(9.0);
        // The empty field marks the title as removed, so the test checks that it is absent instead
        // of comparing a column.
        QTest::newRow("removed, save") << "titulos"
                                       << "A2" << false << "DELETE FROM contaspagar WHERE historico = 'A2'"
                                       << "" << QVariant();
        // Deleting is guarded like saving: C7 was open when it was listed and has been settled
        // since, so removing it would lose a payment the user has not seen.
        QTest::newRow("settled elsewhere, delete")
            << "comissao"
            << "C7" << true << "UPDATE contaspagar SET dtpagamento = '2024-03-14' WHERE historico = 'C7'"
            << "dtpagamento" << QVariant(QDate(2024, 3, 14));
    }
    void changedByAnotherTerminal()
    {
        QFETCH(QString, window);
        QFETCH(QString, label);
        QFETCH(bool, deleting);
        QFETCH(QString, elsewhere);
        QFETCH(QString, field);
        QFETCH(QVariant, left);
        ScriptedPrompt prompt;
        auto form = maintenance(window);
        QVERIFY(showActive(*form));
        choose(*form, label, true);
        // 150 is the amount of no fixture, so finding it in the database afterwards would prove
        // that the save went through over the other terminal's change.
        type(child<QLineEdit>(*form, "edtValor"), QStringLiteral("150"));
        // Exactly one row must be affected. Were the statement to miss, the window would save
        // normally and the failure would point at the wrong place.
        QCOMPARE(m_other->execute(elsewhere), qint64(1));

        // When deleting, the question still comes first; the change is noticed only after the Yes,
        // and the warning follows it.
        if (deleting)
            prompt.yes(QStringLiteral("Deseja excluir este título?"));
        prompt.ok(TitleMaintenance::changedElsewhereText());
        if (deleting)
            child<QPushButton>(*form, "btnExcluir")->click();
        else
            child<QPushButton>(*form, "btnSairEdicao")->click();
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(prompt.last().title, form->setting().caption);
        QCOMPARE(prompt.last().icon, Prompt::Icon::Warning);
        QVERIFY(!form->isEditing());
        QVERIFY(form->grid()->isEnabled());
        if (field.isEmpty()) {
            QVERIFY(!exists(label));
            QVERIFY(!listed(form->list()).contains(label));
            return;
        }
        QVERIFY(exists(label));
        // Compared as text because the expected value and the one from the database may be
        // variants of different types; 999.0 becomes "999" and a date takes its ISO form.
        QCOMPARE(column(label, field).toString(), left.toString());
        QVERIFY(column(label, QStringLiteral("valor")).toDouble() != 150.0);
        // The list shows the title as the other terminal left it.
        QVERIFY(form->list()->locate(QStringLiteral("historico"), label));
        QCOMPARE(form->list()->value(field).toString(), left.toString());
    }

    // A refusal of the server is shown with its reason; the panel stays open with what was typed
    // and the list as it was.
    void refusedByTheServer_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("deleting");
        QTest::newRow("save") << "comissao"
                              << "TRAVADO" << false;
        QTest::newRow("delete") << "titulos"
                                << "TRAVADO-A" << true;
    }
    void refusedByTheServer()
    {
        QFETCH(QString, window);
        QFETCH(QString, label);
        QFETCH(bool, deleting);
        ScriptedPrompt prompt;
        auto form = maintenance(window);
        QVERIFY(showActive(*form));
        const QStringList before = listed(form->list());
        const double value = column(label, QStringLiteral("valor")).toDouble();
        choose(*form, label, true);
        auto* valorBox = child<QLineEdit>(*form, "edtValor");
        // Typed in the delete case too, so that both rows can check that the entry is still in the
        // box after the refusal.
        type(valorBox, QStringLiteral("77"));
        if (deleting)
            prompt.yes(QStringLiteral("Deseja excluir este título?"));
        // The server's own message is expected word for word, which is the text the triggers were
        // created with.
        prompt.ok(kLocked);
        child<QPushButton>(*form, deleting ? "btnExcluir" : "btnSairEdicao")->click();
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(prompt.last().title, errorBoxTitle());
        QCOMPARE(prompt.last().icon, Prompt::Icon::Error);
        QVERIFY(form->isEditing());
        QCOMPARE(valorBox->text(), QStringLiteral("77"));
        QVERIFY(exists(label));
        QCOMPARE(column(label, QStringLiteral("valor")).toDouble(), value);
        // The list must keep its rows and their order, so the user can go on where the refusal
        // came.
        QCOMPARE(listed(form->list()), before);
    }

    // Esc closes the window, also while the edit panel is open, without saving.
    void escapeCloses_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("control") << "controle";
        QTest::newRow("title maintenance, panel open") << "titulos";
        QTest::newRow("commission maintenance, panel open") << "comissao";
    }
    void escapeCloses()
    {
        QFETCH(QString, window);
        ScriptedPrompt prompt;
        std::unique_ptr<TfrmModelo> form;
        if (window == QLatin1String("controle")) {
            form = std::make_unique<TfrmControleComissao>();
            QVERIFY(showActive(*form));
        } else {
            auto m = maintenance(window);
            QVERIFY(showActive(*m));
            // A title that the window's own list shows: instalments in the title maintenance,
            // commissions in the other.
            const QString label = window == QLatin1String("titulos") ? QStringLiteral("A1") : QStringLiteral("C1");
            choose(*m, label, true);
            type(child<QLineEdit>(*m, "edtValor"), QStringLiteral("5"));
            form = std::move(m);
        }
        // The key goes to whatever has the focus, as it would from the keyboard: a box of the open
        // panel or a widget of the control window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QCOMPARE(prompt.shown().size(), 0);
        // No fixture has an amount of 5, so a single title found here would mean that Esc saved
        // the entry.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM contaspagar WHERE valor = 5")).toInt(), 0);
    }

    // In the main window's frame: the window opens inside it with every caption whole, each box
    // named by its caption, and grows with the frame; the edit panel fits as well.
    void layoutInTheFrame_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("control") << "controle";
        QTest::newRow("title maintenance") << "titulos";
        QTest::newRow("commission maintenance") << "comissao";
    }
    void layoutInTheFrame()
    {
        QFETCH(QString, window);
        ScriptedPrompt prompt;
        QMdiArea area;
        area.resize(1366, 560);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // Not an owning pointer: the window is handed to the frame and is deleted after closing.
        // The pointer turns null at that moment, which the last check of the test waits for.
        QPointer<TfrmModelo> form;
        if (window == QLatin1String("controle"))
            form = new TfrmControleComissao;
        else
            form = maintenance(window).release();
        form->showIn(&area);
        QMdiSubWindow* sub = form->subWindow();
        QVERIFY(sub);
        // The layouts are applied through the event loop; without this the sizes below could be
        // those from before the window was placed.
        QCoreApplication::processEvents();
        // The window must open wholly inside the frame, here 1366 by 560 less the borders, and
        // still be wide enough for its title bar text.
        QVERIFY(sub->width() <= area.viewport()->width() && sub->height() <= area.viewport()->height());
        QVERIFY(sub->width() >= form->captionWidth());
        QStringList cut = cutCaptions(form);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        for (QLineEdit* box : form->findChildren<QLineEdit*>()) {
            if (!TfrmModelo::isTypingBox(box))
                continue;
            bool named = false;
            // A box counts as named when some label has it as its buddy. The accessible name is
            // checked apart from that, since it is what a screen reader announces.
            for (QLabel* label : form->findChildren<QLabel*>())
                named = named || label->buddy() == box;
            QVERIFY2(named, qPrintable(box->objectName()));
            QVERIFY(!box->accessibleName().isEmpty());
        }
        test::saveScreenshot(*sub, window + QStringLiteral("-abertura"));

        // Null for the control window, which has no edit panel; the later lines use this pointer
        // to tell the two kinds of window apart.
        auto* maintenanceForm = qobject_cast<TitleMaintenance*>(form.data());
        if (maintenanceForm) {
            // The edit panel fits in the window at its smallest.
            sub->resize(sub->minimumSizeHint());
            QCoreApplication::processEvents();
            // Takes whatever title is first in the list, so this works in both maintenance windows
            // without knowing their fixtures.
            choose(*maintenanceForm, maintenanceForm->list()->value(0, QStringLiteral("historico")).toString(), true);
            QCoreApplication::processEvents();
            cut = cutCaptions(form);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
            test::saveScreenshot(*sub, window + QStringLiteral("-edicao-minima"));
        }

        sub->resize(1280, 800);
        QCoreApplication::processEvents();
        cut = cutCaptions(form);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        // The static cast holds because the table has only the control window besides the two
        // maintenance windows.
        GridView* grid = maintenanceForm ? maintenanceForm->grid()
                                         : static_cast<TfrmControleComissao*>(form.data())->commissionGrid();
        // At a window width of 1280 the grid must take nearly all of it. A grid that kept its
        // opening size would leave the new space empty.
        QVERIFY2(grid->width() > 1100, qPrintable(QString::number(grid->width())));
        test::saveScreenshot(*sub, window + QStringLiteral("-ampliada"));
        QCOMPARE(prompt.shown().size(), 0);
        form->close();
        // The deletion comes through the event loop after close(), so the check is repeated until
        // the pointer is null. A window that only hid itself would fail here.
        QTRY_VERIFY(!form);
    }
};

// Generates a main() that creates the application object and runs the test slots. The include
// after it is needed because a class with Q_OBJECT is declared in this source file and not in a
// header, so its generated code has to be compiled in here.
QTEST_MAIN(TestSettlement)
#include "tst_settlement.moc"
