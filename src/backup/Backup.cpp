/*
 * Makes, restores and verifies compressed dumps of a MariaDB database and keeps their register in
 * the table copiaseguranca. makeCopy streams the dump through zstd into a .part file while a
 * second session counts and checksums the tables as they stood at the same moment; those figures
 * travel inside the copy as its manifest. restore loads a copy into a database and returns how its
 * tables compare with that manifest. verify does this in a throwaway database and records the
 * outcome, and restore calls verify before it replaces the live database. Failed steps throw
 * Error, while a copy that merely differs comes back as a Comparison that is not ok().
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
#include <future>
#include <thread>

namespace lumaro::backup {

namespace {

// The dump's options: one consistent snapshot of InnoDB (no table locked), with the routines,
// triggers and events, blobs as hexadecimal, rows streamed as the server sends them.
const QStringList kDumpOptions = { QStringLiteral("--single-transaction"), QStringLiteral("--routines"),
    QStringLiteral("--triggers"), QStringLiteral("--events"), QStringLiteral("--hex-blob"), QStringLiteral("--quick"),
    QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("--max-allowed-packet=1G") };

// Bounds the wait for the dump to open its snapshot, because commits on the whole server are held
// during that wait. 60 * 1000 ms is reported as 60 s in the error text.
constexpr int kSnapshotWaitMs = 60 * 1000;

// A value of a MariaDB option file: quoted, with backslash and quote escaped.
QByteArray optionValue(const QString& value)
{
    // The backslash is doubled first; done later, it would also double the backslashes put in
    // front of quotes and line breaks. The value a"b\c becomes "a\"b\\c", with the outer quotes
    // included.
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
    // The object must outlive the tool's start, since the tool opens the file by name and the
    // destructor deletes it. Passing the password this way keeps it off the command line, where
    // other users of the machine could list it.
    explicit OptionFile(const ConnectionSettings& s)
        : m_file(QDir(QDir::tempPath()).filePath(QStringLiteral("lumaro-XXXXXX.cnf")))
    {
        if (!m_file.open())
            throw Error(QStringLiteral("Não foi possível criar o arquivo de opções das ferramentas: %1").arg(m_file.errorString()));
        // The permissions are narrowed before the password is written, so the secret is not in the
        // file under wider ones.
        m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QByteArray text = "[client]\n";
        text += "user=" + optionValue(s.user) + '\n';
        text += "password=" + optionValue(s.password) + '\n';
        // A socket wins over host and port when both are set. The explicit protocol matters for
        // the host "localhost", which MariaDB tools on Unix would otherwise take as a request for
        // the local socket.
        if (!s.socket.isEmpty()) {
            text += "socket=" + optionValue(s.socket) + "\nprotocol=SOCKET\n";
        } else {
            text += "host=" + optionValue(s.host) + '\n';
            text += "port=" + QByteArray::number(s.port) + "\nprotocol=TCP\n";
        }
        if (m_file.write(text) != text.size() || !m_file.flush())
            throw Error(QStringLiteral("Não foi possível gravar o arquivo de opções das ferramentas: %1").arg(m_file.errorString()));
        // Closing a QTemporaryFile keeps the file and its name; only the destructor removes it.
        m_file.close();
    }
    // Must come first on the tool's command line.
    QString argument() const { return QStringLiteral("--defaults-extra-file=") + m_file.fileName(); }

private:
    QTemporaryFile m_file;
};

// Turns the state of a failed process into a message. A program that failed to start has written
// nothing to standard error, so that case is told apart before the output is read. Reading the
// output empties the buffer, so a second call for the same process would lose the text.
QString toolError(QProcess& process, const QString& program)
{
    if (process.error() == QProcess::FailedToStart)
        return QStringLiteral("Não foi possível executar %1: está instalado? (as configurações backup/dumpProgram, "
                              "backup/clientProgram e backup/zstdProgram dizem onde estão as ferramentas)")
            .arg(program);
    const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("%1 terminou de forma anormal. %2").arg(program, said);
    // The tool's own text is inserted last, so a "%2" inside it is not taken for a placeholder,
    // and it is cut to 2000 characters.
    return QStringLiteral("%1 terminou com o código %2: %3").arg(program).arg(process.exitCode()).arg(said.left(2000));
}

void waitStarted(QProcess& process, const QString& program)
{
    if (!process.waitForStarted(30000))
        throw Error(toolError(process, program));
}

// Waits for the process, saying the size of `file` now and then.
void waitFinished(QProcess& process, const QString& stage, const QString& file, const ProgressFn& progress)
{
    // waitForFinished returns false on a timeout but also when the process had already ended, for
    // instance during an earlier wait. The state check tells the two apart; without it the loop
    // would not end for such a process. The exit code is not judged here, so callers follow up
    // with succeeded().
    while (!process.waitForFinished(250)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (progress)
            progress({ stage, file.isEmpty() ? 0 : QFileInfo(file).size() });
    }
}

bool succeeded(const QProcess& process)
{
    // The exit code means something only after a normal exit, so both are required.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString registerMessage(const Comparison& c)
{
    if (c.ok())
        return QStringLiteral("OK: %1 tabelas, %2 linhas conferidas").arg(c.tables).arg(c.rows);
    return QStringLiteral("DIFERENTE: ") + c.differences.join(QStringLiteral("; "));
}

// The figures of every table in a snapshot opened while commits are held: runs on a thread of
// its own with a connection of its own, so that they are counted while the dump is written.
class SnapshotFigures
{
public:
    // The thread uses this object's members, so it is started in the constructor's body, when they
    // all exist, and the destructor joins it before they go. It opens its own Connection inside
    // the thread because a Qt SQL connection may be used only by the thread that created it.
    SnapshotFigures(const ConnectionSettings& settings, const QString& database)
    {
        m_thread = std::thread([this, settings, database] {
            bool said = false;
            try {
                Connection c(QStringLiteral("lumaro-backup-figures"));
                c.setSettings(settings);
                c.execute(QStringLiteral("set session transaction isolation level repeatable read"));
                // The snapshot exists once this statement returns. The session id is handed over
                // only afterwards, so whoever receives it knows that commits let go from then on
                // do not change the figures.
                c.execute(QStringLiteral("start transaction with consistent snapshot"));
                const qint64 id = c.scalar(QStringLiteral("select connection_id()")).toLongLong();
                m_ready.set_value(id);
                said = true;
                m_figures = tableFigures(c, database);
                c.execute(QStringLiteral("commit"));
            } catch (const Error& e) {
                // A failure reaches the caller by one of two ways: before the id was handed over,
                // waitSnapshot throws it; later, result() does. A promise can be fulfilled only
                // once, which is why said is checked before the exception is set.
                m_error = e.message();
                if (!said)
                    m_ready.set_exception(std::make_exception_ptr(Error(e.message())));
            }
        });
    }
    ~SnapshotFigures()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // The id of its session once its snapshot is open; throws Error.
    qint64 waitSnapshot() { return m_ready.get_future().get(); }
    QList<TableFigures> result()
    {
        // The join comes before m_error and m_figures are read, so neither needs a lock. A thread
        // can be joined once, hence result() may be called once; the destructor then finds nothing
        // left to join.
        m_thread.join();
        if (!m_error.isEmpty())
            throw Error(QStringLiteral("As contagens das tabelas falharam: ") + m_error);
        return m_figures;
    }

private:
    std::promise<qint64> m_ready;
    QList<TableFigures> m_figures;
    QString m_error;
    std::thread m_thread;
};

struct CopyOnDisk
{
    QString name;
    QDateTime at;
};

// The name pattern also matches copies of other databases. Names for which copyTime gives no time
// for this database are left out, so the retention rule neither counts nor deletes them.
// Unfinished .part files and .sha256 files do not match the pattern.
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
    // A folder made only of blanks counts as not set and falls back to "backup" under the work
    // folder.
    if (o.folder.trimmed().isEmpty())
        o.folder = QDir(Settings::workFolder()).filePath(QStringLiteral("backup"));
    auto number = [](const char* key, int fallback) {
        bool ok = false;
        const int n = Settings::value(QString::fromLatin1(key)).trimmed().toInt(&ok);
        // Text that is not a number, or a negative one, gives the default: "abc" and "-3" both do,
        // while "0" is accepted.
        return ok && n >= 0 ? n : fallback;
    };
    // At least one daily copy is kept, so a setting of 0 becomes 1. The other two numbers may be
    // 0.
    o.keepDaily = qMax(1, number("backup/keepDaily", o.keepDaily));
    o.keepMonthly = number("backup/keepMonthly", o.keepMonthly);
    o.warnDays = number("backup/warnDays", o.warnDays);
    o.dumpProgram = Settings::value(QStringLiteral("backup/dumpProgram"), o.dumpProgram);
    o.clientProgram = Settings::value(QStringLiteral("backup/clientProgram"), o.clientProgram);
    o.zstdProgram = Settings::value(QStringLiteral("backup/zstdProgram"), o.zstdProgram);
    return o;
}

// With a list of hosts, each new connection could land on a different server. The address of the
// one db is connected to is therefore fixed in the returned settings, so that the lock, the
// figures and the external tools all work on the same server. Without a list the settings come
// back unchanged.
ConnectionSettings pinnedSettings(Connection& db)
{
    db.open();
    ConnectionSettings s = db.settings();
    if (!s.hosts.isEmpty()) {
        const QString address = db.serverAddress();
        QString host = address;
        int port = 3306;
        // Brackets enclose an IPv6 address, whose own colons must not be taken for the port's.
        // "[::1]:3307" has its closing bracket at index 4, which gives host "::1" and port 3307;
        // "db2:3307" goes through the other branch. With no port the 3306 set above stays.
        if (address.startsWith(QLatin1Char('['))) {
            const qsizetype close = address.indexOf(QLatin1Char(']'));
            host = address.mid(1, close - 1);
            if (address.mid(close + 1).startsWith(QLatin1Char(':')))
                port = address.mid(close + 2).toInt();
        } else if (const qsizetype colon = address.lastIndexOf(QLatin1Char(':')); colon > 0) {
            host = address.left(colon);
            port = address.mid(colon + 1).toInt();
        }
        s.host = host;
        s.port = port;
        // OptionFile prefers a socket to a host, so a socket left here would override the address
        // just fixed.
        s.socket.clear();
        s.hosts.clear();
    }
    return s;
}

// Views are left out, as only base tables are listed. Names are lowered because compare matches by
// name, and a server may store table names in another letter case than the one the copy came from.
QList<TableFigures> tableFigures(Connection& c, const QString& database)
{
    QList<TableFigures> figures;
    const QVariantList names = c.column(QStringLiteral("select table_name from information_schema.tables where table_schema = ? "
                                                       "and table_type = 'BASE TABLE' order by table_name"),
        { database });
    for (const QVariant& n : names) {
        const QString table = quoted(database) + QLatin1Char('.') + quoted(n.toString());
        TableFigures t;
        t.name = n.toString().toLower();
        t.rows = c.scalar(QStringLiteral("select count(*) from ") + table).toLongLong();
        QSqlQuery q = c.run(QStringLiteral("checksum table ") + table);
        // CHECKSUM TABLE answers with the table's name in column 0 and the checksum in column 1.
        if (q.next())
            t.checksum = q.value(1).toLongLong();
        figures << t;
    }
    return figures;
}

// The totals count what the copy should hold, not what was found. Expecting a with 10 rows and b
// with 5, and finding a with 10 and an unknown c, gives 2 tables, 15 rows and two differences: b
// was not restored, c is not in the copy.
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
        // take() removes each matched table, so whatever remains after the loop exists only in the
        // restored database. Checksums are looked at only when the row counts agree, so a table
        // yields at most one difference.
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
    QFile::remove(part);
    // Each failure until the rename leaves by an exception, and this guard then deletes the
    // partial file. The processes declared later are destroyed before it runs.
    auto dropPart = qScopeGuard([&] { QFile::remove(part); });
    auto say = [&](const QString& stage, qint64 bytes = 0) {
        if (progress)
            progress({ stage, bytes });
    };

    Manifest manifest;
    manifest.database = database;
    manifest.taken = now;
    const OptionFile optionFile(pinned);
    QProcess dump;
    QProcess zstd;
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
        // The part of the account before the "@" is what the process list shows as the user; it
        // serves below to recognise the dump's session.
        const QString user = lock.scalar(QStringLiteral("select substring_index(current_user(), '@', 1)")).toString();

        say(QStringLiteral("Abrindo o instantâneo do banco"));
        // Declared before the release: on a failure commits are let go first, and only then the
        // figures' thread is waited for.
        std::optional<SnapshotFigures> snapshot;
        lock.execute(QStringLiteral("backup stage start"));
        bool held = true;
        auto release = qScopeGuard([&] {
            if (held)
                lock.tryExecute(QStringLiteral("backup stage end"));
        });
        // From here until the stage ends, no commit completes on the server. The figures' snapshot
        // and the dump's are both opened in this window, so they see the same data although they
        // belong to different sessions.
        lock.execute(QStringLiteral("backup stage block_commit"));
        snapshot.emplace(pinned, database);
        const qint64 fence = snapshot->waitSnapshot();

        // The output file and the pipe must be set before the processes start. zstd starts first,
        // so its end of the pipe is being read when the dump begins to write.
        zstd.setStandardOutputFile(part);
        dump.setStandardOutputProcess(&zstd);
        zstd.start(options.zstdProgram, { QStringLiteral("-q"), QStringLiteral("-c") });
        waitStarted(zstd, options.zstdProgram);
        dump.start(options.dumpProgram, QStringList { optionFile.argument() } + kDumpOptions + QStringList { database });
        waitStarted(dump, options.dumpProgram);
        // mariadb-dump's session is the first opened after the figures' one to hold a transaction.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            // Connection ids grow, so the lock's own session and older transactions fall at or
            // below the fence. If the figures' session is 41 and the dump's is 42, only 42 passes
            // "> 41". The user filter leaves out other accounts that connected meanwhile.
            const QVariant id = lock.scalar(
                QStringLiteral("select t.trx_mysql_thread_id from information_schema.innodb_trx t "
                               "join information_schema.processlist p on p.id = t.trx_mysql_thread_id "
                               "where t.trx_mysql_thread_id > ? and p.user = ? limit 1"),
                { fence, user });
            if (id.isValid() && !id.isNull())
                break;
            // The 5 ms wait also paces the loop, so the server is not queried without pause.
            if (dump.state() == QProcess::NotRunning || dump.waitForFinished(5))
                break; // it failed before its snapshot: said below
            if (waited.elapsed() > kSnapshotWaitMs)
                throw Error(QStringLiteral("mariadb-dump não abriu seu instantâneo do banco em %1 s.").arg(kSnapshotWaitMs / 1000));
        }
        // Commits go on as soon as both snapshots are open; dumping and counting may then take
        // long without holding up the users.
        lock.execute(QStringLiteral("backup stage end"));
        held = false;

        waitFinished(dump, QStringLiteral("Copiando o banco"), part, progress);
        // The dump is judged before zstd: when the dump dies, zstd merely sees the end of its
        // input and can still exit with 0 over a truncated copy.
        if (!succeeded(dump))
            throw Error(QStringLiteral("A cópia falhou: ") + toolError(dump, options.dumpProgram));
        waitFinished(zstd, QStringLiteral("Comprimindo"), part, progress);
        if (!succeeded(zstd))
            throw Error(QStringLiteral("A cópia falhou: ") + toolError(zstd, options.zstdProgram));
        say(QStringLiteral("Contando as linhas das tabelas"), QFileInfo(part).size());
        figures = snapshot->result();
    }
    manifest.tables = figures;

    // The manifest after the dump, then the checks: zstd reads the whole file, and the SHA-256s
    // are read back from the disk.
    say(QStringLiteral("Conferindo a cópia"), QFileInfo(part).size());
    // This hash covers the dump alone and must be taken before the manifest is appended, because
    // the manifest carries it. The hash from checkCopy further down is the one that goes to the
    // .sha256 file and the register.
    manifest.dataSha256 = fileSha256(part);
    {
        QFile out(part);
        const QByteArray frame = manifestFrame(manifest);
        if (!out.open(QIODevice::Append) || out.write(frame) != frame.size() || !out.flush())
            throw Error(QStringLiteral("Não foi possível gravar o manifesto em %1: %2").arg(part, out.errorString()));
    }
    QProcess test;
    test.start(options.zstdProgram, { QStringLiteral("-q"), QStringLiteral("-t"), part });
    waitStarted(test, options.zstdProgram);
    waitFinished(test, QStringLiteral("Conferindo a cópia"), QString(), progress);
    if (!succeeded(test))
        throw Error(QStringLiteral("A cópia gravada não pôde ser lida: ") + toolError(test, options.zstdProgram));
    const CheckedCopy checked = checkCopy(part);

    // The final name appears only after the checks passed, so a file that copiesIn can find was
    // read back in full.
    if (!QFile::rename(part, path))
        throw Error(QStringLiteral("Não foi possível dar o nome %1 à cópia.").arg(path));
    dropPart.dismiss();
    QFile side(path + QStringLiteral(".sha256"));
    const QByteArray line = sha256Line(checked.sha256, name);
    // The guard on the .part file is already dismissed, so the renamed copy is deleted here by
    // hand; no copy stays behind without its .sha256 file.
    if (!side.open(QIODevice::WriteOnly | QIODevice::Truncate) || side.write(line) != line.size() || !side.flush()) {
        QFile::remove(path);
        throw Error(QStringLiteral("Não foi possível gravar %1: %2").arg(side.fileName(), side.errorString()));
    }
    side.close();

    MadeCopy made;
    made.path = path;
    made.bytes = checked.bytes;
    made.sha256 = checked.sha256;
    made.manifest = manifest;
    qint64 rows = 0;
    for (const TableFigures& t : std::as_const(manifest.tables))
        rows += t.rows;
    // A new copy starts as not verified ('N'); verify finds the row again by its file name and
    // updates it.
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
        // A file that cannot be deleted keeps its register row, so the register still matches the
        // disk and the next copy tries again.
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
    // Only admin is opened here; db lends its settings and may point to a database that does not
    // exist. The returned settings are fixed to one server, for the client tool and the final
    // comparison.
    ConnectionSettings s = db.settings();
    s.database.clear();
    admin.setSettings(s);
    return pinnedSettings(admin);
}

bool databaseExists(Connection& admin, const QString& name)
{
    return admin.scalar(QStringLiteral("select count(*) from information_schema.schemata where schema_name = ?"), { name }).toInt()
        > 0;
}

} // namespace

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
    // Letter case is ignored because some servers treat "Lumaro" and "lumaro" as the same
    // database; a name differing only in case must not slip past the check for the live one.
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
        db.close();
        say(QStringLiteral("Apagando o banco em uso"));
        admin.execute(QStringLiteral("drop database if exists ") + quoted(name));
    }
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_]+$"));
    // Character set and collation come from the copy's manifest and cannot be bound as parameters.
    // They enter the statement only if both consist of letters, digits and underscores; otherwise
    // utf8mb4 is used.
    const bool setKnown = word.match(checked.manifest.charset).hasMatch() && word.match(checked.manifest.collation).hasMatch();
    admin.execute(QStringLiteral("create database ") + quoted(name)
        + (setKnown ? QStringLiteral(" character set %1 collate %2").arg(checked.manifest.charset, checked.manifest.collation)
                    : QStringLiteral(" character set utf8mb4")));
    bool loaded = false;
    // Set up only after the create succeeded, so it removes nothing but the database made here.
    // Once loaded is true the database stays, even if the comparison finds differences; a caller
    // that does not want it drops it, as verify does.
    auto dropHalf = qScopeGuard([&] {
        if (!loaded)
            admin.tryExecute(QStringLiteral("drop database if exists ") + quoted(name));
    });

    const OptionFile optionFile(server);
    QProcess unzip;
    QProcess client;
    unzip.setStandardOutputProcess(&client);
    client.start(options.clientProgram, { optionFile.argument(), QStringLiteral("--database=") + name,
                                            QStringLiteral("--default-character-set=utf8mb4"),
                                            QStringLiteral("--max-allowed-packet=1G"), QStringLiteral("--batch") });
    waitStarted(client, options.clientProgram);
    unzip.start(options.zstdProgram, { QStringLiteral("-q"), QStringLiteral("-d"), QStringLiteral("-c"), path });
    waitStarted(unzip, options.zstdProgram);
    QElapsedTimer elapsed;
    elapsed.start();
    // During a restore the progress figure carries elapsed seconds, not bytes: waitFinished is
    // given no file and would report 0, so this wrapper puts the time in its place. After 90500 ms
    // it says 90.
    const ProgressFn timed = [&](const Progress& p) { say(p.stage, elapsed.elapsed() / 1000); };
    waitFinished(unzip, QStringLiteral("Restaurando"), QString(), timed);
    waitFinished(client, QStringLiteral("Restaurando"), QString(), timed);
    // Both ends of the pipe are checked. If zstd stops halfway, the client only sees its input end
    // and may finish with code 0 on part of the data.
    if (!succeeded(unzip))
        throw Error(QStringLiteral("A restauração falhou: ") + toolError(unzip, options.zstdProgram));
    if (!succeeded(client))
        throw Error(QStringLiteral("A restauração falhou: ") + toolError(client, options.clientProgram));
    loaded = true;

    say(QStringLiteral("Comparando as tabelas com a cópia"));
    ConnectionSettings restoredSettings = server;
    restoredSettings.database = name;
    Connection restored(QStringLiteral("lumaro-restore-check"));
    restored.setSettings(restoredSettings);
    return compare(checked.manifest.tables, tableFigures(restored, name));
}

Comparison verify(Connection& db, const QString& path, const Options& options, const ProgressFn& progress)
{
    const QString fileName = QFileInfo(path).fileName();
    Connection admin(QStringLiteral("lumaro-verify-admin"));
    serverOf(db, admin);
    // The outcome goes to the live database's register; on a new server it is not there yet.
    const bool registered = databaseExists(admin, db.settings().database);
    // The row is found by file name without the folder, so a copy that was moved still updates its
    // entry. The message is cut to 500 characters.
    auto record = [&](bool ok, const QString& text) {
        if (registered)
            db.execute(QStringLiteral("update copiaseguranca set verificada = ?, verificadaem = ?, verificacao = ? where arquivo = ?"),
                { ok ? QStringLiteral("S") : QStringLiteral("N"), QDateTime::currentDateTime(), text.left(500), fileName });
    };
    // Time and process id keep two verifications from sharing a database. The name has 16 + 14 + 1
    // characters plus the digits of the id, within the 64 that restore accepts, and uses only
    // letters, digits and underscores.
    const QString name = QStringLiteral("lumaro_verifica_%1_%2")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")))
                             .arg(QCoreApplication::applicationPid());
    Comparison result;
    try {
        // The guard lives inside the try block, so the throwaway database is dropped on success
        // and on failure alike, before the outcome is recorded.
        auto drop = qScopeGuard([&] { admin.tryExecute(QStringLiteral("drop database if exists ") + quoted(name)); });
        result = restore(db, path, name, options, false, progress);
    } catch (const Error& e) {
        record(false, e.message());
        // The error is recorded and then passed on, which is what stops a restore over the live
        // database before anything is dropped.
        throw;
    }
    record(result.ok(), registerMessage(result));
    return result;
}

std::optional<QDateTime> lastVerifiedCopy(Connection& db)
{
    // The time is when the copy was made, not when it was verified, so verifying an old copy today
    // does not make it look recent. With no verified copy max() yields NULL, returned as an empty
    // optional.
    const QVariant at = db.scalar(QStringLiteral("select max(feitaem) from copiaseguranca where verificada = 'S'"));
    if (!at.isValid() || at.isNull())
        return std::nullopt;
    return at.toDateTime();
}

} // namespace lumaro::backup
