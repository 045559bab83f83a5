#pragma once

#include "data/Errors.h"
#include "data/ConnectionSettings.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <unordered_map>
#include <optional>

namespace lumaro {

// One connection to the MySQL-compatible server. It opens on demand, the first time
// a statement needs it, and then runs its after-connect hook (the schema upgrade).
// Every statement that carries a value takes it as a bound parameter ("?" placeholders
// with a list, or ":name" placeholders with a map); nothing is spliced into SQL text.
// Any refusal of the server becomes a DbError with the server's message.
//
// The number of rows a statement affected counts the rows it matched, also those it left
// as they were (an UPDATE that sets the values a row already has counts that row).
//
// A lost server (gone away, connection lost or refused) is noticed by the statement that
// fails. Outside a transaction the connection is opened again the normal way (after-connect
// hook included) and the statement runs once more; when that fails too, a DbError says the
// connection could not be re-established. Inside a transaction nothing is retried: the
// server has already undone the transaction, so the connection is closed, the transaction
// depth goes back to zero (the Transaction scope's rollback is harmless) and a DbError says
// the operation was undone. The next statement then opens the connection again.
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
    QString serverName() const;
    // The server the connection is on (or was last on): "host:port", or the socket.
    QString serverAddress() const;

    // Runs a statement and returns the positioned-before-first query (forward only).
    QSqlQuery run(const QString& sql, const QVariantList& params = {});
    QSqlQuery run(const QString& sql, const QVariantMap& params);
    // Runs a statement; returns the number of rows it affected. A statement with parameters
    // is prepared once per connection and kept: running it again sends only the values.
    qint64 execute(const QString& sql, const QVariantList& params = {});
    qint64 execute(const QString& sql, const QVariantMap& params);
    // Runs an insert (kept prepared like execute) and returns the key the server gave the row.
    QVariant insert(const QString& sql, const QVariantList& params);
    // First column of the first row, or an invalid QVariant when no row came back. Kept
    // prepared like execute: the value is read before it returns.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // The first row's values, or nullopt when no row came back (kept prepared, like scalar).
    std::optional<QVariantList> firstRow(const QString& sql, const QVariantList& params);
    // The first column of every row (kept prepared, like scalar): the keys an
    // "insert ... returning" gave its rows, in the order of its values.
    QVariantList column(const QString& sql, const QVariantList& params);
    // Runs a statement that returns rows and hands them to `each`, in order, as the server sends
    // them: the result is read forward only and unbuffered, so it is never held whole and a list
    // of any length costs the memory of one row. `names` gets the columns' names before the first
    // row. Nothing else may run on the connection until it returns (`each` must not use it); a
    // failure of `each` stops the reading and is passed on. A lost server is retried as a read
    // only before the first row.
    void forEachRow(const QString& sql, const QVariantList& params, QStringList& names,
        const std::function<void(const QVariantList& row)>& each);
    // Runs a statement whose failure is expected and harmless; returns whether it worked.
    bool tryExecute(const QString& sql, const QVariantList& params = {}) noexcept;

    // How many characters a text column of a table holds (0: not a text column, or unknown).
    // Read once per table from the server's catalogue and kept for the connection's life.
    int textColumnSize(const QString& table, const QString& column);

    // Sees every statement sent to the server on this connection, with its values, before it is
    // sent; a transaction's start and end come as "START TRANSACTION", "COMMIT" and "ROLLBACK".
    // Nothing is logged unless a caller sets it (tests count statements, benchmarks replay them);
    // an empty function stops it.
    using StatementLog = std::function<void(const QString& sql, const QVariantList& params)>;
    void setStatementLog(StatementLog log) { m_log = std::move(log); }

    void beginTransaction();
    // Throws when the transaction was lost with the connection: the server did not keep it.
    void commit();
    void rollback() noexcept;
    bool inTransaction() const { return m_transactionDepth > 0; }

    [[noreturn]] static void raise(const QSqlError& error);
    // Whether the error's code says the server is gone or the connection to it was lost.
    static bool isServerGone(const QSqlError& error);
    // Lost before the statement was sent (it cannot have run), and statements that only read.
    static bool neverReachedServer(const QSqlError& error);
    static bool isReadOnly(const QString& sql);
    // The message of an operation undone because the connection was lost in its transaction.
    static QString lostTransactionMessage(const QString& reason);

private:
    friend class Transaction;

    struct Kept; // a write statement prepared on the session with the client library itself

    // Runs `once`; when the server was lost, connects again and runs it once more if that cannot
    // write twice, else throws (see prepareAndRun).
    void attempt(const QString& sql, const std::function<bool(QSqlError&)>& once);
    QSqlQuery prepareAndRun(const QString& sql, const std::function<void(QSqlQuery&)>& bind, bool hasParams);
    // A statement with parameters, kept prepared: one round trip per run. With `row`, the first
    // row it returned (nullopt when none).
    enum class Rows { None, First, Every };
    struct KeptResult
    {
        qint64 affected = 0;
        quint64 key = 0;
        std::optional<QVariantList> row;
        QList<QVariantList> rows; // Rows::Every
    };
    bool runKept(const QString& sql, const QVariantList& params, Rows read, KeptResult& result, QSqlError& error);
    KeptResult executeKept(const QString& sql, const QVariantList& params, Rows read);
    void log(const QString& sql, const QVariantList& params = {}) const
    {
        if (m_log)
            m_log(sql, params);
    }
    bool runOnce(QSqlQuery& query, const QString& sql, const std::function<void(QSqlQuery&)>& bind, bool hasParams);
    void dropLostHandle() noexcept;
    void forgetStatements() noexcept;
    [[noreturn]] void raiseLostTransaction(const QSqlError& error);
    [[noreturn]] void raiseNotReestablished(const QString& reason, const QString& code);

    QString m_name;
    ConnectionSettings m_settings;
    std::function<void(Connection&)> m_afterConnect;
    StatementLog m_log;
    bool m_inAfterConnect = false;
    int m_transactionDepth = 0;
    bool m_lostHandle = false; // closed because the server went away: the next open is a reconnection
    bool m_transactionLost = false; // a transaction went with the connection; commit() must not succeed
    quint64 m_transactionsLost = 0; // how many times that happened (lets a Transaction scope tell)
    QString m_lostReason; // the server's or driver's words when it last happened
    // Statements prepared on this connection's session, by their text. Only execute(), insert(),
    // scalar() and firstRow() use them: they read what they need before returning, so no caller
    // holds one while it runs again.
    std::unordered_map<QString, std::unique_ptr<Kept>> m_kept;
    QHash<QString, QHash<QString, int>> m_textSizes;
    int m_hostIndex = 0; // of settings().hosts: the server connected to last // lower-case table -> lower-case column -> characters
};

// Scope of a unit of work: rolls back on destruction unless commit() was called.
class Transaction
{
public:
    explicit Transaction(Connection& connection = Connection::main());
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Throws when the connection was lost while the scope was open, even if a new
    // transaction was begun on the new connection since.
    void commit();

private:
    Connection& m_connection;
    quint64 m_lostBefore = 0;
    bool m_done = false;
};

} // namespace lumaro
