#include "finance/TfrmCadastroContasAPagar.h"

#include "br/Documents.h"
#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "core/TextUtils.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "data/LikePattern.h"
#include "finance/TfrmCHDisponiveis.h"
#include "payables/PayableTitles.h"
#include "printing/PaymentAuthorization.h"
#include "printing/TextReport.h"
#include "registers/TfrmPesquisaContaGerencial.h"
#include "registers/TfrmPesquisaFornecedores.h"
#include "reports/ReportPreview.h"
#include "widgets/Captions.h"
#include "widgets/DatasetModel.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/Icons.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QScopeGuard>

#include <cmath>
#include <optional>

namespace lumaro {

namespace {

    const QString kAttention = QStringLiteral("Atenção");

    // The two parts of the list: the titles of suppliers and those of employees.
    const QString kSupplierPart = QStringLiteral(
        "select contaspagar.coddebito, contaspagar.dtpagamento, contaspagar.dtlancamento, contaspagar.dtvencimento, "
        "contaspagar.codfornec, cadfornec.fornecedor, contaspagar.vldesconto, contaspagar.vljuros, contaspagar.valor, "
        "'F' as Tipo2 from contaspagar inner join cadfornec on cadfornec.codfornec = contaspagar.codfornec "
        "where %1");
    const QString kEmployeePart = QStringLiteral(
        "select contaspagar.coddebito, contaspagar.dtpagamento, contaspagar.dtlancamento, contaspagar.dtvencimento, "
        "contaspagar.codfunc as codfornec, ifnull(cadfunc.apelido, cadfunc.nome) as fornecedor, contaspagar.vldesconto, "
        "contaspagar.vljuros, contaspagar.valor, 'V' as Tipo2 from contaspagar "
        "inner join cadfunc on cadfunc.codfunc = contaspagar.codfunc where %1");

    const char* const kStatusCaptions[] = { "Abertas", "Quitadas", "Todas" };
    const char* const kSearchCaptions[] = { "Fornecedor", "Fantasia", "Valor", "Lançamento", "Cód. Conta" };

    TfrmCadastroContasAPagar::ChequesPresenter& chequesPresenter()
    {
        static TfrmCadastroContasAPagar::ChequesPresenter presenter;
        return presenter;
    }

    QColor pendingColor()
    {
        return QColor(0, 255, 255); // aqua: a box that must be filled
    }

    // The number typed in a search box for an exact filter: an amount the Brazilian way
    // ("10,5", "1.234,56") or with a decimal point ("10.5").
    std::optional<double> typedAmount(const QString& text)
    {
        if (const std::optional<double> amount = parseAmount(text))
            return amount;
        bool ok = false;
        const double value = CommaToPoint(text).toDouble(&ok);
        if (ok && std::isfinite(value))
            return value;
        return std::nullopt;
    }

} // namespace

void TfrmCadastroContasAPagar::setChequesPresenter(ChequesPresenter presenter)
{
    chequesPresenter() = std::move(presenter);
}

TfrmCadastroContasAPagar::TfrmCadastroContasAPagar(QWidget* parent)
    : TfrmModelo(QStringLiteral("Contas a Pagar"), QStringLiteral("frmCadastroContasAPagar"), parent)
{
    m_list = new Dataset(Connection::main(), this);
    m_list->setObjectName(QStringLiteral("qryListagem"));
    m_record = new Dataset(Connection::main(), this);
    m_record->setObjectName(QStringLiteral("qryContasPagar"));
    m_record->setUpdateTable(QStringLiteral("contaspagar"), QStringLiteral("coddebito"));
    m_record->setCompareOnUpdate(true);
    m_binder = new FieldBinder(m_record, this);
    m_binder->setAutoEdit(false);

    buildLayout();
    bindActions();

    const QDate today = Session::now().date();
    m_from->setDate(today.addDays(-365));
    m_to->setDate(today.addDays(180));
    loadBranches();
    loadParameters();
    setState(State::Idle);
    m_pages->setCurrentWidget(m_detailsTab);
    refilter();
    resize(sizeHint().expandedTo(QSize(980, 560)));
}

TfrmCadastroContasAPagar::~TfrmCadastroContasAPagar()
{
    // Children going away move the focus: the boxes are no longer watched.
    for (QWidget* box : { static_cast<QWidget*>(m_codFornec), static_cast<QWidget*>(m_conta),
             static_cast<QWidget*>(m_vencimento), static_cast<QWidget*>(m_valor), static_cast<QWidget*>(m_emissao) })
        box->removeEventFilter(this);
}

// --- layout ---

void TfrmCadastroContasAPagar::buildLayout()
{
    m_buttons = registerButtonBar(panel1());
    m_buttons.sair->setToolTip(QStringLiteral("SAIR [ESC]"));
    m_buttons.editar->setObjectName(QStringLiteral("btnAlterar"));
    auto* client = new QVBoxLayout(panel2());
    client->setContentsMargins(2, 2, 2, 2);
    m_pages = new QTabWidget(panel2());
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_detailsTab = new QWidget;
    m_detailsTab->setObjectName(QStringLiteral("tabDetalhes"));
    m_listTab = new QWidget;
    m_listTab->setObjectName(QStringLiteral("tabRelacao"));
    m_pages->addTab(m_detailsTab, QStringLiteral("Detalhes"));
    m_pages->addTab(m_listTab, QStringLiteral("Relação"));
    client->addWidget(m_pages);
    buildDetails(m_detailsTab);
    buildList(m_listTab);
}

void TfrmCadastroContasAPagar::buildDetails(QWidget* tab)
{
    auto* grid = new QGridLayout(tab);
    grid->setColumnStretch(3, 1);
    auto edit = [tab](const char* name, int width) {
        auto* box = new QLineEdit(tab);
        box->setObjectName(QLatin1String(name));
        box->setMinimumWidth(width);
        return box;
    };
    auto searchButton = [tab](const char* name, const QString& tip) {
        auto* button = new QPushButton(templateIcon(5), QString(), tab);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setFocusPolicy(Qt::NoFocus); // a click does not leave the code box first
        return button;
    };
    auto shown = [tab](const char* name) {
        auto* label = new QLabel(tab);
        label->setObjectName(QLatin1String(name));
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        return label;
    };
    auto row = [](std::initializer_list<QWidget*> widgets, int stretchAt = -1) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        int i = 0;
        for (QWidget* w : widgets)
            line->addWidget(w, i++ == stretchAt ? 1 : 0);
        if (stretchAt < 0)
            line->addStretch(1);
        return line;
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;

    // Who entered the title and when: shown only.
    QLabel* code = keyLabel(tab, QStringLiteral("lblCodDebito"));
    m_binder->bind(code, QStringLiteral("coddebito"));
    QLabel* entered = shown("lblDtLancamento");
    m_binder->bind(entered, QStringLiteral("dtlancamento"), Format::Date);
    QLabel* user = shown("lblUsuario");
    m_binder->bind(user, QStringLiteral("Usuario"));
    QLabel* userCode = shown("lblCodUsuario");
    m_binder->bind(userCode, QStringLiteral("CodUsuario"));
    int r = 0;
    grid->addWidget(captionFor(QStringLiteral("Código Lançamento:"), code, tab), r, 0, right);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(code);
    first->addSpacing(20);
    first->addWidget(captionFor(QStringLiteral("Data Lançamento:"), entered, tab));
    first->addWidget(entered);
    first->addSpacing(20);
    first->addWidget(captionFor(QStringLiteral("Usuário:"), user, tab));
    first->addWidget(user);
    first->addSpacing(10);
    first->addWidget(captionFor(QStringLiteral("Cód.:"), userCode, tab));
    first->addWidget(userCode);
    first->addStretch(1);
    grid->addLayout(first, r, 1, 1, 3);
    ++r;

    // The supplier (or, for an employee's title, the employee, shown only).
    m_codFornec = edit("edtCodFornec", 90);
    m_binder->bind(m_codFornec, QStringLiteral("codfornec"), LetterCase::Normal, 18, Format::Integer);
    m_codFunc = edit("edtCodFunc", 90);
    m_codFunc->setReadOnly(true);
    m_codFunc->setFocusPolicy(Qt::NoFocus);
    m_binder->bind(m_codFunc, QStringLiteral("codfunc"));
    m_codFunc->hide();
    m_procFornec = searchButton("btnProcFornec", QStringLiteral("Procura Fornecedor"));
    m_personName = shown("lblFornecedor");
    m_personName->setMinimumWidth(260);
    m_personCaption = captionFor(QStringLiteral("Fornecedor:"), m_codFornec, tab);
    m_personCaption->setObjectName(QStringLiteral("lblNomeFornecedor"));
    grid->addWidget(m_personCaption, r, 0, right);
    grid->addLayout(row({ m_codFornec, m_codFunc, m_procFornec, m_personName }, 3), r, 1, 1, 3);
    ++r;

    m_vencimento = new DateBox(tab);
    m_vencimento->setObjectName(QStringLiteral("edtDtVencimento"));
    m_binder->bind(m_vencimento, QStringLiteral("dtvencimento"));
    m_dateWarning = new QLabel(QStringLiteral("Data Menor que Atual"), tab);
    m_dateWarning->setObjectName(QStringLiteral("lblDataMenor"));
    m_dateWarning->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    m_dateWarning->hide();
    grid->addWidget(captionFor(QStringLiteral("Dt. Vencimento:"), m_vencimento, tab), r, 0, right);
    grid->addLayout(row({ m_vencimento, m_dateWarning }), r, 1);
    m_valor = edit("edtValor", 120);
    m_valor->setAlignment(Qt::AlignRight);
    m_binder->bind(m_valor, QStringLiteral("valor"), LetterCase::Normal, 20, Format::Money);
    grid->addWidget(captionFor(QStringLiteral("Valor:"), m_valor, tab), r, 2, right);
    grid->addLayout(row({ m_valor }), r, 3);
    ++r;

    m_historico = edit("edtHistorico", 400);
    m_binder->bind(m_historico, QStringLiteral("historico"), LetterCase::Upper, 300);
    grid->addWidget(captionFor(QStringLiteral("Histórico:"), m_historico, tab), r, 0, right);
    grid->addWidget(m_historico, r, 1, 1, 3);
    ++r;

    m_conta = edit("edtCodConta", 90);
    m_binder->bind(m_conta, QStringLiteral("codconta"), LetterCase::Upper, 9, Format::Integer);
    m_procConta = searchButton("btnProcConta", QStringLiteral("Procura Conta Gerencial"));
    m_contaName = shown("lblConta");
    m_contaName->setMinimumWidth(260);
    grid->addWidget(captionFor(QStringLiteral("Conta Gerencial:"), m_conta, tab), r, 0, right);
    grid->addLayout(row({ m_conta, m_procConta, m_contaName }, 2), r, 1, 1, 3);
    ++r;

    // The invoice the title pays.
    auto* invoice = new QGroupBox(QStringLiteral("Nota Fiscal"), tab);
    invoice->setObjectName(QStringLiteral("pnlNota"));
    auto* invoiceLayout = new QHBoxLayout(invoice);
    m_numNota = edit("edtNumNota", 90);
    m_binder->bind(m_numNota, QStringLiteral("numnota"), LetterCase::Normal, 9, Format::Integer);
    m_emissao = new DateBox(invoice);
    m_emissao->setObjectName(QStringLiteral("edtDtEmissao"));
    m_binder->bind(m_emissao, QStringLiteral("dtemissaonf"));
    m_duplicata = edit("edtDuplicata", 120);
    m_binder->bind(m_duplicata, QStringLiteral("Duplicata"), LetterCase::Upper, 30);
    m_nfe = new QCheckBox(QStringLiteral("Nota Fiscal Eletrônica"), invoice);
    m_nfe->setObjectName(QStringLiteral("chkNFe"));
    for (auto [caption, box] : { std::pair<const char*, QWidget*>{ "Nº Nota", m_numNota },
             { "Dt. Emissão", m_emissao }, { "Duplicata", m_duplicata } }) {
        box->setParent(invoice);
        invoiceLayout->addWidget(captionFor(QString::fromUtf8(caption), box, invoice));
        invoiceLayout->addWidget(box);
        invoiceLayout->addSpacing(10);
    }
    invoiceLayout->addWidget(m_nfe);
    invoiceLayout->addStretch(1);
    grid->addWidget(invoice, r, 0, 1, 4);
    ++r;

    // How and from where it is paid.
    auto* forms = new QGroupBox(QStringLiteral("Moeda a ser utilizada para pagamento:"), tab);
    forms->setObjectName(QStringLiteral("gbMoeda"));
    auto* formsLayout = new QHBoxLayout(forms);
    m_moeda = new QComboBox(forms);
    m_moeda->setObjectName(QStringLiteral("dblMoeda"));
    m_moeda->setMinimumWidth(220);
    m_moeda->setAccessibleName(forms->title());
    m_moeda->installEventFilter(this);
    m_binder->bind(m_moeda, QStringLiteral("moeda"));
    formsLayout->addWidget(m_moeda);
    formsLayout->addStretch(1);
    m_filial = new QComboBox(tab);
    m_filial->setObjectName(QStringLiteral("dblFilial"));
    m_filial->setMinimumWidth(220);
    m_filial->installEventFilter(this);
    m_binder->bind(m_filial, QStringLiteral("CodFilial"));
    auto* branchBox = new QGroupBox(QStringLiteral("Filial:"), tab);
    auto* branchLayout = new QHBoxLayout(branchBox);
    m_filial->setParent(branchBox);
    m_filial->setAccessibleName(branchBox->title());
    branchLayout->addWidget(m_filial);
    branchLayout->addStretch(1);
    m_docRecebido = new QCheckBox(QStringLiteral("&Documento Recebido"), tab);
    m_docRecebido->setObjectName(QStringLiteral("chkDocRecebido"));
    m_binder->bind(m_docRecebido, QStringLiteral("DocRecebido"));
    auto* payment = new QHBoxLayout;
    payment->addWidget(forms, 1);
    payment->addWidget(branchBox, 1);
    payment->addWidget(m_docRecebido);
    grid->addLayout(payment, r, 0, 1, 4);
    ++r;

    m_barras = edit("edtBarras", 400);
    m_binder->bind(m_barras, QStringLiteral("Barras"), LetterCase::Upper, 60);
    grid->addWidget(captionFor(QStringLiteral("Barras:"), m_barras, tab), r, 0, right);
    grid->addWidget(m_barras, r, 1, 1, 3);
    ++r;

    m_imagem = new QPushButton(QStringLiteral("Imagem do Documento"), tab);
    m_imagem->setObjectName(QStringLiteral("btnImagem"));
    m_imagem->setToolTip(QStringLiteral("Aqui você pode inserir uma imagem de um boleto, por exemplo."));
    m_foto = shown("lblFoto");
    m_binder->bind(m_foto, QStringLiteral("foto"));
    m_storageLabel = shown("lblArmazenamento");
    auto* image = new QHBoxLayout;
    image->addWidget(m_imagem);
    image->addSpacing(10);
    image->addWidget(m_foto, 1);
    grid->addLayout(image, r, 1, 1, 3);
    ++r;
    grid->addWidget(captionFor(QStringLiteral("Armazenamento do Documento:"), m_storageLabel, tab), r, 0, right);
    grid->addWidget(m_storageLabel, r, 1, 1, 3);
    ++r;
    grid->setRowStretch(r, 1);

    m_inputs = { m_codFornec, m_vencimento, m_valor, m_historico, m_conta, m_emissao, m_numNota, m_duplicata,
        m_docRecebido, m_filial, m_procFornec, m_procConta, m_imagem };
    const QList<QWidget*> order = { m_codFornec, m_vencimento, m_valor, m_historico, m_conta, m_numNota, m_emissao,
        m_duplicata, m_nfe, m_moeda, m_filial, m_docRecebido, m_barras, m_imagem };
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

void TfrmCadastroContasAPagar::buildList(QWidget* tab)
{
    auto* layout = new QVBoxLayout(tab);
    auto* top = new QHBoxLayout;

    auto* statusBox = new QGroupBox(QStringLiteral("Filtro:"), tab);
    statusBox->setObjectName(QStringLiteral("rgFiltro"));
    auto* statusLayout = new QVBoxLayout(statusBox);
    statusLayout->setContentsMargins(6, 2, 6, 2);
    m_status = new QButtonGroup(statusBox);
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(kStatusCaptions[i]), statusBox);
        button->setObjectName(QStringLiteral("rgFiltro%1").arg(i));
        m_status->addButton(button, i);
        statusLayout->addWidget(button);
    }
    m_status->button(0)->setChecked(true);
    top->addWidget(statusBox);

    auto* period = new QGroupBox(QStringLiteral("Selecione um período para as datas de vencimentos:"), tab);
    period->setObjectName(QStringLiteral("gbPeriodo"));
    auto* periodLayout = new QGridLayout(period);
    m_from = new DateBox(period);
    m_from->setObjectName(QStringLiteral("dtpInicial"));
    m_to = new DateBox(period);
    m_to->setObjectName(QStringLiteral("dtpFinal"));
    periodLayout->addWidget(captionFor(QStringLiteral("De:"), m_from, period), 0, 0);
    periodLayout->addWidget(m_from, 0, 1);
    periodLayout->addWidget(captionFor(QStringLiteral("Até:"), m_to, period), 0, 2);
    periodLayout->addWidget(m_to, 0, 3);
    m_allDates = new QCheckBox(QStringLiteral("Todos sem filtrar por data"), period);
    m_allDates->setObjectName(QStringLiteral("chkTodos"));
    periodLayout->addWidget(m_allDates, 1, 0, 1, 4);
    top->addWidget(period);

    auto* searchColumn = new QVBoxLayout;
    m_search = new QLineEdit(tab);
    m_search->setObjectName(QStringLiteral("edtBusca"));
    m_search->setMinimumWidth(220);
    FieldBinder::forceCase(m_search, LetterCase::Upper);
    searchColumn->addWidget(captionFor(QStringLiteral("Digite o nome do fornecedor:"), m_search, tab));
    searchColumn->addWidget(m_search);
    m_count = new QLabel(QStringLiteral("Quantidade: 00"), tab);
    m_count->setObjectName(QStringLiteral("lblQuantidade"));
    searchColumn->addWidget(m_count);
    searchColumn->addStretch(1);
    top->addLayout(searchColumn, 1);

    auto* filterBox = new QGroupBox(QStringLiteral("Filtros:"), tab);
    filterBox->setObjectName(QStringLiteral("rgFiltros"));
    auto* filterLayout = new QGridLayout(filterBox);
    filterLayout->setContentsMargins(6, 2, 6, 2);
    m_searchFilter = new QButtonGroup(filterBox);
    for (int i = 0; i < 5; ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(kSearchCaptions[i]), filterBox);
        button->setObjectName(QStringLiteral("rgFiltros%1").arg(i));
        m_searchFilter->addButton(button, i);
        filterLayout->addWidget(button, i % 3, i / 3);
    }
    m_searchFilter->button(0)->setChecked(true);
    top->addWidget(filterBox);
    layout->addLayout(top);

    m_grid = new GridView(tab);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setToolTip(QStringLiteral("Caso a letra esteja na cor azul esse lançamento foi feito para um funcionário"));
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->keepSelectionVisible();
    m_model = new DatasetModel(m_list,
        { { QStringLiteral("Débito"), QStringLiteral("coddebito"), 70, Format::Integer },
            { QStringLiteral("Lançamento"), QStringLiteral("dtlancamento"), 90, Format::Date },
            { QStringLiteral("Vencimento"), QStringLiteral("dtvencimento"), 90, Format::Date },
            { QStringLiteral("Código"), QStringLiteral("codfornec"), 70, Format::Integer },
            { QStringLiteral("Fornecedor"), QStringLiteral("fornecedor"), 360 },
            { QStringLiteral("Valor"), QStringLiteral("valor"), 100, Format::Decimal2 } },
        this);
    m_model->setRowRole(Qt::ForegroundRole, [this](const Dataset& rows, int row) -> QVariant {
        const QColor color = rowColor(rows.value(row, QStringLiteral("Tipo2")).toString() == QLatin1String("V"),
            !rows.value(row, QStringLiteral("dtpagamento")).isNull(), rows.value(row, QStringLiteral("dtvencimento")).toDate(),
            Session::now().date());
        return color.isValid() ? QVariant(color) : QVariant();
    });
    m_model->setRowRole(Qt::FontRole, [this](const Dataset& rows, int row) -> QVariant {
        if (rows.value(row, QStringLiteral("dtpagamento")).isNull())
            return {};
        QFont struck = m_grid->font();
        struck.setStrikeOut(true);
        return struck;
    });
    m_grid->setDatasetModel(m_model);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_grid, 1);
}

void TfrmCadastroContasAPagar::bindActions()
{
    connectRegisterButtons(m_buttons, this, registerActions(this));
    connect(m_search, &QLineEdit::textChanged, this, [this] { guarded([this] { refilter(); }); });
    connect(m_status, &QButtonGroup::idClicked, this, [this] { guarded([this] { refilter(); }); });
    connect(m_searchFilter, &QButtonGroup::idClicked, this, [this] { guarded([this] { refilter(); }); });
    for (DateBox* box : { m_from, m_to })
        connect(box, &DateBox::dateChanged, this, [this] { guarded([this] { refilter(); }); });
    connect(m_allDates, &QCheckBox::clicked, this, [this] {
        m_from->setEnabled(!m_allDates->isChecked());
        m_to->setEnabled(!m_allDates->isChecked());
        guarded([this] { refilter(); });
    });
    connect(m_grid, &GridView::chosen, this, [this](int row) { guarded([this, row] { actionLoad(row); }); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this](int column) { guarded([this, column] { sortOn(column); }); });
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* print = menu.addAction(QStringLiteral("Impressão de Autorição de Pagamento"));
        print->setObjectName(QStringLiteral("mnuAutorizacao"));
        print->setEnabled(!m_list->isEmpty());
        if (menu.exec(m_grid->viewport()->mapToGlobal(at)) == print)
            guarded([this] { printAuthorization(); });
    });
    connect(m_procFornec, &QPushButton::clicked, this, [this] { guarded([this] { searchSupplier(); }); });
    connect(m_procConta, &QPushButton::clicked, this, [this] { guarded([this] { searchAccount(); }); });
    connect(m_imagem, &QPushButton::clicked, this, [this] { guarded([this] { actionDocumentImage(); }); });
    connect(m_moeda, &QComboBox::activated, this, [this](int index) { guarded([this, index] { choosePaymentForm(index); }); });
    for (QWidget* box : { static_cast<QWidget*>(m_codFornec), static_cast<QWidget*>(m_conta),
             static_cast<QWidget*>(m_vencimento), static_cast<QWidget*>(m_valor), static_cast<QWidget*>(m_emissao) })
        box->installEventFilter(this);
}

// The keys run a button's action only while that button is enabled (F8 too, from anywhere).
RegisterActions TfrmCadastroContasAPagar::keyActions()
{
    auto when = [](QPushButton* button) {
        return [button] {
            if (button->isEnabled())
                button->click();
        };
    };
    return { when(m_buttons.novo), when(m_buttons.editar), when(m_buttons.salvar), when(m_buttons.cancelar),
        when(m_buttons.excluir), when(m_buttons.sair) };
}

// --- state ---

void TfrmCadastroContasAPagar::setState(State state)
{
    m_state = state;
    const bool idle = state == State::Idle;
    m_buttons.novo->setEnabled(idle);
    m_buttons.editar->setEnabled(false);
    m_buttons.salvar->setEnabled(!idle);
    m_buttons.cancelar->setEnabled(!idle);
    m_buttons.excluir->setEnabled(state == State::Editing);
    m_buttons.sair->setEnabled(idle);
    for (QWidget* input : std::as_const(m_inputs))
        input->setEnabled(!idle);
    if (idle)
        paint(requiredBoxes(), false);
}

QList<QWidget*> TfrmCadastroContasAPagar::requiredBoxes() const
{
    return { m_codFornec, m_vencimento, m_valor, m_historico, m_conta };
}

void TfrmCadastroContasAPagar::paint(const QList<QWidget*>& boxes, bool pending)
{
    for (QWidget* box : boxes) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, pending ? pendingColor() : QApplication::palette(box).color(QPalette::Base));
        box->setPalette(palette);
    }
}

void TfrmCadastroContasAPagar::loadBranches()
{
    const QVariant current = m_filial->currentData();
    QSignalBlocker quiet(m_filial);
    m_filial->clear();
    QSqlQuery branches = Connection::main().run(QStringLiteral("select codempresa, fantasia from cadempresa order by codempresa"));
    while (branches.next())
        m_filial->addItem(branches.value(1).toString(), branches.value(0));
    const bool shown = m_record->isEditing() || (m_record->isOpen() && !m_record->isEmpty());
    const QVariant wanted = shown ? m_record->value(QStringLiteral("CodFilial")) : (current.isValid() ? current : QVariant(1));
    m_filial->setCurrentIndex(m_filial->findData(wanted));
}

void TfrmCadastroContasAPagar::loadParameters()
{
    const std::optional<QVariantList> row = Connection::main().firstRow(
        QStringLiteral("select BloqueioPagamentos, fotos from cadparametos order by codfilial limit 1"), QVariantList{});
    m_blockPayments = row ? row->at(0).toString().trimmed() : QString();
    m_storage = row ? row->at(1).toString() : QString();
    m_storageLabel->setText(m_storage);
}

void TfrmCadastroContasAPagar::openPaymentForms()
{
    QSignalBlocker quiet(m_moeda);
    m_moeda->clear();
    QSqlQuery forms = Connection::main().run(
        QStringLiteral("select codmoeda, moeda, tipo from cadmoeda where tipo in ('CP', 'D') order by moeda"));
    while (forms.next()) {
        m_moeda->addItem(forms.value(1).toString(), forms.value(0));
        m_moeda->setItemData(m_moeda->count() - 1, forms.value(2).toString().trimmed(), Qt::UserRole + 1);
    }
    m_formsOpen = true;
    m_binder->refresh();
}

void TfrmCadastroContasAPagar::closePaymentForms()
{
    QSignalBlocker quiet(m_moeda);
    m_moeda->clear();
    m_formsOpen = false;
}

QString TfrmCadastroContasAPagar::paymentFormKind() const
{
    if (!m_formsOpen || m_moeda->currentIndex() < 0)
        return {};
    return m_moeda->currentData(Qt::UserRole + 1).toString();
}

bool TfrmCadastroContasAPagar::isEmployeeTitle() const
{
    return m_record->isOpen() && (m_record->isEditing() || !m_record->isEmpty())
        && !m_record->isNull(QStringLiteral("codfunc")) && m_record->isNull(QStringLiteral("codfornec"));
}

void TfrmCadastroContasAPagar::showPerson(bool employee)
{
    m_personCaption->setText(employee ? QStringLiteral("Funcionário") : QStringLiteral("Fornecedor:"));
    tieCaption(m_personCaption, employee ? static_cast<QWidget*>(m_codFunc) : m_codFornec);
    m_codFornec->setVisible(!employee);
    m_procFornec->setVisible(!employee);
    m_codFunc->setVisible(employee);
}

void TfrmCadastroContasAPagar::refocus(QWidget* box)
{
    QPointer<QWidget> target(box);
    QTimer::singleShot(0, this, [target] {
        if (target && target->isEnabled()) {
            target->setFocus(Qt::OtherFocusReason);
            if (auto* edit = qobject_cast<QLineEdit*>(target.data()))
                edit->selectAll();
        }
    });
}

// --- list ---

QColor TfrmCadastroContasAPagar::rowColor(bool employee, bool paid, const QDate& due, const QDate& today)
{
    if (employee)
        return QColor(Qt::blue);
    if (!paid && due.isValid() && due < today)
        return QColor(Qt::red);
    return {};
}

void TfrmCadastroContasAPagar::setStatusFilter(StatusFilter filter)
{
    m_status->button(int(filter))->setChecked(true);
    refilter();
}

void TfrmCadastroContasAPagar::setSearchFilter(SearchFilter filter)
{
    m_searchFilter->button(int(filter))->setChecked(true);
    refilter();
}

void TfrmCadastroContasAPagar::refilter()
{
    const QString text = m_search->text();
    QString condition;
    QVariantList params;
    if (!m_allDates->isChecked()) {
        condition = QStringLiteral("contaspagar.dtvencimento between ? and ?");
        params << m_from->date() << m_to->date();
    } else {
        condition = QStringLiteral("1 = 1");
    }
    QString supplierCondition = condition;
    QString employeeCondition = condition;
    QVariantList supplierParams = params;
    QVariantList employeeParams = params;
    // What the search box looks for; an empty box looks for nothing in particular.
    if (!text.isEmpty()) {
        const auto both = [&](const QString& sql, const QVariant& value) {
            supplierCondition += sql;
            employeeCondition += sql;
            supplierParams << value;
            employeeParams << value;
        };
        switch (SearchFilter(m_searchFilter->checkedId())) {
        case SearchFilter::Supplier:
        case SearchFilter::TradeName:
            supplierCondition += m_searchFilter->checkedId() == int(SearchFilter::Supplier)
                ? QStringLiteral(" and cadfornec.fornecedor like ?")
                : QStringLiteral(" and cadfornec.fantasia like ?");
            supplierParams << LikePattern::containing(text);
            employeeCondition += QStringLiteral(" and ifnull(cadfunc.apelido, cadfunc.nome) like ?");
            employeeParams << LikePattern::containing(text);
            break;
        case SearchFilter::Amount: {
            const std::optional<double> amount = typedAmount(text);
            both(QStringLiteral(" and contaspagar.valor = ?"), amount ? QVariant(*amount) : QVariant());
            break;
        }
        case SearchFilter::Entry: {
            const std::optional<qint64> code = parseInteger(text.trimmed());
            both(QStringLiteral(" and contaspagar.coddebito = ?"), code ? QVariant(*code) : QVariant());
            break;
        }
        case SearchFilter::Account: {
            const std::optional<qint64> code = parseInteger(text.trimmed());
            both(QStringLiteral(" and contaspagar.codconta = ?"), code ? QVariant(*code) : QVariant());
            break;
        }
        }
    }
    QString status;
    if (m_status->checkedId() == int(StatusFilter::Open))
        status = QStringLiteral(" and contaspagar.dtpagamento is null");
    else if (m_status->checkedId() == int(StatusFilter::Paid))
        status = QStringLiteral(" and contaspagar.dtpagamento is not null");
    const QString sql = kSupplierPart.arg(supplierCondition + status) + QStringLiteral(" union all ")
        + kEmployeePart.arg(employeeCondition + status) + QStringLiteral(" order by dtvencimento, coddebito");
    m_list->close();
    m_list->open(sql, supplierParams + employeeParams);
    m_sortColumn = -1;
    m_count->setText(QStringLiteral("Quantidade: %1").arg(m_list->recordCount(), 2, 10, QLatin1Char('0')));
}

void TfrmCadastroContasAPagar::sortOn(int column)
{
    const QList<ColumnSpec>& columns = m_model->columns();
    if (column < 0 || column >= columns.size() || !m_list->isOpen())
        return;
    const bool ascending = !(m_sortColumn == column && m_sortAscending);
    m_list->setSort({ { columns.at(column).field, ascending } });
    m_sortColumn = column;
    m_sortAscending = ascending;
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    m_grid->horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_list->first();
}

// --- actions ---

void TfrmCadastroContasAPagar::actionLoad(int row)
{
    if (row < 0 || row >= m_list->recordCount())
        return;
    if (m_record->isEditing())
        return; // the title being entered stays; Save or Cancel first
    m_list->setCurrentRow(row);
    m_pages->setCurrentWidget(m_detailsTab);
    payables::openTitle(*m_record, m_list->value(row, QStringLiteral("coddebito")));
    m_buttons.editar->setEnabled(m_list->value(row, QStringLiteral("dtpagamento")).isNull() && !m_record->isEmpty());
    const bool employee = m_list->value(row, QStringLiteral("Tipo2")).toString() == QLatin1String("V");
    showPerson(employee);
    if (employee) {
        const std::optional<QVariantList> name = Connection::main().firstRow(
            QStringLiteral("select ifnull(apelido, nome) from cadfunc where codfunc = ?"),
            { m_record->isEmpty() ? QVariant() : m_record->value(QStringLiteral("codfunc")) });
        m_personName->setText(name ? name->at(0).toString() : QString());
    } else {
        lookUpSupplier();
    }
    lookUpAccount();
}

void TfrmCadastroContasAPagar::actionNew()
{
    loadParameters();
    loadBranches();
    setState(State::Inserting);
    m_dateWarning->hide();
    showPerson(false);
    m_personCaption->setText(QStringLiteral("Fornecedor"));
    m_pages->setCurrentWidget(m_detailsTab);
    m_personName->clear();
    m_contaName->clear();
    closePaymentForms();
    m_vencimento->setEnabled(true);
    payables::openTitle(*m_record, 0);
    m_record->append();
    const LoginState& login = Session::login();
    const std::optional<qint64> userCode = parseInteger(login.userCode.trimmed());
    m_record->setValue(QStringLiteral("liberado"),
        m_blockPayments == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S"));
    m_record->setValue(QStringLiteral("dtlancamento"), Session::now().date());
    m_record->setValue(QStringLiteral("vljuros"), 0);
    m_record->setValue(QStringLiteral("vldesconto"), 0);
    m_record->setValue(QStringLiteral("Usuario"), login.userName);
    m_record->setValue(QStringLiteral("CodUsuario"), userCode ? QVariant(*userCode) : QVariant());
    m_record->setValue(QStringLiteral("tipo"), QStringLiteral("A"));
    m_record->setValue(QStringLiteral("CodFilial"), 1);
    m_record->setValue(QStringLiteral("DocRecebido"), QStringLiteral("S"));
    m_binder->refresh();
    focusFirstBox(m_detailsTab);
}

void TfrmCadastroContasAPagar::actionEdit()
{
    if (!m_record->isOpen() || m_record->isEmpty())
        return;
    // The title as it is now: another terminal may have settled it since it was listed.
    m_record->refresh();
    if (m_record->isEmpty()) {
        Prompt::warning(kAttention, QStringLiteral("Este lançamento foi excluído por outro usuário."));
        refilter();
        return;
    }
    if (m_record->asString(QStringLiteral("quitado")) == QLatin1String("S")) {
        Prompt::error(QStringLiteral("Atenção!"),
            QStringLiteral("Não posso fazer essa alteração pelo fato desse lançamento já está baixado."));
        return;
    }
    setState(State::Editing);
    showPerson(isEmployeeTitle());
    m_dateWarning->hide();
    m_pages->setCurrentWidget(m_detailsTab);
    m_record->edit();
    focusFirstBox(m_detailsTab);
}

void TfrmCadastroContasAPagar::actionSave()
{
    if (!m_record->isEditing())
        return;
    m_binder->commitPending();
    Connection& db = Connection::main();
    const bool employee = isEmployeeTitle();

    // 1. The supplier must exist (an employee's title has none).
    if (!employee) {
        const QString digits = DigitsOnly(m_codFornec->text());
        bool ok = false;
        const qint64 code = digits.toLongLong(&ok);
        if (!ok || !db.firstRow(QStringLiteral("select 1 from cadfornec where codfornec = ?"), { code })) {
            Prompt::warning(kAttention, QStringLiteral("Não foi encontrado esse fornecedor,"));
            paint({ m_codFornec }, true);
            refocus(m_codFornec);
            return;
        }
    }
    // 2. An electronic invoice whose goods have not been entered yet is only remarked on.
    if (m_nfe->isChecked()
        && !db.firstRow(QStringLiteral("select 1 from nfentradas where numnota = ? limit 1"),
            { m_record->value(QStringLiteral("numnota")) }))
        Prompt::information(kAttention, QStringLiteral("A mercadoria desta nota ainda não chegou!."));

    // 3. What a title cannot go without.
    const QVariant supplier = m_record->value(QStringLiteral("codfornec"));
    const bool missing = (!employee && (supplier.isNull() || supplier.toLongLong() == 0))
        || m_record->isNull(QStringLiteral("dtvencimento")) || m_record->isNull(QStringLiteral("valor"))
        || m_record->asDouble(QStringLiteral("valor")) == 0.0
        || m_record->asString(QStringLiteral("historico")).trimmed().isEmpty()
        || m_record->isNull(QStringLiteral("codconta"));
    if (missing) {
        Prompt::information(kAttention, QStringLiteral("Por favor, verifique se algum campo ficou em sem ser preenchido."));
        paint(requiredBoxes(), true);
        return;
    }

    // 4. Settled on the spot? Decided before anything is written, so the title and its
    // settlement reach the table together.
    const QString kind = paymentFormKind();
    const bool blocked = m_formsOpen && m_blockPayments == QLatin1String("S")
        && m_record->asString(QStringLiteral("liberado")) == QLatin1String("N");
    bool settle = false;
    if (m_formsOpen && !blocked) {
        if (kind == QLatin1String("D"))
            settle = true;
        else if (kind == QLatin1String("CP"))
            settle = Prompt::question(kAttention,
                QStringLiteral("Foi informado um cheque pré-datado. Deseja baixar este lançamento?"), false);
    }
    std::optional<payables::Settlement> settlement;
    if (settle) {
        const LoginState& login = Session::login();
        const std::optional<qint64> userCode = parseInteger(login.userCode.trimmed());
        const std::optional<qint64> register_ = parseInteger(login.cashRegisterCode.trimmed());
        settlement = payables::Settlement { Session::now().date(), userCode ? QVariant(*userCode) : QVariant(),
            register_ ? QVariant(*register_) : QVariant(), m_record->value(QStringLiteral("valor")), true };
    }
    try {
        payables::saveTitle(*m_record, settlement);
    } catch (const payables::TitleChangedError& changed) {
        changedElsewhere(changed.message());
        return;
    }
    setState(State::Idle);
    showPerson(false);
    refilter();
    m_list->locate(QStringLiteral("coddebito"), m_record->value(QStringLiteral("coddebito")));
    if (blocked)
        Prompt::warning(kAttention, QStringLiteral("Título não pode ser baixado por não estar liberado"));
}

void TfrmCadastroContasAPagar::actionCancel()
{
    setState(State::Idle);
    m_dateWarning->hide();
    m_vencimento->setEnabled(false);
    if (m_record->isEditing())
        m_record->cancel();
    m_record->close();
    m_binder->refresh();
    showPerson(false);
    m_personName->clear();
    m_contaName->clear();
}

void TfrmCadastroContasAPagar::actionDelete()
{
    setState(State::Idle);
    if (!m_record->isOpen() || (m_record->isEmpty() && !m_record->isEditing()))
        return;
    const QVariant key = m_record->value(QStringLiteral("coddebito"));
    const auto closeTitle = [this] {
        if (m_record->isEditing())
            m_record->cancel();
        m_record->close();
        m_binder->refresh();
        m_personName->clear();
        m_contaName->clear();
    };
    // Settled here or, since it was read, by another terminal.
    const std::optional<bool> settled = payables::isSettled(Connection::main(), key);
    if (m_record->asString(QStringLiteral("quitado")) == QLatin1String("S") || settled.value_or(false)) {
        recoverTitle(); // shown as it is now, settled, and so is the list
        Prompt::error(kAttention, QStringLiteral("Este título já está pago, não posso excluir!"));
        return;
    }
    if (!Prompt::question(kAttention, QStringLiteral("Tem certeza de que deseja excluir o lançamento?"), false)) {
        closeTitle();
        Prompt::information(kAttention, QStringLiteral("A operação foi abortada com sucesso."));
        return;
    }
    try {
        payables::deleteTitle(*m_record);
    } catch (const payables::TitleChangedError& changed) {
        changedElsewhere(changed.message());
        return;
    } catch (...) {
        // Refused by the server: the title stays as the table has it and the window goes on.
        recoverTitle();
        throw;
    }
    closeTitle();
    refilter();
    Prompt::information(kAttention, QStringLiteral("Registro excluído com sucesso."));
}

void TfrmCadastroContasAPagar::recoverTitle()
{
    const QVariant key = m_record->isOpen() && (m_record->isEditing() || !m_record->isEmpty())
        ? m_record->value(QStringLiteral("coddebito"))
        : QVariant();
    if (m_record->isEditing())
        m_record->cancel();
    setState(State::Idle);
    m_dateWarning->hide();
    // The title as the table has it now (gone: nothing shown); the list likewise. A failure here
    // is shown on its own and does not keep the window from going on.
    const bool reread = !key.isNull() && key.toLongLong() != 0 && guarded([this, key] {
        payables::openTitle(*m_record, key);
    });
    if (!reread || m_record->isEmpty()) {
        m_record->close();
        m_personName->clear();
        m_contaName->clear();
    }
    m_binder->refresh();
    showPerson(reread && isEmployeeTitle());
    m_buttons.editar->setEnabled(reread && !m_record->isEmpty() && m_record->isNull(QStringLiteral("dtpagamento")));
    guarded([this] { refilter(); });
}

void TfrmCadastroContasAPagar::changedElsewhere(const QString& message)
{
    recoverTitle();
    Prompt::warning(kAttention, message);
}

void TfrmCadastroContasAPagar::actionExit()
{
    m_closing = true;
    close();
}

void TfrmCadastroContasAPagar::actionDocumentImage()
{
    if (!m_record->isEditing())
        return;
    const QString path = Prompt::openFile(QStringLiteral("Imagem do Documento"), m_storage,
        QStringLiteral("Imagens (*.png *.jpg *.jpeg *.bmp *.pdf);;Todos os arquivos (*)"));
    if (path.isEmpty())
        return;
    // The reference is stored with the title when it is saved.
    m_record->setValue(QStringLiteral("foto"), QFileInfo(path).absoluteFilePath().left(150));
}

// --- payment form ---

bool TfrmCadastroContasAPagar::checkPaymentForm()
{
    const struct
    {
        bool failed;
        const char* message;
    } checks[] = {
        { m_vencimento->text().trimmed().size() < 5, "Por favor, informe uma data para pagamento." },
        { m_valor->text().trimmed().isEmpty() || m_valor->text() == QLatin1String("0"),
            "Por favor, informe um valor para o pagamento." },
        { !isEmployeeTitle()
                && (m_codFornec->text().trimmed().isEmpty() || m_codFornec->text().trimmed() == QLatin1String("0")),
            "Por favor, informe um fornecedor para o pagamento." },
        { m_conta->text().trimmed().isEmpty() || m_conta->text().trimmed() == QLatin1String("0"),
            "Por favor, informe uma conta para o pagamento." },
        { m_historico->text().trimmed().size() < 5, "Por favor, informe um histórico para o pagamento." },
    };
    for (const auto& check : checks) {
        if (check.failed) {
            Prompt::warning(kAttention, QString::fromUtf8(check.message));
            closePaymentForms();
            return false;
        }
    }
    openPaymentForms();
    return true;
}

void TfrmCadastroContasAPagar::choosePaymentForm(int index)
{
    if (index < 0 || !m_formsOpen)
        return;
    if (m_moeda->itemData(index, Qt::UserRole + 1).toString() != QLatin1String("CP")) {
        m_vencimento->setEnabled(m_state != State::Idle);
        return;
    }
    if (!m_record->isEditing())
        return; // nothing being entered: no cheque to choose
    Prompt::information(kAttention,
        QStringLiteral(
            "Foi selecionado a forma de pagamento de CHEQUE PRÓPRIO, por favor, selecione os cheques a serem utilizados e selecione os prazos."));
    if (chequesPresenter()) {
        chequesPresenter()(*this);
    } else {
        TfrmCHDisponiveis dialog([this] { chequesDialogClosed(); }, this);
        dialog.exec();
    }
    m_vencimento->setEnabled(false);
}

void TfrmCadastroContasAPagar::chequesDialogClosed()
{
    // The title is saved as Save saves it; a Save stopped by a check keeps the title being entered,
    // so nothing typed is lost.
    if (!guarded([this] { actionSave(); }) || m_record->isEditing())
        return;
    setState(State::Idle);
    refilter();
}

// --- look-ups ---

bool TfrmCadastroContasAPagar::lookUpSupplier()
{
    const std::optional<qint64> code = parseInteger(m_codFornec->text().trimmed());
    std::optional<QVariantList> row;
    if (code)
        row = Connection::main().firstRow(QStringLiteral("select fornecedor from cadfornec where codfornec = ?"), { *code });
    m_personName->setText(row ? row->at(0).toString() : QString());
    return row.has_value();
}

bool TfrmCadastroContasAPagar::lookUpAccount()
{
    const std::optional<qint64> code = parseInteger(m_conta->text().trimmed());
    std::optional<QVariantList> row;
    if (code)
        row = Connection::main().firstRow(
            QStringLiteral("select descricao from cadcontagerencial where codconta = ?"), { *code });
    m_contaName->setText(row ? row->at(0).toString() : QString());
    return row.has_value();
}

void TfrmCadastroContasAPagar::leaveSupplierBox()
{
    if (m_codFornec->text().trimmed().isEmpty() && m_record->isEditing())
        m_record->setValue(QStringLiteral("codfornec"), 0);
    m_codFornec->setPalette(QApplication::palette(m_codFornec));
    if (lookUpSupplier())
        return;
    if (Prompt::message(kAttention,
            QStringLiteral("Não foi encontrada esse fornecedor em nossos registros, deseja procurar em uma lista?"),
            Prompt::Icon::Information, Prompt::Button::Yes | Prompt::Button::No, Prompt::Button::Yes)
        == Prompt::Button::Yes)
        searchSupplier();
}

void TfrmCadastroContasAPagar::leaveAccountBox()
{
    if (m_conta->text().trimmed().isEmpty() && m_record->isEditing())
        m_record->setValue(QStringLiteral("codconta"), 0);
    m_conta->setPalette(QApplication::palette(m_conta));
    if (lookUpAccount())
        return;
    if (Prompt::message(kAttention,
            QStringLiteral("Não foi encontrada essa conta em nossos registros, deseja procurar em uma lista?"),
            Prompt::Icon::Information, Prompt::Button::Yes | Prompt::Button::No, Prompt::Button::Yes)
        == Prompt::Button::Yes)
        searchAccount();
}

void TfrmCadastroContasAPagar::leaveDueDate()
{
    m_vencimento->commit(); // what is typed, taken as leaving the box takes it
    const QDate due = m_vencimento->date();
    if (due.isValid() && due < Session::now().date()) {
        QApplication::beep();
        m_dateWarning->show();
        QApplication::beep();
    } else {
        m_dateWarning->hide();
    }
    m_vencimento->setPalette(QApplication::palette(m_vencimento));
}

void TfrmCadastroContasAPagar::leaveAmount()
{
    m_valor->setPalette(QApplication::palette(m_valor));
    const QString text = m_valor->text().trimmed();
    if (text.isEmpty() || text == QLatin1String("0")) {
        Prompt::information(kAttention, QStringLiteral("Por favor, digite um valor real válido."));
        refocus(m_valor);
    }
}

void TfrmCadastroContasAPagar::leaveIssueDate()
{
    m_emissao->setPalette(QApplication::palette(m_emissao));
    m_emissao->commit();
    const QDate issued = m_emissao->date();
    if (issued.isValid() && issued > Session::now().date()) {
        Prompt::message(kAttention, QStringLiteral("Foi digitada uma data maior que a atual, por favor, corrija"),
            Prompt::Icon::None, Prompt::Button::Ok);
        refocus(m_emissao);
    }
}

void TfrmCadastroContasAPagar::searchSupplier()
{
    if (m_searching)
        return;
    m_searching = true;
    const auto done = qScopeGuard([this] { m_searching = false; });
    TfrmPesquisaFornecedores dialog(*this, this);
    dialog.exec();
}

void TfrmCadastroContasAPagar::searchAccount()
{
    if (m_searching)
        return;
    m_searching = true;
    const auto done = qScopeGuard([this] { m_searching = false; });
    TfrmPesquisaContaGerencial dialog(*this, this);
    dialog.exec();
}

void TfrmCadastroContasAPagar::setFields(const SearchFields& fields)
{
    if (!m_record->isEditing())
        throw Error(QStringLiteral("Clique em Novo ou Editar antes de escolher na lista."));
    for (const auto& [field, value] : fields) {
        const std::optional<qint64> code = parseInteger(value.trimmed());
        m_record->setValue(field, code ? QVariant(*code) : QVariant());
    }
}

void TfrmCadastroContasAPagar::lookUpField(const QString& field)
{
    // The dialog's pick: the look-up shows what was found (the dialog is still open, so a code
    // not found opens no second one).
    if (field == QLatin1String("codfornec"))
        lookUpSupplier();
    else if (field == QLatin1String("codconta"))
        lookUpAccount();
}

// --- payment authorization ---

void TfrmCadastroContasAPagar::printAuthorization()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_list->recordCount())
        return;
    PageSetup setup = PageSetup::document(PaymentAuthorization::title(), 33);
    TextReport report(setup);
    buildAuthorization(report, row);
    showPreview(report, this);
}

void TfrmCadastroContasAPagar::buildAuthorization(TextReport& report, int row) const
{
    const auto value = [&](const char* field) { return m_list->value(row, QString::fromLatin1(field)); };
    PaymentAuthorization document;
    document.entered = value("dtlancamento").toDate();
    document.code = value("coddebito").toString();
    document.due = value("dtvencimento").toDate();
    document.payee = value("fornecedor").toString();
    document.amount = value("valor").toDouble();
    document.print(report);
}

// --- keys, exits and closing ---

void TfrmCadastroContasAPagar::keyPressEvent(QKeyEvent* event)
{
    TfrmModelo::keyPressEvent(event);
    runRegisterKey(event->key(), keyActions());
}

bool TfrmCadastroContasAPagar::eventFilter(QObject* watched, QEvent* event)
{
    // The lists read their rows again when the mouse opens them; the payment forms only after
    // the boxes of the title passed their check.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == m_moeda && m_moeda->isEnabled()) {
            bool open = false;
            guarded([this, &open] { open = checkPaymentForm(); });
            if (!open)
                return true;
        } else if (watched == m_filial && m_filial->isEnabled()) {
            guarded([this] { loadBranches(); });
        }
    }
    if (event->type() == QEvent::KeyPress && watched == m_moeda) {
        // The keyboard's way of opening the list goes through the same check.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool opens = key->key() == Qt::Key_F4 || key->key() == Qt::Key_Space
            || ((key->modifiers() & Qt::AltModifier) && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up));
        if (opens) {
            bool open = false;
            guarded([this, &open] { open = checkPaymentForm(); });
            if (!open)
                return true;
        }
    }
    // A box disabled by the window's state is not being left by the user.
    if (event->type() == QEvent::FocusOut && !m_closing && !m_searching && m_record->isEditing()
        && static_cast<QWidget*>(watched)->isEnabled()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Only leaving the box for another control: not a window or menu taking the focus.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible()) {
            if (watched == m_codFornec)
                guarded([this] { leaveSupplierBox(); });
            else if (watched == m_conta)
                guarded([this] { leaveAccountBox(); });
            else if (watched == m_vencimento)
                guarded([this] { leaveDueDate(); });
            else if (watched == m_valor)
                guarded([this] { leaveAmount(); });
            else if (watched == m_emissao)
                guarded([this] { leaveIssueDate(); });
        }
    }
    return TfrmModelo::eventFilter(watched, event);
}

void TfrmCadastroContasAPagar::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    if (m_record->isEditing())
        m_record->cancel();
    TfrmModelo::closeEvent(event);
}

} // namespace lumaro
