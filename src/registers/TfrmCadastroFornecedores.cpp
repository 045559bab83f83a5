#include "registers/TfrmCadastroFornecedores.h"

#include "br/Documents.h"
#include "core/ActionGuard.h"
#include "core/Platform.h"
#include "core/Prompt.h"
#include "core/Settings.h"
#include "core/TextUtils.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "data/LikePattern.h"
#include "parties/Suppliers.h"
#include "printing/Spreadsheet.h"
#include "registers/SupplierHistoryTab.h"
#include "registers/TfrmFornecConsultaCNPJ.h"
#include "registers/TfrmProcMunicipiosFornec.h"
#include "widgets/Captions.h"
#include "widgets/DatasetModel.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/Icons.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lumaro {

namespace {

const QString kAttention = QStringLiteral("Atenção");
const QString kRecordSql = QStringLiteral("select * from cadfornec where codfornec = ?");

// The "Filtro:" choices: caption, column, and the caption over the search box.
struct FilterChoice
{
    const char* caption;
    const char* searchCaption;
    const char* sql;         // the column begins with the text
    const char* sqlBothForms; // a CNPJ or CPF typed bare or punctuated: either form
};
const FilterChoice kFilters[] = {
    { "Fantasia", "Digite o Nome do Fantasia Fornecedor:",
        "select * from cadfornec where fantasia like ? order by fantasia, codfornec", nullptr },
    { "Razão Social", "Digite a Razão Social do Fornecedor:",
        "select * from cadfornec where fornecedor like ? order by fornecedor, codfornec", nullptr },
    { "CNPJ", "Digite o CNPJ Fornecedor:", "select * from cadfornec where cgc like ? order by cgc, codfornec",
        "select * from cadfornec where (cgc like ? or cgc like ?) order by cgc, codfornec" },
    { "CPF", "Digite o CPF Fornecedor:", "select * from cadfornec where cpf like ? order by cpf, codfornec",
        "select * from cadfornec where (cpf like ? or cpf like ?) order by cpf, codfornec" },
};

// The bairro kinds; entry n (from 1) is stored as n.
const char* const kDistrictKinds[] = { "BAIRRO", "BOSQUE", "CHÁCARA", "CONJUNTO", "DESMEMBRAMENTO", "DISTIRITO",
    "FAVELA", "FAZENDA", "GLEBA", "HORTO", "JARDIM", "LOTEAMENTO", "NÚCLEO", "PARQUE", "RESIDENCIAL", "SÍTIO",
    "TROPICAL", "VILA", "ZONA" };

// The spreadsheet of the listed suppliers: heading, width and column, in sheet order.
struct ExportColumn
{
    const char* heading;
    double width;
    const char* field;
};
const ExportColumn kExportColumns[] = {
    { "CNPJ", 12, "cgc" },
    { "CPF", 12, "cpf" },
    { "CLIENTE", 42, "fornecedor" },
    { "FANTASIA", 42, "fantasia" },
    { "ENDERECO", 42, "endereco" },
    { "NUMERO", 12, "numero" },
    { "BAIRRO", 20, "bairro" },
    { "CIDADE", 12, "cidade" },
    { "UF", 12, "uf" },
    { "CEP", 12, "cep" },
    { "TEL1", 12, "tel1" },
    { "TEL2", 12, "tel2" },
    { "TEL3", 12, "tel3" },
};

// A typed beginning of a CNPJ or CPF in the punctuation of the usual form ("112223" ->
// "11.222.3"), so the list finds numbers stored formatted as well as bare ones. Empty when the
// text holds something a number cannot.
QString punctuatedPrefix(const QString& text, bool cnpj)
{
    const QString characters = br::cnpjCharacters(text);
    if (characters.isEmpty())
        return {};
    // Where the punctuation goes: before the character at that position.
    const QList<QPair<int, QChar>> marks = cnpj
        ? QList<QPair<int, QChar>>{ { 2, u'.' }, { 5, u'.' }, { 8, u'/' }, { 12, u'-' } }
        : QList<QPair<int, QChar>>{ { 3, u'.' }, { 6, u'.' }, { 9, u'-' } };
    QString result;
    for (int i = 0; i < characters.size(); ++i) {
        for (const auto& mark : marks) {
            if (mark.first == i)
                result += mark.second;
        }
        result += characters.at(i);
    }
    return result;
}

QString trimmedText(const QLineEdit* box)
{
    return box->text().trimmed();
}

} // namespace

TfrmCadastroFornecedores::TfrmCadastroFornecedores(QWidget* parent)
    : TfrmModelo(QStringLiteral("Cadastro de Fornecedores"), QStringLiteral("frmCadastroFornecedores"), parent)
{
    m_list = new Dataset(Connection::main(), this);
    m_list->setObjectName(QStringLiteral("qryListagem"));
    // A letter can match most suppliers: the grid gets a window of rows and more as it scrolls.
    m_list->setFetchWindow(kListWindow);
    m_record = new Dataset(Connection::main(), this);
    m_record->setObjectName(QStringLiteral("qryFornecedor"));
    m_record->setUpdateTable(QStringLiteral("cadfornec"), QStringLiteral("codfornec"));
    m_record->setSql(kRecordSql, { 0 }); // no supplier yet: the statement finds no row
    m_record->setOnNewRecord([this](Dataset& record) { applyNewDefaults(record); });
    m_binder = new FieldBinder(m_record, this);

    buildLayout();
    bindActions();

    // Opening: the list in front, old rows' street and bairro kinds repaired, every supplier
    // with a trade name listed, nothing to edit yet.
    m_pages->setCurrentWidget(m_listTab);
    suppliers::repairKinds(Connection::main());
    fillStreetKinds();
    listSearch();
    setButtons({ 1, 0, 0, 0, 0, 1 });
    setInputsEnabled(false);
    m_copyToCustomers->setEnabled(false);
    resize(1000, 560);
}

// The focus moves while the window's children are destroyed: no check may run by then.
TfrmCadastroFornecedores::~TfrmCadastroFornecedores()
{
    disconnect(m_focusWatch);
}

// --- layout ---

void TfrmCadastroFornecedores::buildLayout()
{
    m_buttons = registerButtonBar(panel1());
    m_buttons.sair->setToolTip(QStringLiteral("SAIR [ESC]"));
    auto* client = new QVBoxLayout(panel2());
    client->setContentsMargins(2, 2, 2, 2);
    m_pages = new QTabWidget(panel2());
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_dados = new QWidget;
    m_dados->setObjectName(QStringLiteral("tabDados"));
    m_extras = new QWidget;
    m_extras->setObjectName(QStringLiteral("tabExtras"));
    m_listTab = new QWidget;
    m_listTab->setObjectName(QStringLiteral("tabListagem"));
    m_pages->addTab(m_dados, QStringLiteral("Dados"));
    m_pages->addTab(m_extras, QStringLiteral("Extras"));
    m_history = new SupplierHistoryTab;
    m_pages->addTab(m_history, QStringLiteral("Lançamentos"));
    m_pages->addTab(m_listTab, QStringLiteral("Listagem"));
    client->addWidget(m_pages);
    buildData();
    buildExtras();
    buildList();
}

void TfrmCadastroFornecedores::buildData()
{
    QWidget* tab = m_dados;
    auto* grid = new QGridLayout(tab);
    for (int column : { 1, 3, 5, 7 })
        grid->setColumnStretch(column, 1);
    auto place = [&](const QString& caption, QWidget* box, int row, int column, int span = 1) {
        grid->addWidget(captionFor(caption, box, tab), row, column, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(box, row, column + 1, 1, span);
    };
    QList<QWidget*> order;
    auto box = [&](const char* name, const char* field, int maxLength, LetterCase letterCase = LetterCase::Normal,
                   Format format = Format::Text) {
        auto* edit = new QLineEdit(tab);
        edit->setObjectName(QLatin1String(name));
        m_binder->bind(edit, QString::fromLatin1(field), letterCase, maxLength, format);
        order << edit;
        m_inputs << edit;
        return edit;
    };
    // Shown only: set by the municipality look-up, the municipality search or the CNPJ lookup.
    auto shown = [&](const char* name, const char* field) {
        auto* edit = new QLineEdit(tab);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        m_binder->bind(edit, QString::fromLatin1(field));
        return edit;
    };
    const LetterCase upper = LetterCase::Upper;

    QLabel* code = keyLabel(tab, QStringLiteral("lblCodFornec"));
    m_binder->bind(code, QStringLiteral("codfornec"));
    place(QStringLiteral("Código:"), code, 0, 0);
    m_cnpj = box("edtCnpj", "cgc", 18, upper);
    place(QStringLiteral("CNPJ:"), m_cnpj, 0, 2);
    place(QStringLiteral("Inscrição Estadual:"), box("edtIE", "ie", 20), 0, 4);
    m_cpf = box("edtCpf", "cpf", 14);
    place(QStringLiteral("CPF:"), m_cpf, 0, 6);
    place(QStringLiteral("Nome Fantasia:"), box("edtFantasia", "fantasia", 90, upper), 1, 0, 7);
    m_name = box("edtFornecedor", "fornecedor", 90, upper);
    place(QStringLiteral("Razão Social do Fornecedor:"), m_name, 2, 0, 7);
    place(QStringLiteral("Endereço:"), box("edtEndereco", "endereco", 100, upper), 3, 0, 5);
    place(QStringLiteral("Número:"), box("edtNumero", "numero", 60, upper), 3, 6);
    place(QStringLiteral("Bairro:"), box("edtBairro", "bairro", 60, upper), 4, 0);
    m_municipality = box("edtCodMunicipio", "codmunicipio", 7, upper, Format::Integer);
    place(QStringLiteral("Cód. Municipio:"), m_municipality, 4, 2);
    place(QStringLiteral("Cidade:"), shown("edtCidade", "cidade"), 4, 4);
    place(QStringLiteral("UF"), shown("edtUF", "uf"), 4, 6);
    place(QStringLiteral("CEP:"), box("edtCep", "cep", 12), 5, 0);
    place(QStringLiteral("Telefone 1"), box("edtTel1", "tel1", 20), 5, 2);
    place(QStringLiteral("Telefone 2"), box("edtTel2", "tel2", 20), 5, 4);
    place(QStringLiteral("Fax:"), box("edtTel3", "tel3", 20), 5, 6);
    place(QStringLiteral("Contato:"), box("edtContato", "contato", 60, upper), 6, 0, 3);
    place(QStringLiteral("Tel.Contato:"), box("edtTelContato", "telcontato", 20), 6, 4);
    place(QStringLiteral("E-mail:"), box("edtEmail", "email", 100, LetterCase::Lower), 6, 6);
    m_deliveryDays = box("edtDiasEntrega", "diasentregamercadoria", 6, LetterCase::Normal, Format::Integer);
    place(QStringLiteral("Prazo de Entrega de Mercadorias:"), m_deliveryDays, 7, 0);
    place(QStringLiteral("SUFRAMA:"), box("edtSuframa", "suframa", 20, upper), 7, 2);
    QLineEdit* cei = box("edtCei", "cei", 20, upper);
    cei->setToolTip(QStringLiteral("Número de Inscrição no Cadastro Específico do INSS"));
    place(QStringLiteral("CEI:"), cei, 7, 4);
    place(QStringLiteral("Insc. Substituição:"), box("edtIESt", "ie_st", 20, upper), 8, 0);
    place(QStringLiteral("Insc. Municipal:"), box("edtInscMunicipal", "insc_municipal", 20, upper), 8, 2);
    place(QStringLiteral("NIT:"), box("edtNit", "nit", 20, upper), 8, 4);
    place(QStringLiteral("Cód. País:"), shown("edtCodPais", "codpais"), 7, 6);

    QButtonGroup* active = nullptr;
    QGroupBox* activeBox = yesNoGroup(tab, QStringLiteral("Ativo:"), QStringLiteral("rgAtivo"), &active);
    m_binder->bind(active, QStringLiteral("ativo"), { QStringLiteral("S"), QStringLiteral("N") });
    grid->addWidget(activeBox, 9, 0, 1, 2);
    m_inputs << activeBox;
    for (QAbstractButton* button : active->buttons())
        order << button;

    auto* kindBox = new QGroupBox(QStringLiteral("Classificação:"), tab);
    kindBox->setObjectName(QStringLiteral("rgClassificacao"));
    auto* kindLayout = new QHBoxLayout(kindBox);
    kindLayout->setContentsMargins(6, 2, 6, 2);
    auto* kinds = new QButtonGroup(kindBox);
    const char* const kindCaptions[] = { "Mercadoria", "Serviços", "Diversos" };
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(kindCaptions[i]), kindBox);
        button->setObjectName(QStringLiteral("rgClassificacao%1").arg(i));
        kinds->addButton(button, i);
        kindLayout->addWidget(button);
        order << button;
    }
    m_binder->bind(kinds, QStringLiteral("Classificacao"), { QStringLiteral("M"), QStringLiteral("S"), QStringLiteral("D") });
    grid->addWidget(kindBox, 9, 2, 1, 3);
    m_inputs << kindBox;

    m_copyToCustomers = new QPushButton(QStringLiteral("Tranformar em Cliente"), tab);
    m_copyToCustomers->setObjectName(QStringLiteral("btnTransformarCliente"));
    grid->addWidget(m_copyToCustomers, 9, 5, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
    order << m_copyToCustomers;

    place(QStringLiteral("Tipo de Material:"), box("edtTipoMaterial", "TipoMaterial", 50, upper), 10, 0, 3);
    grid->setRowStretch(11, 1);

    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

void TfrmCadastroFornecedores::buildExtras()
{
    QWidget* tab = m_extras;
    auto* grid = new QGridLayout(tab);
    grid->setColumnStretch(2, 1);

    m_streetKind = new QComboBox(tab);
    m_streetKind->setObjectName(QStringLiteral("cbTipoLogradouro"));
    m_streetKind->setMinimumWidth(220);
    m_streetKind->installEventFilter(this); // the list is read again when the mouse opens it
    m_binder->bind(m_streetKind, QStringLiteral("TipoLogradouro"));
    grid->addWidget(captionFor(QStringLiteral("Tp. Logradouro:"), m_streetKind, tab), 0, 0, Qt::AlignRight);
    grid->addWidget(m_streetKind, 0, 1);

    m_districtKind = new QComboBox(tab);
    m_districtKind->setObjectName(QStringLiteral("cbTipoBairro"));
    for (int i = 0; i < int(std::size(kDistrictKinds)); ++i)
        m_districtKind->addItem(QString::fromUtf8(kDistrictKinds[i]), i + 1);
    m_binder->bind(m_districtKind, QStringLiteral("TipoBairro"));
    grid->addWidget(captionFor(QStringLiteral("Tp. de Bairro:"), m_districtKind, tab), 1, 0, Qt::AlignRight);
    grid->addWidget(m_districtKind, 1, 1);
    m_inputs << m_streetKind << m_districtKind;

    // The two account codes stay editable whatever the window's state.
    auto account = [&](const char* name, const char* field, const QString& caption, int row) {
        auto* edit = new QLineEdit(tab);
        edit->setObjectName(QLatin1String(name));
        m_binder->bind(edit, QString::fromLatin1(field), LetterCase::Normal, 9, Format::Integer);
        grid->addWidget(captionFor(caption, edit, tab), row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
    };
    account("edtCodContaPrestador", "CodContaPrestador", QStringLiteral("Cod. Conta Remetente/Prestador:"), 2);
    account("edtCodContaTomador", "CodContaTomador", QStringLiteral("Cod. Conta Destinatário/Tomador:"), 3);
    grid->setRowStretch(4, 1);
}

void TfrmCadastroFornecedores::buildList()
{
    QWidget* tab = m_listTab;
    auto* layout = new QVBoxLayout(tab);
    auto* top = new QHBoxLayout;

    auto* searchColumn = new QVBoxLayout;
    m_search = new QLineEdit(tab);
    m_search->setObjectName(QStringLiteral("edtBusca"));
    m_search->setMinimumWidth(260);
    FieldBinder::forceCase(m_search, LetterCase::Upper);
    m_searchLabel = captionFor(QString::fromUtf8("Digite o Nome do Fornecedor:"), m_search, tab);
    m_searchLabel->setObjectName(QStringLiteral("lblBusca"));
    searchColumn->addWidget(m_searchLabel);
    searchColumn->addWidget(m_search);
    top->addLayout(searchColumn, 2);

    auto* filterBox = new QGroupBox(QStringLiteral("Filtro:"), tab);
    filterBox->setObjectName(QStringLiteral("rgFiltro"));
    auto* filterLayout = new QHBoxLayout(filterBox);
    filterLayout->setContentsMargins(6, 2, 6, 2);
    m_filterGroup = new QButtonGroup(filterBox);
    for (int i = 0; i < int(std::size(kFilters)); ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(kFilters[i].caption), filterBox);
        button->setObjectName(QStringLiteral("rgFiltro%1").arg(i));
        m_filterGroup->addButton(button, i);
        filterLayout->addWidget(button);
    }
    m_filterGroup->button(0)->setChecked(true);
    top->addWidget(filterBox);

    auto* countCaption = new QLabel(QStringLiteral("Quantidade:"), tab);
    m_count = new QLabel(QStringLiteral("0"), tab);
    m_count->setObjectName(QStringLiteral("lblQuantidade"));
    m_count->setAccessibleName(QStringLiteral("Quantidade:"));
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    top->addWidget(countCaption);
    top->addWidget(m_count);

    m_export = new QPushButton(themeIcon(QStringLiteral("x-office-spreadsheet"), QStyle::SP_FileIcon), QStringLiteral("Exportar"), tab);
    m_export->setObjectName(QStringLiteral("btnExportar"));
    m_export->setToolTip(QStringLiteral("Exportar Clientes para Excel"));
    m_export->setAccessibleDescription(m_export->toolTip());
    top->addWidget(m_export);
    m_progress = new QProgressBar(tab);
    m_progress->setObjectName(QStringLiteral("pbExportacao"));
    m_progress->setMinimumWidth(160);
    m_progress->setVisible(false);
    top->addWidget(m_progress);
    top->addStretch(1);
    layout->addLayout(top);

    m_grid = new GridView(tab);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_model = new DatasetModel(m_list,
        {
            { QStringLiteral("Código"), QStringLiteral("codfornec"), 60, Format::Integer },
            { QStringLiteral("Fornecedor"), QStringLiteral("fornecedor"), 300 },
            { QStringLiteral("Endereço"), QStringLiteral("endereco"), 300 },
            { QStringLiteral("Bairro"), QStringLiteral("bairro"), 250 },
            { QStringLiteral("UF"), QStringLiteral("uf") },
            { QStringLiteral("Cep"), QStringLiteral("cep") },
            { QStringLiteral("Cnpj"), QStringLiteral("cgc"), 100 },
            { QStringLiteral("Inscrição"), QStringLiteral("ie"), 100 },
            { QStringLiteral("Cpf"), QStringLiteral("cpf"), 100 },
            { QStringLiteral("Telefone1"), QStringLiteral("tel1") },
            { QStringLiteral("Telefone2"), QStringLiteral("tel2") },
            { QStringLiteral("Fax"), QStringLiteral("tel3") },
            { QStringLiteral("Contato"), QStringLiteral("contato") },
            { QStringLiteral("Tel.Contato"), QStringLiteral("telcontato") },
        },
        this);
    m_grid->setDatasetModel(m_model);
    layout->addWidget(m_grid, 1);
}

void TfrmCadastroFornecedores::bindActions()
{
    connectRegisterButtons(m_buttons, this, actions());
    connect(m_search, &QLineEdit::textChanged, this, [this] { guarded([this] { listSearch(); }); });
    connect(m_filterGroup, &QButtonGroup::idClicked, this,
        [this](int id) { guarded([this, id] { setFilter(Filter(id)); }); });
    connect(m_grid, &GridView::chosen, this, [this](int row) { guarded([this, row] { actionLoad(row); }); });
    connect(m_copyToCustomers, &QPushButton::clicked, this, [this] { guarded([this] { actionCopyToCustomers(); }); });
    connect(m_export, &QPushButton::clicked, this, [this] { guarded([this] { actionExport(); }); });
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, &TfrmCadastroFornecedores::focusMoved);
}

RegisterActions TfrmCadastroFornecedores::actions()
{
    return registerActions(this);
}

// The keys run a button's action only while that button is enabled.
RegisterActions TfrmCadastroFornecedores::keyActions()
{
    auto when = [](QPushButton* button, std::function<void()> action) {
        return [button, action = std::move(action)] {
            if (button->isEnabled())
                action();
        };
    };
    const RegisterActions all = actions();
    return { when(m_buttons.novo, all.novo), when(m_buttons.editar, all.editar),
        when(m_buttons.salvar, all.salvar), when(m_buttons.cancelar, all.cancelar),
        when(m_buttons.excluir, all.excluir), when(m_buttons.sair, all.sair) };
}

// --- state ---

void TfrmCadastroFornecedores::setButtons(const ButtonState& state)
{
    const QPair<QPushButton*, int> buttons[] = { { m_buttons.novo, state.novo }, { m_buttons.editar, state.editar },
        { m_buttons.salvar, state.salvar }, { m_buttons.cancelar, state.cancelar },
        { m_buttons.excluir, state.excluir }, { m_buttons.sair, state.sair } };
    for (const auto& [button, on] : buttons) {
        if (on >= 0)
            button->setEnabled(on == 1);
    }
}

void TfrmCadastroFornecedores::setInputsEnabled(bool enabled)
{
    for (QWidget* input : std::as_const(m_inputs))
        input->setEnabled(enabled);
}

void TfrmCadastroFornecedores::showDetails()
{
    m_pages->setCurrentWidget(m_dados);
    focusFirstBox(m_dados);
}

void TfrmCadastroFornecedores::applyNewDefaults(Dataset& record)
{
    record.setValue(QStringLiteral("prazoentrega"), 0);
    record.setValue(QStringLiteral("ativo"), QStringLiteral("S"));
    record.setValue(QStringLiteral("codpais"), 1058);
    record.setValue(QStringLiteral("Classificacao"), QStringLiteral("D"));
    record.setValue(QStringLiteral("TipoLogradouro"), 35);
    record.setValue(QStringLiteral("TipoBairro"), 1);
}

void TfrmCadastroFornecedores::fillStreetKinds()
{
    const QVariant current = m_streetKind->currentData();
    QSignalBlocker quiet(m_streetKind);
    m_streetKind->clear();
    QSqlQuery kinds = Connection::main().run(QStringLiteral("select * from TipoLogradouro order by Logradouro"));
    while (kinds.next())
        m_streetKind->addItem(kinds.value(QStringLiteral("Logradouro")).toString(),
            kinds.value(QStringLiteral("CodLogradouro")));
    // The choice shown is the record's, as before the list was read.
    const QVariant shown = (m_record->isOpen() && !m_record->isEmpty()) || m_record->isEditing()
        ? m_record->value(QStringLiteral("TipoLogradouro"))
        : current;
    m_streetKind->setCurrentIndex(m_streetKind->findData(shown));
}

// --- list ---

void TfrmCadastroFornecedores::setFilter(Filter filter)
{
    m_filter = filter;
    if (QAbstractButton* button = m_filterGroup->button(int(filter)); button && !button->isChecked())
        button->setChecked(true);
    m_searchLabel->setText(QString::fromUtf8(kFilters[int(filter)].searchCaption));
    tieCaption(m_searchLabel, m_search);
    listSearch();
}

void TfrmCadastroFornecedores::listSearch()
{
    const FilterChoice& choice = kFilters[int(m_filter)];
    const QString text = m_search->text();
    QString sql = QString::fromLatin1(choice.sql);
    QVariantList params{ LikePattern::beginningWith(text) };
    // A CNPJ or CPF is found whether it is typed with its punctuation or without it.
    if (choice.sqlBothForms) {
        const QString punctuated = punctuatedPrefix(text, m_filter == Filter::Cnpj);
        if (!punctuated.isEmpty() && punctuated != text) {
            sql = QString::fromLatin1(choice.sqlBothForms);
            params << LikePattern::beginningWith(punctuated);
        }
    }
    m_list->close();
    m_list->open(sql, params);
    m_listParams = params;
    qint64 count = m_list->recordCount();
    if (m_list->canFetchMore()) {
        // More than the window: the server counts them all.
        QString counting = sql.left(sql.indexOf(QLatin1String(" order by")));
        counting.replace(QLatin1String("select * from"), QLatin1String("select count(*) from"));
        count = Connection::main().scalar(counting, params).toLongLong();
    }
    m_count->setText(QString::number(count));
    setButtons({ -1, 1, -1, 1, -1, -1 });
}

// --- actions ---

void TfrmCadastroFornecedores::actionLoad(int row)
{
    if (row < 0 || row >= m_list->recordCount())
        return;
    const QVariant code = m_list->value(row, QStringLiteral("codfornec"));
    m_record->close();
    m_record->open(kRecordSql, { code });
    m_pages->setCurrentWidget(m_dados);
    setButtons({ -1, 1, -1, -1, -1, -1 });
    // The supplier's payables history, read once per load.
    m_history->load(code.toLongLong());
}

void TfrmCadastroFornecedores::actionNew()
{
    m_entryMode = Entering;
    setButtons({ 0, 0, 1, 1, 0, 0 });
    setInputsEnabled(true);
    m_copyToCustomers->setEnabled(true);
    m_record->close();
    m_record->open();
    m_record->append();
    showDetails();
}

void TfrmCadastroFornecedores::actionEdit()
{
    m_entryMode = Editing;
    setButtons({ 0, 0, 1, 1, 1, 0 });
    setInputsEnabled(true);
    m_copyToCustomers->setEnabled(true);
    if (!m_record->isOpen())
        m_record->open();
    if (!m_record->isEditing())
        m_record->edit();
    showDetails();
}

// Whether another supplier holds the CNPJ or CPF: the number is compared as typed and in its
// usual and bare forms, so "11222333000181" finds "11.222.333/0001-81". In entry mode 2 the
// supplier's own row is left out.
bool TfrmCadastroFornecedores::duplicateFound(const QString& column, const QString& text)
{
    const bool cnpj = column == QLatin1String("cgc");
    QVariantList forms{ text };
    for (const QString& form : { cnpj ? br::formatCnpj(text) : br::formatCpf(text), br::cnpjCharacters(text) }) {
        if (!form.isEmpty() && !forms.contains(form))
            forms << form;
    }
    QString sql = QStringLiteral("select 1 from cadfornec where %1 in (%2)")
                      .arg(column, QStringList(forms.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    QVariantList params = forms;
    const QVariant own = m_record->isOpen() ? m_record->value(QStringLiteral("codfornec")) : QVariant();
    if (m_entryMode == Editing && own.isValid() && !own.isNull()) {
        sql += QStringLiteral(" and codfornec <> ?");
        params << own;
    }
    sql += QStringLiteral(" limit 1");
    return Connection::main().run(sql, params).next();
}

void TfrmCadastroFornecedores::refocus(QWidget* box)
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

void TfrmCadastroFornecedores::leaveName()
{
    if (trimmedText(m_name).isEmpty()) {
        Prompt::error(kAttention, QStringLiteral("Por favor, digite o nome do fornecedor."));
        refocus(m_name);
        return;
    }
    m_name->setStyleSheet(QString()); // white again
}

void TfrmCadastroFornecedores::leaveCnpj()
{
    const QString text = m_cnpj->text();
    if (!br::isValidCnpj(text)) {
        if (Prompt::question(kAttention, QStringLiteral("O CNPJ informado está incorreto. Deseja corrigi-lo agora?")))
            refocus(m_cnpj);
        else if (m_record->isEditing())
            m_record->setValue(QStringLiteral("cgc"), QVariant());
    } else if (m_record->isEditing() && br::formatCnpj(text) != text) {
        m_record->setValue(QStringLiteral("cgc"), br::formatCnpj(text)); // kept in its usual form
    }
    const QString trimmed = trimmedText(m_cnpj);
    m_cpf->setEnabled(trimmed.size() < 8);
    if (trimmed.size() > 7 && !trimmed.startsWith(QLatin1Char('.')) && duplicateFound(QStringLiteral("cgc"), trimmed)) {
        Prompt::warning(kAttention,
            QStringLiteral("Este CNPJ já está cadastrado em outro fornecedor, não posso permitir a gravação."));
        m_buttons.salvar->setEnabled(false);
        return;
    }
    m_buttons.salvar->setEnabled(true);
    openCnpjLookup();
}

// The company-data lookup, modal, for a CNPJ that passed its check while the supplier is being
// entered or edited, when the settings switch it on (cnpjLookup/enabled).
void TfrmCadastroFornecedores::openCnpjLookup()
{
    if (!m_record->isEditing() || !br::isValidCnpj(m_cnpj->text()) || !Settings::cnpjLookup().enabled)
        return;
    TfrmFornecConsultaCNPJ lookup(*this, this);
    lookup.exec();
}

void TfrmCadastroFornecedores::leaveCpf()
{
    const QString text = m_cpf->text();
    if (!br::isValidCpf(text)) {
        if (Prompt::question(kAttention, QStringLiteral("O CPF informado está incorreto. Deseja corrigi-lo agora?")))
            refocus(m_cpf);
        else if (m_record->isEditing())
            m_record->setValue(QStringLiteral("cpf"), QVariant());
    } else if (m_record->isEditing() && br::formatCpf(text) != text) {
        m_record->setValue(QStringLiteral("cpf"), br::formatCpf(text));
    }
    const QString trimmed = trimmedText(m_cpf);
    m_cnpj->setEnabled(trimmed.size() < 8);
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('.'))) {
        if (Prompt::question(kAttention,
                QStringLiteral("Não foi digitado valores no campo de CPF deseja cadastrar o fornecedor mesmo assim?"))) {
            m_buttons.salvar->setEnabled(true);
            return;
        }
    }
    if (trimmed.size() > 7 && !trimmed.startsWith(QLatin1Char('.')) && duplicateFound(QStringLiteral("cpf"), trimmed)) {
        Prompt::warning(kAttention,
            QStringLiteral("Este CPF já está cadastrado em outro fornecedor, não posso permitir a gravação."));
        m_buttons.salvar->setEnabled(false);
        return;
    }
    m_buttons.salvar->setEnabled(true);
    m_cpf->setStyleSheet(QString());
}

void TfrmCadastroFornecedores::lookUpMunicipality()
{
    if (!m_record->isEditing())
        return;
    if (trimmedText(m_municipality).isEmpty())
        m_record->setValue(QStringLiteral("codmunicipio"), 0);
    m_municipality->setStyleSheet(QString());
    QSqlQuery found = Connection::main().run(
        QStringLiteral("select id,iduf,ucase(nome) nome,codpais,uf,pais from u_nfe_municipios where id = ?"),
        { m_record->value(QStringLiteral("codmunicipio")) });
    if (found.next()) {
        m_record->setValue(QStringLiteral("cidade"), CleanText(found.value(QStringLiteral("nome")).toString()).toUpper());
        m_record->setValue(QStringLiteral("codpais"), found.value(QStringLiteral("codpais")));
        m_record->setValue(QStringLiteral("uf"), found.value(QStringLiteral("uf")));
        m_record->setValue(QStringLiteral("pais"), found.value(QStringLiteral("pais")));
        return;
    }
    if (Prompt::message(kAttention, QStringLiteral("Não foi encontrado esse município. Deseja procura-lo agora?"),
            Prompt::Icon::Warning, Prompt::Button::Yes | Prompt::Button::No, Prompt::Button::Yes)
        == Prompt::Button::Yes) {
        TfrmProcMunicipiosFornec search(*this, this);
        search.exec();
    }
}

void TfrmCadastroFornecedores::setFields(const SearchFields& fields)
{
    if (!m_record->isEditing())
        throw Error(QStringLiteral("Clique em Novo ou Editar antes de escolher o município."));
    for (const auto& [field, value] : fields)
        m_record->setValue(field, value.isEmpty() ? QVariant() : QVariant(value));
}

// Pressing Save while still in a CNPJ or CPF box skips its exit check: the duplicate checks run
// again here, so a number another supplier holds never reaches the table this way.
bool TfrmCadastroFornecedores::refuseDuplicates()
{
    const struct
    {
        QLineEdit* box;
        const char* column;
        const char* message;
    } checks[] = {
        { m_cnpj, "cgc", "Este CNPJ já está cadastrado em outro fornecedor, não posso permitir a gravação." },
        { m_cpf, "cpf", "Este CPF já está cadastrado em outro fornecedor, não posso permitir a gravação." },
    };
    for (const auto& check : checks) {
        const QString trimmed = trimmedText(check.box);
        if (trimmed.size() > 7 && !trimmed.startsWith(QLatin1Char('.'))
            && duplicateFound(QString::fromLatin1(check.column), trimmed)) {
            Prompt::warning(kAttention, QString::fromUtf8(check.message));
            m_buttons.salvar->setEnabled(false);
            return true;
        }
    }
    return false;
}

void TfrmCadastroFornecedores::actionSave()
{
    if (!m_record->isEditing())
        return;
    m_binder->commitPending();
    if (m_record->asString(QStringLiteral("codmunicipio")).trimmed().size() < 5) {
        lookUpMunicipality();
        return;
    }
    // A code typed and saved without leaving its box is looked up here; one not found stops.
    if (m_record->asString(QStringLiteral("cidade")).trimmed().isEmpty()) {
        lookUpMunicipality();
        if (m_record->asString(QStringLiteral("cidade")).trimmed().isEmpty())
            return;
    }
    requireFilled(*m_record, QStringLiteral("fornecedor"), m_name);
    if (refuseDuplicates())
        return;
    if (trimmedText(m_deliveryDays).isEmpty())
        m_record->setValue(QStringLiteral("diasentregamercadoria"), 0);
    m_record->post(); // a refusal of the server keeps the supplier in editing, as typed
    setButtons({ 1, 1, 0, 1, 0, 1 });
    setInputsEnabled(false);
    m_entryMode = NoEntry;
    listSearch();
    m_list->locate(QStringLiteral("codfornec"), m_record->value(QStringLiteral("codfornec")));
    m_copyToCustomers->setEnabled(false);
}

void TfrmCadastroFornecedores::actionCancel()
{
    setButtons({ 1, 0, 0, 0, 0, 1 });
    setInputsEnabled(false);
    m_copyToCustomers->setEnabled(false);
    m_entryMode = NoEntry;
    if (m_record->isEditing())
        m_record->cancel();
}

void TfrmCadastroFornecedores::actionDelete()
{
    setButtons({ 1, 0, 0, 0, 0, 1 });
    setInputsEnabled(false);
    m_copyToCustomers->setEnabled(false);
    m_entryMode = NoEntry;
    const bool yes = Prompt::message(kAttention, QStringLiteral("Tem certeza de que quer excluir esse fornecedor?"),
                         Prompt::Icon::None, Prompt::Button::Yes | Prompt::Button::No, Prompt::Button::No)
        == Prompt::Button::Yes;
    if (m_record->isEditing())
        m_record->cancel();
    if (!yes) {
        Prompt::message(kAttention, QStringLiteral("Operação abortada com sucesso!"), Prompt::Icon::None);
        return;
    }
    if (!m_record->isOpen() || m_record->isEmpty())
        return; // nothing loaded: nothing to delete
    const QVariant code = m_record->value(QStringLiteral("codfornec"));
    switch (suppliers::remove(Connection::main(), code)) {
    case suppliers::Removal::HasPayables:
        Prompt::warning(kAttention, suppliers::kHasPayables);
        return;
    case suppliers::Removal::HasEntries:
        Prompt::warning(kAttention, suppliers::kHasEntries);
        return;
    case suppliers::Removal::Gone:
        m_record->close();
        listSearch();
        Prompt::warning(kAttention, QStringLiteral("Este fornecedor já foi excluído em outro terminal."));
        return;
    case suppliers::Removal::Removed:
        break;
    }
    m_record->close();
    Prompt::message(kAttention, QStringLiteral("Forncedor excluído com sucesso!"), Prompt::Icon::None);
    // The deleted supplier does not stay on the list.
    const int row = m_list->currentRow();
    listSearch();
    if (row >= 0 && !m_list->isEmpty())
        m_list->setCurrentRow(qMin(row, m_list->recordCount() - 1));
}

void TfrmCadastroFornecedores::actionCopyToCustomers()
{
    if (!m_record->isOpen() || (m_record->isEmpty() && !m_record->isEditing()))
        return;
    m_binder->commitPending();
    // The values go bound, so names keep their quotes, ampersands and accents as typed.
    auto text = [this](const char* field) { return m_record->asString(QString::fromLatin1(field)); };

    // A customer with this supplier's CNPJ (or, for a person, CPF) exists already: nothing is copied.
    bool copied = false;
    try {
        copied = suppliers::copyToCustomers(Connection::main(), text, m_record->value(QStringLiteral("codmunicipio")));
    } catch (const DbError&) {
        QApplication::beep();
        Prompt::warning(kAttention,
            QStringLiteral("Erro ao criar o cliente desejado verifique todos os campos se estão preenchidos"));
        return;
    }
    if (!copied) {
        Prompt::information(kAttention, QStringLiteral("Já existe um cliente com este CNPJ!"));
        return;
    }
    Prompt::information(kAttention, QStringLiteral("Este fornecedor agora também é um cliente!"));
}

void TfrmCadastroFornecedores::actionExport()
{
    QString path = Prompt::saveFile(QStringLiteral("Exportar fornecedores"),
        QDir(Settings::workFolder()).filePath(QStringLiteral("fornecedores.xlsx")),
        QStringLiteral("Planilhas do Excel (*.xlsx)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");

    QList<SheetColumn> columns;
    for (const ExportColumn& column : kExportColumns)
        columns.append({ QString::fromLatin1(column.heading), column.width });
    XlsxSheet sheet(path, columns);

    // The list's own statement, read again: the sheet holds the suppliers as they are now.
    QSqlQuery rows = Connection::main().run(m_list->sql(), m_listParams);
    const int total = rows.size() > 0 ? rows.size() : 0;
    m_progress->setRange(0, qMax(total, 1));
    m_progress->setValue(0);
    m_progress->setVisible(true);
    const auto hide = qScopeGuard([this] { m_progress->setVisible(false); });
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (rows.next()) {
        QStringList cells;
        for (const ExportColumn& column : kExportColumns)
            cells << rows.value(QString::fromLatin1(column.field)).toString();
        sheet.addRow(cells);
        m_progress->setValue(sheet.rows());
        if (sheet.rows() % 200 == 0)
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    sheet.save();
    if (!lumaro::RunProgram(path))
        Prompt::information(kAttention, QStringLiteral("Planilha gravada em %1.").arg(QDir::toNativeSeparators(path)));
}

void TfrmCadastroFornecedores::actionExit()
{
    m_closing = true;
    close();
}

// --- keys, exit checks and closing ---

void TfrmCadastroFornecedores::keyPressEvent(QKeyEvent* event)
{
    TfrmModelo::keyPressEvent(event);
    runRegisterKey(event->key(), keyActions());
}

bool TfrmCadastroFornecedores::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_streetKind && event->type() == QEvent::MouseButtonPress && m_streetKind->isEnabled())
        guarded([this] { fillStreetKinds(); });
    return TfrmModelo::eventFilter(watched, event);
}

// A box is left when the focus moves from it to another control of this window; another window
// or a dialog taking the focus is not leaving it, nor is the window being maximised or restored
// (the frame hides it for a moment and the focus moves on from the hidden box). The check runs
// once the move has settled.
void TfrmCadastroFornecedores::focusMoved(QWidget* from, QWidget* to)
{
    if (m_closing || !from || !to || to == this || !isAncestorOf(to) || !from->isVisible() || !m_record->isEditing())
        return;
    if (from != m_name && from != m_cnpj && from != m_cpf && from != m_municipality)
        return;
    QTimer::singleShot(0, this, [this, box = QPointer<QWidget>(from)] {
        if (!box || m_closing || m_checking || !box->isEnabled() || !m_record->isEditing()
            || QApplication::focusWidget() == box || !isAncestorOf(QApplication::focusWidget()))
            return;
        m_checking = true;
        const auto done = qScopeGuard([this] { m_checking = false; });
        if (box == m_name)
            guarded([this] { leaveName(); });
        else if (box == m_cnpj)
            guarded([this] { leaveCnpj(); });
        else if (box == m_cpf)
            guarded([this] { leaveCpf(); });
        else if (box == m_municipality)
            guarded([this] { lookUpMunicipality(); });
    });
}

void TfrmCadastroFornecedores::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    TfrmModelo::closeEvent(event);
}

} // namespace lumaro
