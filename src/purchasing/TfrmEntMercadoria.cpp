/*
 * Drives the goods entry window, which holds one nfentradas row at a time from its creation to its
 * save or cancellation. Clicks and shortcut keys mostly pass through run(), which refuses a
 * disabled button, so setIdle() and setEntryOpen() decide what may start. A single NF-e file is
 * written into the entry in hand and the window then rereads header, supplier, customer and
 * titles; batch, mailbox and download runs start without an open entry. The save is one
 * transaction, and its failure puts the header's typed values back. m_entry, m_replacing and
 * m_replacingKey carry the state between import, save and cancel and are reset together.
 */
#include "purchasing/TfrmEntMercadoria.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "core/Settings.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "purchases/NfeImport.h"
#include "purchases/PurchaseEntryStore.h"
#include "purchasing/EntryImportDialogs.h"
#include "purchasing/EntryTitles.h"
#include "purchasing/DfeDialogs.h"
#include "purchasing/MailCaptureDialogs.h"
#include "purchasing/InstalmentEditor.h"
#include "purchasing/TfrmProcuraFornecedorNota.h"
#include "widgets/BarButton.h"
#include "widgets/Captions.h"
#include "widgets/DateBox.h"
#include "widgets/ElidedLabel.h"
#include "widgets/FieldBinder.h"
#include "widgets/Icons.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumaro {

namespace {

const QString kAttention = QStringLiteral("Atenção");
// clang-format off
const QString kNoPurchaseAccount = QStringLiteral("Não está cadastrada uma conta para o campo \"COMPRA DE MERCADORIAS\" no cadastro de parâmetro, por favor, entre em contato com o responsável da empresa por esse tipo de cadastro.");
// clang-format on
const QString kHeaderSql = QStringLiteral("select * from nfentradas where numtransent = ?");

} // namespace

// The order matters: the datasets and the header binder exist before the layout that uses them,
// the buttons before their connections, and the importer before setIdle(), which enables
// "Importar" by whether there is one.
TfrmEntMercadoria::TfrmEntMercadoria(QWidget* parent)
    : TfrmModelo(QStringLiteral("Entrada de Mercadoria"), QStringLiteral("frmEntMercadoria"), parent)
{
    auto dataset = [this](const char* name) {
        auto* ds = new Dataset(Connection::main(), this);
        ds->setObjectName(QLatin1String(name));
        return ds;
    };
    m_header = dataset("tblNFEnt");
    m_header->setUpdateTable(QStringLiteral("nfentradas"), QStringLiteral("numtransent"));
    m_header->setSql(kHeaderSql, { 0 });
    m_customer = dataset("tblCliente");
    m_supplier = dataset("qryFornecedor");
    m_headerBinder = new FieldBinder(m_header, this);
    m_headerBinder->setAutoEdit(false);

    buildLayout();
    bindActions();

    // The purchase account is read once, as the window opens (old product rows are the schema
    // upgrade's).
    m_account = purchase::purchaseAccount(Connection::main());
    m_importer = [this] { ImportXml(); };
    setIdle();
    resize(1029, 476 + 41);
}

TfrmEntMercadoria::~TfrmEntMercadoria() = default;

QString TfrmEntMercadoria::exemptCompanyCnpj()
{
    return purchase::exemptCompanyCnpj();
}

// The button and F6 both call the function kept here. An empty one turns the button off, and
// setIdle() and setEntryOpen() apply the same test later, so it stays off through changes of
// state.
void TfrmEntMercadoria::setImporter(std::function<void()> importer)
{
    m_importer = std::move(importer);
    m_importar->setEnabled(bool(m_importer));
}

// --- layout ---

void TfrmEntMercadoria::buildLayout()
{
    buildTopPanel();
    auto* client = new QVBoxLayout(panel2());
    client->setContentsMargins(4, 4, 4, 4);
    // This creates m_titles, so it must run before the widget is added to the layout below.
    buildEditor(panel2());
    client->addWidget(m_titles, 1);
}

void TfrmEntMercadoria::buildTopPanel()
{
    auto* bar = new QHBoxLayout(panel1());
    bar->setContentsMargins(4, 4, 4, 4);
    m_novo = barButton(panel1(), QStringLiteral("Novo [F2]"), "btnNovo", 0);
    m_salvar = barButton(panel1(), QStringLiteral("Salvar [F3]"), "btnSalvar", 2);
    m_cancelar = barButton(panel1(), QStringLiteral("Cancelar [F4]"), "btnCancelar", 3);
    bar->addWidget(m_novo);
    bar->addWidget(m_salvar);
    bar->addWidget(m_cancelar);
    bar->addStretch(1);

    m_codFornec = new QLineEdit(panel1());
    m_codFornec->setObjectName(QStringLiteral("edtCodFornec"));
    // The code is shown and not typed: it reaches the header through setCode() or an import, and
    // the box is bound to that field.
    m_codFornec->setReadOnly(true);
    m_codFornec->setEnabled(false);
    m_codFornec->setFixedWidth(80);
    m_headerBinder->bind(m_codFornec, QStringLiteral("codfornec"));
    bar->addWidget(captionFor(QStringLiteral("Fornecedor:"), m_codFornec, panel1()));
    bar->addWidget(m_codFornec);
    m_pesquisar = new QPushButton(templateIcon(5), QString(), panel1());
    m_pesquisar->setObjectName(QStringLiteral("btnPesquisaFornecedor"));
    m_pesquisar->setToolTip(QStringLiteral("Este botão pesquisa o produto desejado"));
    m_pesquisar->setAccessibleName(QStringLiteral("Pesquisar fornecedor"));
    bar->addWidget(m_pesquisar);
    m_supplierName = new ElidedLabel(panel1());
    m_supplierName->setObjectName(QStringLiteral("lblFornecedor"));
    m_supplierName->setMinimumWidth(180);
    bar->addWidget(m_supplierName, 1);

    m_baixar = barButton(panel1(), QStringLiteral("Baixar XML [F5]"), "btnBaixarXml", 9);
    // Read once, while the window is being built. The button's visibility, its idle state and the
    // meaning of F5 all follow this value, so a certificate configured later counts from the next
    // window on.
    m_downloads = dfe::ServiceSettings::certificateConfigured();
    m_baixar->setVisible(m_downloads);
    updateDownloadHint();
    m_importar = barButton(panel1(), QStringLiteral("Importar XML [F6]"), "btnImportarXml", 9);
    m_capturar = barButton(panel1(), QStringLiteral("Importar E-mails [F7]"), "btnImportarEmails", 9);
    m_capturar->setToolTip(QStringLiteral("Lê a caixa postal das notas e importa os XML de NF-e anexados"));
    m_sair = barButton(panel1(), QStringLiteral("Sair [ESC]"), "btnSair", 6);
    bar->addWidget(m_baixar);
    bar->addWidget(m_importar);
    bar->addWidget(m_capturar);
    bar->addWidget(m_sair);
}

void TfrmEntMercadoria::buildEditor(QWidget* area)
{
    // The titles widget provides the editor; the pointers below are shortcuts to the editor's own
    // widgets, kept because this window fills the customer labels and switches some of the buttons
    // itself.
    m_titles = new EntryTitles(m_headerBinder, area);
    InstalmentEditor* editor = m_titles->editor();
    m_novaParcela = editor->newButton();
    m_salvarParcela = editor->saveButton();
    m_cancelarParcela = editor->cancelButton();
    m_vencimento = editor->due();
    m_valor = editor->value();
    m_percentual = editor->percent();
    m_vlComissao = editor->commission();
    m_historico = editor->history();
    m_cliente = editor->customer();
    m_cidade = editor->city();
    m_telefone = editor->phone();
    m_valorCompra = editor->purchaseValue();
    m_somaParcelas = editor->sum();
}

void TfrmEntMercadoria::bindActions()
{
    // The button and the operation are captured by value because the connection outlives this
    // call.
    auto button = [this](QPushButton* b, void (TfrmEntMercadoria::*operation)()) {
        connect(b, &QPushButton::clicked, this, [this, b, operation] { run(b, operation); });
    };
    button(m_novo, &TfrmEntMercadoria::NewEntry);
    button(m_salvar, &TfrmEntMercadoria::SaveEntry);
    // Connected by hand: CancelEntry() returns bool and does not fit the void member pointer that
    // the helper takes.
    connect(m_cancelar, &QPushButton::clicked, this, [this] { guarded([this] { CancelEntry(); }); });
    button(m_sair, &TfrmEntMercadoria::ExitWindow);
    button(m_pesquisar, &TfrmEntMercadoria::SearchSupplier);
    button(m_novaParcela, &TfrmEntMercadoria::NewInstalment);
    button(m_salvarParcela, &TfrmEntMercadoria::SaveInstalment);
    button(m_cancelarParcela, &TfrmEntMercadoria::CancelInstalment);
    // m_importer is looked up at the click and not captured here, so a function set later through
    // setImporter() takes effect.
    connect(m_importar, &QPushButton::clicked, this, [this] {
        if (m_importer)
            guarded(m_importer);
    });
    button(m_capturar, &TfrmEntMercadoria::CaptureMail);
    button(m_baixar, &TfrmEntMercadoria::DownloadXml);

    // Opening the supplier dataset is enough to refresh the name, so lookUpCode() does not touch
    // the label. A code without a row empties it.
    connect(m_supplier, &Dataset::afterOpen, this, [this] {
        m_supplierName->setFullText(m_supplier->isEmpty() ? QString() : m_supplier->asString(QStringLiteral("fornecedor")));
    });
    // Runs on state changes as well as after an open, so the dataset may be closed here; the test
    // comes before the reads, and a closed or empty dataset clears the three labels.
    auto showCustomer = [this] {
        const bool shown = m_customer->isOpen() && !m_customer->isEmpty();
        m_cliente->setText(shown ? m_customer->asString(QStringLiteral("cliente")) : QString());
        m_cidade->setText(shown ? m_customer->asString(QStringLiteral("cidade")) : QString());
        m_telefone->setText(shown ? m_customer->asString(QStringLiteral("tel1")) : QString());
    };
    connect(m_customer, &Dataset::afterOpen, this, showCustomer);
    connect(m_customer, &Dataset::stateChanged, this, showCustomer);
}

// The common way in for clicks and most shortcut keys. A key can arrive while its button is
// disabled, and the test makes it do nothing then; false is returned without the operation having
// run.
bool TfrmEntMercadoria::run(QPushButton* button, void (TfrmEntMercadoria::*operation)())
{
    if (!button->isEnabled())
        return false;
    return guarded([this, operation] { (this->*operation)(); });
}

// --- state ---

void TfrmEntMercadoria::setIdle()
{
    for (QPushButton* on : { m_novo, m_sair, m_capturar })
        on->setEnabled(true);
    m_importar->setEnabled(bool(m_importer));
    // "Baixar" goes off with the others and the next statement turns it on again when a
    // certificate is configured, so that statement must stay after this loop.
    for (QPushButton* off : { m_salvar, m_cancelar, m_pesquisar, m_baixar })
        off->setEnabled(false);
    m_baixar->setEnabled(m_downloads); // without a certificate it only cancels an open entry
    m_titles->setIdle();
}

void TfrmEntMercadoria::setEntryOpen()
{
    for (QPushButton* on : { m_salvar, m_cancelar, m_pesquisar, m_baixar })
        on->setEnabled(true);
    m_importar->setEnabled(bool(m_importer));
    // With "Sair" off, Esc does nothing either, since the key goes through run(). An open entry is
    // left by saving it, by cancelling it, or by closing the window, where closeEvent() asks.
    for (QPushButton* off : { m_novo, m_sair, m_capturar })
        off->setEnabled(false);
    m_titles->setEntryOpen(true);
}

// Throws instead of returning an empty value: SaveEntry() and NewInstalment() call it before they
// write anything and rely on the exception to stop them.
QVariant TfrmEntMercadoria::customerCode() const
{
    if (!m_customer->isOpen() || m_customer->isEmpty())
        throw Error(QStringLiteral("Esta entrada ainda não tem cliente: importe o XML da nota (Importar XML [F6]) "
                                   "antes de lançar parcelas ou salvar."));
    return m_customer->value(QStringLiteral("codcli"));
}

void TfrmEntMercadoria::setCustomer(const QVariant& code)
{
    // The reopening also refreshes name, city and telephone, through the handler connected to
    // afterOpen in bindActions().
    m_customer->close();
    m_customer->open(QStringLiteral("select * from cadcliente where codcli = ?"), { code });
}

// --- the entry ---

void TfrmEntMercadoria::NewEntry()
{
    // The header row is created with the purchase account, so without one the window says so and
    // closes before anything is written.
    if (!m_account.isValid() || m_account.isNull()) {
        Prompt::error(kAttention,
            kNoPurchaseAccount);
        ExitWindow();
        return;
    }
    // m_entry stays 0 until the new row has been created, opened and put into editing, so a
    // failure on the way does not leave the window holding an entry it could not load.
    m_entry = 0;
    const qint64 entry = purchase::createHeader(Connection::main(), m_account, Session::login(), Session::now());
    m_header->close();
    m_header->open(kHeaderSql, { entry });
    m_header->edit();
    m_entry = entry;
    // Marks left from an earlier import would make this entry's save skip the first duplicate
    // check and replace an entry it has nothing to do with.
    m_replacing = 0;
    m_replacingKey.clear();
    m_customer->close();
    m_supplier->close();
    m_supplierName->setFullText(QString());
    m_cliente->clear();
    m_cidade->clear();
    m_telefone->clear();
    m_titles->clear();
    setEntryOpen();
}

void TfrmEntMercadoria::SaveEntry()
{
    if (!isEntryOpen())
        return;
    // Throws when the entry has no customer yet, so the save ends here with nothing changed.
    const QVariant customer = customerCode();
    // When entries do not post stock, the save also goes through without the confirmation and
    // without the success message.
    const bool exempt = !purchase::entriesPostStock(Connection::main());
    const QVariant invoice = m_header->value(QStringLiteral("numnota"));
    const QVariant supplier = m_header->value(QStringLiteral("codfornec"));
    const QString series = m_header->asString(QStringLiteral("serie"));
    const QString type = m_header->asString(QStringLiteral("tipo"));
    // Used before the transaction and again after it. The entry stays open with its values, but
    // "Salvar" goes off, and F3 with it.
    auto refuseDuplicate = [this] {
        Prompt::warning(kAttention, purchase::kAlreadyEntered);
        m_salvar->setEnabled(false);
    };
    // The earlier entry being replaced is not a duplicate: it goes with this save.
    if (!m_replacing && purchase::duplicateInvoice(Connection::main(), m_entry, invoice, supplier, series, type)) {
        refuseDuplicate();
        return;
    }
    if (!exempt
        && Prompt::message(QStringLiteral("Perguta."), QStringLiteral("Tem certeza de que quer salvar essa nota de entrada?"),
               Prompt::Icon::Question, Prompt::Button::Yes | Prompt::Button::No, Prompt::Button::Yes)
            != Prompt::Button::Yes)
        return;

    // All or nothing: the header's values, the earlier entry replaced, the duplicate check made
    // again, the postings (which read the header's type as written) and the stamp. When any of
    // it fails, the entry stays open with every value it had.
    if (!m_header->isEditing())
        m_header->edit();
    // The copy is taken before the branch and the customer are set and before the post ends the
    // editing, so it holds what the user had typed, including values not yet in the database.
    QVariantMap values;
    for (const QString& field : m_header->fieldNames())
        values.insert(field, m_header->value(field));
    bool saved = false;
    try {
        // Declared inside the try block so that it is destroyed before the catch body runs:
        // restoreHeader() then reads the row after the transaction has ended. The commit needs a
        // true from completeSave(); a false or an exception leaves without it.
        Transaction transaction;
        m_header->setValue(QStringLiteral("CodFilial"), m_entryBranch);
        m_header->setValue(QStringLiteral("codcli"), customer);
        m_header->post();
        purchase::Completion completion;
        completion.entry = m_entry;
        completion.replacing = m_replacing;
        completion.key = m_replacingKey;
        completion.postStock = !exempt;
        saved = purchase::completeSave(Connection::main(), completion, Session::login());
        if (saved)
            transaction.commit();
    } catch (...) {
        // The values go back first and the error is then thrown on, so the caller still learns why
        // the save failed.
        restoreHeader(values);
        throw;
    }
    if (!saved) { // another terminal saved the same invoice meanwhile
        restoreHeader(values);
        refuseDuplicate();
        return;
    }
    m_salvar->setEnabled(true);
    if (!exempt)
        Prompt::information(QStringLiteral("Informação."), QStringLiteral("Esta nota está salva com sucesso."));
    // From here the window holds no entry; the marks are reset along with the number so that the
    // next save starts without them.
    m_entry = 0;
    m_replacing = 0;
    m_replacingKey.clear();
    m_titles->clear();
    m_supplier->close();
    m_customer->close();
    setIdle();
}

void TfrmEntMercadoria::restoreHeader(const QVariantMap& values)
{
    if (m_header->isEditing() && m_header->state() != Dataset::State::Insert)
        return; // the post itself failed: the values are still being edited
    guarded([&] {
        // The post ended the editing, so the row is read again and the typed values are laid over
        // it as pending edits. If the series was changed from 1 to 2, the reread gives 1 and the
        // loop sets 2; equal fields are left untouched.
        m_header->close();
        m_header->open(kHeaderSql, { m_entry });
        m_header->edit();
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            if (m_header->value(it.key()) != it.value())
                m_header->setValue(it.key(), it.value());
        }
    });
}

// True means that no entry is left open, also when there was none to begin with; false means the
// user chose to keep it. DownloadXml() and closeEvent() stop on false, while ImportXml() goes on
// with the kept entry.
bool TfrmEntMercadoria::CancelEntry()
{
    if (!isEntryOpen())
        return true;
    if (Prompt::message(QStringLiteral("Atenção!"), QStringLiteral("Tem certeza que quer cancelar a entrada?"),
            Prompt::Icon::Question, Prompt::Button::Yes | Prompt::Button::No, Prompt::Button::No)
        != Prompt::Button::Yes)
        return false;
    // A title still being typed is dropped first, so no pending edit outlives the entry it belongs
    // to.
    if (m_titles->title()->isEditing())
        m_titles->title()->cancel();
    // The window's own state is reset after this call: if it throws, the entry is still in hand
    // and can be cancelled again.
    purchase::cancel(Connection::main(), m_entry);
    m_entry = 0;
    m_replacing = 0;
    m_replacingKey.clear();
    m_header->close();
    m_supplier->close();
    m_customer->close();
    m_supplierName->setFullText(QString());
    m_titles->clear();
    setIdle();
    return true;
}

// The flags are set before anything closes, because the focus may leave the percentage box on the
// way and must not start a commission calculation then. closeEvent() takes them back if the close
// is refused.
void TfrmEntMercadoria::ExitWindow()
{
    m_closing = true;
    m_titles->setClosing(true);
    m_header->close();
    close();
}

// --- the NF-e import ---

void TfrmEntMercadoria::ImportXml()
{
    if (m_cancelar->isEnabled())
        CancelEntry(); // the user may keep the open entry: the import then goes into it
    TrimMemory();
    const QStringList chosen = Prompt::openFiles(QStringLiteral("Selecione a NFe"), Settings::workFolder(),
        QStringLiteral("Arquivos NFE (*.XML *.xml)"));
    if (chosen.isEmpty())
        return;
    // A chosen folder goes to the batch even when it holds a single XML, which then becomes a
    // saved entry of its own. The same file picked directly is imported into the window's entry.
    const bool folder = chosen.size() == 1 && QFileInfo(chosen.constFirst()).isDir();
    const QStringList paths = nfeimport::filesToImport(chosen);
    if (paths.isEmpty()) {
        Prompt::information(QStringLiteral("Atenção"),
            QStringLiteral("A pasta %1 não tem nenhum arquivo XML.").arg(QDir::toNativeSeparators(chosen.constFirst())));
        return;
    }
    if (paths.size() > 1 || folder) {
        importBatch(paths);
        return;
    }
    const QString path = paths.constFirst();
    QFile file(path);
    // The size is tested before the content is read, so an oversized file is not loaded here. A
    // file that is too large, cannot be opened or holds no events goes on to readNfeFile() below.
    if (file.size() <= br::kNfeMaxFileSize && file.open(QIODevice::ReadOnly)
        && br::nfeFileKind(file.readAll()) == br::NfeFileKind::Events) {
        applyCancellations(br::readNfeEventFile(path));
        return;
    }
    importDocuments(br::readNfeFile(path));
}

void TfrmEntMercadoria::importBatch(const QStringList& paths)
{
    if (isEntryOpen())
        return; // the open entry was kept: the batch makes entries of its own only from idle
    if (!m_account.isValid() || m_account.isNull())
        throw Error(kNoPurchaseAccount);
    nfeimport::Options options;
    options.account = m_account;
    options.percent = askCommissionPercent();
    // Asked once for the whole batch, with No as the default; the answer holds for every file in
    // it.
    options.replaceEarlier = Prompt::message(kAttention,
                                 QStringLiteral("Substituir os lançamentos anteriores das notas que já estiverem lançadas?"),
                                 Prompt::Icon::Question, Prompt::Button::Yes | Prompt::Button::No, Prompt::Button::No)
        == Prompt::Button::Yes;
    // Read once, before the first file, so the option and the argument passed to the batch agree.
    const bool postStock = purchase::entriesPostStock(Connection::main());
    options.postsStock = postStock;

    const QList<nfeimport::FileOutcome> outcomes = runBatchImport(this, paths, options, postStock);
    m_lastBatch = outcomes;
    // The number of files goes along with the outcomes so that a cancelled batch can be told: 10
    // files and 4 outcomes mean that 6 were not processed.
    showBatchSummary(this, outcomes, int(paths.size()));
}

void TfrmEntMercadoria::CaptureMail()
{
    if (isEntryOpen())
        return;
    if (!m_account.isValid() || m_account.isNull())
        throw Error(kNoPurchaseAccount);
    const MailboxSettings settings = MailboxSettings::fromSettings();
    if (settings.url.isEmpty())
        throw Error(QStringLiteral("A caixa postal das notas não está configurada: informe mailbox/url, mailbox/user e "
                                   "mailbox/password no arquivo de configurações."));
    nfeimport::Options options;
    options.account = m_account;
    // A blank setting means the user is asked. A filled one must parse as a percentage, and a bad
    // one stops the run here, before the mailbox is read.
    if (settings.percent.isEmpty()) {
        options.percent = askCommissionPercent();
    } else {
        const std::optional<double> percent = nfeimport::parsePercent(settings.percent);
        if (!percent)
            throw Error(QStringLiteral("O percentual de comissão da caixa postal (mailbox/percent) não é válido: \"%1\".")
                            .arg(settings.percent));
        options.percent = *percent;
    }
    options.postsStock = purchase::entriesPostStock(Connection::main());
    m_lastCapture = runMailCapture(this, settings, options, options.postsStock);
    showMailSummary(this, m_lastCapture);
}

void TfrmEntMercadoria::DownloadXml()
{
    // Unlike ImportXml(), this stops when the user keeps the open entry, because the download does
    // not import into the entry in hand.
    if (isEntryOpen() && !CancelEntry())
        return;
    if (!m_account.isValid() || m_account.isNull())
        throw Error(kNoPurchaseAccount);
    nfeimport::Options options;
    // The percentage is left unset here: downloadInvoices() asks for it when the first NF-e comes,
    // so a run that brings none does not ask.
    options.account = m_account;
    options.postsStock = purchase::entriesPostStock(Connection::main());
    m_lastDownload = downloadInvoices(this, options);
    // The run may have changed the time of the next permitted query, which the tooltip shows.
    updateDownloadHint();
}

void TfrmEntMercadoria::updateDownloadHint()
{
    QString hint = QStringLiteral("Baixa da SEFAZ as NF-e e os eventos em que o CNPJ do escritório aparece");
    if (m_downloads) {
        // An error while reading the settings or the state becomes part of the tooltip. The
        // constructor reaches this code through buildTopPanel(), and such an error must not keep
        // the window from opening.
        try {
            const dfe::ServiceSettings settings = dfe::ServiceSettings::fromSettings(Connection::main(), Session::login());
            const dfe::State state = dfe::state(Connection::main(), settings.cnpj, settings.environment);
            if (state.waiting)
                hint += QStringLiteral(". Nova consulta só %1 (%2).").arg(dfe::whenText(state.nextQuery), state.lastStatus);
        } catch (const Error& e) {
            hint += QStringLiteral(". ") + e.message();
        }
    }
    m_baixar->setToolTip(hint);
}

void TfrmEntMercadoria::applyCancellations(const QList<br::NfeEvent>& events)
{
    applyCancellationEvents(events);
    // The events may concern the entry on screen, so its titles are read again.
    if (isEntryOpen())
        m_titles->show(m_entry);
}

// Imports the documents of one file into the entry in hand, or into a new one when the window is
// idle. The file is checked before NewEntry(), so an empty or cancelled one does not create a
// header row. False means there was no entry to import into.
bool TfrmEntMercadoria::importDocuments(const QList<br::NfeDocument>& documents)
{
    if (documents.isEmpty())
        throw Error(QStringLiteral("O arquivo não tem nenhuma NF-e."));
    // An invoice the file itself shows cancelled is not a purchase to enter.
    for (const br::NfeDocument& document : documents) {
        if (document.cancelled)
            throw Error(QStringLiteral("A NF-e %1 deste arquivo está cancelada; o arquivo não foi importado.")
                            .arg(document.nNF));
    }
    if (m_novo->isEnabled())
        NewEntry();
    // NewEntry() may have closed the window for want of a purchase account; there is nothing to
    // write into then.
    if (!isEntryOpen())
        return false;

    bool replace = false;
    // The first document alone decides whether the invoice counts as entered before. The question
    // below is asked when an earlier entry is found, so without one replace stays false.
    const std::optional<nfeimport::Earlier> earlier
        = nfeimport::findEarlier(Connection::main(), documents.first(), m_entry);
    if (earlier) {
        Prompt::information(QStringLiteral("Informação"), QStringLiteral("Esta nota já está lançada"));
        replace = Prompt::message(kAttention, QStringLiteral("Deseja CANCELAR o Lançamento Anterior?"),
                      Prompt::Icon::Question, Prompt::Button::Yes | Prompt::Button::No, Prompt::Button::No)
            == Prompt::Button::Yes;
    }
    nfeimport::Options options;
    options.percent = askCommissionPercent();
    options.replaceEarlier = replace;
    options.replaceAtSave = true; // answering Yes and then cancelling this entry keeps the earlier one
    options.account = m_account;
    options.postsStock = purchase::entriesPostStock(Connection::main());
    // Emptied before the import, so that the list of written titles starts with the ones added
    // below.
    m_titles->clear();
    const nfeimport::Result result = nfeimport::importInto(
        Connection::main(), m_entry, documents, earlier, options, Session::login(), Session::now().date());

    // The window shows what was written.
    m_entryBranch = QStringLiteral("0");
    m_titles->addWritten(result.titles);
    // Remembered for SaveEntry(), which does the replacing. With earlier entry 120 and the answer
    // Yes this holds 120 and the key; with No, or with no earlier entry, it holds 0 and an empty
    // key.
    m_replacing = replace && earlier ? earlier->entry : 0;
    m_replacingKey = m_replacing ? result.key : QString();
    setCustomer(result.customer);
    // The import wrote to the database and not through this dataset, so the row is read again
    // before editing resumes; otherwise the window would go on with the values from before the
    // import.
    m_header->close();
    m_header->open(kHeaderSql, { m_entry });
    m_header->edit();
    // Takes the supplier code from the header, so it must follow the reopening above.
    lookUpCode(QStringLiteral("codfornec"));
    m_titles->show(m_entry);
    if (!m_customer->isEmpty()) {
        // The customer's document and, when it has one, its short name.
        QString title = QStringLiteral("ENTRADA DE MERCADORIA - ") + m_customer->asString(QStringLiteral("cnpj"));
        const QString shortName = m_customer->asString(QStringLiteral("Apelido")).trimmed();
        if (!shortName.isEmpty())
            title += QStringLiteral(" - ") + shortName;
        setWindowTitle(title);
    }
    // An earlier entry kept: this one can only be cancelled.
    m_salvar->setEnabled(!earlier || replace);
    m_titles->setEditorOpen(false);
    m_novaParcela->setEnabled(true);
    // Set after the editor has been closed, so that this state is the one that holds: off with 0
    // duplicatas, on with 1 or more.
    m_cancelarParcela->setEnabled(result.duplicatas > 0);
    Prompt::information(QStringLiteral("Entrada de Nota Fiscal"),
        result.notes.isEmpty() ? QStringLiteral("Duplicata inserindo com sucesso")
                               : QStringLiteral("Duplicata inserindo com sucesso\n\nTextos cortados para caber no "
                                                "cadastro:\n")
                + result.notes.join(u'\n'));
    return true;
}

// --- the supplier ---

void TfrmEntMercadoria::SearchSupplier()
{
    TfrmProcuraFornecedorNota picker(*this, this);
    picker.exec();
}

// Handles the supplier code and ignores other box names, as well as calls without an open entry.
// An empty code is stored as null and not as an empty text.
void TfrmEntMercadoria::setCode(const QString& box, const QString& code)
{
    if (box != QLatin1String("codfornec") || !isEntryOpen())
        return;
    // The header may have left the editing state, and a value can be set only while editing.
    if (!m_header->isEditing())
        m_header->edit();
    m_header->setValue(QStringLiteral("codfornec"), code.isEmpty() ? QVariant() : QVariant(code));
}

void TfrmEntMercadoria::lookUpCode(const QString& box)
{
    if (box != QLatin1String("codfornec"))
        return;
    m_supplier->close();
    // With the header closed the parameter is null. In SQL a comparison with null matches no row,
    // so the dataset opens empty and the supplier's name is cleared.
    m_supplier->open(QStringLiteral("select * from cadfornec where codfornec = ?"),
        { m_header->isOpen() ? m_header->value(QStringLiteral("codfornec")) : QVariant() });
}

void TfrmEntMercadoria::LeaveSupplierBox()
{
    if (!isEntryOpen())
        return;
    // A blank code becomes 0 before the lookup. If no supplier has the resulting code, the search
    // window opens.
    if (m_header->asString(QStringLiteral("codfornec")).trimmed().isEmpty())
        setCode(QStringLiteral("codfornec"), QStringLiteral("0"));
    lookUpCode(QStringLiteral("codfornec"));
    if (m_supplier->isEmpty())
        SearchSupplier();
}

// --- instalments ---

EntryTitles::Entry TfrmEntMercadoria::titleEntry() const
{
    EntryTitles::Entry entry;
    entry.entry = m_entry;
    entry.supplier = m_header->value(QStringLiteral("codfornec"));
    entry.invoice = m_header->value(QStringLiteral("numnota"));
    entry.issued = m_header->asDate(QStringLiteral("dtemissao"));
    // May be null here; NewInstalment() calls customerCode() first, so a new title does not start
    // without a customer.
    entry.customer = m_customer->isOpen() && !m_customer->isEmpty() ? m_customer->value(QStringLiteral("codcli")) : QVariant();
    entry.account = m_account;
    return entry;
}

void TfrmEntMercadoria::NewInstalment()
{
    if (!isEntryOpen())
        return;
    customerCode(); // an entry without its customer takes no title yet: said here
    m_titles->newInstalment(titleEntry());
}

void TfrmEntMercadoria::SaveInstalment()
{
    // Does nothing unless a title is being edited. The header values are gathered now and not when
    // the title was begun, so later changes to them are taken in.
    if (m_titles->title()->isOpen() && m_titles->title()->isEditing())
        m_titles->save(titleEntry());
}

void TfrmEntMercadoria::EditInstalment()
{
    // False picks the instalment grid; EditCommission() passes true for the commission grid. In
    // both, the window's "Cancelar", and F4 with it, then follows whether an entry is open.
    m_titles->edit(false);
    m_cancelar->setEnabled(isEntryOpen());
}

void TfrmEntMercadoria::EditCommission()
{
    m_titles->edit(true);
    m_cancelar->setEnabled(isEntryOpen());
}

// --- keys and closing ---

void TfrmEntMercadoria::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        run(m_sair, &TfrmEntMercadoria::ExitWindow);
        break;
    case Qt::Key_F2:
        run(m_novo, &TfrmEntMercadoria::NewEntry);
        break;
    case Qt::Key_F3:
        run(m_salvar, &TfrmEntMercadoria::SaveEntry);
        break;
    case Qt::Key_F5:
        if (m_downloads) {
            run(m_baixar, &TfrmEntMercadoria::DownloadXml);
            break;
        }
        [[fallthrough]]; // without a certificate: cancels the open entry and does nothing more
    case Qt::Key_F4:
        // Tested here because CancelEntry() does not go through run(). F5 without a certificate
        // ends up here too, and does nothing when no entry is open.
        if (m_cancelar->isEnabled())
            guarded([this] { CancelEntry(); });
        break;
    case Qt::Key_F6:
        if (m_importar->isEnabled() && m_importer)
            guarded(m_importer);
        break;
    case Qt::Key_F7:
        run(m_capturar, &TfrmEntMercadoria::CaptureMail);
        break;
    default:
        TfrmModelo::keyPressEvent(event); // Enter moves on; F12 the remote support
        return;
    }
    // Reached by the keys handled above, which must not travel on to a parent widget. The default
    // branch returns earlier and leaves that choice to the base class.
    event->accept();
}

void TfrmEntMercadoria::closeEvent(QCloseEvent* event)
{
    // An entry neither saved nor cancelled does not stay behind: closing asks to cancel it.
    if (isEntryOpen()) {
        // Stays false unless CancelEntry() returns true, so a cancellation that failed does not
        // count as permission to close.
        bool cancelled = false;
        guarded([&] { cancelled = CancelEntry(); });
        if (!cancelled) {
            // ExitWindow() may have set both flags before this event. The window stays open, so
            // they are taken back; otherwise leaving the percentage box would go on doing nothing.
            m_closing = false;
            m_titles->setClosing(false);
            event->ignore();
            return;
        }
    }
    // Set here as well because a close from the title bar does not pass through ExitWindow().
    m_closing = true;
    m_titles->setClosing(true);
    TfrmModelo::closeEvent(event);
}

} // namespace lumaro
