#pragma once

#include "data/Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace lumaro {

// A message larger than MailboxSettings::maxMessageBytes: not read.
class MessageTooLarge : public Error
{
public:
    using Error::Error;
};

// Where the office's invoices arrive by e-mail, from the settings (mailbox/...). The password is
// only ever read from the settings file and handed to the connection; it is never logged or shown.
struct MailboxSettings
{
    QString url;      // imaps://host[:port]/INBOX, or imap://host[:port]/INBOX (STARTTLS, always required)
    QString user;
    QString password;
    QString doneFolder = QStringLiteral("NFe-Importadas");
    QString errorFolder = QStringLiteral("NFe-Recusadas");
    QString caFile;   // mail/caFile: extra certificate authorities
    int maxMessages = 200;                  // read in one run
    qint64 maxMessageBytes = 50 * 1024 * 1024; // a larger message is not read
    int connectTimeoutMs = 15000;
    int idleTimeoutSeconds = 60; // a server that sends nothing this long is taken as lost
    QString percent;  // mailbox/percent: the commission percentage of a run nobody watches

    static MailboxSettings fromSettings();
    // The server's address as said to the user: scheme, host, port and folder, nothing secret.
    QString where() const;
};

// An IMAP mailbox over libcurl, with TLS always (IMAPS, or STARTTLS required on imap://) and the
// server's certificate always checked. One connection for a whole run: every command reuses it.
// Messages are named by UID. Every failure throws Error with a message in Portuguese.
class ImapMailbox
{
public:
    explicit ImapMailbox(const MailboxSettings& settings);
    ~ImapMailbox();
    ImapMailbox(const ImapMailbox&) = delete;
    ImapMailbox& operator=(const ImapMailbox&) = delete;

    // Logs in, selects the folder of the URL and gives the UIDs of its messages not marked for
    // deletion nor set aside (setAside), oldest first; `unseen` receives those of them not read yet.
    QList<qint64> messages(QList<qint64>* unseen = nullptr);
    // A message with nothing for the import stays where it is, marked with the keyword
    // kSetAside so that later runs pass it over, and unread again when it was unread before
    // (reading it marked it read).
    void setAside(qint64 uid, bool unread);
    static constexpr const char* kSetAside = "LumaroSemNFe";
    // A message whole (headers and body), as the server holds it; MessageTooLarge past the limit.
    QByteArray fetch(qint64 uid);
    // Creates the folder unless it is there.
    void ensureFolder(const QString& folder);
    // Moves the messages to the folder in one command: MOVE when the server has it, otherwise
    // COPY, mark deleted and expunge (UIDPLUS: only those messages).
    void move(const QList<qint64>& uids, const QString& folder);

    // An IMAP quoted string (folder names in commands); CR, LF and NUL are refused.
    static QByteArray quoted(const QString& text);
    // A folder name as IMAP writes it (modified UTF-7, RFC 3501 5.1.3).
    static QByteArray folderName(const QString& folder);

private:
    struct Handle;
    QByteArray command(const QByteArray& url, const QByteArray& request, const QString& what);
    QByteArray mailboxUrl(const QString& folder) const;
    void readCapabilities();

    MailboxSettings m_settings;
    QByteArray m_base;   // scheme://host:port/
    QString m_folder;    // the folder of the URL
    std::unique_ptr<Handle> m_handle;
    bool m_capabilitiesRead = false;
    bool m_move = false;
    bool m_uidplus = false;
};

} // namespace lumaro
