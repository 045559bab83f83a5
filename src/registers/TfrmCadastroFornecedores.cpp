/*
 * Edits one supplier at a time in m_record, a one-row dataset tied to the input boxes by m_binder,
 * while the list tab keeps its own dataset for searching and picking. Picking a row loads the
 * supplier, Novo or Editar opens the inputs, and Salvar checks and posts the record and then
 * rereads the list. setButtons decides which commands are open, for the buttons and the keys
 * alike. Leaving the name, CNPJ, CPF or municipality box runs a check started by focusMoved.
 * m_entryMode tells the duplicate check whether the supplier's own row must be left out.
 */
#include "registers/TfrmCadastroFornecedores.h"

#include "br/Documents.h"
#include "core/ActionGuard.h"
#include "core/Prompt.h"
#include "core/Settings.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "parties/SupplierRegister.h"
#include "parties/Suppliers.h"
#include "registers/SupplierDataTab.h"
#include "registers/SupplierExtrasTab.h"
#include "registers/SupplierHistoryTab.h"
#include "registers/TfrmFornecConsultaCNPJ.h"
#include "registers/TfrmProcMunicipiosFornec.h"
#include "widgets/FieldBinder.h"
#include "widgets/FocusBack.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lumaro {

namespace {

const QString kAttention = QStringLiteral("Atenção");
const QString kRecordSql = QStringLiteral("select * from cadfornec where codfornec = ?");

// Outer spaces are dropped so that they count neither as content nor towards the length limits
// tested below.
QString trimmedText(const QLineEdit* box)
{
    return box->text().trimmed();
}

} // namespace

TfrmCadastroFornecedores::TfrmCadastroFornecedores(QWidget* parent)
    : TfrmModelo(QStringLiteral("Cadastro de Fornecedores"), QStringLiteral("frmCadastroFornecedores"), parent)
{
    m_record = new Dataset(Connection::main(), this);
    m_record->setObjectName(QStringLiteral("qryFornecedor"));
    m_record->setUpdateTable(QStringLiteral("cadfornec"), QStringLiteral("codfornec"));
    m_record->setSql(kRecordSql, { 0 }); // no supplier yet: the statement finds no row
    m_record->setOnNewRecord([](Dataset& record) { suppliers::applyNewDefaults(record); });
    // The binder must exist before buildLayout, which hands it to the data and extras tabs.
    m_binder = new FieldBinder(m_record, this);

    buildLayout();
    bindActions();

    // Opening: the list in front, every supplier with a trade name listed, nothing to edit yet
    // (old rows' street and bairro kinds are the schema upgrade's).
    m_pages->setCurrentWidget(m_listTab);
    m_extras->fillStreetKinds();
    listSearch();
    // bindActions has already connected the list's searched signal, which enables Editar and
    // Cancelar. Setting the buttons after listSearch gives this opening state the last word.
    setButtons({ 1, 0, 0, 0, 0, 1 });
    setInputsEnabled(false);
    m_dados->copyToCustomersButton()->setEnabled(false);
    resize(1000, 560);
}

// The focus moves while the window's children are destroyed: no check may run by then.
TfrmCadastroFornecedores::~TfrmCadastroFornecedores()
{
    // The signal comes from qApp, which outlives the form, and QObject's own disconnect comes only
    // after the child widgets are destroyed.
    disconnect(m_focusWatch);
}

QLineEdit* TfrmCadastroFornecedores::cnpjBox() const
{
    return m_dados->cnpjBox();
}

QList<QWidget*> TfrmCadastroFornecedores::inputs() const
{
    // The history and list tabs are not included, so setInputsEnabled leaves them as they are.
    return m_dados->inputs() + m_extras->inputs();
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
    m_dados = new SupplierDataTab(m_binder, m_pages);
    m_extras = new SupplierExtrasTab(m_binder, m_pages);
    m_history = new SupplierHistoryTab(m_pages);
    m_listTab = new SupplierListTab(m_pages);
    m_pages->addTab(m_dados, QStringLiteral("Dados"));
    m_pages->addTab(m_extras, QStringLiteral("Extras"));
    m_pages->addTab(m_history, QStringLiteral("Lançamentos"));
    m_pages->addTab(m_listTab, QStringLiteral("Listagem"));
    client->addWidget(m_pages);
}

void TfrmCadastroFornecedores::bindActions()
{
    connectRegisterButtons(m_buttons, this, actions());
    // A finished search opens Editar and Cancelar and leaves the other four buttons as they were.
    connect(m_listTab, &SupplierListTab::searched, this, [this] { setButtons({ -1, 1, -1, 1, -1, -1 }); });
    connect(m_listTab, &SupplierListTab::chosen, this, [this](int row) { guarded([this, row] { actionLoad(row); }); });
    connect(m_dados->copyToCustomersButton(), &QPushButton::clicked, this,
        [this] { guarded([this] { actionCopyToCustomers(); }); });
    // focusChanged reports focus moves of the whole application, so focusMoved has to sort out
    // those of this window.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, &TfrmCadastroFornecedores::focusMoved);
}

RegisterActions TfrmCadastroFornecedores::actions()
{
    return registerActions(this);
}

// The keys run a button's action only while that button is enabled.
RegisterActions TfrmCadastroFornecedores::keyActions()
{
    // The returned function tests the button when the key's action runs, not when it is wrapped.
    // It holds its own copy of the pointer and the action because it outlives this call.
    auto when = [](QPushButton* button, std::function<void()> action) {
        return [button, action = std::move(action)] {
            if (button->isEnabled())
                action();
        };
    };
    const RegisterActions all = actions();
    // The order is that of the RegisterActions members; a swapped pair would run the wrong command
    // for a key.
    return { when(m_buttons.novo, all.novo), when(m_buttons.editar, all.editar),
        when(m_buttons.salvar, all.salvar), when(m_buttons.cancelar, all.cancelar),
        when(m_buttons.excluir, all.excluir), when(m_buttons.sair, all.sair) };
}

// --- state ---

void TfrmCadastroFornecedores::setButtons(const ButtonState& state)
{
    // Each state has three values: 1 enables, 0 disables and -1 leaves the button alone. With
    // editar at 1 and the other five at -1, as after loading a supplier, only Editar changes.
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
    for (QWidget* input : inputs())
        input->setEnabled(enabled);
}

void TfrmCadastroFornecedores::showDetails()
{
    m_pages->setCurrentWidget(m_dados);
    focusFirstBox(m_dados);
}

// --- actions ---

void TfrmCadastroFornecedores::actionLoad(int row)
{
    Dataset* list = m_listTab->list();
    // A row of -1 or one past the end of the list is ignored, and the supplier already loaded
    // stays.
    if (row < 0 || row >= list->recordCount())
        return;
    // Only the code is taken from the list. The supplier is read from the table again, so the tabs
    // show the row as it is now and not as it was at the last search.
    const QVariant code = list->value(row, QStringLiteral("codfornec"));
    m_record->close();
    m_record->open(kRecordSql, { code });
    m_pages->setCurrentWidget(m_dados);
    setButtons({ -1, 1, -1, -1, -1, -1 });
    // The supplier's payables history, read once per load.
    m_history->load(code.toLongLong());
}

void TfrmCadastroFornecedores::actionNew()
{
    // In this mode refuseDuplicate has no own row to leave out, so a holder of the same number
    // counts whoever it is.
    m_entryMode = Entering;
    setButtons({ 0, 0, 1, 1, 0, 0 });
    setInputsEnabled(true);
    m_dados->copyToCustomersButton()->setEnabled(true);
    m_record->close();
    m_record->open();
    // The reopened dataset gets a fresh row, whose default values come from the new-record
    // callback set in the constructor.
    m_record->append();
    showDetails();
}

void TfrmCadastroFornecedores::actionEdit()
{
    m_entryMode = Editing;
    // This is the one state that enables Excluir, so a supplier has to be opened for editing
    // before it can be deleted.
    setButtons({ 0, 0, 1, 1, 1, 0 });
    setInputsEnabled(true);
    m_dados->copyToCustomersButton()->setEnabled(true);
    // A search or a pick enables Editar again even during an edit. The two tests keep a dataset
    // that is already open or being edited from being restarted.
    if (!m_record->isOpen())
        m_record->open();
    if (!m_record->isEditing())
        m_record->edit();
    showDetails();
}

// A CNPJ or CPF that another supplier holds (in entry mode 2 the supplier's own row is left
// out) keeps the supplier from being saved.
bool TfrmCadastroFornecedores::refuseDuplicate(QLineEdit* box)
{
    // The box decides both the column searched and the wording of the warning.
    const bool cnpj = box == m_dados->cnpjBox();
    const QString trimmed = trimmedText(box);
    // Up to 7 characters, or a text starting with a dot, counts as not filled and is not searched.
    // "1234567" returns here, "12345678" goes to the query, and leftover separators such as ".   .
    // -" are caught by the dot.
    if (trimmed.size() <= 7 || trimmed.startsWith(QLatin1Char('.')))
        return false;
    // A null code means that no supplier is exempt. Without the own code in edit mode, an
    // unchanged supplier would be refused as a duplicate of itself.
    const QVariant own = m_entryMode == Editing && m_record->isOpen() ? m_record->value(QStringLiteral("codfornec"))
                                                                       : QVariant();
    if (!suppliers::numberTaken(Connection::main(), cnpj ? suppliers::Number::Cnpj : suppliers::Number::Cpf, trimmed,
            own))
        return false;
    Prompt::warning(kAttention,
        cnpj ? QStringLiteral("Este CNPJ já está cadastrado em outro fornecedor, não posso permitir a gravação.")
             : QStringLiteral("Este CPF já está cadastrado em outro fornecedor, não posso permitir a gravação."));
    // Salvar stays off until a later exit check of the CNPJ or CPF box passes, or setButtons
    // enables it.
    m_buttons.salvar->setEnabled(false);
    return true;
}

void TfrmCadastroFornecedores::leaveName()
{
    QLineEdit* name = m_dados->nameBox();
    if (trimmedText(name).isEmpty()) {
        Prompt::error(kAttention, QStringLiteral("Por favor, digite o nome do fornecedor."));
        // The focus has already moved on when this runs, so it is sent back afterwards. The check
        // only warns; actionSave tests the name again before posting.
        focusBackLater(name);
        return;
    }
    name->setStyleSheet(QString()); // white again
}

void TfrmCadastroFornecedores::leaveCnpj()
{
    QLineEdit* box = m_dados->cnpjBox();
    const QString text = box->text();
    if (!br::isValidCnpj(text)) {
        // Yes returns to the box with the text as typed. No clears the field to null, so the
        // rejected number is not kept in the record.
        if (Prompt::question(kAttention, QStringLiteral("O CNPJ informado está incorreto. Deseja corrigi-lo agora?")))
            focusBackLater(box);
        else if (m_record->isEditing())
            m_record->setValue(QStringLiteral("cgc"), QVariant());
    } else if (m_record->isEditing() && br::formatCnpj(text) != text) {
        m_record->setValue(QStringLiteral("cgc"), br::formatCnpj(text)); // kept in its usual form
    }
    // A supplier has either a CNPJ or a CPF: 8 or more characters here lock the CPF box, and fewer
    // open it. The box is read again because the lines above may have changed its content.
    m_dados->cpfBox()->setEnabled(trimmedText(box).size() < 8);
    if (refuseDuplicate(box))
        return;
    // This also undoes the lock left by an earlier duplicate, once the number has been corrected.
    m_buttons.salvar->setEnabled(true);
    openCnpjLookup();
}

// The company-data lookup, modal, for a CNPJ that passed its check while the supplier is being
// entered or edited, when the settings switch it on (cnpjLookup/enabled).
void TfrmCadastroFornecedores::openCnpjLookup()
{
    // The number is tested again because leaveCnpj also arrives here after a rejected one.
    if (!m_record->isEditing() || !br::isValidCnpj(m_dados->cnpjBox()->text()) || !Settings::cnpjLookup().enabled)
        return;
    TfrmFornecConsultaCNPJ lookup(*this, this);
    // exec blocks in its own event loop until the dialog closes. When the lookup was started by an
    // exit check, m_checking stays set meanwhile, so no second check can start.
    lookup.exec();
}

void TfrmCadastroFornecedores::leaveCpf()
{
    // Follows the steps of leaveCnpj for the cpf field, with an extra question for an empty box
    // and no lookup at the end.
    QLineEdit* box = m_dados->cpfBox();
    const QString text = box->text();
    if (!br::isValidCpf(text)) {
        if (Prompt::question(kAttention, QStringLiteral("O CPF informado está incorreto. Deseja corrigi-lo agora?")))
            focusBackLater(box);
        else if (m_record->isEditing())
            m_record->setValue(QStringLiteral("cpf"), QVariant());
    } else if (m_record->isEditing() && br::formatCpf(text) != text) {
        m_record->setValue(QStringLiteral("cpf"), br::formatCpf(text));
    }
    const QString trimmed = trimmedText(box);
    // The mirror of the rule in leaveCnpj: a CPF of 8 or more characters locks the CNPJ box.
    m_dados->cnpjBox()->setEnabled(trimmed.size() < 8);
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('.'))) {
        // Yes accepts a supplier without a CPF and leaves at once, since an empty number has
        // nothing to compare.
        if (Prompt::question(kAttention,
                QStringLiteral("Não foi digitado valores no campo de CPF deseja cadastrar o fornecedor mesmo assim?"))) {
            m_buttons.salvar->setEnabled(true);
            return;
        }
    }
    if (refuseDuplicate(box))
        return;
    m_buttons.salvar->setEnabled(true);
    box->setStyleSheet(QString());
}

void TfrmCadastroFornecedores::lookUpMunicipality()
{
    // Runs on leaving the municipality box and also from actionSave, which relies on the city
    // being filled when the code is found.
    if (!m_record->isEditing())
        return;
    QLineEdit* box = m_dados->municipalityBox();
    // An empty box is stored as code 0, so the query below gets a number and not a null.
    if (trimmedText(box).isEmpty())
        m_record->setValue(QStringLiteral("codmunicipio"), 0);
    box->setStyleSheet(QString());
    const std::optional<suppliers::Municipality> found
        = suppliers::municipality(Connection::main(), m_record->value(QStringLiteral("codmunicipio")));
    // The city, state and country of the municipality found replace whatever these fields held, so
    // they agree with the code.
    if (found) {
        m_record->setValue(QStringLiteral("cidade"), found->city);
        m_record->setValue(QStringLiteral("codpais"), found->countryCode);
        m_record->setValue(QStringLiteral("uf"), found->state);
        m_record->setValue(QStringLiteral("pais"), found->country);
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
    // Raises an error when no edit is open, so a choice that cannot be stored is reported and not
    // silently lost.
    if (!m_record->isEditing())
        throw Error(QStringLiteral("Clique em Novo ou Editar antes de escolher o município."));
    // Empty texts are stored as null, which keeps "no value" in one form.
    for (const auto& [field, value] : fields)
        m_record->setValue(field, value.isEmpty() ? QVariant() : QVariant(value));
}

void TfrmCadastroFornecedores::actionSave()
{
    if (!m_record->isEditing())
        return;
    // Text still waiting in a box must reach the record first, because the checks below mostly
    // read the record and not the boxes.
    m_binder->commitPending();
    // A code of fewer than 5 characters, including the 0 stored for an empty box, starts the
    // lookup and ends this attempt. Even if the lookup fills the city, Salvar has to be pressed
    // again.
    if (m_record->asString(QStringLiteral("codmunicipio")).trimmed().size() < 5) {
        lookUpMunicipality();
        return;
    }
    // A code typed and saved without leaving its box is looked up here; one not found stops.
    if (m_record->asString(QStringLiteral("cidade")).trimmed().isEmpty()) {
        // Here the code is long enough but has no city yet. If the lookup fills it, the same save
        // goes on.
        lookUpMunicipality();
        if (m_record->asString(QStringLiteral("cidade")).trimmed().isEmpty())
            return;
    }
    requireFilled(*m_record, QStringLiteral("fornecedor"), m_dados->nameBox());
    // Pressing Save while still in a CNPJ or CPF box skips its exit check: the duplicate checks
    // run again here, so a number another supplier holds never reaches the table this way.
    if (refuseDuplicate(m_dados->cnpjBox()) || refuseDuplicate(m_dados->cpfBox()))
        return;
    // An empty number of delivery days is stored as 0.
    if (trimmedText(m_dados->deliveryDaysBox()).isEmpty())
        m_record->setValue(QStringLiteral("diasentregamercadoria"), 0);
    m_record->post(); // a refusal of the server keeps the supplier in editing, as typed
    // The form leaves editing only after the post has succeeded, so a refused supplier keeps its
    // inputs and buttons.
    setButtons({ 1, 1, 0, 1, 0, 1 });
    setInputsEnabled(false);
    m_entryMode = NoEntry;
    listSearch();
    // listSearch rereads the list, so the saved supplier is located afterwards; doing it before
    // would lose the position.
    list()->locate(QStringLiteral("codfornec"), m_record->value(QStringLiteral("codfornec")));
    m_dados->copyToCustomersButton()->setEnabled(false);
}

void TfrmCadastroFornecedores::actionCancel()
{
    // Editar goes off too, and comes back with a search or a newly picked supplier.
    setButtons({ 1, 0, 0, 0, 0, 1 });
    setInputsEnabled(false);
    m_dados->copyToCustomersButton()->setEnabled(false);
    m_entryMode = NoEntry;
    // Cancelar is also enabled after a search or a save, when there may be no edit to undo.
    if (m_record->isEditing())
        m_record->cancel();
}

void TfrmCadastroFornecedores::actionDelete()
{
    // The form leaves its editing state before the question is asked, so either answer ends the
    // edit.
    setButtons({ 1, 0, 0, 0, 0, 1 });
    setInputsEnabled(false);
    m_dados->copyToCustomersButton()->setEnabled(false);
    m_entryMode = NoEntry;
    const bool yes = Prompt::message(kAttention, QStringLiteral("Tem certeza de que quer excluir esse fornecedor?"),
                         Prompt::Icon::None, Prompt::Button::Yes | Prompt::Button::No, Prompt::Button::No)
        == Prompt::Button::Yes;
    // Typed changes are dropped here whatever the answer, and the record returns to its stored
    // values. The preselected answer is No.
    if (m_record->isEditing())
        m_record->cancel();
    if (!yes) {
        Prompt::message(kAttention, QStringLiteral("Operação abortada com sucesso!"), Prompt::Icon::None);
        return;
    }
    if (!m_record->isOpen() || m_record->isEmpty())
        return; // nothing loaded: nothing to delete
    const QVariant code = m_record->value(QStringLiteral("codfornec"));
    // HasPayables and HasEntries leave the supplier in the table and loaded in the form. Gone and
    // Removed both close the record and reread the list, because the row no longer exists.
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
    const int row = list()->currentRow();
    listSearch();
    // The row that followed the deleted one moves into its place. If the last of 10 rows was
    // deleted, row is 9 and 9 rows remain, so qMin(9, 8) selects the new last row.
    if (row >= 0 && !list()->isEmpty())
        list()->setCurrentRow(qMin(row, list()->recordCount() - 1));
}

void TfrmCadastroFornecedores::actionCopyToCustomers()
{
    // An empty dataset is accepted during an edit, so a supplier still being entered can be copied
    // before it is saved.
    if (!m_record->isOpen() || (m_record->isEmpty() && !m_record->isEditing()))
        return;
    // The copy is made from the values as typed, so pending text is moved into the record first.
    // The supplier itself is not posted here.
    m_binder->commitPending();
    // The values go bound, so names keep their quotes, ampersands and accents as typed.
    auto text = [this](const char* field) { return m_record->asString(QString::fromLatin1(field)); };

    // A customer with this supplier's CNPJ (or, for a person, CPF) exists already: nothing is copied.
    bool copied = false;
    // Only database errors get this message; another exception passes on to the guarded call that
    // started the action.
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

void TfrmCadastroFornecedores::actionExit()
{
    // Set before close so that focus moves during closing do not start an exit check and its
    // prompts.
    m_closing = true;
    close();
}

// --- keys, exit checks and closing ---

void TfrmCadastroFornecedores::keyPressEvent(QKeyEvent* event)
{
    TfrmModelo::keyPressEvent(event);
    // keyActions is used here, not actions, so a key cannot run a command whose button is
    // disabled.
    runRegisterKey(event->key(), keyActions());
}

// A box is left when the focus moves from it to another control of this window; another window
// or a dialog taking the focus is not leaving it, nor is the window being maximised or restored
// (the frame hides it for a moment and the focus moves on from the hidden box). The check runs
// once the move has settled.
void TfrmCadastroFornecedores::focusMoved(QWidget* from, QWidget* to)
{
    // isAncestorOf looks only within the same window, so a dialog owned by this form is not
    // counted as a control of it. Outside an edit there is nothing to check.
    if (m_closing || !from || !to || to == this || !isAncestorOf(to) || !from->isVisible() || !m_record->isEditing())
        return;
    const QList<QWidget*> checked
        = { m_dados->nameBox(), m_dados->cnpjBox(), m_dados->cpfBox(), m_dados->municipalityBox() };
    if (!checked.contains(from))
        return;
    // The zero timer waits until the current event has been handled. QPointer becomes null if the
    // box is destroyed meanwhile, and with this as context the call is dropped if the form is
    // gone.
    QTimer::singleShot(0, this, [this, box = QPointer<QWidget>(from)] {
        // The conditions are tested again because they may have changed since: the focus may have
        // returned to the box, the box may have been locked by the other number's check, or the
        // edit may have ended.
        if (!box || m_closing || m_checking || !box->isEnabled() || !m_record->isEditing()
            || QApplication::focusWidget() == box || !isAncestorOf(QApplication::focusWidget()))
            return;
        m_checking = true;
        // The prompts run their own event loops, in which further focus moves arrive, and
        // m_checking keeps those from starting a nested check. The guard clears it on each way
        // out, exceptions included.
        const auto done = qScopeGuard([this] { m_checking = false; });
        if (box == m_dados->nameBox())
            guarded([this] { leaveName(); });
        else if (box == m_dados->cnpjBox())
            guarded([this] { leaveCnpj(); });
        else if (box == m_dados->cpfBox())
            guarded([this] { leaveCpf(); });
        else if (box == m_dados->municipalityBox())
            guarded([this] { lookUpMunicipality(); });
    });
}

void TfrmCadastroFornecedores::closeEvent(QCloseEvent* event)
{
    // Covers a window closed by its frame, which does not pass through actionExit.
    m_closing = true;
    TfrmModelo::closeEvent(event);
}

} // namespace lumaro
