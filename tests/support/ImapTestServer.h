/*
 * Prepares, starts, probes and stops a dovecot process, and sends it requests through one libcurl
 * handle. The constructor writes what the server needs into m_dir and ends in start(); a step that
 * fails returns early and leaves isReady() false, so a test must ask that first. After stop(),
 * start() brings the server back on the same ports with the same configuration and mail. append(),
 * markUnread() and status() share the handle from handle(), whose options persist between calls,
 * so a method has to set or reset what another may have left there.
 */
#pragma once

// A real IMAP server on loopback for the mailbox tests and benchmark: one dovecot started as a
// child process with its own configuration in a temporary folder (a free port, TLS with a
// certificate made here with openssl, users from a passwd file, the mail in the folder), stopped
// when the object goes. Messages are put in with IMAP APPEND and counted with STATUS, through
// libcurl as the program talks to it.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <curl/curl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace lumaro::test {

inline const QString kImapPassword = QStringLiteral("s3nh@-da-caixa");

class ImapTestServer
{
public:
    // `users`: the mailboxes (logins) the server holds, each with kImapPassword; `extra`: lines
    // added to the configuration.
    explicit ImapTestServer(const QStringList& users, const QString& extra = {})
        : m_dir(QDir(QDir::tempPath()).filePath(QStringLiteral("lumaro-imap-XXXXXX")))
    {
        const QString d = m_dir.path();
        // The server's own users read the configuration's files and write the mail here.
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
            { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), path("key.pem"), QStringLiteral("-out"),
                path("cert.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1") });
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return;
        QFile userFile(path("passwd"));
        if (!userFile.open(QIODevice::WriteOnly))
            return;
        // One line for each login, with {PLAIN} telling dovecot that the password is stored as it
        // is typed. A colon separates the fields, so a login must not contain one.
        for (const QString& user : users)
            userFile.write(QStringLiteral("%1:{PLAIN}%2\n").arg(user, kImapPassword).toUtf8());
        userFile.close();
        QFile::setPermissions(path("passwd"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);

        // Run by root, the login processes must be another user (dovecot refuses root there), and
        // so must the mail's owner; otherwise everything is the current user.
        QString internalUser, internalGroup, loginUser;
        uid_t mailUid = getuid();
        gid_t mailGid = getgid();
        if (getuid() == 0) {
            internalUser = internalGroup = QStringLiteral("dovecot");
            loginUser = QStringLiteral("dovenull");
            if (const struct passwd* pw = getpwnam("dovecot")) {
                mailUid = pw->pw_uid;
                mailGid = pw->pw_gid;
            }
        } else {
            // An ordinary user cannot switch to other accounts, so the internal user, the login
            // user and the mail's owner are all the one running the test. The names are copied
            // into QStrings at once because getpwuid() and getgrgid() return static storage.
            const struct passwd* pw = getpwuid(getuid());
            internalUser = loginUser = QString::fromLocal8Bit(pw ? pw->pw_name : "");
            const group* gr = getgrgid(getgid());
            internalGroup = QString::fromLocal8Bit(gr ? gr->gr_name : "");
        }
        // The mail's owner has to create folders here for each login. For an ordinary user the
        // chown sets the ids the folders already have and changes nothing.
        for (const char* sub : { "mail", "home" }) {
            QDir(d).mkpath(QString::fromLatin1(sub));
            if (chown(QFile::encodeName(path(sub)).constData(), mailUid, mailGid) != 0)
                return;
        }
        // Chosen once and written into the configuration, so the ports stay the same over a stop()
        // and start(), and a URL taken earlier remains right.
        m_port = freePort();
        m_startTlsPort = freePort();
        QFile conf(path("dovecot.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return;
        // The first arg() fills %1 to %4 in one pass; each later one fills the lowest number left,
        // so their order must follow the numbering: uid %5, gid %6, STARTTLS port %7, TLS port %8,
        // extra %9. %u is no place marker for QString and reaches dovecot, which puts the login
        // there. The empty chroot settings are needed because an ordinary user may not chroot. As
        // extra goes in last, a %1 inside it stays as written, and its lines can override the
        // settings above.
        conf.write(QStringLiteral("base_dir = %1/run\n"
                                  "state_dir = %1/state\n"
                                  "log_path = %1/dovecot.log\n"
                                  "info_log_path = %1/dovecot.log\n"
                                  "protocols = imap\n"
                                  "listen = 127.0.0.1\n"
                                  "ssl = required\n"
                                  "ssl_cert = <%1/cert.pem\n"
                                  "ssl_key = <%1/key.pem\n"
                                  "default_internal_user = %2\n"
                                  "default_internal_group = %3\n"
                                  "default_login_user = %4\n"
                                  "first_valid_uid = %5\n"
                                  "first_valid_gid = %6\n"
                                  "auth_mechanisms = plain login\n"
                                  "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u %1/passwd\n}\n"
                                  "userdb {\n  driver = static\n  args = uid=%5 gid=%6 home=%1/home/%u\n}\n"
                                  "mail_location = maildir:%1/mail/%u\n"
                                  "service imap-login {\n  chroot =\n"
                                  "  inet_listener imap {\n    port = %7\n  }\n"
                                  "  inet_listener imaps {\n    port = %8\n    ssl = yes\n  }\n}\n"
                                  "service anvil {\n  chroot =\n}\n"
                                  "service stats {\n  chroot =\n}\n%9\n")
                       .arg(d, internalUser, internalGroup, loginUser)
                       .arg(mailUid)
                       .arg(mailGid)
                       .arg(m_startTlsPort)
                       .arg(m_port)
                       .arg(extra)
                       .toUtf8());
        // Closed before the start so that the buffered text is on disk when dovecot reads it.
        conf.close();
        start();
    }
    ~ImapTestServer()
    {
        stop();
        if (m_curl)
            curl_easy_cleanup(m_curl);
    }

    bool isReady() const { return m_ready; }
    int port() const { return m_port; }
    // Being self-signed, the certificate is its own authority: a client given this file as its CA
    // file can verify the server.
    QString caFile() const { return path("cert.pem"); }
    // imaps://127.0.0.1:PORT/INBOX; with startTls, imap:// on the STARTTLS port.
    QString url(bool startTls = false) const
    {
        return startTls ? QStringLiteral("imap://127.0.0.1:%1/INBOX").arg(m_startTlsPort)
                        : QStringLiteral("imaps://127.0.0.1:%1/INBOX").arg(m_port);
    }
    QString log() const
    {
        QFile f(path("dovecot.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        // -F keeps dovecot in the foreground, so m_process is the master process itself. Were it
        // to go into the background, the started process would end at once and stop() would have
        // no master pid to look for.
        m_process.start(QStringLiteral("/usr/sbin/dovecot"), { QStringLiteral("-F"), QStringLiteral("-c"), path("dovecot.conf") });
        m_ready = false;
        if (!m_process.waitForStarted(10000))
            return;
        // A started process is not yet listening, so the TLS port is tried until it accepts a TCP
        // connection, for up to about 20 seconds. No TLS handshake or login is made; readiness
        // means only that the port answers.
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
            if (probe.waitForConnected(500)) {
                m_ready = true;
                return;
            }
            QThread::msleep(100);
        }
    }
    // The server gone at once, as a dropped network or a crash would leave it: the processes
    // serving the connections are killed first, then the server itself.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Taken while the process runs, because processId() is 0 once it has ended.
        const QByteArray master = QByteArray::number(m_process.processId());
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            // The command name stands in parentheses and may itself hold spaces or parentheses, so
            // the split begins after the last one. From "812 (imap) S 790 ..." it leaves "S 790
            // ...", where field 0 is the state and field 1 the parent's pid; 812 is killed when
            // the master is 790.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields.at(1) == master)
                ::kill(pid_t(pid.toLongLong()), SIGKILL);
        }
        // The master gets SIGTERM and 15 seconds to finish in order, and SIGKILL only after that.
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        m_ready = false;
    }

    // Puts a message in a user's folder (IMAP APPEND); false when the server refused it.
    bool append(const QString& user, const QByteArray& message, const QString& folder = QStringLiteral("INBOX"))
    {
        // Remembers how much of the message libcurl has taken, as it asks for the data in pieces.
        // It lives on the stack, so it serves only the transfer made in this call.
        struct Reader
        {
            const QByteArray* data;
            qsizetype at = 0;
        } reader { &message };
        CURL* c = handle(user);
        const QByteArray url = QStringLiteral("imaps://127.0.0.1:%1/%2").arg(m_port).arg(folder).toUtf8();
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        // Drops the STATUS or STORE command that an earlier call may have left on the shared
        // handle.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        // IMAP announces the size of a message before its bytes, so libcurl must know it before
        // the upload begins.
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
        curl_easy_setopt(c, CURLOPT_READDATA, &reader);
        // The plus sign turns the lambda into a plain function pointer, which the variadic
        // curl_easy_setopt() needs. A message of 20000 bytes read through a 16384-byte buffer goes
        // as 16384 and then 3616; a further call would return 0, the end of the data.
        curl_easy_setopt(c, CURLOPT_READFUNCTION, +[](char* buffer, size_t size, size_t count, void* user) -> size_t {
            auto* r = static_cast<Reader*>(user);
            const size_t n = std::min<size_t>(size * count, size_t(r->data->size() - r->at));
            memcpy(buffer, r->data->constData() + r->at, n);
            r->at += qsizetype(n);
            return n;
        });
        const CURLcode code = curl_easy_perform(c);
        // status() and markUnread() do not set this option themselves, so the handle must leave
        // here out of upload mode.
        curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
        return code == CURLE_OK;
    }

    // Every message of the user's inbox unread, as new mail is (APPEND through libcurl marks it read).
    bool markUnread(const QString& user)
    {
        CURL* c = handle(user);
        const QByteArray url = QStringLiteral("imaps://127.0.0.1:%1/INBOX").arg(m_port).toUtf8();
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        // The INBOX in the URL makes libcurl select that folder first, which STORE requires. 1:*
        // covers the messages from the first to the last, and .SILENT spares a reply for each one
        // changed.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "STORE 1:* -FLAGS.SILENT (\\Seen)");
        return curl_easy_perform(c) == CURLE_OK;
    }

    // The messages of a user's folder; -1 when the folder is not there.
    int count(const QString& user, const QString& folder) { return int(status(user, folder, "MESSAGES")); }
    // Counts the messages without the \Seen flag, so one put in by append() shows up here only
    // after markUnread(). It is -1 when the request fails.
    int unseen(const QString& user, const QString& folder) { return int(status(user, folder, "UNSEEN")); }

private:
    QString path(const char* name) const { return QDir(m_dir.path()).filePath(QString::fromLatin1(name)); }

    static int freePort()
    {
        // Port 0 lets the system pick an unused one. The listener closes on return, which frees
        // the port for dovecot.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    CURL* handle(const QString& user)
    {
        // The login belongs to the handle and its open connection, so another user needs a new
        // handle. For the same user it is reused, which lets libcurl keep the connection.
        if (!m_curl || m_user != user) {
            if (m_curl)
                curl_easy_cleanup(m_curl);
            m_curl = curl_easy_init();
            m_user = user;
            m_userBytes = user.toUtf8();
            m_passwordBytes = kImapPassword.toUtf8();
            m_caBytes = QFile::encodeName(caFile());
            curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_userBytes.constData());
            curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_passwordBytes.constData());
            curl_easy_setopt(m_curl, CURLOPT_CAINFO, m_caBytes.constData());
            curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_reply);
            curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t size, size_t count, void* user) -> size_t {
                static_cast<QByteArray*>(user)->append(p, qsizetype(size * count));
                return size * count;
            });
        }
        return m_curl;
    }

    qint64 status(const QString& user, const QString& folder, const char* item)
    {
        CURL* c = handle(user);
        const QByteArray url = QStringLiteral("imaps://127.0.0.1:%1/").arg(m_port).toUtf8();
        // The folder is named in the command and not in the URL, so libcurl does not select it
        // first.
        const QByteArray request = QByteArray("STATUS \"") + folder.toUtf8() + "\" (" + item + ")";
        m_reply.clear();
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.constData());
        if (curl_easy_perform(c) != CURLE_OK)
            return -1;
        // From "* STATUS INBOX (MESSAGES 3)" with the item MESSAGES this captures 3. A reply
        // without the item gives -1, like a failed request.
        const QRegularExpression number(QStringLiteral("%1 (\\d+)").arg(QLatin1String(item)));
        const QRegularExpressionMatch m = number.match(QString::fromUtf8(m_reply));
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }

    // Declared first and so destroyed last: the folder is removed after the process that uses it
    // has gone.
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    int m_startTlsPort = 0;
    bool m_ready = false;
    CURL* m_curl = nullptr;
    QString m_user;
    QByteArray m_userBytes, m_passwordBytes, m_caBytes, m_reply;
};

} // namespace lumaro::test
