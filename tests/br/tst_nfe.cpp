// NF-e XML reading: real invoices of layouts 2.00 to 4.00, wrappers, encodings and refused files.
#include "br/NfeReader.h"
#include "data/Errors.h"

#include <QTest>

using namespace lumaro;
using namespace lumaro::br;

namespace {

QString dataFile(const QString& name)
{
    return QStringLiteral(LUMARO_SOURCE_DIR "/tests/br/data/") + name;
}

QString money(double v)
{
    return QString::number(v, 'f', 2);
}

// A party as one line: document|xNome|xFant|IE|email|xLgr|nro|xCpl|xBairro|cMun|xMun|UF|CEP|cPais|xPais|fone
QString partyLine(const NfeParty& p)
{
    const NfeAddress& a = p.address;
    return QStringList { p.document(), p.xNome, p.xFant, p.IE, p.email, a.xLgr, a.nro, a.xCpl, a.xBairro, a.cMun,
        a.xMun, a.UF, a.CEP, a.cPais, a.xPais, a.fone }
        .join(u'|');
}

QString totalsLine(const NfeTotals& t)
{
    return QStringList { money(t.vBC), money(t.vICMS), money(t.vBCST), money(t.vST), money(t.vProd), money(t.vFrete),
        money(t.vSeg), money(t.vDesc), money(t.vIPI), money(t.vPIS), money(t.vCOFINS), money(t.vOutro), money(t.vNF) }
        .join(u' ');
}

QString duplicatasLine(const QList<NfeDuplicata>& dups)
{
    QStringList parts;
    for (const NfeDuplicata& d : dups)
        parts << QStringLiteral("%1@%2=%3").arg(d.nDup, d.dVenc.toString(Qt::ISODate), money(d.vDup));
    return parts.join(u"; ");
}

// A minimal NF-e around the given infNFe attributes and content.
QByteArray minimalNfe(const QByteArray& id, const QByteArray& content)
{
    return "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"" + id + "\">" + content
        + "</infNFe></NFe>";
}

} // namespace

class TestNfe : public QObject
{
    Q_OBJECT

private slots:
    // Values read by hand from each file.
    void realFiles_data()
    {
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
        const QString nfelibEmitter = QStringLiteral(
            "75335849000115|Teste Produtos Médicos Ltda - ME|Teste Produtos Médicos Ltda - ME|306412330||"
            "Avenida Manoel|1||Boa Vista|2611606|Recife|PE|50070123|1058|Brasil|0123456789");
        const QString nfelibRecipient = QStringLiteral(
            "37148260000119|MEDICOS, HOSP, IMP. E EXP. LTDA||803879214167||Av. Doutor Pedro|1|Sala 4|Ponta da Praia|"
            "3548500|Santos|SP|11025012|1058|Brasil|99999999");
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
        QCOMPARE(docs.size(), count);
        const NfeDocument& d = docs.first();
        QCOMPARE(d.chaveNFe, chave);
        QCOMPARE(d.versao, versao);
        QCOMPARE(QStringLiteral("%1/%2/%3").arg(d.mod).arg(d.serie).arg(d.nNF), ide);
        QCOMPARE(d.dhEmi.toString(Qt::ISODate), dhEmi);
        QCOMPARE(partyLine(d.emitter), emitter);
        QVERIFY(d.hasRecipient);
        QCOMPARE(partyLine(d.recipient), recipient);
        QCOMPARE(totalsLine(d.total), totals);
        QCOMPARE(duplicatasLine(d.duplicatas), dups);
        QCOMPARE(d.infCpl.left(infCplStart.size()), infCplStart);
        QCOMPARE(readNfe(dataFile(file)).chaveNFe, chave);
    }

    // A batch yields its invoices in file order; the second one has its own key and number.
    void batchOrder()
    {
        const QList<NfeDocument> docs = readNfeFile(dataFile(QStringLiteral("brnfe_enviNFe_2notas_signed.xml")));
        QCOMPARE(docs.size(), 2);
        QCOMPARE(docs[0].nNF, 2);
        QCOMPARE(docs[1].nNF, 50);
        QCOMPARE(docs[1].chaveNFe, QStringLiteral("42161266622465000192550010000000501201601012"));
        QCOMPARE(docs[1].duplicatas.size(), 2);
    }

    // Small invoices built here: the unusual shapes real files show.
    void unusualShapes()
    {
        // Id holding the key alone, no dest (NFC-e), no total, decimals without cents.
        const NfeDocument nfce = readNfe(minimalNfe("35200159594315000157550010000000012062777161",
            "<ide><mod>65</mod><serie>2</serie><nNF>7</nNF><dhEmi>2020-01-01T12:00:00+01:00</dhEmi></ide>"
            "<emit><CPF>12345678909</CPF><xNome> Produtor </xNome><enderEmit><xLgr>Sitio</xLgr></enderEmit></emit>"
            "<cobr><dup><nDup>1</nDup><dVenc>2020-02-01</dVenc><vDup>14</vDup></dup></cobr>"));
        QCOMPARE(nfce.chaveNFe, QStringLiteral("35200159594315000157550010000000012062777161"));
        QCOMPARE(nfce.mod, 65);
        QCOMPARE(nfce.dhEmi.date(), QDate(2020, 1, 1));
        QCOMPARE(nfce.dhEmi.time(), QTime(12, 0));
        QCOMPARE(nfce.emitter.document(), QStringLiteral("12345678909"));
        QCOMPARE(nfce.emitter.CPF, QStringLiteral("12345678909"));
        QCOMPARE(nfce.emitter.xNome, QStringLiteral("Produtor"));
        QVERIFY(!nfce.hasRecipient);
        QCOMPARE(nfce.recipient.document(), QString());
        QCOMPARE(nfce.recipient.address.xPais, QStringLiteral("BRASIL"));
        QCOMPARE(nfce.total.vNF, 0.0);
        QCOMPARE(duplicatasLine(nfce.duplicatas), QStringLiteral("1@2020-02-01=14.00"));

        // Prefixed namespace, the key with letters (alphanumeric CNPJ), a signature that is skipped.
        const NfeDocument prefixed = readNfe(QByteArray(
            "<n:nfeProc xmlns:n=\"http://www.portalfiscal.inf.br/nfe\"><n:NFe><n:infNFe versao=\"4.00\" "
            "Id=\"NFe3525061XT9CDVWJ00017255001000000001100000001\"><n:ide><n:nNF>1</n:nNF></n:ide>"
            "<n:total><n:ICMSTot><n:vNF>10.50</n:vNF></n:ICMSTot></n:total></n:infNFe>"
            "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><nNF>99</nNF></Signature></n:NFe></n:nfeProc>"));
        QCOMPARE(prefixed.chaveNFe, QStringLiteral("3525061XT9CDVWJ00017255001000000001100000001"));
        QCOMPARE(prefixed.nNF, 1);
        QCOMPARE(prefixed.total.vNF, 10.5);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message");

        auto file = [](const char* name) {
            QFile f(dataFile(QString::fromLatin1(name)));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QTest::newRow("HTTP error page") << file("nfephp_forbidden.xml") << "O arquivo não é um XML válido";
        QTest::newRow("CT-e with NF-e references")
            << file("speda_cte_hom_com_prot.xml") << "O arquivo não contém uma NF-e (o documento é \"cteProc\").";
        QTest::newRow("event") << QByteArray("<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                                             "<evento><infEvento Id=\"ID1101\"/></evento></procEventoNFe>")
                               << "O arquivo não contém uma NF-e (o documento é \"procEventoNFe\").";
        QTest::newRow("empty") << QByteArray(" \n") << "O arquivo está vazio.";
        QTest::newRow("truncated") << minimalNfe("NFe35131260891033000109550010000000011000000016", "<ide>").left(120)
                                   << "O arquivo não é um XML válido";
        QTest::newRow("internal entities") << QByteArray(
            "<?xml version=\"1.0\"?><!DOCTYPE NFe [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
            "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><NFe><infNFe Id=\"NFe1\"><ide><natOp>&b;</natOp>"
            "</ide></infNFe></NFe>") << "declaração DOCTYPE";
        QTest::newRow("external entity") << QByteArray(
            "<!DOCTYPE NFe [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
            "<NFe><infNFe Id=\"NFe1\"><infAdic><infCpl>&x;</infCpl></infAdic></infNFe></NFe>")
                                         << "declaração DOCTYPE";
        QTest::newRow("NFe without infNFe") << QByteArray("<nfeProc><NFe><Signature/></NFe></nfeProc>")
                                            << "A NF-e nº 1 do arquivo não tem o grupo infNFe.";
        QTest::newRow("key of the wrong length")
            << minimalNfe("NFe3513126089103300010955001", "") << "chave de acesso inválida";
        QTest::newRow("placeholder values") << minimalNfe("NFe35131260891033000109550010000000011000000016",
            "<ide><nNF>string</nNF></ide>") << "valor inválido em nNF: \"string\"";
        QTest::newRow("comma decimal") << minimalNfe(
            "NFe35131260891033000109550010000000011000000016", "<total><ICMSTot><vNF>1,50</vNF></ICMSTot></total>")
                                       << "valor inválido em vNF";
        QTest::newRow("bad due date") << minimalNfe(
            "NFe35131260891033000109550010000000011000000016", "<cobr><dup><dVenc>25/01/2017</dVenc></dup></cobr>")
                                      << "valor inválido em dVenc";
    }
    void refused()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        QVERIFY(!xml.isNull());
        try {
            readNfeDocuments(xml);
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    void missingFile() { QVERIFY_THROWS_EXCEPTION(Error, readNfeFile(QStringLiteral("/nonexistent/nota.xml"))); }
};

QTEST_GUILESS_MAIN(TestNfe)
#include "tst_nfe.moc"
