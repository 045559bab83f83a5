#pragma once

#include "printing/SmtpClient.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace lumaro {

class Connection;

// The office's mail account and message as the e-mail window fills them in, for sending a report
// without the window.
namespace mailaccount {

// The letters the parameter row keeps for the authentication (SSLEmail) and the TLS mode
// (TLSEmail): the position of the letter is the SmtpAuth / SmtpTls value.
inline const QString kAuthenticationLetters = QStringLiteral("NDS");
inline const QString kTlsLetters = QStringLiteral("IREN");

struct Account
{
    SmtpServer server;
    QString fromAddress; // HostEmail
    QString companyName; // the branch company's fantasia
};

// The branch's account: its parameter row (SMTPMail, PortaEmail, UsernameEmail, PasswordEmail,
// HostEmail, SSLEmail, TLSEmail) and its company row. Throws Error when no server is set.
Account read(Connection& connection, const QString& branch);

// What "Salvar Configurações" keeps in the branch's parameter row, as typed (trimmed).
struct AccountSettings
{
    QString user;            // UsernameEmail
    QString password;        // PasswordEmail
    QString port;            // PortaEmail
    QString authentication;  // SSLEmail: a letter of kAuthenticationLetters
    QString fromAddress;     // HostEmail
    QString smtpServer;      // SMTPMail
    QString popServer;       // POPMail
    QString tls;             // TLSEmail: a letter of kTlsLetters
};
void save(Connection& connection, const QString& branch, const AccountSettings& settings);

// The message's opening lines: the greeting, the line about the attached report and the company's
// address block. `company` gives a column of the branch's company row.
QStringList openingLines(const std::function<QString(const QString&)>& company);
// The closing lines under the message: the user and when it was sent.
QStringList closingLines(const QString& userName, const QDateTime& now);

} // namespace mailaccount
} // namespace lumaro
