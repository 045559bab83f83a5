/*
 * Runs a register window on one in-memory list whose state decides everything visible. Buttons,
 * keys and the grid call the action methods, these change the list's state, and the list's signals
 * bring applyModeRule() to set the tab and the buttons. The constructor creates the list, the
 * binder and the empty widgets; setUpRegister() later supplies the table, the columns and the
 * statement and opens the list. The setup is kept, since searching, saving and deleting read it
 * afterwards.
 */
#include "registers/RegisterForm.h"

#include "registers/RegisterWidgets.h"

#include "core/ActionGuard.h"
#include "core/Prompt.h"
#include "data/Dataset.h"
#include "data/LikePattern.h"
#include "widgets/Captions.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumaro {

RegisterForm::RegisterForm(const QString& caption, const QString& componentName, QWidget* parent)
    : TfrmModelo(caption, componentName, parent)
{
    m_list = new Dataset(Connection::main(), this);
    m_list->setObjectName(QStringLiteral("qryListagem"));
    m_binder = new FieldBinder(m_list, this);
    buildLayout();
    bindActions();
}

void RegisterForm::buildLayout()
{
    m_buttons = registerButtonBar(panel1());

    auto* client = new QVBoxLayout(panel2());
    client->setContentsMargins(2, 2, 2, 2);
    m_pages = new QTabWidget(panel2());
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_details = new QWidget;
    m_details->setObjectName(QStringLiteral("tabDetalhes"));
    m_listTab = new QWidget;
    m_listTab->setObjectName(QStringLiteral("tabLista"));
    m_pages->addTab(m_details, QStringLiteral("Detalhes"));
    m_pages->addTab(m_listTab, QStringLiteral("Lista"));
    client->addWidget(m_pages);

    auto* listLayout = new QVBoxLayout(m_listTab);
    m_searchLabel = new QLabel(m_listTab);
    m_searchLabel->setObjectName(QStringLiteral("lblBusca"));
    m_search = new QLineEdit(m_listTab);
    m_search->setObjectName(QStringLiteral("edtBusca"));
    FieldBinder::forceCase(m_search, LetterCase::Upper);
    m_grid = new GridView(m_listTab);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setAccessibleName(caption());
    m_grid->verticalHeader()->setVisible(true); // row indicator
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    tieCaption(m_searchLabel, m_search);
    listLayout->addWidget(m_searchLabel);
    listLayout->addWidget(m_search);
    listLayout->addWidget(m_grid, 1);
}

void RegisterForm::bindActions()
{
    connectRegisterButtons(m_buttons, this, actions());
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { guarded([&] { search(text); }); });
    connect(m_grid, &GridView::chosen, this, [this](int) { guarded([this] { actionEdit(); }); });

    // The mode rule follows every change of the list.
    connect(m_list, &Dataset::stateChanged, this, [this] { applyModeRule(); });
    // Connected through lambdas, so the virtual call is resolved when the signal comes and reaches
    // a window's own override.
    connect(m_list, &Dataset::currentChanged, this, [this] { applyModeRule(); });
    connect(m_list, &Dataset::reset, this, [this] { applyModeRule(); });
    connect(m_list, &Dataset::fieldChanged, this, [this] { applyModeRule(); });
}

// The update table, the columns and the grid's model are in place before the list opens.
// applyModeRule() runs at the end, still inside the window's constructor, so whatever an override
// of it uses must exist before this call.
void RegisterForm::setUpRegister(const Setup& setup)
{
    m_setup = setup;
    m_searchLabel->setText(setup.searchLabel);
    // Tied again because the label had no text yet when buildLayout() tied it.
    tieCaption(m_searchLabel, m_search);
    m_pages->setTabText(m_pages->indexOf(m_listTab), setup.listTabCaption);
    m_list->setUpdateTable(setup.updateTable, setup.keyField);
    m_model = new DatasetModel(m_list, setup.columns, this);
    m_grid->setDatasetModel(m_model);
    m_list->open(setup.listSql);
    m_binder->refresh();
    applyModeRule();
}

RegisterForm::Mode RegisterForm::mode() const
{
    return m_list->isEditing() ? Mode::Edit : Mode::Browse;
}

void RegisterForm::applyModeRule()
{
    const bool browse = mode() == Mode::Browse;
    // Compared before the tab is changed. The rule also runs on every fieldChanged, and moving the
    // focus without a real switch would throw the user back to the first box in the middle of an
    // edit.
    const bool switching = m_pages->currentWidget() != (browse ? m_listTab : m_details);
    m_pages->setCurrentWidget(browse ? m_listTab : m_details);
    // The tab brought forward hands the keys to its first box.
    if (switching)
        focusFirstBox(browse ? m_listTab : m_details);
    // This governs the buttons alone: runRegisterKey() does not look at them, so the actions must
    // cope with being called in either mode.
    m_buttons.novo->setEnabled(browse);
    m_buttons.editar->setEnabled(browse);
    m_buttons.salvar->setEnabled(!browse);
    m_buttons.cancelar->setEnabled(!browse);
    m_buttons.excluir->setEnabled(browse);
    m_buttons.sair->setEnabled(browse);
}

void RegisterForm::search(const QString& text)
{
    if (text.isEmpty())
        m_list->clearFilter();
    else
        m_list->setFilter(m_setup.searchField, LikePattern::containing(text));
}

void RegisterForm::reread()
{
    m_list->refresh();
}

// F1 gets here during an edit too, although the button is off then. If checkRecord() refuses the
// changed record, its exception leaves before append(), and the user stays on that record.
void RegisterForm::actionNew()
{
    if (m_list->isEditing()) {
        // A changed record is saved first; an untouched one is simply dropped.
        if (m_list->isModified())
            actionSave();
        else
            m_list->cancel();
    }
    m_list->append();
}

void RegisterForm::actionEdit()
{
    if (m_list->isEditing())
        return;
    m_list->edit();
}

void RegisterForm::actionSave()
{
    // Brings what is still pending in the boxes into the record first; otherwise checkRecord() and
    // post() would work on the old values.
    m_binder->commitPending();
    if (m_list->isEditing())
        checkRecord();
    m_list->post();
    if (m_setup.rereadAfterSave)
        reread();
}

void RegisterForm::checkRecord() {}

void RegisterForm::actionCancel()
{
    m_list->cancel();
}

// F8 also works during an edit. A record still being inserted has no row in the table, so
// cancelling it is enough; for an existing one the unsaved changes are dropped first, then the row
// is removed and the list read again.
void RegisterForm::actionDelete()
{
    if (!Prompt::question(m_setup.deleteTitle, m_setup.deleteQuestion, false))
        return;
    if (m_list->state() == Dataset::State::Insert) {
        m_list->cancel(); // a new, unsaved record is simply dropped
        return;
    }
    m_list->cancel();
    m_list->remove();
    reread();
}

void RegisterForm::actionExit()
{
    close();
}

void RegisterForm::keyPressEvent(QKeyEvent* event)
{
    // The base class sees the key first; runRegisterKey() then acts on its six keys and ignores
    // the others.
    TfrmModelo::keyPressEvent(event);
    runRegisterKey(event->key(), actions());
}

RegisterActions RegisterForm::actions()
{
    return registerActions(this);
}

} // namespace lumaro
