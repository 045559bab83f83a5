/*
 * Runs SQL on one named Qt MySQL connection, opens it on demand and decides what happens when the
 * server is lost. Statements with "?" values mostly go through the client library and are kept
 * prepared by their text, while those without values or with ":name" go through QSqlQuery; both
 * paths pass through attempt(), which reconnects, reruns or throws DbError. The transaction depth,
 * the lost flags and the kept statements belong to one server session, so open(), close() and
 * dropLostHandle() reset them together. Transaction wraps begin and commit in a scope and notices
 * a session lost inside it.
 */
#include "data/Connection.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QTime>

#include <mysql.h>
#include <vector>

namespace lumaro {

namespace {

    // The server's own text comes first, then the driver's, then a fixed sentence, so a message
    // never ends with an empty reason.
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

// Shared by the statement that loses the transaction and by the later commits that find it gone,
// so the user reads the same text in each case.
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

// One prepared statement of the client library, owned by m_kept under its SQL text. It is valid
// only in the session that prepared it.
struct Connection::Kept
{
    MYSQL_STMT* statement = nullptr;
    MYSQL_RES* columns = nullptr; // the columns it returns, when it returns rows
    Kept() = default;
    // A copy would free both handles a second time.
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    ~Kept()
    {
        if (columns)
            mysql_free_result(columns);
        if (statement)
            mysql_stmt_close(statement);
    }
};

// The statements are closed first, while their session still exists.
Connection::~Connection()
{
    forgetStatements();
    if (QSqlDatabase::contains(m_name)) {
        {
            // This copy must be gone before removeDatabase(), which warns and leaves queries
            // unusable while a QSqlDatabase on the name is alive; hence the inner block.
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

// Nothing connects here: the old session is closed and the next statement opens one with the new
// settings.
void Connection::setSettings(const ConnectionSettings& settings)
{
    close();
    m_settings = settings;
}

// Tells what Qt believes, without asking the server. A session the server has dropped still counts
// as open until a statement fails and dropLostHandle() closes it.
bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

namespace {

    struct Server
    {
        QString host;
        int port = 3306;
    };

    // "host:port", "[v6]:port" or a bare host.
    Server parseServer(const QString& text)
    {
        Server s;
        QString t = text.trimmed();
        // "[::1]:3307" gives close = 4, so the host is the three characters "::1" and the rest,
        // ":3307", gives the port. Without a closing bracket the whole remainder is taken as the
        // host.
        if (t.startsWith(QLatin1Char('['))) {
            const qsizetype close = t.indexOf(QLatin1Char(']'));
            s.host = t.mid(1, close - 1);
            t = close >= 0 ? t.mid(close + 1) : QString();
            if (t.startsWith(QLatin1Char(':')))
                s.port = t.mid(1).toInt();
            return s;
        }
        const qsizetype colon = t.lastIndexOf(QLatin1Char(':'));
        // A port is split off only when there is exactly one colon: "db1:3307" gives db1 and 3307,
        // while a bare "fe80::1" has two and stays whole as the host.
        if (colon > 0 && t.indexOf(QLatin1Char(':')) == colon) {
            s.host = t.left(colon);
            s.port = t.mid(colon + 1).toInt();
        } else {
            s.host = t;
        }
        // toInt() gives 0 for text that is not a number, so "db1:" and "db1:x" both fall back to
        // 3306.
        if (s.port <= 0)
            s.port = 3306;
        return s;
    }

} // namespace

// With a list of servers this is the one last connected to, or the first before any connection;
// m_hostIndex moves only when open() succeeds. A socket means the local machine.
QString Connection::serverName() const
{
    if (!m_settings.hosts.isEmpty())
        return parseServer(m_settings.hosts.value(m_hostIndex)).host;
    return m_settings.socket.isEmpty() ? m_settings.host : QStringLiteral("localhost");
}

// The same choice as serverName(), but with the port as the settings spell it, or the path of the
// socket.
QString Connection::serverAddress() const
{
    if (!m_settings.hosts.isEmpty())
        return m_settings.hosts.value(m_hostIndex).trimmed();
    if (!m_settings.socket.isEmpty())
        return m_settings.socket;
    return QStringLiteral("%1:%2").arg(m_settings.host).arg(m_settings.port);
}

// Does nothing on an open connection, so callers may ask for it before each statement. On success
// the session starts with depth 0 and the after-connect hook has run; on failure DbError is
// thrown, with its own wording when a working session was lost before.
void Connection::open()
{
    if (isOpen())
        return;
    // After a loss or close() the name is still registered with Qt, and adding it again would
    // replace that connection, so the registered one is reused.
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
    if (!db.isValid())
        throw DbError(QStringLiteral("O driver MySQL do Qt não está disponível."));
    db.setDatabaseName(m_settings.database);
    db.setUserName(m_settings.user);
    db.setPassword(m_settings.password);
    // No MYSQL_OPT_RECONNECT: a silent reconnection would skip the after-connect hook and
    // carry on in the middle of what was a transaction; lost servers are handled here.
    // CLIENT_FOUND_ROWS: "affected rows" are the rows matched, so that an UPDATE by key that
    // sets the values the row already has still tells that the row is there.
    const QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;CLIENT_FOUND_ROWS");

    bool opened = false;
    QSqlError error;
    if (m_settings.hosts.isEmpty()) {
        // A local socket is used only when the host is "localhost".
        db.setHostName(m_settings.socket.isEmpty() ? m_settings.host : QStringLiteral("localhost"));
        db.setPort(m_settings.port);
        db.setConnectOptions(m_settings.socket.isEmpty() ? options : options + QStringLiteral(";UNIX_SOCKET=") + m_settings.socket);
        opened = db.open();
        if (!opened)
            error = db.lastError();
    } else {
        // The first server that answers; after a loss, the servers after the lost one first.
        const int n = int(m_settings.hosts.size());
        // With three servers and number 1 lost, start is 2 and the order is 2, 0, 1: the lost one
        // is tried last. On a first connection, or after close(), the order is 0, 1, 2.
        const int start = m_lostHandle ? (m_hostIndex + 1) % n : 0;
        QStringList reasons;
        for (int k = 0; k < n && !opened; ++k) {
            const int i = (start + k) % n;
            const Server server = parseServer(m_settings.hosts.at(i));
            db.setHostName(server.host);
            db.setPort(server.port);
            db.setConnectOptions(options);
            opened = db.open();
            if (opened) {
                m_hostIndex = i;
            } else {
                error = db.lastError();
                reasons << QStringLiteral("%1: %2").arg(m_settings.hosts.at(i).trimmed(), reasonOf(error));
            }
        }
        // reasonOf() prefers the database text, so putting the joined reasons there shows the user
        // why each server failed. Type and code are those of the last server tried, and
        // isServerGone() works from that code.
        if (!opened && n > 1)
            error = QSqlError(error.driverText(), reasons.join(QStringLiteral("; ")), error.type(), error.nativeErrorCode());
    }
    if (!opened) {
        // The Qt object keeps no password after a failure; the next open() sets it again from the
        // settings.
        db.setPassword(QString());
        // m_lostHandle stays true here, so the next attempt again begins after the lost server.
        if (m_lostHandle)
            raiseNotReestablished(reasonOf(error), error.nativeErrorCode());
        raise(error);
    }
    // Cleared before the hook runs, because the hook's own statements must see a fresh session
    // without a transaction.
    m_lostHandle = false;
    m_transactionDepth = 0;
    // The flag is up while the hook runs, so that attempt() and beginTransaction() report a server
    // lost there instead of reconnecting, which would start the hook again from inside itself.
    if (m_afterConnect && !m_inAfterConnect) {
        m_inAfterConnect = true;
        try {
            m_afterConnect(*this);
        } catch (...) {
            // Without this reset a failed hook would leave reconnection switched off and later
            // connections without their hook.
            m_inAfterConnect = false;
            throw;
        }
        m_inAfterConnect = false;
    }
}

// A deliberate close, unlike dropLostHandle(): it also clears the marks of a loss, so the next
// open() starts with the first server and an outstanding lost transaction is forgotten.
void Connection::close()
{
    forgetStatements();
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    m_transactionDepth = 0;
    m_lostHandle = false;
    m_transactionLost = false;
}

// The way to reach a usable handle: it opens the connection when needed, which may throw. Code
// that must stay in the current session, such as commit(), asks Qt for the handle directly
// instead.
QSqlDatabase Connection::database()
{
    open();
    return QSqlDatabase::database(m_name, false);
}

// Turns a Qt error into DbError and does not return. The native code travels with it, so callers
// can tell cases apart.
void Connection::raise(const QSqlError& error)
{
    // A deadlock, or on a cluster another node's transaction certified first on the same rows:
    // the server undid the whole transaction.
    if (error.nativeErrorCode() == QLatin1String("1213"))
        throw DbError(QStringLiteral("Outro terminal gravou os mesmos dados ao mesmo tempo, e esta operação foi desfeita "
                                     "por inteiro: nada dela foi gravado. Confira os dados e repita, se ainda for o caso."
                                     "\nMotivo: %1")
                          .arg(reasonOf(error)),
            error.nativeErrorCode());
    throw DbError(reasonOf(error), error.nativeErrorCode());
}

// Decides whether an error means the session is gone rather than the statement refused. An error
// without a numeric code, such as those made in this class for a wrong number of values, counts as
// a refusal.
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

// The narrower test: these codes mean the statement was not delivered, so a change may be sent
// again. 2013 is left out because the server may already have been running it.
bool Connection::neverReachedServer(const QSqlError& error)
{
    const int code = error.nativeErrorCode().toInt();
    return code == 2002 || code == 2003 || code == 2006;
}

// Looks only at the first word. A query opening with "with" or a bracket is not recognised and is
// treated as a change, which costs a rerun after a loss but cannot write twice.
bool Connection::isReadOnly(const QString& sql)
{
    const QString head = sql.trimmed().left(8).toLower();
    return head.startsWith(QLatin1String("select")) || head.startsWith(QLatin1String("show"));
}

void Connection::forgetStatements() noexcept
{
    // Before the connection closes: the statements belong to its session.
    m_kept.clear();
}

// Closes the client's side of a dead session and remembers the loss for open(). m_transactionLost
// is left alone, because the commit that follows still has to report it.
void Connection::dropLostHandle() noexcept
{
    forgetStatements();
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
    // Two marks with different lives: the flag is cleared by the next rollback, commit or begin,
    // while the counter only grows, so a Transaction scope can notice the loss even after the flag
    // is gone.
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

// One run through Qt. False leaves the error in the query, whether the prepare or the execution
// failed.
bool Connection::runOnce(QSqlQuery& query, const QString& sql, const std::function<void(QSqlQuery&)>& bind,
                         bool hasParams)
{
    // Must be set before the statement runs. The rows can then be read only once, from first to
    // last.
    query.setForwardOnly(true);
    // Without values the text goes to the server as it stands, with no prepare step, and bind is
    // not called.
    if (!hasParams) {
        log(sql);
        return query.exec(sql);
    }
    if (!query.prepare(sql))
        return false;
    bind(query);
    // The test avoids building the list of bound values when nobody is logging.
    if (m_log)
        log(sql, query.boundValues());
    return query.exec();
}

// The one place where a lost server is handled for statements. `once` returns true when done or
// fills the error, and it may be called twice, so it must fetch the connection anew and overwrite
// whatever its first run left. When this returns, one run has succeeded; otherwise DbError has
// been thrown.
void Connection::attempt(const QString& sql, const std::function<bool(QSqlError&)>& once)
{
    QSqlError error;
    if (once(error))
        return;
    if (!isServerGone(error) || m_inAfterConnect)
        raise(error);
    // Checked before any reconnection: even a plain select must not be rerun here, since it would
    // read outside the transaction it belongs to.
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
    // `once` asks for database(), and that opens the new connection. When no server answers,
    // open() throws from inside this call.
    if (once(error))
        return;
    if (isServerGone(error)) {
        dropLostHandle();
        raiseNotReestablished(reasonOf(error), error.nativeErrorCode());
    }
    raise(error);
}

// The Qt path, used by both forms of run(). The query comes back already executed and standing
// before its first row.
QSqlQuery Connection::prepareAndRun(const QString& sql, const std::function<void(QSqlQuery&)>& bind, bool hasParams)
{
    std::optional<QSqlQuery> result;
    attempt(sql, [&](QSqlError& error) {
        // Built inside the lambda so that a second run gets a query on the new connection, not on
        // the closed one.
        QSqlQuery query(database());
        if (runOnce(query, sql, bind, hasParams)) {
            result = query;
            return true;
        }
        error = query.lastError();
        return false;
    });
    // Has a value here: attempt() returns only after the lambda gave true, which it does just
    // after setting it.
    return *result;
}

namespace {

    // In Qt 6 QVariant::isNull() does not ask the object it holds, so null texts and invalid dates
    // are looked for by type. An invalid QDate is thus sent as NULL, while an empty but not null
    // text is sent as an empty text.
    bool isNullValue(const QVariant& value)
    {
        if (!value.isValid() || value.isNull())
            return true;
        switch (value.metaType().id()) {
        case QMetaType::QString:
            return value.toString().isNull();
        case QMetaType::QByteArray:
            return value.toByteArray().isNull();
        case QMetaType::QDate:
            return !value.toDate().isValid();
        case QMetaType::QTime:
            return !value.toTime().isValid();
        case QMetaType::QDateTime:
            return !value.toDateTime().isValid();
        default:
            return false;
        }
    }

    // Must be called before the statement is closed, because the text and the code are read from
    // its handle.
    QSqlError statementError(MYSQL_STMT* statement, const char* what)
    {
        return QSqlError(QString::fromUtf8(what), QString::fromUtf8(mysql_stmt_error(statement)),
            QSqlError::StatementError, QString::number(mysql_stmt_errno(statement)));
    }

    // The values of one run, in the client library's form. Dates and times go as the wall clock
    // they show: a date and time typed here is the one read back at any terminal.
    class Binding
    {
    public:
        // The vectors get their full size here and do not grow later: each MYSQL_BIND holds
        // addresses of their elements, which a reallocation would leave dangling. For the same
        // reason the object must outlive the execution.
        explicit Binding(const QVariantList& values)
            : m_binds(size_t(values.size()))
            , m_nulls(size_t(values.size()))
            , m_numbers(size_t(values.size()))
            , m_times(size_t(values.size()))
            , m_texts(size_t(values.size()))
        {
            for (size_t i = 0; i < size_t(values.size()); ++i)
                bind(i, values.at(qsizetype(i)));
        }
        MYSQL_BIND* data() { return m_binds.data(); }

    private:
        // Storage for one numeric value; the buffer type set beside it tells the library which
        // member to read.
        union Number
        {
            signed char tiny;
            qint32 int32;
            qint64 int64;
            double real;
        };

        void bind(size_t i, const QVariant& value)
        {
            MYSQL_BIND& b = m_binds[i];
            m_nulls[i] = isNullValue(value);
            b.is_null = &m_nulls[i];
            if (m_nulls[i]) {
                b.buffer_type = MYSQL_TYPE_NULL;
                return;
            }
            Number& n = m_numbers[i];
            MYSQL_TIME& t = m_times[i];
            switch (value.metaType().id()) {
            case QMetaType::Bool:
                n.tiny = value.toBool() ? 1 : 0;
                b.buffer_type = MYSQL_TYPE_TINY;
                b.buffer = &n.tiny;
                return;
            case QMetaType::Int:
            case QMetaType::Short:
            case QMetaType::UShort:
                n.int32 = value.toInt();
                b.buffer_type = MYSQL_TYPE_LONG;
                b.buffer = &n.int32;
                return;
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Long:
                // A 32-bit unsigned value goes here as well, since 4294967295 does not fit the
                // signed 32-bit form but fits this one.
                n.int64 = value.toLongLong();
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &n.int64;
                return;
            case QMetaType::ULongLong:
            case QMetaType::ULong:
                // The cast keeps the 64 bits, and is_unsigned below makes the server read them as
                // the large positive number again.
                n.int64 = qint64(value.toULongLong());
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &n.int64;
                b.is_unsigned = true;
                return;
            case QMetaType::Double:
            case QMetaType::Float:
                n.real = value.toDouble();
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &n.real;
                return;
            case QMetaType::QDate:
            case QMetaType::QTime:
            case QMetaType::QDateTime: {
                const int type = value.metaType().id();
                const QDate date = type == QMetaType::QDate ? value.toDate()
                    : type == QMetaType::QDateTime          ? value.toDateTime().date()
                                                            : QDate();
                const QTime time = type == QMetaType::QTime ? value.toTime()
                    : type == QMetaType::QDateTime          ? value.toDateTime().time()
                                                            : QTime();
                // Zeroed first, so a date goes with hour 0 and a time with no date parts, and
                // nothing from uninitialised memory is sent.
                t = MYSQL_TIME{};
                if (date.isValid()) {
                    t.year = unsigned(date.year());
                    t.month = unsigned(date.month());
                    t.day = unsigned(date.day());
                }
                if (time.isValid()) {
                    t.hour = unsigned(time.hour());
                    t.minute = unsigned(time.minute());
                    t.second = unsigned(time.second());
                    // second_part counts microseconds: 250 ms becomes 250000.
                    t.second_part = (unsigned long)(time.msec()) * 1000;
                }
                b.buffer_type = type == QMetaType::QDate ? MYSQL_TYPE_DATE
                    : type == QMetaType::QTime           ? MYSQL_TYPE_TIME
                                                         : MYSQL_TYPE_DATETIME;
                t.time_type = type == QMetaType::QDate ? MYSQL_TIMESTAMP_DATE
                    : type == QMetaType::QTime         ? MYSQL_TIMESTAMP_TIME
                                                       : MYSQL_TIMESTAMP_DATETIME;
                b.buffer = &t;
                b.buffer_length = sizeof(MYSQL_TIME);
                return;
            }
            case QMetaType::QByteArray:
                m_texts[i] = value.toByteArray();
                b.buffer_type = MYSQL_TYPE_BLOB;
                break;
            default:
                // Types without a case of their own go as their text in UTF-8, and the server
                // converts them to the column's type.
                m_texts[i] = value.toString().toUtf8();
                b.buffer_type = MYSQL_TYPE_STRING;
                break;
            }
            // The address points into m_texts, not into the caller's value, so the bytes stay in
            // place until the binding is destroyed.
            b.buffer = m_texts[i].data();
            b.buffer_length = (unsigned long)(m_texts[i].size());
        }

        std::vector<MYSQL_BIND> m_binds;
        std::vector<my_bool> m_nulls;
        std::vector<Number> m_numbers;
        std::vector<MYSQL_TIME> m_times;
        std::vector<QByteArray> m_texts;
    };

    // ":name" placeholders are the Qt driver's (it turns them into "?"); the client library
    // knows only "?", so a statement written with names goes through Qt.
    bool hasNamedPlaceholder(const QString& sql)
    {
        // Holds the quote character that opened the current literal, or null outside one. "where
        // id = :id" gives true; "select ':id'", "12:30" and "a::b" give false.
        QChar quote;
        for (qsizetype i = 0; i < sql.size(); ++i) {
            const QChar c = sql.at(i);
            if (!quote.isNull()) {
                // A doubled quote inside a literal closes it and opens it again at once, which
                // gives the same answer as skipping it.
                if (c == quote)
                    quote = QChar();
                else if (c == QLatin1Char('\\'))
                    ++i;
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
                quote = c;
            } else if (c == QLatin1Char(':') && i + 1 < sql.size()
                && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))
                && (i == 0 || sql.at(i - 1) != QLatin1Char(':'))) {
                return true;
            }
        }
        return false;
    }

    // Chooses the Qt type for a result column. RowFetcher picks both the buffer and the conversion
    // from this answer, so a type added here needs a matching case there, or it is read as text.
    QMetaType columnType(const MYSQL_FIELD& field)
    {
        const bool isUnsigned = field.flags & UNSIGNED_FLAG;
        switch (field.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_YEAR:
            return QMetaType(isUnsigned ? QMetaType::UInt : QMetaType::Int);
        case MYSQL_TYPE_LONGLONG:
            return QMetaType(isUnsigned ? QMetaType::ULongLong : QMetaType::LongLong);
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return QMetaType(QMetaType::Double);
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return QMetaType(QMetaType::QDate);
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
            return QMetaType(QMetaType::QDateTime);
        case MYSQL_TYPE_TIME: // may pass 24 hours: text, as the Qt driver gives it
            return QMetaType(QMetaType::QString);
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_BIT:
        case MYSQL_TYPE_GEOMETRY:
            // Character set 63 is MySQL's binary one. A TEXT column arrives with the same type
            // codes as a BLOB, and this number tells them apart.
            return QMetaType(field.charsetnr == 63 ? QMetaType::QByteArray : QMetaType::QString);
        default:
            return QMetaType(field.charsetnr == 63 && (field.flags & BINARY_FLAG) ? QMetaType::QByteArray
                                                                                  : QMetaType::QString);
        }
    }

    // Reads the current row of an executed statement into values of the types the Qt driver
    // gives the same columns.
    // Reads the rows of an executed statement one at a time into values: the result columns are
    // bound once, each fetch fills the same buffers.
    class RowFetcher
    {
    public:
        // End and Failed are kept apart so that a stream broken halfway is not mistaken for a
        // complete one.
        enum Outcome { Row, End, Failed };

        // Sets up one buffer per column. As in Binding, the vectors are sized once because the
        // library keeps the addresses of their elements. The statement and the column list stay
        // the caller's and must outlive this object.
        RowFetcher(MYSQL_STMT* statement, MYSQL_RES* columns)
            : m_statement(statement)
            , m_count(mysql_num_fields(columns))
            , m_binds(m_count)
            , m_nulls(m_count)
            , m_lengths(m_count)
            , m_integers(m_count)
            , m_reals(m_count)
            , m_times(m_count)
            , m_types(m_count)
        {
            const MYSQL_FIELD* fields = mysql_fetch_fields(columns);
            for (unsigned i = 0; i < m_count; ++i) {
                MYSQL_BIND& b = m_binds[i];
                b.is_null = &m_nulls[i];
                b.length = &m_lengths[i];
                m_types[i] = columnType(fields[i]);
                switch (m_types[i].id()) {
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                    // Integers of any width are received in 64 bits and narrowed in fetch(), so
                    // one kind of buffer serves them all.
                    b.buffer_type = MYSQL_TYPE_LONGLONG;
                    b.buffer = &m_integers[i];
                    b.is_unsigned = m_types[i].id() == QMetaType::UInt || m_types[i].id() == QMetaType::ULongLong;
                    break;
                case QMetaType::Double:
                    b.buffer_type = MYSQL_TYPE_DOUBLE;
                    b.buffer = &m_reals[i];
                    break;
                case QMetaType::QDate:
                case QMetaType::QDateTime:
                    b.buffer_type = m_types[i].id() == QMetaType::QDate ? MYSQL_TYPE_DATE : MYSQL_TYPE_DATETIME;
                    b.buffer = &m_times[i];
                    b.buffer_length = sizeof(MYSQL_TIME);
                    break;
                default: // text and bytes: the length first, then the column itself
                    // The buffer has length 0, so the library only reports the real length in
                    // m_lengths; fetch() then makes room of exactly that size. Long columns need
                    // no guessed maximum.
                    b.buffer_type = MYSQL_TYPE_BLOB;
                    break;
                }
            }
            // A constructor cannot return the failure, so it is remembered and the first fetch()
            // gives Failed.
            m_bound = mysql_stmt_bind_result(statement, m_binds.data()) == 0;
        }

        // Moves to the next row and converts it. The row is cleared only when there is one, so at
        // the end or after a failed fetch the caller's list still holds its former content.
        Outcome fetch(QVariantList& row)
        {
            if (!m_bound)
                return Failed;
            const int fetched = mysql_stmt_fetch(m_statement);
            // 1 is the library's error value. MYSQL_DATA_TRUNCATED is another value and passes on
            // purpose: the zero-length text buffers cause it on ordinary rows.
            if (fetched == 1)
                return Failed;
            if (fetched == MYSQL_NO_DATA)
                return End;
            row.clear();
            row.reserve(m_count);
            for (unsigned i = 0; i < m_count; ++i) {
                if (m_nulls[i]) {
                    // A null that still carries the column's type, so the receiver can ask for the
                    // type even without a value.
                    row << QVariant(m_types[i]);
                    continue;
                }
                const MYSQL_TIME& t = m_times[i];
                switch (m_types[i].id()) {
                case QMetaType::Int:
                    row << QVariant(int(m_integers[i]));
                    break;
                case QMetaType::UInt:
                    row << QVariant(uint(m_integers[i]));
                    break;
                case QMetaType::LongLong:
                    row << QVariant(qlonglong(m_integers[i]));
                    break;
                case QMetaType::ULongLong:
                    row << QVariant(qulonglong(m_integers[i]));
                    break;
                case QMetaType::Double:
                    row << QVariant(m_reals[i]);
                    break;
                case QMetaType::QDate:
                    row << QVariant(QDate(int(t.year), int(t.month), int(t.day)));
                    break;
                case QMetaType::QDateTime:
                    row << QVariant(QDateTime(QDate(int(t.year), int(t.month), int(t.day)),
                        QTime(int(t.hour), int(t.minute), int(t.second), int(t.second_part / 1000))));
                    break;
                default: {
                    // An empty text skips the second fetch and yields an empty value that is not
                    // null, distinct from the NULL handled above.
                    QByteArray bytes(qsizetype(m_lengths[i]), Qt::Uninitialized);
                    if (m_lengths[i] > 0) {
                        MYSQL_BIND whole {};
                        whole.buffer_type = MYSQL_TYPE_BLOB;
                        whole.buffer = bytes.data();
                        whole.buffer_length = m_lengths[i];
                        if (mysql_stmt_fetch_column(m_statement, &whole, i, 0))
                            return Failed;
                    }
                    if (m_types[i].id() == QMetaType::QByteArray)
                        row << QVariant(bytes);
                    else
                        row << QVariant(QString::fromUtf8(bytes));
                    break;
                }
                }
            }
            return Row;
        }

    private:
        MYSQL_STMT* m_statement;
        unsigned m_count;
        std::vector<MYSQL_BIND> m_binds;
        std::vector<my_bool> m_nulls;
        std::vector<unsigned long> m_lengths;
        std::vector<qint64> m_integers;
        std::vector<double> m_reals;
        std::vector<MYSQL_TIME> m_times;
        std::vector<QMetaType> m_types;
        bool m_bound = false;
    };

    // Each call binds fresh buffers and fetches the next row, so calling it repeatedly walks
    // through the stored result. The end of the rows gives false just like a failure, which is why
    // runKept() calls it no more often than there are rows.
    bool readRow(MYSQL_STMT* statement, MYSQL_RES* columns, QVariantList& row)
    {
        return RowFetcher(statement, columns).fetch(row) == RowFetcher::Row;
    }

    // The client library's own connection under the Qt driver, or null (another driver).
    MYSQL* clientHandle(const QSqlDatabase& db)
    {
        // The variant holds a pointer to the connection, and its type name depends on how the
        // client library declares the struct; any other name means the cast below would not be
        // valid.
        const QVariant handle = db.driver()->handle();
        // The driver's handle is the client library's own connection (named after its struct).
        const bool isMysql = qstrcmp(handle.typeName(), "MYSQL*") == 0 || qstrcmp(handle.typeName(), "st_mysql*") == 0;
        return isMysql ? *static_cast<MYSQL* const*>(handle.constData()) : nullptr;
    }

} // namespace

// One run of a kept statement for attempt(): it finds or prepares the statement, binds, executes
// and reads. False means the error is filled.
bool Connection::runKept(
    const QString& sql, const QVariantList& params, Rows read, KeptResult& result, QSqlError& error)
{
    // Comes before the lookup in m_kept: if it has to reconnect after a loss, the old session's
    // statements have been dropped already.
    QSqlDatabase db = database();
    MYSQL* mysql = clientHandle(db);
    if (!mysql) {
        error = QSqlError(QStringLiteral("O driver MySQL do Qt não está disponível."), QString(),
            QSqlError::ConnectionError);
        return false;
    }
    auto kept = m_kept.find(sql);
    if (kept == m_kept.end()) {
        // Held here until it is prepared, so a statement the server refuses is closed on return
        // and does not enter m_kept.
        auto statement = std::make_unique<Kept>();
        statement->statement = mysql_stmt_init(mysql);
        if (!statement->statement) {
            error = QSqlError(QStringLiteral("Sem memória para preparar o comando."), QString(),
                QSqlError::StatementError);
            return false;
        }
        const QByteArray text = sql.toUtf8();
        if (mysql_stmt_prepare(statement->statement, text.constData(), (unsigned long)(text.size())) != 0) {
            error = statementError(statement->statement, "Unable to prepare statement");
            return false;
        }
        constexpr size_t kMaxKept = 200;
        // A simple bound on the server's memory: when 200 are kept, the whole set is closed and
        // filled anew as statements return. The new one is not in the map yet and survives.
        if (m_kept.size() >= kMaxKept)
            m_kept.clear();
        kept = m_kept.emplace(sql, std::move(statement)).first;
    }
    MYSQL_STMT* statement = kept->second->statement;
    // The library reads one bind for each placeholder without knowing the array's length, so too
    // few values would make it read past the end.
    if (mysql_stmt_param_count(statement) != (unsigned long)(params.size())) {
        error = QSqlError(QStringLiteral("O comando espera %1 valores e recebeu %2.")
                              .arg(mysql_stmt_param_count(statement))
                              .arg(params.size()),
            QString(), QSqlError::StatementError);
        return false;
    }
    log(sql, params);
    Binding binding(params);
    if (!params.isEmpty() && mysql_stmt_bind_param(statement, binding.data())) {
        error = statementError(statement, "Unable to bind value");
        return false;
    }
    // The error is copied out before erase(), because erasing closes the statement it is read
    // from.
    if (mysql_stmt_execute(statement) != 0) {
        error = statementError(statement, "Unable to execute statement");
        // A refusal may come in the middle of the rows a statement returns (an "insert ...
        // returning" whose third row a trigger refuses): the statement is not trusted again.
        m_kept.erase(kept);
        return false;
    }
    // With CLIENT_FOUND_ROWS an UPDATE counts the rows it matched, even when their values did not
    // change.
    result.affected = qint64(mysql_stmt_affected_rows(statement));
    result.key = mysql_stmt_insert_id(statement);
    // The result object is shared by both runs attempt() may make, so nothing of an earlier run
    // may remain.
    result.row.reset();
    result.rows.clear();
    // No result columns: an insert, update or the like, with nothing to read or free.
    if (mysql_stmt_field_count(statement) == 0)
        return true;
    // Every row is read (and those not asked for dropped) so that the session is free again.
    bool ok = mysql_stmt_store_result(statement) == 0;
    if (ok && read != Rows::None) {
        Kept& k = *kept->second;
        // The description of the columns is fetched on the first read and kept with the statement
        // for the following runs.
        if (!k.columns)
            k.columns = mysql_stmt_result_metadata(statement);
        const quint64 count = mysql_stmt_num_rows(statement);
        // For First, a result of 0 rows gives 0 and one of 50 gives 1; the empty case is a success
        // that leaves result.row unset.
        const quint64 wanted = read == Rows::First ? std::min<quint64>(count, 1) : count;
        if (!k.columns)
            ok = false;
        for (quint64 i = 0; ok && i < wanted; ++i) {
            QVariantList row;
            ok = readRow(statement, k.columns, row);
            if (!ok)
                break;
            if (read == Rows::First)
                result.row = std::move(row);
            else
                result.rows << std::move(row);
        }
    }
    if (!ok) {
        error = statementError(statement, "Unable to fetch row");
        m_kept.erase(kept);
        return false;
    }
    // Gives back the stored rows but keeps the statement prepared for its next run.
    mysql_stmt_free_result(statement);
    return true;
}

// Runs a kept statement under the rules of attempt() and returns what the successful run left.
Connection::KeptResult Connection::executeKept(const QString& sql, const QVariantList& params, Rows read)
{
    KeptResult result;
    attempt(sql, [&](QSqlError& error) { return runKept(sql, params, read, result, error); });
    return result;
}

// Hands the rows to `each` one at a time without holding the whole result in memory. `names` is
// filled before the first call. Until the last row is read the session is busy, so `each` must not
// run statements on this same connection. An exception from `each` ends the reading and goes on to
// the caller.
void Connection::forEachRow(const QString& sql, const QVariantList& params, QStringList& names,
    const std::function<void(const QVariantList& row)>& each)
{
    // A statement of its own (not kept: it is left half read when `each` fails), closed on the way out.
    struct Streamed
    {
        MYSQL_STMT* statement = nullptr;
        MYSQL_RES* columns = nullptr;
        ~Streamed() { release(); }
        // May be called repeatedly, since the pointers are cleared at the end; the destructor
        // calls it again after an explicit release.
        void release()
        {
            if (columns)
                mysql_free_result(columns);
            if (statement)
                mysql_stmt_close(statement); // reads and drops what the server still sends
            columns = nullptr;
            statement = nullptr;
        }
    } streamed;

    attempt(sql, [&](QSqlError& error) {
        // On a second run the handles of the failed first one would otherwise be overwritten and
        // leak.
        streamed.release();
        MYSQL* mysql = clientHandle(database());
        if (!mysql) {
            error = QSqlError(
                QStringLiteral("O driver MySQL do Qt não está disponível."), QString(), QSqlError::ConnectionError);
            return false;
        }
        streamed.statement = mysql_stmt_init(mysql);
        if (!streamed.statement) {
            error = QSqlError(
                QStringLiteral("Sem memória para preparar o comando."), QString(), QSqlError::StatementError);
            return false;
        }
        const QByteArray text = sql.toUtf8();
        if (mysql_stmt_prepare(streamed.statement, text.constData(), (unsigned long)(text.size())) != 0) {
            error = statementError(streamed.statement, "Unable to prepare statement");
            return false;
        }
        if (mysql_stmt_param_count(streamed.statement) != (unsigned long)(params.size())) {
            error = QSqlError(QStringLiteral("O comando espera %1 valores e recebeu %2.")
                                  .arg(mysql_stmt_param_count(streamed.statement))
                                  .arg(params.size()),
                QString(), QSqlError::StatementError);
            return false;
        }
        log(sql, params);
        Binding binding(params);
        if (!params.isEmpty() && mysql_stmt_bind_param(streamed.statement, binding.data())) {
            error = statementError(streamed.statement, "Unable to bind value");
            return false;
        }
        // No mysql_stmt_store_result: the rows stay with the server until each is fetched.
        if (mysql_stmt_execute(streamed.statement) != 0) {
            error = statementError(streamed.statement, "Unable to execute statement");
            return false;
        }
        // Null when the statement returns no columns. By then it has been executed, so a change
        // passed here by mistake is reported after it was done.
        streamed.columns = mysql_stmt_result_metadata(streamed.statement);
        if (!streamed.columns) {
            error = QSqlError(QStringLiteral("O comando não devolve linhas."), QString(), QSqlError::StatementError);
            return false;
        }
        // Only starting the statement is covered by attempt(). Once rows have been handed to
        // `each`, a rerun would hand them over twice, so a loss further down is raised instead.
        return true;
    });

    names.clear();
    const unsigned count = mysql_num_fields(streamed.columns);
    const MYSQL_FIELD* fields = mysql_fetch_fields(streamed.columns);
    for (unsigned i = 0; i < count; ++i)
        names << QString::fromUtf8(fields[i].name, qsizetype(fields[i].name_length));
    // Declared after `streamed`, so it is destroyed first and does not outlive the handles it
    // uses.
    RowFetcher fetcher(streamed.statement, streamed.columns);
    QVariantList row;
    for (;;) {
        const RowFetcher::Outcome outcome = fetcher.fetch(row);
        if (outcome == RowFetcher::End)
            break;
        if (outcome == RowFetcher::Failed) {
            const QSqlError error = statementError(streamed.statement, "Unable to fetch row");
            if (isServerGone(error)) {
                // The statement is closed before the connection under it is.
                streamed.release();
                if (m_transactionDepth > 0)
                    raiseLostTransaction(error);
                dropLostHandle();
            }
            raise(error);
        }
        // `row` is reused for the next fetch, so `each` must copy what it wants to keep.
        each(row);
    }
}

namespace {
    // What the Qt driver is given for a value. It sends a date and time converted to UTC; here
    // one goes as the wall clock it shows, like the kept statements send it.
    QVariant forDriver(const QVariant& value)
    {
        // An invalid date and time is passed on as it is, without being turned into text.
        if (value.metaType().id() == QMetaType::QDateTime && value.toDateTime().isValid())
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return value;
    }
} // namespace

// Values are bound by position, the first at 0. The returned query holds its result open, so it
// should be read or dropped before the connection moves on.
QSqlQuery Connection::run(const QString& sql, const QVariantList& params)
{
    return prepareAndRun(
        sql,
        [&params](QSqlQuery& q) {
            for (qsizetype i = 0; i < params.size(); ++i)
                q.bindValue(int(i), forDriver(params.at(i)));
        },
        !params.isEmpty());
}

QSqlQuery Connection::run(const QString& sql, const QVariantMap& params)
{
    return prepareAndRun(
        sql,
        [&params](QSqlQuery& q) {
            // Both "id" and ":id" are accepted as keys and bind the placeholder :id.
            for (auto it = params.cbegin(); it != params.cend(); ++it)
                q.bindValue(it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key(),
                    forDriver(it.value()));
        },
        !params.isEmpty());
}


// Gives the number of affected rows. Statements with "?" values take the kept path; without values
// there is nothing to gain from keeping them, and names are understood only by Qt.
qint64 Connection::execute(const QString& sql, const QVariantList& params)
{
    if (params.isEmpty() || hasNamedPlaceholder(sql))
        return run(sql, params).numRowsAffected();
    return executeKept(sql, params, Rows::None).affected;
}

qint64 Connection::execute(const QString& sql, const QVariantMap& params)
{
    return run(sql, params).numRowsAffected();
}

// Gives the key the server generated for the new row.
QVariant Connection::insert(const QString& sql, const QVariantList& params)
{
    if (params.isEmpty() || hasNamedPlaceholder(sql))
        return run(sql, params).lastInsertId();
    const quint64 key = executeKept(sql, params, Rows::None).key;
    // The library reports 0 when no key was generated, and that becomes a null value here.
    return key ? QVariant(qlonglong(key)) : QVariant();
}

// The most characters a text column holds, or 0 when the column is unknown or has no such length.
// Table and column names are compared in lower case.
int Connection::textColumnSize(const QString& table, const QString& column)
{
    const QString t = table.toLower();
    auto it = m_textSizes.constFind(t);
    // The first question about a table reads the sizes of its text columns at once, and later ones
    // are answered from memory. A table without any is remembered too, with an empty list.
    if (it == m_textSizes.constEnd()) {
        QHash<QString, int> sizes;
        QSqlQuery q = run(QStringLiteral("select lower(column_name), character_maximum_length "
                                         "from information_schema.columns where table_schema = database() "
                                         "and lower(table_name) = ? and character_maximum_length is not null"),
            { t });
        // LONGTEXT reports 4294967295, which does not fit an int, so it is cut to INT_MAX.
        while (q.next())
            sizes.insert(q.value(0).toString(), int(std::min<qint64>(q.value(1).toLongLong(), INT_MAX)));
        it = m_textSizes.insert(t, sizes);
    }
    return it->value(column.toLower(), 0);
}

// The first column of the first row. A null answer may mean no row or a NULL in it; firstRow()
// tells the two apart.
QVariant Connection::scalar(const QString& sql, const QVariantList& params)
{
    if (params.isEmpty() || hasNamedPlaceholder(sql)) {
        QSqlQuery q = run(sql, params);
        return q.next() ? q.value(0) : QVariant();
    }
    const std::optional<QVariantList> row = executeKept(sql, params, Rows::First).row;
    return row && !row->isEmpty() ? row->first() : QVariant();
}

// No value means no row, while a row of NULLs comes back as a list of null values.
std::optional<QVariantList> Connection::firstRow(const QString& sql, const QVariantList& params)
{
    if (params.isEmpty() || hasNamedPlaceholder(sql)) {
        QSqlQuery q = run(sql, params);
        if (!q.next())
            return std::nullopt;
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        return row;
    }
    return executeKept(sql, params, Rows::First).row;
}

// The first column of each row, in the server's order; NULLs keep their place, so the size equals
// the number of rows.
QVariantList Connection::column(const QString& sql, const QVariantList& params)
{
    QVariantList values;
    if (params.isEmpty() || hasNamedPlaceholder(sql)) {
        QSqlQuery q = run(sql, params);
        while (q.next())
            values << q.value(0);
        return values;
    }
    const QList<QVariantList> rows = executeKept(sql, params, Rows::Every).rows;
    values.reserve(rows.size());
    for (const QVariantList& row : rows)
        values << (row.isEmpty() ? QVariant() : row.first());
    return values;
}

// For statements whose failure does not matter. A transaction lost here is not hidden, though: the
// marks set by raiseLostTransaction() remain and the commit reports it.
bool Connection::tryExecute(const QString& sql, const QVariantList& params) noexcept
{
    try {
        run(sql, params);
        return true;
    } catch (...) {
        return false;
    }
}

// Calls may nest: only the outermost one talks to the server, and the inner ones just raise the
// depth. The depth rises last, so a failed begin leaves it at 0.
void Connection::beginTransaction()
{
    if (m_transactionDepth == 0) {
        QSqlDatabase db = database();
        log(QStringLiteral("START TRANSACTION"));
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
        // A new unit of work starts, so a loss reported for an earlier one must not fail its
        // commit.
        m_transactionLost = false;
    }
    ++m_transactionDepth;
}

// With two nested begins, the first commit takes the depth from 2 to 1 and sends nothing; the
// second takes it to 0 and sends COMMIT.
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
        // Not database(), which could open a new session, and there would be nothing to commit in
        // that one.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        log(QStringLiteral("COMMIT"));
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
            // The depth is already 0, so a later rollback() would do nothing; the refused
            // transaction is ended here.
            db.rollback();
            raise(error);
        }
    }
}

// Undoes the whole transaction at whatever depth it is called, since there are no savepoints.
// Without a transaction it only clears the mark of a lost one.
void Connection::rollback() noexcept
{
    m_transactionLost = false;
    if (m_transactionDepth <= 0)
        return;
    m_transactionDepth = 0;
    if (isOpen()) {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        log(QStringLiteral("ROLLBACK"));
        if (!db.rollback() && isServerGone(db.lastError()))
            dropLostHandle(); // the server undid it anyway; the next statement connects again
    }
}

// Opens a unit of work that is undone at the end of the scope unless commit() was called. The
// connection must outlive it.
Transaction::Transaction(Connection& connection)
    : m_connection(connection)
{
    m_connection.beginTransaction();
    // If the counter is 4 here and a statement inside the scope loses the server, it becomes 5,
    // and commit() sees the difference even when the error was caught in between.
    m_lostBefore = m_connection.m_transactionsLost;
}

Transaction::~Transaction()
{
    if (!m_done)
        m_connection.rollback();
}

void Transaction::commit()
{
    // Set before anything can throw: each failing path below has already ended the transaction or
    // lost it with the session, so the destructor has nothing left to undo.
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
