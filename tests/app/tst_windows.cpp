// Every feature window on the ribbon, opened in a frame the size of an office screen's:
// nothing is cut (buttons, labels, tabs, grid headings, status panels, the caption) at the
// opening size nor when the window is made larger, the window fits the frame, grids take
// the room, the first box has the focus after opening and after New and Edit, and every
// bound box is named by its label.
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "app/Application.h"
#include "app/TfrmPincipal.h"
#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
#include "finance/TfrmCHDisponiveis.h"
#include "finance/TfrmCadastroContasAPagar.h"
#include "finance/TfrmContasAReceber.h"
#include "finance/TfrmControleComissao.h"
#include "finance/TfrmLancParcelas.h"
#include "finance/TfrmManutencaoComissao.h"
#include "finance/TfrmManutencaoTitulos.h"
#include "finance/TfrmRelContasAPagar.h"
#include "finance/TfrmRelContasPagas.h"
#include "finance/TfrmRelContasRecebidas.h"
#include "finance/TfrmRelacaoComissao.h"
#include "printing/ListReport.h"
#include "printing/TextReport.h"
#include "purchasing/DfeDialogs.h"
#include "purchasing/TfrmEntMercadoria.h"
#include "purchasing/TfrmLancPedidos.h"
#include "purchasing/TfrmProcuraFornecedorNota.h"
#include "purchasing/TfrmRelatorioCompras.h"
#include "registers/RegisterForm.h"
#include "registers/TfrmCadCliente2.h"
#include "registers/TfrmCadastroContaGerencial.h"
#include "registers/TfrmCadastroFornecedores.h"
#include "registers/TfrmFornecConsultaCNPJ.h"
#include "registers/TfrmGrupoContaGerencial.h"
#include "registers/TfrmPesquisaContaGerencial.h"
#include "registers/TfrmPesquisaFornecedores.h"
#include "registers/TfrmProcCli9.h"
#include "registers/TfrmProcContaG.h"
#include "registers/TfrmProcMunicipiosFornec.h"
#include "reports/ReportPreview.h"
#include "reports/ReportWindow.h"
#include "reports/TfrmEnvioEmail.h"
#include "widgets/Captions.h"
#include "data/Dataset.h"
#include "widgets/DatasetModel.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"

#include <QAbstractButton>
#include <QAction>
#include <QAccessible>
#include <QComboBox>
#include <QToolButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QProgressDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <functional>

using namespace lumaro;
using test::ScriptedPrompt;

namespace {

using Factory = std::function<TfrmModelo*()>;

// The frame's free area on a 1366x768 screen, under the ribbon and above the status bar.
const QSize kFrame(1366, 560);

bool insideScrolledArea(const QWidget* w, const QWidget* root)
{
    for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    }
    return false;
}

QString describe(const QWidget* w, const QString& text)
{
    return QStringLiteral("%1 \"%2\"").arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName(), text);
}

// What the user would see cut in the window: a caption narrower than its text, or a widget
// that its parents clip.
QStringList cutCaptions(QWidget* root)
{
    QStringList cut;
    const auto widgets = root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(root) || insideScrolledArea(w, root))
            continue;
        QString text;
        int needed = 0;
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
            text = b->text();
            needed = b->sizeHint().width();
        } else if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty() && !l->wordWrap()) {
            text = l->text();
            needed = l->minimumSizeHint().width();
        } else if (auto* g = qobject_cast<QGroupBox*>(w); g && !g->title().isEmpty()) {
            text = g->title();
            needed = g->fontMetrics().horizontalAdvance(g->title()) + 16;
        } else if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i) {
                if (t->tabRect(i).width() < t->fontMetrics().horizontalAdvance(t->tabText(i)) + 8)
                    cut << describe(w, t->tabText(i));
            }
            continue;
        } else if (auto* h = qobject_cast<QHeaderView*>(w); h && h->orientation() == Qt::Horizontal) {
            for (int i = 0; i < h->count(); ++i) {
                const QString heading = h->model()->headerData(i, Qt::Horizontal).toString();
                if (!h->isSectionHidden(i) && h->sectionSize(i) < h->sectionSizeHint(i))
                    cut << describe(w, heading);
            }
            continue;
        } else {
            continue;
        }
        if (w->width() < needed) {
            cut << describe(w, text) + QStringLiteral(" %1 < %2").arg(w->width()).arg(needed);
            continue;
        }
        // Clipped by a parent (a window edge, a panel).
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            const QRect inParent(w->mapTo(p, QPoint(0, 0)), w->size());
            if (!p->rect().contains(inParent)) {
                cut << describe(w, text) + QStringLiteral(" clipped by ") + describe(p, {});
                break;
            }
            if (p == root)
                break;
        }
    }
    return cut;
}

// Boxes whose text does not show whole: the start scrolled out of sight when the end is shown.
QStringList textsCut(QWidget* root)
{
    QStringList cut;
    for (QLineEdit* box : root->findChildren<QLineEdit*>()) {
        if (!box->isVisibleTo(root) || box->displayText().isEmpty() || insideScrolledArea(box, root))
            continue;
        const int position = box->cursorPosition();
        // The line edit scrolls its text when it paints.
        box->home(false);
        box->repaint();
        const QPoint start(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() + 1, box->height() / 2);
        box->end(false);
        box->repaint();
        if (box->cursorPositionAt(start) != 0)
            cut << describe(box, box->displayText());
        box->setCursorPosition(position);
    }
    return cut;
}

// What a screen reader could not read: a grid, an edit box or a button without a name, a date
// box's calendar not named "Calendário", a read-only value read as something else than it shows.
QStringList unreadable(QWidget* root)
{
    const auto name = [](QWidget* widget) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        return a ? a->text(QAccessible::Name).trimmed() : QString();
    };
    QStringList faults;
    for (QTableView* grid : root->findChildren<QTableView*>()) {
        if (name(grid).isEmpty())
            faults << QStringLiteral("grade %1 sem nome").arg(grid->objectName());
    }
    for (QWidget* box : root->findChildren<QWidget*>()) {
        const bool editBox = (qobject_cast<QLineEdit*>(box) && !qobject_cast<QComboBox*>(box->parentWidget()))
            || qobject_cast<QComboBox*>(box);
        if (editBox && name(box).isEmpty())
            faults << QStringLiteral("caixa %1 sem nome").arg(box->objectName());
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (qobject_cast<QTabBar*>(button->parentWidget()) || button->objectName().startsWith(QLatin1String("qt_")))
            continue; // Qt's own scroll and tab buttons
        if (name(button).isEmpty())
            faults << QStringLiteral("botão %1 (%2, dica \"%3\") sem nome")
                          .arg(button->objectName(), QLatin1String(button->metaObject()->className()), button->toolTip());
    }
    for (DateBox* box : root->findChildren<DateBox*>()) {
        for (QToolButton* button : box->findChildren<QToolButton*>()) {
            if (name(button) != QStringLiteral("Calendário"))
                faults << QStringLiteral("calendário de %1 sem nome").arg(box->objectName());
        }
    }
    for (QLabel* value : root->findChildren<QLabel*>()) {
        if (value->accessibleDescription().isEmpty() || value->text().isEmpty())
            continue;
        if (name(value) != value->text().trimmed())
            faults << QStringLiteral("valor \"%1\" lido como \"%2\"").arg(value->text(), name(value));
    }
    return faults;
}

QList<QWidget*> boundBoxes(TfrmModelo* form)
{
    FieldBinder* binder = nullptr;
    if (auto* r = qobject_cast<RegisterForm*>(form))
        binder = r->binder();
    else if (auto* c = qobject_cast<TfrmCadCliente2*>(form))
        binder = c->binder();
    else if (auto* f = qobject_cast<TfrmCadastroFornecedores*>(form))
        binder = f->binder();
    return binder ? binder->boundWidgets() : QList<QWidget*>();
}

// A caller that takes whatever a search dialog hands back.
struct AnyCaller : CodeBoxCaller, RecordCaller
{
    void setCode(const QString&, const QString&) override {}
    void lookUpCode(const QString&) override {}
    void setFields(const SearchFields&) override {}
};

using DialogFactory = std::function<QWidget*(AnyCaller&)>;

} // namespace

class TestWindows : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }

private slots:
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("windows"));
        runSchemaUpgrade(db());
        db().execute(QStringLiteral("INSERT INTO cadgrupoconta (CodGrupoConta, Descricao) VALUES (1, 'DESP. ADMINISTRAT')"));
        db().execute(QStringLiteral("INSERT INTO cadcontagerencial (codgrupoconta, descricao, despesa, Fixa) VALUES (1, 'ALUGUEL', 'S', 'S')"));
        db().execute(QStringLiteral("INSERT INTO cadcliente (cliente, cnpj) VALUES ('MARIA DAS DORES', '123.456.789-09')"));
        db().execute(QStringLiteral("INSERT INTO pedidocompra (numpedido, cliente, valor) VALUES (10, 'MARIA', 100)"));
        db().execute(QStringLiteral("INSERT INTO cadfornec (fornecedor, fantasia, cgc) VALUES "
                                    "('CONFECCOES SERRA AZUL LTDA', 'SERRA AZUL', '34.910.654/0001-74')"));
        // A long branch name makes long captions.
        Session::login().branchName = QStringLiteral("MATRIZ CENTRO");
        Session::login().userName = QStringLiteral("ADMIN");
    }

    void windows_data()
    {
        QTest::addColumn<Factory>("factory");
        QTest::addColumn<QString>("firstDetailBox"); // after New and Edit
        QTest::addColumn<bool>("asksPersonOrCompany");
        QTest::newRow("grupos") << Factory([] { return new TfrmGrupoContaGerencial; }) << "edtDescricao" << false;
        QTest::newRow("contas") << Factory([] { return new TfrmCadastroContaGerencial; }) << "edtCodGrupoConta" << false;
        QTest::newRow("clientes") << Factory([] { return new TfrmCadCliente2; }) << "edtCnpj" << true;
        QTest::newRow("pedidos") << Factory([] { return new TfrmLancPedidos; }) << "edtPedido" << false;
        QTest::newRow("fornecedores") << Factory([] { return new TfrmCadastroFornecedores; }) << "edtCnpj" << false;
    }
    void windows()
    {
        QFETCH(Factory, factory);
        QFETCH(QString, firstDetailBox);
        QFETCH(bool, asksPersonOrCompany);
        ScriptedPrompt prompt;
        QMdiArea area;
        area.resize(kFrame);
        area.show();
        area.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&area));

        QPointer<TfrmModelo> form = factory();
        form->showIn(&area);
        QMdiSubWindow* sub = form->subWindow();
        QVERIFY(sub);
        QCoreApplication::processEvents();

        // Opening: inside the frame, nothing cut, the caption whole, the first box ready.
        QVERIFY2(sub->height() <= area.viewport()->height() && sub->width() <= area.viewport()->width(),
            qPrintable(QStringLiteral("%1x%2").arg(sub->width()).arg(sub->height())));
        QVERIFY2(sub->width() >= form->captionWidth(), qPrintable(form->windowTitle()));
        QStringList cut = cutCaptions(form);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        QVERIFY(form->firstBox());
        QTRY_COMPARE(QApplication::focusWidget(), form->firstBox());
        QCOMPARE(form->firstBox()->objectName(), QStringLiteral("edtBusca"));

        // Every bound box is named by its label (and the label is its buddy).
        for (QWidget* box : boundBoxes(form)) {
            if (qobject_cast<QAbstractButton*>(box)) { // a radio group: named by its frame's title or label
                QVERIFY(!box->parentWidget()->accessibleName().isEmpty()
                    || !qobject_cast<QGroupBox*>(box->parentWidget())->title().isEmpty());
                continue;
            }
            if (qobject_cast<QLabel*>(box)) { // a read-only value: its caption describes it
                QVERIFY2(!box->accessibleDescription().isEmpty(), qPrintable(box->objectName()));
                continue;
            }
            QLabel* label = nullptr;
            for (QLabel* l : form->findChildren<QLabel*>()) {
                if (l->buddy() == box)
                    label = l;
            }
            QVERIFY2(label, qPrintable(box->objectName()));
            QCOMPARE(box->accessibleName(), captionText(label->text()));
        }

        // Made larger: still nothing cut, and the grid takes the room.
        sub->resize(1280, 800);
        QCoreApplication::processEvents();
        cut = cutCaptions(form);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        auto* grid = form->findChild<GridView*>(QStringLiteral("DBGrid1"));
        QVERIFY(grid);
        QVERIFY2(grid->width() > 1100, qPrintable(QString::number(grid->width())));

        // New and Edit hand the keys to the first box of "Detalhes".
        if (asksPersonOrCompany)
            prompt.yes(QStringLiteral("Pessoa Física?"));
        QTest::keyClick(form, Qt::Key_F1);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), firstDetailBox);
        cut = cutCaptions(form);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        QTest::keyClick(form, Qt::Key_F6);
        if (auto* customers = qobject_cast<TfrmCadCliente2*>(form.data())) {
            customers->pages()->setCurrentIndex(1);
            customers->actionLoad(0);
        } else if (auto* suppliers = qobject_cast<TfrmCadastroFornecedores*>(form.data())) {
            suppliers->pages()->setCurrentWidget(suppliers->grid()->parentWidget());
            suppliers->actionLoad(0);
        } else {
            QTest::keyClick(form->findChild<QLineEdit*>(QStringLiteral("edtBusca")), Qt::Key_Tab);
        }
        QTest::keyClick(form, Qt::Key_F2);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), firstDetailBox);
        QTest::keyClick(form, Qt::Key_F6);
        QCOMPARE(prompt.pending(), 0);
        form->close();
        QTRY_VERIFY(!form);
    }

    // The report windows, one family: inside the frame and nothing cut at the opening size and
    // maximised, the grid taking the room, the period's first box ready, the period and the
    // search boxes captioned and named.
    // Every window of the ribbon in the frame of a 1366x768 screen, as a user and a screen
    // reader meet it: inside the frame, no caption cut, no text wider than its box, every grid,
    // box and button named, every read-only value read as what it shows; the same made larger.
    void everyWindow_data()
    {
        QTest::addColumn<WindowFactory>("factory");
        for (const RibbonCommand& command : TfrmPincipal::ribbonCommands()) {
            if (command.factory)
                QTest::newRow(qPrintable(command.className)) << command.factory;
        }
    }
    void everyWindow()
    {
        QFETCH(WindowFactory, factory);
        ScriptedPrompt prompt;
        QMdiArea area;
        area.resize(kFrame);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QPointer<TfrmModelo> form = factory(nullptr);
        // Gone however the test ends, also a window that does not delete itself on closing.
        const auto gone = qScopeGuard([&] {
            if (form)
                form->close();
            delete form.data();
        });
        form->showIn(&area);
        QMdiSubWindow* sub = form->subWindow();
        QVERIFY(sub);
        QCoreApplication::processEvents();
        QVERIFY2(area.viewport()->rect().contains(sub->geometry()),
            qPrintable(QStringLiteral("%1x%2").arg(sub->width()).arg(sub->height())));
        QStringList faults = cutCaptions(form) + textsCut(form) + unreadable(form);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        test::saveScreenshot(area, QString::fromLatin1(QTest::currentDataTag()));
        sub->showMaximized();
        QCoreApplication::processEvents();
        faults = cutCaptions(form) + textsCut(form);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QCOMPARE(prompt.pending(), 0);
    }

    // A document box holds its longest formatted text without scrolling its start out of sight,
    // at the window's opening size in the frame of a 1366x768 screen.
    void documentBoxes_data()
    {
        QTest::addColumn<Factory>("factory");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        const Factory suppliers([] { return new TfrmCadastroFornecedores; });
        const Factory customers([] { return new TfrmCadCliente2; });
        QTest::newRow("fornecedor, CNPJ") << suppliers << "edtCnpj" << "RB.133.551/AB01-05";
        QTest::newRow("fornecedor, CPF") << suppliers << "edtCpf" << "123.456.789-09";
        QTest::newRow("fornecedor, CEP") << suppliers << "edtCep" << "01310-100";
        for (const char* phone : { "edtTel1", "edtTel2", "edtTel3", "edtTelContato" })
            QTest::newRow(qPrintable(QStringLiteral("fornecedor, %1").arg(QLatin1String(phone))))
                << suppliers << phone << "(11) 98765-4321";
        QTest::newRow("cliente, CNPJ") << customers << "edtCnpj" << "RB.133.551/AB01-05";
        QTest::newRow("cliente, telefone") << customers << "edtTel1" << "(11) 98765-4321";
    }
    void documentBoxes()
    {
        QFETCH(Factory, factory);
        QFETCH(QString, box);
        QFETCH(QString, text);
        ScriptedPrompt prompt;
        QMdiArea area;
        area.resize(kFrame);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QPointer<TfrmModelo> form = factory();
        const auto gone = qScopeGuard([&] {
            if (form)
                form->close();
            delete form.data();
        });
        form->showIn(&area);
        QCoreApplication::processEvents();
        auto* edit = form->findChild<QLineEdit*>(box);
        QVERIFY(edit);
        // Shown whatever the page it is on.
        for (QWidget* p = edit->parentWidget(); p && p != form; p = p->parentWidget()) {
            if (auto* pages = qobject_cast<QTabWidget*>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
                pages->setCurrentWidget(p);
        }
        QCoreApplication::processEvents();
        // Written as the record would show it, without the binder taking it as typed.
        const QSignalBlocker quiet(edit);
        edit->setInputMask(QString());
        edit->setText(text);
        QCOMPARE(edit->displayText(), text);
        QStringList cut = textsCut(edit->parentWidget());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        test::saveScreenshot(area, QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(prompt.pending(), 0);
    }

    // What a grid's context menu does runs on its key and as the grid's accessible action, only
    // while the grid shows rows; the grid stays a table to a screen reader.
    void gridRowActions()
    {
        Dataset rows(db());
        rows.open(QStringLiteral("SELECT codfornec, fornecedor FROM cadfornec"));
        QVERIFY(!rows.isEmpty());
        GridView grid;
        DatasetModel model(&rows, { { QStringLiteral("Fornecedor"), QStringLiteral("fornecedor"), 200 } });
        grid.setDatasetModel(&model);
        grid.setAccessibleName(QStringLiteral("Fornecedores"));
        grid.setHint(QStringLiteral("Os fornecedores."));
        QAction remove(QStringLiteral("E&xcluir"));
        int runs = 0;
        connect(&remove, &QAction::triggered, this, [&] { ++runs; });
        grid.addRowAction(&remove, { QKeySequence(Qt::Key_Delete) });
        grid.show();
        grid.activateWindow();
        grid.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        QCOMPARE(grid.toolTip(), QStringLiteral("Os fornecedores.\nTeclas: Excluir (Del)."));

        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&grid);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Table);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Fornecedores"));
        QVERIFY(a->tableInterface());
        QCOMPARE(a->tableInterface()->rowCount(), rows.recordCount());
        QVERIFY(a->childCount() > 0);
        QCOMPARE(a->child(0)->parent(), a);
        QAccessibleActionInterface* actions = a->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QStringLiteral("Excluir")));
        QCOMPARE(actions->keyBindingsForAction(QStringLiteral("Excluir")), QStringList { QStringLiteral("Del") });
        actions->doAction(QStringLiteral("Excluir"));
        QCOMPARE(runs, 1);
        QTest::keyClick(&grid, Qt::Key_Delete);
        QCOMPARE(runs, 2);

        // No rows: nothing to act on.
        rows.close();
        QVERIFY(!actions->actionNames().contains(QStringLiteral("Excluir")));
        actions->doAction(QStringLiteral("Excluir"));
        QTest::keyClick(&grid, Qt::Key_Delete);
        QCOMPARE(runs, 2);
    }

    void reportWindows_data()
    {
        QTest::addColumn<Factory>("factory");
        QTest::newRow("TfrmRelContasAPagar") << Factory([] { return new TfrmRelContasAPagar; });
        QTest::newRow("TfrmRelContasPagas") << Factory([] { return new TfrmRelContasPagas; });
        QTest::newRow("TfrmContasAReceber") << Factory([] { return new TfrmContasAReceber; });
        QTest::newRow("TfrmRelContasRecebidas") << Factory([] { return new TfrmRelContasRecebidas; });
        QTest::newRow("TfrmRelatorioCompras") << Factory([] { return new TfrmRelatorioCompras; });
        QTest::newRow("TfrmRelacaoComissao") << Factory([] { return new TfrmRelacaoComissao; });
    }
    void reportWindows()
    {
        QFETCH(Factory, factory);
        ScriptedPrompt prompt;
        QMdiArea area;
        area.resize(kFrame);
        area.show();
        area.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&area));

        QPointer<TfrmModelo> form = factory();
        auto* report = qobject_cast<ReportWindow*>(form.data());
        QVERIFY(report);
        form->showIn(&area);
        QMdiSubWindow* sub = form->subWindow();
        QVERIFY(sub);
        QCoreApplication::processEvents();
        QVERIFY2(sub->height() <= area.viewport()->height() && sub->width() <= area.viewport()->width(),
            qPrintable(QStringLiteral("%1x%2").arg(sub->width()).arg(sub->height())));
        QStringList cut = cutCaptions(form);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        QTRY_COMPARE(QApplication::focusWidget(), form->firstBox());
        QCOMPARE(form->firstBox()->objectName(), QStringLiteral("dtpInicio"));
        for (const char* name : { "dtpInicio", "dtpFim", "edtBusca" }) {
            auto* box = form->findChild<QWidget*>(QLatin1String(name));
            QVERIFY2(box, name);
            bool captioned = false;
            for (QLabel* l : form->findChildren<QLabel*>())
                captioned = captioned || l->buddy() == box;
            QVERIFY2(captioned || qobject_cast<QGroupBox*>(box->parentWidget()), name);
            QVERIFY2(!box->accessibleName().isEmpty(), name);
        }
        test::saveScreenshot(*form, QString::fromLatin1(QTest::currentDataTag()));

        sub->showMaximized();
        QCoreApplication::processEvents();
        cut = cutCaptions(form);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        QVERIFY2(report->grid()->width() > 1200, qPrintable(QString::number(report->grid()->width())));
        test::saveScreenshot(*form, QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral("-maximizada"));
        QCOMPARE(prompt.pending(), 0);
        form->close();
        QTRY_VERIFY(!form);
    }

    // The dialogs the windows open (searches, the report preview, the e-mail window): nothing
    // cut at their opening size nor made larger, and the search box ready for typing.
    void dialogs_data()
    {
        QTest::addColumn<DialogFactory>("factory");
        QTest::addColumn<bool>("search");
        QTest::newRow("clientes") << DialogFactory([](AnyCaller& c) { return new TfrmProcCli9(c); }) << true;
        QTest::newRow("contas") << DialogFactory([](AnyCaller& c) { return new TfrmProcContaG(c); }) << true;
        QTest::newRow("contas gerenciais")
            << DialogFactory([](AnyCaller& c) { return new TfrmPesquisaContaGerencial(c); }) << true;
        QTest::newRow("fornecedores") << DialogFactory([](AnyCaller& c) { return new TfrmPesquisaFornecedores(c); })
                                      << true;
        QTest::newRow("municípios") << DialogFactory([](AnyCaller& c) { return new TfrmProcMunicipiosFornec(c); })
                                    << true;
        QTest::newRow("fornecedores da nota")
            << DialogFactory([](AnyCaller& c) { return new TfrmProcuraFornecedorNota(c); }) << true;
        QTest::newRow("consulta CNPJ") << DialogFactory([](AnyCaller&) {
            static TfrmCadastroFornecedores* suppliers = new TfrmCadastroFornecedores;
            return new TfrmFornecConsultaCNPJ(*suppliers);
        }) << false;
        QTest::newRow("cheques") << DialogFactory([](AnyCaller&) { return new TfrmCHDisponiveis([] {}); }) << false;
        QTest::newRow("e-mail") << DialogFactory([](AnyCaller&) { return new TfrmEnvioEmail; }) << false;
        QTest::newRow("resumos da SEFAZ") << DialogFactory([](AnyCaller&) {
            dfe::ServiceSettings settings;
            settings.cnpj = QStringLiteral("95425550000169");
            settings.uf = QStringLiteral("35");
            return new DfeSummariesDialog(settings, {});
        }) << false;
        QTest::newRow("prévia") << DialogFactory([](AnyCaller&) {
            static std::unique_ptr<TextReport> report = sampleReport();
            return new TfrmPreview(*report);
        }) << false;
    }
    void dialogs()
    {
        QFETCH(DialogFactory, factory);
        QFETCH(bool, search);
        ScriptedPrompt prompt;
        AnyCaller caller;
        std::unique_ptr<QWidget> dialog(factory(caller));
        dialog->show();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // On the screen whole, nothing cut, every part readable.
        QCOMPARE(dialog->screen()->geometry().size(), QSize(1366, 768));
        QVERIFY2(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()),
            qPrintable(QStringLiteral("%1x%2").arg(dialog->frameGeometry().width()).arg(dialog->frameGeometry().height())));
        QStringList cut = cutCaptions(dialog.get()) + textsCut(dialog.get()) + unreadable(dialog.get());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        if (search)
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<SearchDialog*>(dialog.get())->searchBox());
        dialog->resize(1280, 800);
        QCoreApplication::processEvents();
        QCOMPARE(dialog->size(), QSize(1280, 800));
        cut = cutCaptions(dialog.get());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        if (auto* grid = dialog->findChild<GridView*>())
            QVERIFY2(grid->width() > 1100, qPrintable(QString::number(grid->width())));
        QCOMPARE(prompt.pending(), 0);
    }

    // A long upgrade of the database shows how far it is in a window of its own: on the screen,
    // whole and readable while it lasts, gone at its end.
    void upgradeProgress()
    {
        Application::showUpgradeProgress();
        const QString what = QStringLiteral("Preparando a busca por nomes (fornecedores)");
        tellUpgradeProgress(what, 40);
        auto shown = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("upgradeProgress") && w->isVisible())
                    return qobject_cast<QProgressDialog*>(w);
            return static_cast<QProgressDialog*>(nullptr);
        };
        QProgressDialog* window = shown();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->value(), 40);
        QCOMPARE(window->labelText(), what + QStringLiteral("…"));
        QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
        const QStringList cut = cutCaptions(window) + textsCut(window) + unreadable(window);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        test::saveScreenshot(*window, QStringLiteral("atualizacao-do-banco"));
        tellUpgradeProgress(what, 100);
        QVERIFY(!shown());
        setUpgradeProgress({});
    }
};

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
