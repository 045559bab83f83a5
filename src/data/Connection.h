#pragma once

#include "data/Errors.h"
#include "shell/Settings.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>

namespace lumaro {

// One connection to the MySQL-compatible server. It opens on demand, the first time
// a statement needs it, and then runs its after-connect hook (the schema upgrade).
// Every statement that carries a value takes it as a bound parameter ("?" placeholders
// with a list, or ":name" placeholders with a map); nothing is spliced into SQL text.
// Any refusal of the server becomes a DbError with the server's message.
class Connection
{
public:
    explicit Connection(const QString& connectionName = QStringLiteral("lumaro"));
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The program's one shared connection.
    static Connection& main();

    void setSettings(const ConnectionSettings& settings);
    const ConnectionSettings& settings() const { return m_settings; }
    void setAfterConnect(std::function<void(Connection&)> hook) { m_afterConnect = std::move(hook); }

    bool isOpen() const;
    void open();
    void close();
    QSqlDatabase database();

    QString databaseName() const { return m_settings.database; }
    QString serverName() const { return m_settings.socket.isEmpty() ? m_settings.host : QStringLiteral("localhost"); }

    // Runs a statement and returns the positioned-before-first query (forward only).
    QSqlQuery run(const QString& sql, const QVariantList& params = {});
    QSqlQuery run(const QString& sql, const QVariantMap& params);
    // Runs a statement; returns the number of rows it affected.
    qint64 execute(const QString& sql, const QVariantList& params = {});
    qint64 execute(const QString& sql, const QVariantMap& params);
    // First column of the first row, or an invalid QVariant when no row came back.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Runs a statement whose failure is expected and harmless; returns whether it worked.
    bool tryExecute(const QString& sql, const QVariantList& params = {}) noexcept;

    void beginTransaction();
    void commit();
    void rollback() noexcept;
    bool inTransaction() const { return m_transactionDepth > 0; }

    [[noreturn]] static void raise(const QSqlError& error);

private:
    QSqlQuery prepareAndRun(const QString& sql, const std::function<void(QSqlQuery&)>& bind, bool hasParams);

    QString m_name;
    ConnectionSettings m_settings;
    std::function<void(Connection&)> m_afterConnect;
    bool m_inAfterConnect = false;
    int m_transactionDepth = 0;
};

// Scope of a unit of work: rolls back on destruction unless commit() was called.
class Transaction
{
public:
    explicit Transaction(Connection& connection = Connection::main());
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& m_connection;
    bool m_done = false;
};

} // namespace lumaro
