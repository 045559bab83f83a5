/*
 * Measures the `mariadb` program by running it as a child process. The constructor turns the
 * settings into an argument list and an environment that stay fixed from then on. Each run()
 * appends one statement, spawns the client, waits for it and returns the elapsed milliseconds, and
 * rows() uses run() with a temporary file as the output. median() condenses repeated timings, and
 * sqlLiteral() quotes values for statements, which reach the client as plain text.
 */
#pragma once

// The `mariadb` command-line client as a benchmark's baseline: one whole client run per statement
// (start, connection, statement, output), timed from outside.
#include "data/Connection.h"

#include <QTemporaryFile>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace lumaro::bench {

// Takes its own copy because it sorts. An even count averages the two middle values: 4, 1, 3, 2
// sorts to 1, 2, 3, 4 and gives 2.5.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class Client
{
public:
    explicit Client(const ConnectionSettings& s)
    {
        m_args = { "mariadb", "--no-defaults", "--default-character-set=utf8mb4", "-u", s.user.toStdString() };
        if (!s.socket.isEmpty())
            m_args.push_back("--socket=" + s.socket.toStdString());
        else
            m_args.insert(m_args.end(), { "--protocol=TCP", "-h", s.host.toStdString(), "-P", std::to_string(s.port) });
        // -e has to stay last, because run() appends the statement as its value. -N leaves out the
        // column names, which rows() would otherwise count as a row.
        m_args.insert(m_args.end(), { "-B", "-N", "-D", s.database.toStdString(), "-e" });
        for (char** e = environ; *e; ++e) {
            // An inherited MYSQL_PWD is dropped so that the entry added below is the only one.
            if (std::string(*e).rfind("MYSQL_PWD=", 0) != 0)
                m_env.emplace_back(*e);
        }
        m_env.push_back("MYSQL_PWD=" + s.password.toStdString());
    }

    // One whole client run, output to `out`; milliseconds. Throws when the client fails.
    double run(const QString& statement, const char* out = "/dev/null") const
    {
        std::vector<std::string> args = m_args;
        args.push_back(statement.toStdString());
        std::vector<char*> argv;
        // These pointers refer into `args`, which must not change or go away before the spawn.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : m_env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        QTemporaryFile errors;
        if (!errors.open())
            throw std::runtime_error("cannot create a temporary file");
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // Without O_CREAT the output file must already exist, as /dev/null and the temporary file
        // of rows() do.
        posix_spawn_file_actions_addopen(&files, 1, out, O_WRONLY | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, errors.fileName().toLocal8Bit().constData(), O_WRONLY, 0600);

        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "mariadb", &files, nullptr, argv.data(), envp.data());
        int status = 0;
        if (spawned == 0)
            waitpid(pid, &status, 0);
        // The clock stops before the cleanup and the checks, so only spawn and wait are timed.
        const auto end = std::chrono::steady_clock::now();
        posix_spawn_file_actions_destroy(&files);
        if (spawned != 0)
            throw std::runtime_error("cannot start the mariadb client (" + std::to_string(spawned) + ")");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("mariadb client failed: " + errors.readAll().trimmed().toStdString());
        return std::chrono::duration<double, std::milli>(end - start).count();
    }

    // The number of rows the statement lists (one line each in batch output).
    int rows(const QString& statement) const
    {
        QTemporaryFile out;
        if (!out.open())
            throw std::runtime_error("cannot create a temporary file");
        run(statement, out.fileName().toLocal8Bit().constData());
        out.seek(0);
        // Batch output escapes newlines inside values, so each newline ends exactly one row.
        return int(out.readAll().count('\n'));
    }

private:
    std::vector<std::string> m_args;
    std::vector<std::string> m_env;
};

// A value written into a statement as the client would get it typed: quotes doubled, backslashes
// escaped (the server's default mode).
inline QString sqlLiteral(QString value)
{
    // For example, O'B\C becomes 'O''B\\C'.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

} // namespace lumaro::bench
