// The data layer against the real server: connection, statements with bound values,
// Dataset (filter, sort, edit cycle, cached updates), errors reaching the error box.
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "core/ActionGuard.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Formats.h"
#include "data/PackedRow.h"
#include "data/SqlScript.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <ctime>
#include <memory>

using namespace lumaro;
using lumaro::test::ScriptedPrompt;

// Exercises the data layer end to end: statements go out through the main connection or a Dataset,
// then plain SQL reads the table back, so what the client shows is held against what the server
// stores. The tests share one database and one main session, so rows, temporary tables and
// triggers outlive the test that made them; a test that counts on exact contents refills
// cadcliente first. A second connection plays another terminal, changing rows after a Dataset has
// read them. Slots ending in _data supply rows for the slot of the same name, and failures are
// judged by exception type, message and the state left behind.
class TestData : public QObject
{
    Q_OBJECT

private:
    // LAST_INSERT_ID() and temporary tables belong to one session, so the tests using them depend
    // on every call reaching this same connection.
    Connection& db() { return Connection::main(); }

    // Leaves cadcliente holding exactly these names, inserted one by one so that ORDER BY codcli
    // gives back the order of the list. An empty list just empties the table. DELETE does not
    // restart the auto-increment counter, so keys keep growing from test to test and no test may
    // assume the value of a codcli.
    void insertCustomers(const QStringList& names)
    {
        db().execute(QStringLiteral("DELETE FROM cadcliente"));
        for (const QString& name : names)
            db().execute(QStringLiteral("INSERT INTO cadcliente (cliente, cidade) VALUES (?, ?)"),
                         {name, QStringLiteral("SÃO PAULO")});
    }

    // Names chosen to tell near misses apart: one holds a real underscore, "LOJA 50% OFF" and
    // "LOJA 500" differ only when the percent is taken literally, and the short A and B names
    // catch overlapping matches. Expected lists keep this order, because the filter test reads by
    // codcli.
    static QStringList likeNames()
    {
        return {"JOSÉ DA SILVA", "SILVANA D'ÁVILA", "MARIA SILVA_2", "LOJA 50% OFF", "LOJA 500", "ÇÃO",
                "A", "AA", "ABA", "AB", "ABAB"};
    }

    // Turns each row into one "codcli/cliente/cidade" text, so comparing two lists shows an added,
    // lost or changed row at once. The order is by name and not by key, so DOIS comes before UM
    // whatever their keys are. NULL reads as empty text, and columns outside these three are not
    // watched.
    QStringList tableRows()
    {
        QStringList rows;
        QSqlQuery q = db().run(QStringLiteral("SELECT codcli, cliente, cidade FROM cadcliente ORDER BY cliente"));
        while (q.next())
            rows << QStringLiteral("%1/%2/%3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        return rows;
    }

    // Walks the rows the Dataset currently shows, in their shown order, so it reflects both filter
    // and sort. Rows are addressed by index on a const Dataset, which leaves the current record
    // where it was; the sort test relies on that.
    QStringList visibleNames(const Dataset& ds)
    {
        QStringList names;
        for (int row = 0; row < ds.recordCount(); ++row)
            names << ds.value(row, QStringLiteral("cliente")).toString();
        return names;
    }

    // A second terminal on the same database.
    std::unique_ptr<Connection> m_other;

private slots:
    // A row kept in one block gives back every value as it went in: type, null or not.
    void packedRowKeepsEveryValue()
    {
        // The list opens with an invalid variant and typed nulls, followed by an empty string that
        // is not null and must not become one. The emoji takes two UTF-16 units, -9000000000 does
        // not fit 32 bits, and the largest quint64 does not fit a signed 64-bit number. The byte
        // array is given its length, 3, because its first byte is zero and would otherwise end it.
        const QList<QVariant> values {
            QVariant(),
            QVariant(QMetaType::fromType<QString>()),
            QVariant(QMetaType::fromType<int>()),
            QVariant(QMetaType::fromType<QDate>()),
            QStringLiteral(""),
            QStringLiteral("JOSÉ D'ÁVILA"),
            QStringLiteral("caf\u00e9 \U0001F600"),
            QVariant(-42),
            QVariant(qint64(-9000000000LL)),
            QVariant(std::numeric_limits<quint64>::max()),
            QVariant(uint(7)),
            QVariant(1234.56),
            QVariant(float(0.5)),
            QVariant(true),
            QVariant(QDate(2026, 12, 14)),
            QVariant(QTime(9, 30, 15, 250)),
            QVariant(QDateTime(QDate(2026, 12, 14), QTime(9, 30))),
            QVariant(QByteArray("\0\1\2", 3)),
        };
        const PackedRow row = PackedRow::pack(values);
        QCOMPARE(row.count(), int(values.size()));
        for (int i = 0; i < int(values.size()); ++i) {
            const QVariant v = row.at(i);
            // Type and null flag are compared before the value because QVariant equality is looser
            // than this test: it converts between number types, so uint 7 equals int 7, and a null
            // string equals an empty one.
            QCOMPARE(v.metaType(), values.at(i).metaType());
            QCOMPARE(v.isNull(), values.at(i).isNull());
            QCOMPARE(v, values.at(i));
        }
        QCOMPARE(row.unpack(), values);
        // An index one past the end answers with an invalid variant, so a caller may probe beyond
        // the last value; a default-constructed row counts zero values.
        QVERIFY(!row.at(int(values.size())).isValid());
        QCOMPARE(PackedRow().count(), 0);
    }

    // Qt Test runs this once before the other slots, wherever it stands in the class. The fresh
    // database has to be chosen first: the second connection copies its name, and would otherwise
    // point at another database and never touch the rows under test.
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("data"));
        m_other = std::make_unique<Connection>(QStringLiteral("other-terminal"));
        m_other->setSettings(test::serverSettings(db().databaseName()));
    }
    void cleanupTestCase() { m_other.reset(); }

    // Each row puts a semicolon where a plain split on that character goes wrong: inside quotes,
    // after a doubled quote, inside both comment styles. The expected lists also fix that comments
    // and surrounding blanks are dropped and that a closing semicolon adds no empty statement.
    void scriptSplitting_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("plain") << "select 1; select 2;" << QStringList{"select 1", "select 2"};
        QTest::newRow("quoted semicolon") << "insert into t values ('a;b');" << QStringList{"insert into t values ('a;b')"};
        QTest::newRow("doubled quote") << "select 'it''s;';select 3" << QStringList{"select 'it''s;'", "select 3"};
        QTest::newRow("comments") << "-- a; comment\nselect 1; /* x; */ select 2"
                                  << QStringList{"select 1", "select 2"};
    }
    void scriptSplitting()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(splitSqlScript(script), statements);
    }

    // Whether a MySQL server tells table names apart by case depends on its setup and file system.
    // The spellings mix upper and lower case on purpose, and the name is passed as the failure
    // text so that the refused table can be told from the others in the loop.
    void tableNamesIgnoreCase()
    {
        for (const char* name : {"CADFORNEC", "nfentradasITENS", "CadCliente", "TipoLogradouro", "CADEMPRESA"}) {
            QVERIFY2(db().tryExecute(QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(QLatin1String(name))), name);
        }
    }

    // Texts that change meaning if they are ever pasted into the SQL: quotes, backslashes,
    // wildcards, a statement separator and placeholder marks. The last row shows that a question
    // mark or :name inside a bound value is not looked at again as a parameter.
    void valuesTravelUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes") << "D'ÁVILA \"O REI\" ' OR '1'='1";
        QTest::newRow("backslashes") << R"(C:\bkp\x \' \\)";
        QTest::newRow("percent and underscore") << "50% OFF_JÁ";
        QTest::newRow("comment and semicolon") << "X'; DROP TABLE cadcliente; -- ";
        QTest::newRow("placeholders") << "? :name ?";
    }
    void valuesTravelUnchanged()
    {
        QFETCH(QString, text);
        db().execute(QStringLiteral("INSERT INTO cadcliente (cliente) VALUES (?)"), {text});
        // The server keeps this number per session, so it must be asked on the connection that did
        // the insert and before another insert replaces it.
        const qint64 id = db().scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toLongLong();
        QCOMPARE(db().scalar(QStringLiteral("SELECT cliente FROM cadcliente WHERE codcli = ?"), {id}).toString(), text);
        // A named placeholder is filled here from a list, by position. The table is not emptied
        // between data rows, so the count of one holds only because every text differs from the
        // others and from the doubled texts left by earlier rows.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM cadcliente WHERE cliente = :v"),
                             QVariantList{text}).toInt(), 1);

        // Through a Dataset edit too.
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("cadcliente"), QStringLiteral("codcli"));
        ds.open(QStringLiteral("SELECT codcli, cliente FROM cadcliente WHERE codcli = ?"), {id});
        ds.edit();
        // Doubling the text gives the edit a value that differs from the stored one, so the read
        // after post() can only succeed if the UPDATE carried it.
        ds.setValue(QStringLiteral("cliente"), text + text);
        ds.post();
        QCOMPARE(db().scalar(QStringLiteral("SELECT cliente FROM cadcliente WHERE codcli = ?"), {id}).toString(),
                 text + text);
    }

    // Statements with values are kept prepared on the session (execute, insert, scalar,
    // firstRow) and run through the client library; run() goes through the Qt driver. Both
    // write and read every kind of value alike, and a date and time is the wall clock it shows
    // in any time zone (the Qt driver alone would store it converted to UTC).
    void everyTypeTravelsBothWays_data()
    {
        // Values at the edge of a conversion. 9007199254740993 is 2^53 + 1, which a double cannot
        // hold: passing through one would turn it into 9007199254740992. The date and time needs
        // datetime(3), since a plain datetime keeps whole seconds and would lose the 120 ms. The
        // blob mixes a zero byte, a quote and 0xFF, which is not valid UTF-8, so any handling as
        // text would show.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << "varchar(60)" << QVariant(QStringLiteral("D'ÁVILA \\ 😀 ?"));
        QTest::newRow("empty text") << "varchar(60)" << QVariant(QStringLiteral(""));
        QTest::newRow("long text") << "text" << QVariant(QString(20000, QLatin1Char('x')));
        QTest::newRow("null text") << "varchar(60)" << QVariant(QMetaType(QMetaType::QString));
        QTest::newRow("int") << "int" << QVariant(-42);
        QTest::newRow("bigint") << "bigint" << QVariant(qlonglong(9007199254740993LL));
        QTest::newRow("decimal") << "decimal(12,2)" << QVariant(1234.56);
        QTest::newRow("double") << "double" << QVariant(0.1);
        QTest::newRow("date") << "date" << QVariant(QDate(2024, 2, 29));
        QTest::newRow("null date") << "date" << QVariant(QDate());
        QTest::newRow("date and time") << "datetime(3)" << QVariant(QDateTime(QDate(2026, 12, 14), QTime(14, 30, 5, 120)));
        QTest::newRow("time") << "time" << QVariant(QTime(23, 59, 58));
        QTest::newRow("bytes") << "blob" << QVariant(QByteArray("\0\x01'\xff", 4));
    }
    void everyTypeTravelsBothWays()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        // qgetenv gives a null array when TZ is not set, which lets the guard below tell "unset it
        // again" from "put the old text back".
        const QByteArray zone = qgetenv("TZ");
        // The zone must differ from UTC or a wrong conversion would go unseen: here, three hours
        // behind UTC, 14:30 would turn into 17:30. tzset makes the C library read the variable
        // again.
        qputenv("TZ", "America/Sao_Paulo");
        tzset();
        // A failed QCOMPARE returns from the slot at once, so the zone is put back by a guard;
        // otherwise every later test would run in the changed zone.
        auto restoreZone = qScopeGuard([&] {
            if (zone.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", zone);
            tzset();
        });
        // The temporary table lives as long as the session and so is still there from the previous
        // data row. Its column type changes per row and goes in as text, because a type cannot be
        // a bound value.
        db().execute(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS valores"));
        db().execute(QStringLiteral("CREATE TEMPORARY TABLE valores (id INT AUTO_INCREMENT PRIMARY KEY, v %1)").arg(column));
        // The same value is written twice, once along each path. insert() hands back the key it
        // generated, and the second row must get the next one, so a kept key of 5 requires a
        // MAX(id) of 6.
        const QVariant kept = db().insert(QStringLiteral("INSERT INTO valores (v) VALUES (?)"), { value });
        db().run(QStringLiteral("INSERT INTO valores (v) VALUES (?)"), { value });
        const QVariant viaQt = db().scalar(QStringLiteral("SELECT MAX(id) FROM valores"));
        QVERIFY(kept.toLongLong() > 0 && viaQt.toLongLong() == kept.toLongLong() + 1);

        // In Qt 6 a variant holding an invalid QDate does not count as null, yet it is expected to
        // be stored as NULL, so that case is added by hand.
        const bool isNull = value.isNull() || (value.metaType().id() == QMetaType::QDate && !value.toDate().isValid());
        // Both rows are read in three ways, through scalar(), firstRow() and run(), so a mistake
        // made on one path cannot hide behind the matching mistake on the way back. The Qt result
        // is the reference for type and value, and the original value is compared last.
        for (const QVariant& id : { kept, viaQt }) {
            const QVariant read = db().scalar(QStringLiteral("SELECT v FROM valores WHERE id = ?"), { id });
            const std::optional<QVariantList> row = db().firstRow(QStringLiteral("SELECT v, id FROM valores WHERE id = ?"), { id });
            QSqlQuery q = db().run(QStringLiteral("SELECT v FROM valores WHERE id = ?"), { id });
            QVERIFY(q.next() && row && row->size() == 2);
            const QVariant byQt = q.value(0);
            QCOMPARE(read.metaType().id(), byQt.metaType().id());
            QCOMPARE(row->at(0).metaType().id(), byQt.metaType().id());
            QCOMPARE(read.isNull(), isNull);
            QCOMPARE(byQt.isNull(), isNull);
            // For a NULL only type and null flag matter; there is no content to compare.
            if (isNull)
                continue;
            QCOMPARE(read, byQt);
            QCOMPARE(row->at(0), byQt);
            // A column may come back in another type than the one written, for instance a decimal
            // as text. Numbers are therefore compared as doubles and times are parsed from their
            // text, so that 1234.56 counts as equal however it is spelled.
            if (value.metaType().id() == QMetaType::Double)
                QCOMPARE(read.toDouble(), value.toDouble());
            else if (value.metaType().id() == QMetaType::QTime)
                QCOMPARE(QTime::fromString(read.toString()), value.toTime());
            else
                QCOMPARE(read.toString(), value.toString());
        }
        // The server itself spells out the stored hour here. A write shifted to UTC and shifted
        // back on reading would pass the comparisons above, but would show 17:30 in this text.
        if (value.metaType().id() == QMetaType::QDateTime)
            QCOMPARE(db().scalar(QStringLiteral("SELECT GROUP_CONCAT(DATE_FORMAT(v, '%H:%i') SEPARATOR ' ') FROM valores")).toString(),
                QStringLiteral("14:30 14:30"));
        // No row is told apart from a NULL value: firstRow() gives an empty optional and scalar()
        // an invalid variant, whereas a NULL found in a row comes back as a null variant that
        // still has the type of its column.
        QVERIFY(!db().firstRow(QStringLiteral("SELECT v FROM valores WHERE id = ?"), { -1 }));
        QVERIFY(!db().scalar(QStringLiteral("SELECT v FROM valores WHERE id = ?"), { -1 }).isValid());
    }

    // A kept statement refused by the server says why, and the statement works again after.
    void keptStatementErrorsReachTheCaller()
    {
        db().execute(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS valores"));
        db().execute(QStringLiteral("CREATE TEMPORARY TABLE valores (id INT PRIMARY KEY, v VARCHAR(3) NOT NULL)"));
        // The same text is used for all the calls, so that each one meets the kept statement the
        // failed call before it has just used.
        const QString insert = QStringLiteral("INSERT INTO valores (id, v) VALUES (?, ?)");
        db().execute(insert, { 1, QStringLiteral("abc") });
        try {
            db().execute(insert, { 1, QStringLiteral("def") });
            QFAIL("a duplicate key was taken");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("Duplicate entry")), qPrintable(e.message()));
            QCOMPARE(e.nativeCode(), QStringLiteral("1062"));
        }
        // Seventeen characters do not fit VARCHAR(3). The refusal depends on the strict SQL mode
        // being on for the session; without it MySQL cuts the text and only warns.
        QVERIFY_THROWS_EXCEPTION(DbError, db().execute(insert, { 2, QStringLiteral("longer than three") }));
        QVERIFY_THROWS_EXCEPTION(DbError, db().execute(insert, { 3 })); // a value missing
        // Key 2 was named in a refused insert above, so taking it now proves that nothing was left
        // from that attempt. The result of execute() is the number of rows affected.
        QCOMPARE(db().execute(insert, { 2, QStringLiteral("ghi") }), qint64(1));
        QCOMPARE(db().scalar(QStringLiteral("SELECT GROUP_CONCAT(v ORDER BY id) FROM valores WHERE id > ?"), { 0 }).toString(),
            QStringLiteral("abc,ghi"));
    }

    void namedParameters()
    {
        const QVariant v = db().run(QStringLiteral("SELECT :a + :b"), QVariantMap{{"a", 2}, {"b", 3}}).next()
            ? QVariant(5) : QVariant();
        QCOMPARE(v.toInt(), 5);
        // The :x stands inside a quoted literal and is not a parameter. Treating it as one would
        // ask for a third value, while the result must be the plain text 1:x2.
        QSqlQuery q = db().run(QStringLiteral("SELECT CONCAT(:a, ':x', :b)"), QVariantMap{{"a", "1"}, {"b", "2"}});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("1:x2"));
    }

    // Each pattern has one expected list, used for the client filter and for the server's LIKE
    // alike. A backslash is doubled only for C++: "%silva\\_%" is the pattern %silva\_%, in which
    // the underscore stands for itself.
    void filterMatchesLikeTheServer_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("contains") << "%silva%" << QStringList{"JOSÉ DA SILVA", "SILVANA D'ÁVILA", "MARIA SILVA_2"};
        QTest::newRow("begins with") << "silva%" << QStringList{"SILVANA D'ÁVILA"};
        QTest::newRow("ends with") << "%silva" << QStringList{"JOSÉ DA SILVA"};
        QTest::newRow("accents ignored") << "%jose%" << QStringList{"JOSÉ DA SILVA"};
        QTest::newRow("accented pattern") << "%ÁVILA%" << QStringList{"SILVANA D'ÁVILA"};
        QTest::newRow("single quote literal") << "%d'a%" << QStringList{"SILVANA D'ÁVILA"};
        QTest::newRow("underscore wildcard") << "%silva__" << QStringList{"MARIA SILVA_2"};
        // Exactly one character must follow "silva". JOSÉ DA SILVA has none after it, MARIA
        // SILVA_2 has two and SILVANA D'ÁVILA has more, so nothing matches.
        QTest::newRow("underscore is one character") << "%silva_" << QStringList{};
        QTest::newRow("escaped underscore") << "%silva\\_%" << QStringList{"MARIA SILVA_2"};
        QTest::newRow("percent literal") << "%50\\%%" << QStringList{"LOJA 50% OFF"};
        QTest::newRow("percent wildcard") << "%50%" << QStringList{"LOJA 50% OFF", "LOJA 500"};
        QTest::newRow("everything") << "%" << likeNames();
        // Case and accents are both folded, Ç to C and Ã to A, so ÇÃO is equal to "cao" as far as
        // patterns go.
        QTest::newRow("cedilla and tilde folded") << "ca%" << QStringList{"ÇÃO"};
        QTest::newRow("whole text") << "cao" << QStringList{"ÇÃO"};
        QTest::newRow("whole text only") << "loja" << QStringList{};
        // The end of a pattern never reuses characters its beginning already took.
        QTest::newRow("same letter at both ends") << "a%a" << QStringList{"AA", "ABA"};
        // The beginning takes A and B, and the end needs another B. AB has none left, which a test
        // for beginning and end made separately would overlook; ABAB matches with its second A
        // under the percent.
        QTest::newRow("end inside the beginning") << "ab%b" << QStringList{"ABAB"};
        QTest::newRow("two occurrences anywhere") << "%a%a%"
                                                  << QStringList{"JOSÉ DA SILVA", "SILVANA D'ÁVILA", "MARIA SILVA_2",
                                                                 "AA", "ABA", "ABAB"};
        // The underscore must take a character of its own, so at least three are needed: AA is too
        // short, while ABA fits with B under the underscore and nothing under the percent.
        QTest::newRow("wildcard at the beginning") << "a_%a" << QStringList{"ABA"};
        QTest::newRow("unanchored start, anchored end") << "%ab%ab" << QStringList{"ABAB"};
    }
    void filterMatchesLikeTheServer()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, expected);
        const QStringList names = likeNames();
        insertCustomers(names);
        Dataset ds;
        ds.open(QStringLiteral("SELECT codcli, cliente FROM cadcliente ORDER BY codcli"));
        // The field is named in capitals although the column is cliente, so field names are found
        // without regard to case.
        ds.setFilter(QStringLiteral("CLIENTE"), pattern);
        QCOMPARE(visibleNames(ds), expected);

        // The server's LIKE (default collation) agrees with the client-side filter.
        QStringList server;
        // The pattern is bound and not written into the SQL, so its backslashes reach LIKE
        // unchanged, where backslash is the default escape character. A difference here means the
        // filter on screen and a search on the server would list different customers.
        QSqlQuery q = db().run(QStringLiteral("SELECT cliente FROM cadcliente WHERE cliente LIKE ? ORDER BY codcli"),
                               {pattern});
        while (q.next())
            server << q.value(0).toString();
        QCOMPARE(server, expected);

        ds.clearFilter();
        QCOMPARE(ds.recordCount(), names.size());
    }

    // LikePattern turns what a person types into a pattern and escapes the wildcards in it.
    // Unescaped, 50% would also bring LOJA 500. The quote is an ordinary character that must be
    // present, so d'a leaves DAVILA out.
    void typedTextIsMatchedLiterally()
    {
        insertCustomers({"LOJA 50% OFF", "LOJA 500", "D'ÁVILA", "DAVILA"});
        Dataset ds;
        ds.open(QStringLiteral("SELECT codcli, cliente FROM cadcliente ORDER BY codcli"));
        ds.setFilter(QStringLiteral("cliente"), LikePattern::containing(u"50%"));
        QCOMPARE(visibleNames(ds), QStringList{"LOJA 50% OFF"});
        ds.setFilter(QStringLiteral("cliente"), LikePattern::containing(u"d'a"));
        QCOMPARE(visibleNames(ds), QStringList{"D'ÁVILA"});
        ds.setFilter(QStringLiteral("cliente"), LikePattern::beginningWith(u"lo"));
        QCOMPARE(ds.recordCount(), 2);
    }

    void sortKeepsCurrentRecord()
    {
        insertCustomers({"CARLOS", "ana", "Álvaro", "BEATRIZ"});
        Dataset ds;
        ds.open(QStringLiteral("SELECT codcli, cliente, cidade FROM cadcliente ORDER BY codcli"));
        // Rows count from zero, so this is the fourth one. BEATRIZ then moves from index 3 to 2
        // under the first sort and to 0 under the second; the current record has to follow the row
        // and not the index.
        ds.setCurrentRow(3);
        QCOMPARE(ds.asString(QStringLiteral("cliente")), QStringLiteral("BEATRIZ"));
        // The flag beside the field is true for ascending. Letters are compared with case and
        // accents folded, so Álvaro comes before ana because l precedes n, where a comparison by
        // character code would put it last.
        ds.setSort({{QStringLiteral("cliente"), true}});
        QCOMPARE(visibleNames(ds), (QStringList{"Álvaro", "ana", "BEATRIZ", "CARLOS"}));
        QCOMPARE(ds.asString(QStringLiteral("cliente")), QStringLiteral("BEATRIZ"));
        ds.setSort({{QStringLiteral("codcli"), false}});
        QCOMPARE(visibleNames(ds), (QStringList{"BEATRIZ", "Álvaro", "ana", "CARLOS"}));
        // A filter set after the sort keeps the sorted order. All four names contain an a, so the
        // first filter hides nothing; the second drops only ana.
        ds.setFilter(QStringLiteral("cliente"), QStringLiteral("%a%"));
        QCOMPARE(visibleNames(ds), (QStringList{"BEATRIZ", "Álvaro", "ana", "CARLOS"}));
        ds.setFilter(QStringLiteral("cliente"), QStringLiteral("%r%"));
        QCOMPARE(visibleNames(ds), (QStringList{"BEATRIZ", "Álvaro", "CARLOS"}));
    }

    void appendPostApplyReadsKeyBack()
    {
        insertCustomers({"PRIMEIRO"});
        Dataset ds;
        // No key column is named here, yet codcli must be filled in after the changes are applied.
        ds.setUpdateTable(QStringLiteral("cadcliente"));
        ds.setCachedUpdates(true);
        ds.open(QStringLiteral("SELECT * FROM cadcliente"));
        // The spy is attached after open() so that it counts only the two changes of this edit
        // cycle: Browse to Insert on append(), and back to Browse on post().
        QSignalSpy states(&ds, &Dataset::stateChanged);
        ds.append();
        QCOMPARE(ds.state(), Dataset::State::Insert);
        ds.setValue(QStringLiteral("cliente"), QStringLiteral("NOVO CLIENTE"));
        // A date may be given as text with the day first. Since 31 cannot be a month, reading the
        // parts in the wrong order could not yield the date checked at the end.
        ds.setValue(QStringLiteral("dtnascimento"), QStringLiteral("31/12/1990"));
        ds.post();
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(states.count(), 2);
        QVERIFY(ds.hasPendingUpdates());
        // With cached updates post() only records the new row: its key stays null and the server
        // still counts one customer, until applyUpdates() runs the INSERT and copies the generated
        // key into the row. The new row is still current then, which is why asInt64() reads its
        // key.
        QVERIFY(ds.isNull(QStringLiteral("codcli")));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM cadcliente")).toInt(), 1);

        ds.applyUpdates();
        QVERIFY(!ds.hasPendingUpdates());
        const qint64 key = ds.asInt64(QStringLiteral("codcli"));
        QVERIFY(key > 0);
        QSqlQuery q = db().run(QStringLiteral("SELECT cliente, dtnascimento FROM cadcliente WHERE codcli = ?"), {key});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("NOVO CLIENTE"));
        QCOMPARE(q.value(1).toDate(), QDate(1990, 12, 31));
    }

    // Three rows are used so that an UPDATE reaching more than its own row would show in the
    // neighbours. Only cidade was set, so only cidade may be written; sending every column back
    // would restore the old name DOIS.
    void editApplyUpdatesOnlyThatRow()
    {
        insertCustomers({"UM", "DOIS", "TRÊS"});
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("cadcliente"), QStringLiteral("codcli"));
        ds.setCachedUpdates(true);
        ds.open(QStringLiteral("SELECT codcli, cliente, cidade FROM cadcliente ORDER BY codcli"));
        ds.setCurrentRow(1);
        ds.edit();
        ds.setValue(QStringLiteral("cidade"), QStringLiteral("RECIFE"));
        ds.post();
        // Another terminal changes a column this one did not touch: it must survive.
        db().execute(QStringLiteral("UPDATE cadcliente SET cliente = 'DOIS (OUTRO TERMINAL)' WHERE cliente = 'DOIS'"));
        ds.applyUpdates();
        QSqlQuery q = db().run(QStringLiteral("SELECT cliente, cidade FROM cadcliente ORDER BY codcli"));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + "/" + q.value(1).toString();
        QCOMPARE(rows, (QStringList{"UM/SÃO PAULO", "DOIS (OUTRO TERMINAL)/RECIFE", "TRÊS/SÃO PAULO"}));
    }

    void cancelDropsTheChange()
    {
        insertCustomers({"ORIGINAL"});
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("cadcliente"), QStringLiteral("codcli"));
        ds.open(QStringLiteral("SELECT codcli, cliente FROM cadcliente"));
        ds.edit();
        ds.setValue(QStringLiteral("cliente"), QStringLiteral("ALTERADO"));
        QCOMPARE(ds.asString(QStringLiteral("cliente")), QStringLiteral("ALTERADO"));
        // cancel() puts back the values of an edited row, but after append() it takes the new row
        // away altogether, hence the single record counted below.
        ds.cancel();
        QCOMPARE(ds.asString(QStringLiteral("cliente")), QStringLiteral("ORIGINAL"));
        ds.append();
        ds.setValue(QStringLiteral("cliente"), QStringLiteral("NÃO GRAVAR"));
        ds.cancel();
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(db().scalar(QStringLiteral("SELECT GROUP_CONCAT(cliente) FROM cadcliente")).toString(),
                 QStringLiteral("ORIGINAL"));

        // Cached changes dropped as a whole.
        ds.close();
        ds.setCachedUpdates(true);
        // Called without a statement, open() runs the earlier SELECT again, this time with changes
        // kept on the client.
        ds.open();
        ds.edit();
        ds.setValue(QStringLiteral("cliente"), QStringLiteral("X"));
        ds.post();
        ds.append();
        ds.setValue(QStringLiteral("cliente"), QStringLiteral("Y"));
        ds.post();
        // Both changes were already posted, so cancel() could no longer undo them. cancelUpdates()
        // goes back over everything since the rows were read: the edited row regains its value and
        // the appended one disappears.
        ds.cancelUpdates();
        QCOMPARE(visibleNames(ds), QStringList{"ORIGINAL"});
        QVERIFY(!ds.hasPendingUpdates());
    }

    void deleteRemovesTheRow()
    {
        insertCustomers({"A", "B", "C"});
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("cadcliente"), QStringLiteral("codcli"));
        ds.open(QStringLiteral("SELECT codcli, cliente FROM cadcliente ORDER BY codcli"));
        ds.setCurrentRow(1);
        // Without cached updates remove() deletes on the server at once. The current record
        // becomes the row that moved up into the place of the removed one, C at index 1.
        ds.remove();
        QCOMPARE(visibleNames(ds), (QStringList{"A", "C"}));
        QCOMPARE(ds.asString(QStringLiteral("cliente")), QStringLiteral("C"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT GROUP_CONCAT(cliente ORDER BY codcli) FROM cadcliente")).toString(),
                 QStringLiteral("A,C"));

        ds.setCachedUpdates(true);
        ds.first();
        ds.remove();
        // Under cached updates the removed row is gone from the list but still on the server, so
        // two customers are counted until applyUpdates().
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM cadcliente")).toInt(), 2);
        ds.applyUpdates();
        QCOMPARE(db().scalar(QStringLiteral("SELECT GROUP_CONCAT(cliente) FROM cadcliente")).toString(),
                 QStringLiteral("C"));
    }

    // Another terminal removed the row after it was read: changing or deleting it finds no row,
    // which is refused and never taken as saved.
    void writeOfAVanishedRowIsRefused_data()
    {
        // The rows cross both kinds of write with both moments of writing. The two messages differ
        // only in saying "gravado" or "excluído", so the user learns which action did not happen.
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QString>("message");
        const QString notSaved = QStringLiteral("O registro não foi gravado: ele foi alterado ou excluído por outro "
                                                "usuário desde que foi lido. Leia os dados novamente.");
        const QString notDeleted = QStringLiteral("O registro não foi excluído: ele foi alterado ou excluído por outro "
                                                  "usuário desde que foi lido. Leia os dados novamente.");
        QTest::newRow("edit, posted at once") << false << false << notSaved;
        QTest::newRow("edit, applied later") << false << true << notSaved;
        QTest::newRow("delete at once") << true << false << notDeleted;
        QTest::newRow("delete, applied later") << true << true << notDeleted;
    }
    void writeOfAVanishedRowIsRefused()
    {
        QFETCH(bool, remove);
        QFETCH(bool, cached);
        QFETCH(QString, message);
        insertCustomers({"FICA", "SAIU"});
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("cadcliente"), QStringLiteral("codcli"));
        ds.setCachedUpdates(cached);
        ds.open(QStringLiteral("SELECT codcli, cliente, cidade FROM cadcliente ORDER BY codcli"));
        // This comes after open(), so the Dataset still lists SAIU. The affected count of one
        // proves the row really went, without which the refusal would test nothing. The snapshot
        // on the next line is taken after the deletion, so anything found later comes from the
        // Dataset.
        QCOMPARE(m_other->execute(QStringLiteral("DELETE FROM cadcliente WHERE cliente = 'SAIU'")), qint64(1));
        const QStringList before = tableRows();

        ds.setCurrentRow(1);
        // Without caching this step is itself the write and throws; with caching it only records
        // the change and the write happens in applyUpdates(). It is therefore called outside the
        // try in one case and inside it in the other.
        const auto change = [&] {
            if (remove) {
                ds.remove();
            } else {
                ds.edit();
                ds.setValue(QStringLiteral("cidade"), QStringLiteral("RECIFE"));
                ds.post();
            }
        };
        if (cached) {
            change();
            // A change that can be written goes in the same apply: it must not be written alone.
            ds.first();
            ds.edit();
            ds.setValue(QStringLiteral("cidade"), QStringLiteral("NATAL"));
            ds.post();
        }
        try {
            if (cached)
                ds.applyUpdates();
            else
                change();
            QFAIL("a write that found no row was taken as done");
        } catch (const DatasetError& e) {
            QCOMPARE(e.message(), message);
        }
        // The NATAL edit could have been written by itself, so an unchanged table shows that the
        // whole apply was rolled back. The transaction must be closed too, or later statements on
        // the shared connection would fall inside it.
        QCOMPARE(tableRows(), before);
        QVERIFY(!db().inTransaction());

        if (cached) {
            // A refused apply loses nothing on the client: the changes stay pending, NATAL is
            // still shown, and a row removed here stays hidden although its deletion was not
            // carried out.
            QVERIFY(ds.hasPendingUpdates());
            QCOMPARE(ds.state(), Dataset::State::Browse);
            QCOMPARE(ds.value(0, QStringLiteral("cidade")).toString(), QStringLiteral("NATAL"));
            QCOMPARE(visibleNames(ds), remove ? QStringList{"FICA"} : (QStringList{"FICA", "SAIU"}));
            QVERIFY_THROWS_EXCEPTION(DatasetError, ds.applyUpdates()); // still pending, still refused
            QCOMPARE(tableRows(), before);
        } else if (remove) {
            // A refused direct delete puts the row back in the list and leaves it current.
            QCOMPARE(visibleNames(ds), (QStringList{"FICA", "SAIU"}));
            QCOMPARE(ds.asString(QStringLiteral("cliente")), QStringLiteral("SAIU"));
        } else {
            // A refused direct edit stays open with the typed value, and cancel() can still return
            // to the value that was read.
            QCOMPARE(ds.state(), Dataset::State::Edit);
            QVERIFY(ds.isModified());
            QCOMPARE(ds.asString(QStringLiteral("cidade")), QStringLiteral("RECIFE"));
            ds.cancel();
            QCOMPARE(ds.asString(QStringLiteral("cidade")), QStringLiteral("SÃO PAULO"));
        }
    }

    // With compare on, an UPDATE or DELETE finds the row only as it was read, every column read
    // compared (NULL with NULL too): a change another terminal made meanwhile, also to a column
    // this one does not write, is never overwritten nor removed. Without it, the key alone.
    void compareOnUpdate_data()
    {
        QTest::addColumn<bool>("compare");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("elsewhere"); // the other terminal's change first; empty: none
        QTest::addColumn<bool>("written");
        const QString otherColumn = QStringLiteral("UPDATE cadcliente SET cliente = 'OUTRO' WHERE cliente = 'UM'");
        const QString sameColumn = QStringLiteral("UPDATE cadcliente SET cidade = 'NATAL' WHERE cliente = 'UM'");
        QTest::newRow("edit, nothing changed meanwhile (a NULL among the columns)") << true << false << "" << true;
        QTest::newRow("delete, nothing changed meanwhile") << true << true << "" << true;
        // The other terminal changed cliente while this edit writes only cidade, so no value would
        // be lost by writing. It is refused all the same, because every column read takes part in
        // the comparison. The last row makes the same change without compare and goes through.
        QTest::newRow("edit, another column changed meanwhile") << true << false << otherColumn << false;
        QTest::newRow("edit, the same column changed meanwhile") << true << false << sameColumn << false;
        QTest::newRow("delete, changed meanwhile") << true << true << sameColumn << false;
        QTest::newRow("edit by key alone overwrites") << false << false << otherColumn << true;
    }
    void compareOnUpdate()
    {
        QFETCH(bool, compare);
        QFETCH(bool, remove);
        QFETCH(QString, elsewhere);
        QFETCH(bool, written);
        insertCustomers({"UM"});
        // In SQL, cpf = NULL is never true, so an ordinary comparison would fail to find the very
        // row it was read from. This makes the cases with nothing changed a real test of how nulls
        // are compared.
        db().execute(QStringLiteral("UPDATE cadcliente SET cpf = NULL"));
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("cadcliente"), QStringLiteral("codcli"));
        ds.setCompareOnUpdate(compare);
        ds.open(QStringLiteral("SELECT codcli, cliente, cidade, cpf FROM cadcliente"));
        if (!elsewhere.isEmpty())
            QCOMPARE(m_other->execute(elsewhere), qint64(1));
        // Taken after the other terminal's change, so an equal list at the end means that change
        // is still in place.
        const QStringList before = tableRows();
        const auto change = [&] {
            if (remove) {
                ds.remove();
            } else {
                ds.edit();
                ds.setValue(QStringLiteral("cidade"), QStringLiteral("RECIFE"));
                ds.post();
            }
        };
        if (written) {
            change();
            const QStringList after = tableRows();
            QCOMPARE(after.size(), remove ? 0 : 1);
            if (!remove)
                QVERIFY(after.first().endsWith(QStringLiteral("/RECIFE")));
            // Saved, the row is compared as it is now: a second change goes through too.
            if (!remove && compare) {
                ds.edit();
                ds.setValue(QStringLiteral("cidade"), QStringLiteral("OLINDA"));
                ds.post();
                QVERIFY(tableRows().first().endsWith(QStringLiteral("/OLINDA")));
            }
            return;
        }
        // The refusal has an exception type of its own, which lets a caller tell a conflict with
        // another terminal from other errors.
        QVERIFY_THROWS_EXCEPTION(ChangedElsewhereError, change());
        QCOMPARE(tableRows(), before);
        QCOMPARE(ds.recordCount(), 1);
        if (!remove)
            QCOMPARE(ds.state(), Dataset::State::Edit); // what was typed stays, to be read again
    }

    // The rules of money and of percentages typed by a person: never rounded, a sign only where
    // the box allows one, a percentage from 0 to 100.
    void moneyAndPercentRules_data()
    {
        // The point groups thousands and the comma starts the decimals. So 2.5 is no number, while
        // 2.500 as a percentage reads as 2500 and fails on its range. Zeros after the cents add
        // nothing and pass, as in 10,550. For -0 it is the sign that is refused, even though the
        // value is zero. An empty reason with an invalid value means that only the general message
        // applies.
        QTest::addColumn<QString>("rule"); // money, signed money, percent
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("taken"); // invalid: refused
        QTest::addColumn<QString>("why"); // the reason of a refusal
        const QString decimals = QStringLiteral("Digite no máximo duas casas decimais.");
        const QString negative = QStringLiteral("O valor não pode ser negativo.");
        const QString range = QStringLiteral("O percentual deve estar entre 0 e 100.");
        QTest::newRow("money, cents") << "money" << "1.234,56" << QVariant(1234.56) << "";
        QTest::newRow("money, zeros after the cents") << "money" << "10,550" << QVariant(10.55) << "";
        QTest::newRow("money, three decimals") << "money" << "10,555" << QVariant() << decimals;
        QTest::newRow("money, zero") << "money" << "0" << QVariant(0.0) << "";
        QTest::newRow("money, negative") << "money" << "-150,00" << QVariant() << negative;
        QTest::newRow("money, minus zero") << "money" << "-0" << QVariant() << negative;
        QTest::newRow("money, letters") << "money" << "abc" << QVariant() << "";
        QTest::newRow("money, point as decimal") << "money" << "2.5" << QVariant() << "";
        QTest::newRow("money, too large") << "money" << "99999999999999" << QVariant() << "O valor é grande demais.";
        QTest::newRow("signed money, negative") << "signed" << "-150,25" << QVariant(-150.25) << "";
        QTest::newRow("signed money, three decimals") << "signed" << "-1,001" << QVariant() << decimals;
        QTest::newRow("percent, four decimals") << "percent" << "7,1234" << QVariant(7.1234) << "";
        QTest::newRow("percent, five decimals")
            << "percent" << "7,12345" << QVariant() << QStringLiteral("Digite no máximo quatro casas decimais.");
        QTest::newRow("percent, 100") << "percent" << "100" << QVariant(100.0) << "";
        QTest::newRow("percent, 0") << "percent" << "0" << QVariant(0.0) << "";
        QTest::newRow("percent, thousands point") << "percent" << "2.500" << QVariant() << range;
        QTest::newRow("percent, just over") << "percent" << "100,0001" << QVariant() << range;
        QTest::newRow("percent, negative") << "percent" << "-1" << QVariant() << range;
    }
    void moneyAndPercentRules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, typed);
        QFETCH(QVariant, taken);
        QFETCH(QString, why);
        // A marker that no parser returns: comparing reason with an empty text on success proves
        // that the parser clears it and does not leave an old message behind.
        QString reason = QStringLiteral("unset");
        const std::optional<double> value = rule == QLatin1String("percent") ? parsePercent(typed, &reason)
            : parseMoney(typed, rule == QLatin1String("signed") ? Sign::MayBeNegative : Sign::NotNegative, &reason);
        QCOMPARE(value.has_value(), taken.isValid());
        if (value)
            QCOMPARE(*value, taken.toDouble());
        QCOMPARE(reason, why);
        if (!value)
            QVERIFY(invalidValueText(typed, QStringLiteral("Valor"), why)
                        .startsWith(QStringLiteral("'%1' não é um valor válido para o campo \"Valor\".").arg(typed)));
    }

    // An UPDATE that finds its row is saved: also when the row already holds the values (the
    // server changes nothing), and when the key itself was edited (the row read is the one
    // changed, and the new key is what the list shows).
    void updateFindsTheRowItWasReadFrom_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("editKey");
        QTest::addColumn<bool>("sameValuesAlreadyThere");
        QTest::newRow("values the row already has") << false << false << true;
        QTest::newRow("values the row already has, applied later") << true << false << true;
        QTest::newRow("edited key") << false << true << false;
        QTest::newRow("edited key, applied later") << true << true << false;
    }
    void updateFindsTheRowItWasReadFrom()
    {
        QFETCH(bool, cached);
        QFETCH(bool, editKey);
        QFETCH(bool, sameValuesAlreadyThere);
        insertCustomers({"UM", "DOIS"});
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("cadcliente"), QStringLiteral("codcli"));
        ds.setCachedUpdates(cached);
        ds.open(QStringLiteral("SELECT codcli, cliente, cidade FROM cadcliente ORDER BY codcli"));
        const qint64 first = ds.value(0, QStringLiteral("codcli")).toLongLong();
        ds.setCurrentRow(1);
        const qint64 key = ds.asInt64(QStringLiteral("codcli"));
        // Far enough above the two keys just inserted that the edited key cannot meet an existing
        // one.
        const qint64 newKey = key + 1000;
        // The UPDATE sent later then finds its row but alters nothing. MySQL by default reports
        // changed rows and not matched ones, so the count is 0, and that must not be mistaken for
        // a row that vanished.
        if (sameValuesAlreadyThere)
            m_other->execute(QStringLiteral("UPDATE cadcliente SET cidade = 'RECIFE' WHERE codcli = ?"), {key});

        try {
            ds.edit();
            if (editKey)
                ds.setValue(QStringLiteral("codcli"), newKey);
            ds.setValue(QStringLiteral("cidade"), QStringLiteral("RECIFE"));
            ds.post();
            if (cached)
                ds.applyUpdates();
        } catch (const Error& e) {
            // The message of an unexpected refusal is passed on as the failure text, which says
            // more than an uncaught exception.
            QFAIL(qPrintable(e.message()));
        }

        QCOMPARE(ds.state(), Dataset::State::Browse);
        QVERIFY(!ds.hasPendingUpdates());
        const qint64 expectedKey = editKey ? newKey : key;
        QCOMPARE(ds.asInt64(QStringLiteral("codcli")), expectedKey);
        QCOMPARE(ds.asString(QStringLiteral("cidade")), QStringLiteral("RECIFE"));
        QCOMPARE(tableRows(), (QStringList{QStringLiteral("%1/DOIS/RECIFE").arg(expectedKey),
                                           QStringLiteral("%1/UM/SÃO PAULO").arg(first)}));
    }

    void refreshKeepsPositionAndSeesOtherTerminals()
    {
        insertCustomers({"A", "B", "C"});
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("cadcliente"), QStringLiteral("codcli"));
        ds.open(QStringLiteral("SELECT codcli, cliente FROM cadcliente ORDER BY cliente"));
        ds.setCurrentRow(2);
        db().execute(QStringLiteral("INSERT INTO cadcliente (cliente) VALUES ('AA')"));
        // The position is kept by record and not by row number: AA slips in between A and B, so C
        // moves from index 2 to 3 and must still be current. locate() then finds "aa" without
        // regard to case and makes it the current row.
        ds.refresh();
        QCOMPARE(ds.recordCount(), 4);
        QCOMPARE(ds.asString(QStringLiteral("cliente")), QStringLiteral("C"));
        QVERIFY(ds.locate(QStringLiteral("cliente"), QStringLiteral("aa")));
        QCOMPARE(ds.currentRow(), 1);
    }

    void wrongStateIsRefused()
    {
        insertCustomers({});
        Dataset ds;
        ds.open(QStringLiteral("SELECT codcli, cliente FROM cadcliente"));
        QVERIFY(ds.isEmpty());
        // The messages the user reads are the data layer's own.
        try {
            ds.post();
            QFAIL("post while browsing");
        } catch (const DatasetError& e) {
            QCOMPARE(e.message(), QStringLiteral("Dataset not in edit or insert mode"));
        }
        try {
            ds.remove();
            QFAIL("delete on an empty list");
        } catch (const DatasetError& e) {
            QCOMPARE(e.message(), QStringLiteral("Cannot perform this operation on an empty dataset"));
        }
        // Editing an empty list starts a new record.
        ds.edit();
        QCOMPARE(ds.state(), Dataset::State::Insert);
        ds.cancel();
        // A field that does not exist is a mistake in the calling code and throws, while a real
        // field with no current row just gives an invalid value. A misspelled name is thus noticed
        // even on an empty list.
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.value(QStringLiteral("semcampo")));
        QVERIFY(!ds.value(QStringLiteral("cliente")).isValid());
    }

    void serverErrorReachesTheErrorBox()
    {
        ScriptedPrompt prompt;
        // The answer has to be lined up before the error occurs, since the box is answered during
        // the call to guarded().
        prompt.ok();
        // guarded() catches the error, shows it in the box and returns false, so the caller learns
        // that the action did not run to its end.
        const bool finished = guarded([this] { db().execute(QStringLiteral("SELECT * FROM tabela_que_nao_existe")); });
        QVERIFY(!finished);
        QCOMPARE(prompt.shown().size(), 1);
        QCOMPARE(prompt.last().title, errorBoxTitle());
        QCOMPARE(prompt.last().icon, Prompt::Icon::Error);
        QVERIFY2(prompt.last().text.contains(QStringLiteral("tabela_que_nao_existe"))
                     && prompt.last().text.contains(QStringLiteral("doesn't exist")),
                 qPrintable(prompt.last().text));

        // A failed post leaves the record in edit for another try.
        insertCustomers({"X"});
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("cadcliente"), QStringLiteral("codcli"));
        ds.open(QStringLiteral("SELECT codcli, cliente FROM cadcliente"));
        ds.edit();
        ds.setValue(QStringLiteral("cliente"), QStringLiteral("Y"));
        // A trigger makes the server refuse an otherwise valid UPDATE. It is created after the
        // insert and the open, and dropped before the remaining checks so that a failed one does
        // not leave it on the table for later tests.
        db().execute(QStringLiteral("CREATE TRIGGER cadcliente_refused BEFORE UPDATE ON cadcliente FOR EACH ROW "
                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'recusada pelo servidor'"));
        prompt.ok();
        QVERIFY(!guarded([&] { ds.post(); }));
        db().execute(QStringLiteral("DROP TRIGGER cadcliente_refused"));
        QVERIFY(prompt.last().text.contains(QStringLiteral("recusada pelo servidor")));
        // The record is still in edit and holds Y, so the user can press save again without typing
        // anything twice.
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QCOMPARE(ds.value(QStringLiteral("cliente")).toString(), QStringLiteral("Y"));
        ds.cancel();
    }

    // A text longer than its column holds never reaches the server: the server would refuse it
    // or cut it. Characters are counted as the server counts them (an emoji is one).
    void textOverTheColumnSizeIsRefused()
    {
        insertCustomers({"X"});
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("cadcliente"), QStringLiteral("codcli"));
        ds.open(QStringLiteral("SELECT codcli, cliente, uf FROM cadcliente"));
        QCOMPARE(ds.textSize(QStringLiteral("uf")), 2);
        // The size is asked for and not written here as a number, so the test holds for whatever
        // width the table gives the column.
        const int size = ds.textSize(QStringLiteral("cliente"));
        QVERIFY(size > 2);
        ds.edit();
        try {
            ds.setValue(QStringLiteral("uf"), QStringLiteral("SPX"));
            QFAIL("three letters taken into a column of two");
        } catch (const DatasetError& e) {
            QCOMPARE(e.message(), QStringLiteral("O texto tem 3 caracteres; o campo aceita no máximo 2."));
        }
        // The refused text must not be left in the field, which keeps its earlier value, a null
        // that reads as empty text.
        QCOMPARE(ds.value(QStringLiteral("uf")).toString(), QString());
        // Fills the column to its last character. For a size of 60 this is 59 letters and one
        // emoji: 60 characters for the server but 61 for QString::size(), so a check based on that
        // number would refuse a text that fits.
        const QString full = QString(size - 1, QLatin1Char('a')) + QStringLiteral("\U0001F600");
        ds.setValue(QStringLiteral("cliente"), full); // size characters, size + 1 UTF-16 units
        ds.post();
        QCOMPARE(db().scalar(QStringLiteral("SELECT cliente FROM cadcliente")).toString(), full);
        // A computed column is no column of the table: no size, nothing refused.
        Dataset joined;
        joined.setUpdateTable(QStringLiteral("cadcliente"), QStringLiteral("codcli"));
        joined.open(QStringLiteral("SELECT codcli, concat(cliente, cliente) AS dois FROM cadcliente"));
        QCOMPARE(joined.textSize(QStringLiteral("dois")), 0);
    }

    // The servers of a cluster: the first that answers is taken; when that one's session is lost
    // the next statement connects again through the same path (the after-connect work runs),
    // going on from the server after the lost one; with every server down, each one's reason.
    void clusterServersAreTriedInTurn()
    {
        const ConnectionSettings server = test::serverSettings(db().databaseName());
        const QString live = QStringLiteral("%1:%2").arg(server.host).arg(server.port);
        ConnectionSettings s = server;
        // The socket path is cleared so that the connection goes by the addresses in the list.
        // Port 1 on the local machine stands for a server that is down, which makes the second
        // entry the first to answer.
        s.socket.clear();
        s.hosts = { QStringLiteral("127.0.0.1:1"), live };
        Connection c(QStringLiteral("cluster"));
        c.setSettings(s);
        int connects = 0;
        c.setAfterConnect([&connects](Connection&) { ++connects; });
        // open() is never called here: the first statement connects by itself, and the
        // after-connect work runs once for the server that answered, not for each one tried.
        QCOMPARE(c.scalar(QStringLiteral("SELECT 1")).toInt(), 1);
        QCOMPARE(c.serverAddress(), live);
        QCOMPARE(c.serverName(), server.host);
        QCOMPARE(connects, 1);

        // The session number is noted so that the main connection can end exactly this session
        // from outside, as a lost server would. A different number afterwards shows that a new
        // session is in use, and the counter shows that the after-connect work ran again.
        const qint64 session = c.scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();
        db().execute(QStringLiteral("KILL CONNECTION %1").arg(session));
        QCOMPARE(c.scalar(QStringLiteral("SELECT 2")).toInt(), 2); // a read runs again on the new session
        QCOMPARE(connects, 2);
        QVERIFY(c.scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong() != session);
        c.close();

        // The brackets keep the colons of an IPv6 address apart from the one before the port. Each
        // address must appear in the message followed by its own reason, so an entry passed over
        // in silence would be noticed.
        s.hosts = { QStringLiteral("127.0.0.1:1"), QStringLiteral("[::1]:2") };
        Connection down(QStringLiteral("cluster-down"));
        down.setSettings(s);
        try {
            down.open();
            QFAIL("no server answers, yet the connection opened");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("127.0.0.1:1: ")) && e.message().contains(QStringLiteral("[::1]:2: ")),
                qPrintable(e.message()));
        }
    }

    // A deadlock (on a cluster: another node certified a transaction on the same rows first) undid
    // the whole transaction: the message says so in the user's words.
    void transactionUndoneByTheServerIsSaidPlainly()
    {
        insertCustomers({});
        // Setting MYSQL_ERRNO to 1213 makes the insert fail as a real deadlock does, without two
        // sessions having to be timed against each other.
        db().execute(QStringLiteral("CREATE TRIGGER cadcliente_conflict BEFORE INSERT ON cadcliente FOR EACH ROW "
                                    "SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found when "
                                    "trying to get lock; try restarting transaction'"));
        // Set up as soon as the trigger exists, because a failed check leaves the slot at once and
        // the trigger would then refuse the inserts of later tests.
        auto drop = qScopeGuard([this] { db().execute(QStringLiteral("DROP TRIGGER cadcliente_conflict")); });
        try {
            // Declared inside the try so that the exception destroys it on the way out, before the
            // handler and the final count run.
            Transaction t;
            db().execute(QStringLiteral("INSERT INTO cadcliente (cliente) VALUES ('CONFLITO')"));
            t.commit();
            QFAIL("the insert went through");
        } catch (const DbError& e) {
            QCOMPARE(e.nativeCode(), QStringLiteral("1213"));
            QVERIFY2(e.message().startsWith(QStringLiteral("Outro terminal gravou os mesmos dados ao mesmo tempo")), qPrintable(e.message()));
            // The server's own text stays in the message after the plain words, so the technical
            // cause can still be read.
            QVERIFY(e.message().contains(QStringLiteral("Deadlock found")));
        }
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM cadcliente")).toInt(), 0);
    }

    void transactionRollsBackUnlessCommitted()
    {
        insertCustomers({});
        {
            // The inner braces matter: the transaction ends when its object is destroyed, and the
            // count must be taken after that. Here it goes without commit(), so TEMP disappears;
            // the second block commits and FICA stays.
            Transaction t;
            db().execute(QStringLiteral("INSERT INTO cadcliente (cliente) VALUES ('TEMP')"));
        }
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM cadcliente")).toInt(), 0);
        {
            Transaction t;
            db().execute(QStringLiteral("INSERT INTO cadcliente (cliente) VALUES ('FICA')"));
            t.commit();
        }
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM cadcliente")).toInt(), 1);
    }

    void unscriptedPromptFailsInsteadOfHanging()
    {
        ScriptedPrompt prompt;
        // The unscripted prompt reports a test failure of its own, which is the result wanted
        // here. It is declared as expected so that the run does not count it, and Continue lets
        // the checks below go on: the question is answered with no, and the prompt is still
        // recorded.
        QEXPECT_FAIL("", "a prompt nobody scripted is a test failure", Continue);
        const bool yes = Prompt::question(QStringLiteral("Atenção"), QStringLiteral("Pergunta inesperada?"));
        QVERIFY(!yes);
        QCOMPARE(prompt.shown().size(), 1);
    }
};

// Builds a main() with a core application only, so the tests need no display. The moc file is
// included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestData)
#include "tst_data.moc"
