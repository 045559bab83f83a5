#pragma once

// A test's server written in Python (SMTP, the CNPJ services, the NF-e distribution): the script
// binds a free loopback port, prints "READY <port>" and serves until its standard input closes.
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace lumaro::test {

// The system's Python, which has the Debian packages the scripts use (a python3 earlier on PATH
// may not).
inline QString python()
{
    const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), { QStringLiteral("/usr/bin") });
    return system.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : system;
}

class ScriptServer
{
public:
    ScriptServer() = default;
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;
    ~ScriptServer() { stop(); }

    // Starts the script with its arguments and waits (30 s at most) for the port it announces.
    void start(const QStringList& arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(python(), arguments);
        QDeadlineTimer deadline(30000);
        while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(500);
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (line.startsWith(QLatin1String("READY ")))
            m_port = line.mid(6).toInt();
    }
    // Closes its standard input and waits for it to end (killed after 10 s).
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool isReady() const { return m_port > 0; }
    int port() const { return m_port; }
    // A line for the script on its standard input.
    void write(const QByteArray& line) { m_process.write(line); }

private:
    QProcess m_process;
    int m_port = 0;
};

} // namespace lumaro::test
