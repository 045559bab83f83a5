#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QStringList>

namespace lumaro {

// How the client logs in: not at all, with user and password (LOGIN or PLAIN, whichever the
// server offers), or with the strongest SASL mechanism both sides know.
enum class SmtpAuth { None, Default, Sasl };

// Where TLS comes in: from the first byte (smtps), required after connecting (STARTTLS or fail),
// started when the server offers it (STARTTLS if offered), or never.
enum class SmtpTls { Implicit, Required, Explicit, None };

enum class MailPriority { Highest, High, Normal, Low, Lowest };

// One mail-server account.
struct SmtpServer
{
    QString host;
    int port = 25;
    QString user;
    QString password; // never logged, never part of an error text
    SmtpAuth auth = SmtpAuth::Default;
    SmtpTls tls = SmtpTls::Implicit;
    QString heloName; // the EHLO greeting name; empty: curl's own
    int connectTimeoutMs = 2000;
    int timeoutMs = 120000; // the whole conversation, attachments included
    bool verifyPeer = true; // check the server's certificate and name
    QString caFile; // CA bundle to check it against; empty: the system's

    // verifyPeer and caFile from the settings "mail/verifyPeer" (default true) and "mail/caFile".
    void applySettings();
};

// One message. Addresses are plain ("ana@exemplo.com.br") or with a name ("Ana <ana@...>").
struct MailMessage
{
    QString fromAddress;
    QString fromName;
    QStringList to;
    QStringList cc;
    QStringList bcc; // envelope only, never in the headers
    QString subject;
    QString body; // UTF-8 text; line breaks are sent as CRLF
    QStringList attachments; // file paths, attached with their file names
    MailPriority priority = MailPriority::Normal;
    QString readReceiptTo; // Disposition-Notification-To; empty: none asked
    QString organization;
    QDateTime date; // invalid: the time of sending
};

struct SmtpResult
{
    bool ok = false;
    QString error; // what went wrong, with the server's last reply when there was one
    long responseCode = 0; // the server's last reply code
};

// Sends mail over SMTP with libcurl. Widget-free; the sending itself may run on any thread.
class SmtpClient
{
public:
    // Sends and waits for the end of the conversation. Never throws. All or nothing: when the
    // server refuses any one recipient the message goes to nobody and the result is a failure
    // carrying the server's refusal.
    static SmtpResult send(const SmtpServer& server, const MailMessage& message);
    // Sends on a worker thread; the future holds the one result.
    static QFuture<SmtpResult> sendAsync(const SmtpServer& server, const MailMessage& message);

    // --- pieces, public for tests ---
    // "smtps://host:port/<greeting>" or "smtp://host:port/<greeting>" (greeting URL-encoded).
    static QByteArray url(const SmtpServer& server);
    // The message headers the client writes (Date, From, To, Cc, Subject, Message-ID, priority,
    // read receipt, organization); MIME headers come from the MIME builder.
    static QList<QByteArray> headers(const MailMessage& message);
    // The address of "Name <address>" or of a plain address.
    static QString addressOf(const QString& mailbox);
    // Splits a list typed in one box ("a@x.com; b@y.com, c@z.com") into addresses.
    static QStringList splitAddresses(const QString& text);
    // RFC 2047 encoded words when the text is not plain ASCII.
    static QByteArray encodeHeaderText(const QString& text);
};

} // namespace lumaro
