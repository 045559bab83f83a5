#pragma once

// A real SMTP server on loopback for the tests that send mail: one run of
// tests/reports/smtp_server.py (aiosmtpd) on a free port, storing each accepted message as JSON.
#include "ScriptServer.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace lumaro::test {

enum class ServerTls { None, StartTls, Implicit };

// The one login the server takes when it asks for one.
inline const QString kSmtpUser = QStringLiteral("envio@lumaro.com.br");
inline const QString kSmtpPassword = QStringLiteral("s3nh'a\"Forte");

inline QString certFile()
{
    return QDir(test::testTempDir()).filePath(QStringLiteral("smtp-cert.pem"));
}

inline QString keyFile()
{
    return QDir(test::testTempDir()).filePath(QStringLiteral("smtp-key.pem"));
}

// One run of tests/reports/smtp_server.py on a free loopback port.
class SmtpTestServer
{
public:
    struct Options
    {
        ServerTls tls = ServerTls::None;
        bool login = false; // only kSmtpUser / kSmtpPassword may log in, and must
        QString refuseRcpt;
        bool gate = false; // each message waits for release()
    };

    explicit SmtpTestServer(const Options& options)
    {
        static int serial = 0; // several servers in one test executable
        m_folder = QDir(test::testTempDir()).filePath(QStringLiteral("smtp-%1").arg(++serial));
        QStringList args { test::sourcePath(QStringLiteral("tests/reports/smtp_server.py")), QStringLiteral("--dir"),
            m_folder };
        if (options.tls == ServerTls::StartTls)
            args << QStringLiteral("--starttls") << certFile() << keyFile();
        if (options.tls == ServerTls::Implicit)
            args << QStringLiteral("--implicit") << certFile() << keyFile();
        if (options.login)
            args << QStringLiteral("--user") << kSmtpUser << QStringLiteral("--password") << kSmtpPassword;
        if (!options.refuseRcpt.isEmpty())
            args << QStringLiteral("--refuse-rcpt") << options.refuseRcpt;
        if (options.gate)
            args << QStringLiteral("--gate");
        m_server.start(args);
    }

    bool isReady() const { return m_server.isReady(); }
    int port() const { return m_server.port(); }
    QString folder() const { return m_folder; }
    void release() { m_server.write("go\n"); }
    void stop() { m_server.stop(); }

    // The accepted messages, in order.
    QList<QJsonObject> messages() const
    {
        QList<QJsonObject> out;
        for (int n = 1;; ++n) {
            QFile file(QDir(m_folder).filePath(QStringLiteral("%1.json").arg(n)));
            if (!file.open(QIODevice::ReadOnly))
                break;
            out << QJsonDocument::fromJson(file.readAll()).object();
        }
        return out;
    }

private:
    ScriptServer m_server;
    QString m_folder;
};

inline QStringList strings(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& v : value.toArray())
        out << v.toString();
    return out;
}

} // namespace lumaro::test
