/*
 * Turns mailbox operations into IMAP commands sent over a single libcurl handle and reads the
 * untagged "* ..." lines of the replies. The constructor checks the settings and prepares the
 * handle; the connection itself is opened by the first command. Requests go through command(),
 * which picks up the reply from the shared sink or turns the libcurl result into an Error.
 * Commands that act on messages use the URL of the folder read, which makes libcurl select it
 * first, while server-wide commands use the bare base URL. Folder names are encoded once for the
 * protocol and then either quoted for a command or percent-encoded for a URL.
 */
#include "mailbox/ImapMailbox.h"

#include "core/CurlSink.h"
#include "core/Settings.h"
#include "data/Errors.h"

#include <QFile>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace lumaro {

namespace {

// libcurl's global setup has to be done before the first handle is created and must not run twice
// at once; call_once makes later mailboxes, on whatever thread, wait for it or skip it.
void initCurl()
{
    static std::once_flag ready;
    std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Text that is not a number, or is too big for an int, gives the fallback; a readable number is
// only pulled into the range. With a fallback of 200 and the range 1 to 100000, "abc" gives 200,
// "0" gives 1 and "500000" gives 100000.
int intSetting(const QString& key, int fallback, int lowest, int highest)
{
    bool ok = false;
    const int value = Settings::value(key).trimmed().toInt(&ok);
    return ok ? std::clamp(value, lowest, highest) : fallback;
}


} // namespace

MailboxSettings MailboxSettings::fromSettings()
{
    MailboxSettings s;
    s.url = Settings::value(QStringLiteral("mailbox/url")).trimmed();
    s.user = Settings::value(QStringLiteral("mailbox/user")).trimmed();
    // Not trimmed, unlike the other values: a space at either end may belong to the password.
    s.password = Settings::value(QStringLiteral("mailbox/password"));
    s.doneFolder = Settings::value(QStringLiteral("mailbox/doneFolder"), s.doneFolder).trimmed();
    s.errorFolder = Settings::value(QStringLiteral("mailbox/errorFolder"), s.errorFolder).trimmed();
    s.maxMessages = intSetting(QStringLiteral("mailbox/maxMessages"), s.maxMessages, 1, 100000);
    s.percent = Settings::value(QStringLiteral("mailbox/percent")).trimmed();
    s.caFile = Settings::value(QStringLiteral("mail/caFile")).trimmed();
    return s;
}

QString MailboxSettings::where() const
{
    const QUrl u(url);
    return u.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toDisplayString();
}

// libcurl keeps the addresses of the error buffer and the sink between commands, so they live
// beside the handle in one heap object that does not move.
struct ImapMailbox::Handle
{
    CURL* curl = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    CurlSink sink;
    QByteArray user, password, caFile;
    ~Handle()
    {
        // The destructor body runs before the members are destroyed, so the buffer and the sink
        // still exist while libcurl closes the connection. The handle is null when the constructor
        // threw while checking the settings.
        if (curl)
            curl_easy_cleanup(curl);
        password.fill('\0');
    }
};

ImapMailbox::ImapMailbox(const MailboxSettings& settings)
    : m_settings(settings)
    , m_handle(std::make_unique<Handle>())
{
    const QUrl url(settings.url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (settings.url.isEmpty())
        throw Error(QStringLiteral("A caixa postal das notas não está configurada (mailbox/url nas configurações, por "
                                   "exemplo imaps://servidor/INBOX)."));
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("imaps") && scheme != QLatin1String("imap")))
        throw Error(QStringLiteral("O endereço da caixa postal (mailbox/url) deve ser como imaps://servidor/INBOX ou "
                                   "imap://servidor/INBOX."));
    if (!url.userInfo().isEmpty())
        throw Error(QStringLiteral("O endereço da caixa postal (mailbox/url) não deve conter usuário nem senha: use "
                                   "mailbox/user e mailbox/password."));
    if (settings.user.isEmpty())
        throw Error(QStringLiteral("Falta o usuário da caixa postal (mailbox/user nas configurações)."));
    // A port is always written into the base address, 993 for imaps and 143 for imap unless the
    // URL names one.
    const int port = url.port(scheme == QLatin1String("imaps") ? 993 : 143);
    m_base = QStringLiteral("%1://%2:%3/").arg(scheme, url.host(QUrl::FullyEncoded)).arg(port).toLatin1();
    m_folder = url.path(QUrl::FullyDecoded);
    // The URL path begins with a slash that is not part of the folder name: "/INBOX" becomes
    // "INBOX", and a URL without a path reads INBOX too.
    while (m_folder.startsWith(QLatin1Char('/')))
        m_folder.remove(0, 1);
    if (m_folder.isEmpty())
        m_folder = QStringLiteral("INBOX");
    for (const QString& folder : { m_folder, settings.doneFolder, settings.errorFolder }) {
        // "*" and "%" are wildcards in LIST, so with such a name ensureFolder() could take some
        // other folder for the one it looks for.
        if (folder.isEmpty() || folder.contains(QLatin1Char('*')) || folder.contains(QLatin1Char('%')))
            throw Error(QStringLiteral("A pasta \"%1\" da caixa postal não é um nome de pasta válido.").arg(folder));
        quoted(folder); // refuses line breaks
    }
    // A message moved into the folder being read would be listed again by the next run.
    if (settings.doneFolder == m_folder || settings.errorFolder == m_folder)
        throw Error(QStringLiteral("As pastas das mensagens importadas e recusadas devem ser outras que não a pasta "
                                   "lida (%1).").arg(m_folder));

    initCurl();
    Handle& h = *m_handle;
    h.curl = curl_easy_init();
    if (!h.curl)
        throw Error(QStringLiteral("Não foi possível iniciar a biblioteca de rede (libcurl)."));
    h.user = settings.user.toUtf8();
    h.password = settings.password.toUtf8();
    h.caFile = QFile::encodeName(settings.caFile);
    CURL* c = h.curl;
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "imap,imaps");
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
    // other threads are running.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, h.error);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectTimeoutMs));
    // A server that stops answering: less than one byte a second for this long ends the command.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(settings.idleTimeoutSeconds));
    // TLS always: implicit on imaps://, STARTTLS required on imap://; the certificate always checked.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to carry the name of the host in the URL; the check
    // above only covers who issued it.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!h.caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, h.caFile.constData());
    curl_easy_setopt(c, CURLOPT_USERNAME, h.user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, h.password.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlSink::write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &h.sink);
}

ImapMailbox::~ImapMailbox() = default;

// Encodes the name first, then puts a backslash before quotes and backslashes: a"b becomes "a\"b".
// A line break would end the command early and let the rest of the name be taken as another
// command, hence the exception.
QByteArray ImapMailbox::quoted(const QString& text)
{
    const QByteArray name = folderName(text);
    QByteArray out = "\"";
    for (char ch : name) {
        if (ch == '\r' || ch == '\n' || ch == '\0')
            throw Error(QStringLiteral("O nome de pasta \"%1\" tem uma quebra de linha.").arg(text.simplified()));
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + '"';
}

// Example: "Recusão" gives "Recus&AOM-o", since ã is U+00E3, the bytes 00 E3, in base64 "AOM".
// "A&B" gives "A&-B".
QByteArray ImapMailbox::folderName(const QString& folder)
{
    // Printable ASCII stands for itself ("&" as "&-"); any other run of characters is "&", its
    // UTF-16 in base64 with "," for "/" and no padding, then "-".
    QByteArray out;
    QString run;
    // Writes out the characters collected so far as one encoded block. It has to run before each
    // directly written character and once after the loop, or the encoded text would land out of
    // order or be lost at the end of the name.
    auto flush = [&] {
        if (run.isEmpty())
            return;
        QByteArray utf16;
        for (QChar ch : run) {
            utf16 += char(ch.unicode() >> 8);
            utf16 += char(ch.unicode() & 0xff);
        }
        QByteArray encoded = utf16.toBase64(QByteArray::OmitTrailingEquals);
        encoded.replace('/', ',');
        out += '&' + encoded + '-';
        run.clear();
    };
    for (QChar ch : folder) {
        const ushort u = ch.unicode();
        if (u >= 0x20 && u <= 0x7e) {
            flush();
            out += u == '&' ? QByteArray("&-") : QByteArray(1, char(u));
        } else if (u < 0x20) {
            flush();
            out += char(u); // refused by quoted() when it is a line break
        } else {
            // Neighbouring characters share one block, which also keeps the two halves of a
            // surrogate pair together.
            run += ch;
        }
    }
    flush();
    return out;
}

// Percent-encoding comes on top of the IMAP encoding and libcurl undoes it before selecting the
// folder. A ";" in a name becomes %3B and so cannot be mistaken for the ";UID=" that fetch()
// appends.
QByteArray ImapMailbox::mailboxUrl(const QString& folder) const
{
    return m_base + QUrl::toPercentEncoding(QString::fromLatin1(folderName(folder)), "&,");
}

// An empty request leaves libcurl to its default for the URL, which is how fetch() gets a message.
// `what` completes the error text with the step that failed. Callers may rely on a normal return
// meaning the server accepted the command, as every other result throws.
QByteArray ImapMailbox::command(const QByteArray& url, const QByteArray& request, const QString& what)
{
    Handle& h = *m_handle;
    // The sink and the error buffer serve every command, so what the previous one left is cleared
    // first; libcurl may fail without writing an error text, and an old one would then be shown.
    h.sink.data.clear();
    h.sink.overflow = false;
    h.sink.limit = m_settings.maxMessageBytes;
    h.error[0] = '\0';
    curl_easy_setopt(h.curl, CURLOPT_URL, url.constData());
    // Options stay set on the handle, so null is needed to drop the request of the command before.
    curl_easy_setopt(h.curl, CURLOPT_CUSTOMREQUEST, request.isEmpty() ? nullptr : request.constData());
    const CURLcode code = curl_easy_perform(h.curl);
    if (code == CURLE_OK)
        return std::move(h.sink.data);
    const QString detail = h.error[0] ? QString::fromUtf8(h.error).trimmed() : QString::fromUtf8(curl_easy_strerror(code));
    const QString where = m_settings.where();
    switch (code) {
    case CURLE_LOGIN_DENIED:
        throw Error(QStringLiteral("A caixa postal %1 recusou o usuário ou a senha (mailbox/user e mailbox/password "
                                   "nas configurações); nenhuma mensagem foi lida nem movida.")
                        .arg(where));
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CONNECT_ERROR:
        throw Error(QStringLiteral("A conexão segura com a caixa postal %1 falhou: o certificado do servidor não foi "
                                   "aceito (%2). Se o servidor usa uma autoridade certificadora própria, indique-a em "
                                   "mail/caFile.")
                        .arg(where, detail));
    case CURLE_USE_SSL_FAILED:
        throw Error(QStringLiteral("O servidor %1 não oferece conexão segura (STARTTLS); a caixa postal não foi lida. "
                                   "Use imaps:// ou um servidor com STARTTLS.")
                        .arg(where));
    // The size limit reaches libcurl as a failed write. The overflow flag tells it from other
    // write errors, which fall through to the general message, and lets callers catch
    // MessageTooLarge separately from a failure of the mailbox.
    case CURLE_WRITE_ERROR:
        if (h.sink.overflow)
            throw MessageTooLarge(QStringLiteral("a mensagem passa de %1 KB, o limite de uma mensagem da caixa postal; "
                                                 "não foi lida")
                                      .arg(m_settings.maxMessageBytes / 1024));
        break;
    case CURLE_QUOTE_ERROR:
        throw Error(QStringLiteral("O servidor de e-mail recusou o comando %1: %2").arg(what, detail));
    default:
        break;
    }
    throw Error(QStringLiteral("A comunicação com a caixa postal %1 falhou %2: %3").arg(where, what, detail));
}

// Asks the server once per mailbox object. The flag is set only after the reply was read, so a
// command that throws leaves the question open for the next call.
void ImapMailbox::readCapabilities()
{
    if (m_capabilitiesRead)
        return;
    const QByteArray reply = command(m_base, "CAPABILITY", QStringLiteral("ao ler as capacidades do servidor"));
    for (const QByteArray& line : reply.split('\n')) {
        const QByteArray l = line.trimmed().toUpper();
        if (!l.startsWith("* CAPABILITY "))
            continue;
        for (const QByteArray& word : l.split(' ')) {
            m_move = m_move || word == "MOVE";
            m_uidplus = m_uidplus || word == "UIDPLUS";
        }
    }
    m_capabilitiesRead = true;
}

namespace {

// Takes the numbers after the eight characters of "* SEARCH": "* SEARCH 12 7" gives 7, 12. The
// empty piece before the first number fails to convert and is skipped, and a reply without numbers
// gives an empty list. Servers may answer in any order; UIDs grow as messages arrive, so sorting
// puts the oldest first.
QList<qint64> searched(const QByteArray& reply)
{
    QList<qint64> uids;
    for (const QByteArray& line : reply.split('\n')) {
        const QByteArray l = line.trimmed();
        if (!l.toUpper().startsWith("* SEARCH"))
            continue;
        for (const QByteArray& word : l.mid(8).split(' ')) {
            bool ok = false;
            const qint64 uid = word.toLongLong(&ok);
            if (ok && uid > 0)
                uids << uid;
        }
    }
    std::sort(uids.begin(), uids.end());
    return uids;
}

} // namespace

// The unread messages are asked for here, before any fetch, because fetching marks a message as
// read; setAside() needs that earlier state. The list is returned whole, without applying
// maxMessages.
QList<qint64> ImapMailbox::messages(QList<qint64>* unseen)
{
    readCapabilities();
    const QByteArray search = QByteArray("UID SEARCH UNDELETED UNKEYWORD ") + kSetAside;
    const QString what = QStringLiteral("ao listar as mensagens da pasta %1").arg(m_folder);
    const QList<qint64> uids = searched(command(mailboxUrl(m_folder), search, what));
    if (unseen)
        *unseen = searched(command(mailboxUrl(m_folder), search + " UNSEEN", what));
    return uids;
}

void ImapMailbox::setAside(qint64 uid, bool unread)
{
    const QString what = QStringLiteral("ao marcar a mensagem %1").arg(uid);
    const QByteArray id = QByteArray::number(uid);
    // SILENT spares the reply that would repeat the new flags.
    command(mailboxUrl(m_folder), "UID STORE " + id + " +FLAGS.SILENT (" + kSetAside + ")", what);
    if (unread)
        command(mailboxUrl(m_folder), "UID STORE " + id + " -FLAGS.SILENT (\\Seen)", what);
}

QByteArray ImapMailbox::fetch(qint64 uid)
{
    return command(mailboxUrl(m_folder) + ";UID=" + QByteArray::number(uid), {},
        QStringLiteral("ao ler a mensagem %1").arg(uid));
}

// Runs on the base URL, as none of these commands needs a selected folder. LIST answers with a "*
// LIST" line only when the name exists, so a reply without one leads to CREATE.
void ImapMailbox::ensureFolder(const QString& folder)
{
    const QByteArray name = quoted(folder);
    const QByteArray listed = command(m_base, "LIST \"\" " + name, QStringLiteral("ao procurar a pasta %1").arg(folder));
    if (listed.contains("* LIST"))
        return;
    command(m_base, "CREATE " + name, QStringLiteral("ao criar a pasta %1").arg(folder));
    // Subscribed so that mail programs that list only subscribed folders show it.
    command(m_base, "SUBSCRIBE " + name, QStringLiteral("ao assinar a pasta %1").arg(folder));
}

void ImapMailbox::move(const QList<qint64>& uids, const QString& folder)
{
    if (uids.isEmpty())
        return;
    readCapabilities();
    const QByteArray url = mailboxUrl(m_folder);
    // Joins the UIDs into one set, so 7 and 9 are sent as "UID MOVE 7,9" followed by the quoted
    // folder.
    QByteArray id;
    for (qint64 uid : uids)
        id += (id.isEmpty() ? "" : ",") + QByteArray::number(uid);
    const QByteArray name = quoted(folder);
    const QString what = uids.size() == 1
        ? QStringLiteral("ao mover a mensagem %1 para a pasta %2").arg(uids.first()).arg(folder)
        : QStringLiteral("ao mover %1 mensagens para a pasta %2").arg(uids.size()).arg(folder);
    if (m_move) {
        command(url, "UID MOVE " + id + ' ' + name, what);
        return;
    }
    // The order protects the messages: command() throws when the copy fails, so the originals are
    // marked deleted only once the server has confirmed their copies.
    command(url, "UID COPY " + id + ' ' + name, what);
    command(url, "UID STORE " + id + " +FLAGS.SILENT (\\Deleted)", what);
    command(url, m_uidplus ? "UID EXPUNGE " + id : QByteArray("EXPUNGE"), what);
}

} // namespace lumaro
