#include "data/Connection.h"

#include <QSqlError>
#include <QSqlRecord>

namespace lumaro {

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
    QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_RECONNECT=1");
    if (!m_settings.socket.isEmpty())
        options += QStringLiteral(";UNIX_SOCKET=") + m_settings.socket;
    db.setConnectOptions(options);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db.setPassword(QString());
        raise(error);
    }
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
}

QSqlDatabase Connection::database()
{
    open();
    return QSqlDatabase::database(m_name, false);
}

void Connection::raise(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Erro desconhecido do banco de dados.");
    throw DbError(text, error.nativeErrorCode());
}

QSqlQuery Connection::prepareAndRun(const QString& sql, const std::function<void(QSqlQuery&)>& bind, bool hasParams)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    bool ok;
    if (hasParams) {
        if (!query.prepare(sql))
            raise(query.lastError());
        bind(query);
        ok = query.exec();
    } else {
        ok = query.exec(sql);
    }
    if (!ok)
        raise(query.lastError());
    return query;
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
        if (!db.transaction())
            raise(db.lastError());
    }
    ++m_transactionDepth;
}

void Connection::commit()
{
    if (m_transactionDepth <= 0)
        return;
    if (--m_transactionDepth == 0) {
        QSqlDatabase db = database();
        if (!db.commit()) {
            const QSqlError error = db.lastError();
            db.rollback();
            raise(error);
        }
    }
}

void Connection::rollback() noexcept
{
    if (m_transactionDepth <= 0)
        return;
    m_transactionDepth = 0;
    if (isOpen())
        QSqlDatabase::database(m_name, false).rollback();
}

Transaction::Transaction(Connection& connection)
    : m_connection(connection)
{
    m_connection.beginTransaction();
}

Transaction::~Transaction()
{
    if (!m_done)
        m_connection.rollback();
}

void Transaction::commit()
{
    m_done = true;
    m_connection.commit();
}

} // namespace lumaro
