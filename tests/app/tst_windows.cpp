// Every feature window on the ribbon, opened in a frame the size of an office screen's:
// nothing is cut (buttons, labels, tabs, grid headings, status panels, the caption) at the
// opening size nor when the window is made larger, the window fits the frame, grids take
// the room, the first box has the focus after opening and after New and Edit, and every
// bound box is named by its label.
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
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
#include "purchasing/TfrmEntMercadoria.h"
#include "purchasing/TfrmLancPedidos.h"
#include "purchasing/TfrmProcuraFornecedorNota.h"
#include "purchasing/TfrmRelatorioCompras.h"
#include "registers/RegisterForm.h"
#include "registers/TfrmCadCliente2.h"
#include "registers/TfrmCadastroContaGerencial.h"
#include "registers/TfrmCadastroFornecedores.h"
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
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QToolButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabBar>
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
    // The windows as a screen reader reads them: every grid named, every box named by its
    // caption, every button named (the calendar's too), every read-only value read as what it shows.
    void accessibleTree_data()
    {
        QTest::addColumn<Factory>("factory");
        QTest::newRow("grupos") << Factory([] { return new TfrmGrupoContaGerencial; });
        QTest::newRow("contas") << Factory([] { return new TfrmCadastroContaGerencial; });
        QTest::newRow("clientes") << Factory([] { return new TfrmCadCliente2; });
        QTest::newRow("pedidos") << Factory([] { return new TfrmLancPedidos; });
        QTest::newRow("fornecedores") << Factory([] { return new TfrmCadastroFornecedores; });
        QTest::newRow("entrada de mercadoria") << Factory([] { return new TfrmEntMercadoria; });
        QTest::newRow("contas a pagar") << Factory([] { return new TfrmCadastroContasAPagar; });
        QTest::newRow("controle de comissão") << Factory([] { return new TfrmControleComissao; });
        QTest::newRow("manutenção de títulos") << Factory([] { return new TfrmManutencaoTitulos; });
        QTest::newRow("manutenção de comissão") << Factory([] { return new TfrmManutencaoComissao; });
        QTest::newRow("parcelas a receber") << Factory([] { return new TfrmLancParcelas; });
        QTest::newRow("relação de compras") << Factory([] { return new TfrmRelatorioCompras; });
        QTest::newRow("relação de comissões") << Factory([] { return new TfrmRelacaoComissao; });
        QTest::newRow("contas a pagar (relatório)") << Factory([] { return new TfrmRelContasAPagar; });
    }
    void accessibleTree()
    {
        QFETCH(Factory, factory);
        ScriptedPrompt prompt;
        QPointer<TfrmModelo> form = factory();
        // Gone however the test ends, also a window that does not delete itself on closing.
        const auto gone = qScopeGuard([&] {
            if (form)
                form->close();
            delete form.data();
        });
        form->resize(kFrame);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const auto name = [](QWidget* widget) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
            return a ? a->text(QAccessible::Name).trimmed() : QString();
        };
        QStringList faults;
        for (QTableView* grid : form->findChildren<QTableView*>()) {
            if (name(grid).isEmpty())
                faults << QStringLiteral("grade %1 sem nome").arg(grid->objectName());
        }
        for (QWidget* box : form->findChildren<QWidget*>()) {
            const bool editBox = (qobject_cast<QLineEdit*>(box) && !qobject_cast<QComboBox*>(box->parentWidget()))
                || qobject_cast<QComboBox*>(box);
            if (editBox && name(box).isEmpty())
                faults << QStringLiteral("caixa %1 sem nome").arg(box->objectName());
        }
        for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
            if (qobject_cast<QTabBar*>(button->parentWidget()) || button->objectName().startsWith(QLatin1String("qt_")))
                continue; // Qt's own scroll and tab buttons
            if (name(button).isEmpty())
                faults << QStringLiteral("botão %1 (%2, dica \"%3\") sem nome")
                              .arg(button->objectName(), QLatin1String(button->metaObject()->className()), button->toolTip());
        }
        // The calendar button of each date box.
        for (DateBox* box : form->findChildren<DateBox*>()) {
            for (QToolButton* button : box->findChildren<QToolButton*>()) {
                if (name(button) != QStringLiteral("Calendário"))
                    faults << QStringLiteral("calendário de %1 sem nome").arg(box->objectName());
            }
        }
        // A read-only value with a caption is read as what it shows, the caption as its description.
        for (QLabel* value : form->findChildren<QLabel*>()) {
            if (value->accessibleDescription().isEmpty() || value->text().isEmpty())
                continue;
            if (name(value) != value->text().trimmed())
                faults << QStringLiteral("valor \"%1\" lido como \"%2\"").arg(value->text(), name(value));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QCOMPARE(prompt.pending(), 0);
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
        QTest::newRow("e-mail") << DialogFactory([](AnyCaller&) { return new TfrmEnvioEmail; }) << false;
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
        QStringList cut = cutCaptions(dialog.get());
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
};

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
