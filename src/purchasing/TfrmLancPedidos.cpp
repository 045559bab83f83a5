#include "purchasing/TfrmLancPedidos.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "core/TextUtils.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "printing/ListReport.h"
#include "printing/OrderList.h"
#include "printing/TextReport.h"
#include "purchases/Orders.h"
#include "registers/RegisterWidgets.h"
#include "reports/ReportPreview.h"
#include "widgets/Captions.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/Icons.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace lumaro {

namespace {

// Orders read from the server at a time, as the grid scrolls.
constexpr int kListWindow = 200;

const QString kTitle = QStringLiteral("Lançamento de Pedido"); // title of the window's messages

} // namespace

TfrmLancPedidos::TfrmLancPedidos(QWidget* parent)
    : RegisterForm(QStringLiteral("Lançamento de Pedidos"), QStringLiteral("frmLancPedidos"), parent)
{
    list()->setObjectName(QStringLiteral("qryLista"));
    // Every new order starts on today's date (Novo, and Editar on an empty list); the date is
    // not a change of the user's.
    list()->setOnNewRecord([](Dataset& orders) { orders.setValue(QStringLiteral("dtpedido"), Session::now().date()); });
    buildLayout();
    buildDetails();
    buildFilter();
    bindActions();
    // Years of orders are never held whole: the grid reads the next ones as it scrolls.
    const orders::ListStatement every = orders::listStatement(orders::Filter::Customer, QString());
    list()->setFetchWindow(kListWindow, every.orderColumns);
    setUpRegister({
        every.sql,
        QStringLiteral("pedidocompra"),
        QStringLiteral("numped"),
        QStringLiteral("Busca de Cliente"),
        QStringLiteral("cliente"),
        { { QStringLiteral("LANÇAMENTO"), QStringLiteral("numped"), 75, Format::Integer },
            { QStringLiteral("FATURAMENTO"), QStringLiteral("faturamento"), 150 },
            { QStringLiteral("PEDIDO"), QStringLiteral("numpedido"), 80, Format::Integer },
            { QStringLiteral("CLIENTE"), QStringLiteral("cliente"), 250 },
            { QStringLiteral("CIDADE"), QStringLiteral("cidade"), 200 },
            { QStringLiteral("PEÇAS"), QStringLiteral("pecas"), 60, Format::Decimal2 },
            { QStringLiteral("VALOR"), QStringLiteral("valor"), 80, Format::Money },
            { QStringLiteral("DESCONTO"), QStringLiteral("desconto"), 150 },
            { QStringLiteral("COMISSÃO"), QStringLiteral("comiss"), 70, Format::Money } },
        QStringLiteral("Excluir Registro?"),
        kTitle,
        true,
        QStringLiteral("Listagem"),
    });
    search(searchBox()->text());
    resize(933, 479 + 41 + 24);
}

// Without the disconnect the link would last until QObject's destructor, which runs after
// QWidget's has deleted the child boxes; a focus change in between would make keepPendingMark
// touch deleted widgets.
TfrmLancPedidos::~TfrmLancPedidos()
{
    // Children going away move the focus; the boxes are no longer there to paint.
    disconnect(m_focusWatch);
}

void TfrmLancPedidos::buildLayout()
{
    // "Imprimir [F3]" follows "Excluir [F8]" in the register's button bar.
    m_btnImprimir = new QPushButton(templateIcon(7), QStringLiteral("Imprimir [F3]"), panel1());
    m_btnImprimir->setObjectName(QStringLiteral("btnImprimir"));
    // A click on the button leaves the focus where it was.
    m_btnImprimir->setFocusPolicy(Qt::NoFocus);
    fitCaption(m_btnImprimir);
    // The place is looked up from btnExcluir rather than counted, so it holds when the register's
    // bar gains or loses buttons before it.
    if (auto* bar = qobject_cast<QHBoxLayout*>(panel1()->layout())) {
        auto* excluir = panel1()->findChild<QPushButton*>(QStringLiteral("btnExcluir"));
        bar->insertWidget(bar->indexOf(excluir) + 1, m_btnImprimir);
    }
}

void TfrmLancPedidos::buildDetails()
{
    QWidget* tab = detailsTab();
    auto* grid = new QGridLayout(tab);
    grid->setColumnStretch(1, 1);

    m_lancamento = keyLabel(tab, QStringLiteral("lblNumPed"));
    grid->addWidget(captionFor(QStringLiteral("Lançamento"), m_lancamento, tab), 0, 0);
    grid->addWidget(m_lancamento, 0, 1);
    // The order's key is bound to a label, so it can be read but not typed.
    binder()->bind(m_lancamento, QStringLiteral("numped"));

    int row = 1;
    // Adds one captioned line edit at the current row and moves row on, so the order of the calls
    // is the order on the tab. A width of 100 gives a fixed box aligned left; 300 is only a
    // minimum, and the box fills the stretching column.
    auto box = [&](const char* name, const QString& caption, int width) {
        auto* edit = new QLineEdit(tab);
        edit->setObjectName(QLatin1String(name));
        // Short boxes keep their width; long ones grow with the window.
        if (width <= 100)
            edit->setFixedWidth(width);
        else
            edit->setMinimumWidth(width);
        grid->addWidget(captionFor(caption, edit, tab), row, 0);
        grid->addWidget(edit, row, 1, width <= 100 ? Qt::AlignLeft : Qt::Alignment());
        ++row;
        return edit;
    };
    m_pedido = box("edtPedido", QStringLiteral("Pedido"), 100);
    binder()->bind(m_pedido, QStringLiteral("numpedido"), LetterCase::Normal, 0, Format::Integer);
    m_faturamento = box("edtFaturamento", QStringLiteral("Faturamento"), 300);
    binder()->bind(m_faturamento, QStringLiteral("faturamento"), LetterCase::Upper, 50);

    // The date box is not a QLineEdit made by the helper, so it is placed by hand and has to
    // advance row itself; otherwise "Coleção" would land on row 3 too.
    m_dtPedido = new DateBox(tab);
    m_dtPedido->setObjectName(QStringLiteral("edtDtPedido"));
    grid->addWidget(captionFor(QStringLiteral("Dt. Pedido"), m_dtPedido, tab), row, 0);
    grid->addWidget(m_dtPedido, row, 1, Qt::AlignLeft);
    ++row;
    binder()->bind(m_dtPedido, QStringLiteral("dtpedido"));

    // "Coleção" edits the column trimeste, the same one the filter's second choice searches.
    m_colecao = box("edtColecao", QStringLiteral("Coleção"), 300);
    binder()->bind(m_colecao, QStringLiteral("trimeste"), LetterCase::Upper, 50);
    m_cliente = box("edtCliente", QStringLiteral("Cliente"), 350);
    binder()->bind(m_cliente, QStringLiteral("cliente"), LetterCase::Upper, 50);
    m_cidade = box("edtCidade", QStringLiteral("Cidade"), 300);
    binder()->bind(m_cidade, QStringLiteral("cidade"), LetterCase::Upper, 50);
    m_pecas = box("edtPecas", QStringLiteral("Peças"), 100);
    binder()->bind(m_pecas, QStringLiteral("pecas"), LetterCase::Normal, 0, Format::Decimal2);
    m_valor = box("edtValor", QStringLiteral("Valor"), 100);
    binder()->bind(m_valor, QStringLiteral("valor"), LetterCase::Normal, 0, Format::Money);
    m_desconto = box("edtDesconto", QStringLiteral("Desconto"), 300);
    binder()->bind(m_desconto, QStringLiteral("desconto"), LetterCase::Upper, 50);
    m_comissao = box("edtComissao", QStringLiteral("Comissão"), 100);
    binder()->bind(m_comissao, QStringLiteral("comiss"), LetterCase::Normal, 0, Format::Percent);
    // By now row is 11, one past "Comissão" on row 10; this empty row takes the spare height and
    // keeps the boxes together at the top.
    grid->setRowStretch(row, 1);

    // Focus order on the detail tab.
    const QList<QWidget*> order = { m_pedido, m_faturamento, m_dtPedido, m_colecao, m_cliente, m_cidade, m_pecas,
        m_valor, m_desconto, m_comissao };
    // Each call links one neighbouring pair, so the ten boxes need nine calls, starting with
    // "Pedido" to "Faturamento".
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

void TfrmLancPedidos::buildFilter()
{
    // The radio group "Filtro" sits between the search box and the grid of "Listagem".
    auto* box = new QGroupBox(QStringLiteral("Filtro"));
    box->setObjectName(QStringLiteral("rgFiltro"));
    auto* layout = new QHBoxLayout(box);
    m_filtro = new QButtonGroup(box);
    auto* cliente = new QRadioButton(QStringLiteral("Cliente"), box);
    cliente->setObjectName(QStringLiteral("rgFiltroCliente"));
    auto* colecao = new QRadioButton(QStringLiteral("Coleção"), box);
    colecao->setObjectName(QStringLiteral("rgFiltroColecao"));
    // The ids 0 and 1 are what search reads back through checkedId to pick the column.
    m_filtro->addButton(cliente, 0);
    m_filtro->addButton(colecao, 1);
    layout->addWidget(cliente);
    layout->addWidget(colecao);
    layout->addStretch(1);
    // Checked before bindActions connects idToggled, so this default does not start a search.
    cliente->setChecked(true);
    // Inserting at the grid's own index pushes the grid down one place and gives the box its
    // parent.
    if (auto* listLayout = qobject_cast<QVBoxLayout*>(grid()->parentWidget()->layout()))
        listLayout->insertWidget(listLayout->indexOf(grid()), box);
}

void TfrmLancPedidos::bindActions()
{
    connect(m_btnImprimir, &QPushButton::clicked, this, [this] { guarded([this] { actionPrint(); }); });
    // Changing the choice sends two signals, for example (1, true) and (0, false) when going to
    // "Coleção"; testing checked makes that one search.
    connect(m_filtro, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) // a click, the Space key or a screen reader's Toggle
            guarded([this] { search(searchBox()->text()); });
    });

    // The aqua of the required boxes outlives the edit highlight (which repaints every box when
    // the focus moves, and when the message box gives the focus back) until they are filled.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this] { keepPendingMark(); });
    // textChanged also fires when the program sets the text, so the mark follows values loaded
    // into the boxes as well as typed ones.
    for (QLineEdit* edit : requiredBoxes())
        connect(edit, &QLineEdit::textChanged, this, [this] { keepPendingMark(); });
}

void TfrmLancPedidos::applyModeRule()
{
    RegisterForm::applyModeRule();
    // Printing is offered only while browsing, which keeps F3 from printing during an edit too,
    // since the key goes through this button.
    if (m_btnImprimir)
        m_btnImprimir->setEnabled(mode() == Mode::Browse);
    if (mode() == Mode::Browse && m_pendingMarked) { // saved or cancelled: nothing is pending
        m_pendingMarked = false;
        paintRequired(editColor());
    }
}

orders::ListStatement TfrmLancPedidos::listStatement() const
{
    return orders::listStatement(
        m_filtro && m_filtro->checkedId() == 1 ? orders::Filter::Collection : orders::Filter::Customer, searchBox()->text());
}

void TfrmLancPedidos::search(const QString&)
{
    if (!m_filtro || list()->isEditing())
        return;
    // The server finds the orders, a window at a time.
    const orders::ListStatement statement = listStatement();
    list()->close();
    list()->open(statement.sql, statement.params);
}

// The save check, the painting and the text connections share this list, so a box added here
// becomes required in all three.
QList<QLineEdit*> TfrmLancPedidos::requiredBoxes() const
{
    return { m_pedido, m_pecas, m_valor, m_comissao };
}

QColor TfrmLancPedidos::pendingColor()
{
    return QColor(0, 255, 255);
}

// Only blank text counts as missing: "  " fails, while "0" passes, so an order with a value of
// zero can be saved.
bool TfrmLancPedidos::requiredFilled() const
{
    const QList<QLineEdit*> boxes = requiredBoxes();
    // Blanks are no value: the data layer would store them as an empty field.
    return std::all_of(boxes.begin(), boxes.end(), [](QLineEdit* edit) { return !edit->text().trimmed().isEmpty(); });
}

// Runs on focus and text changes and does nothing unless a save was refused. With three boxes
// filled and one blank, all four stay aqua; filling the last one ends the mark and returns the
// painting to the normal highlight.
void TfrmLancPedidos::keepPendingMark()
{
    if (!m_pendingMarked)
        return;
    if (requiredFilled()) {
        m_pendingMarked = false;
        HighlightFocusedEdit();
    } else {
        paintRequired(pendingColor());
    }
}

void TfrmLancPedidos::paintRequired(const QColor& color)
{
    // Only the background role changes; the rest of each box's palette is kept.
    for (QLineEdit* edit : requiredBoxes()) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, color);
        edit->setPalette(palette);
    }
}

void TfrmLancPedidos::actionNew()
{
    // The flag falls before the register's own action runs, so a focus or text change during it
    // cannot bring the aqua back. actionEdit keeps the same order.
    m_pendingMarked = false;
    paintRequired(editColor());
    RegisterForm::actionNew();
}

void TfrmLancPedidos::actionEdit()
{
    m_pendingMarked = false;
    paintRequired(editColor());
    RegisterForm::actionEdit();
}

void TfrmLancPedidos::actionSave()
{
    // A refusal returns before the register's save, so the order stays in editing with its typed
    // values; closeEvent relies on this to notice it.
    if (!requiredFilled()) {
        Prompt::information(kTitle, QStringLiteral("Informações pendentes"));
        // Set after the message has closed; from here on keepPendingMark restores the aqua
        // whenever the highlight paints over it.
        m_pendingMarked = true;
        paintRequired(pendingColor());
        return;
    }
    RegisterForm::actionSave();
}

void TfrmLancPedidos::actionDelete()
{
    // An empty list that is being edited holds a first order not yet saved, so that case still
    // goes on to the register.
    if (list()->isEmpty() && !list()->isEditing())
        return; // no order to delete: nothing to ask
    RegisterForm::actionDelete();
}

void TfrmLancPedidos::actionPrint()
{
    TextReport report(PageSetup::listReport(QStringLiteral("Relação de Pedidos")));
    printReport(report);
    showPreview(report, this);
    // Once the preview call returns, the list stands on its first order, whichever one was current
    // before printing.
    list()->first();
}

void TfrmLancPedidos::printReport(TextReport& report)
{
    // Every listed order, read from the server as they come, not only those the grid has read.
    const orders::ListStatement statement = listStatement();
    const int row = list()->currentRow();
    const QString first = row >= 0 && row < list()->recordCount() ? list()->value(row, QStringLiteral("trimeste")).toString()
                                                                  : QString();
    printOrderList(report, ListRows::query(Connection::main(), statement.ordered(), statement.params), windowTitle(), first);
}

// Closing (the window's close box; Sair is disabled while editing) never drops a changed order
// unasked: Yes saves it with every check of Salvar and the window stays open when it is refused,
// No drops the changes.
void TfrmLancPedidos::closeEvent(QCloseEvent* event)
{
    // An order opened for editing but left unchanged is dropped without a question.
    if (list()->isModified()) {
        if (Prompt::question(kTitle, QStringLiteral("O pedido em edição não foi salvo. Deseja salvá-lo?"))) {
            guarded([this] { actionSave(); });
            // actionSave returns nothing, so a dataset still in editing is the sign that the save
            // did not go through.
            if (list()->isEditing()) {
                event->ignore();
                return;
            }
        }
    }
    // Reached after No, after a completed save or when nothing was changed; any edit still open is
    // dropped here, before the window closes.
    list()->cancel();
    TfrmModelo::closeEvent(event);
}

void TfrmLancPedidos::keyPressEvent(QKeyEvent* event)
{
    // The template's keys first (F3 starts the calculator), then the window's, each only while
    // its button is enabled.
    TfrmModelo::keyPressEvent(event);
    // Keys click the real button, so they take the same path as the mouse and obey the same
    // enabled state; a name that is not found is ignored.
    auto run = [](const char* name, QWidget* window) {
        auto* button = window->findChild<QPushButton*>(QLatin1String(name));
        if (button && button->isEnabled())
            button->click();
    };
    switch (event->key()) {
    case Qt::Key_F1:
        run("btnNovo", this);
        break;
    case Qt::Key_F2:
        run("btnEditar", this);
        break;
    case Qt::Key_F5:
        run("btnSalvar", this);
        break;
    case Qt::Key_F6:
        run("btnCancelar", this);
        break;
    case Qt::Key_F8:
        run("btnExcluir", this);
        break;
    case Qt::Key_F3:
        run("btnImprimir", this);
        break;
    // Sair is disabled during an edit, so Escape does not leave an open order.
    case Qt::Key_Escape:
        run("btnSair", this);
        break;
    default:
        break;
    }
}

} // namespace lumaro
