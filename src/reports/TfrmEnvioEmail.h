#pragma once

#include "printing/MailAccount.h"
#include "printing/SmtpClient.h"
#include "widgets/TfrmModelo.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace lumaro {

class Dataset;

// Sends a report, exported as a PDF file, by e-mail, and keeps the branch's mail-server settings
// (cadparametos of the working branch). Opened modally by a report's send-mail step, which sets
// the mail attachment path and subject (reports/ReportMail.h) and deletes the window afterwards.
//
// Keys: Esc leaves as "Sair [ESC]" does (deleting the exported file); Enter, F3 and F12 do
// nothing here, so that Enter starts a new line in the message. The close box leaves the file.
//
// Sending runs on a worker thread while the window keeps painting ("Enviando..."); "Enviar" stays
// disabled after a failure until "Atualizar Configurações".
class TfrmEnvioEmail : public TfrmModelo
{
    Q_OBJECT
public:
    explicit TfrmEnvioEmail(QWidget* parent = nullptr);
    ~TfrmEnvioEmail() override;

    // The window's commands (each button runs its command inside the error guard).
    void loadSettings(); // fills the server page from the branch's parameter row
    void refreshSettings(); // "Atualizar Configurações": enables "Enviar", then loads
    void saveSettings(); // "Salvar Configurações"
    void sendMessage(); // "Enviar"; throws what went wrong
    void insertAttachment(); // "Inserir Anexos"
    void leave(); // "Sair [ESC]": deletes the exported file, then closes

    QStringList attachments() const;
    bool isSending() const { return m_sending; }

    // The message and the server as "Enviar" builds them from the boxes.
    MailMessage composeMessage();
    SmtpServer composeServer() const;

    // The stored letters of the radio groups, by button id.
    static QString authenticationLetters() { return mailaccount::kAuthenticationLetters; }
    static QString tlsLetters() { return mailaccount::kTlsLetters; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    QWidget* buildRecipients();
    QWidget* buildMessagePage();
    QWidget* buildAttachmentsPage();
    QWidget* buildOptionsPage();
    QWidget* buildServerPage();
    QWidget* buildButtons();
    void bindActions();
    void prepareQueries();

    void showMessageDefaults();
    QString companyText(const QString& field) const;
    QString messageBody() const;
    void setBusy(bool busy);

    Dataset* qryEmpresa = nullptr;
    Dataset* qryParametros = nullptr;

    QLineEdit* edtPara = nullptr;
    QLineEdit* edtAssunto = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QPlainTextEdit* memMensagem = nullptr;
    QListWidget* lstAnexos = nullptr;
    QAction* actInserirAnexos = nullptr;
    QLineEdit* edtCC = nullptr;
    QLineEdit* edtBCC = nullptr;
    QComboBox* cbPrioridade = nullptr;
    QCheckBox* chkConfirmacao = nullptr;
    QLineEdit* edtSMTP = nullptr;
    QLineEdit* edtPOP3 = nullptr;
    QLineEdit* edtEmail = nullptr;
    QLineEdit* edtUserName = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtPorta = nullptr;
    QButtonGroup* rgAutenticacao = nullptr;
    QButtonGroup* rgTipoTLS = nullptr;
    QPushButton* btnAtualizar = nullptr;
    QPushButton* btnSalvar = nullptr;
    QPushButton* btnEnviar = nullptr;
    QPushButton* btnSair = nullptr;
    QLabel* lblEnviando = nullptr;

    bool m_sending = false;
};

} // namespace lumaro
