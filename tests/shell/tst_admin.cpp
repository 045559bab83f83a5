// The administrator's commands that create logins and change passwords.
#include "Fixtures.h"
#include "TestDb.h"

#include "cli/AdminCommands.h"
#include "core/Settings.h"
#include "data/Connection.h"

#include <QProcess>
#include <QTest>

using namespace lumaro;

// Creates logins and changes passwords in two ways: by calling addUser and setPassword directly,
// then by running the built program as a child process. Both tests share the database made in
// initTestCase, where profile 1 must exist before a user can be given it. Results are checked by
// encrypting the expected password in SQL and asking which login holds it.
class TestAdmin : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }
    // Searches by password, so one comparison shows both that the row exists and that it is
    // encrypted with Settings::passwordKey(). Give users different passwords, or the row found is
    // ambiguous.
    QString loginFor(const QString& password)
    {
        return db().scalar(QStringLiteral("SELECT login FROM cadusuario WHERE senha = AES_ENCRYPT(?, ?)"),
                           {password, Settings::passwordKey()})
            .toString();
    }

private slots:
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("admin"));
        db().execute(QStringLiteral("INSERT INTO cadperfil (codperfil, descricao) VALUES (1, 'ADMINISTRADOR')"));
    }

    void addUserStoresTheEncryptedLowerCasePassword()
    {
        addUser(QStringLiteral(" joana "), 1, QStringLiteral("Se'Nh4"));
        QCOMPARE(loginFor(QStringLiteral("se'nh4")), QStringLiteral("JOANA"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM cadusuario WHERE senha = 'se''nh4'")).toInt(), 0);
        // JOANA is already taken by " joana ", trimmed and put in upper case; profile 9 was not
        // inserted; the last name has 19 characters.
        QVERIFY_THROWS_EXCEPTION(Error, addUser(QStringLiteral("JOANA"), 1, QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(Error, addUser(QStringLiteral("PEDRO"), 9, QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(Error, addUser(QStringLiteral("NOME_COM_MAIS_DE_15"), 1, QStringLiteral("x")));
        setPassword(QStringLiteral("joana"), QStringLiteral("nova"));
        QCOMPARE(loginFor(QStringLiteral("nova")), QStringLiteral("JOANA"));
        QVERIFY_THROWS_EXCEPTION(Error, setPassword(QStringLiteral("NINGUEM"), QStringLiteral("x")));
    }

    void commandLineReadsThePasswordFromStandardInput()
    {
        // The program reads its settings file: point it at this test's database.
        test::writeConnectionSettings(db().settings());

        QProcess lumaro;
        lumaro.start(QStringLiteral(LUMARO_BINARY), {QStringLiteral("--add-user"), QStringLiteral("caixa1"),
                                                     QStringLiteral("--profile"), QStringLiteral("1")});
        QVERIFY(lumaro.waitForStarted());
        lumaro.write("abc123\n");
        // End of input tells the child that no more text is coming.
        lumaro.closeWriteChannel();
        QVERIFY(lumaro.waitForFinished(20000));
        QCOMPARE(lumaro.exitCode(), 0);
        QVERIFY(!lumaro.readAllStandardError().contains("abc123")); // the password is never echoed
        QCOMPARE(loginFor(QStringLiteral("abc123")), QStringLiteral("CAIXA1"));

        // The QProcess can be started again because waitForFinished() has seen the first run end.
        lumaro.start(QStringLiteral(LUMARO_BINARY), {QStringLiteral("--set-password"), QStringLiteral("ninguem")});
        QVERIFY(lumaro.waitForStarted());
        lumaro.write("x\n");
        lumaro.closeWriteChannel();
        QVERIFY(lumaro.waitForFinished(20000));
        QCOMPARE(lumaro.exitCode(), 1);
        QVERIFY(QString::fromUtf8(lumaro.readAllStandardError()).contains(QStringLiteral("não existe")));
    }
};

// QProcess needs an application object but no display.
QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
