// NF-e import into the goods entry: customer, supplier, header, duplicatas with their commissions
// and the invoice's commission, the earlier-entry question, one transaction.
#include "ScriptedPrompt.h"
#include "Fixtures.h"
#include "TestDb.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
#include "core/Settings.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "purchases/NfeImport.h"
#include "purchases/NfeReader.h"
#include "purchases/PurchaseEntryStore.h"
#include "purchasing/TfrmEntMercadoria.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QTest>

using namespace lumaro;
using test::ScriptedPrompt;
using Form = TfrmEntMercadoria;

namespace {

QString sample(const char* relative)
{
    return test::sourcePath(QLatin1String(relative));
}

// Most of the form tests import this sample. Its instalments are 25.56, 25.56 and 25.55, which add
// up to the invoice total of 76.67.
const char* const kThreeDups = "tests/purchasing/data/brdanfe_with_three_pages.xml";

// The three-duplicata sample as the same invoice number in another series, with its own key.
QByteArray inSeries(int series)
{
    QFile file(sample(kThreeDups));
    file.open(QIODevice::ReadOnly);
    QByteArray data = file.readAll();
    // The key has 44 digits: 22 fixed ones, the series padded to three digits, then 19 fixed ones.
    // Series 2 gives "002" in the middle; series 1 gives back the sample's own key.
    const QString key = QStringLiteral("3515016201329400014355") + QStringLiteral("%1").arg(series, 3, 10, QLatin1Char('0'))
        + QStringLiteral("0000000011000000017");
    // The key and the serie element have to change together, or the file would name one series in
    // its key and another in its header. QByteArray::replace changes every occurrence, so each
    // place that repeats the key stays consistent.
    data.replace(test::kThreeDupsKey.toLatin1(), key.toLatin1());
    data.replace("<serie>1</serie>", QByteArray("<serie>") + QByteArray::number(series) + "</serie>");
    return data;
}

QString keyOfSeries(int series)
{
    // Must build the same string as inSeries, because a cancellation event finds its invoice by
    // this key. A change to the digits in one function has to be made in the other.
    return QStringLiteral("3515016201329400014355") + QStringLiteral("%1").arg(series, 3, 10, QLatin1Char('0'))
        + QStringLiteral("0000000011000000017");
}
// Two invoices in one file, holding four duplicatas between them.
const char* const kTwoNotes = "tests/br/data/brnfe_enviNFe_2notas_signed.xml";
// An invoice without duplicatas, so an import of it writes no instalment and just the commission
// on the invoice itself.
const char* const kNoCobr = "tests/br/data/brdanfe_nfe_without_ns.xml";

} // namespace

// Each test scripts the user's answers, drives a fresh form and then reads the tables directly to
// see what was written. The tests share one database, one login and one fixed clock, so whatever a
// test leaves behind has to be covered by init() or undone by the test itself.
class TestImport : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }
    int count(const QString& table, const QString& where = QStringLiteral("1=1"), const QVariantList& params = {})
    {
        // Table and condition are pasted into the SQL text, so they must be constants of the test;
        // values go through the ? placeholders. The default 1=1 keeps the WHERE clause valid when
        // all rows are to be counted.
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), params).toInt();
    }
    QVariant scalar(const QString& sql, const QVariantList& params = {}) { return db().scalar(sql, params); }


private slots:
    void initTestCase()
    {
        // Runs once, before the first test. The login, the clock and the account rows set here
        // stay in force for the whole class, since init() does not touch them.
        test::useFreshDatabase(QStringLiteral("import"));
        Session::login().userName = QStringLiteral("MARIA");
        Session::login().userCode = QStringLiteral("7");
        // Branch 3 is deliberately different from the 0 that the imported entries carry: the
        // commission titles are expected under 3, the entry header under 0.
        Session::login().branchCode = QStringLiteral("3");
        // A fixed clock keeps results independent of the day the tests run, and lets sameFileTwice
        // tell a copied entry date from today's.
        Session::setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(9, 30)); });
        db().execute(QStringLiteral("INSERT INTO cadcontagerencial (codconta, descricao) VALUES (5, 'COMPRA DE MERCADORIAS')"));
        // Points the goods purchase account at the row inserted above. The test that calls the
        // import without a form passes the same account 5 in its options.
        db().execute(QStringLiteral("INSERT INTO cadparametos (codfilial, contcompramercadoria) VALUES (1, 5)"));
    }
    void init()
    {
        // Qt Test calls this before every test and every data row; textsLongerThanTheirColumns
        // also calls it by hand halfway through. DELETE does not restart the numbering, so tests
        // read the generated codes back instead of assuming them.
        for (const char* table : { "contaspagar", "nfentradas", "nfentradasitens", "cadcliente", "cadfornec", "cadprod" })
            db().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Dropped here and not at the end of the test that creates it: a failing check returns
        // from the test at once, and a trigger left in place would make the imports of later tests
        // fail.
        db().execute(QStringLiteral("DROP TRIGGER IF EXISTS contaspagar_third"));
    }

    void formats_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ten-digit phone") << "fone" << "1112345678" << "(11)1234-5678";
        QTest::newRow("eleven-digit phone") << "fone" << "11987654321" << "(11)98765-4321";
        QTest::newRow("cep") << "cep" << "35500970" << "35.500-970";
        // A seven-digit CEP has lost its leading zero, which is put back before masking: 1310100
        // becomes 01310100 and then 01.310-100.
        QTest::newRow("cep of seven digits") << "cep" << "1310100" << "01.310-100";
        QTest::newRow("emitter cnpj") << "emit-cnpj" << "62013294000143" << "62.013.294/0001-43";
        QTest::newRow("emitter cpf") << "emit-cpf" << "52998224725" << "529.982.247-25";
        // Letters keep their place under the CNPJ mask, so the formatter must not strip or reject
        // characters that are not digits.
        QTest::newRow("alphanumeric emitter") << "emit-cnpj" << "12ABC34501DE35" << "12.ABC.345/01DE-35";
        // A recipient with neither document still gets a CPF mask filled with zeros instead of an
        // empty text.
        QTest::newRow("recipient without document") << "dest-cpf" << "" << "000.000.000-00";
    }
    void formats()
    {
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        br::NfeParty party;
        // The end of the kind chooses which document field is filled, and its beginning chooses
        // the function below. The phone and CEP rows fill CPF too, but their functions take the
        // input directly and ignore the party.
        if (kind.endsWith(QLatin1String("cnpj")))
            party.CNPJ = input;
        else
            party.CPF = input;
        const QString result = kind == QLatin1String("fone") ? nfeimport::telephone(input)
            : kind == QLatin1String("cep")                   ? nfeimport::cep(input)
            : kind.startsWith(QLatin1String("emit"))         ? nfeimport::supplierDocument(party)
                                                             : nfeimport::customerDocument(party);
        QCOMPARE(result, expected);
    }

    void percentages_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("percent"); // -1: not a percentage
        QTest::newRow("whole") << "2" << 2.0;
        QTest::newRow("comma") << "2,5" << 2.5;
        QTest::newRow("point") << "2.5" << 2.5;
        // An empty answer is a valid 0 %, not an error; the two-note test relies on this when it
        // answers the commission question with nothing.
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("with sign") << "3 %" << 3.0;
        QTest::newRow("text") << "dois" << -1.0;
        QTest::newRow("negative") << "-2" << -1.0;
        QTest::newRow("over a hundred") << "150" << -1.0;
    }
    void percentages()
    {
        QFETCH(QString, typed);
        QFETCH(double, percent);
        // An empty optional means the text was refused, which the form turns into a message and a
        // second question.
        const std::optional<double> read = nfeimport::parsePercent(typed);
        if (percent < 0)
            QVERIFY(!read);
        else
            QCOMPARE(read.value_or(-2), percent);
    }

    void invoiceWithThreeDuplicatas()
    {
        // The recipient exists already (its values are written over); the emitter does not.
        db().execute(QStringLiteral("INSERT INTO cadcliente (cliente, cnpj, cidade) VALUES ('NOME ANTIGO', '71.058.884/0001-83', 'X')"));
        // The seeded row shares nothing but the formatted document with the invoice's recipient.
        // Finding the same codcli afterwards proves that the import matches customers by document,
        // not by name.
        const int customer = scalar(QStringLiteral("SELECT codcli FROM cadcliente")).toInt();
        // The prompt is declared before the form in each test, so it is destroyed after it and is
        // still there for anything the form asks while closing.
        ScriptedPrompt prompt;
        Form form;
        // The answers are queued before the call because ImportXml runs through its questions
        // without returning. They follow the order of the questions: the file, the commission
        // percentage, the closing message.
        prompt.file(sample(kThreeDups)).answerText(QStringLiteral("2"), QStringLiteral("Comissão"));
        prompt.ok(QStringLiteral("Duplicata inserindo com sucesso"));
        form.ImportXml();
        // A scripted answer still waiting here would mean that the import skipped a question, so
        // this check belongs after every import.
        QCOMPARE(prompt.pending(), 0);
        QVERIFY(form.isEntryOpen());
        // The customer has no short name: the caption ends with its document.
        QCOMPARE(form.windowTitle(), QStringLiteral("ENTRADA DE MERCADORIA - 71.058.884/0001-83"));
        const qint64 entry = form.entryNumber();

        // Customer updated in place, supplier created.
        QCOMPARE(count(QStringLiteral("cadcliente")), 1);
        QSqlQuery c = db().run(QStringLiteral("SELECT * FROM cadcliente"));
        QVERIFY(c.next());
        QCOMPARE(c.value(QStringLiteral("codcli")).toInt(), customer);
        QCOMPARE(c.value(QStringLiteral("cliente")).toString(), QStringLiteral("Nome do Destinatario Pj Ltda"));
        QCOMPARE(c.value(QStringLiteral("cidade")).toString(), QStringLiteral("SUMARE"));
        QCOMPARE(c.value(QStringLiteral("codmunicipio")).toInt(), 3552403);
        QSqlQuery f = db().run(QStringLiteral("SELECT * FROM cadfornec"));
        QVERIFY(f.next());
        const int supplier = f.value(QStringLiteral("codfornec")).toInt();
        QCOMPARE(f.value(QStringLiteral("cgc")).toString(), QStringLiteral("62.013.294/0001-43"));
        QCOMPARE(f.value(QStringLiteral("fornecedor")).toString(), QStringLiteral("NOME DO REMETENTE LTDA"));
        QCOMPARE(f.value(QStringLiteral("fantasia")).toString(), QStringLiteral("NOME FANTASIA DO REMETENTE LTDA"));
        QCOMPARE(f.value(QStringLiteral("tel1")).toString(), QStringLiteral("(11)1234-5678"));
        QCOMPARE(f.value(QStringLiteral("cep")).toString(), QStringLiteral("12.345-678"));
        // The kinds of a new supplier of the register: AVENIDA and BAIRRO.
        QCOMPARE(f.value(QStringLiteral("TipoLogradouro")).toInt(), 35);
        QCOMPARE(f.value(QStringLiteral("TipoBairro")).toInt(), 1);

        // The header.
        QSqlQuery h = db().run(QStringLiteral("SELECT * FROM nfentradas WHERE numtransent = ?"), { entry });
        QVERIFY(h.next());
        QCOMPARE(h.value(QStringLiteral("ChaveNFe")).toString(), QStringLiteral("35150162013294000143550010000000011000000017"));
        QCOMPARE(h.value(QStringLiteral("numnota")).toInt(), 1);
        QCOMPARE(h.value(QStringLiteral("codfornec")).toInt(), supplier);
        QCOMPARE(h.value(QStringLiteral("dtemissao")).toDate(), QDate(2015, 1, 14));
        // The sum of the three instalments: 25.56 + 25.56 + 25.55.
        QCOMPARE(h.value(QStringLiteral("vltotalnf")).toDouble(), 76.67);
        QCOMPARE(h.value(QStringLiteral("EspecieDocumento")).toString(), QStringLiteral("NFE"));
        QCOMPARE(form.entryBranch(), QStringLiteral("0"));

        // Three instalments, their commissions of 2 %, and 2 % of the invoice's total.
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'A' AND codfornec = ? AND codcli = ?"),
                     { supplier, customer }),
            3);
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(valor ORDER BY dtvencimento) FROM contaspagar WHERE tipo = 'A'")).toString(),
            QStringLiteral("25.56,25.56,25.55"));
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(historico ORDER BY dtvencimento) FROM contaspagar WHERE tipo = 'A'")).toString(),
            QStringLiteral("DUPLICATA 1,DUPLICATA 2,DUPLICATA 3"));
        // 2 % of 25.56 is 0.5112 and of 25.55 is 0.511, both rounded to 0.51; 2 % of 76.67 is
        // 1.5334, rounded to 1.53. Ordering by coddebito puts the invoice's own commission last,
        // after those of the instalments.
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(valor ORDER BY coddebito) FROM contaspagar WHERE tipo = 'C'")).toString(),
            QStringLiteral("0.51,0.51,0.51,1.53"));
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'C' AND historico = 'COMISSÃO REF:1, DO VALOR DA NOTA' "
                                                                      "AND PercComissao = 2 AND CodFilial = 3")),
            1);
        // The form's own datasets must show the new titles without being reopened: three
        // instalments, and four commissions counting the invoice's.
        QCOMPARE(form.instalments()->recordCount(), 3);
        QCOMPARE(form.commissions()->recordCount(), 4);
        QVERIFY(child_enabled(form, "btnSalvar"));

        // Saved as the entry window saves it.
        prompt.yes(QStringLiteral("Tem certeza")).ok(QStringLiteral("salva com sucesso"));
        form.SaveEntry();
        // The branch stays 0 through the save, although the user is logged in at branch 3.
        QCOMPARE(scalar(QStringLiteral("SELECT CodFilial FROM nfentradas WHERE numtransent = ?"), { entry }).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT codcli FROM nfentradas WHERE numtransent = ?"), { entry }).toInt(), customer);
    }

    static bool child_enabled(QWidget& form, const char* name)
    {
        // A button that cannot be found counts as disabled, so a renamed button fails a check for
        // true instead of crashing. The parameters and the bool result keep Qt Test from running
        // this slot as a test.
        auto* b = form.findChild<QPushButton*>(QLatin1String(name));
        return b && b->isEnabled();
    }

    // Replacing the earlier entry takes back the stock its save moved, unless the company is the
    // exempt one, whose saves move no stock.
    void sameFileTwice_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("exempt");
        QTest::addColumn<double>("stock");
        QTest::newRow("keep both") << false << false << 10.0;
        // The earlier entry brought in 3 of the 10 pieces in stock, so taking it back leaves 10 -
        // 3 = 7.
        QTest::newRow("replace the earlier") << true << false << 7.0;
        QTest::newRow("replace, exempt company") << true << true << 10.0;
    }
    void sameFileTwice()
    {
        QFETCH(bool, replace);
        QFETCH(bool, exempt);
        QFETCH(double, stock);
        // Settings outlive the test, and a failing check returns early, so a guard resets the
        // exempt CNPJ on every way out. Otherwise the later tests would run as the exempt company.
        const auto restore = qScopeGuard(
            [] { Settings::setValue(QStringLiteral("purchases/exemptCnpj"), QStringLiteral("99.999.999/9999-99")); });
        ScriptedPrompt prompt;
        Form form;
        prompt.file(sample(kThreeDups)).answerText(QStringLiteral("2")).ok(QStringLiteral("Duplicata inserindo"));
        form.ImportXml();
        // Gives the first entry dates that differ from the fixed clock's 2026-12-14. No WHERE is
        // needed, as it is the only entry at this point.
        db().execute(QStringLiteral("UPDATE nfentradas SET dtentrada = '2026-01-05', DtEntradaEstado = '2026-01-06'"));
        // Read before SaveEntry, because saving closes the entry.
        const qint64 first = form.entryNumber();
        prompt.yes(QStringLiteral("Tem certeza")).ok(QStringLiteral("salva com sucesso"));
        form.SaveEntry();
        // The earlier entry as one whose items were saved: 3 pieces in stock with it.
        db().execute(QStringLiteral("UPDATE nfentradas SET tipo = 'B' WHERE numtransent = ?"), { first });
        db().execute(QStringLiteral("INSERT INTO cadprod (codprod, revenda, quota, qtestoque) VALUES (1, 'S', 0, 10)"));
        db().execute(QStringLiteral("INSERT INTO nfentradasitens (numtransent, codprod, qtent) VALUES (?, 1, 3)"), { first });
        // Set after the first save and before the second import, so that just the replacement runs
        // under the exemption. The company becomes exempt by having its own CNPJ written into the
        // setting.
        if (exempt)
            Settings::setValue(QStringLiteral("purchases/exemptCnpj"), purchase::companyCnpj(db()));

        prompt.file(sample(kThreeDups)).ok(QStringLiteral("Esta nota já está lançada"));
        // The question about the earlier entry comes after the notice that the invoice is already
        // there and before the commission percentage.
        prompt.answer(replace ? Prompt::Button::Yes : Prompt::Button::No, QStringLiteral("Deseja CANCELAR o Lançamento Anterior?"));
        prompt.answerText(QStringLiteral("2,5"), QStringLiteral("Comissão")).ok(QStringLiteral("Duplicata inserindo"));
        form.ImportXml();
        QCOMPARE(prompt.pending(), 0);
        for (const Prompt::Request& shown : prompt.shown()) {
            // No has to be the default button, so that pressing Enter without reading does not
            // choose to replace an entry.
            if (shown.text.contains(QLatin1String("Deseja CANCELAR")))
                QCOMPARE(shown.defaultButton, Prompt::Button::No);
        }
        const qint64 second = form.entryNumber();
        QVERIFY(second != first);
        // Nothing of the earlier entry goes before the new one is saved.
        QCOMPARE(count(QStringLiteral("nfentradas"), QStringLiteral("numtransent = ?"), { first }), 1);
        // Each import writes seven titles: three instalments, their three commissions and the
        // invoice's one. With both entries present that makes 14.
        QCOMPARE(count(QStringLiteral("contaspagar")), 14);
        // The form merely remembers which entry is to be replaced, with 0 for none; the removal
        // waits for SaveEntry.
        QCOMPARE(form.replacingEntry(), replace ? first : 0);
        // After a No the invoice is in the table twice, and the save button stays disabled for the
        // second entry.
        QCOMPARE(child_enabled(form, "btnSalvar"), replace);
        if (replace) {
            // The replacement takes over the entry date of the entry it replaces; the clock would
            // have given 2026-12-14.
            QCOMPARE(scalar(QStringLiteral("SELECT dtentrada FROM nfentradas WHERE numtransent = ?"), { second }).toDate(),
                QDate(2026, 1, 5));
            // For the exempt company SaveEntry shows neither the question nor the success message.
            // Answers scripted for it would stay pending and fail the check below.
            if (!exempt)
                prompt.yes(QStringLiteral("Tem certeza")).ok(QStringLiteral("salva com sucesso"));
            form.SaveEntry();
            QCOMPARE(prompt.pending(), 0);
            QVERIFY(!form.isEntryOpen());
            // The new entry holds the invoice's access key now.
            QCOMPARE(scalar(QStringLiteral("SELECT numtransent FROM nfentradas WHERE ChaveNFe = ?"), { test::kThreeDupsKey })
                         .toLongLong(),
                second);
        }
        QCOMPARE(count(QStringLiteral("nfentradas"), QStringLiteral("numtransent = ?"), { first }), replace ? 0 : 1);
        QCOMPARE(count(QStringLiteral("contaspagar")), replace ? 7 : 14);
        // The new entry has its own seven titles in either case, so removing the earlier one must
        // go by numtransent and not by supplier or invoice number.
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("numtransent = ?"), { second }), 7);
        QCOMPARE(count(QStringLiteral("cadfornec")), 1); // the supplier is found the second time
        QCOMPARE(scalar(QStringLiteral("SELECT qtestoque FROM cadprod WHERE codprod = 1")).toDouble(), stock);
    }

    // Yes to "Deseja CANCELAR o Lançamento Anterior?", then the new entry cancelled: the earlier
    // entry is there as it was, with every title of its own.
    void replacementCancelledKeepsTheEarlierEntry()
    {
        ScriptedPrompt prompt;
        Form form;
        prompt.file(sample(kThreeDups)).answerText(QStringLiteral("2")).ok(QStringLiteral("Duplicata inserindo"));
        form.ImportXml();
        const qint64 first = form.entryNumber();
        prompt.yes(QStringLiteral("Tem certeza")).ok(QStringLiteral("salva com sucesso"));
        form.SaveEntry();

        prompt.file(sample(kThreeDups)).ok(QStringLiteral("Esta nota já está lançada"));
        prompt.yes(QStringLiteral("Deseja CANCELAR o Lançamento Anterior?"));
        prompt.answerText(QStringLiteral("2,5"), QStringLiteral("Comissão")).ok(QStringLiteral("Duplicata inserindo"));
        form.ImportXml();
        prompt.yes(QStringLiteral("cancelar a entrada"));
        // Cancelling has to remove the new entry with its titles and also drop the pending
        // replacement.
        QVERIFY(form.CancelEntry());
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(count(QStringLiteral("nfentradas")), 1);
        // The access key is still with the first entry, which shows that choosing to replace does
        // not take it away before the save.
        QCOMPARE(scalar(QStringLiteral("SELECT numtransent FROM nfentradas WHERE ChaveNFe = ?"), { test::kThreeDupsKey })
                     .toLongLong(),
            first);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("numtransent = ?"), { first }), 7);
        QCOMPARE(count(QStringLiteral("contaspagar")), 7);
    }

    void batchWithTwoNotesAndInvoiceWithoutCobr()
    {
        ScriptedPrompt prompt;
        Form form;
        // The empty answer stands for 0 %. It is asked once and applies to both notes of the file.
        prompt.file(sample(kTwoNotes)).answerText(QString()).ok(QStringLiteral("Duplicata inserindo"));
        form.ImportXml();
        QCOMPARE(prompt.pending(), 0);
        // Every duplicata of both notes, commission 0; one invoice commission title per note.
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'A'")), 4);
        // Commission titles are written even when they come to nothing: four for the duplicatas
        // and two for the notes make 6.
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'C' AND valor = 0")), 6);

        prompt.yes(QStringLiteral("cancelar a entrada"));
        QVERIFY(form.CancelEntry());
        // Cancelling the open entry removes the titles of both notes, not just those of the first.
        // This also leaves the same form ready for the next import.
        QCOMPARE(count(QStringLiteral("contaspagar")), 0);

        prompt.file(sample(kNoCobr)).answerText(QStringLiteral("dois"));
        // A text that is not a percentage brings a message and then the question again; the import
        // goes on with the second answer instead of giving up.
        prompt.ok(QStringLiteral("não é um percentual válido"));
        prompt.answerText(QStringLiteral("1"), QStringLiteral("Comissão"));
        prompt.ok(QStringLiteral("Duplicata inserindo"));
        form.ImportXml();
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'A'")), 0);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'C' AND PercComissao = 1")), 1);
    }

    // The issuer's cancellation event: open titles go, a settled one stays and is listed.
    void cancellationEvent()
    {
        runSchemaUpgrade(db());
        ScriptedPrompt prompt;
        Form form;
        prompt.file(sample(kThreeDups)).answerText(QStringLiteral("2")).ok(QStringLiteral("Duplicata inserindo"));
        form.ImportXml();
        prompt.yes(QStringLiteral("Tem certeza")).ok(QStringLiteral("salva com sucesso"));
        form.SaveEntry();
        // A payment date is what makes a title settled. The exact match on historico leaves the
        // commission of the same instalment open, so 6 of the 7 titles can still be deleted.
        db().execute(QStringLiteral("UPDATE contaspagar SET dtpagamento = '2015-02-13' WHERE historico = 'DUPLICATA 1'"));

        const QString key = QStringLiteral("35150162013294000143550010000000011000000017");
        QTemporaryDir dir;
        const QString event = dir.filePath(QStringLiteral("cancelamento.xml"));
        QFile file(event);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(test::cancellationEvent(key));
        // Closing flushes the file, so that the import reads it complete.
        file.close();

        prompt.file(event).yes(QStringLiteral("A NF-e 1 foi cancelada pelo emitente")).ok(QStringLiteral("6 título(s) em aberto excluído(s)"));
        form.ImportXml();
        QCOMPARE(prompt.pending(), 0);
        // The closing message has to name the paid title that was kept, since the user must deal
        // with it by hand.
        QVERIFY(prompt.last().text.contains(QLatin1String("DUPLICATA 1")));
        QCOMPARE(count(QStringLiteral("contaspagar")), 1);
        // The entry itself stays in the table and is marked 'S'; just its open titles are deleted.
        QCOMPARE(scalar(QStringLiteral("SELECT cancelada FROM nfentradas WHERE ChaveNFe = ?"), { key }).toString(), QStringLiteral("S"));

        // Again: the entry is already cancelled.
        prompt.file(event).ok(QStringLiteral("já está cancelada"));
        form.ImportXml();
        QCOMPARE(prompt.pending(), 0);
    }

    // The supplier's invoice 1 in series 1 and in series 2: the cancellation of one takes only
    // the titles of its own entry.
    void cancellationTakesOnlyItsOwnEntrysTitles()
    {
        runSchemaUpgrade(db());
        QTemporaryDir dir;
        ScriptedPrompt prompt;
        Form form;
        QList<qint64> entries;
        for (int series : { 1, 2 }) {
            const QString path = dir.filePath(QStringLiteral("serie%1.xml").arg(series));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(series == 1 ? inSeries(1) : inSeries(2));
            file.close();
            // No notice about an earlier entry is scripted, so the second pass also proves that
            // the same number in another series counts as a different invoice.
            prompt.file(path).answerText(QStringLiteral("2")).ok(QStringLiteral("Duplicata inserindo"));
            form.ImportXml();
            entries << form.entryNumber();
            prompt.yes(QStringLiteral("Tem certeza")).ok(QStringLiteral("salva com sucesso"));
            form.SaveEntry();
        }
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(count(QStringLiteral("contaspagar")), 14);

        const QString event = dir.filePath(QStringLiteral("cancelamento.xml"));
        QFile file(event);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(test::cancellationEvent(keyOfSeries(1)));
        file.close();
        // The question shows just the number 1, which both entries share. The import has to pick
        // the entry by the key in the event, and then its titles by numtransent.
        prompt.file(event).yes(QStringLiteral("A NF-e 1 foi cancelada pelo emitente")).ok(QStringLiteral("7 título(s) em aberto excluído(s)"));
        form.ImportXml();
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("numtransent = ?"), { entries.at(0) }), 0);
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("numtransent = ?"), { entries.at(1) }), 7);
        QCOMPARE(count(QStringLiteral("contaspagar")), 7);
        // The entry of the other series keeps its seven titles and must not be marked as cancelled
        // either.
        QVERIFY(scalar(QStringLiteral("SELECT cancelada FROM nfentradas WHERE numtransent = ?"), { entries.at(1) }).isNull());
    }

    // An event the tax authority answered with a rejection carries a protocol too: it cancels nothing.
    void rejectedCancellationChangesNothing()
    {
        ScriptedPrompt prompt;
        Form form;
        prompt.file(sample(kThreeDups)).answerText(QStringLiteral("2")).ok(QStringLiteral("Duplicata inserindo"));
        form.ImportXml();
        prompt.yes(QStringLiteral("Tem certeza")).ok(QStringLiteral("salva com sucesso"));
        form.SaveEntry();

        QTemporaryDir dir;
        const QString event = dir.filePath(QStringLiteral("rejeitado.xml"));
        QFile file(event);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The same event that the tests above accept, with nothing but its status changed, so the
        // refusal can come only from the status.
        file.write(test::cancellationEvent(test::kThreeDupsKey).replace("<cStat>135</cStat>", "<cStat>573</cStat>"));
        file.close();
        // A single message with no question before it: the status is checked before the user is
        // asked to confirm anything.
        prompt.file(event).ok(QStringLiteral("não foi registrado pela SEFAZ (a SEFAZ respondeu com a situação 573)"));
        form.ImportXml();
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(count(QStringLiteral("contaspagar")), 7);
        QVERIFY(scalar(QStringLiteral("SELECT cancelada FROM nfentradas")).isNull());
    }

    // A text longer than its column is cut to the column and said so, never refused by the server
    // nor cut without a word; a text that fits is written whole.
    void textsLongerThanTheirColumns()
    {
        QFile file(sample(kThreeDups));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray data = file.readAll();
        // 8 characters and 725 more make 733, the length the note must report. The column holds
        // 60, so the part left out begins within the x's, as the expected text shows.
        const QByteArray complement = QByteArray("BLOCO A ").append(QByteArray(725, 'x'));
        // 4 + 5026 = 5030 characters against a column of 5000.
        const QByteArray remarks = QByteArray("OBS ").append(QByteArray(5026, 'y'));
        data.replace("<nro>345</nro>", "<nro>345</nro><xCpl>" + complement + "</xCpl>");
        // The text goes through Latin-1 in both directions because that maps each byte to one
        // character and back. The captured element therefore equals the original bytes even where
        // the file holds multi-byte characters.
        data.replace(QRegularExpression(QStringLiteral("<infCpl>[^<]*</infCpl>")).match(QString::fromLatin1(data)).captured().toLatin1(),
            "<infCpl>" + remarks + "</infCpl>");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("longa.xml"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(data);
        out.close();

        nfeimport::Options options;
        options.account = 5;
        // Calls the import directly, without form or prompts, so the account, the login and the
        // time are handed over here.
        const nfeimport::FileOutcome o
            = nfeimport::importFileAsEntry(db(), path, options, Session::login(), Session::now(), false);
        QVERIFY2(o.status == nfeimport::FileOutcome::Status::Imported, qPrintable(o.reason));
        // One note for each text that was cut, the address complement before the remarks.
        QCOMPARE(o.notes.size(), 2);
        QVERIFY2(o.notes.at(0).startsWith(QStringLiteral("O complemento do endereço do destinatário tinha 733 caracteres "
                                                         "e foi cortado em 60 (cadcliente.complemento); ficou de fora: \"xxx")),
            qPrintable(o.notes.at(0)));
        QVERIFY2(o.notes.at(1).startsWith(QStringLiteral("As informações complementares (infCpl) da NF-e 1 tinha 5030")),
            qPrintable(o.notes.at(1)));
        QVERIFY(o.notes.at(1).contains(QLatin1String("(nfentradas.ObsComplementar)")));
        QCOMPARE(scalar(QStringLiteral("SELECT complemento FROM cadcliente")).toString(), QString::fromLatin1(complement.left(60)));
        QCOMPARE(scalar(QStringLiteral("SELECT ObsComplementar FROM nfentradas")).toString(), QString::fromLatin1(remarks.left(5000)));

        // The same invoice read whole: nothing cut, nothing said.
        init();
        const nfeimport::FileOutcome plain
            = nfeimport::importFileAsEntry(db(), sample(kThreeDups), options, Session::login(), Session::now(), false);
        QVERIFY2(plain.status == nfeimport::FileOutcome::Status::Imported, qPrintable(plain.reason));
        QCOMPARE(plain.notes, QStringList());
    }

    void cancelledInvoiceIsNotImported()
    {
        ScriptedPrompt prompt;
        Form form;
        // The refusal comes before the commission question, so no percentage is scripted.
        prompt.file(sample("tests/br/data/brnfe_v3_10_cancelada.xml")).ok(QStringLiteral("está cancelada"));
        guarded([&] { form.ImportXml(); });
        QCOMPARE(prompt.pending(), 0);
        QVERIFY(!form.isEntryOpen());
        QCOMPARE(count(QStringLiteral("nfentradas")), 0);
    }

    // A folder without XML files says so and writes nothing.
    void folderWithoutXml()
    {
        QTemporaryDir dir;
        // A file of another type makes sure that the search goes by XML files and not by whether
        // the folder is empty.
        QFile other(dir.filePath(QStringLiteral("leia-me.txt")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        ScriptedPrompt prompt;
        Form form;
        prompt.answerText(dir.path()).ok(QStringLiteral("não tem nenhum arquivo XML"));
        guarded([&] { form.ImportXml(); });
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(count(QStringLiteral("nfentradas")), 0);
    }

    // Several files: each its own saved entry; the summary says what became of each; a second run
    // finds every invoice already present.
    void batchOfFiles()
    {
        db().execute(QStringLiteral("INSERT INTO cadprod (codprod, revenda, quota, qtestoque) VALUES (1, 'S', 0, 0)"));
        // The order matters: the statuses below are compared row by row, three files to import
        // followed by three to refuse.
        const QStringList files{ sample(kThreeDups), sample(kNoCobr), sample(kTwoNotes),
            sample("tests/br/data/brnfe_v3_10_cancelada.xml"), sample("tests/br/data/nfephp_forbidden.xml"),
            sample("tests/br/data/brnfe_procEventoNFe_cancel.xml") };
        // init() does not run between the two passes, so the second one meets the entries saved by
        // the first, with a new form and a new script.
        for (int run = 0; run < 2; ++run) {
            ScriptedPrompt prompt;
            Form form;
            // Several files are chosen as one text with a line for each. The percentage is asked
            // once for the whole batch.
            prompt.answerText(files.join(QLatin1Char('\n'))).answerText(QStringLiteral("2"));
            // The question about replacing earlier entries comes up in the first pass too, when
            // there are none yet. The No applies to the batch as a whole.
            prompt.no(QStringLiteral("Substituir os lançamentos anteriores"));
            QStringList statuses;
            QString totals;
            // The summary is a real modal dialog that the scripted prompt does not answer, and
            // ImportXml does not return while it is open. The timer keeps firing inside the
            // dialog's event loop, which is where the test can read it and close it.
            auto* poll = new QTimer(&form);
            connect(poll, &QTimer::timeout, poll, [&, poll] {
                auto* summary = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                // Until the summary is the active modal window there is nothing to read, and the
                // next tick tries again.
                if (!summary || summary->objectName() != QLatin1String("dlgResumoImportacao"))
                    return;
                // Stopped first, so that the summary is read just once and no later tick finds it
                // again.
                poll->stop();
                auto* table = summary->findChild<QTableWidget*>(QStringLiteral("tblResumo"));
                for (int row = 0; row < table->rowCount(); ++row)
                    statuses << table->item(row, 1)->text();
                totals = summary->findChild<QLabel*>(QStringLiteral("lblResumo"))->text();
                summary->accept();
            });
            // Has to start before ImportXml, which blocks until the summary is closed.
            poll->start(10);
            form.ImportXml();
            QCOMPARE(prompt.pending(), 0);
            const QString present = run == 0 ? QStringLiteral("Importada") : QStringLiteral("Já lançada");
            // The refused files stay refused in the second pass; they do not turn into files
            // already present.
            QCOMPARE(statuses, (QStringList{ present, present, present, QStringLiteral("Recusada"),
                                   QStringLiteral("Recusada"), QStringLiteral("Recusada") }));
            QCOMPARE(totals, run == 0 ? QStringLiteral("3 importada(s), 0 já lançada(s), 3 recusada(s).")
                                      : QStringLiteral("0 importada(s), 3 já lançada(s), 3 recusada(s)."));
            QVERIFY(form.lastBatch().at(3).reason.contains(QLatin1String("cancelada")));
            QVERIFY(!form.isEntryOpen());
        }
        // One entry for each accepted file, so the two-note file makes one entry. The counts are
        // taken after both passes and show that the second added nothing.
        QCOMPARE(count(QStringLiteral("nfentradas")), 3);
        QCOMPARE(count(QStringLiteral("nfentradas"), QStringLiteral("codcli IS NULL OR CodFilial <> 0")), 0);
        // 3 + 0 + 4 duplicatas, each with its commission, and one commission per invoice (1 + 1 + 2).
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'A'")), 7);
        // 7 commissions for the duplicatas and 4 for the invoices.
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("tipo = 'C'")), 11);
    }

    // Every sample of the reader's tests at once: what the reader refuses is refused with its
    // reason, every other invoice is imported (or found present, when two files hold the same
    // invoice); a second run finds them all present.
    void batchOfTheWholeSampleFolder()
    {
        QStringList files;
        QSet<QString> refused;
        const QDir folder(sample("tests/br/data"));
        // The expected refusals come from the reader itself, so a sample added to the folder is
        // covered without changing this test.
        for (const QString& name : folder.entryList({ QStringLiteral("*.xml") }, QDir::Files, QDir::Name)) {
            const QString path = folder.filePath(name);
            files << path;
            try {
                for (const br::NfeDocument& d : br::readNfeFile(path)) {
                    // The reader accepts a cancelled invoice and just marks it; it is the import
                    // that refuses it, so it belongs with the expected refusals.
                    if (d.cancelled)
                        refused << path;
                }
            } catch (const Error&) {
                refused << path;
            }
        }
        // Guards against a wrong folder: with an empty list the loops below would check nothing
        // and pass.
        QVERIFY(files.size() > 20);
        // Declared outside the loop because the second pass needs to know what the import refused
        // in the first.
        QSet<QString> refusedByImport;
        for (int run = 0; run < 2; ++run) {
            ScriptedPrompt prompt;
            Form form;
            // The first run chooses the folder itself ("Todos os arquivos da pasta"), the second every file.
            prompt.answerText(run == 0 ? folder.absolutePath() : files.join(QLatin1Char('\n')))
                .answerText(QStringLiteral("1,5"));
            prompt.no(QStringLiteral("Substituir os lançamentos anteriores"));
            auto* poll = new QTimer(&form);
            connect(poll, &QTimer::timeout, poll, [poll] {
                auto* summary = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (summary && summary->objectName() == QLatin1String("dlgResumoImportacao")) {
                    poll->stop();
                    summary->accept();
                }
            });
            poll->start(10);
            form.ImportXml();
            QCOMPARE(prompt.pending(), 0);
            const QList<nfeimport::FileOutcome> outcomes = form.lastBatch();
            QCOMPARE(outcomes.size(), files.size());
            for (const nfeimport::FileOutcome& o : outcomes) {
                const QString what = QFileInfo(o.path).fileName() + QStringLiteral(": ") + o.reason;
                // Looked up by the exact path text, so the import must report a path in the same
                // form as the folder listing gives it.
                if (refused.contains(o.path)) {
                    QVERIFY2(o.status == nfeimport::FileOutcome::Status::Refused && !o.reason.isEmpty(), qPrintable(what));
                } else if (o.status == nfeimport::FileOutcome::Status::Refused) {
                    // Only for the import's own reasons (a value the registers cannot hold), in Portuguese;
                    // the same invoice imported from another file is found present the next time.
                    QVERIFY2(o.reason.startsWith(QLatin1String("A NF-e")), qPrintable(what));
                    refusedByImport << o.path;
                } else if (run == 1 && !refusedByImport.contains(o.path)) {
                    QVERIFY2(o.status == nfeimport::FileOutcome::Status::AlreadyPresent, qPrintable(what));
                }
            }
        }
    }

    void failureLeavesEveryTableAsItWas()
    {
        // The first two titles go in and the third is refused, so the failure strikes halfway,
        // after customer, supplier and some titles have been written. That is the state a missing
        // rollback would leave behind.
        db().execute(QStringLiteral("CREATE TRIGGER contaspagar_third BEFORE INSERT ON contaspagar FOR EACH ROW "
                                    "BEGIN IF (SELECT COUNT(*) FROM contaspagar) >= 2 THEN "
                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'titulo recusado'; END IF; END"));
        ScriptedPrompt prompt;
        Form form;
        prompt.file(sample(kThreeDups)).answerText(QStringLiteral("2"));
        prompt.ok(QStringLiteral("titulo recusado"));
        guarded([&] { form.ImportXml(); });
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(count(QStringLiteral("contaspagar")), 0);
        QCOMPARE(count(QStringLiteral("cadcliente")), 0);
        QCOMPARE(count(QStringLiteral("cadfornec")), 0);
        // The entry opened by the form has no invoice number, so the header data was rolled back
        // together with the titles.
        QVERIFY(scalar(QStringLiteral("SELECT numnota FROM nfentradas WHERE numtransent = ?"), { form.entryNumber() }).isNull());
        QVERIFY(form.isEntryOpen()); // the entry stays open and can be cancelled
    }
};

// The tests build real widgets and a modal dialog, so they need the application object that this
// macro creates. The moc include after it is required because the Q_OBJECT class is declared in a
// source file.
QTEST_MAIN(TestImport)
#include "tst_import.moc"
