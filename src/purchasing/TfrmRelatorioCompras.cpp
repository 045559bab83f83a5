#include "purchasing/TfrmRelatorioCompras.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "purchases/PurchaseEntryStore.h"
#include "printing/PurchasesReport.h"
#include "printing/TextReport.h"
#include "purchasing/TfrmEntMercadoria.h"
#include "registers/RegisterWidgets.h"
#include "reports/ReportMail.h"
#include "reports/ReportPreview.h"
#include "widgets/Captions.h"
#include "widgets/DatasetModel.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumaro {

namespace {

    const QString kCaption = QStringLiteral("Relatório de Compras");
    const QString kMessageTitle = QStringLiteral("Relatorio de Compras");
    const QString kPeriodLabel = QStringLiteral("Periodo por Lançamento");

    QList<ColumnSpec> gridColumns()
    {
        return { { QStringLiteral("DT. ENTRADA"), QStringLiteral("dtentrada"), 88, Format::Date },
            { QStringLiteral("DT.EMISSÃO"), QStringLiteral("dtemissao"), 88, Format::Date },
            { QStringLiteral("NOTA"), QStringLiteral("numnota"), 70, Format::Integer },
            { QStringLiteral("CÓD. FORN."), QStringLiteral("codfornec"), 75, Format::Integer },
            { QStringLiteral("FORNECEDOR"), QStringLiteral("fornecedor"), 300 },
            { QStringLiteral("CÓD. CLI."), QStringLiteral("codcli"), 70, Format::Integer },
            { QStringLiteral("CLIENTE"), QStringLiteral("cliente"), 300 },
            { QStringLiteral("VL. NOTA"), QStringLiteral("vltotalnf"), 100, Format::Money },
            { QStringLiteral("VL. ITENS"), QStringLiteral("vlitens"), 100, Format::Money },
            { QStringLiteral("CFOP"), QStringLiteral("cfop"), 55 },
            { QStringLiteral("CHAVE"), QStringLiteral("ChaveNFe"), 340 } };
    }

} // namespace

TfrmRelatorioCompras::TfrmRelatorioCompras(QWidget* parent)
    : TfrmModelo(kCaption, QStringLiteral("frmRelatorioCompras"), parent)
{
    m_list = new Dataset(Connection::main(), this);
    m_list->setObjectName(QStringLiteral("qryCompras"));
    buildLayout();
    bindActions();
    const QDate today = Session::now().date();
    m_from->setDate(QDate(today.year(), today.month(), 1));
    m_to->setDate(today);
    guarded([this] { reload(); });
    // Wide enough for the columns up to the CFOP, on a 1366-pixel screen at most.
    int columns = 0;
    for (const ColumnSpec& c : gridColumns())
        columns += c.width;
    resize(qBound(1085, columns + 48, 1340), 600);
    focusFirstBox();
}

TfrmRelatorioCompras::~TfrmRelatorioCompras() = default;

void TfrmRelatorioCompras::buildLayout()
{
    auto* bar = qobject_cast<QHBoxLayout*>(panel1()->layout());
    if (!bar) {
        bar = new QHBoxLayout(panel1());
        bar->setContentsMargins(4, 3, 4, 3);
    }
    m_print = barButton(panel1(), QStringLiteral("Imprimir [F3]"), "btnImprimir", 7);
    m_close = barButton(panel1(), QStringLiteral("Sair [ESC]"), "btnSair", 6);
    m_close->setToolTip(QStringLiteral("SAIR [ESC]"));
    bar->addWidget(m_print);
    bar->addStretch(1);
    bar->addWidget(m_close);

    auto* layout = new QVBoxLayout(panel2());
    layout->setContentsMargins(6, 6, 6, 6);

    // Captions over their boxes: the period, the total, the customer search.
    auto* filters = new QGridLayout;
    filters->setHorizontalSpacing(12);
    filters->setVerticalSpacing(2);
    m_from = new DateBox(panel2());
    m_from->setObjectName(QStringLiteral("dtpInicio"));
    m_to = new DateBox(panel2());
    m_to->setObjectName(QStringLiteral("dtpFim"));
    auto* periodRow = new QHBoxLayout;
    periodRow->setSpacing(6);
    periodRow->addWidget(m_from);
    periodRow->addWidget(captionFor(QStringLiteral("a"), m_to, panel2()));
    periodRow->addWidget(m_to);
    filters->addWidget(captionFor(kPeriodLabel, m_from, panel2()), 0, 0);
    filters->addLayout(periodRow, 1, 0);
    m_from->setAccessibleName(kPeriodLabel + QStringLiteral(": início"));
    m_to->setAccessibleName(kPeriodLabel + QStringLiteral(": fim"));

    m_total = keyLabel(panel2(), QStringLiteral("lblTotal"));
    m_total->setText(formatMoney(0));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_total->setMinimumWidth(140);
    m_total->setFrameShape(QFrame::StyledPanel);
    m_total->setMinimumHeight(m_from->sizeHint().height());
    filters->addWidget(captionFor(QStringLiteral("Total"), m_total, panel2()), 0, 1);
    filters->addWidget(m_total, 1, 1);

    m_search = new QLineEdit(panel2());
    m_search->setObjectName(QStringLiteral("edtBusca"));
    m_search->setMaxLength(150);
    m_search->setMinimumWidth(260);
    m_search->setMaximumWidth(460);
    FieldBinder::forceCase(m_search, LetterCase::Upper);
    filters->addWidget(captionFor(QStringLiteral("Busca de Cliente"), m_search, panel2()), 0, 2);
    filters->addWidget(m_search, 1, 2);
    filters->setColumnStretch(2, 1);
    filters->setColumnStretch(3, 1);
    layout->addLayout(filters);

    m_grid = new GridView(panel2());
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setDatasetModel(new DatasetModel(m_list, gridColumns(), m_grid));
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->setToolTip(QStringLiteral("Clique com o botão direito e selecione a opção desejada."));
    m_grid->keepSelectionVisible();
    layout->addWidget(m_grid, 1);

    m_menu = new QMenu(m_grid);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_delete = m_menu->addAction(QStringLiteral("Excluir Lançamento"));
    m_delete->setObjectName(QStringLiteral("ExcluirLancamento1"));

    setTabOrder(m_from, m_to);
    setTabOrder(m_to, m_search);
    setTabOrder(m_search, m_grid);
}

void TfrmRelatorioCompras::bindActions()
{
    connect(m_print, &QPushButton::clicked, this, [this] { guarded([this] { printList(); }); });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_from, &DateBox::dateChanged, this, [this] { guarded([this] { reload(); }); });
    connect(m_to, &DateBox::dateChanged, this, [this] { guarded([this] { reload(); }); });
    connect(m_search, &QLineEdit::textChanged, this, [this] { guarded([this] { reload(); }); });
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { showMenu(at); });
    connect(m_delete, &QAction::triggered, this, [this] { guarded([this] { deleteEntry(); }); });
}

QString TfrmRelatorioCompras::totalText() const
{
    return m_total->text();
}

QString TfrmRelatorioCompras::periodLine() const
{
    return m_from->text() + QStringLiteral(" a ") + m_to->text();
}

void TfrmRelatorioCompras::reload()
{
    for (DateBox* box : { m_from, m_to }) {
        if (!box->date().isValid()) {
            m_list->close();
            m_total->setText(formatMoney(0));
            throw Error(QStringLiteral("Informe a data do campo \"%1\".").arg(box->accessibleName()));
        }
    }
    const QDate from = m_from->date();
    const QDate to = m_to->date();
    const QString customer = m_search->text();
    const purchaselist::Statement list = purchaselist::listStatement(from, to, customer);
    m_list->close();
    m_list->open(list.sql, list.params);
    m_total->setText(formatMoney(purchaselist::total(Connection::main(), from, to, customer)));
}

void TfrmRelatorioCompras::buildListReport(TextReport& report)
{
    purchaselist::printReport(report, purchaselist::reportLayout(windowTitle(), periodLine()), ListRows::of(*m_list));
}

void TfrmRelatorioCompras::printList()
{
    // A date typed but not yet taken is taken first: the list and the period line agree.
    for (DateBox* box : { m_from, m_to }) {
        if (box->hasPendingText()) {
            try {
                box->commit();
            } catch (const Error& e) {
                box->setFocus(Qt::OtherFocusReason);
                throw Error(QStringLiteral("%1: %2").arg(box->accessibleName(), e.message()));
            }
        }
    }
    TextReport report(PageSetup::listReport(purchaselist::kReportTitle));
    buildListReport(report);
    installReportMail(report, this);
    showPreview(report, this);
}

void TfrmRelatorioCompras::showMenu(const QPoint& at)
{
    // The right button acts on the row under it.
    const QModelIndex index = m_grid->indexAt(at);
    if (index.isValid())
        m_list->setCurrentRow(index.row());
    m_delete->setEnabled(m_list->isOpen() && !m_list->isEmpty());
    m_menu->popup(m_grid->viewport()->mapToGlobal(at));
}

void TfrmRelatorioCompras::deleteEntry()
{
    if (!m_list->isOpen() || m_list->isEmpty() || m_list->currentRow() < 0)
        return;
    const qint64 entry = m_list->asInt64(QStringLiteral("numtransent"));
    const QString invoice = m_list->asString(QStringLiteral("numnota"));
    const QString supplier = m_list->asString(QStringLiteral("fornecedor"));
    const QString question
        = QStringLiteral("Excluir o lançamento da nota %1 de %2 (entrada em %3), com as duplicatas e comissões "
                         "dela?\nO estoque e a quota dos produtos da nota serão estornados.")
              .arg(invoice, supplier, formatDate(m_list->asDate(QStringLiteral("dtentrada"))));
    if (Prompt::message(kMessageTitle, question, Prompt::Icon::Question, Prompt::Button::Yes | Prompt::Button::No,
            Prompt::Button::No)
        != Prompt::Button::Yes)
        return;

    // An entry saved while the company was the exempt one posted nothing on the products.
    const bool posted = purchase::entriesPostStock(Connection::main());
    const purchase::Removal removal = purchase::removeEntry(Connection::main(), entry, posted);
    if (!removal.settled.isEmpty()) {
        Prompt::warning(kMessageTitle,
            QStringLiteral("A nota %1 de %2 não foi excluída: estes títulos dela já foram baixados:\n\n%3")
                .arg(invoice, supplier, removal.settled.join(QLatin1Char('\n'))));
        return;
    }
    reload();
    if (!removal.removed) {
        Prompt::warning(kMessageTitle,
            QStringLiteral("Este lançamento já foi excluído em outro terminal. A lista foi atualizada."));
        return;
    }
    Prompt::message(kMessageTitle, QStringLiteral("Nota Excluida"), Prompt::Icon::Information);
}

void TfrmRelatorioCompras::keyPressEvent(QKeyEvent* event)
{
    TfrmModelo::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_F3:
        event->accept();
        guarded([this] { printList(); });
        break;
    case Qt::Key_Escape:
        event->accept();
        close();
        break;
    default:
        break;
    }
}

} // namespace lumaro
