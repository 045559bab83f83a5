/*
 * Gives a test process its own temporary folder, settings file and database, and helpers to fill
 * and measure that database. useFreshDatabase() comes first in a test: it redirects the settings,
 * recreates the database and points the main connection at it, after which loadMunicipalities()
 * and runScript() can work on that connection. The server's address comes from environment
 * variables with local defaults.
 */
#include "TestDb.h"

#include "data/SqlScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWidget>
#include <memory>
#include <stdexcept>

namespace lumaro::test {

void saveScreenshot(QWidget& window, const QString& name)
{
    const QString dir = qEnvironmentVariable("LUMARO_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QString sourcePath(const QString& relative)
{
    return QDir(QStringLiteral(LUMARO_SOURCE_DIR)).filePath(relative);
}

QString testTempDir()
{
    // One folder for the whole process, made on the first call and removed at normal exit when the
    // static is destroyed. LUMARO_TEST_TMP therefore counts only if it is set before that call.
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        const QString base = qEnvironmentVariable("LUMARO_TEST_TMP", QDir::tempPath());
        dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("t-XXXXXX")));
    }
    return dir->path();
}

ConnectionSettings serverSettings(const QString& database)
{
    ConnectionSettings s;
    s.host = qEnvironmentVariable("LUMARO_TEST_DB_HOST", QStringLiteral("127.0.0.1"));
    s.port = qEnvironmentVariable("LUMARO_TEST_DB_PORT", QStringLiteral("3306")).toInt();
    s.socket = qEnvironmentVariable("LUMARO_TEST_DB_SOCKET");
    s.user = qEnvironmentVariable("LUMARO_TEST_DB_USER", QStringLiteral("root"));
    s.password = qEnvironmentVariable("LUMARO_TEST_DB_PASSWORD");
    s.database = database;
    return s;
}

void runScript(Connection& connection, const QString& path)
{
    QFile file(QDir::isAbsolutePath(path) ? path : sourcePath(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.fileName().toStdString());
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString& statement : splitSqlScript(text))
        connection.execute(statement);
}

void useFreshDatabase(const QString& name)
{
    const QString dir = testTempDir();
    qputenv("LUMARO_CONFIG", QDir(dir).filePath(QStringLiteral("lumaro.ini")).toLocal8Bit());
    QFile ini(QDir(dir).filePath(QStringLiteral("lumaro.ini")));
    if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream out(&ini);
        out << "[paths]\nworkFolder=" << QDir(dir).filePath(QStringLiteral("bkp")) << "\n";
    }

    const QString database = QStringLiteral("lumaro_") + name;
    {
        // Connects without naming a database, as the one wanted may not exist yet. The block ends
        // this connection before the main one is set up.
        Connection admin(QStringLiteral("test-admin"));
        admin.setSettings(serverSettings());
        admin.execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database));
        admin.execute(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci").arg(database));
    }
    Connection& main = Connection::main();
    main.setSettings(serverSettings(database));
    runScript(main, QStringLiteral("db/schema.sql"));
}

SessionStatements sessionStatements(Connection& connection)
{
    SessionStatements counted;
    QSqlQuery q = connection.run(QStringLiteral(
        "select lower(variable_name), variable_value from information_schema.session_status "
        "where variable_name in ('COM_ALTER_TABLE', 'COM_CREATE_TABLE', 'COM_CREATE_INDEX', 'COM_DROP_INDEX', "
        "'COM_DROP_TABLE', 'COM_RENAME_TABLE', 'COM_INSERT', 'COM_INSERT_SELECT', 'COM_UPDATE', 'COM_UPDATE_MULTI', "
        "'COM_DELETE', 'COM_DELETE_MULTI', 'COM_REPLACE', 'COM_REPLACE_SELECT', 'QUESTIONS')"));
    while (q.next()) {
        // The query lowers the names because the tests below are case-sensitive. com_drop_index
        // counts as structure and com_insert_select as a write. The counters run from the start of
        // the session, so the cost of one action is the difference between two readings.
        const QString name = q.value(0).toString();
        const int value = q.value(1).toInt();
        if (name == QLatin1String("questions"))
            counted.all = value;
        else if (name.contains(QLatin1String("table")) || name.contains(QLatin1String("index")))
            counted.structure += value;
        else
            counted.writes += value;
    }
    return counted;
}

void loadMunicipalities(Connection& connection)
{
    QFile file(sourcePath(QStringLiteral("db/municipios.csv")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read db/municipios.csv");
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    in.readLine(); // header
    // Covers all the batches, so the rows become permanent together at the commit after the last
    // flush.
    Transaction transaction(connection);
    QVariantList batch;
    QString marks;
    int rows = 0;
    // Sends the gathered rows as one INSERT, with marks holding a group of placeholders for each
    // row and batch their values in the same order. With no rows it does nothing, since an INSERT
    // without values would be a syntax error.
    auto flush = [&] {
        if (rows == 0)
            return;
        connection.execute(QStringLiteral("INSERT INTO u_nfe_municipios (id, iduf, nome, uf, codpais, pais) VALUES ")
                               + marks,
                           batch);
        batch.clear();
        marks.clear();
        rows = 0;
    };
    while (!in.atEnd()) {
        // A plain split with no quoting, so a name in the CSV must not contain a comma. Lines with
        // fewer than four fields, such as a blank one, are skipped.
        const QStringList f = in.readLine().split(QLatin1Char(','));
        if (f.size() < 4)
            continue;
        if (rows)
            marks += QLatin1Char(',');
        marks += QStringLiteral("(?,?,?,?,1058,'BRASIL')");
        batch << f[0].toInt() << f[1].toInt() << f[2] << f[3];
        if (++rows == 500)
            flush();
    }
    // Sends the remainder: 1200 rows go as 500, 500 and, from here, 200. After exactly 1000
    // nothing is left and the call has no effect.
    flush();
    transaction.commit();
}

} // namespace lumaro::test
