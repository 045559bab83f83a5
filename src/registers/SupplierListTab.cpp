/*
 * Keeps a supplier grid, its count and the statement behind them in step. Typing and choosing a
 * filter both end in listSearch(), which builds a statement from m_filter and the box, reopens
 * m_list with it and stores it in m_statement, where exportSheet() finds it. The constructor only
 * builds and connects; the list is first read when the text changes, a filter is chosen or a
 * caller asks.
 */
#include "registers/SupplierListTab.h"

#include "core/ActionGuard.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "registers/SupplierSheetExport.h"
#include "widgets/Captions.h"
#include "widgets/DatasetModel.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/Icons.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace lumaro {

namespace {

// The "Filtro:" choices: caption, and the caption over the search box.
struct FilterChoice
{
    const char* caption;
    const char* searchCaption;
};
// The position in this table is also the radio button's id and, cast, the Filter value, so the
// order must match suppliers::ListFilter. Button 2 is captioned "CNPJ" and hands back id 2, for
// which setFilter() shows the caption in kFilters[2].
const FilterChoice kFilters[] = {
    { "Fantasia", "Digite o Nome do Fantasia Fornecedor:" },
    { "Razão Social", "Digite a Razão Social do Fornecedor:" },
    { "CNPJ", "Digite o CNPJ Fornecedor:" },
    { "CPF", "Digite o CPF Fornecedor:" },
};

} // namespace

SupplierListTab::SupplierListTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabListagem"));
    m_list = new Dataset(Connection::main(), this);
    m_list->setObjectName(QStringLiteral("qryListagem"));
    // A letter can match most suppliers: the grid gets a window of rows and more as it scrolls.
    m_list->setFetchWindow(kListWindow);
    // build() comes first because bindActions() connects to the widgets it creates. It also checks
    // the first radio button while nothing is connected, so that initial choice starts no read.
    build();
    bindActions();
}

void SupplierListTab::build()
{
    QWidget* tab = this;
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
    m_count->setAccessibleDescription(QStringLiteral("Quantidade:")); // read as the count it shows
    // Room is kept for the text of a count one above the limit, so the widgets beside the label do
    // not shift for figures up to that width.
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(suppliers::countText(suppliers::kCountLimit + 1)));
    top->addWidget(countCaption);
    top->addWidget(m_count);

    m_export = new QPushButton(
        themeIcon(QStringLiteral("x-office-spreadsheet"), QStyle::SP_FileIcon), QStringLiteral("Exportar"), tab);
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
    m_grid->setAccessibleName(QStringLiteral("Fornecedores"));
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Heading and field can differ: "Cnpj" shows cgc and "Fax" shows tel3. The heading may change
    // freely, but the field must be a column the list's statement returns.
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

void SupplierListTab::bindActions()
{
    connect(m_search, &QLineEdit::textChanged, this, [this] { guarded([this] { listSearch(); }); });
    // A choice made any way (a click, the Space key, a screen reader's Toggle) takes effect; a
    // click on the filter already chosen reads the list again.
    connect(m_filterGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A click emits its toggle before its clicked signal. Going from button 0 to 2, the toggle
        // sets m_toggled and lists, then the click clears the flag and does nothing more. Clicking
        // 2 again toggles nothing, so the click itself lists.
        if (checked && Filter(id) != m_filter) {
            m_toggled = true;
            guarded([this, id] { setFilter(Filter(id)); });
        }
    });
    connect(m_filterGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (!std::exchange(m_toggled, false))
            guarded([this, id] { setFilter(Filter(id)); });
    });
    connect(m_grid, &GridView::chosen, this, &SupplierListTab::chosen);
    connect(m_export, &QPushButton::clicked, this, [this] { guarded([this] { exportSheet(); }); });
}

void SupplierListTab::setFilter(Filter filter)
{
    // Set before the button is checked: setChecked() emits idToggled at once, and its handler must
    // find the id equal to m_filter, or it would call setFilter() again and read the list twice.
    m_filter = filter;
    if (QAbstractButton* button = m_filterGroup->button(int(filter)); button && !button->isChecked())
        button->setChecked(true);
    m_searchLabel->setText(QString::fromUtf8(kFilters[int(filter)].searchCaption));
    tieCaption(m_searchLabel, m_search);
    listSearch();
}

void SupplierListTab::listSearch()
{
    const suppliers::ListStatement statement = suppliers::listStatement(m_filter, m_search->text());
    m_list->close();
    m_list->open(statement.sql, statement.params);
    // Stored after open() returns, so an exception there leaves the earlier statement in place.
    m_statement = statement;
    qint64 count = m_list->recordCount();
    // The dataset's own count serves when the whole result fits the window: 35 matches need no
    // second query. With 900 matches, rows are still waiting after the first 200, so the server is
    // asked for the count.
    if (m_list->canFetchMore())
        count = suppliers::countListed(Connection::main(), statement); // more than the window
    m_count->setText(suppliers::countText(count));
    emit searched();
}

void SupplierListTab::exportSheet()
{
    // The statement is passed rather than the dataset, so suppliers beyond the rows the grid has
    // fetched reach the sheet too.
    exportSupplierSheet(m_statement.sql, m_statement.params, m_progress);
}

} // namespace lumaro
