#include "registers/TfrmPesquisaContaGerencial.h"

#include "core/ActionGuard.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/LikePattern.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace lumaro {

namespace {

QList<ColumnSpec> gridColumns()
{
    return {
        { QStringLiteral("CÓDIGO"), QStringLiteral("codconta"), 78, Format::Integer },
        { QStringLiteral("DESCRIÇÃO"), QStringLiteral("descricao"), 503 },
    };
}

// The group picker: tells the dialog when its drop-down list opens and when it closes (a pick,
// Esc, a click elsewhere: the list window is hidden each time).
class GroupPicker : public QComboBox
{
public:
    explicit GroupPicker(QWidget* parent)
        : QComboBox(parent)
    {
        view()->parentWidget()->installEventFilter(this);
    }
    std::function<void()> onOpen;
    std::function<void()> onClose;

    void showPopup() override
    {
        if (onOpen)
            onOpen();
        QComboBox::showPopup();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched == view()->parentWidget() && onClose)
            onClose();
        return QComboBox::eventFilter(watched, event);
    }
};

} // namespace

TfrmPesquisaContaGerencial::TfrmPesquisaContaGerencial(RecordCaller& caller, QWidget* parent)
    : SearchDialog(QStringLiteral("Pesquisa Conta Gerencial"), QStringLiteral("frmPesquisaContaGerencial"),
        QStringLiteral("Digite o nome da conta gerencial:"), gridColumns(), parent)
    , m_caller(caller)
{
    buildGroupFilter();
    bindGroupFilter();
    sendDownToGrid(searchBox());
    setClientSize(613, 469);
    // The group list is there from the start, so a ticked filter always has a group to use.
    loadGroups();
}

TfrmPesquisaContaGerencial::~TfrmPesquisaContaGerencial()
{
    // A list still open is hidden while the window goes away: nobody to tell by then.
    auto* picker = static_cast<GroupPicker*>(m_groupPicker);
    picker->onOpen = nullptr;
    picker->onClose = nullptr;
}

void TfrmPesquisaContaGerencial::buildGroupFilter()
{
    m_groups = new Dataset(Connection::main(), this);
    m_groups->setObjectName(QStringLiteral("qryGrupos"));

    auto* box = new QWidget(panel1());
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(1);
    grid->setHorizontalSpacing(6);

    m_groupFilter = new QCheckBox(QStringLiteral("Filtrar pelo GRUPO"), box);
    m_groupFilter->setObjectName(QStringLiteral("chkGrupo"));
    auto* label = new QLabel(QStringLiteral("Grupo de Contas:"), box);
    label->setObjectName(QStringLiteral("Label2"));
    auto* picker = new GroupPicker(box);
    picker->setObjectName(QStringLiteral("cbGrupo"));
    picker->setMinimumWidth(170);
    picker->setEnabled(false);
    m_groupPicker = picker;
    label->setBuddy(picker);
    m_groupName = new QLabel(box);
    m_groupName->setObjectName(QStringLiteral("DBText1"));
    QFont bold = m_groupName->font();
    bold.setBold(true);
    m_groupName->setFont(bold);
    m_groupName->setStyleSheet(QStringLiteral("color: navy;"));

    grid->addWidget(m_groupFilter, 0, 0, 1, 2);
    grid->addWidget(label, 1, 0);
    grid->addWidget(picker, 1, 1);
    grid->addWidget(m_groupName, 2, 1);
    addToTopBar(box);
    panel1()->setFixedHeight(72);
}

void TfrmPesquisaContaGerencial::bindGroupFilter()
{
    // Ticking or clearing only enables the picker; the next text change or pick searches.
    connect(m_groupFilter, &QCheckBox::toggled, m_groupPicker, &QWidget::setEnabled);

    auto* picker = static_cast<GroupPicker*>(m_groupPicker);
    picker->onOpen = [this] { loadGroups(); };
    // The pick made in the list lands after the list has closed: search once it has.
    picker->onClose = [this] {
        m_closePending = true;
        QMetaObject::invokeMethod(this, &TfrmPesquisaContaGerencial::dropDownClosed, Qt::QueuedConnection);
    };
    connect(m_groupPicker, &QComboBox::currentIndexChanged, this, &TfrmPesquisaContaGerencial::pickGroup);
    // A pick with the arrow keys on the closed picker searches at once.
    connect(m_groupPicker, &QComboBox::activated, this, [this] {
        if (!m_closePending)
            search();
    });
}

void TfrmPesquisaContaGerencial::loadGroups()
{
    const QVariant keep = m_groupCode;
    guarded([this] { m_groups->open(QStringLiteral("select * from  cadgrupoconta  order by descricao ;")); });
    const QSignalBlocker block(m_groupPicker);
    m_groupPicker->clear();
    if (m_groups->isOpen()) {
        for (int row = 0; row < m_groups->recordCount(); ++row)
            m_groupPicker->addItem(m_groups->value(row, QStringLiteral("Descricao")).toString(),
                m_groups->value(row, QStringLiteral("CodGrupoConta")));
    }
    int index = keep.isValid() ? m_groupPicker->findData(keep) : -1;
    if (index < 0 && m_groupPicker->count() > 0)
        index = 0;
    m_groupPicker->setCurrentIndex(index);
    pickGroup(index);
}

void TfrmPesquisaContaGerencial::pickGroup(int index)
{
    // Groups are told apart by their description: of two with one description, the first is used.
    if (index >= 0) {
        const int first = m_groupPicker->findText(m_groupPicker->itemText(index), Qt::MatchFixedString);
        if (first >= 0 && first != index) {
            const QSignalBlocker block(m_groupPicker);
            m_groupPicker->setCurrentIndex(first);
            index = first;
        }
    }
    m_groupCode = index >= 0 ? m_groupPicker->itemData(index) : QVariant();
    m_groupName->setText(index >= 0 ? m_groupPicker->itemText(index) : QString());
}

void TfrmPesquisaContaGerencial::dropDownClosed()
{
    m_closePending = false;
    search();
}

SearchDialog::Statement TfrmPesquisaContaGerencial::statement(const QString& text) const
{
    Statement s { QStringLiteral("select * from cadcontagerencial\nwhere descricao like ?"),
        { LikePattern::containing(text) } };
    if (m_groupFilter->isChecked() && m_groupCode.isValid()) {
        s.sql += QStringLiteral(" and codgrupoconta=?");
        s.params << m_groupCode;
    } else {
        s.sql += QLatin1Char(' ');
    }
    s.sql += QStringLiteral(" order by descricao, codconta ");
    s.orderColumns = QStringList { QStringLiteral("descricao"), QStringLiteral("codconta") };
    return s;
}

void TfrmPesquisaContaGerencial::deliver()
{
    const QString field = QStringLiteral("codconta");
    m_caller.setFields({ { field, chosenValue(field) } });
    m_caller.lookUpField(field);
}

} // namespace lumaro
