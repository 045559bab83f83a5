/*
 * Runs a customer search whose column depends on a row of radio buttons. The checked button picks
 * the column and decides whether the typed text loses its punctuation before it goes into the
 * statement. Typing aside, a change of button searches again, and the chosen row's code goes to
 * the caller's box.
 */
#include "registers/TfrmProcCli9.h"

#include "data/Connection.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace lumaro {

namespace {

// Indexed by the Filter values, so the order must follow that enum. The titles also end the
// buttons' object names, as in "rbCPF".
const char* const kFilterTitles[] = { "Cliente", "Fantasia", "CPF", "CNPJ" };

QList<ColumnSpec> gridColumns()
{
    return {
        { QStringLiteral("Código"), QStringLiteral("codcli"), 62, Format::Integer },
        { QStringLiteral("Cliente"), QStringLiteral("cliente"), 195 },
        { QStringLiteral("Fantasia"), QStringLiteral("fantasia"), 180 },
        { QStringLiteral("Endereço"), QStringLiteral("endereco"), 167 },
        { QStringLiteral("Cidade"), QStringLiteral("cidade"), 113 },
        { QStringLiteral("UF"), QStringLiteral("uf") },
        { QStringLiteral("CNPJ"), QStringLiteral("cnpj"), 136 },
        { QStringLiteral("CPF"), QStringLiteral("cpf") },
    };
}

} // namespace

TfrmProcCli9::TfrmProcCli9(CodeBoxCaller& caller, QWidget* parent)
    : SearchDialog(QStringLiteral("Procura Cliente"), QStringLiteral("frmProcCli9"),
        QStringLiteral("Digite o nome do cliente desejado:"), gridColumns(), parent)
    , m_caller(caller)
{
    // The filter must exist before bindKeys(), which walks its buttons. The first search comes
    // last, when the checked button can already be read.
    buildFilter();
    bindKeys();
    setClientSize(817, 524);
    search();
}

void TfrmProcCli9::buildFilter()
{
    m_filterGroup = new QGroupBox(QStringLiteral("Filtro:"), panel1());
    m_filterGroup->setObjectName(QStringLiteral("rgFiltro"));
    auto* grid = new QGridLayout(m_filterGroup);
    grid->setContentsMargins(8, 2, 8, 2);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(16);
    m_filter = new QButtonGroup(this);
    // With ids 0 to 3, id % 2 is the row and id / 2 the column: Cliente and Fantasia fill the
    // first column, CPF and CNPJ the second.
    for (int id = Cliente; id <= Cnpj; ++id) {
        auto* button = new QRadioButton(QString::fromUtf8(kFilterTitles[id]), m_filterGroup);
        button->setObjectName(QStringLiteral("rb") + QString::fromUtf8(kFilterTitles[id]));
        m_filter->addButton(button, id);
        // Two columns, filled top to bottom.
        grid->addWidget(button, id % 2, id / 2);
    }
    // Checked before the signal is connected, so this preselection starts no search.
    m_filter->button(Cliente)->setChecked(true);
    addToTopBar(m_filterGroup);
    panel1()->setFixedHeight(62);

    // A change of choice toggles two buttons, the one left and the one picked; reacting to the
    // checked one gives a single search.
    connect(m_filter, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            search();
    });
}

void TfrmProcCli9::bindKeys()
{
    // Down arrow anywhere but in the grid goes to the grid.
    sendDownToGrid(searchBox());
    for (QAbstractButton* button : m_filter->buttons())
        sendDownToGrid(button);
    sendDownToGrid(closeButton());
}

TfrmProcCli9::Filter TfrmProcCli9::filter() const
{
    // checkedId() is -1 when no button is checked. That, like a group not built yet, falls back to
    // Cliente, which keeps the index into kColumns within range.
    const int id = m_filter ? m_filter->checkedId() : -1;
    return id >= Cliente && id <= Cnpj ? Filter(id) : Cliente;
}

SearchDialog::Statement TfrmProcCli9::statement(const QString& text) const
{
    // A CPF or CNPJ is found whether it is typed with its punctuation or without, and whatever
    // punctuation it was stored with: both sides are compared without it.
    static const search::CustomerColumn kColumns[]
        = { search::CustomerColumn::Cliente, search::CustomerColumn::Fantasia, search::CustomerColumn::Cpf,
              search::CustomerColumn::Cnpj };
    // kColumns is indexed by the same filter value, so its entries must stay in enum order.
    const bool number = filter() == Cpf || filter() == Cnpj;
    return search::customersContaining(Connection::main(), kColumns[filter()], number ? withoutPunctuation(text) : text);
}

QString TfrmProcCli9::withoutPunctuation(const QString& text)
{
    QString kept = text;
    kept.remove(QLatin1Char('.')).remove(QLatin1Char('/')).remove(QLatin1Char('-'));
    return kept;
}

void TfrmProcCli9::deliver()
{
    const QString box = QStringLiteral("codcli");
    m_caller.setCode(box, chosenValue(QStringLiteral("codcli")));
    m_caller.lookUpCode(box);
}

} // namespace lumaro
