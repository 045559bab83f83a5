#include "data/Connection.h"

#include <QSqlError>
#include <QSqlRecord>

namespace lumaro {

namespace {

    QString reasonOf(const QSqlError& error)
    {
        QString text = error.databaseText().trimmed();
        if (text.isEmpty())
            text = error.driverText().trimmed();
        if (text.isEmpty())
            text = QStringLiteral("Erro desconhecido do banco de dados.");
        return text;
    }

} // namespace

QString Connection::lostTransactionMessage(const QString& reason)
{
    return QStringLiteral("A conexão com o servidor de banco de dados foi perdida no meio da operação. A operação foi "
                          "desfeita e nada dela foi gravado; tente novamente.\nMotivo: %1")
        .arg(reason);
}

Connection::Connection(const QString& connectionName)
    : m_name(connectionName)
{
}

Connection::~Connection()
{
    if (QSqlDatabase::contains(m_name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
}

Connection& Connection::main()
{
    // Never destroyed: Qt's own registry of connections is gone by the time static objects
    // are, and the server drops the session when the process ends.
    static Connection* connection = new Connection(QStringLiteral("lumaro"));
    return *connection;
}

void Connection::setSettings(const ConnectionSettings& settings)
{
    close();
    m_settings = settings;
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

void Connection::open()
{
    if (isOpen())
        return;
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
    if (!db.isValid())
        throw DbError(QStringLiteral("O driver MySQL do Qt não está disponível."));
    // A local socket is used only when the host is "localhost".
    db.setHostName(m_settings.socket.isEmpty() ? m_settings.host : QStringLiteral("localhost"));
    db.setPort(m_settings.port);
    db.setDatabaseName(m_settings.database);
    db.setUserName(m_settings.user);
    db.setPassword(m_settings.password);
    // No MYSQL_OPT_RECONNECT: a silent reconnection would skip the after-connect hook and
    // carry on in the middle of what was a transaction; lost servers are handled here.
    // CLIENT_FOUND_ROWS: "affected rows" are the rows matched, so that an UPDATE by key that
    // sets the values the row already has still tells that the row is there.
    QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;CLIENT_FOUND_ROWS");
    if (!m_settings.socket.isEmpty())
        options += QStringLiteral(";UNIX_SOCKET=") + m_settings.socket;
    db.setConnectOptions(options);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db.setPassword(QString());
        if (m_lostHandle)
            raiseNotReestablished(reasonOf(error), error.nativeErrorCode());
        raise(error);
    }
    m_lostHandle = false;
    m_transactionDepth = 0;
    if (m_afterConnect && !m_inAfterConnect) {
        m_inAfterConnect = true;
        try {
            m_afterConnect(*this);
        } catch (...) {
            m_inAfterConnect = false;
            throw;
        }
        m_inAfterConnect = false;
    }
}

void Connection::close()
{
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    m_transactionDepth = 0;
    m_lostHandle = false;
    m_transactionLost = false;
}

QSqlDatabase Connection::database()
{
    open();
    return QSqlDatabase::database(m_name, false);
}

void Connection::raise(const QSqlError& error)
{
    throw DbError(reasonOf(error), error.nativeErrorCode());
}

bool Connection::isServerGone(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (!ok)
        return false;
    switch (code) {
    case 2002: // can't connect through the local socket
    case 2003: // can't connect to the server
    case 2006: // server has gone away
    case 2013: // lost connection during the statement
    case 2055: // lost connection, with the system's error
    case 1053: // server shutdown in progress
    case 1927: // connection killed
    case 4031: // disconnected by the server
        return true;
    default:
        return false;
    }
}

bool Connection::neverReachedServer(const QSqlError& error)
{
    const int code = error.nativeErrorCode().toInt();
    return code == 2002 || code == 2003 || code == 2006;
}

bool Connection::isReadOnly(const QString& sql)
{
    const QString head = sql.trimmed().left(8).toLower();
    return head.startsWith(QLatin1String("select")) || head.startsWith(QLatin1String("show"));
}

void Connection::dropLostHandle() noexcept
{
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    m_transactionDepth = 0;
    m_lostHandle = true;
}

void Connection::raiseLostTransaction(const QSqlError& error)
{
    // The server ends a session's transaction with the session: whatever the transaction did
    // is undone there. Running the statement again on a new connection would write the rest
    // of the work without its beginning, so the whole operation fails instead.
    dropLostHandle();
    m_transactionLost = true;
    ++m_transactionsLost;
    m_lostReason = reasonOf(error);
    throw DbError(lostTransactionMessage(m_lostReason), error.nativeErrorCode());
}

void Connection::raiseNotReestablished(const QString& reason, const QString& code)
{
    throw DbError(QStringLiteral("A conexão com o servidor de banco de dados foi perdida e não foi possível "
                                 "restabelecê-la.\nMotivo: %1")
                      .arg(reason),
                  code);
}

bool Connection::runOnce(QSqlQuery& query, const QString& sql, const std::function<void(QSqlQuery&)>& bind,
                         bool hasParams)
{
    query.setForwardOnly(true);
    if (!hasParams)
        return query.exec(sql);
    if (!query.prepare(sql))
        return false;
    bind(query);
    return query.exec();
}

QSqlQuery Connection::prepareAndRun(const QString& sql, const std::function<void(QSqlQuery&)>& bind, bool hasParams)
{
    QSqlError error;
    {
        QSqlQuery query(database());
        if (runOnce(query, sql, bind, hasParams))
            return query;
        error = query.lastError();
    }
    if (!isServerGone(error) || m_inAfterConnect)
        raise(error);
    if (m_transactionDepth > 0)
        raiseLostTransaction(error);

    // Outside a transaction nothing of the old session is pending: connect again (the
    // after-connect hook runs) and run the statement once more, when running it twice cannot
    // write twice: it never reached the server (gone before it was sent), or it only reads.
    // A change lost while the server was running it may have been done: the user checks.
    dropLostHandle();
    if (!neverReachedServer(error) && !isReadOnly(sql))
        throw DbError(QStringLiteral("A conexão com o servidor de banco de dados foi perdida durante a operação, e "
                                     "não há confirmação de que ela foi gravada. Confira os dados antes de repeti-la."
                                     "\nMotivo: %1")
                          .arg(reasonOf(error)),
                      error.nativeErrorCode());
    {
        QSqlQuery query(database());
        if (runOnce(query, sql, bind, hasParams))
            return query;
        error = query.lastError();
    }
    if (isServerGone(error)) {
        dropLostHandle();
        raiseNotReestablished(reasonOf(error), error.nativeErrorCode());
    }
    raise(error);
}

QSqlQuery Connection::run(const QString& sql, const QVariantList& params)
{
    return prepareAndRun(
        sql,
        [&params](QSqlQuery& q) {
            for (qsizetype i = 0; i < params.size(); ++i)
                q.bindValue(int(i), params.at(i));
        },
        !params.isEmpty());
}

QSqlQuery Connection::run(const QString& sql, const QVariantMap& params)
{
    return prepareAndRun(
        sql,
        [&params](QSqlQuery& q) {
            for (auto it = params.cbegin(); it != params.cend(); ++it)
                q.bindValue(it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key(), it.value());
        },
        !params.isEmpty());
}

qint64 Connection::execute(const QString& sql, const QVariantList& params)
{
    return run(sql, params).numRowsAffected();
}

qint64 Connection::execute(const QString& sql, const QVariantMap& params)
{
    return run(sql, params).numRowsAffected();
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params)
{
    QSqlQuery q = run(sql, params);
    if (q.next())
        return q.value(0);
    return {};
}

bool Connection::tryExecute(const QString& sql, const QVariantList& params) noexcept
{
    try {
        run(sql, params);
        return true;
    } catch (...) {
        return false;
    }
}

void Connection::beginTransaction()
{
    if (m_transactionDepth == 0) {
        QSqlDatabase db = database();
        if (!db.transaction()) {
            QSqlError error = db.lastError();
            if (!isServerGone(error) || m_inAfterConnect)
                raise(error);
            // Nothing was begun yet: a new connection may begin it.
            dropLostHandle();
            db = database();
            if (!db.transaction()) {
                error = db.lastError();
                if (!isServerGone(error))
                    raise(error);
                dropLostHandle();
                raiseNotReestablished(reasonOf(error), error.nativeErrorCode());
            }
        }
        m_transactionLost = false;
    }
    ++m_transactionDepth;
}

void Connection::commit()
{
    if (m_transactionDepth <= 0) {
        if (m_transactionLost) { // the transaction to commit went with the connection
            m_transactionLost = false;
            throw DbError(lostTransactionMessage(m_lostReason));
        }
        return;
    }
    if (--m_transactionDepth == 0) {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (!db.commit()) {
            const QSqlError error = db.lastError();
            if (isServerGone(error)) {
                // The server may have gone before or after it committed: say so, never "done".
                dropLostHandle();
                ++m_transactionsLost;
                m_lostReason = reasonOf(error);
                throw DbError(QStringLiteral("A conexão com o servidor de banco de dados foi perdida ao concluir a "
                                             "operação, e não há confirmação de que ela foi gravada. Confira os dados "
                                             "antes de repeti-la.\nMotivo: %1")
                                  .arg(m_lostReason),
                              error.nativeErrorCode());
            }
            db.rollback();
            raise(error);
        }
    }
}

void Connection::rollback() noexcept
{
    m_transactionLost = false;
    if (m_transactionDepth <= 0)
        return;
    m_transactionDepth = 0;
    if (isOpen()) {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (!db.rollback() && isServerGone(db.lastError()))
            dropLostHandle(); // the server undid it anyway; the next statement connects again
    }
}

Transaction::Transaction(Connection& connection)
    : m_connection(connection)
{
    m_connection.beginTransaction();
    m_lostBefore = m_connection.m_transactionsLost;
}

Transaction::~Transaction()
{
    if (!m_done)
        m_connection.rollback();
}

void Transaction::commit()
{
    m_done = true;
    if (m_connection.m_transactionsLost != m_lostBefore) {
        // Lost while this scope was open (and the error caught inside it): what came after
        // ran on another connection, without the beginning of this unit of work.
        m_connection.rollback();
        throw DbError(Connection::lostTransactionMessage(m_connection.m_lostReason));
    }
    m_connection.commit();
}

} // namespace lumaro
