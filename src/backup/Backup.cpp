/*
 * Copies a MariaDB database into one compressed file, loads such a file back, and proves a copy by
 * restoring it, with mariadb-dump, zstd and the mariadb client run as child processes. makeCopy
 * holds commits just long enough for the dumps and the counting sessions to open their snapshots,
 * then joins the pieces, appends a manifest with the figures and registers the file. restore loads
 * a copy and counts the tables again with the same FigureWork, and compare sets the two lists side
 * by side. verify is a restore into a throwaway database whose outcome goes to copiaseguranca;
 * restore itself calls it before it replaces the live database. Failures travel as Error, and
 * scope guards remove half-made files, processes and databases on the way out.
 */
#include "backup/Backup.h"

#include "core/Settings.h"
#include "data/Connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QRegularExpression>
#include <QThread>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace lumaro::backup {

namespace {

// The dump's options: one consistent snapshot of InnoDB (no table locked), with the routines,
// triggers and events, blobs as hexadecimal, rows streamed as the server sends them.
const QStringList kDumpOptions = { QStringLiteral("--single-transaction"), QStringLiteral("--triggers"),
    QStringLiteral("--hex-blob"), QStringLiteral("--quick"), QStringLiteral("--default-character-set=utf8mb4"),
    QStringLiteral("--max-allowed-packet=1G") };
// The piece with the rest of the tables (or the whole dump) has the routines and events too.
const QStringList kRestOptions = { QStringLiteral("--routines"), QStringLiteral("--events") };

// Two waits share this limit with different outcomes: makeCopy throws when it runs out, because
// commits are being held meanwhile, while restore just stops waiting and starts its last load.
constexpr int kSnapshotWaitMs = 60 * 1000;

// A value of a MariaDB option file: quoted, with backslash and quote escaped.
QByteArray optionValue(const QString& value)
{
    // The backslashes are doubled first; done later, that step would also double the ones added
    // for quotes and newlines. For example a"b\c becomes a"b\\c, then a\"b\\c, and is returned
    // between quotes.
    QByteArray v = value.toUtf8();
    v.replace("\\", "\\\\");
    v.replace("\"", "\\\"");
    v.replace("\n", "\\n");
    return '"' + v + '"';
}

// The connection's user, password and server for a tool, in a file only this user can read,
// removed when the object goes.
class OptionFile
{
public:
    // The password goes through a file because a command line can be read in the system's process
    // list. The object has to outlive the tools that are given its argument(), so both callers
    // create it before their processes.
    explicit OptionFile(const ConnectionSettings& s)
        : m_file(QDir(QDir::tempPath()).filePath(QStringLiteral("lumaro-XXXXXX.cnf")))
    {
        if (!m_file.open())
            throw Error(QStringLiteral("Não foi possível criar o arquivo de opções das ferramentas: %1").arg(m_file.errorString()));
        m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QByteArray text = "[client]\n";
        text += "user=" + optionValue(s.user) + '\n';
        text += "password=" + optionValue(s.password) + '\n';
        // A socket takes precedence over host and port. The protocol is spelled out because on
        // Unix the client library otherwise turns the host "localhost" into a socket connection,
        // whatever the port says.
        if (!s.socket.isEmpty()) {
            text += "socket=" + optionValue(s.socket) + "\nprotocol=SOCKET\n";
        } else {
            text += "host=" + optionValue(s.host) + '\n';
            text += "port=" + QByteArray::number(s.port) + "\nprotocol=TCP\n";
        }
        // The write is buffered, so a full disk may show only at the flush; without it a tool
        // could start with half an option file and fail with a misleading login error.
        if (m_file.write(text) != text.size() || !m_file.flush())
            throw Error(QStringLiteral("Não foi possível gravar o arquivo de opções das ferramentas: %1").arg(m_file.errorString()));
        m_file.close();
    }
    // Must come first on the tool's command line.
    QString argument() const { return QStringLiteral("--defaults-extra-file=") + m_file.fileName(); }

private:
    // Closing keeps the file on the disk under its name; the destructor of QTemporaryFile is what
    // removes it.
    QTemporaryFile m_file;
};

// Builds the message for a tool that failed. A program that never started has no exit code or
// output, so that case comes first. Reading the standard error empties it, so a second call for
// the same process would lose the tool's own words.
QString toolError(QProcess& process, const QString& program)
{
    if (process.error() == QProcess::FailedToStart)
        return QStringLiteral("Não foi possível executar %1: está instalado? (as configurações backup/dumpProgram, "
                              "backup/clientProgram e backup/zstdProgram dizem onde estão as ferramentas)")
            .arg(program);
    const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("%1 terminou de forma anormal. %2").arg(program, said);
    // A client can print a great deal before it gives up; 2000 characters keep the message fit for
    // a dialog.
    return QStringLiteral("%1 terminou com o código %2: %3").arg(program).arg(process.exitCode()).arg(said.left(2000));
}

// Start failures are reported here, with the hint about the settings, instead of surfacing later
// as an unexplained broken pipe between two tools.
void waitStarted(QProcess& process, const QString& program)
{
    if (!process.waitForStarted(30000))
        throw Error(toolError(process, program));
}

// Waits for the process, saying the size of `file` now and then.
void waitFinished(QProcess& process, const QString& stage, const QString& file, const ProgressFn& progress)
{
    // waitForFinished returns false both after its 250 ms and for a process that has already
    // ended, so the state check is what keeps the loop from running forever in the second case.
    // Progress is called on the caller's thread, about four times a second.
    while (!process.waitForFinished(250)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (progress)
            progress({ stage, file.isEmpty() ? 0 : QFileInfo(file).size() });
    }
}

// The exit code means something only after a normal exit, so both are tested.
bool succeeded(const QProcess& process)
{
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// This text is what verify stores in the register, where it is cut to 500 characters; with many
// differences only the first ones remain readable there.
QString registerMessage(const Comparison& c)
{
    if (c.ok())
        return QStringLiteral("OK: %1 tabelas, %2 linhas conferidas").arg(c.tables).arg(c.rows);
    return QStringLiteral("DIFERENTE: ") + c.differences.join(QStringLiteral("; "));
}

// The figures of a database are counted by several sessions at once, each taking the next of
// the largest pieces of work left (a table's count, or its CHECKSUM TABLE): a few large tables
// (the search index, the titles) are most of the time.
int figureSessions()
{
    // One processor is left for the rest of the machine: 4 processors give 3 sessions and 16 give
    // 4. A single processor gives 0, raised to 1, so there is always someone to count.
    return qBound(1, QThread::idealThreadCount() - 1, 4);
}

// The work list shared by the counting threads. The names and tasks are filled in the constructor
// and not changed afterwards, so threads read them without the lock; the mutex guards the next
// index, the figures and the failure.
class FigureWork
{
public:
    // For tables A (large) and B (small) the tasks are: checksum A, checksum B, count A, count B.
    // The slow work starts first, so no session is left alone at the end with a large table. The
    // figures get their full size here, so storing a result never moves another one.
    FigureWork(Connection& c, const QString& database)
        : m_database(database)
    {
        QSqlQuery tables = c.run(
            QStringLiteral("select table_name from information_schema.tables where table_schema = ? and table_type = 'BASE TABLE' "
                           "order by ifnull(data_length, 0) + ifnull(index_length, 0) desc, table_name"),
            { database });
        while (tables.next()) {
            m_names << tables.value(0).toString();
            m_tasks.push_back({ int(m_names.size()) - 1, true });
        }
        for (int i = 0; i < int(m_names.size()); ++i)
            m_tasks.push_back({ i, false }); // a count reads a narrower index than the checksum
        m_figures.resize(m_names.size());
    }

    // Counts on `c` until no work is left (or another session failed); throws Error.
    void work(Connection& c)
    {
        for (;;) {
            Task task;
            {
                // The lock covers only the taking of a task. Held during the query as well, it
                // would make the sessions count one after the other.
                std::lock_guard<std::mutex> hold(m_mutex);
                if (m_next >= m_tasks.size() || m_failed)
                    return;
                task = m_tasks[m_next++];
            }
            const QString table = quoted(m_database) + QLatin1Char('.') + quoted(m_names.at(task.table));
            qint64 value = 0;
            if (task.checksum) {
                // CHECKSUM TABLE answers with the table's name in column 0 and the checksum in
                // column 1. A NULL checksum reads as 0.
                QSqlQuery q = c.run(QStringLiteral("checksum table ") + table);
                if (q.next())
                    value = q.value(1).toLongLong();
            } else {
                value = c.scalar(QStringLiteral("select count(*) from ") + table).toLongLong();
            }
            std::lock_guard<std::mutex> hold(m_mutex);
            (task.checksum ? m_figures[size_t(task.table)].checksum : m_figures[size_t(task.table)].rows) = value;
        }
    }
    // The first message is kept, since later failures are often its consequences. The other
    // sessions are not interrupted: each finishes the query it is running and stops when it asks
    // for its next task.
    void fail(const QString& message)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (!m_failed)
            m_error = message;
        m_failed = true;
    }
    // In table name order; throws Error when a session failed.
    QList<TableFigures> result() const
    {
        // Nothing is locked here, so the sessions must have been joined before the call: makeCopy
        // calls join() and tableFigures lets its FigureSessions go out of scope.
        if (m_failed)
            throw Error(m_error);
        QList<TableFigures> figures;
        for (int i = 0; i < int(m_names.size()); ++i) {
            TableFigures t = m_figures[size_t(i)];
            // compare matches tables by name, so the case is levelled: a server that stores table
            // names in lower case still matches one that keeps them as written.
            t.name = m_names.at(i).toLower();
            figures << t;
        }
        std::sort(figures.begin(), figures.end(), [](const TableFigures& a, const TableFigures& b) { return a.name < b.name; });
        return figures;
    }

private:
    struct Task
    {
        // Index into both m_names and m_figures, which keep the same order until result() sorts
        // its own list.
        int table = 0;
        bool checksum = false;
    };
    QString m_database;
    QStringList m_names;
    std::vector<Task> m_tasks;
    std::vector<TableFigures> m_figures;
    size_t m_next = 0;
    bool m_failed = false;
    QString m_error;
    mutable std::mutex m_mutex;
};

// Sessions of their own, each on a thread of its own, counting `work`. With `snapshot`, each
// first opens a consistent snapshot, and says so (waitSnapshots) before it counts: opened while
// commits are held, they all read the very rows the dump reads.
class FigureSessions
{
public:
    // The promises exist before the first thread starts, and each thread touches only the one with
    // its own index. Settings are captured by value, while the work is a reference and must
    // outlive this object.
    FigureSessions(const ConnectionSettings& settings, FigureWork& work, int sessions, bool snapshot)
        : m_work(work)
        , m_ready(size_t(sessions))
    {
        for (int i = 0; i < sessions; ++i) {
            m_threads.emplace_back([this, settings, snapshot, i] {
                // A promise can be fulfilled once. After the id was handed over, a failure goes to
                // the work list alone; setting an exception too would throw inside the thread and
                // end the program.
                bool said = false;
                try {
                    // The connection is created inside the thread because a Qt SQL connection may
                    // be used only by the thread that created it.
                    Connection c(QStringLiteral("lumaro-backup-figures-%1").arg(i));
                    c.setSettings(settings);
                    if (snapshot) {
                        // The server honours "with consistent snapshot" only at this isolation
                        // level; at another one each query would see newer rows and the figures
                        // would drift from the dump.
                        c.execute(QStringLiteral("set session transaction isolation level repeatable read"));
                        c.execute(QStringLiteral("start transaction with consistent snapshot"));
                    }
                    m_ready[size_t(i)].set_value(c.scalar(QStringLiteral("select connection_id()")).toLongLong());
                    said = true;
                    m_work.work(c);
                    if (snapshot)
                        c.execute(QStringLiteral("commit"));
                } catch (const Error& e) {
                    // The failure is recorded before the waiting thread is woken, so by the time
                    // waitSnapshots throws, the other sessions already have their reason to stop.
                    m_work.fail(e.message());
                    if (!said)
                        m_ready[size_t(i)].set_exception(std::make_exception_ptr(Error(e.message())));
                }
            });
        }
    }
    // Destroying a std::thread that is still joinable ends the program, so an exception in the
    // owner has to pass through here. It can take as long as the queries still running.
    ~FigureSessions() { join(); }
    // The largest id of their sessions once every one has opened its snapshot; throws Error.
    qint64 waitSnapshots()
    {
        // Call it once, since a promise gives out its future a single time. Connection ids grow as
        // sessions open, so the largest one separates these sessions from those opened afterwards;
        // makeCopy uses it to recognise the dumps.
        qint64 last = 0;
        for (std::promise<qint64>& ready : m_ready)
            last = qMax(last, ready.get_future().get());
        return last;
    }
    // Threads already joined are skipped, so the destructor may follow an explicit call.
    void join()
    {
        for (std::thread& t : m_threads) {
            if (t.joinable())
                t.join();
        }
    }

private:
    FigureWork& m_work;
    std::vector<std::promise<qint64>> m_ready;
    std::vector<std::thread> m_threads;
};

// The dump is read in pieces at once where the machine has the processors for it, each piece by a
// mariadb-dump of its own into a zstd of its own, every one in the same moment's snapshot: each
// of the largest tables alone (the search index, the titles: most of the rows), then the rest
// with the routines and events. Their compressed files one after the other are one zstd file,
// and the pieces as one script restore the database (each sets and puts back its session's
// settings; the rest, where views would be, comes last).
struct DumpPiece
{
    QStringList tables; // empty: every table not in another piece
    QString file;
    // QProcess cannot be moved, while the pieces move inside their vector. The pointers also keep
    // the address of zstd fixed, which the dump holds as the target of its output.
    std::unique_ptr<QProcess> dump = std::make_unique<QProcess>();
    std::unique_ptr<QProcess> zstd = std::make_unique<QProcess>();
};

// Decides how the dump is split. Without a setting, 4 processors give one piece, 8 give two (the
// largest table and the rest) and 12 or more give three; options.dumpPieces replaces that number
// without a ceiling.
std::vector<DumpPiece> dumpPieces(Connection& c, const QString& database, const QString& part, const Options& options)
{
    const int most = options.dumpPieces > 0 ? options.dumpPieces : qBound(1, QThread::idealThreadCount() / 4, 3);
    std::vector<DumpPiece> pieces;
    if (most > 1) {
        QSqlQuery tables = c.run(
            QStringLiteral("select table_name, ifnull(data_length, 0) + ifnull(index_length, 0) from information_schema.tables "
                           "where table_schema = ? and table_type = 'BASE TABLE' order by 2 desc, 1 limit ?"),
            { database, most - 1 });
        while (tables.next()) {
            const qint64 size = tables.value(1).toLongLong();
            // The tables come largest first, so the first one below the limit ends the search.
            if (size < options.pieceBytes)
                break;
            DumpPiece piece;
            piece.tables << tables.value(0).toString();
            pieces.push_back(std::move(piece));
        }
    }
    // The piece without tables is always there and always last; restore counts on that order when
    // it holds the last piece back. A lone piece writes straight into the .part file, while
    // several write to .part.0, .part.1 and so on, to be joined later.
    pieces.emplace_back();
    for (size_t i = 0; i < pieces.size(); ++i)
        pieces[i].file = pieces.size() == 1 ? part : part + QStringLiteral(".%1").arg(i);
    return pieces;
}

qint64 piecesWritten(const std::vector<DumpPiece>& pieces)
{
    qint64 bytes = 0;
    for (const DumpPiece& piece : pieces)
        bytes += QFileInfo(piece.file).size();
    return bytes;
}

struct CopyOnDisk
{
    QString name;
    QDateTime at;
};

// The pattern leaves out .part and .sha256 files, and copyTime gives no time for names it does not
// accept for this database. The retention rule deletes from this list, so a looser match here
// would delete other files.
QList<CopyOnDisk> copiesIn(const QString& folder, const QString& database)
{
    QList<CopyOnDisk> found;
    const QStringList names = QDir(folder).entryList({ QStringLiteral("lumaro-*.sql.zst") }, QDir::Files);
    for (const QString& name : names) {
        if (const std::optional<QDateTime> at = copyTime(name, database))
            found << CopyOnDisk { name, *at };
    }
    return found;
}

} // namespace

Options Options::fromSettings()
{
    Options o;
    o.folder = Settings::value(QStringLiteral("backup/folder"));
    if (o.folder.trimmed().isEmpty())
        o.folder = QDir(Settings::workFolder()).filePath(QStringLiteral("backup"));
    // An empty, non-numeric or negative setting gives the default: "abc" and "-3" both fall back,
    // while "0" is taken as 0.
    auto number = [](const char* key, int fallback) {
        bool ok = false;
        const int n = Settings::value(QString::fromLatin1(key)).trimmed().toInt(&ok);
        return ok && n >= 0 ? n : fallback;
    };
    // A setting of 0 is raised to 1, so the retention rule is never asked to keep no daily copy.
    // The two numbers below may be 0.
    o.keepDaily = qMax(1, number("backup/keepDaily", o.keepDaily));
    o.keepMonthly = number("backup/keepMonthly", o.keepMonthly);
    o.warnDays = number("backup/warnDays", o.warnDays);
    o.dumpProgram = Settings::value(QStringLiteral("backup/dumpProgram"), o.dumpProgram);
    o.clientProgram = Settings::value(QStringLiteral("backup/clientProgram"), o.clientProgram);
    o.zstdProgram = Settings::value(QStringLiteral("backup/zstdProgram"), o.zstdProgram);
    return o;
}

// Turns a list of possible hosts into the one server the connection actually reached. Held commits
// and snapshots belong to a single server, so the tools and the extra sessions must go to that
// same one. Settings without a list are returned as they are.
ConnectionSettings pinnedSettings(Connection& db)
{
    db.open();
    ConnectionSettings s = db.settings();
    if (!s.hosts.isEmpty()) {
        const QString address = db.serverAddress();
        QString host = address;
        int port = 3306;
        // An IPv6 address has colons of its own, hence the brackets: in "[::1]:3307" the closing
        // one is at 4, the host is the 3 characters from 1 ("::1") and the port starts at 6.
        if (address.startsWith(QLatin1Char('['))) {
            const qsizetype close = address.indexOf(QLatin1Char(']'));
            host = address.mid(1, close - 1);
            if (address.mid(close + 1).startsWith(QLatin1Char(':')))
                port = address.mid(close + 2).toInt();
        } else if (const qsizetype colon = address.lastIndexOf(QLatin1Char(':')); colon > 0) {
            // "db1:3307" splits at 3 into "db1" and 3307; an address without a colon keeps port
            // 3306.
            host = address.left(colon);
            port = address.mid(colon + 1).toInt();
        }
        s.host = host;
        s.port = port;
        // OptionFile prefers a socket over a host, and a list left in place could lead a new
        // connection to another server, so both are emptied.
        s.socket.clear();
        s.hosts.clear();
    }
    return s;
}

// Counts without a common snapshot, so the figures agree with each other only while nobody writes
// to the database, as with one just restored.
QList<TableFigures> tableFigures(Connection& c, const QString& database)
{
    FigureWork work(c, database);
    {
        // This connection counts too; the others on the same server (the same node of a cluster).
        FigureSessions others(pinnedSettings(c), work, figureSessions() - 1, false);
        try {
            work.work(c);
        } catch (const Error& e) {
            // Recorded rather than thrown, so that the other sessions stop at their next task;
            // result() throws it again once they are joined.
            work.fail(e.message());
        }
    }
    return work.result();
}

// Each match is taken out of the hash, so what remains at the end are tables the copy does not
// have. A table gives at most one difference: with 100 rows expected and 98 found the row line is
// written and the checksum, bound to differ, is left out. The totals count the expected side,
// missing tables included.
Comparison compare(const QList<TableFigures>& expected, const QList<TableFigures>& found)
{
    Comparison c;
    QHash<QString, TableFigures> restored;
    for (const TableFigures& t : found)
        restored.insert(t.name, t);
    for (const TableFigures& t : expected) {
        ++c.tables;
        c.rows += t.rows;
        if (!restored.contains(t.name)) {
            c.differences << QStringLiteral("%1: não foi restaurada").arg(t.name);
            continue;
        }
        const TableFigures r = restored.take(t.name);
        if (r.rows != t.rows)
            c.differences << QStringLiteral("%1: %2 linhas na cópia, %3 restauradas").arg(t.name).arg(t.rows).arg(r.rows);
        else if (r.checksum != t.checksum)
            c.differences << QStringLiteral("%1: CHECKSUM TABLE %2 na cópia, %3 restaurado").arg(t.name).arg(t.checksum).arg(r.checksum);
    }
    for (const TableFigures& extra : std::as_const(restored))
        c.differences << QStringLiteral("%1: não está na cópia").arg(extra.name);
    return c;
}

// The file carries its final name only after it was read back and its manifest matched, so a
// failure before the rename leaves nothing that copiesIn would list. The register row and the
// removal of old copies come last, when the new copy is already in place.
MadeCopy makeCopy(Connection& db, const Options& options, const ProgressFn& progress)
{
    const ConnectionSettings pinned = pinnedSettings(db);
    const QString database = pinned.database;
    if (!QDir().mkpath(options.folder))
        throw Error(QStringLiteral("Não foi possível criar a pasta das cópias %1.").arg(options.folder));
    const QDateTime now = QDateTime::currentDateTime();
    const QString name = copyFileName(database, now);
    const QString path = QDir(options.folder).filePath(name);
    const QString part = path + QStringLiteral(".part");
    if (QFileInfo::exists(path))
        throw Error(QStringLiteral("A cópia %1 já existe.").arg(path));
    // A run that was cut short may have left this file. From here the guard deletes it on each way
    // out until the rename succeeds.
    QFile::remove(part);
    auto dropPart = qScopeGuard([&] { QFile::remove(part); });
    auto say = [&](const QString& stage, qint64 bytes = 0) {
        if (progress)
            progress({ stage, bytes });
    };

    Manifest manifest;
    manifest.database = database;
    manifest.taken = now;
    const OptionFile optionFile(pinned);
    std::vector<DumpPiece> pieces;
    // Tools still running are killed before their files are removed, as they would go on writing.
    // A lone piece is the .part file itself and belongs to the other guard. The separate piece
    // files stay until the function returns, so joining needs room for the dump twice.
    auto dropPieces = qScopeGuard([&] {
        for (DumpPiece& piece : pieces) {
            for (QProcess* p : { piece.dump.get(), piece.zstd.get() }) {
                if (p->state() != QProcess::NotRunning) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
            if (piece.file != part)
                QFile::remove(piece.file);
        }
    });
    QList<TableFigures> figures;
    {
        // The moment of the snapshot: commits wait while the dump and the figures open theirs.
        Connection lock(QStringLiteral("lumaro-backup-lock"));
        lock.setSettings(pinned);
        manifest.server = lock.scalar(QStringLiteral("select version()")).toString();
        const std::optional<QVariantList> set = lock.firstRow(
            QStringLiteral("select default_character_set_name, default_collation_name from information_schema.schemata "
                           "where schema_name = ?"),
            { database });
        if (!set)
            throw Error(QStringLiteral("O banco %1 não existe no servidor.").arg(database));
        manifest.charset = set->value(0).toString();
        manifest.collation = set->value(1).toString();
        // The account name without its host part, in the form the process list shows it; the wait
        // below uses it to find the dumps' sessions.
        const QString user = lock.scalar(QStringLiteral("select substring_index(current_user(), '@', 1)")).toString();
        pieces = dumpPieces(lock, database, part, options);

        say(QStringLiteral("Abrindo o instantâneo do banco"));
        // Built before commits are blocked, so that listing the tables does not lengthen the time
        // others wait. It is declared before the sessions that use it and therefore outlives them.
        FigureWork work(lock, database);
        // Declared before the release: on a failure commits are let go first, and only then the
        // figures' sessions are waited for.
        std::optional<FigureSessions> snapshot;
        lock.execute(QStringLiteral("backup stage start"));
        bool held = true;
        // If anything throws while commits are held, they are let go here.
        auto release = qScopeGuard([&] {
            if (held)
                lock.tryExecute(QStringLiteral("backup stage end"));
        });
        lock.execute(QStringLiteral("backup stage block_commit"));
        // These sessions open their snapshots after commits stopped and the dumps open theirs
        // before commits resume, so both see the same rows. The figures can then be counted long
        // after the block was lifted.
        snapshot.emplace(pinned, work, figureSessions(), true);
        const qint64 fence = snapshot->waitSnapshots();

        // Tables dumped on their own are left out of the last piece; otherwise the copy would hold
        // them twice.
        QStringList ignored;
        for (const DumpPiece& piece : pieces) {
            for (const QString& table : piece.tables)
                ignored << QStringLiteral("--ignore-table=%1.%2").arg(database, table);
        }
        for (DumpPiece& piece : pieces) {
            // The redirections have to be set before the processes start. The dump then feeds zstd
            // directly, without the data passing through this program, and zstd is started first
            // so that its end of the pipe is ready.
            piece.zstd->setStandardOutputFile(piece.file);
            piece.dump->setStandardOutputProcess(piece.zstd.get());
            piece.zstd->start(options.zstdProgram, { QStringLiteral("-q"), QStringLiteral("-c") });
            waitStarted(*piece.zstd, options.zstdProgram);
            QStringList arguments { optionFile.argument() };
            arguments << kDumpOptions;
            if (piece.tables.isEmpty()) {
                // Options go before the database name, because mariadb-dump takes the words after
                // it as the tables to dump.
                arguments << kRestOptions << ignored << database;
            } else {
                arguments << database << piece.tables;
            }
            piece.dump->start(options.dumpProgram, arguments);
            waitStarted(*piece.dump, options.dumpProgram);
        }
        // The dumps' sessions are the first opened after the figures' ones to hold a transaction.
        QElapsedTimer waited;
        waited.start();
        // Commits stay blocked until each piece has a transaction open, the sign that its snapshot
        // is taken. Three pieces need a count of 3 among the sessions newer than the fence.
        for (;;) {
            const qint64 open = lock.scalar(
                QStringLiteral("select count(*) from information_schema.innodb_trx t "
                               "join information_schema.processlist p on p.id = t.trx_mysql_thread_id "
                               "where t.trx_mysql_thread_id > ? and p.user = ?"),
                { fence, user }).toLongLong();
            if (open >= qint64(pieces.size()))
                break;
            bool ended = false;
            for (DumpPiece& piece : pieces)
                ended = ended || piece.dump->state() == QProcess::NotRunning;
            // Waiting on the first dump for 5 ms is also the pause between two queries.
            if (ended || pieces.front().dump->waitForFinished(5))
                break; // one failed before its snapshot: said below
            if (waited.elapsed() > kSnapshotWaitMs)
                throw Error(QStringLiteral("mariadb-dump não abriu seu instantâneo do banco em %1 s.").arg(kSnapshotWaitMs / 1000));
        }
        lock.execute(QStringLiteral("backup stage end"));
        // Cleared only after the statement went through, so if it throws, the guard still tries to
        // end the stage.
        held = false;

        // The tools run side by side; only the waiting is in order. The progress shows the bytes
        // of all pieces together, so it keeps growing while the first one is waited for.
        for (DumpPiece& piece : pieces) {
            waitFinished(*piece.dump, QStringLiteral("Copiando o banco"), QString(),
                [&](const Progress& p) { say(p.stage, piecesWritten(pieces)); });
            if (!succeeded(*piece.dump))
                throw Error(QStringLiteral("A cópia falhou: ") + toolError(*piece.dump, options.dumpProgram));
            waitFinished(*piece.zstd, QStringLiteral("Comprimindo"), QString(), {});
            if (!succeeded(*piece.zstd))
                throw Error(QStringLiteral("A cópia falhou: ") + toolError(*piece.zstd, options.zstdProgram));
        }
        say(QStringLiteral("Contando as linhas das tabelas"), piecesWritten(pieces));
        // Joined explicitly, because result() reads the figures without a lock.
        snapshot->join();
        try {
            figures = work.result();
        } catch (const Error& e) {
            throw Error(QStringLiteral("As contagens das tabelas falharam: ") + e.message());
        }
    }
    if (pieces.size() > 1) {
        // One file: the pieces in their order.
        QFile out(part);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Error(QStringLiteral("Não foi possível gravar %1: %2").arg(part, out.errorString()));
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (const DumpPiece& piece : pieces) {
            // The position before appending is the piece's offset. Pieces of 700 and 300 bytes are
            // recorded as (0, 700) and (700, 300), which is what splitPieces follows to cut them
            // apart again.
            manifest.pieces << Manifest::Piece { out.pos(), QFileInfo(piece.file).size(), piece.tables };
            QFile in(piece.file);
            if (!in.open(QIODevice::ReadOnly))
                throw Error(QStringLiteral("Não foi possível ler %1: %2").arg(piece.file, in.errorString()));
            for (qint64 read; (read = in.read(block.data(), block.size())) > 0;) {
                if (out.write(block.constData(), read) != read)
                    throw Error(QStringLiteral("Não foi possível gravar %1: %2").arg(part, out.errorString()));
            }
            // read gives 0 at the end and -1 on an error, and both leave the loop; this check
            // tells a complete piece from one cut short.
            if (!in.atEnd())
                throw Error(QStringLiteral("Não foi possível ler %1: %2").arg(piece.file, in.errorString()));
        }
        if (!out.flush())
            throw Error(QStringLiteral("Não foi possível gravar %1: %2").arg(part, out.errorString()));
    }
    manifest.tables = figures;

    // The checks, reading back from the disk what was written: zstd reads the dump to its end
    // while its SHA-256 is computed; then the manifest is appended and read back, and the file's
    // SHA-256 goes on from the dump's over the manifest's bytes as they are on the disk.
    say(QStringLiteral("Conferindo a cópia"), QFileInfo(part).size());
    QProcess test;
    // zstd tests the file in its own process while this thread computes the hash, so the two
    // readings overlap.
    test.start(options.zstdProgram, { QStringLiteral("-q"), QStringLiteral("-t"), part });
    waitStarted(test, options.zstdProgram);
    // Taken before the manifest is appended, this is both the length of the dump and the place
    // where the manifest must be found.
    const qint64 dataBytes = QFileInfo(part).size();
    Sha256 hash;
    hash.addFile(part);
    manifest.dataSha256 = hash.hex();
    waitFinished(test, QStringLiteral("Conferindo a cópia"), QString(), progress);
    if (!succeeded(test))
        throw Error(QStringLiteral("A cópia gravada não pôde ser lida: ") + toolError(test, options.zstdProgram));
    {
        QFile out(part);
        const QByteArray frame = manifestFrame(manifest);
        if (!out.open(QIODevice::Append) || out.write(frame) != frame.size() || !out.flush())
            throw Error(QStringLiteral("Não foi possível gravar o manifesto em %1: %2").arg(part, out.errorString()));
    }
    // Only the new bytes are read: with a dump of 1000 bytes and a manifest of 200, the hash
    // continues from 1000 to the end. The manifest's own SHA-256 covers the dump alone, since it
    // cannot include itself, and this one covers the whole file.
    hash.addFile(part, dataBytes);
    const std::optional<FoundManifest> written = findManifest(part);
    // The manifest is parsed from the disk and compared with the one in memory, so a restore later
    // finds the same figures and pieces.
    if (!written || written->frameStart != dataBytes || written->manifest.dataSha256 != manifest.dataSha256
        || written->manifest.tables != manifest.tables || written->manifest.pieces != manifest.pieces)
        throw Error(QStringLiteral("O manifesto gravado em %1 não pôde ser lido de volta.").arg(part));
    CheckedCopy checked;
    checked.manifest = written->manifest;
    checked.sha256 = hash.hex();
    checked.bytes = QFileInfo(part).size();

    // QFile::rename refuses to overwrite, so a copy that appeared under this name meanwhile is
    // kept and this one fails. The guard is dismissed only once the .part file no longer exists.
    if (!QFile::rename(part, path))
        throw Error(QStringLiteral("Não foi possível dar o nome %1 à cópia.").arg(path));
    dropPart.dismiss();
    QFile side(path + QStringLiteral(".sha256"));
    const QByteArray line = sha256Line(checked.sha256, name);
    if (!side.open(QIODevice::WriteOnly | QIODevice::Truncate) || side.write(line) != line.size() || !side.flush()) {
        // A copy whose checksum file could not be written is not kept. The guard was already
        // dismissed, so it has to be removed here by its final name.
        QFile::remove(path);
        throw Error(QStringLiteral("Não foi possível gravar %1: %2").arg(side.fileName(), side.errorString()));
    }
    side.close();

    MadeCopy made;
    made.path = path;
    made.bytes = checked.bytes;
    made.sha256 = checked.sha256;
    made.manifest = manifest;
    made.pieces = int(pieces.size());
    qint64 rows = 0;
    for (const TableFigures& t : std::as_const(manifest.tables))
        rows += t.rows;
    // Registered as not verified: being readable is not yet proof that it restores. verify sets
    // the mark later, finding the row by the file name.
    db.execute(QStringLiteral("insert into copiaseguranca (arquivo, pasta, feitaem, bytes, sha256, tabelas, linhas, verificada) "
                              "values (?, ?, ?, ?, ?, ?, ?, 'N')"),
        { name, QDir::toNativeSeparators(QFileInfo(path).absolutePath()), now, made.bytes, QString::fromLatin1(made.sha256),
            int(manifest.tables.size()), rows });

    // The retention rule, over this database's copies in the folder.
    QList<QPair<QString, QDateTime>> onDisk;
    for (const CopyOnDisk& c : copiesIn(options.folder, database))
        onDisk << qMakePair(c.name, c.at);
    for (const QString& old : expiredCopies(onDisk, options.keepDaily, options.keepMonthly)) {
        const QString oldPath = QDir(options.folder).filePath(old);
        // A file that cannot be removed keeps its checksum file and its register row, so the
        // register still tells what is on the disk and the next copy tries again.
        if (!QFile::remove(oldPath))
            continue;
        QFile::remove(oldPath + QStringLiteral(".sha256"));
        db.execute(QStringLiteral("delete from copiaseguranca where arquivo = ?"), { old });
        made.removed << old;
    }
    return made;
}

namespace {

// A session on the server of `db` without a default database: a restore works where the live
// database does not exist yet (a new server after the old one was lost).
ConnectionSettings serverOf(Connection& db, Connection& admin)
{
    // Also sets up `admin` as a side effect, which is all that verify wants from it. The returned
    // settings carry no database, so a caller must name one itself.
    ConnectionSettings s = db.settings();
    s.database.clear();
    admin.setSettings(s);
    return pinnedSettings(admin);
}

// One stream of a copy loaded into a database: zstd -dc file | mariadb.
class Loader
{
public:
    // The client starts first, so the decompressed script has a reader from the beginning. If the
    // second start fails, the destructor ends the first process.
    void start(const Options& options, const OptionFile& optionFile, const QString& database, const QString& file)
    {
        m_unzip.setStandardOutputProcess(&m_client);
        m_client.start(options.clientProgram, { optionFile.argument(), QStringLiteral("--database=") + database,
                                                  QStringLiteral("--default-character-set=utf8mb4"),
                                                  QStringLiteral("--max-allowed-packet=1G"), QStringLiteral("--batch") });
        waitStarted(m_client, options.clientProgram);
        m_unzip.start(options.zstdProgram, { QStringLiteral("-q"), QStringLiteral("-d"), QStringLiteral("-c"), file });
        waitStarted(m_unzip, options.zstdProgram);
    }
    bool ended() { return m_unzip.state() == QProcess::NotRunning || m_client.state() == QProcess::NotRunning; }
    // Waits for both; throws Error when either failed.
    void finish(const Options& options, const ProgressFn& progress)
    {
        // zstd ends once it has handed over its last bytes; the client may go on for a while with
        // what is still in the pipe. Progress comes with 0 bytes here, and restore puts the
        // elapsed seconds in their place.
        waitFinished(m_unzip, QStringLiteral("Restaurando"), QString(), progress);
        waitFinished(m_client, QStringLiteral("Restaurando"), QString(), progress);
        if (!succeeded(m_unzip))
            throw Error(QStringLiteral("A restauração falhou: ") + toolError(m_unzip, options.zstdProgram));
        if (!succeeded(m_client))
            throw Error(QStringLiteral("A restauração falhou: ") + toolError(m_client, options.clientProgram));
    }
    // Reached with processes running when a start or another load failed.
    ~Loader()
    {
        for (QProcess* p : { &m_unzip, &m_client }) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

private:
    QProcess m_unzip;
    QProcess m_client;
};

// The pieces of a copy made in pieces, each in a file of its own (in the temporary folder),
// in the copy's order; none when the copy is one stream or its pieces do not cover its dump
// exactly (then it is loaded as one stream, as any zstd reader would).
std::vector<QString> splitPieces(const CheckedCopy& copy, const QString& path)
{
    const QList<Manifest::Piece>& pieces = copy.manifest.pieces;
    if (pieces.size() < 2)
        return {};
    // The pieces must follow each other without gaps from 0 to the end of the dump. Offsets 0 and
    // 700 with lengths 700 and 300 suit a dump of 1000 bytes; for one of 1200 the list is refused
    // and the file loads as one stream.
    qint64 next = 0;
    for (const Manifest::Piece& p : pieces) {
        if (p.offset != next || p.length <= 0)
            return {};
        next += p.length;
    }
    // restore waits for the tables of these pieces by name, so each except the last must list
    // some.
    for (int i = 0; i + 1 < int(pieces.size()); ++i) {
        if (pieces.at(i).tables.isEmpty())
            return {};
    }
    if (next != copy.dataBytes)
        return {};
    std::vector<QString> files;
    // Until the end the files belong to this function and go if it throws; after the dismissal the
    // caller has to remove them.
    auto drop = qScopeGuard([&] {
        for (const QString& f : files)
            QFile::remove(f);
    });
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Não foi possível ler %1: %2").arg(path, in.errorString()));
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (const Manifest::Piece& p : pieces) {
        QTemporaryFile out(QDir(QDir::tempPath()).filePath(QStringLiteral("lumaro-parte-XXXXXX.zst")));
        // The object goes at the end of each turn, but the file has to stay for zstd to read. It
        // joins the list right after it is opened, so the guard covers it even while half written.
        out.setAutoRemove(false);
        if (!out.open())
            throw Error(QStringLiteral("Não foi possível criar um arquivo temporário para a restauração: %1").arg(out.errorString()));
        files.push_back(out.fileName());
        in.seek(p.offset);
        // A piece of 2.5 MiB is read as 1, 1 and 0.5 MiB; the limit keeps the last block from
        // running into the next piece. Nothing read while bytes are still due means the file is
        // too short.
        for (qint64 left = p.length; left > 0;) {
            const qint64 read = in.read(block.data(), qMin<qint64>(left, block.size()));
            if (read <= 0)
                throw Error(QStringLiteral("Não foi possível ler %1 até o fim: %2").arg(path, in.errorString()));
            if (out.write(block.constData(), read) != read)
                throw Error(QStringLiteral("Não foi possível gravar %1: %2").arg(out.fileName(), out.errorString()));
            left -= read;
        }
        if (!out.flush())
            throw Error(QStringLiteral("Não foi possível gravar %1: %2").arg(out.fileName(), out.errorString()));
    }
    drop.dismiss();
    return files;
}

bool databaseExists(Connection& admin, const QString& name)
{
    return admin.scalar(QStringLiteral("select count(*) from information_schema.schemata where schema_name = ?"), { name }).toInt()
        > 0;
}

} // namespace

// Creates the database `name`, loads the copy and compares the result. Differences are returned,
// not thrown, and the database is then kept, so the caller has to look at ok().
Comparison restore(Connection& db, const QString& path, const QString& name, const Options& options, bool replaceLive,
    const ProgressFn& progress)
{
    if (!validDatabaseName(name))
        throw Error(QStringLiteral("'%1' não serve de nome de banco: use só letras, algarismos e sublinhado (até 64).").arg(name));
    auto say = [&](const QString& stage, qint64 bytes = 0) {
        if (progress)
            progress({ stage, bytes });
    };
    say(QStringLiteral("Conferindo o SHA-256 da cópia"));
    const CheckedCopy checked = checkCopy(path);
    Connection admin(QStringLiteral("lumaro-restore-admin"));
    const ConnectionSettings server = serverOf(db, admin);
    // The case is ignored so that another spelling of the live name is still treated as the live
    // database. If that database does not exist yet, as on a new server, both refusals below are
    // passed and no replaceLive is needed.
    const bool live = name.compare(db.settings().database, Qt::CaseInsensitive) == 0;
    const bool exists = databaseExists(admin, name);
    if (exists && !live)
        throw Error(QStringLiteral("O banco %1 já existe: a cópia é restaurada num banco novo.").arg(name));
    if (exists && live && !replaceLive)
        throw Error(QStringLiteral("O banco %1 é o banco em uso: a cópia só o substitui com --replace-live.").arg(name));
    if (exists && live) {
        // The live database is touched only after the copy was restored and compared elsewhere.
        const Comparison proof = verify(db, path, options, progress);
        if (!proof.ok())
            throw Error(QStringLiteral("A cópia não confere ao ser restaurada; o banco em uso não foi alterado. ")
                + proof.differences.join(QStringLiteral("; ")));
        // The program's own session is closed before its database is dropped; the work from here
        // on goes through `admin`, which has no default database.
        db.close();
        say(QStringLiteral("Apagando o banco em uso"));
        admin.execute(QStringLiteral("drop database if exists ") + quoted(name));
    }
    // These two names come from the copy's manifest and cannot be bound as parameters, so they
    // enter the statement only as plain words. An empty or odd one makes the database plain
    // utf8mb4.
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_]+$"));
    const bool setKnown = word.match(checked.manifest.charset).hasMatch() && word.match(checked.manifest.collation).hasMatch();
    admin.execute(QStringLiteral("create database ") + quoted(name)
        + (setKnown ? QStringLiteral(" character set %1 collate %2").arg(checked.manifest.charset, checked.manifest.collation)
                    : QStringLiteral(" character set utf8mb4")));
    bool loaded = false;
    // A database loaded only in part must not pass for a restored one. The loaders are declared
    // later and so destroyed earlier: their clients are stopped before the drop.
    auto dropHalf = qScopeGuard([&] {
        if (!loaded)
            admin.tryExecute(QStringLiteral("drop database if exists ") + quoted(name));
    });

    const OptionFile optionFile(server);
    QElapsedTimer elapsed;
    elapsed.start();
    // In this function the byte field of the progress carries the seconds since the load began.
    const ProgressFn timed = [&](const Progress& p) { say(p.stage, elapsed.elapsed() / 1000); };
    const std::vector<QString> pieceFiles = splitPieces(checked, path);
    auto dropPieces = qScopeGuard([&] {
        for (const QString& file : pieceFiles)
            QFile::remove(file);
    });
    std::vector<std::unique_ptr<Loader>> loaders;
    const auto load = [&](const QString& file) {
        loaders.push_back(std::make_unique<Loader>());
        loaders.back()->start(options, optionFile, name, file);
    };
    if (pieceFiles.empty()) {
        load(path);
    } else {
        // The tables read in pieces of their own load at once; the rest (where views would be,
        // which need every table) starts once their tables exist.
        QStringList pieceTables;
        // The files are in the order of the manifest's pieces, so one index serves both; the last
        // is left out here.
        for (int i = 0; i + 1 < int(pieceFiles.size()); ++i) {
            load(pieceFiles[size_t(i)]);
            pieceTables << checked.manifest.pieces.at(i).tables;
        }
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            // One placeholder for each table, so two tables give "?,?". The tables need only exist
            // at this point; their rows may still be loading.
            QStringList marks(pieceTables.size(), QStringLiteral("?"));
            const qint64 made = admin.scalar(QStringLiteral("select count(*) from information_schema.tables "
                                                            "where table_schema = ? and table_name in (%1)")
                                                 .arg(marks.join(QLatin1Char(','))),
                                     QVariantList { name } + QVariantList(pieceTables.begin(), pieceTables.end()))
                                    .toLongLong();
            if (made >= pieceTables.size())
                break;
            bool ended = false;
            for (const auto& l : loaders)
                ended = ended || l->ended();
            if (ended || waited.elapsed() > kSnapshotWaitMs)
                break; // a load that failed is said below; a slow one is let be
            QThread::msleep(20);
        }
        load(pieceFiles.back());
    }
    // The first failure throws, and the destructors then stop the loads not yet waited for.
    for (const auto& l : loaders)
        l->finish(options, timed);
    loaded = true;

    say(QStringLiteral("Comparando as tabelas com a cópia"));
    // The count needs sessions inside the new database, on the same server that received it.
    ConnectionSettings restoredSettings = server;
    restoredSettings.database = name;
    Connection restored(QStringLiteral("lumaro-restore-check"));
    restored.setSettings(restoredSettings);
    Comparison comparison = compare(checked.manifest.tables, tableFigures(restored, name));
    comparison.streams = int(loaders.size());
    return comparison;
}

// Proves a copy by restoring it under a temporary name. The outcome is recorded in both cases, but
// differences are returned while failures are thrown again.
Comparison verify(Connection& db, const QString& path, const Options& options, const ProgressFn& progress)
{
    const QString fileName = QFileInfo(path).fileName();
    Connection admin(QStringLiteral("lumaro-verify-admin"));
    serverOf(db, admin);
    // The outcome goes to the live database's register; on a new server it is not there yet.
    const bool registered = databaseExists(admin, db.settings().database);
    // Only an existing row is updated, so a copy that is not in the register is verified without
    // leaving a trace there.
    auto record = [&](bool ok, const QString& text) {
        if (registered)
            db.execute(QStringLiteral("update copiaseguranca set verificada = ?, verificadaem = ?, verificacao = ? where arquivo = ?"),
                { ok ? QStringLiteral("S") : QStringLiteral("N"), QDateTime::currentDateTime(), text.left(500), fileName });
    };
    // The time and the process id keep two verifications apart even within the same second. The
    // name uses only letters, digits and underscores and stays well under 64 characters, as
    // restore requires.
    const QString name = QStringLiteral("lumaro_verifica_%1_%2")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")))
                             .arg(QCoreApplication::applicationPid());
    Comparison result;
    try {
        // Inside the try, so the temporary database is dropped before the outcome is recorded.
        // restore may already have dropped it after a failed load, hence "if exists".
        auto drop = qScopeGuard([&] { admin.tryExecute(QStringLiteral("drop database if exists ") + quoted(name)); });
        result = restore(db, path, name, options, false, progress);
    } catch (const Error& e) {
        record(false, e.message());
        throw;
    }
    // A copy verified earlier goes back to 'N' if it differs this time.
    record(result.ok(), registerMessage(result));
    return result;
}

std::optional<QDateTime> lastVerifiedCopy(Connection& db)
{
    // The time is when the copy was made, not when it was verified: verifying an old copy today
    // does not make it recent. With no verified copy max() gives NULL, returned as no value.
    const QVariant at = db.scalar(QStringLiteral("select max(feitaem) from copiaseguranca where verificada = 'S'"));
    if (!at.isValid() || at.isNull())
        return std::nullopt;
    return at.toDateTime();
}

} // namespace lumaro::backup
