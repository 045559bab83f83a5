/*
 * Runs the entry window for payable titles: one title at a time is held in a one-row record,
 * edited and written back, while a second tab lists the titles to pick from. Buttons, keys and
 * list picks lead to the action methods, which move the window between Idle, Inserting and Editing
 * through setState() and open, edit or close the record beside it. Saving and deleting go through
 * the payables functions; a TitleChangedError from them makes the window read the title again and
 * rest. The event filter turns leaving a box into its look-up or check, unless m_searching or
 * m_closing is set.
 */
#include "finance/TfrmCadastroContasAPagar.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "finance/PayableDetailsTab.h"
#include "finance/PaymentFormBox.h"
#include "finance/TfrmCHDisponiveis.h"
#include "payables/PayableTitles.h"
#include "registers/TfrmPesquisaContaGerencial.h"
#include "registers/TfrmPesquisaFornecedores.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/FocusBack.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

namespace lumaro {

namespace {

    const QString kAttention = QStringLiteral("Atenção");

    // A function-local static, built on first use and shared by all windows of this class. It
    // starts empty, and empty means that the real cheques dialog is shown.
    TfrmCadastroContasAPagar::ChequesPresenter& chequesPresenter()
    {
        static TfrmCadastroContasAPagar::ChequesPresenter presenter;
        return presenter;
    }

} // namespace

// Takes effect from the next own-cheque choice, in windows already open too; an empty function
// brings the real dialog back.
void TfrmCadastroContasAPagar::setChequesPresenter(ChequesPresenter presenter)
{
    chequesPresenter() = std::move(presenter);
}

// The order matters: the details tab is built on the binder, the binder on the record, and
// bindActions() and setState() need the widgets from buildLayout().
TfrmCadastroContasAPagar::TfrmCadastroContasAPagar(QWidget* parent)
    : TfrmModelo(QStringLiteral("Contas a Pagar"), QStringLiteral("frmCadastroContasAPagar"), parent)
{
    m_record = new Dataset(Connection::main(), this);
    m_record->setObjectName(QStringLiteral("qryContasPagar"));
    m_record->setUpdateTable(QStringLiteral("contaspagar"), QStringLiteral("coddebito"));
    m_record->setCompareOnUpdate(true);
    m_binder = new FieldBinder(m_record, this);
    // Edit mode is entered through append() in actionNew() and edit() in actionEdit(), each
    // together with its State, so the buttons and the record agree.
    m_binder->setAutoEdit(false);

    buildLayout();
    bindActions();

    const QDate today = Session::now().date();
    // Set before the refilter() below, so that read covers 365 days back to 180 days ahead of
    // today.
    m_listTab->setPeriod(today.addDays(-365), today.addDays(180));
    m_details->loadBranches();
    loadParameters();
    setState(State::Idle);
    m_pages->setCurrentWidget(m_details);
    refilter();
    resize(sizeHint().expandedTo(QSize(980, 560)));
}

// The child widgets are deleted by QWidget's destructor, after the members that eventFilter() uses
// are gone, so the filters have to come off here.
TfrmCadastroContasAPagar::~TfrmCadastroContasAPagar()
{
    // Children going away move the focus: the boxes are no longer watched.
    for (QWidget* box : m_details->exitBoxes())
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
    m_details = new PayableDetailsTab(m_binder, m_pages);
    m_listTab = new PayablesListTab(m_pages);
    m_pages->addTab(m_details, QStringLiteral("Detalhes"));
    m_pages->addTab(m_listTab, QStringLiteral("Relação"));
    client->addWidget(m_pages);
}

void TfrmCadastroContasAPagar::bindActions()
{
    // The slots written out below run inside guarded(), because Qt does not support an exception
    // leaving a slot.
    connectRegisterButtons(m_buttons, this, registerActions(this));
    connect(m_listTab, &PayablesListTab::chosen, this, [this](int row) { guarded([this, row] { actionLoad(row); }); });
    connect(m_details->supplierSearch(), &QPushButton::clicked, this, [this] { guarded([this] { searchSupplier(); }); });
    connect(m_details->accountSearch(), &QPushButton::clicked, this, [this] { guarded([this] { searchAccount(); }); });
    connect(m_details->imageButton(), &QPushButton::clicked, this,
        [this] { guarded([this] { actionDocumentImage(); }); });
    // The check goes through this window because it depends on whether the title is an employee's,
    // which is read from the record.
    m_details->paymentForms()->setCheck([this] { return checkPaymentForm(); });
    connect(m_details->paymentForms(), &PaymentFormBox::chosen, this,
        [this](int index) { guarded([this, index] { choosePaymentForm(index); }); });
    for (QWidget* box : m_details->exitBoxes())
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
    // The entries fill RegisterActions by position, so swapping two of them would swap their keys.
    // Clicking the button gives key and mouse the same path.
    return { when(m_buttons.novo), when(m_buttons.editar), when(m_buttons.salvar), when(m_buttons.cancelar),
        when(m_buttons.excluir), when(m_buttons.sair) };
}

// --- state ---

void TfrmCadastroContasAPagar::setState(State state)
{
    // Changes the widgets and m_state but not the record: callers open, edit, cancel or close that
    // themselves.
    m_state = state;
    const bool idle = state == State::Idle;
    m_buttons.novo->setEnabled(idle);
    // Off in each of the three states; actionLoad() and recoverTitle() turn it on once an unpaid
    // title is shown. After Save or Cancel a title therefore has to be picked from the list again
    // before it can be edited.
    m_buttons.editar->setEnabled(false);
    m_buttons.salvar->setEnabled(!idle);
    m_buttons.cancelar->setEnabled(!idle);
    m_buttons.excluir->setEnabled(state == State::Editing);
    m_buttons.sair->setEnabled(idle);
    m_details->setInputsEnabled(!idle);
    if (idle)
        m_details->paintRequired(false);
}

void TfrmCadastroContasAPagar::loadParameters()
{
    // Read when the window opens and again at each New, so a changed parameter reaches the next
    // new title without reopening the window. An edit works with the values read last.
    m_parameters = payables::readEntryParameters(Connection::main());
    m_details->setStorage(m_parameters.storage);
}

bool TfrmCadastroContasAPagar::paymentFormsOpen() const
{
    return m_details->paymentForms()->isOffered();
}

// An employee's title has codfunc filled and codfornec null: codfunc 12 with codfornec null is
// one, codfunc 12 with codfornec 0 is not. The isEditing() test lets a row just appended through,
// whether or not the dataset already counts it.
bool TfrmCadastroContasAPagar::isEmployeeTitle() const
{
    return m_record->isOpen() && (m_record->isEditing() || !m_record->isEmpty())
        && !m_record->isNull(QStringLiteral("codfunc")) && m_record->isNull(QStringLiteral("codfornec"));
}

// --- actions ---

void TfrmCadastroContasAPagar::actionLoad(int row)
{
    Dataset* list = m_listTab->list();
    if (row < 0 || row >= list->recordCount())
        return;
    if (m_record->isEditing())
        return; // the title being entered stays; Save or Cancel first
    list->setCurrentRow(row);
    m_pages->setCurrentWidget(m_details);
    payables::openTitle(*m_record, list->value(row, QStringLiteral("coddebito")));
    // The list row may be older than the record: a title deleted since leaves the record empty, so
    // both are tested. actionEdit() checks again against the table.
    m_buttons.editar->setEnabled(list->value(row, QStringLiteral("dtpagamento")).isNull() && !m_record->isEmpty());
    // The person shown follows Tipo2 of the list row, where "V" takes the employee's branch, and
    // not isEmployeeTitle().
    const bool employee = list->value(row, QStringLiteral("Tipo2")).toString() == QLatin1String("V");
    m_details->showPerson(employee);
    if (employee)
        m_details->setPersonName(payables::employeeName(Connection::main(),
            m_record->isEmpty() ? QVariant() : m_record->value(QStringLiteral("codfunc"))));
    else
        m_details->lookUpSupplier();
    m_details->lookUpAccount();
}

void TfrmCadastroContasAPagar::actionNew()
{
    loadParameters();
    m_details->loadBranches();
    setState(State::Inserting);
    m_details->hideDateWarning();
    m_details->showPerson(false);
    m_details->setPersonCaption(QStringLiteral("Fornecedor"));
    m_pages->setCurrentWidget(m_details);
    m_details->clearNames();
    // settleOnSave() takes isOffered() into account, so a form still offered from the previous
    // title would count for this one.
    m_details->paymentForms()->withdraw();
    m_details->dueBox()->setEnabled(true);
    // Key 0 stands for no title, as in recoverTitle(); the dataset has to be open before append()
    // can add the new row.
    payables::openTitle(*m_record, 0);
    m_record->append();
    payables::applyNewTitleDefaults(*m_record, Session::login(), m_parameters, Session::now().date());
    m_binder->refresh();
    focusFirstBox(m_details);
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
    // From here on nothing turns the edit down, so state and record change together; the early
    // returns above leave both untouched.
    setState(State::Editing);
    m_details->showPerson(isEmployeeTitle());
    m_details->hideDateWarning();
    m_pages->setCurrentWidget(m_details);
    m_record->edit();
    focusFirstBox(m_details);
}

// The checks run in order, and one that fails returns with the record still in edit mode, so the
// user can correct it and save again. chequesDialogClosed() relies on this: a record still editing
// after the call means the save was stopped.
void TfrmCadastroContasAPagar::actionSave()
{
    if (!m_record->isEditing())
        return;
    // Text still pending in a box goes into the record first, because the employee test, the
    // required-field check and saveTitle() read the record.
    m_binder->commitPending();
    Connection& db = Connection::main();
    const bool employee = isEmployeeTitle();

    // 1. The supplier must exist (an employee's title has none).
    if (!employee && !payables::supplierExists(db, m_details->supplierBox()->text())) {
        Prompt::warning(kAttention, QStringLiteral("Não foi encontrado esse fornecedor,"));
        PayableDetailsTab::paint(m_details->supplierBox(), true);
        focusBackLater(m_details->supplierBox());
        return;
    }
    // 2. An electronic invoice whose goods have not been entered yet is only remarked on.
    if (m_details->electronicInvoice()->isChecked()
        && !payables::invoiceEntered(db, m_record->value(QStringLiteral("numnota"))))
        Prompt::information(kAttention, QStringLiteral("A mercadoria desta nota ainda não chegou!."));

    // 3. What a title cannot go without.
    if (payables::lacksRequired(*m_record, employee)) {
        Prompt::information(kAttention, QStringLiteral("Por favor, verifique se algum campo ficou em sem ser preenchido."));
        m_details->paintRequired(true);
        return;
    }

    // 4. Settled on the spot? Decided before anything is written, so the title and its
    // settlement reach the table together.
    bool notReleased = false;
    // This may put a question to the user, so it waits until the checks have passed.
    const std::optional<payables::Settlement> settlement = settlementOnSave(notReleased);
    try {
        // A failure other than TitleChangedError leaves the method here, before setState(), so the
        // window stays in its entering state and the caller deals with the error.
        payables::saveTitle(*m_record, settlement);
    } catch (const payables::TitleChangedError& changed) {
        changedElsewhere(changed.message());
        return;
    }
    setState(State::Idle);
    m_details->showPerson(false);
    refilter();
    // The list has just been read again, so the saved title is found by its key. One outside the
    // list's period or filters has no row to find.
    m_listTab->list()->locate(QStringLiteral("coddebito"), m_record->value(QStringLiteral("coddebito")));
    // The title is already saved, still open, at this point; the warning explains why it was not
    // settled.
    if (notReleased)
        Prompt::warning(kAttention, QStringLiteral("Título não pode ser baixado por não estar liberado"));
}

// The question appears only for AskFirst, since Settle already satisfies the first half of the
// condition. Answering no, or a decision such as NotReleased, returns nullopt and the title is
// saved open. A settlement is built on the title's whole valor: 150.00 entered gives a settlement
// for 150.00. notReleased is written in every case, so the caller's old value does not matter.
std::optional<payables::Settlement> TfrmCadastroContasAPagar::settlementOnSave(bool& notReleased)
{
    const PaymentFormBox* forms = m_details->paymentForms();
    const payables::SettleOnSave decision = payables::settleOnSave(
        forms->isOffered(), forms->kind(), m_parameters, m_record->asString(QStringLiteral("liberado")));
    notReleased = decision == payables::SettleOnSave::NotReleased;
    const bool settle = decision == payables::SettleOnSave::Settle
        || (decision == payables::SettleOnSave::AskFirst
            && Prompt::question(kAttention,
                QStringLiteral("Foi informado um cheque pré-datado. Deseja baixar este lançamento?"), false));
    if (!settle)
        return std::nullopt;
    return payables::settlementByLogin(Session::login(), Session::now().date(), m_record->value(QStringLiteral("valor")));
}

void TfrmCadastroContasAPagar::actionCancel()
{
    setState(State::Idle);
    m_details->hideDateWarning();
    m_details->dueBox()->setEnabled(false);
    // The edit is dropped before the dataset closes, and the binder is refreshed after that, so
    // the boxes show the closed record and not the discarded values.
    if (m_record->isEditing())
        m_record->cancel();
    m_record->close();
    m_binder->refresh();
    m_details->showPerson(false);
    m_details->clearNames();
}

// Puts the record away without touching the window's state; actionDelete() has already set Idle
// when it calls this.
void TfrmCadastroContasAPagar::closeTitle()
{
    if (m_record->isEditing())
        m_record->cancel();
    m_record->close();
    m_binder->refresh();
    m_details->clearNames();
}

void TfrmCadastroContasAPagar::actionDelete()
{
    // Set first, so the window is Idle whichever way the method ends. The record itself leaves
    // edit mode later, in recoverTitle() or closeTitle().
    setState(State::Idle);
    if (!m_record->isOpen() || (m_record->isEmpty() && !m_record->isEditing()))
        return;
    const QVariant key = m_record->value(QStringLiteral("coddebito"));
    // Settled here or, since it was read, by another terminal.
    const std::optional<bool> settled = payables::isSettled(Connection::main(), key);
    // The flag in the record may be out of date, so the answer from the table counts too. No
    // answer is taken as not settled and goes on to deleteTitle(), which can still report a
    // changed title.
    if (m_record->asString(QStringLiteral("quitado")) == QLatin1String("S") || settled.value_or(false)) {
        recoverTitle(); // shown as it is now, settled, and so is the list
        Prompt::error(kAttention, QStringLiteral("Este título já está pago, não posso excluir!"));
        return;
    }
    if (!Prompt::question(kAttention, QStringLiteral("Tem certeza de que deseja excluir o lançamento?"), false)) {
        // Answering no also discards what was typed and empties the boxes; the title has to be
        // picked from the list again.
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
        // Passed on so the caller still learns why the delete failed, after the title and the list
        // have been read again.
        throw;
    }
    closeTitle();
    refilter();
    Prompt::information(kAttention, QStringLiteral("Registro excluído com sucesso."));
}

void TfrmCadastroContasAPagar::recoverTitle()
{
    // The key is taken before cancel(), which can drop an inserted row and its key with it. A
    // title never saved has a null or zero key, so it is not read again and the window ends up
    // empty.
    const QVariant key = m_record->isOpen() && (m_record->isEditing() || !m_record->isEmpty())
        ? m_record->value(QStringLiteral("coddebito"))
        : QVariant();
    if (m_record->isEditing())
        m_record->cancel();
    setState(State::Idle);
    m_details->hideDateWarning();
    // The title as the table has it now (gone: nothing shown); the list likewise. A failure here
    // is shown on its own and does not keep the window from going on.
    const bool reread = !key.isNull() && key.toLongLong() != 0 && guarded([this, key] {
        payables::openTitle(*m_record, key);
    });
    if (!reread || m_record->isEmpty()) {
        m_record->close();
        m_details->clearNames();
    }
    m_binder->refresh();
    m_details->showPerson(reread && isEmployeeTitle());
    // Has to follow setState(), which switched Edit off. It comes back only for a title that was
    // read, still exists and has no payment date, judged by the fresh record and not by the list
    // row.
    m_buttons.editar->setEnabled(reread && !m_record->isEmpty() && m_record->isNull(QStringLiteral("dtpagamento")));
    guarded([this] { refilter(); });
}

void TfrmCadastroContasAPagar::changedElsewhere(const QString& message)
{
    // Recovered before the message, so the title behind the warning is already the current one.
    recoverTitle();
    Prompt::warning(kAttention, message);
}

void TfrmCadastroContasAPagar::actionExit()
{
    // Set before close(), so focus moving while the window goes away starts no look-up.
    // closeEvent() sets it again for a window closed by other means.
    m_closing = true;
    close();
}

void TfrmCadastroContasAPagar::actionDocumentImage()
{
    // The choice ends up as a path in the record, so a title must be in edit mode; the file itself
    // is neither read nor copied here.
    if (!m_record->isEditing())
        return;
    const QString path = Prompt::openFile(QStringLiteral("Imagem do Documento"), m_parameters.storage,
        QStringLiteral("Imagens (*.png *.jpg *.jpeg *.bmp *.pdf);;Todos os arquivos (*)"));
    if (path.isEmpty())
        return;
    // The reference is stored with the title when it is saved.
    m_record->setValue(QStringLiteral("foto"), QFileInfo(path).absoluteFilePath().left(150));
}

// --- payment form ---

bool TfrmCadastroContasAPagar::checkPaymentForm()
{
    return m_details->checkPaymentForm(isEmployeeTitle());
}

void TfrmCadastroContasAPagar::choosePaymentForm(int index)
{
    PaymentFormBox* forms = m_details->paymentForms();
    // A choice counts only once the forms are offered, that is, after the check of the boxes has
    // passed.
    if (index < 0 || !forms->isOffered())
        return;
    // A form other than an own cheque leaves the due date open while a title is being entered. An
    // own cheque disables the box at the end of this method, and choosing another form afterwards
    // enables it again.
    if (forms->kindAt(index) != QLatin1String("CP")) {
        m_details->dueBox()->setEnabled(m_state != State::Idle);
        return;
    }
    if (!m_record->isEditing())
        return; // nothing being entered: no cheque to choose
    Prompt::information(kAttention,
        QStringLiteral(
            "Foi selecionado a forma de pagamento de CHEQUE PRÓPRIO, por favor, selecione os cheques a serem utilizados e selecione os prazos."));
    if (chequesPresenter()) {
        // The presenter has to call chequesDialogClosed() itself if the title is to be saved, as
        // the dialog's exit callback does below.
        chequesPresenter()(*this);
    } else {
        // The callback runs before the dialog closes, so the save and its messages happen while
        // exec() is still running.
        TfrmCHDisponiveis dialog([this] { chequesDialogClosed(); }, this);
        dialog.exec();
    }
    m_details->dueBox()->setEnabled(false);
}

// actionSave() returns no result: an error makes guarded() return false, and a failed check leaves
// the record in edit mode. Both are tested here.
void TfrmCadastroContasAPagar::chequesDialogClosed()
{
    // The title is saved as Save saves it; a Save stopped by a check keeps the title being entered,
    // so nothing typed is lost.
    if (!guarded([this] { actionSave(); }) || m_record->isEditing())
        return;
    // Also reached when nothing was being edited: actionSave() then returns at once and the list
    // is still read again.
    setState(State::Idle);
    refilter();
}

// --- look-ups ---

void TfrmCadastroContasAPagar::leaveSupplierBox()
{
    QLineEdit* box = m_details->supplierBox();
    // An emptied box stores 0 and not null, so the title does not turn into an employee's in
    // isEmployeeTitle().
    if (box->text().trimmed().isEmpty() && m_record->isEditing())
        m_record->setValue(QStringLiteral("codfornec"), 0);
    // Back to the application's palette, which removes the mark that paint() left when a save was
    // refused.
    box->setPalette(QApplication::palette(box));
    if (m_details->lookUpSupplier())
        return;
    if (Prompt::message(kAttention,
            QStringLiteral("Não foi encontrada esse fornecedor em nossos registros, deseja procurar em uma lista?"),
            Prompt::Icon::Information, Prompt::Button::Yes | Prompt::Button::No, Prompt::Button::Yes)
        == Prompt::Button::Yes)
        searchSupplier();
}

// Takes the same steps as leaveSupplierBox(), for codconta and the account list.
void TfrmCadastroContasAPagar::leaveAccountBox()
{
    QLineEdit* box = m_details->accountBox();
    if (box->text().trimmed().isEmpty() && m_record->isEditing())
        m_record->setValue(QStringLiteral("codconta"), 0);
    box->setPalette(QApplication::palette(box));
    if (m_details->lookUpAccount())
        return;
    if (Prompt::message(kAttention,
            QStringLiteral("Não foi encontrada essa conta em nossos registros, deseja procurar em uma lista?"),
            Prompt::Icon::Information, Prompt::Button::Yes | Prompt::Button::No, Prompt::Button::Yes)
        == Prompt::Button::Yes)
        searchAccount();
}

void TfrmCadastroContasAPagar::searchSupplier()
{
    if (m_searching)
        return;
    m_searching = true;
    // Reset on every way out, an exception included; a flag left set would block both searches and
    // silence the exits of the boxes.
    const auto done = qScopeGuard([this] { m_searching = false; });
    // The window is passed twice: as the RecordCaller that gets the pick through setFields() and
    // lookUpField(), and as the parent widget.
    TfrmPesquisaFornecedores dialog(*this, this);
    dialog.exec();
}

void TfrmCadastroContasAPagar::searchAccount()
{
    // The flag is shared with searchSupplier(), so the two search dialogs cannot be open together.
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
        // Codes arrive as text: " 42 " is stored as 42, and text that parseInteger() does not
        // accept is stored as null.
        const std::optional<qint64> code = parseInteger(value.trimmed());
        m_record->setValue(field, code ? QVariant(*code) : QVariant());
    }
}

void TfrmCadastroContasAPagar::lookUpField(const QString& field)
{
    // The dialog's pick: the look-up shows what was found (the dialog is still open, so a code
    // not found opens no second one).
    if (field == QLatin1String("codfornec"))
        m_details->lookUpSupplier();
    else if (field == QLatin1String("codconta"))
        m_details->lookUpAccount();
}

// --- keys, exits and closing ---

void TfrmCadastroContasAPagar::keyPressEvent(QKeyEvent* event)
{
    TfrmModelo::keyPressEvent(event);
    runRegisterKey(event->key(), keyActions());
}

bool TfrmCadastroContasAPagar::eventFilter(QObject* watched, QEvent* event)
{
    // A box disabled by the window's state is not being left by the user.
    if (event->type() == QEvent::FocusOut && !m_closing && !m_searching && m_record->isEditing()
        && static_cast<QWidget*>(watched)->isEnabled()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Only leaving the box for another control: not a window or menu taking the focus.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible()) {
            if (watched == m_details->supplierBox())
                guarded([this] { leaveSupplierBox(); });
            else if (watched == m_details->accountBox())
                guarded([this] { leaveAccountBox(); });
            else if (watched == m_details->dueBox())
                guarded([this] { m_details->leaveDueDate(); });
            else if (watched == m_details->amountBox())
                guarded([this] { m_details->leaveAmount(); });
            else if (watched == m_details->issueBox())
                guarded([this] { m_details->leaveIssueDate(); });
        }
    }
    // Nothing above consumes the event, so the look-ups do not keep the box from handling its own
    // loss of focus.
    return TfrmModelo::eventFilter(watched, event);
}

void TfrmCadastroContasAPagar::closeEvent(QCloseEvent* event)
{
    // A title being entered is dropped without a question, for instance when the close box is used
    // while the Exit button is disabled.
    m_closing = true;
    if (m_record->isEditing())
        m_record->cancel();
    TfrmModelo::closeEvent(event);
}

} // namespace lumaro
