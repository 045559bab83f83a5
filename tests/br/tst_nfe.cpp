// NF-e XML reading: real invoices of layouts 2.00 to 4.00, wrappers, encodings and refused files.
#include "data/Errors.h"
#include "purchases/NfeReader.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

using namespace lumaro;
using namespace lumaro::br;

// Qt Test keeps table cells as QVariant, so the columns of this type in samples_data and
// fileKind_data need the enum known to the metatype system. The macro specialises a Qt template
// and has to stay at global scope; the using directives above are what let it name the enum
// without a qualifier.
Q_DECLARE_METATYPE(NfeFileKind)

namespace {

// Names are relative to tests/br/data. The build must define LUMARO_SOURCE_DIR as a plain string
// literal, because it is joined to the rest of the path at compile time.
QString dataFile(const QString& name)
{
    return QStringLiteral(LUMARO_SOURCE_DIR "/tests/br/data/") + name;
}

// Amounts are compared as text with two decimals, whatever the file wrote: 14 gives "14.00" and
// 80.5 gives "80.50". QString::number ignores the locale, so the decimal separator stays a point.
QString money(double v)
{
    return QString::number(v, 'f', 2);
}

// A party as one line: document|xNome|xFant|IE|email|xLgr|nro|xCpl|xBairro|cMun|xMun|UF|CEP|cPais|xPais|fone
QString partyLine(const NfeParty& p)
{
    const NfeAddress& a = p.address;
    // The sixteen fields are written even when empty, so a missing one shows as two bars in a row
    // and the fields after it keep their place. A party without an email, for example, reads
    // "...|111393871117||RUA...".
    return QStringList { p.document(), p.xNome, p.xFant, p.IE, p.email, a.xLgr, a.nro, a.xCpl, a.xBairro, a.cMun,
        a.xMun, a.UF, a.CEP, a.cPais, a.xPais, a.fone }
        .join(u'|');
}

// Joins the thirteen amounts in the order that the comment on the "totals" column of
// realFiles_data gives. Reordering one side without the other makes each realFiles row fail or,
// where two amounts are equal, hides a swap.
QString totalsLine(const NfeTotals& t)
{
    return QStringList { money(t.vBC), money(t.vICMS), money(t.vBCST), money(t.vST), money(t.vProd), money(t.vFrete),
        money(t.vSeg), money(t.vDesc), money(t.vIPI), money(t.vPIS), money(t.vCOFINS), money(t.vOutro), money(t.vNF) }
        .join(u' ');
}

// Writes each instalment as number@date=amount, for example "1@2014-01-27=40.00", joined by "; ".
// An empty list gives an empty string, which is what the rows for invoices without <cobr> expect.
QString duplicatasLine(const QList<NfeDuplicata>& dups)
{
    QStringList parts;
    // The three values go into one arg() call, which substitutes them in a single pass; a number
    // that itself held "%2" would not be expanded again.
    for (const NfeDuplicata& d : dups)
        parts << QStringLiteral("%1@%2=%3").arg(d.nDup, d.dVenc.toString(Qt::ISODate), money(d.vDup));
    return parts.join(u"; ");
}

// A minimal NF-e around the given infNFe attributes and content.
QByteArray minimalNfe(const QByteArray& id, const QByteArray& content)
{
    // The Id is written as given, with no "NFe" put in front, so the caller decides whether the
    // prefix is there. The content goes in unescaped: it has to be well-formed and takes its
    // namespace from the root's xmlns.
    return "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"" + id + "\">" + content
        + "</infNFe></NFe>";
}

// A small NF-e with everything the reader requires; the tables below change one piece of it.
const char* const kValidNfe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                              "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe>"
                              "<infNFe versao=\"4.00\" Id=\"NFe35240560891033000109550010000047111000047110\">"
                              "<ide><mod>55</mod><serie>1</serie><nNF>4711</nNF>"
                              "<dhEmi>2024-05-10T14:30:00-03:00</dhEmi></ide>"
                              "<emit><CNPJ>60891033000109</CNPJ><xNome>KRON</xNome></emit>"
                              "<dest><CPF>02456422287</CPF><xNome>CLIENTE</xNome></dest>"
                              "<total><ICMSTot><vBC>0.00</vBC><vProd>80.00</vProd><vNF>80.00</vNF></ICMSTot></total>"
                              "<cobr><dup><nDup>001</nDup><dVenc>2024-06-10</dVenc><vDup>80.00</vDup></dup></cobr>"
                              "</infNFe></NFe></nfeProc>";

// kValidNfe with each "from" replaced by its "to"; a null array when a "from" is not in it.
QByteArray nfeWith(std::initializer_list<std::pair<const char*, const char*>> edits)
{
    // The edits run in order, each on the result of the one before, and each replaces every
    // occurrence. That is why edits of the layout version match "<infNFe versao=" with the element
    // name: versao="4.00" also stands on <nfeProc>. The null result for an absent "from" lets the
    // tests notice an edit that no longer fits kValidNfe, instead of passing on an unchanged
    // invoice.
    QByteArray xml(kValidNfe);
    for (const auto& [from, to] : edits) {
        if (!xml.contains(from))
            return {};
        xml.replace(from, to);
    }
    return xml;
}

QByteArray nfeWith(const char* from, const char* to)
{
    // A single braced argument selects the list version above, so a "from" that is not found gives
    // a null array here too.
    return nfeWith({ { from, to } });
}

// kValidNfe with its duplicata written `dups` times, as an enviNFe batch of `invoices` copies
// when invoices is above 0.
QByteArray nfeOfSize(int dups, int invoices)
{
    // This has to match the <dup> of kValidNfe character for character. Otherwise the replace
    // below does nothing and every size has one duplicata.
    const QByteArray dup("<dup><nDup>001</nDup><dVenc>2024-06-10</dVenc><vDup>80.00</vDup></dup>");
    QByteArray xml(kValidNfe);
    xml.replace(dup, dup.repeated(dups));
    // Zero invoices keeps the <nfeProc> wrapper, with only the duplicatas repeated inside its one
    // <cobr>.
    if (invoices == 0)
        return xml;
    const qsizetype start = xml.indexOf("<NFe>");
    // The 6 is the length of "</NFe>", so the slice ends after the closing tag. "</infNFe>" does
    // not match the search, because the slash there is followed by "inf".
    const qsizetype end = xml.indexOf("</NFe>") + 6;
    // The slice has no xmlns of its own and takes the one of <enviNFe>. The copies share one key
    // and one number, so a batch built here tests the count of invoices and not that they differ.
    return "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1</idLote>"
           "<indSinc>0</indSinc>"
        + xml.mid(start, end - start).repeated(invoices) + "</enviNFe>";
}

// kValidNfe as UTF-16LE with a byte-order mark, the emitter's name in `name` (two bytes a unit).
QByteArray utf16NfeNamed(const QByteArray& name)
{
    // WriteBom puts the byte-order mark in front of the first encoded text. The declaration says
    // only "UTF-16", so the mark is what tells the byte order.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
    // The "@" marks the place of the name; kValidNfe has no other one. encode() returns a lazy
    // result that refers to its argument, so it is turned into a QByteArray within this statement,
    // while the temporary string still exists.
    QByteArray xml = encoder.encode(QString::fromUtf8(nfeWith({ { "encoding=\"UTF-8\"", "encoding=\"UTF-16\"" },
        { "<xNome>KRON", "<xNome>@" } })));
    // The length is given because the "@" is the bytes 40 00 in UTF-16LE and a plain C string
    // would end at the zero. Replacing bytes after the encoding lets a test insert units that do
    // not form valid text, such as half a surrogate pair. `name` needs an even number of bytes to
    // keep the following text aligned.
    return xml.replace(QByteArray("@\0", 2), name);
}

QByteArray fileData(const QString& name)
{
    // A file that cannot be opened gives a null array, not an error. The tests that use the result
    // check for that first, so a wrong file name fails there and not as an odd reading result.
    QFile f(dataFile(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the call, drops its result and returns the message of the Error it throws. When nothing is
// thrown the fixed text comes back, so a caller's search for the expected message fails and prints
// "(no error)". Exceptions of other types are not caught here.
template<typename Call> QString errorOf(Call call)
{
    try {
        call();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

// Qt Test pairs the slots by name: X_data fills a table, then X runs once for each row and gets
// the cells with QFETCH, whose names and types have to match the addColumn calls. The class has no
// fields; each slot builds its input from kValidNfe or from the data files, so the order of the
// slots does not matter. Refusals are checked by the text of the Error, mostly by a part of it.
class TestNfe : public QObject
{
    Q_OBJECT

private slots:
    // Values read by hand from each file.
    void realFiles_data()
    {
        // The cells of a row are streamed in the order of these columns. A string literal is
        // stored as a QString, so the text columns are declared as QString and not as const char*.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("chave");
        QTest::addColumn<QString>("versao");
        QTest::addColumn<QString>("ide"); // mod/serie/nNF
        QTest::addColumn<QString>("dhEmi");
        QTest::addColumn<QString>("emitter");
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<QString>("totals"); // vBC vICMS vBCST vST vProd vFrete vSeg vDesc vIPI vPIS vCOFINS vOutro vNF
        QTest::addColumn<QString>("dups");
        QTest::addColumn<QString>("infCplStart");

        // The file gives only a day (dEmi), and the expected time is midnight in UTC, which
        // Qt::ISODate writes with a final "Z". The recipient has neither trade name nor email,
        // hence the two empty fields.
        QTest::newRow("2.00 bare NFe, dEmi, 5 duplicatas")
            << "brdanfe_v2.00_nfe_simples_nacional.xml" << 1 << "35131260891033000109550010000000011000000016"
            << "2.00"
            << "55/1/1"
            << "2013-12-28T00:00:00Z"
            << "60891033000109|KRON INSTRUMENTOS ELETRICOS LTDA|KRON INSTRUMENTOS ELETRICOS LTDA|111393871117||"
               "RUA ALEXANDRE DE GUSMAO|278||SOCORRO|3550308|SAO PAULO|SP|04760020|1058|BRASIL|1155252000"
            << "82743287000880|Schneider Electric Brasil Ltda||671008375110||Av da Saudade|1125||Frutal|3552403|"
               "SUMARE|SP|13171320|1058|BRASIL|1921046300"
            << "0.00 0.00 0.00 0.00 200.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 200.00"
            << "1@2014-01-27=40.00; 2@2014-02-26=40.00; 3@2014-03-28=40.00; 4@2014-04-27=40.00; 5@2014-05-27=40.00"
            << "DOCUMENTO EMITIDO POR ME OU EPP OPTANTE PELO SIMPLES NACIONAL * NAO GERA";
        // Elements without any namespace are read as an NF-e; elements in a foreign namespace are
        // not, as a row of refused_data shows. Without <cobr> the list of duplicatas is empty and
        // the invoice still reads.
        QTest::newRow("2.00 nfeProc without namespace, no cobr")
            << "brdanfe_nfe_without_ns.xml" << 1 << "31130212345678901234551000000121181911360507"
            << "2.00"
            << "55/100/12118"
            << "2013-02-22T00:00:00Z"
            << "99984626000136|ACME SA|ACME|1862422430000||VIA EXPRESSA DE CONTAGEM|3850||CINCAO|3118601|CONTAGEM|"
               "MG|32370485|1058|BRASIL|3133996600"
            << "98765432101234|BLABLABLA LTDA||241029868119||AV. MARGINAL DO RIB. DOS CRISTAIS|200||JORDANESIA|"
               "3509205|CAJAMAR|SP|07760000|1058|BRASIL|3130698013"
            << "0.00 0.00 0.00 0.00 10118.70 0.00 0.00 0.00 0.00 0.00 0.00 0.00 10118.70"
            << ""
            << "MATERIAL DE NOSSA PROPRIEDADE QUE SEGUE PARA REPAROS";
        // The recipient is identified by an eleven-digit CPF, which document() returns in the
        // place of a CNPJ. Its trade name, IE and email are empty, so four bars follow the name.
        // The empty last cell means that infCpl is not checked for this file.
        QTest::newRow("3.10 bare NFe, CPF recipient, no cobr")
            << "spednfe_NFe.xml" << 1 << "35151258716523000119550010000000011001800826"
            << "3.10"
            << "55/1/1"
            << "2015-12-17T11:39:00-02:00"
            << "58716523000119|FIMATEC TEXTIL LTDA|FIMATEC|112006603110||RUA DOS PATRIOTAS|897|ARMAZEM 42|IPIRANGA|"
               "3550308|Sao Paulo|SP|04207040|1058|BRASIL|"
            << "02456422287|NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL||||Rua um|111||Sei la|"
               "2924009|Paulo Afonso|BA|22145200|1058|BRASIL|"
            << "1000.00 70.00 0.00 0.00 1000.00 0.00 0.00 0.00 0.00 16.50 78.00 0.00 1000.00"
            << ""
            << "";
        // Both nfelib files below hold the same invoice and share these strings, so the accents
        // have to come out the same from the ISO-8859-1 copy as from the other.
        const QString nfelibEmitter = QStringLiteral(
            "75335849000115|Teste Produtos Médicos Ltda - ME|Teste Produtos Médicos Ltda - ME|306412330||"
            "Avenida Manoel|1||Boa Vista|2611606|Recife|PE|50070123|1058|Brasil|0123456789");
        const QString nfelibRecipient = QStringLiteral(
            "37148260000119|MEDICOS, HOSP, IMP. E EXP. LTDA||803879214167||Av. Doutor Pedro|1|Sala 4|Ponta da Praia|"
            "3548500|Santos|SP|11025012|1058|Brasil|99999999");
        // The file name serves as the row name, so a failure tells which of the two encodings went
        // wrong.
        for (const char* file : { "nfelib_2618-nfe.xml", "iso88591_nfelib_2618-nfe.xml" }) {
            QTest::newRow(file) << file << 1 << "26180875335849000115550010000016871192213331"
                                << "4.00"
                                << "55/1/1687"
                                << "2018-08-16T16:28:18-03:00" << nfelibEmitter << nfelibRecipient
                                << "0.00 0.00 0.00 0.00 5780.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 5780.00"
                                << "001@2018-09-25=2890.00; 002@2018-11-04=2890.00"
                                << "- NCM:9021.10.10 - Alíquotas da COFINS e do PIS Reduzidas a Zero";
        }
        // The emitter's name is double-escaped in the file: "&amp;amp;" reads as "&amp;". Neither
        // address has cPais/xPais.
        QTest::newRow("enviNFe batch with two NF-e (first)")
            << "brnfe_enviNFe_2notas_signed.xml" << 2 << "42161266622465000192550010000000021201601015"
            << "3.10"
            << "55/1/2"
            << "2016-12-25T13:00:00-02:00"
            << "66622465000192|EMPRESA &amp; COMPANIA DE TESTE LTDA|EMPRESA &amp; COMPANIA DE TESTE|255422890||"
               "AV. GETULIO VARGAS - N|3425|D|CENTRO|4204202|CHAPECO|SC|89805000||BRASIL|4933163333"
            << "90742403050|NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL|||"
               "eduardo.lucas.mendes@greenbikeshop.com.br|RUA MARECHAL FLORIANO|969|LETRA E|PIRATINI|4300604|"
               "ALVORADA|RS|94838420||BRASIL|4920493900"
            << "0.00 0.00 0.00 0.00 1800.00 100.00 0.00 199.50 0.00 0.00 0.00 0.00 1700.50"
            << "DUP646498@2017-01-25=900.25; DUP646499@2017-02-25=900.25"
            << "Info ao Contribuinte";
    }
    void realFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, count);
        QFETCH(QString, chave);
        QFETCH(QString, versao);
        QFETCH(QString, ide);
        QFETCH(QString, dhEmi);
        QFETCH(QString, emitter);
        QFETCH(QString, recipient);
        QFETCH(QString, totals);
        QFETCH(QString, dups);
        QFETCH(QString, infCplStart);

        const QList<NfeDocument> docs = readNfeFile(dataFile(file));
        // A failed QCOMPARE returns from the slot, so first() below is not reached with an empty
        // list.
        QCOMPARE(docs.size(), count);
        // The reference points into docs, which has to stay alive and unchanged until the last
        // check.
        const NfeDocument& d = docs.first();
        QCOMPARE(d.chaveNFe, chave);
        QCOMPARE(d.versao, versao);
        QCOMPARE(QStringLiteral("%1/%2/%3").arg(d.mod).arg(d.serie).arg(d.nNF), ide);
        // The text form includes the offset, so the check covers the file's own offset as well as
        // the clock time: "-02:00" and "-03:00" differ even for the same instant.
        QCOMPARE(d.dhEmi.toString(Qt::ISODate), dhEmi);
        QCOMPARE(partyLine(d.emitter), emitter);
        QVERIFY(d.hasRecipient);
        QCOMPARE(partyLine(d.recipient), recipient);
        QCOMPARE(totalsLine(d.total), totals);
        QCOMPARE(duplicatasLine(d.duplicatas), dups);
        // Only as many characters as the row gives are compared, as the full text can be long. An
        // empty cell compares two empty strings.
        QCOMPARE(d.infCpl.left(infCplStart.size()), infCplStart);
        // readNfe returns one invoice. For the batch with two, this pins that it is the first,
        // since the expected key is that of the first.
        QCOMPARE(readNfe(dataFile(file)).chaveNFe, chave);
    }

    // A batch yields its invoices in file order; the second one has its own key and number.
    void batchOrder()
    {
        const QList<NfeDocument> docs = readNfeFile(dataFile(QStringLiteral("brnfe_enviNFe_2notas_signed.xml")));
        QCOMPARE(docs.size(), 2);
        // The two numbers differ, so swapped invoices or the same one read twice would show here.
        QCOMPARE(docs[0].nNF, 2);
        QCOMPARE(docs[1].nNF, 50);
        // The key repeats the invoice's data, which ties it to the number above: after 42, 1612,
        // the CNPJ 66622465000192, model 55 and series 001 come the nine digits 000000050, the nNF
        // of the second invoice.
        QCOMPARE(docs[1].chaveNFe, QStringLiteral("42161266622465000192550010000000501201601012"));
        QCOMPARE(docs[1].duplicatas.size(), 2);
    }

    // Small invoices built here: the unusual shapes real files show.
    void unusualShapes()
    {
        // Id holding the key alone, no dest (NFC-e), decimals without cents.
        const NfeDocument nfce = readNfe(minimalNfe("35200159594315000157550010000000012062777161",
            "<ide><mod>65</mod><serie>2</serie><nNF>7</nNF><dhEmi>2020-01-01T12:00:00+01:00</dhEmi></ide>"
            "<emit><CPF>12345678909</CPF><xNome> Produtor </xNome><enderEmit><xLgr>Sitio</xLgr></enderEmit></emit>"
            "<total><ICMSTot><vNF>0</vNF></ICMSTot></total>"
            "<cobr><dup><nDup>1</nDup><dVenc>2020-02-01</dVenc><vDup>14</vDup></dup></cobr>"));
        // The Id has no "NFe" prefix here and gives the same 44 characters a prefixed one would.
        QCOMPARE(nfce.chaveNFe, QStringLiteral("35200159594315000157550010000000012062777161"));
        // The key carries 55 in the place of the model while <mod> says 65. The value comes from
        // the element, and the difference between the two does not refuse the invoice.
        QCOMPARE(nfce.mod, 65);
        // Date and time are those written in the file, at its offset of +01:00. A conversion to
        // UTC would give 11:00 below.
        QCOMPARE(nfce.dhEmi.date(), QDate(2020, 1, 1));
        QCOMPARE(nfce.dhEmi.time(), QTime(12, 0));
        // With no CNPJ in <emit>, document() falls back to the CPF.
        QCOMPARE(nfce.emitter.document(), QStringLiteral("12345678909"));
        QCOMPARE(nfce.emitter.CPF, QStringLiteral("12345678909"));
        // The file has " Produtor "; the outer spaces are removed.
        QCOMPARE(nfce.emitter.xNome, QStringLiteral("Produtor"));
        // A missing <dest> is not an error. The flag tells it from a recipient with empty fields,
        // and the recipient can still be read: its document is empty and its country has the
        // default "BRASIL". The same default explains the batch row of realFiles_data, where cPais
        // is empty but xPais is not.
        QVERIFY(!nfce.hasRecipient);
        QCOMPARE(nfce.recipient.document(), QString());
        QCOMPARE(nfce.recipient.address.xPais, QStringLiteral("BRASIL"));
        QCOMPARE(nfce.total.vNF, 0.0);
        // The amount was written as "14", without a decimal point.
        QCOMPARE(duplicatasLine(nfce.duplicatas), QStringLiteral("1@2020-02-01=14.00"));

        // Prefixed namespace, the key with letters (alphanumeric CNPJ), a signature that is skipped.
        const NfeDocument prefixed = readNfe(QByteArray(
            "<n:nfeProc xmlns:n=\"http://www.portalfiscal.inf.br/nfe\"><n:NFe><n:infNFe versao=\"4.00\" "
            "Id=\"NFe3525061XT9CDVWJ00017255001000000001100000001\"><n:ide><n:nNF>1</n:nNF>"
            "<n:dhEmi>2025-06-01T08:00:00-03:00</n:dhEmi></n:ide>"
            "<n:emit><n:CNPJ>XT9CDVWJ000172</n:CNPJ><n:xNome>A</n:xNome></n:emit>"
            "<n:total><n:ICMSTot><n:vNF>10.50</n:vNF></n:ICMSTot></n:total></n:infNFe>"
            "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><nNF>99</nNF></Signature></n:NFe></n:nfeProc>"));
        // The key is kept with its letters; a check for digits alone would refuse it. The "NFe" in
        // front is dropped.
        QCOMPARE(prefixed.chaveNFe, QStringLiteral("3525061XT9CDVWJ00017255001000000001100000001"));
        // The <nNF>99 inside the signature belongs to another namespace and does not replace the
        // invoice's own 1. This invoice has no mod or serie, so neither is required for reading.
        QCOMPARE(prefixed.nNF, 1);
        QCOMPARE(prefixed.total.vNF, 10.5);
    }

    // The values the layout allows in forms a strict reading could get wrong.
    void acceptedValues_data()
    {
        // Each row states all three results although most edits touch one of them, so an edit that
        // disturbs a neighbouring value shows up as well.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("dhEmi");
        QTest::addColumn<QString>("vNF");
        QTest::addColumn<QString>("dVenc");

        // The empty list makes no edit. When this row fails, the trouble lies in the base invoice
        // and not in the edit of another row.
        QTest::newRow("as written") << nfeWith({}) << "2024-05-10T14:30:00-03:00"
                                    << "80.00"
                                    << "2024-06-10";
        QTest::newRow("amount without decimals") << nfeWith("<vNF>80.00", "<vNF>80") << "2024-05-10T14:30:00-03:00"
                                                 << "80.00"
                                                 << "2024-06-10";
        // One decimal counts as tenths: "80.5" is 80.50, not 80.05.
        QTest::newRow("amount with one decimal") << nfeWith("<vNF>80.00", "<vNF>80.5") << "2024-05-10T14:30:00-03:00"
                                                 << "80.50"
                                                 << "2024-06-10";
        // Thirteen integer digits and two decimals make fifteen significant digits, which a double
        // still gives back exactly. One more integer digit is refused, as refused_data shows.
        QTest::newRow("13 integer digits")
            << nfeWith("<vNF>80.00", "<vNF>1234567890123.45") << "2024-05-10T14:30:00-03:00"
            << "1234567890123.45"
            << "2024-06-10";
        // Line breaks and indentation around the amount are dropped before its form is checked; a
        // space between the digits is refused in refused_data.
        QTest::newRow("pretty-printed value")
            << nfeWith("<vNF>80.00", "<vNF>\r\n    80.00\r\n  ") << "2024-05-10T14:30:00-03:00"
            << "80.00"
            << "2024-06-10";
        // The parser delivers "80" and ".00" as two texts with the comment between them. Reading
        // just the first would also give 80.00 here, while reading just the last would give a form
        // that is refused.
        QTest::newRow("value split by a comment")
            << nfeWith("<vNF>80.00", "<vNF>80<!-- centavos -->.00") << "2024-05-10T14:30:00-03:00"
            << "80.00"
            << "2024-06-10";
        // The offset is kept with its minutes and the time is not converted to UTC.
        QTest::newRow("offset east with minutes")
            << nfeWith("14:30:00-03:00", "14:30:00+05:30") << "2024-05-10T14:30:00+05:30"
            << "80.00"
            << "2024-06-10";
        // A zero offset comes back as UTC, so the text ends in "Z" even with a minus sign in the
        // file.
        QTest::newRow("offset -00:00") << nfeWith("14:30:00-03:00", "14:30:00-00:00") << "2024-05-10T14:30:00Z"
                                       << "80.00"
                                       << "2024-06-10";
        // 2024 is a leap year; the same day in 2023 is refused in refused_data. The due date lies
        // before the issue date of 2024-05-10, and the reader accepts that order.
        QTest::newRow("leap day") << nfeWith("2024-06-10", "2024-02-29") << "2024-05-10T14:30:00-03:00"
                                  << "80.00"
                                  << "2024-02-29";
        // Only <infNFe> changes to 3.00 while <nfeProc> keeps 4.00, so the version that counts is
        // the one on <infNFe>. The time without offset is taken as UTC here; the same text under
        // 4.00 is refused.
        QTest::newRow("3.00 dhEmi without offset")
            << nfeWith({ { "<infNFe versao=\"4.00\"", "<infNFe versao=\"3.00\"" }, { "14:30:00-03:00", "14:30:00" } })
            << "2024-05-10T14:30:00Z"
            << "80.00"
            << "2024-06-10";
        // Here too the version and the date element change together: under 2.00 the date comes
        // from dEmi and gets midnight UTC as its time.
        QTest::newRow("2.00 dEmi") << nfeWith({ { "<infNFe versao=\"4.00\"", "<infNFe versao=\"2.00\"" },
            { "<dhEmi>2024-05-10T14:30:00-03:00</dhEmi>", "<dEmi>2009-12-31</dEmi>" } })
                                   << "2009-12-31T00:00:00Z"
                                   << "80.00"
                                   << "2024-06-10";
    }
    void acceptedValues()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, dhEmi);
        QFETCH(QString, vNF);
        QFETCH(QString, dVenc);
        // A null array means that an edit did not find its text in kValidNfe.
        QVERIFY(!xml.isNull());
        const NfeDocument d = readNfe(xml);
        QCOMPARE(d.dhEmi.toString(Qt::ISODate), dhEmi);
        QCOMPARE(money(d.total.vNF), vNF);
        // value(0) gives an empty duplicata when the list has none, so the comparison fails with a
        // message where first() would be invalid.
        QCOMPARE(d.duplicatas.value(0).dVenc.toString(Qt::ISODate), dVenc);
    }

    // The same invoice in every encoding an NF-e file is found in.
    void encodings_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("xNome");

        // These characters all exist in ISO-8859-1. The en dash of the next string does not, so
        // that row uses this name and the others use the one with the dash.
        const QString latin = QStringLiteral("AÇÚCAR JOSÉ");
        const QString dash = QStringLiteral("AÇÚCAR – JOSÉ");
        // Returns the invoice as text, not yet encoded. The first argument is the whole
        // encoding="..." attribute, so that the declaration agrees with the encoding each row then
        // applies. The name goes in through the "@" after the bytes have become a QString, which
        // keeps its accents out of the byte edits.
        auto withName = [](const char* encoding, const QString& name) {
            return QString::fromUtf8(nfeWith({ { "encoding=\"UTF-8\"", encoding }, { "<xNome>KRON", "<xNome>@" } }))
                .replace(u'@', name);
        };
        QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBF" + withName("encoding=\"UTF-8\"", dash).toUtf8() << dash;
        QTest::newRow("ISO-8859-1") << withName("encoding=\"ISO-8859-1\"", latin).toLatin1() << latin;
        // toLatin1() cannot represent the en dash, so the name keeps an "@" in its place; the next
        // statement swaps it for 0x96, the dash in windows-1252. Read as ISO-8859-1, that byte
        // would be a control character and the comparison would fail.
        QByteArray cp1252 = withName("encoding=\"windows-1252\"", QStringLiteral("AÇÚCAR @ JOSÉ")).toLatin1();
        QTest::newRow("windows-1252") << cp1252.replace('@', '\x96') << dash;
        // Both rows declare just "UTF-16", so the reader has only the byte-order mark to tell the
        // two byte orders apart.
        for (auto encoding : { QStringConverter::Utf16LE, QStringConverter::Utf16BE }) {
            QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
            // The QByteArray type matters: it forces the lazy result of encode() to be computed
            // while the temporary string exists.
            const QByteArray utf16 = encoder.encode(withName("encoding=\"UTF-16\"", dash));
            QTest::newRow(encoding == QStringConverter::Utf16LE ? "UTF-16LE" : "UTF-16BE") << utf16 << dash;
        }
    }
    void encodings()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, xNome);
        QCOMPARE(readNfe(xml).emitter.xNome, xNome);
        // The kind is found from the raw bytes as well, so nfeFileKind has to cope with the same
        // encodings as the reader.
        QCOMPARE(nfeFileKind(xml), NfeFileKind::Invoices);
    }

    // Each row gives bytes that have to be refused and a piece of the expected message. Where the
    // message varies or goes on, the row holds only its stable part, such as the text up to the
    // column number.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message");

        // What is not an NF-e at all.
        QTest::newRow("HTTP error page") << fileData(QStringLiteral("nfephp_forbidden.xml"))
                                         << "O arquivo não é um XML (começa com \"HTTP/1.1 403";
        // The quoted beginning is cleaned for display: the line break becomes a space and the
        // bytes that are not printable are left out, so the two lines read "%PDF-1.4 %".
        QTest::newRow("PDF") << QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n")
                             << "O arquivo não é um XML (começa com \"%PDF-1.4 %\").";
        // The length is explicit because the data has zero bytes inside, where a C string would
        // end. Of the 21 bytes only "PNG" and "IHDR" are shown, and the line breaks and control
        // bytes between them shrink to one space.
        QTest::newRow("PNG: printable characters only")
            << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\x08\x06", 21)
            << "O arquivo não é um XML (começa com \"PNG IHDR\").";
        // No printable character is left to quote, so the message says that the file is binary
        // instead of showing an empty quotation.
        QTest::newRow("gzip: nothing printable")
            << QByteArray("\x1F\x8B\x08\0\0\0\0\0\0\x03\xED\xBD", 12) << "O arquivo não é um XML (é um arquivo binário).";
        // The document type is decided by the root element; NF-e elements or references further
        // inside do not make it an invoice.
        QTest::newRow("CT-e with NF-e references") << fileData(QStringLiteral("speda_cte_hom_com_prot.xml"))
                                                   << "O arquivo contém um CT-e (<cteProc>), não uma NF-e.";
        QTest::newRow("cancellation event") << fileData(QStringLiteral("brnfe_procEventoNFe_cancel.xml"))
                                            << "O arquivo contém um evento de NF-e (<procEventoNFe>), não uma NF-e.";
        // The elements below <NFe> inherit the foreign namespace as well. The wrapper is still the
        // right one, but no invoice is found in it, so the message names the root.
        QTest::newRow("NFe of another namespace") << nfeWith("<NFe>", "<NFe xmlns=\"http://example.com/nfe\">")
                                                  << "O arquivo não contém uma NF-e (o documento é <nfeProc>).";
        // This is the one null array the slot lets through, recognised by its message.
        QTest::newRow("empty") << QByteArray() << "O arquivo está vazio.";
        QTest::newRow("blank") << QByteArray(" \r\n\t") << "O arquivo está vazio.";
        // The mark is three bytes long, yet a file with only the mark and white space counts as
        // empty.
        QTest::newRow("byte-order mark only") << QByteArray("\xEF\xBB\xBF\n") << "O arquivo está vazio.";
        // Several elements are open at the cut; the message names the outermost one, not the
        // innermost.
        QTest::newRow("truncated in a tag") << QByteArray(kValidNfe).left(300)
                                            << "O arquivo está incompleto: o XML termina antes de fechar o elemento "
                                               "<nfeProc>.";
        // The 6 is the length of "</ide>", so the cut falls between two tags. No tag is
        // half-written and the file is still recognised as incomplete.
        QTest::newRow("truncated after a tag")
            << QByteArray(kValidNfe).left(QByteArray(kValidNfe).indexOf("</ide>") + 6)
            << "O arquivo está incompleto: o XML termina antes de fechar o elemento <nfeProc>.";
        // The text stops before the column number, so the row does not depend on the exact place
        // the parser reports.
        QTest::newRow("mismatched tags") << nfeWith("<xNome>KRON</xNome>", "<xNome>KRON</xFant>")
                                         << "O arquivo não é um XML válido (linha 1, coluna ";
        // The second copy loses its XML declaration. With it, the parser could complain about a
        // declaration in the wrong place before it got to the second root.
        QTest::newRow("two documents in one") << QByteArray(kValidNfe).append(nfeWith("<?xml version=\"1.0\" "
                                                                                      "encoding=\"UTF-8\"?>",
            "")) << "tem mais de um elemento raiz";
        // The entity b stands for ten times a, that is 10 x 10 = 100 characters. The expected
        // message names the DOCTYPE declaration, so the refusal does not depend on how far the
        // entities would grow.
        QTest::newRow("internal entities") << QByteArray(
            "<?xml version=\"1.0\"?><!DOCTYPE NFe [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
            "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><NFe><infNFe Id=\"NFe1\"><ide><natOp>&b;</natOp>"
            "</ide></infNFe></NFe>") << "declaração DOCTYPE";
        // The entity points to a local file. As above, the declaration itself is the reason for
        // refusal, whatever it refers to.
        QTest::newRow("external entity") << QByteArray(
            "<!DOCTYPE NFe [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
            "<NFe><infNFe Id=\"NFe1\"><infAdic><infCpl>&x;</infCpl></infAdic></infNFe></NFe>")
                                         << "declaração DOCTYPE";
        // Four zero bytes after a complete invoice get their own message, different from that of a
        // zero byte with more content behind it, as in the next row.
        QTest::newRow("trailing NUL bytes") << QByteArray(kValidNfe).append(QByteArray(4, '\0'))
                                            << "O arquivo termina com bytes nulos (NUL) depois da linha 1";
        // The single quotes choose the append for one character; a string "\0" would be empty and
        // add nothing.
        QTest::newRow("NUL followed by more markup")
            << QByteArray(kValidNfe).append('\0').append("<nfeProc/>") << "O arquivo tem um byte nulo (NUL) na linha 1";
        // The edit takes C strings, which end at a zero byte, so "@" goes in first and is replaced
        // afterwards.
        QTest::newRow("NUL inside a text") << nfeWith("<xNome>KRON", "<xNome>KR@ON").replace('@', '\0')
                                           << "O arquivo tem um byte nulo (NUL) na linha 1, coluna ";
        // The four bytes are the units 004B and 0000. In UTF-16 each ASCII letter has a zero byte
        // too, so the check has to look at whole characters and not at single bytes.
        QTest::newRow("NUL in UTF-16") << utf16NfeNamed(QByteArray("K\0\0\0", 4))
                                       << "O arquivo tem um byte nulo (NUL) na linha 1, coluna ";
        QTest::newRow("text after the root") << QByteArray(kValidNfe).append("\nassinado")
                                             << "há texto depois do fim do elemento <nfeProc> (linha 2, coluna 1)";
        // The text is still reported although a comment, not the end of the file, follows it.
        QTest::newRow("text after the root, then a comment")
            << QByteArray(kValidNfe).append("fim<!-- gerado -->\n") << "há texto depois do fim do elemento <nfeProc>";
        QTest::newRow("end tag of another element after the root")
            << QByteArray(kValidNfe).append("</NFe>") << "O arquivo não é um XML válido";
        // The version appears twice with different values, 4.00 and 3.10; the file is refused
        // instead of one of them being picked.
        QTest::newRow("attribute twice") << nfeWith("<infNFe versao=\"4.00\"", "<infNFe versao=\"4.00\" versao=\"3.10\"")
                                         << "o elemento <infNFe> tem o atributo versao mais de uma vez.";
        // The bytes are the units 004B and D800. D800 is the first half of a surrogate pair, and
        // the "<" of the closing tag follows where the second half belongs.
        QTest::newRow("UTF-16 lone surrogate") << utf16NfeNamed(QByteArray("K\0\x00\xD8", 4))
                                               << "O arquivo está em UTF-16 mas tem caracteres inválidos";
        // C3 starts a two-byte character and needs a byte from 80 to BF after it; 28 is a plain
        // "(".
        QTest::newRow("invalid UTF-8") << nfeWith("<xNome>KRON", "<xNome>KR\xC3\x28N")
                                       << "O arquivo tem um caractere que não é UTF-8 válido na linha 1";
        QTest::newRow("unknown encoding") << nfeWith("encoding=\"UTF-8\"", "encoding=\"EBCDIC-US\"")
                                          << "O arquivo declara a codificação \"EBCDIC-US\", que não é aceita";

        // Required groups and elements.
        QTest::newRow("NFe without infNFe") << QByteArray("<nfeProc><NFe><Signature/></NFe></nfeProc>")
                                            << "A 1ª NF-e do arquivo não tem o grupo <infNFe>.";
        // Until the number is read, a message names the invoice by its place in the file ("A 1ª
        // NF-e do arquivo"). Once nNF is known, the messages below say "A NF-e 4711".
        QTest::newRow("no ide") << nfeWith("<ide><mod>55</mod><serie>1</serie><nNF>4711</nNF>"
                                           "<dhEmi>2024-05-10T14:30:00-03:00</dhEmi></ide>",
            "") << "A 1ª NF-e do arquivo não tem o grupo <ide>.";
        QTest::newRow("no nNF") << nfeWith("<nNF>4711</nNF>", "")
                                << "A 1ª NF-e do arquivo não tem o número da nota (nNF).";
        // An element with no content counts as missing, so it gets the message of the row above
        // and not the one for an invalid number.
        QTest::newRow("empty nNF") << nfeWith("<nNF>4711</nNF>", "<nNF/>")
                                   << "A 1ª NF-e do arquivo não tem o número da nota (nNF).";
        QTest::newRow("no issue date") << nfeWith("<dhEmi>2024-05-10T14:30:00-03:00</dhEmi>", "")
                                       << "A NF-e 4711 não tem a data de emissão (dhEmi ou dEmi).";
        QTest::newRow("no emit") << nfeWith("<emit><CNPJ>60891033000109</CNPJ><xNome>KRON</xNome></emit>", "")
                                 << "A NF-e 4711 não tem o grupo <emit>.";
        QTest::newRow("emitter without CNPJ or CPF")
            << nfeWith("<CNPJ>60891033000109</CNPJ>", "") << "A NF-e 4711 não tem o CNPJ nem o CPF do emitente";
        // The name is trimmed before the check, so a single space is as good as no name.
        QTest::newRow("emitter without name")
            << nfeWith("<xNome>KRON</xNome>", "<xNome> </xNome>") << "A NF-e 4711 não tem o nome do emitente (xNome";
        QTest::newRow("no total") << nfeWith(
            "<total><ICMSTot><vBC>0.00</vBC><vProd>80.00</vProd><vNF>80.00</vNF></ICMSTot></total>", "")
                                  << "A NF-e 4711 não tem o grupo <total>.";
        QTest::newRow("total without ICMSTot")
            << nfeWith("<ICMSTot><vBC>0.00</vBC><vProd>80.00</vProd><vNF>80.00</vNF></ICMSTot>", "")
            << "A NF-e 4711 não tem o grupo <ICMSTot> em <total>.";
        QTest::newRow("no vNF") << nfeWith("<vNF>80.00</vNF>", "") << "A NF-e 4711 não tem o valor total da nota (vNF";
        QTest::newRow("dup without dVenc")
            << nfeWith("<dVenc>2024-06-10</dVenc>", "") << "A duplicata 001 da NF-e 4711 não tem vencimento (dVenc).";
        QTest::newRow("dup with empty dVenc") << nfeWith("<dVenc>2024-06-10</dVenc>", "<dVenc></dVenc>")
                                              << "A duplicata 001 da NF-e 4711 não tem vencimento (dVenc).";
        QTest::newRow("dup without vDup")
            << nfeWith("<vDup>80.00</vDup>", "") << "A duplicata 001 da NF-e 4711 não tem valor (vDup).";
        // The second <dup> has no nDup, so the message falls back on its position, "A 2ª
        // duplicata". The first one is complete and does not raise an error.
        QTest::newRow("second dup, unnumbered, without vDup")
            << nfeWith("</dup></cobr>", "</dup><dup><dVenc>2024-07-10</dVenc></dup></cobr>")
            << "A 2ª duplicata da NF-e 4711 não tem valor (vDup).";
        // The edit takes the space before Id with it, which leaves a well-formed start tag without
        // the attribute.
        QTest::newRow("no Id") << nfeWith(" Id=\"NFe35240560891033000109550010000047111000047110\"", "")
                               << "A NF-e 4711 não tem a chave de acesso (atributo Id de <infNFe>).";
        // The prefix is there but only 25 digits follow it, which stop after the series, where a
        // full key has 44.
        QTest::newRow("key of the wrong length") << nfeWith("\"NFe35240560891033000109550010000047111000047110\"",
            "\"NFe3513126089103300010955001\"") << "A NF-e 4711 tem uma chave de acesso inválida no atributo Id";

        // Numbers, amounts and dates out of the layout's form.
        const struct
        {
            // One edit of kValidNfe per entry: `name` labels the row, `from` becomes `to`, and
            // `message` is a part of the expected text. The "<" that ends many of the pairs
            // includes the start of the closing tag, so the whole value is replaced and not just
            // its beginning.
            const char* name;
            const char* from;
            const char* to;
            const char* message;
        } values[] = {
            { "nNF placeholder", "<nNF>4711<", "<nNF>string<",
                "A 1ª NF-e do arquivo tem um número inválido em nNF: \"string\"." },
            { "nNF zero", "<nNF>4711<", "<nNF>0<", "tem um número inválido em nNF: \"0\"" },
            { "nNF negative", "<nNF>4711<", "<nNF>-4711<", "tem um número inválido em nNF: \"-4711\"" },
            { "nNF of ten digits", "<nNF>4711<", "<nNF>1234567890<", "tem um número inválido em nNF" },
            { "serie with a letter", "<serie>1<", "<serie>1A<",
                "A NF-e 4711 tem um número inválido em serie: \"1A\"." },
            { "vNF nan", "<vNF>80.00<", "<vNF>nan<", "A NF-e 4711 tem um valor inválido em vNF: \"nan\"" },
            { "vNF inf", "<vNF>80.00<", "<vNF>inf<", "valor inválido em vNF: \"inf\"" },
            { "vNF exponent", "<vNF>80.00<", "<vNF>1e3<", "valor inválido em vNF: \"1e3\"" },
            { "vNF negative", "<vNF>80.00<", "<vNF>-5.00<", "valor inválido em vNF: \"-5.00\"" },
            { "vNF plus sign", "<vNF>80.00<", "<vNF>+5.00<", "valor inválido em vNF: \"+5.00\"" },
            { "vNF comma", "<vNF>80.00<", "<vNF>1,50<", "valor inválido em vNF: \"1,50\"" },
            { "vNF thousands point", "<vNF>80.00<", "<vNF>1.234,50<", "valor inválido em vNF" },
            { "vNF empty", "<vNF>80.00<", "<vNF><", "valor inválido em vNF: \"\"" },
            { "vNF three decimals", "<vNF>80.00<", "<vNF>80.001<", "valor inválido em vNF: \"80.001\"" },
            { "vNF point without decimals", "<vNF>80.00<", "<vNF>80.<", "valor inválido em vNF: \"80.\"" },
            { "vNF without integer part", "<vNF>80.00<", "<vNF>.50<", "valor inválido em vNF: \".50\"" },
            { "vNF of 14 integer digits", "<vNF>80.00<", "<vNF>12345678901234.00<", "valor inválido em vNF" },
            { "vBC with a space inside", "<vBC>0.00<", "<vBC>1 000.00<", "A NF-e 4711 tem um valor inválido em vBC" },
            { "vDup comma", "<vDup>80.00<", "<vDup>80,00<",
                "A duplicata 001 da NF-e 4711 tem um valor inválido em vDup: \"80,00\"" },
            { "dhEmi trailing text", "14:30:00-03:00<", "14:30:00-03:00x<",
                "A NF-e 4711 tem uma data e hora inválidas em dhEmi: \"2024-05-10T14:30:00-03:00x\"" },
            { "dhEmi hour 24", "T14:30:00", "T24:00:00", "data e hora inválidas em dhEmi" },
            { "dhEmi minute 60", "T14:30:00", "T14:60:00", "data e hora inválidas em dhEmi" },
            { "dhEmi month 13", "<dhEmi>2024-05-10", "<dhEmi>2024-13-10", "data e hora inválidas em dhEmi" },
            { "dhEmi February 30", "<dhEmi>2024-05-10", "<dhEmi>2024-02-30", "data e hora inválidas em dhEmi" },
            { "dhEmi without offset in 4.00", "14:30:00-03:00<", "14:30:00<", "data e hora inválidas em dhEmi" },
            { "dhEmi in UTC letter", "14:30:00-03:00<", "14:30:00Z<", "data e hora inválidas em dhEmi" },
            { "dhEmi with fractions", "14:30:00-03:00<", "14:30:00.000-03:00<", "data e hora inválidas em dhEmi" },
            { "dhEmi offset without colon", "14:30:00-03:00<", "14:30:00-0300<", "data e hora inválidas em dhEmi" },
            { "dhEmi offset beyond 14 hours", "14:30:00-03:00<", "14:30:00+15:00<", "data e hora inválidas em dhEmi" },
            { "dhEmi date only", "<dhEmi>2024-05-10T14:30:00-03:00<", "<dhEmi>2024-05-10<",
                "data e hora inválidas em dhEmi" },
            { "dVenc Brazilian form", "<dVenc>2024-06-10<", "<dVenc>10/06/2024<",
                "A duplicata 001 da NF-e 4711 tem uma data inválida em dVenc: \"10/06/2024\"" },
            { "dVenc with a time", "<dVenc>2024-06-10<", "<dVenc>2024-06-10T00:00:00<", "data inválida em dVenc" },
            { "dVenc without leading zero", "<dVenc>2024-06-10<", "<dVenc>2024-6-10<", "data inválida em dVenc" },
            { "dVenc February 29 of a common year", "<dVenc>2024-06-10<", "<dVenc>2023-02-29<",
                "data inválida em dVenc" },
        };
        // `from` has to occur in kValidNfe, or the array is null and refused() fails the row.
        // Together with the accepted cases the entries mark the limits: nine digits pass for nNF
        // (999999999 in samples_data) and ten do not; thirteen integer digits pass for vNF and
        // fourteen do not.
        for (const auto& v : values)
            QTest::newRow(v.name) << nfeWith(v.from, v.to) << QString::fromUtf8(v.message);
        // This case stands outside the table because it needs two edits: dEmi goes with version
        // 2.00. The message speaks of a date alone, where the one for dhEmi speaks of date and
        // time.
        QTest::newRow("dEmi month 13") << nfeWith({ { "<infNFe versao=\"4.00\"", "<infNFe versao=\"2.00\"" },
            { "<dhEmi>2024-05-10T14:30:00-03:00</dhEmi>", "<dEmi>2009-13-01</dEmi>" } })
                                       << "A NF-e 4711 tem uma data inválida em dEmi: \"2009-13-01\"";
    }
    void refused()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        // Any other null array comes from an edit that did not apply or a data file that could not
        // be read, and the row would then test the wrong thing.
        QVERIFY(!xml.isNull() || message == QStringLiteral("O arquivo está vazio."));
        const QString error = errorOf([&] { readNfeDocuments(xml); });
        // The second argument prints the message that was received, or "(no error)" when the bytes
        // were accepted.
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // The layout's limits read at the limit and refuse one over it, naming the limit.
    void layoutLimits_data()
    {
        // The number of documents matters only in rows with an empty message; the others put 0
        // there.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("documents");
        QTest::addColumn<QString>("message"); // empty: read
        QTest::newRow("120 duplicatas") << nfeOfSize(120, 0) << 1 << QString();
        QTest::newRow("121 duplicatas") << nfeOfSize(121, 0) << 0
                                        << "A NF-e 4711 tem mais de 120 duplicatas (<dup> em <cobr>), o limite do leiaute";
        // Each <dup> has 70 bytes, so this file has about 7 MB and stays below the 20 MB limit for
        // files. The refusal can thus only come from the count, and the message is the same as for
        // 121.
        QTest::newRow("100002 duplicatas") << nfeOfSize(100002, 0) << 0 << "tem mais de 120 duplicatas";
        // Each of the invoices has one duplicata, so only the size of the batch is at its limit
        // here.
        QTest::newRow("batch of 50") << nfeOfSize(1, 50) << 50 << QString();
        QTest::newRow("batch of 51") << nfeOfSize(1, 51) << 0
                                     << "O arquivo tem mais de 50 NF-e, o limite do leiaute para um lote (<enviNFe>)";
    }
    void layoutLimits()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, documents);
        QFETCH(QString, message);
        // An empty message marks the rows that have to be read without an error.
        if (message.isEmpty()) {
            const QList<NfeDocument> read = readNfeDocuments(xml);
            QCOMPARE(read.size(), documents);
            QVERIFY(read.first().duplicatas.size() <= kNfeMaxDuplicatas);
        } else {
            const QString error = errorOf([&] { readNfeDocuments(xml); });
            QVERIFY2(error.contains(message), qPrintable(error));
        }
    }

    // A text is every text and CDATA piece of its element joined, white space between them kept.
    void textPieces_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("xNome");
        // Replaces the whole element, so each row writes its own <xNome> tags and controls every
        // piece between them.
        const auto named = [](const char* name) { return nfeWith("<xNome>KRON</xNome>", name); };
        // The pieces are "A & B", " " and "LTDA". Dropping the middle one as mere white space
        // would give "A & BLTDA".
        QTest::newRow("CDATA, space, comment, text")
            << named("<xNome><![CDATA[A & B]]> <!-- razão -->LTDA</xNome>") << "A & B LTDA";
        // The space now belongs to the last piece. Trimming each piece before joining them would
        // lose it.
        QTest::newRow("CDATA, comment, space and text")
            << named("<xNome><![CDATA[A & B]]><!-- razão --> LTDA</xNome>") << "A & B LTDA";
        QTest::newRow("two CDATA sections with a space between")
            << named("<xNome><![CDATA[A]]> <![CDATA[B]]></xNome>") << "A B";
        // The pieces "A " and " B" join to two spaces, so runs of spaces inside a value are not
        // reduced to one.
        QTest::newRow("processing instruction inside") << named("<xNome>A <?pi x?> B</xNome>") << "A  B";
        // The line breaks and indentation around the CDATA section are at the ends of the joined
        // text, where trimming removes them.
        QTest::newRow("pretty-printed CDATA") << named("<xNome>\n  <![CDATA[KRON]]>\n</xNome>") << "KRON";
    }
    void textPieces()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, xNome);
        QVERIFY(!xml.isNull());
        QCOMPARE(readNfe(xml).emitter.xNome, xNome);
    }

    // A path that does not exist has to raise an Error; an empty list would look like a file
    // without invoices.
    void missingFile() { QVERIFY_THROWS_EXCEPTION(Error, readNfeFile(QStringLiteral("/nonexistent/nota.xml"))); }

    // A file is refused by its size before it is read: the limit itself still reads.
    void sizeLimit_data()
    {
        // The column type has to match the type of the streamed values, so it is qint64 and not
        // int.
        QTest::addColumn<qint64>("size");
        QTest::newRow("at the limit") << kNfeMaxFileSize;
        QTest::newRow("one byte over") << kNfeMaxFileSize + 1;
    }
    void sizeLimit()
    {
        QFETCH(qint64, size);
        // The directory and its file are removed when this object goes out of scope, also when a
        // check returns early.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("grande.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray nfe(kValidNfe);
        QCOMPARE(file.write(nfe), nfe.size());
        // Spaces after the root element are legal XML, so the invoice can be padded to the exact
        // byte count and still be valid at the limit.
        QCOMPARE(file.write(QByteArray(size - nfe.size(), ' ')), size - nfe.size());
        // Closing writes out the buffered bytes. Without it the reader could see a file shorter
        // than `size`.
        file.close();
        if (size <= kNfeMaxFileSize) {
            QCOMPARE(readNfeFile(path).first().nNF, 4711);
        } else {
            const QString error = errorOf([&] { readNfeFile(path); });
            // 20 MB is 20 x 1024 x 1024 = 20.971.520 bytes, and the file has one more. The message
            // shows both numbers with points between the thousands, and the path as it was passed
            // in.
            QVERIFY2(error.startsWith(
                         QStringLiteral("O arquivo %1 tem 20.971.521 bytes, mais que o limite de 20 MB (20.971.520 bytes)")
                             .arg(path)),
                qPrintable(error));
        }
    }

    // Every file of the sample set: the invoices read with the values an independent reading of the
    // XML gives; the files that hold no invoice are told apart and refused for what they are.
    void samples_data()
    {
        // For a file with several invoices, `documents` is their count, while nNF, vNF, dups and
        // cancelled belong to the first one.
        QTest::addColumn<QString>("file");
        QTest::addColumn<NfeFileKind>("kind");
        QTest::addColumn<int>("documents");
        QTest::addColumn<int>("nNF");
        QTest::addColumn<QString>("vNF");
        QTest::addColumn<int>("dups");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("refusal");

        // Adds a file that reads as an invoice: the kind is fixed and the empty refusal sends
        // samples() down the reading path.
        auto sample = [](const char* file, int documents, int nNF, const char* vNF, int dups, bool cancelled) {
            QTest::newRow(file) << QString::fromUtf8(file) << NfeFileKind::Invoices << documents << nNF
                                << QString::fromUtf8(vNF) << dups << cancelled << QString();
        };
        // Adds a file that readNfeFile has to refuse. The zeros and the empty vNF only fill the
        // columns, as samples() returns before it looks at them. The kind is passed separately
        // because a file can be recognised as an invoice and still be refused.
        auto refused = [](const char* file, NfeFileKind kind, const char* refusal) {
            QTest::newRow(file) << QString::fromUtf8(file) << kind << 0 << 0 << QString() << 0 << false
                                << QString::fromUtf8(refusal);
        };
        sample("bfr_danfe_cnpj_alfanumerico.xml", 1, 2, "1950.00", 0, false);
        sample("bfr_nfe_mei.xml", 1, 46, "3267.60", 0, false);
        sample("bfr_nfe_overload.xml", 1, 2, "58500.00", 1, false);
        sample("bfr_nfe_semicolon_line_break.xml", 1, 2, "10190.00", 2, false);
        sample("brdanfe_nfe_with_ns.xml", 1, 13415, "110635.20", 1, false);
        sample("brdanfe_nfe_without_ns.xml", 1, 12118, "10118.70", 0, false);
        sample("brdanfe_v2.00_nfe_simples_nacional.xml", 1, 1, "200.00", 5, false);
        sample("brdanfe_with_three_pages.xml", 1, 1, "76.67", 3, false);
        sample("brnfe_enviNFe_2notas_signed.xml", 2, 2, "1700.50", 2, false);
        refused("brnfe_procEventoNFe_cancel.xml", NfeFileKind::Events, "contém um evento de NF-e (<procEventoNFe>)");
        sample("brnfe_v3_10_cancelada.xml", 1, 18, "1700.50", 0, true); // retEnvEvento 110111 appended
        sample("brnfe_v3_10_completa.xml", 1, 18, "1700.50", 2, false);
        sample("brnfe_v3_10_without_proc.xml", 1, 60973, "203.51", 0, false);
        sample("danfesharp_v1.10_v1.xml", 1, 748671546, "832.00", 0, false);
        sample("danfesharp_v2_Retrato.xml", 1, 325312307, "3742.20", 0, false);
        sample("danfesharp_v3.10_Retrato.xml", 1, 588097667, "2799.60", 0, false);
        sample("danfesharp_v4_ComLocalEntrega.xml", 1, 204803991, "3977.00", 1, false);
        sample("iso88591_nfelib_2618-nfe.xml", 1, 1687, "5780.00", 2, false);
        sample("jansen_nfe2.00.xml", 1, 112833, "910.00", 1, false);
        sample("nfedanfe_exemplo-infAdFisco-infCpl-grandes.xml", 1, 8888, "6633.59", 1, false);
        sample("nfedanfe_special-chars-2-products-procNFe.xml", 1, 2020, "1688.20", 0, false);
        sample("nfelib_2618-nfe.xml", 1, 1687, "5780.00", 2, false);
        refused("nfelib_35180803102452000172550010000476051695511860-01-cce.xml", NfeFileKind::Events,
            "contém um evento de NF-e (<evento>)");
        sample("nfelib_35180834128745000152550010000474491454651420-nfe.xml", 1, 47449, "173.01", 0, false);
        sample("nfelib_35180834128745000152550010000476711079516696-nfe.xml", 1, 47671, "24.34", 1, false);
        sample("nfelib_35180834128745000152550010000476861118934859-nfe.xml", 1, 47686, "3251.92", 1, false);
        refused("nfelib_41080676472349000430550010000001041671821888-ped-inu.xml", NfeFileKind::Other,
            "O arquivo não contém uma NF-e (o documento é <inutNFe>).");
        sample("nfelib_42211275277525000178550030000276771368212013-procNFe.xml", 1, 27677, "19606.03", 1, false);
        sample("nfelib_42220575277525000178550030000292481295366801-procNFe.xml", 1, 29248, "64237.04", 1, false);
        sample("nfelib_NFe35200159594315000157550010000000012062777161.xml", 1, 1, "14.00", 0, false);
        sample("nfelib_nfe_reforma_tributaria.xml", 1, 664350, "164746.81", 3, false);
        // This file and the next hold the same number and total; only the cancelled flag sets them
        // apart.
        sample("nfephp_11101284613439000180550010000004881093997017-nfe.xml", 1, 488, "540.00", 1, false);
        // protNFe with cStat 101
        sample("nfephp_11101284613439000180550010000004881093997017-nfeCancNFe.xml", 1, 488, "540.00", 1, true);
        sample("nfephp_exemploNFCe.xml", 1, 97388, "282.80", 0, false);
        refused("nfephp_forbidden.xml", NfeFileKind::Other, "O arquivo não é um XML");
        sample("nfephp_xml-limpo2.xml", 1, 1, "833.12", 1, false);
        refused("nfephp_xml-sujo.xml", NfeFileKind::Invoices, "O arquivo não é um XML válido (linha 10, coluna 62)");
        sample("oca_NFe35200681583054000129550010000000012760018057-nf-e.xml", 1, 1, "4147.25", 0, false);
        refused("speda_110110-53181011028793000173550010000066701204276800-1-procEventoNfe.xml", NfeFileKind::Events,
            "contém um evento de NF-e (<procEventoNFe>)");
        sample("speda_NFCeHom2.xml", 1, 510, "1500.00", 0, false);
        sample("speda_cancelada_55_new.xml", 1, 57366, "581.55", 1, true); // retEvento 110111 appended
        refused("speda_cte_hom_com_prot.xml", NfeFileKind::Other, "contém um CT-e");
        sample("speda_mod55-nfe-veiculo.xml", 1, 82184, "6788.00", 2, false);
        sample("speda_mod55-nfe.xml", 1, 992346, "689.91", 7, false);
        sample("speda_tests_nfe.xml", 1, 69916, "238643.07", 7, false);
        sample("spednfe_2017nfe_antiga_v310.xml", 1, 30, "19466.30", 1, false);
        sample("spednfe_2017protocoled.xml", 1, 30, "19466.30", 1, false);
        sample("spednfe_NFe.xml", 1, 1, "1000.00", 0, false);
        sample("spednfe_nfce_com_qrcode.xml", 1, 165439, "150.00", 0, false);
        sample("spednfe_nfe_4.0.xml", 1, 5906225, "40.79", 0, false);
        sample("spednfe_nfe_layout4_com_prot.xml", 1, 26, "500.00", 1, false);
        sample("spednfe_nfe_layout4_contingencia_sem_assinatura.xml", 1, 26, "500.00", 1, false);
        // Recognised as an invoice, then refused because its nNF holds the word "string" where a
        // number belongs.
        refused("spednfe_nfe_v4.00_PL_010C.xml", NfeFileKind::Invoices, "número inválido em nNF: \"string\"");
        sample("spednfe_req_envialote.xml", 1, 992346, "689.91", 1, false); // inside a SOAP envelope
        sample("trustcode_INV-2020-0001.xml", 1, 1, "2000.00", 1, false);
        sample("uninfe_000000000000024-env-lot.xml", 1, 22180, "59.90", 1, false);
        sample("uninfe_41131106117473000150550010000205381305757881-nfe.xml", 1, 20538, "108.70", 1, false);
        sample("uninfe_99999999999999999999999999999999999999999999-NFe.xml", 1, 1973, "5.00", 1, false);
        sample("uninfe_API_download-danfe-procNFe.xml", 1, 99999999, "2995.89", 0, false);
        sample("uninfe_DevolucaoComIBSCBS-nfe.xml", 1, 115599, "100.00", 6, false);
        refused("uninfe_canc1101103511031029073900013955001000000001105112804101-ped-eve.xml", NfeFileKind::Events,
            "contém um evento de NF-e (<envEvento>)");
        // The number has nine digits, the most that nNF accepts, and the total has to keep its
        // cents with twelve integer digits.
        sample("wmix_nota.xml", 1, 999999999, "999999999999.99", 1, false);
        sample("wmix_notaprocessada.xml", 1, 999999999, "999999999999.99", 1, false);
    }
    void samples()
    {
        QFETCH(QString, file);
        QFETCH(NfeFileKind, kind);
        QFETCH(int, documents);
        QFETCH(int, nNF);
        QFETCH(QString, vNF);
        QFETCH(int, dups);
        QFETCH(bool, cancelled);
        QFETCH(QString, refusal);

        const QByteArray data = fileData(file);
        // fileData gives an empty array for a file it cannot open, so a wrong name in the table
        // stops here.
        QVERIFY(!data.isEmpty());
        // Checked for the refused files too, before the two paths part.
        QCOMPARE(nfeFileKind(data), kind);
        if (!refusal.isEmpty()) {
            const QString error = errorOf([&] { readNfeFile(dataFile(file)); });
            QVERIFY2(error.contains(refusal), qPrintable(error));
            // An event file is refused as an invoice but has to yield at least one event from its
            // own reader, so a caller can go by the kind to choose between them.
            if (kind == NfeFileKind::Events)
                QVERIFY(!readNfeEventFile(dataFile(file)).isEmpty());
            // The remaining columns have no meaning for a refused file.
            return;
        }
        const QList<NfeDocument> docs = readNfeFile(dataFile(file));
        QCOMPARE(docs.size(), documents);
        const NfeDocument& d = docs.first();
        QCOMPARE(d.nNF, nNF);
        QCOMPARE(money(d.total.vNF), vNF);
        QCOMPARE(d.duplicatas.size(), dups);
        QCOMPARE(d.cancelled, cancelled);
        QVERIFY(!d.emitter.document().isEmpty());
        QVERIFY(d.dhEmi.isValid());
        // The key is expected without the "NFe" prefix; with it the length would be 47.
        QCOMPARE(d.chaveNFe.size(), 44);
    }

    // What an importer uses to route a file, for shapes the sample set lacks.
    void fileKind_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<NfeFileKind>("kind");
        // Reading this one fails as incomplete, but it still counts as an invoice. An importer
        // thus sends it to the NF-e reader, whose message explains what is wrong.
        QTest::newRow("truncated NF-e") << QByteArray(kValidNfe).left(300) << NfeFileKind::Invoices;
        // The invoice reader refuses a DOCTYPE; the kind is nevertheless found behind it. The
        // space in "<nfeProc " keeps the edit to the start tag.
        QTest::newRow("NF-e with a DOCTYPE")
            << nfeWith("<nfeProc ", "<!DOCTYPE nfeProc><nfeProc ") << NfeFileKind::Invoices;
        QTest::newRow("prefixed event") << QByteArray("<e:evento xmlns:e=\"http://www.portalfiscal.inf.br/nfe\">"
                                                      "<e:infEvento/></e:evento>")
                                        << NfeFileKind::Events;
        // The element name alone is not enough: with a namespace of its own, <evento> is not an
        // NF-e event.
        QTest::newRow("event of another namespace")
            << QByteArray("<evento xmlns=\"http://example.com/\"><infEvento/></evento>") << NfeFileKind::Other;
        QTest::newRow("empty") << QByteArray() << NfeFileKind::Other;
        QTest::newRow("not XML") << QByteArray("NFe 4711") << NfeFileKind::Other;
        // The byte C9 followed by "<" is not valid UTF-8, which the declaration promises. The
        // reader refuses invalid UTF-8, while the kind remains Invoices.
        QTest::newRow("not the encoding it declares")
            << nfeWith("<xNome>KRON", "<xNome>JOS\xC9") << NfeFileKind::Invoices;
    }
    void fileKind()
    {
        QFETCH(QByteArray, xml);
        QFETCH(NfeFileKind, kind);
        // The row "empty" is a null array and expects Other. In a row that expects another kind,
        // null means an edit that did not apply.
        QVERIFY(!xml.isNull() || kind == NfeFileKind::Other);
        QCOMPARE(nfeFileKind(xml), kind);
    }

    void cancellationEvent()
    {
        const QList<NfeEvent> events = readNfeEventFile(dataFile(QStringLiteral("brnfe_procEventoNFe_cancel.xml")));
        QCOMPARE(events.size(), 1);
        const NfeEvent& e = events.first();
        QCOMPARE(e.chNFe, QStringLiteral("42170108897094000155550010000000051201601010"));
        QCOMPARE(e.tpEvento, QStringLiteral("110111"));
        // Event type 110111 counts as a cancellation; the 110110 of the bare event further down
        // does not.
        QVERIFY(e.isCancellation());
        QCOMPARE(e.nSeqEvento, 1);
        QCOMPARE(e.dhEvento.toString(Qt::ISODate), QStringLiteral("2017-01-03T08:54:58-02:00"));
        QCOMPARE(e.xJust, QStringLiteral("Cancelamento para teste"));
        // The registration's protocol, not the cancelled authorisation's (detEvento/nProt 342170000000903).
        QCOMPARE(e.protocol, QStringLiteral("342170000000906"));
        // The status comes with the registration of the event. The bare event below has no
        // registration and gives 0 and an empty protocol.
        QCOMPARE(e.cStat, 135);

        // A bare event, prefixed, without its registration.
        const QList<NfeEvent> bare = readNfeEvents(
            "<n:evento xmlns:n=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><n:infEvento>"
            "<n:chNFe>42170108897094000155550010000000051201601010</n:chNFe>"
            "<n:dhEvento>2017-01-03T08:54:58-02:00</n:dhEvento><n:tpEvento>110110</n:tpEvento>"
            "<n:nSeqEvento>2</n:nSeqEvento><n:detEvento><n:xCorrecao>Volumes: 4</n:xCorrecao></n:detEvento>"
            "</n:infEvento></n:evento>");
        QCOMPARE(bare.size(), 1);
        QVERIFY(!bare.first().isCancellation());
        QCOMPARE(bare.first().nSeqEvento, 2);
        // This event's detail holds xCorrecao and no xJust. The absent field is left empty and
        // does not refuse the event.
        QCOMPARE(bare.first().xJust, QString());
        QCOMPARE(bare.first().protocol, QString());
        QCOMPARE(bare.first().cStat, 0);
    }

    void eventRefused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message");
        const QByteArray cancel = fileData(QStringLiteral("brnfe_procEventoNFe_cancel.xml"));
        // Works on a copy, so each row starts from the unchanged file. As in nfeWith, a text that
        // is not found gives a null array, which eventRefused rejects; the same happens when the
        // file could not be read. Several of the texts run on into the following tag, which ties
        // the edit to one place in the event.
        auto edited = [&cancel](const char* from, const char* to) {
            return cancel.contains(from) ? QByteArray(cancel).replace(from, to) : QByteArray();
        };
        QTest::newRow("an NF-e") << QByteArray(kValidNfe) << "O arquivo contém uma NF-e, não um evento de NF-e.";
        // An event reader meeting another document names its root, while an NF-e, in the row
        // above, gets a message of its own.
        QTest::newRow("a CT-e") << fileData(QStringLiteral("speda_cte_hom_com_prot.xml"))
                                << "O arquivo não contém um evento de NF-e (o documento é <cteProc>).";
        // Without a key the event can only be named by its place in the file, "O 1º evento".
        QTest::newRow("no chNFe") << edited("<chNFe>42170108897094000155550010000000051201601010</chNFe><dhEvento>",
            "<dhEvento>") << "O 1º evento do arquivo não tem a chave da NF-e (chNFe).";
        QTest::newRow("dhEvento without offset") << edited("08:54:58-02:00</dhEvento>",
            "08:54:58</dhEvento>") << "tem uma data e hora inválidas em dhEvento: \"2017-01-03T08:54:58\"";
        QTest::newRow("nSeqEvento not a number")
            << edited("<nSeqEvento>1</nSeqEvento><verEvento>", "<nSeqEvento>um</nSeqEvento><verEvento>")
            << "tem um número inválido em nSeqEvento: \"um\"";
        QTest::newRow("no tpEvento") << edited("<tpEvento>110111</tpEvento><nSeqEvento>", "<nSeqEvento>")
                                     << "não tem o tipo do evento (tpEvento)";
        // The last 40 bytes are more than the closing tag </procEventoNFe>, which has 16, so the
        // root element stays open.
        QTest::newRow("truncated") << cancel.left(cancel.size() - 40) << "O arquivo está incompleto";
    }
    void eventRefused()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        // Unlike refused(), this table has no row that starts from a null array, so the check
        // needs no exception.
        QVERIFY(!xml.isNull());
        const QString error = errorOf([&] { readNfeEvents(xml); });
        QVERIFY2(error.contains(message), qPrintable(error));
    }
};

// Creates a main() with a QCoreApplication, so the test needs no display. The .moc file after it
// holds the generated code for the Q_OBJECT class, which is declared in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestNfe)
#include "tst_nfe.moc"
