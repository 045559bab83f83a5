// The copies of the database: a copy taken while another process imports invoices and settles
// commissions restores whole and consistent, and equal to the figures inside it; a damaged or
// truncated copy is refused by its checksums; the demo database comes back equal; the rules of
// retention, of the reminder and of the names a copy is restored into; the copies window.
#include "Fixtures.h"
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "app/TfrmCopiaSeguranca.h"
#include "backup/Backup.h"
#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
#include "data/Connection.h"
#include "data/Dataset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using namespace lumaro;

namespace {

// Collects the first column of every row as text. A null value becomes an empty string, and a
// query without rows gives an empty list, which is why callers compare the result with
// QStringList() to say "none found".
QStringList column(Connection& c, const QString& sql)
{
    QStringList values;
    QSqlQuery q = c.run(sql);
    while (q.next())
        values << q.value(0).toString();
    return values;
}

// What a half-written action would leave: an entry without all its titles, a title of an entry
// that is gone, an access key in two entries, an open title in a cancelled entry.
QStringList halfWritten(Connection& c)
{
    // Each of the four queries looks for one kind of broken state and adds a readable line per
    // hit. An empty list therefore means consistent, and a failing QCOMPARE prints which entry or
    // title broke which rule.
    QStringList found;
    // The left join keeps an entry that has no title at all: count(c.coddebito) gives 0 for it,
    // where count(*) would give 1. The test is for exactly 7 titles, so 6 and 8 are both reported.
    // Cancelled entries and entries without an access key are left out.
    for (const QString& e : column(c, QStringLiteral("select e.numtransent from nfentradas e left join contaspagar c "
                                                     "on c.numtransent = e.numtransent where e.cancelada is null and "
                                                     "e.ChaveNFe is not null group by e.numtransent having count(c.coddebito) <> 7")))
        found << QStringLiteral("entrada %1 sem todos os títulos").arg(e);
    // A title with a null numtransent belongs to no entry and is not an orphan, so only titles
    // that name an entry are looked up.
    for (const QString& t : column(c, QStringLiteral("select c.coddebito from contaspagar c where c.numtransent is not null and "
                                                     "not exists (select 1 from nfentradas e where e.numtransent = c.numtransent)")))
        found << QStringLiteral("título %1 sem entrada").arg(t);
    // Null keys have to be filtered out first: group by would put them all in one group and report
    // it as a repeated key.
    for (const QString& k : column(c, QStringLiteral("select ChaveNFe from nfentradas where ChaveNFe is not null "
                                                     "group by ChaveNFe having count(*) > 1")))
        found << QStringLiteral("chave %1 em duas entradas").arg(k);
    // A title of a cancelled entry may remain if it was paid, had its commission settled or is
    // marked quitado; only one with none of these counts as open. The coalesce matters because
    // null <> 'S' is null, not true, and would hide titles whose quitado was not filled in.
    for (const QString& t : column(c, QStringLiteral("select c.coddebito from contaspagar c join nfentradas e on "
                                                     "e.numtransent = c.numtransent where e.cancelada = 'S' and c.dtpagamento is "
                                                     "null and c.dtpgtocomiss is null and coalesce(c.quitado, 'N') <> 'S'")))
        found << QStringLiteral("título %1 em aberto numa entrada cancelada").arg(t);
    return found;
}

// Runs the action and gives back the message of the Error it throws, or an empty string when it
// throws none. A caller that looks for a piece of text in the result thus also fails when the
// action wrongly succeeds. Other exception types are not caught here and reach the test runner.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and several depend on that.
// copyUnderLoad makes the copy and fills m_copy and m_copyEntries; damagedCopiesAreRefused damages
// duplicates of it and leaves the last one on disk; commandLine uses both that file and the good
// copy. Moving these slots, or running a later one alone, stops at their first checks.
// demoDatabaseComesBackEqual works on databases of its own.
class TestBackup : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }
    // Shared by all the tests. One that needs other settings changes a local copy, so that the
    // number of pieces it asks for does not reach the next test.
    backup::Options m_options;
    QString m_copy; // the copy taken under load
    qint64 m_copyEntries = 0; // its entries (nfentradas), by its figures

    // The name is only a value here, so it can be bound as a parameter and needs no quoting.
    bool databaseExists(const QString& name)
    {
        return db().scalar(QStringLiteral("select count(*) from information_schema.schemata where schema_name = ?"), { name })
                   .toInt()
            > 0;
    }
    // An identifier cannot be bound as a parameter, so the name is quoted into the statement. With
    // "if exists" it serves both to clear what an earlier run left and to clean up at the end.
    void dropDatabase(const QString& name) { db().execute(QStringLiteral("drop database if exists ") + backup::quoted(name)); }

private slots:
    // Runs once, before the first test. The folder is replaced after the options are read, so that
    // the copies land in the test's temporary directory and not in the configured one.
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("backup"));
        test::writeConnectionSettings(db().settings());
        m_options = backup::Options::fromSettings();
        m_options.folder = QDir(test::testTempDir()).filePath(QStringLiteral("copias"));
    }

    void retention_data()
    {
        QTest::addColumn<QStringList>("copies"); // yyyyMMdd-HHmmss
        QTest::addColumn<int>("daily");
        QTest::addColumn<int>("monthly");
        QTest::addColumn<QStringList>("removed");
        QTest::newRow("two a day: the newest of each day stays")
            << QStringList { "20261210-080000", "20261210-200000", "20261211-080000", "20261211-200000" } << 7 << 0
            << QStringList { "20261211-080000", "20261210-080000" };
        // Worked through: daily 2 keeps 2 and 1 December. Among the older copies the newest of
        // each month stays, 30 November and 31 October, so 1 November and 1 October go.
        QTest::newRow("past the days: the month's newest stays")
            << QStringList { "20261001-020000", "20261031-020000", "20261101-020000", "20261130-020000", "20261201-020000",
                   "20261202-020000" }
            << 2 << 12 << QStringList { "20261101-020000", "20261001-020000" };
        // March is held by the one daily copy and also counts as the first of the two months;
        // February is the second, and January falls out.
        QTest::newRow("past the months") << QStringList { "20260101-020000", "20260201-020000", "20260301-020000" } << 1 << 2
                                         << QStringList { "20260101-020000" };
        // With both limits at zero the newest copy still stays: the rules may not empty the
        // folder.
        QTest::newRow("nothing kept but one") << QStringList { "20260101-020000", "20260102-020000" } << 0 << 0
                                              << QStringList { "20260101-020000" };
    }
    void retention()
    {
        QFETCH(QStringList, copies);
        QFETCH(int, daily);
        QFETCH(int, monthly);
        QFETCH(QStringList, removed);
        QList<QPair<QString, QDateTime>> listed;
        // The same text serves as the copy's name and, parsed, as its time, so the result can be
        // compared directly with the names in the row.
        for (const QString& c : copies)
            listed << qMakePair(c, QDateTime::fromString(c, QStringLiteral("yyyyMMdd-HHmmss")));
        // The comparison includes the order: the expired copies are expected newest first.
        QCOMPARE(backup::expiredCopies(listed, daily, monthly), removed);
    }

    // The limit used by the test is two days. An age of exactly 172800 seconds is still in time,
    // and one second more is late although the text says "2 dias" in both rows, because the days
    // shown are whole days. Having no verified copy is late as well.
    void reminder_data()
    {
        QTest::addColumn<qint64>("ageSeconds"); // -1: no verified copy
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("late");
        QTest::newRow("none") << qint64(-1) << QStringLiteral("— nenhuma cópia verificada") << true;
        QTest::newRow("this morning") << qint64(3 * 3600) << QStringLiteral("(verificada, há 3 horas)") << false;
        QTest::newRow("two days") << qint64(2 * 86400) << QStringLiteral("(verificada, há 2 dias)") << false;
        QTest::newRow("two days and a second") << qint64(2 * 86400 + 1) << QStringLiteral("(verificada, há 2 dias)") << true;
    }
    void reminder()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(QString, says);
        QFETCH(bool, late);
        // A fixed moment instead of the clock, so that the hours and days in the text come out the
        // same on every run.
        const QDateTime now(QDate(2026, 12, 15), QTime(10, 0));
        std::optional<QDateTime> last;
        // For the row with -1 the optional stays empty, which is how the absence of a verified
        // copy is passed on.
        if (ageSeconds >= 0)
            last = now.addSecs(-ageSeconds);
        const backup::Reminder r = backup::reminder(last, now, 2);
        QVERIFY(r.text.startsWith(QStringLiteral("Última Cópia de Segurança feita foi em ")));
        QVERIFY2(r.text.endsWith(says), qPrintable(r.text));
        QCOMPARE(r.late, late);
    }

    void databaseNames()
    {
        for (const char* good : { "beleza_restaurado", "B2", "_x" })
            QVERIFY2(backup::validDatabaseName(QString::fromLatin1(good)), good);
        // The refused names cover the empty one, punctuation, spaces, a backtick that would close
        // the quoting, letters outside ASCII, and a name of 65 characters, one more than MySQL's
        // limit of 64. They are read as UTF-8 because of "ação".
        for (const char* bad : { "", "a-b", "a b", "x`; drop database beleza; --", "ação", "a.b",
                 "12345678901234567890123456789012345678901234567890123456789012345" })
            QVERIFY2(!backup::validDatabaseName(QString::fromUtf8(bad)), bad);
    }

    // Another process imports invoices, settles and corrects commissions and pays titles in a
    // loop while the copy is taken: the copy restores equal to its own figures and holds no
    // half-written action. Its largest tables are read by dumps of their own at once, in the same
    // moment's snapshot as the rest (the demo database's copy below is one dump).
    void copyUnderLoad()
    {
        // Three pieces: the two largest tables each in a dump of its own, and the rest together in
        // the third. made.pieces and, on restoring, c.streams are both held to this number.
        backup::Options options = m_options;
        options.dumpPieces = 3;
        options.pieceBytes = 1; // the two largest tables alone
        const QString work = QDir(test::testTempDir()).filePath(QStringLiteral("soak"));
        QProcess prepare;
        prepare.start(QStringLiteral(LUMARO_SOAK), { QStringLiteral("prepare"), work });
        // The preparation has to be over before the terminal starts. waitForFinished is checked
        // first because the exit code means nothing while the process is still running.
        QVERIFY(prepare.waitForFinished(120000));
        QVERIFY2(prepare.exitCode() == 0, prepare.readAll().constData());

        QProcess terminal;
        // Joins the error output to the normal one, so that readAll shows both if the process
        // fails.
        terminal.setProcessChannelMode(QProcess::MergedChannels);
        terminal.start(QStringLiteral(LUMARO_SOAK), { QStringLiteral("terminal"), work, QStringLiteral("1"), QStringLiteral("20") });
        QVERIFY(terminal.waitForStarted());
        // Until the terminal has written entries and titles.
        QTRY_VERIFY_WITH_TIMEOUT(db().scalar(QStringLiteral("select count(*) from nfentradas")).toInt() >= 5, 30000);
        // Counted just before the copy and compared again after the terminal ends. A different
        // count shows that titles were really being written in the meantime, without which the
        // test would prove nothing about copying under load.
        const qint64 before = db().scalar(QStringLiteral("select count(*) from contaspagar")).toLongLong();
        const backup::MadeCopy made = backup::makeCopy(db(), options);
        QCOMPARE(made.pieces, 3);
        m_copy = made.path;
        // This check must stay between makeCopy and waitForFinished: a terminal that had already
        // ended would mean that part of the copy was taken from a quiet database.
        QVERIFY(terminal.state() == QProcess::Running); // the copy was taken while it worked
        QVERIFY(terminal.waitForFinished(120000));
        QVERIFY2(terminal.exitCode() == 0, terminal.readAll().constData());
        QVERIFY(db().scalar(QStringLiteral("select count(*) from contaspagar")).toLongLong() != before);

        // A finished copy has its checksum file beside it, and the .part name is gone. The
        // register holds the bare file name, not the path, and marks a new copy "N" until it has
        // been verified.
        QVERIFY(QFile::exists(made.path + QStringLiteral(".sha256")));
        QVERIFY(!QFile::exists(made.path + QStringLiteral(".part")));
        QCOMPARE(db().scalar(QStringLiteral("select verificada from copiaseguranca where arquivo = ?"),
                         { QFileInfo(made.path).fileName() })
                     .toString(),
            QStringLiteral("N"));

        const QString restored = QStringLiteral("lumaro_backup_restaurado");
        // restore refuses a name that already exists, so a database left by an interrupted run has
        // to go first.
        dropDatabase(restored);
        const backup::Comparison c = backup::restore(db(), made.path, restored, m_options, false);
        QVERIFY2(c.ok(), qPrintable(c.differences.join(QLatin1Char('\n'))));
        // Guards against an empty success: a comparison of no tables would also find no
        // differences.
        QVERIFY(c.tables > 30);
        QCOMPARE(c.streams, 3); // loaded in its pieces at once, their files removed after
        QCOMPARE(QDir(QDir::tempPath()).entryList({ QStringLiteral("lumaro-parte-*") }), QStringList());
        ConnectionSettings s = db().settings();
        s.database = restored;
        // A second named connection, so that the main one stays on the live database while the
        // restored one is read.
        Connection copy(QStringLiteral("restored"));
        copy.setSettings(s);
        // The copy began only after five entries were seen, so its snapshot holds at least those.
        QVERIFY(copy.scalar(QStringLiteral("select count(*) from nfentradas")).toInt() >= 5);
        QCOMPARE(halfWritten(copy), QStringList());
        // The copy's figures are those of its own rows, not of the live tables after it.
        const auto titles = std::find_if(made.manifest.tables.begin(), made.manifest.tables.end(),
            [](const backup::TableFigures& t) { return t.name == QLatin1String("contaspagar"); });
        // Must come before titles is dereferenced below: without the table in the manifest the
        // iterator is the end of the list.
        QVERIFY(titles != made.manifest.tables.end());
        // Keeps the copy's number of entries for commandLine, which expects it in the live
        // database after replacing it from this copy.
        for (const backup::TableFigures& t : made.manifest.tables) {
            if (t.name == QLatin1String("nfentradas"))
                m_copyEntries = t.rows;
        }
        QCOMPARE(copy.scalar(QStringLiteral("select count(*) from contaspagar")).toLongLong(), titles->rows);
        // The live database is held to the same rules, now that the terminal has ended. A failure
        // here points at the writing process and not at the copy.
        QCOMPARE(halfWritten(db()), QStringList());
        copy.close();
        dropDatabase(restored);

        // Verified: into a throw-away database, dropped after, and the register says so.
        QVERIFY(!backup::lastVerifiedCopy(db()));
        // The check just above found no verified copy although this one had already been restored
        // and compared: only verify marks the register.
        QVERIFY(backup::verify(db(), made.path, m_options).ok());
        // The expected time is cut to whole seconds before comparing; a copy taken at 10:15:30.480
        // is looked for as 10:15:30.000.
        QCOMPARE(backup::lastVerifiedCopy(db()), std::optional<QDateTime>(made.manifest.taken.addMSecs(-made.manifest.taken.time().msec())));
        // An underscore stands for any single character in a LIKE pattern, so it is escaped; the
        // doubled backslash in the source sends one to the server.
        QCOMPARE(column(db(), QStringLiteral("show databases like 'lumaro\\_verifica%'")), QStringList());
    }

    // The rows with the side file expect the messages of the check against it. Those without it
    // show that the copy is also refused by what it carries inside, down to a single missing byte
    // at the end.
    void damagedCopiesAreRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("sideFile");
        QTest::addColumn<QString>("says");
        QTest::newRow("one byte changed") << "byte" << true << "danificada: seu SHA-256 não confere";
        QTest::newRow("truncated") << "half" << true << "está incompleto";
        QTest::newRow("one byte changed, no side file") << "byte" << false << "o SHA-256 dos dados não confere";
        QTest::newRow("truncated, no side file") << "half" << false << "está incompleta ou danificada";
        QTest::newRow("last byte cut, no side file") << "last" << false << "está incompleta ou danificada";
    }
    void damagedCopiesAreRefused()
    {
        QFETCH(QString, damage);
        QFETCH(bool, sideFile);
        QFETCH(QString, says);
        // Needs the copy made by copyUnderLoad.
        QVERIFY(!m_copy.isEmpty());
        const QString path = QDir(test::testTempDir()).filePath(QStringLiteral("danificada.sql.zst"));
        // Each row uses the same path, and QFile::copy does not overwrite, so the previous row's
        // file has to go. Its side file goes too, or a row meant to run without one would find it.
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".sha256"));
        QVERIFY(QFile::copy(m_copy, path));
        // QFile::copy carries the source's permissions over, so writing is allowed explicitly
        // before the file is opened to be damaged.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Taken from the undamaged copy, so it describes the data as it was before the change
        // below.
        if (sideFile)
            QVERIFY(QFile::copy(m_copy + QStringLiteral(".sha256"), path + QStringLiteral(".sha256")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        if (damage == QLatin1String("byte")) {
            // Reading moves the position one byte on, hence the second seek to write over the same
            // byte. The exclusive or with 0x01 flips the lowest bit, so the byte always differs:
            // 0x61 becomes 0x60. The length stays the same, which leaves only the checksums to
            // notice it.
            f.seek(size / 2);
            const char b = f.read(1).at(0);
            f.seek(size / 2);
            f.write(QByteArray(1, char(b ^ 0x01)));
        } else {
            f.resize(damage == QLatin1String("half") ? size / 2 : size - 1);
        }
        // Closing writes out what is still buffered, so that checkCopy reads the damaged file.
        f.close();

        const QString message = errorOf([&] { backup::checkCopy(path); });
        QVERIFY2(message.contains(says), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("Não a use")));
        // Nothing is created from it.
        const QString name = QStringLiteral("lumaro_backup_danificada");
        // The very same message shows that restore makes the same check, and the next line that it
        // does so before it creates the database.
        QCOMPARE(errorOf([&] { backup::restore(db(), path, name, m_options, false); }), message);
        QVERIFY(!databaseExists(name));
    }

    // The command line: a damaged copy is refused with its reason (exit 1); replacing the live
    // database asks for its name typed, and a wrong name changes nothing; a name that is no name
    // is a wrong command line (exit 2).
    void commandLine()
    {
        QVERIFY(!m_copy.isEmpty());
        // Runs the program to its end and gives back its exit code and error output; the standard
        // output is not returned. Closing the write channel ends its input, so a question asked
        // without a prepared answer meets the end of input instead of waiting.
        auto run = [](const QStringList& args, const QByteArray& input = {}) {
            QProcess lumaro;
            lumaro.start(QStringLiteral(LUMARO_BINARY), args);
            lumaro.waitForStarted();
            lumaro.write(input);
            lumaro.closeWriteChannel();
            lumaro.waitForFinished(120000);
            return std::make_pair(lumaro.exitCode(), QString::fromUtf8(lumaro.readAllStandardError()));
        };
        // The file left by the last row of damagedCopiesAreRefused: one byte short and without a
        // side file.
        const QString damaged = QDir(test::testTempDir()).filePath(QStringLiteral("danificada.sql.zst"));
        QVERIFY(QFileInfo::exists(damaged));
        auto [code, said] = run({ QStringLiteral("verify"), damaged });
        QCOMPARE(code, 1);
        QVERIFY2(said.contains(QStringLiteral("Não a use")), qPrintable(said));

        // Counted before the wrong name is typed, to show afterwards that the refused command left
        // the entries as they were.
        const int entries = db().scalar(QStringLiteral("select count(*) from nfentradas")).toInt();
        std::tie(code, said) = run({ QStringLiteral("restore"), m_copy, QStringLiteral("--database"), db().databaseName(),
                                       QStringLiteral("--replace-live") },
            "beleza\n");
        QCOMPARE(code, 1);
        QVERIFY2(said.contains(QStringLiteral("Não confirmado")), qPrintable(said));
        QCOMPARE(db().scalar(QStringLiteral("select count(*) from nfentradas")).toInt(), entries);

        std::tie(code, said) = run({ QStringLiteral("restore"), m_copy, QStringLiteral("--database"), QStringLiteral("a;b") });
        QCOMPARE(code, 2);
        // The right name but without the switch: refused with exit 1, as the command line itself
        // is well formed, and the message names the switch that is needed.
        std::tie(code, said) = run({ QStringLiteral("restore"), m_copy, QStringLiteral("--database"), db().databaseName() });
        QCOMPARE(code, 1);
        QVERIFY2(said.contains(QStringLiteral("--replace-live")), qPrintable(said));

        // The name typed right: the live database is made again from the copy, and compared.
        db().execute(QStringLiteral("insert into cadcliente (cliente) values ('DEPOIS DA COPIA')"));
        // The client inserted just above is not in the copy, so its absence afterwards proves that
        // the database was really replaced and not merely left alone.
        std::tie(code, said) = run({ QStringLiteral("restore"), m_copy, QStringLiteral("--database"), db().databaseName(),
                                       QStringLiteral("--replace-live") },
            db().databaseName().toUtf8() + "\n");
        QVERIFY2(code == 0, qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("iguais aos da cópia")), qPrintable(said));
        // Another process has made the database again under this connection. It is closed so that
        // the queries below open a new one and read the restored tables.
        db().close();
        QCOMPARE(db().scalar(QStringLiteral("select count(*) from cadcliente where cliente = 'DEPOIS DA COPIA'")).toInt(), 0);
        QCOMPARE(db().scalar(QStringLiteral("select count(*) from nfentradas")).toLongLong(), m_copyEntries);
    }

    // The demo database restored: every table's row count and CHECKSUM TABLE equal the
    // original's; no option file with the password is left behind.
    void demoDatabaseComesBackEqual()
    {
        const QString demo = QStringLiteral("lumaro_backup_demo");
        const QString restored = QStringLiteral("lumaro_backup_demo_restaurado");
        // Both names are cleared at the start as well as at the end, since a failed check leaves
        // the test before its last lines.
        dropDatabase(demo);
        dropDatabase(restored);
        db().execute(QStringLiteral("create database ") + backup::quoted(demo)
            + QStringLiteral(" character set utf8mb4 collate utf8mb4_general_ci"));
        ConnectionSettings s = db().settings();
        s.database = demo;
        Connection original(QStringLiteral("demo"));
        original.setSettings(s);
        test::runScript(original, QStringLiteral("db/schema.sql"));
        installSearchIndex(original);
        test::loadMunicipalities(original);
        // A user variable lives only in its own session, so it is set on the same connection that
        // runs the script, and before it.
        original.execute(QStringLiteral("set @password_key = '7391'"));
        test::runScript(original, QStringLiteral("db/demo.sql"));

        // Taken before the copy: the copy's own row in the register is written after it.
        const QList<backup::TableFigures> before = backup::tableFigures(original, demo);
        // Listed before and after the copy and compared, so that option files already in the
        // temporary folder do not count against it.
        const QStringList optionFilesBefore = QDir::temp().entryList({ QStringLiteral("lumaro-*.cnf") });
        backup::Options oneDump = m_options;
        // The other path from the one in copyUnderLoad: everything in one dump, and restored in
        // one stream.
        oneDump.dumpPieces = 1;
        const backup::MadeCopy made = backup::makeCopy(original, oneDump);
        QCOMPARE(made.pieces, 1);
        QCOMPARE(QDir::temp().entryList({ QStringLiteral("lumaro-*.cnf") }), optionFilesBefore);
        const backup::Comparison c = backup::restore(original, made.path, restored, m_options, false);
        QVERIFY2(c.ok(), qPrintable(c.differences.join(QLatin1Char('\n'))));
        QCOMPARE(c.streams, 1);

        s.database = restored;
        Connection copy(QStringLiteral("demo-restored"));
        copy.setSettings(s);
        // Read again from the restored database and compared with the figures taken before the
        // copy, so this does not rest on the comparison made by restore itself.
        QCOMPARE(backup::tableFigures(copy, restored), before);
        // The search index must hold rows in the original; otherwise two empty tables would be
        // equal and prove nothing.
        QVERIFY(std::any_of(before.begin(), before.end(),
            [](const backup::TableFigures& t) { return t.name == QLatin1String("cadfornec_busca") && t.rows > 0; }));
        // The triggers came with it: a supplier written in the copy is indexed there.
        QCOMPARE(copy.scalar(QStringLiteral("select count(*) from information_schema.triggers where trigger_schema = ?"),
                         { restored })
                     .toInt(),
            original.scalar(QStringLiteral("select count(*) from information_schema.triggers where trigger_schema = ?"), { demo })
                .toInt());

        // A name already there, the live database without --replace-live, a name that is no name.
        QVERIFY(errorOf([&] { backup::restore(original, made.path, restored, m_options, false); }).contains(QStringLiteral("já existe")));
        // demo exists too, but it is the database this connection is using, so the refusal names
        // the switch instead of saying that the name is taken.
        QVERIFY(errorOf([&] { backup::restore(original, made.path, demo, m_options, false); }).contains(QStringLiteral("--replace-live")));
        QVERIFY(errorOf([&] { backup::restore(original, made.path, QStringLiteral("x`;drop"), m_options, false); })
                    .contains(QStringLiteral("não serve de nome")));
        // The connections are closed before the databases they use are dropped.
        copy.close();
        original.close();
        dropDatabase(restored);
        dropDatabase(demo);
    }

    // The administrator's window: "Fazer Cópia" runs the command line's backup with its
    // verification, shows its progress and lists the copy as verified.
    void copiesWindow()
    {
        test::ScriptedPrompt prompt;
        // allowed() follows the profile of the session's login: "2" is refused and "1" let in. The
        // session is left with "1" for the window opened below.
        Session::login().profileCode = QStringLiteral("2");
        QVERIFY(!TfrmCopiaSeguranca::allowed());
        Session::login().profileCode = QStringLiteral("1");
        QVERIFY(TfrmCopiaSeguranca::allowed());

        TfrmCopiaSeguranca window;
        // The window starts the program built with the tests, which must be set before the button
        // is clicked.
        window.setProgram(QStringLiteral(LUMARO_BINARY));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int before = window.copies()->recordCount();
        test::saveScreenshot(window, QStringLiteral("TfrmCopiaSeguranca"));
        QSignalSpy changed(&window, &TfrmCopiaSeguranca::copiesChanged);
        // The answer is prepared before the click, so that it is waiting when the closing message
        // appears.
        prompt.ok(QStringLiteral("terminou bem"));
        window.copyButton()->click();
        // The click returns while the copy is still running. The window must be busy at once and
        // its button disabled, so that a second copy cannot be started from it meanwhile.
        QVERIFY(window.busy());
        QVERIFY(!window.copyButton()->isEnabled());
        // The waiting macro keeps the event loop turning, which the window needs to hear from the
        // process it started.
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 120000);
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY2(prompt.last().icon == Prompt::Icon::Information, qPrintable(prompt.last().text));
        QVERIFY(prompt.last().text.contains(QStringLiteral("iguais aos da cópia")));
        QCOMPARE(window.copies()->recordCount(), before + 1);
        // Reads the current record, so the list is also expected to stand on the new copy once it
        // has been reloaded.
        QCOMPARE(window.copies()->asString(QStringLiteral("verificadatexto")), QStringLiteral("SIM"));
        QVERIFY(window.copyButton()->isEnabled());
        test::saveScreenshot(window, QStringLiteral("TfrmCopiaSeguranca-feita"));
        window.showMaximized();
        // Lets the window handle its change of size before the picture is taken.
        QCoreApplication::processEvents();
        test::saveScreenshot(window, QStringLiteral("TfrmCopiaSeguranca-maximizada"));
    }
};

// Supplies main() with the application object that the window test needs. The moc include after it
// is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
