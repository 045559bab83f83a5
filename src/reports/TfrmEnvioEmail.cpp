/*
 * Lets the user write an e-mail with attachments, sends it over SMTP and keeps the branch's mail
 * account settings. The constructor builds the pages, and each showing by the program fills in the
 * subject, the opening text and the stored settings. Sending copies the boxes into a message and a
 * server description, hands both to a worker and waits in a local event loop, so the window goes
 * on painting. Meanwhile m_sending blocks a second sending, leaving and closing. Failures travel
 * as Error exceptions up to the guarded call that started the action.
 */
#include "reports/TfrmEnvioEmail.h"

#include "printing/MailAccount.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "core/TextUtils.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "reports/ReportMail.h"
#include "widgets/FieldBinder.h"
#include "widgets/Icons.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumaro {

namespace {

QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, int icon)
{
    auto* b = new QPushButton(templateIcon(icon), text, parent);
    b->setObjectName(QLatin1String(name));
    // An auto-default button in a dialog is pressed by Enter from another field, which must not
    // start a sending here.
    b->setAutoDefault(false);
    b->setMinimumHeight(30);
    return b;
}

// A radio group: a framed box with one button per choice, ids 0, 1, 2...
QGroupBox* radioGroup(
    QWidget* parent, const QString& title, const char* name, const QStringList& choices, QButtonGroup** group)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(box);
    *group = new QButtonGroup(box);
    (*group)->setObjectName(QLatin1String(name));
    // The position in `choices` becomes the button id, which letterOf and selectLetter use as an
    // index into the letters and composeServer casts to an enum. Reordering the choices therefore
    // changes what is stored and sent.
    for (int i = 0; i < choices.size(); ++i) {
        auto* radio = new QRadioButton(choices.at(i), box);
        radio->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
        (*group)->addButton(radio, i);
        layout->addWidget(radio);
    }
    layout->addStretch(1);
    return box;
}

// Selects the button whose letter is stored; other values leave the choice as it is.
void selectLetter(QButtonGroup* group, const QString& letters, const QString& stored)
{
    // The letter's position is the button id. With the letters "ABC", a stored "b " becomes "B",
    // found at position 1, and button 1 is checked. An empty value fails the size test, and an
    // unknown letter gives -1.
    const QString s = stored.trimmed().toUpper();
    if (s.size() != 1)
        return;
    const int id = int(letters.indexOf(s.at(0)));
    if (id >= 0 && group->button(id))
        group->button(id)->setChecked(true);
}

// The reverse of selectLetter: with the letters "ABC", id 2 gives "C". With no button checked the
// id is -1 and the result is an empty string.
QString letterOf(const QButtonGroup* group, const QString& letters)
{
    const int id = group->checkedId();
    return id >= 0 && id < letters.size() ? QString(letters.at(id)) : QString();
}

// Keeps the busy cursor and the "Enviando..." state for the length of a sending.
class BusyScope
{
public:
    // Override cursors form a stack, so each one set needs exactly one restore. The destructor
    // does that even when the sending throws, and copying is deleted because a copy would restore
    // a second time.
    explicit BusyScope(std::function<void(bool)> set)
        : m_set(std::move(set))
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_set(true);
    }
    ~BusyScope()
    {
        m_set(false);
        QApplication::restoreOverrideCursor();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::function<void(bool)> m_set;
};

} // namespace

// The order matters: bindActions connects widgets that buildWindow creates, and prepareQueries
// fills the attachment list.
TfrmEnvioEmail::TfrmEnvioEmail(QWidget* parent)
    : TfrmModelo(QStringLiteral("Envio de E-Mail"), QStringLiteral("frmEnvioEmail"), parent)
{
    buildWindow();
    bindActions();
    prepareQueries();
}

TfrmEnvioEmail::~TfrmEnvioEmail() = default;

// --- layout ---

void TfrmEnvioEmail::buildWindow()
{
    // The e-mail window has no button strip on top: its buttons sit under the pages.
    panel1()->hide();
    auto* layout = new QVBoxLayout(panel2());
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(buildRecipients());

    PageControl1 = new QTabWidget(panel2());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildMessagePage(), QStringLiteral("Mensagem"));
    PageControl1->addTab(buildAttachmentsPage(), QStringLiteral("Anexos"));
    PageControl1->addTab(buildOptionsPage(), QStringLiteral("Opções"));
    PageControl1->addTab(buildServerPage(), QStringLiteral("Servidor de Email "));
    layout->addWidget(PageControl1, 1);
    layout->addWidget(buildButtons());

    resize(640, 520);
}

QWidget* TfrmEnvioEmail::buildRecipients()
{
    auto* box = new QWidget(panel2());
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    edtPara = lineEdit(box, "edtPara");
    FieldBinder::forceCase(edtPara, LetterCase::Lower);
    edtAssunto = lineEdit(box, "edtAssunto");
    FieldBinder::forceCase(edtAssunto, LetterCase::Upper);
    auto* para = new QLabel(QStringLiteral("Para:"), box);
    para->setBuddy(edtPara);
    auto* assunto = new QLabel(QStringLiteral("Assunto:"), box);
    assunto->setBuddy(edtAssunto);
    grid->addWidget(para, 0, 0);
    grid->addWidget(edtPara, 0, 1);
    grid->addWidget(assunto, 1, 0);
    grid->addWidget(edtAssunto, 1, 1);
    grid->setColumnStretch(1, 1);
    return box;
}

// The page is created without a parent. The tab widget takes it over when buildWindow adds it, as
// it does the other three pages.
QWidget* TfrmEnvioEmail::buildMessagePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsMensagem"));
    auto* layout = new QVBoxLayout(page);
    memMensagem = new QPlainTextEdit(page);
    memMensagem->setObjectName(QStringLiteral("memMensagem"));
    memMensagem->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of putting a tab character into the message.
    memMensagem->setTabChangesFocus(true);
    layout->addWidget(memMensagem);
    return page;
}

QWidget* TfrmEnvioEmail::buildAttachmentsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsAnexos"));
    auto* layout = new QVBoxLayout(page);
    lstAnexos = new QListWidget(page);
    lstAnexos->setObjectName(QStringLiteral("lstAnexos"));
    lstAnexos->setToolTip(QStringLiteral("Clique com o botão direito e insira mais anexos"));
    // With this policy Qt builds the right-click menu from the list's own actions, so adding the
    // action below is enough.
    lstAnexos->setContextMenuPolicy(Qt::ActionsContextMenu);
    actInserirAnexos = new QAction(QStringLiteral("Inserir Anexos"), lstAnexos);
    actInserirAnexos->setObjectName(QStringLiteral("InserirAnexos1"));
    lstAnexos->addAction(actInserirAnexos);
    layout->addWidget(lstAnexos);
    return page;
}

QWidget* TfrmEnvioEmail::buildOptionsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsOpcoes"));
    auto* grid = new QGridLayout(page);
    edtCC = lineEdit(page, "edtCC");
    edtBCC = lineEdit(page, "edtBCC");
    cbPrioridade = new QComboBox(page);
    cbPrioridade->setObjectName(QStringLiteral("cbPrioridade"));
    cbPrioridade->addItems({ QStringLiteral("Highest"), QStringLiteral("High"), QStringLiteral("Normal"),
        QStringLiteral("Low"), QStringLiteral("Lowest") });
    cbPrioridade->setCurrentIndex(0);
    chkConfirmacao = new QCheckBox(QStringLiteral("Solicitar Confirmação"), page);
    chkConfirmacao->setObjectName(QStringLiteral("chkConfirmacao"));
    chkConfirmacao->setChecked(true);

    auto* copia = new QLabel(QStringLiteral("&Cópia para:"), page);
    copia->setBuddy(edtCC);
    auto* bcc = new QLabel(QStringLiteral("BCC:"), page);
    bcc->setBuddy(edtBCC);
    auto* prioridade = new QLabel(QStringLiteral("&Prioridade:"), page);
    prioridade->setBuddy(cbPrioridade);
    grid->addWidget(copia, 0, 0);
    grid->addWidget(edtCC, 0, 1, 1, 2);
    grid->addWidget(bcc, 1, 0);
    grid->addWidget(edtBCC, 1, 1, 1, 2);
    grid->addWidget(prioridade, 2, 0);
    grid->addWidget(cbPrioridade, 2, 1);
    grid->addWidget(chkConfirmacao, 3, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);
    return page;
}

QWidget* TfrmEnvioEmail::buildServerPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsServidor"));
    auto* grid = new QGridLayout(page);
    edtSMTP = lineEdit(page, "edtSMTP");
    edtPOP3 = lineEdit(page, "edtPOP3");
    edtEmail = lineEdit(page, "edtEmail");
    edtUserName = lineEdit(page, "edtUserName");
    edtPassword = lineEdit(page, "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPorta = lineEdit(page, "edtPorta");
    edtPorta->setMaximumWidth(90);

    const std::pair<QString, QLineEdit*> rows[] = {
        { QStringLiteral("SMTP"), edtSMTP },
        { QStringLiteral("POP3"), edtPOP3 },
        { QStringLiteral("EMail "), edtEmail },
        { QStringLiteral("UserName"), edtUserName },
        { QStringLiteral("Password"), edtPassword },
        { QStringLiteral("Porta"), edtPorta },
    };
    // Counts the grid rows filled so far. After the six fields it is 6, so the radio groups go
    // into row 6 and the stretch into row 7, and a new field moves both down.
    int row = 0;
    for (const auto& [text, edit] : rows) {
        auto* label = new QLabel(text, page);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1, 1, 2);
        ++row;
    }

    auto* auth = radioGroup(page, QStringLiteral("Autenticação"), "rgAutenticacao",
        { QStringLiteral("NONE"), QStringLiteral("DAFAULT"), QStringLiteral("SASL") }, &rgAutenticacao);
    auto* tls = radioGroup(page, QStringLiteral("Tipo TLS"), "rgTipoTLS",
        { QStringLiteral("IMPLICITO"), QStringLiteral("REQUERIDO"), QStringLiteral("EXPLICITO"),
            QStringLiteral("NÃO SUPORTADO") },
        &rgTipoTLS);
    // Before any setting is loaded: the default login over implicit TLS.
    rgAutenticacao->button(1)->setChecked(true);
    rgTipoTLS->button(0)->setChecked(true);
    auto* groups = new QHBoxLayout;
    groups->addWidget(auth);
    groups->addWidget(tls);
    groups->addStretch(1);
    grid->addLayout(groups, row, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(row + 1, 1);
    return page;
}

QWidget* TfrmEnvioEmail::buildButtons()
{
    auto* bar = new QWidget(panel2());
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    btnAtualizar = button(bar, "btnAtualizar", QStringLiteral("Atualizar Configurações"), 10);
    btnSalvar = button(bar, "btnSalvar", QStringLiteral("Salvar Configurações"), 2);
    btnEnviar = button(bar, "btnEnviar", QStringLiteral("Enviar"), 8);
    btnSair = button(bar, "btnSair", QStringLiteral("Sair [ESC]"), 6);
    btnSair->setToolTip(QStringLiteral("SAIR [ESC]"));
    lblEnviando = new QLabel(QStringLiteral("Enviando..."), bar);
    lblEnviando->setObjectName(QStringLiteral("lblEnviando"));
    lblEnviando->setVisible(false);
    layout->addWidget(btnAtualizar);
    layout->addWidget(btnSalvar);
    layout->addStretch(1);
    layout->addWidget(lblEnviando);
    layout->addWidget(btnEnviar);
    layout->addWidget(btnSair);
    return bar;
}

void TfrmEnvioEmail::bindActions()
{
    connect(btnAtualizar, &QPushButton::clicked, this, [this] { guarded([this] { refreshSettings(); }); });
    connect(btnSalvar, &QPushButton::clicked, this, [this] { guarded([this] { saveSettings(); }); });
    connect(btnEnviar, &QPushButton::clicked, this, [this] { guarded([this] { sendMessage(); }); });
    connect(btnSair, &QPushButton::clicked, this, [this] { guarded([this] { leave(); }); });
    connect(actInserirAnexos, &QAction::triggered, this, [this] { guarded([this] { insertAttachment(); }); });
}

// --- creation and showing ---

void TfrmEnvioEmail::prepareQueries()
{
    lstAnexos->clear();
    if (!mailAttachmentPath().isEmpty())
        lstAnexos->addItem(QDir::toNativeSeparators(mailAttachmentPath()));

    // The code is reduced to its digits, the same form saveSettings uses, so that reading and
    // saving address the same branch.
    const QString branch = DigitsOnly(Session::workingBranchCode());
    // Both queries only get their statement here. showMessageDefaults opens this one, and
    // loadSettings opens the other.
    qryEmpresa = new Dataset(Connection::main(), this);
    qryEmpresa->setObjectName(QStringLiteral("qryEmpresa"));
    qryEmpresa->setSql(QStringLiteral("SELECT * FROM cadempresa WHERE codempresa=?"), { branch });
    qryParametros = new Dataset(Connection::main(), this);
    qryParametros->setObjectName(QStringLiteral("qryParametros"));
    qryParametros->setSql(QStringLiteral("SELECT * FROM cadparametos WHERE CodFilial=?"), { branch });
}

void TfrmEnvioEmail::showEvent(QShowEvent* event)
{
    TfrmModelo::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. Filling in the defaults then would overwrite a message already being written.
    if (!event->spontaneous())
        guarded([this] { showMessageDefaults(); });
}

// Replaces the subject and the message text but fills in the recipient only when its box is blank,
// so an address already typed survives. The company query must be open before the opening lines
// are made, because companyText returns nothing while it is closed.
void TfrmEnvioEmail::showMessageDefaults()
{
    PageControl1->setCurrentIndex(0);
    if (!qryEmpresa->isOpen())
        qryEmpresa->open();
    edtAssunto->setText(mailSubject().toUpper()); // the subject box shows capitals only
    if (!mailRecipient().isEmpty() && edtPara->text().trimmed().isEmpty())
        edtPara->setText(mailRecipient().toLower());

    const QStringList lines = mailaccount::openingLines([this](const QString& field) { return companyText(field); });
    memMensagem->setPlainText(lines.join(QLatin1Char('\n')));
    loadSettings();
}

// Returns an empty string when the query is closed or the branch has no company row, so callers
// need no check of their own.
QString TfrmEnvioEmail::companyText(const QString& field) const
{
    if (!qryEmpresa->isOpen() || qryEmpresa->isEmpty())
        return {};
    return qryEmpresa->asString(field);
}

// --- settings ---

void TfrmEnvioEmail::loadSettings()
{
    // A query that is already open is read again, so the refresh button shows settings changed
    // since the window opened.
    if (qryParametros->isOpen())
        qryParametros->refresh();
    else
        qryParametros->open();
    // Without a parameter row each field reads as empty. The text boxes are then cleared, while
    // the radio groups keep their current choice because selectLetter ignores an empty value.
    auto text = [this](const char* field) {
        return qryParametros->isEmpty() ? QString() : qryParametros->asString(QLatin1String(field));
    };
    edtSMTP->setText(text("SMTPMail"));
    edtPOP3->setText(text("POPMail"));
    edtPorta->setText(text("PortaEmail"));
    edtUserName->setText(text("UsernameEmail"));
    edtPassword->setText(text("PasswordEmail"));
    // The HostEmail column fills the sender's address box, not the server name. The host that
    // composeServer connects to comes from SMTPMail.
    edtEmail->setText(text("HostEmail"));
    selectLetter(rgAutenticacao, authenticationLetters(), text("SSLEmail"));
    selectLetter(rgTipoTLS, tlsLetters(), text("TLSEmail"));
}

// Also makes sending possible again after a failure, since sendMessage leaves its button disabled
// when it throws.
void TfrmEnvioEmail::refreshSettings()
{
    btnEnviar->setEnabled(true);
    loadSettings();
}

// Takes the values from the boxes as they stand, trimmed just as composeServer trims them for a
// sending. The port is stored as text without being parsed, so a port that is not a number shows
// up only when a message is sent.
void TfrmEnvioEmail::saveSettings()
{
    mailaccount::AccountSettings settings;
    settings.user = edtUserName->text().trimmed();
    settings.password = edtPassword->text().trimmed();
    settings.port = edtPorta->text().trimmed();
    settings.authentication = letterOf(rgAutenticacao, authenticationLetters());
    settings.fromAddress = edtEmail->text().trimmed();
    settings.smtpServer = edtSMTP->text().trimmed();
    settings.popServer = edtPOP3->text().trimmed();
    settings.tls = letterOf(rgTipoTLS, tlsLetters());
    mailaccount::save(Connection::main(), DigitsOnly(Session::workingBranchCode()), settings);
}

// --- sending ---

QString TfrmEnvioEmail::messageBody() const
{
    // Works on a copy of the text, so the closing lines never appear in the box and a second
    // sending does not add them twice. An empty box still splits into one empty line, and the
    // closing lines follow it.
    QStringList lines = memMensagem->toPlainText().split(QLatin1Char('\n'));
    lines << mailaccount::closingLines(Session::login().userName, Session::now());
    return lines.join(QLatin1Char('\n'));
}

// Not const, because a blank subject is filled in again in the box itself and the user sees the
// subject that goes out. The branch's "fantasia" field serves both as part of the sender's name
// and as the organization.
MailMessage TfrmEnvioEmail::composeMessage()
{
    const QString fantasia = companyText(QStringLiteral("fantasia"));
    MailMessage m;
    m.body = messageBody();
    m.fromAddress = edtEmail->text().trimmed();
    m.fromName = Session::login().userName + QStringLiteral(" - ") + fantasia;
    m.to = SmtpClient::splitAddresses(edtPara->text());
    if (edtAssunto->text().trimmed().isEmpty())
        edtAssunto->setText(mailSubject().toUpper());
    m.subject = edtAssunto->text();
    m.priority = MailPriority::Highest; // whatever the list shows
    if (!edtCC->text().trimmed().isEmpty())
        m.cc = SmtpClient::splitAddresses(edtCC->text());
    if (!edtBCC->text().trimmed().isEmpty())
        m.bcc = SmtpClient::splitAddresses(edtBCC->text());
    // The receipt goes to the sender's own address. Without the check mark the field keeps its
    // default.
    if (chkConfirmacao->isChecked())
        m.readReceiptTo = m.fromAddress;
    m.organization = fantasia;
    m.attachments = attachments();
    m.date = Session::now();
    return m;
}

SmtpServer TfrmEnvioEmail::composeServer() const
{
    SmtpServer s;
    const QString port = edtPorta->text().trimmed();
    bool ok = false;
    // The whole text must be a number: "587" gives 587, while a blank box or "25a" clears `ok` and
    // throws before any worker starts.
    s.port = port.toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' não é um valor inteiro válido.").arg(port));
    s.user = edtUserName->text().trimmed();
    s.password = edtPassword->text().trimmed();
    s.host = edtSMTP->text().trimmed();
    // checkedId returns -1 when no button is checked, and qMax turns that into 0, the first
    // choice. The button order has to match the values of SmtpAuth and SmtpTls, as the id is cast
    // unchanged.
    s.auth = static_cast<SmtpAuth>(qMax(0, rgAutenticacao->checkedId()));
    s.tls = static_cast<SmtpTls>(qMax(0, rgTipoTLS->checkedId()));
    s.heloName = companyText(QStringLiteral("fantasia"));
    s.connectTimeoutMs = 2000;
    s.applySettings();
    return s;
}

void TfrmEnvioEmail::sendMessage()
{
    // The local event loop below still delivers clicks and keys, so this method could be entered
    // again while the first sending is running.
    if (m_sending)
        return;
    btnEnviar->setEnabled(false);
    // Widgets may be read only in the GUI thread, so everything the worker needs is collected here
    // first. Later edits in the boxes do not reach the message being sent.
    const MailMessage message = composeMessage();
    const SmtpServer server = composeServer();

    SmtpResult result;
    {
        // The inner block ends before the result is judged, so the cursor and the buttons are back
        // to normal by the time an error or the success message is shown.
        BusyScope busy([this](bool on) { setBusy(on); });
        QFutureWatcher<SmtpResult> watcher;
        QEventLoop loop;
        // Connected before the future is set, so that the finished signal cannot pass before
        // anything listens for it.
        connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        const QFuture<SmtpResult> future = SmtpClient::sendAsync(server, message);
        watcher.setFuture(future);
        // A future that is already done needs no waiting. If it finishes just after this test, the
        // watcher's notification is delivered inside the loop and ends it.
        if (!future.isFinished())
            loop.exec(); // the window keeps painting while the worker talks to the server
        result = future.result();
    }
    if (!result.ok)
        throw Error(result.error);
    btnEnviar->setEnabled(true);
    Prompt::message(
        QStringLiteral("Informação"), QStringLiteral("Mensagem enviada com sucesso..."), Prompt::Icon::Information);
}

// Leaves btnEnviar alone: sendMessage disables it before composing and enables it only after
// success, which is a longer span than the busy state.
void TfrmEnvioEmail::setBusy(bool busy)
{
    m_sending = busy;
    lblEnviando->setVisible(busy);
    // Nothing that changes the settings or leaves the window while the worker uses them.
    btnAtualizar->setEnabled(!busy);
    btnSalvar->setEnabled(!busy);
    btnSair->setEnabled(!busy);
}

// --- attachments and leaving ---

QStringList TfrmEnvioEmail::attachments() const
{
    // The list shows native separators, and the message gets Qt's form back: on Windows
    // "C:\tmp\a.pdf" becomes "C:/tmp/a.pdf".
    QStringList paths;
    for (int i = 0; i < lstAnexos->count(); ++i)
        paths << QDir::fromNativeSeparators(lstAnexos->item(i)->text());
    return paths;
}

void TfrmEnvioEmail::insertAttachment()
{
    const QString path = Prompt::openFile(QStringLiteral("Inserir Anexos"), WindowsDrive(), QString());
    // An empty path means that no file was chosen, and the list stays as it is.
    if (!path.isEmpty())
        lstAnexos->addItem(QDir::toNativeSeparators(path));
}

void TfrmEnvioEmail::leave()
{
    if (m_sending)
        return;
    // Only the file the window was opened with is deleted. Files the user inserted are left on
    // disk.
    if (!mailAttachmentPath().isEmpty())
        QFile::remove(mailAttachmentPath());
    close();
}

void TfrmEnvioEmail::keyPressEvent(QKeyEvent* event)
{
    // This window replaces the template's keys: Enter stays in the message, F3 and F12 do nothing.
    switch (event->key()) {
    case Qt::Key_Escape:
        guarded([this] { leave(); });
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F3:
    case Qt::Key_F12:
        break;
    default:
        // Calls QWidget directly to pass over the template's key handling. The early return leaves
        // the event's accepted state as QWidget set it, so an unused key can go on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TfrmEnvioEmail::closeEvent(QCloseEvent* event)
{
    // Needed besides the check in leave, because the window frame's close button comes straight
    // here.
    if (m_sending) {
        event->ignore(); // the worker still holds the message; the window waits for it
        return;
    }
    TfrmModelo::closeEvent(event);
}

} // namespace lumaro
