/*
 * Turns a mail message into an SMTP sending through libcurl. send() first checks the server, the
 * recipients and the attachments, then builds the envelope, the header list and the MIME tree and
 * runs the transfer in one blocking call. Helpers clean or encode typed text before it reaches a
 * header line. The server's replies arrive through a debug callback, and its last refusal is added
 * to the error text of a failed sending. sendAsync() runs the same send() on a thread of its own
 * and delivers the result through a future.
 */
#include "printing/SmtpClient.h"

#include "core/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QPromise>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace lumaro {

namespace {

// curl_global_init() must have finished before other curl calls are made; call_once holds a second
// thread back until the first has done it.
void initCurl()
{
    static std::once_flag ready;
    std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Header values never carry line breaks of their own: a typed CR or LF would start a header.
QString oneLine(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s.trimmed();
}

// True for printable ASCII and tabs, and for an empty text. Other control characters and DEL count
// as not ASCII, so callers encode them instead of writing them raw.
bool isAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() > 126 || (c.unicode() < 32 && c != QLatin1Char('\t')))
            return false;
    }
    return true;
}

// A display name as a quoted string, or as encoded words when it is not plain ASCII.
QByteArray displayName(const QString& name)
{
    const QString n = oneLine(name);
    if (!isAscii(n))
        return SmtpClient::encodeHeaderText(n);
    QString quoted = n;
    // Backslashes go first: done second, this step would double the ones just put before the
    // quotes.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return '"' + quoted.toLatin1() + '"';
}

// "Name <address>" with the name quoted or encoded; a plain address as it is.
QByteArray mailbox(const QString& entry)
{
    const QString e = oneLine(entry);
    // The last '<' is taken, as in addressOf(), so an earlier one stays part of the name.
    const int open = int(e.lastIndexOf(QLatin1Char('<')));
    if (open < 0)
        return e.toUtf8();
    QString name = e.left(open).trimmed();
    // Quotes typed around the name come off because displayName() adds its own; left in, they
    // would be escaped and shown to the reader.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    const QByteArray address = "<" + SmtpClient::addressOf(e).toUtf8() + ">";
    return name.isEmpty() ? address : displayName(name) + " " + address;
}

QByteArray rfc5322Date(const QDateTime& when)
{
    // The C locale gives the English day and month names that the mail format demands, whatever
    // the user's language.
    const QLocale c = QLocale::c();
    // Minutes east of UTC. The sign is written apart from the digits, which come from the absolute
    // value: -10800 seconds give -180 minutes and "-0300", 19800 give 330 and "+0530".
    const int offset = when.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    return (c.toString(when, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

// A fresh UUID makes the id unique; the domain is what follows the first '@' of the sender. A
// missing or non-ASCII domain is replaced by a fixed local one.
QByteArray messageId(const QString& fromAddress)
{
    QString domain = fromAddress.section(QLatin1Char('@'), 1).trimmed();
    if (domain.isEmpty() || !isAscii(domain))
        domain = QStringLiteral("lumaro.localdomain");
    return "<" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" + domain.toLatin1() + ">";
}

// Mail programs differ in which of the three headers they read, so they go out together. Highest
// and High differ in X-Priority alone, as do Low and Lowest. Normal is what readers assume anyway
// and adds nothing.
QList<QByteArray> priorityHeaders(MailPriority priority)
{
    switch (priority) {
    case MailPriority::Highest:
        return { "X-Priority: 1 (Highest)", "X-MSMail-Priority: High", "Importance: High" };
    case MailPriority::High:
        return { "X-Priority: 2 (High)", "X-MSMail-Priority: High", "Importance: High" };
    case MailPriority::Normal:
        return {};
    case MailPriority::Low:
        return { "X-Priority: 4 (Low)", "X-MSMail-Priority: Low", "Importance: Low" };
    case MailPriority::Lowest:
        return { "X-Priority: 5 (Lowest)", "X-MSMail-Priority: Low", "Importance: Low" };
    }
    return {};
}

QByteArray crlfText(const QString& text)
{
    QString s = text;
    // Pairs are reduced to LF before lone CRs are, or a CRLF would count as two breaks:
    // "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s.toUtf8();
}

// An ASCII name goes out as a quoted string, escaped in the same order as in displayName(). Other
// names take the extended form, where "ação.pdf" becomes a%C3%A7%C3%A3o.pdf.
QByteArray contentDisposition(const QString& fileName)
{
    const QString name = oneLine(fileName);
    if (isAscii(name)) {
        QString quoted = name;
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return "Content-Disposition: attachment; filename=\"" + quoted.toLatin1() + "\"";
    }
    // RFC 2231: the UTF-8 name, percent-encoded.
    return "Content-Disposition: attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(name, {}, "'*%()");
}

// Owns a curl string list and frees it on leaving scope. curl_slist_append() copies the text, so
// temporaries can be passed, and it returns the head of the list, which is stored back. Do not
// copy this struct: both copies would free the same list.
struct SList
{
    curl_slist* list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void append(const QByteArray& item) { list = curl_slist_append(list, item.constData()); }
};

// The server's replies as they come in; the last refusal (4xx, 5xx) says why a sending failed.
struct Replies
{
    QByteArray last;
    QByteArray lastRefusal;
};

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    // Only what the server says is kept; what the client sends (the login among it) is not looked at.
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto* replies = static_cast<Replies*>(user);
    // The data is not null-terminated, so its length goes along. One call may bring several lines;
    // the last refusing one wins, such as "550 User unknown".
    const QList<QByteArray> lines = QByteArray(data, qsizetype(size)).split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        replies->last = line;
        if (line.size() >= 3 && (line.at(0) == '4' || line.at(0) == '5'))
            replies->lastRefusal = line;
    }
    return 0;
}

SmtpResult failure(const QString& text)
{
    SmtpResult r;
    r.error = text;
    return r;
}

} // namespace

void SmtpServer::applySettings()
{
    const QString verify
        = Settings::value(QStringLiteral("mail/verifyPeer"), QStringLiteral("true")).trimmed().toLower();
    // Checking is turned off by just these three words, in upper or lower case; an empty or
    // mistyped setting leaves it on.
    verifyPeer = !(verify == QLatin1String("false") || verify == QLatin1String("0") || verify == QLatin1String("no"));
    caFile = Settings::value(QStringLiteral("mail/caFile")).trimmed();
}

QByteArray SmtpClient::encodeHeaderText(const QString& text)
{
    // Line breaks are not removed here: isAscii() sends them down the encoding path. The callers
    // in this file run oneLine() first.
    if (isAscii(text))
        return text.toLatin1();
    // Encoded words of at most 45 bytes of UTF-8 (75 characters encoded), cut between characters.
    constexpr int kChunk = 45;
    // A full chunk of 45 bytes gives 60 base64 characters without padding; with the 12 characters
    // around them that makes 72, within the 75 allowed for an encoded word.
    QByteArray out;
    QByteArray chunk;
    for (int i = 0; i < text.size(); ++i) {
        int len = 1;
        // Characters beyond the basic plane take two QChars. They are converted as a pair, since
        // half a pair has no UTF-8 form.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            len = 2;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        i += len - 1;
        // The chunk is written out before a character that would overflow it: with 44 bytes held,
        // a two-byte letter starts a new word. The line break and space between words fold the
        // header, and readers drop that gap when decoding.
        if (chunk.size() + bytes.size() > kChunk) {
            out += (out.isEmpty() ? "" : "\r\n ") + QByteArray("=?UTF-8?B?") + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        out += (out.isEmpty() ? "" : "\r\n ") + QByteArray("=?UTF-8?B?") + chunk.toBase64() + "?=";
    return out;
}

QString SmtpClient::addressOf(const QString& mailbox)
{
    const QString m = oneLine(mailbox);
    const int open = int(m.lastIndexOf(QLatin1Char('<')));
    const int close = int(m.lastIndexOf(QLatin1Char('>')));
    // Without a '<' that has a '>' after it, the whole text is taken as the address.
    if (open >= 0 && close > open)
        return m.mid(open + 1, close - open - 1).trimmed();
    return m;
}

// Commas, semicolons and line breaks separate, and blank pieces vanish: "a; ,b" gives a and b. A
// piece may still carry a name, which addressOf() can take off.
QStringList SmtpClient::splitAddresses(const QString& text)
{
    QStringList out;
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[,;\\r\\n]")), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

QByteArray SmtpClient::url(const SmtpServer& server)
{
    const QString host = server.host.trimmed();
    // An IPv6 address gets its brackets whether or not they were typed, or its colons would run
    // into the port's: ::1 and [::1] both give [::1].
    QByteArray hostPart;
    if (host.contains(QLatin1Char(':'))) // an IPv6 address
        hostPart = "[" + QString(host).remove(QLatin1Char('[')).remove(QLatin1Char(']')).toLatin1() + "]";
    else
        hostPart = QUrl::toAce(host);
    // toAce() returns nothing for a name it cannot convert; the percent-encoded text then takes
    // its place.
    if (hostPart.isEmpty())
        hostPart = QUrl::toPercentEncoding(host);
    // Only Implicit opens with TLS. The other modes connect in the clear, and send() sets through
    // CURLOPT_USE_SSL whether STARTTLS follows.
    const QByteArray scheme = server.tls == SmtpTls::Implicit ? "smtps" : "smtp";
    // The path after the host is the name the client greets the server with (EHLO).
    return scheme + "://" + hostPart + ":" + QByteArray::number(server.port) + "/"
        + QUrl::toPercentEncoding(server.heloName);
}

// Bcc recipients get no header, which would show them to the others; they take part in the
// envelope that send() builds.
QList<QByteArray> SmtpClient::headers(const MailMessage& message)
{
    QList<QByteArray> h;
    const QDateTime when = message.date.isValid() ? message.date : QDateTime::currentDateTime();
    h << "Date: " + rfc5322Date(when);
    const QByteArray from = "<" + oneLine(message.fromAddress).toUtf8() + ">";
    h << "From: " + (message.fromName.trimmed().isEmpty() ? from : displayName(message.fromName) + " " + from);
    auto list = [](const QStringList& entries) {
        QList<QByteArray> items;
        for (const QString& e : entries)
            items << mailbox(e);
        return items.join(", ");
    };
    if (!message.to.isEmpty())
        h << "To: " + list(message.to);
    if (!message.cc.isEmpty())
        h << "Cc: " + list(message.cc);
    h << "Subject: " + encodeHeaderText(oneLine(message.subject));
    h << "Message-ID: " + messageId(message.fromAddress);
    h << priorityHeaders(message.priority);
    if (!message.readReceiptTo.trimmed().isEmpty())
        h << "Disposition-Notification-To: <" + addressOf(message.readReceiptTo).toUtf8() + ">";
    if (!message.organization.trimmed().isEmpty())
        h << "Organization: " + encodeHeaderText(oneLine(message.organization));
    return h;
}

SmtpResult SmtpClient::send(const SmtpServer& server, const MailMessage& message)
{
    initCurl();
    if (server.host.trimmed().isEmpty())
        return failure(QStringLiteral("O servidor SMTP não foi informado."));
    QStringList recipients;
    // Cc and Bcc go into the envelope like the main recipients. Entries without an address are
    // skipped, and repeated ones are kept.
    for (const QStringList* list : { &message.to, &message.cc, &message.bcc }) {
        for (const QString& entry : *list) {
            const QString address = addressOf(entry);
            if (!address.isEmpty())
                recipients << address;
        }
    }
    if (recipients.isEmpty())
        return failure(QStringLiteral("Nenhum destinatário foi informado."));
    // Checked before connecting, since curl reads the files in the middle of the transfer.
    for (const QString& path : message.attachments) {
        if (!QFileInfo(path).isFile())
            return failure(QStringLiteral("O anexo \"%1\" não foi encontrado.").arg(path));
    }

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return failure(QStringLiteral("Não foi possível iniciar o cliente de e-mail."));
    CURL* c = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Replies replies;

    const QByteArray address = url(server);
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps curl from using signals for its timeouts, which matters because sendAsync() runs this
    // on worker threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(server.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(server.timeoutMs));
    // Verbose mode is what makes curl call onDebug(); with that function set, curl prints nothing
    // to stderr itself.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &onDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &replies);

    switch (server.tls) {
    case SmtpTls::Implicit:
    case SmtpTls::Required:
        // CURLUSESSL_ALL ends the sending when TLS cannot be had; CURLUSESSL_TRY below goes on
        // without it.
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        break;
    case SmtpTls::Explicit:
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        break;
    case SmtpTls::None:
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
        break;
    }
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, server.verifyPeer ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, server.verifyPeer ? 2L : 0L);
    const QByteArray caFile = QFile::encodeName(server.caFile);
    if (!server.caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());

    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();
    if (server.auth != SmtpAuth::None) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        // Default: the plain user-and-password logins; SASL: the best mechanism both sides know.
        curl_easy_setopt(
            c, CURLOPT_LOGIN_OPTIONS, server.auth == SmtpAuth::Default ? "AUTH=LOGIN;AUTH=PLAIN" : "AUTH=*");
    }

    const QByteArray from = "<" + addressOf(message.fromAddress).toUtf8() + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    SList rcpt;
    for (const QString& r : recipients)
        rcpt.append("<" + r.toUtf8() + ">");
    // curl keeps the pointer to this list, and to the header list below, without copying them, so
    // both must live until curl_easy_perform() returns.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.list);
    // A message goes to every recipient or to none: the first refused RCPT ends the
    // conversation before DATA, and the refusal is the reason reported.
#if LIBCURL_VERSION_NUM >= 0x080200
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLOWFAILS, 0L);
#else
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 0L);
#endif

    SList headerList;
    for (const QByteArray& h : headers(message))
        headerList.append(h);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.list);

    std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(curl_mime_init(c), &curl_mime_free);
    const QByteArray body = crlfText(message.body);
    curl_mimepart* text = curl_mime_addpart(mime.get());
    curl_mime_data(text, body.constData(), size_t(body.size()));
    curl_mime_type(text, "text/plain; charset=UTF-8");
    // Quoted-printable keeps the lines short and 7-bit, so accented text also passes through
    // servers that accept nothing else.
    curl_mime_encoder(text, "quoted-printable");
    {
        curl_slist* inlineHeader = curl_slist_append(nullptr, "Content-Disposition: inline");
        // The 1 hands the list to the MIME part, which frees it; holding it in an SList would free
        // it a second time.
        curl_mime_headers(text, inlineHeader, 1);
    }
    const QMimeDatabase types;
    for (const QString& path : message.attachments) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        // Just the path is handed over; curl reads the file while sending, so it must stay in
        // place until then.
        curl_mime_filedata(part, QFile::encodeName(path).constData());
        curl_mime_type(part, types.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1().constData());
        curl_mime_encoder(part, "base64");
        curl_slist* disposition
            = curl_slist_append(nullptr, contentDisposition(QFileInfo(path).fileName()).constData());
        curl_mime_headers(part, disposition, 1);
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    const CURLcode code = curl_easy_perform(c);
    SmtpResult result;
    // Read on failure too, so the caller gets the code of the server's last reply when there was
    // one.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.responseCode);
    if (code == CURLE_OK) {
        result.ok = true;
        return result;
    }
    QString reason = QString::fromUtf8(errorBuffer).trimmed();
    if (reason.isEmpty())
        reason = QString::fromUtf8(curl_easy_strerror(code));
    result.error = QStringLiteral("Falha no envio do e-mail: ") + reason;
    if (!replies.lastRefusal.isEmpty())
        result.error += QStringLiteral("\nResposta do servidor: ") + QString::fromUtf8(replies.lastRefusal);
    return result;
}

QFuture<SmtpResult> SmtpClient::sendAsync(const SmtpServer& server, const MailMessage& message)
{
    // Done on the calling thread, so that send() on the worker finds curl ready.
    initCurl();
    // QPromise can be moved but not copied; the shared pointer keeps it alive in the worker after
    // this function returns. The server and the message are copied into the lambda, so the
    // caller's own may go away.
    auto promise = std::make_shared<QPromise<SmtpResult>>();
    QFuture<SmtpResult> future = promise->future();
    promise->start();
    QThread* worker = QThread::create([promise, server, message] {
        // Cancelling the future does not interrupt a send() that is running.
        promise->addResult(send(server, message));
        promise->finish();
    });
    // The thread object has no other owner and deletes itself once it has finished. Connecting
    // before start() means that even a very short run is noticed.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return future;
}

} // namespace lumaro
