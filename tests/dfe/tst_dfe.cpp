// The national distribution of NF-e documents against a stand-in of the service on loopback
// (tests/dfe/dfe_server.py: HTTPS that requires a client certificate signed by an authority made
// for the test, with a PKCS#12 made by openssl): answers in a row, the service's refusals, TLS
// refusals, documents refused, a run broken and run again, two terminals at once, the query by
// key, the bytes of the request, the command line and the goods entry's "Baixar XML [F5]".
#include "Fixtures.h"
#include "ScriptServer.h"
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "cli/AdminCommands.h"
#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
#include "core/Settings.h"
#include "data/Connection.h"
#include "dfe/DfeDocuments.h"
#include "dfe/DfeDownload.h"
#include "dfe/DistributionClient.h"
#include "purchasing/DfeDialogs.h"
#include "purchasing/TfrmEntMercadoria.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <zlib.h>

using namespace lumaro;
using dfe::DocumentResult;

namespace {

// Used twice over: to close the PKCS#12 files in makeCertificates and to open them through
// settings(). Its spaces need no quoting, since QProcess hands each argument over whole, with no
// shell between. Tests also look for it in failure texts, where it must not appear.
const QString kPassword = QStringLiteral("s3nha do certificado");
const QString kCnpj = QStringLiteral("95425550000169");

QString dir() { return test::testTempDir(); }
QString file(const QString& name) { return QDir(dir()).filePath(name); }

// Runs the openssl tool and waits up to a minute. waitForFinished is also false when the program
// cannot be started, so a machine without openssl ends here as a failed setup. The two output
// channels are merged because openssl writes its errors to stderr, and the warning should show
// them.
bool openssl(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning().noquote() << "openssl" << args.join(u' ') << p.readAll();
        return false;
    }
    return true;
}

// An authority, the server's certificate for localhost, the office's certificate as PKCS#12, and
// another PKCS#12 from an authority the server does not know.
bool makeCertificates()
{
    // Shared by each key made here. Elliptic curve keys are quick to generate, and -nodes leaves
    // the key file unencrypted, so that openssl does not stop to ask for a passphrase.
    const QStringList ec { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes") };
    QFile ext(file(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    // The names the server's certificate is valid for. DfeTestServer::url() uses localhost, which
    // has to be among them for a client that checks the host name.
    ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    // Closing writes the buffered line to disk, where openssl reads it later as a separate
    // process.
    ext.close();
    // Makes a key and a certificate signed with that same key in one step, as <name>.key and
    // <name>.pem. It serves for the authority and also for "other", which therefore has no link to
    // the authority.
    auto selfSigned = [&](const QString& name, const QString& subject) {
        return openssl(QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ec
            + QStringList { QStringLiteral("-keyout"), file(name + QStringLiteral(".key")), QStringLiteral("-out"),
                file(name + QStringLiteral(".pem")), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), subject });
    };
    // Works in two steps: a new key with a signing request (<name>.csr), then a certificate the
    // authority `ca` signs from it. The arguments of the second step are put together first but
    // run last, and && leaves them out when the request failed.
    auto signedBy = [&](const QString& name, const QString& subject, const QString& ca, bool server) {
        QStringList sign { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), file(name + QStringLiteral(".csr")),
            QStringLiteral("-CA"), file(ca + QStringLiteral(".pem")), QStringLiteral("-CAkey"), file(ca + QStringLiteral(".key")),
            QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), file(name + QStringLiteral(".pem")), QStringLiteral("-days"),
            QStringLiteral("2") };
        // Certificate extensions come from this file at signing time, so the alternative names go
        // into the server's certificate and not into the client's.
        if (server)
            sign << QStringLiteral("-extfile") << ext.fileName();
        return openssl(QStringList { QStringLiteral("req") } + ec
                   + QStringList { QStringLiteral("-keyout"), file(name + QStringLiteral(".key")), QStringLiteral("-out"),
                       file(name + QStringLiteral(".csr")), QStringLiteral("-subj"), subject })
            && openssl(sign);
    };
    // Packs <name>.key and <name>.pem into <name>.p12, so both must exist by then.
    auto p12 = [&](const QString& name) {
        return openssl({ QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-inkey"), file(name + QStringLiteral(".key")),
            QStringLiteral("-in"), file(name + QStringLiteral(".pem")), QStringLiteral("-out"), file(name + QStringLiteral(".p12")),
            QStringLiteral("-passout"), QStringLiteral("pass:") + kPassword });
    };
    // The order matters: the authority's key has to be there before it can sign the server and the
    // client, and each .p12 follows its certificate. The chain stops at the first step that fails.
    return selfSigned(QStringLiteral("ca"), QStringLiteral("/CN=AC de Teste Lumaro"))
        && signedBy(QStringLiteral("server"), QStringLiteral("/CN=localhost"), QStringLiteral("ca"), true)
        && signedBy(QStringLiteral("client"), QStringLiteral("/CN=ESCRITORIO TESTE:95425550000169"), QStringLiteral("ca"), false)
        && p12(QStringLiteral("client")) && selfSigned(QStringLiteral("other"), QStringLiteral("/CN=Outro Certificado"))
        && p12(QStringLiteral("other"));
}

// One run of tests/dfe/dfe_server.py.
class DfeTestServer
{
public:
    // Needs server.pem, server.key and ca.pem already on disk, which is why initTestCase makes the
    // certificates before it creates this object. Everything the server and the tests exchange
    // goes through m_folder: answers in "queue", received requests in "requests".
    DfeTestServer()
    {
        m_folder = file(QStringLiteral("dfe-server"));
        m_server.start({ test::sourcePath(QStringLiteral("tests/dfe/dfe_server.py")), QStringLiteral("--dir"),
            m_folder, QStringLiteral("--cert"), file(QStringLiteral("server.pem")), QStringLiteral("--key"),
            file(QStringLiteral("server.key")), QStringLiteral("--ca"), file(QStringLiteral("ca.pem")) });
    }
    bool isReady() const { return m_server.isReady(); }
    QString url() const
    {
        // The host has to stay localhost, as the certificate was made for it. The port is taken
        // from the running server, so the address is known only once it has started.
        return QStringLiteral("https://localhost:%1/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx").arg(m_server.port());
    }
    // The answers to serve next, in order (and nothing left of earlier ones).
    void queue(const QList<QByteArray>& answers)
    {
        // Whatever an earlier test left unserved is deleted first. certificateRefused, for
        // instance, queues an answer that is not meant to be fetched, and the next test must not
        // receive it.
        QDir queue(QDir(m_folder).filePath(QStringLiteral("queue")));
        for (const QString& name : queue.entryList(QDir::Files))
            queue.remove(name);
        for (const QByteArray& a : answers) {
            // The serial goes on rising through the whole run and is padded to six digits, so
            // sorting by name gives the order of queueing: 000009.xml comes before 000010.xml. The
            // bytes are written as they are, which lets a test queue something that is not XML.
            QFile f(queue.filePath(QStringLiteral("%1.xml").arg(++m_serial, 6, 10, QLatin1Char('0'))));
            if (f.open(QIODevice::WriteOnly))
                f.write(a);
        }
    }
    // Counts the requests received since the server started, over all tests. A test therefore
    // notes the count before its run and compares the difference.
    int requestCount() const
    {
        return int(QDir(QDir(m_folder).filePath(QStringLiteral("requests"))).entryList({ QStringLiteral("*.xml") }).size());
    }
    // Requests are numbered from 1, so with `before` taken from requestCount(), request(before +
    // 1) is the first one that came after it. The suffix "xml" gives the body and "type" the
    // content type. A request that did not arrive gives empty bytes, so the comparison on them
    // fails.
    QByteArray request(int n, const char* suffix = "xml") const
    {
        QFile f(QDir(m_folder).filePath(QStringLiteral("requests/%1.%2").arg(n, 4, 10, QLatin1Char('0')).arg(QLatin1String(suffix))));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    test::ScriptServer m_server;
    QString m_folder;
    int m_serial = 0;
};

// Compresses in a single deflate call, which works because the output buffer is sized beforehand
// for the worst case.
QByteArray gzip(const QByteArray& data)
{
    z_stream s {};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
    // zlib format.
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&s, uLong(data.size()))) + 64, '\0');
    // zlib declares its input pointer without const but only reads from it, so the cast changes
    // nothing in `data`.
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    // The buffer was made larger than needed; total_out is what deflate really wrote, and the rest
    // would be stray zero bytes after the gzip trailer.
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

// One docZip of an answer. The content is held already encoded, so a test can build a Doc by hand
// with text that is not base64 or not gzip, while doc() below gives a well formed one.
struct Doc
{
    int nsu;
    QString schema;
    QByteArray content; // as it goes in the docZip
};

Doc doc(int nsu, const QString& schema, const QByteArray& xml)
{
    return Doc { nsu, schema, gzip(xml).toBase64() };
}

// An NSU in the form the service and the dfeconsulta table hold it: 15 digits with leading zeros,
// so nsu(6) is 000000000000006. Comparing against the padded text also checks that the zeros are
// kept.
QString nsu(int n)
{
    return QStringLiteral("%1").arg(n, 15, 10, QLatin1Char('0'));
}

// Builds a whole SOAP answer. `ult` is the last NSU this answer covers and `max` the last one the
// service has: 3 of 6 means there is more to fetch, 4 of 4 means the download has caught up. With
// no documents the loteDistDFeInt element is left out altogether. The reason is inserted
// unescaped, so it must hold no markup characters.
QByteArray answer(int status, const QString& reason, int ult, int max, const QList<Doc>& docs = {})
{
    QByteArray lote;
    for (const Doc& d : docs)
        lote += "<docZip NSU=\"" + nsu(d.nsu).toLatin1() + "\" schema=\"" + d.schema.toLatin1() + "\">" + d.content + "</docZip>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
           "<soap:Body><nfeDistDFeInteresseResponse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\">"
           "<nfeDistDFeInteresseResult><retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\">"
           "<tpAmb>1</tpAmb><verAplic>1.4.0</verAplic><cStat>"
        + QByteArray::number(status) + "</cStat><xMotivo>" + reason.toUtf8()
        + "</xMotivo><dhResp>2026-03-12T10:00:00-03:00</dhResp><ultNSU>" + nsu(ult).toLatin1() + "</ultNSU><maxNSU>"
        + nsu(max).toLatin1() + "</maxNSU>" + (lote.isEmpty() ? QByteArray() : "<loteDistDFeInt>" + lote + "</loteDistDFeInt>")
        + "</retDistDFeInt></nfeDistDFeInteresseResult></nfeDistDFeInteresseResponse></soap:Body></soap:Envelope>";
}

// The answer when nothing is left: no documents, and the last NSU equal to the highest one. Its
// `ult` can still be ahead of the last document received, and the download is expected to store
// it.
QByteArray nothing(int ult)
{
    return answer(137, QStringLiteral("Nenhum documento localizado"), ult, ult);
}

// Appends the modulo 11 check digit to the first 43 digits of an access key. The weights run from
// 2 to 9 and start again, from the rightmost digit to the left. For keyOf(101) the weighted sum is
// 383, the rest is 383 - 34 * 11 = 9, and the digit is 11 - 9 = 2.
QString withCheckDigit(const QString& key43)
{
    int sum = 0, weight = 2;
    for (qsizetype i = key43.size() - 1; i >= 0; --i) {
        sum += (key43.at(i).unicode() - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    // A rest of 0 or 1 would give 11 or 10, which do not fit in one digit, so both become 0.
    return key43 + QString::number(rest < 2 ? 0 : 11 - rest);
}

// The access key of invoice `number` of the sample.
QString keyOf(int number)
{
    // 25 fixed digits, the number padded to nine and nine more fixed digits make the 43 that
    // withCheckDigit expects. Among the fixed ones are 1501, the month seen again in the folder
    // NFe/2015-01, and the emitter's CNPJ that resNFe writes.
    return withCheckDigit(QStringLiteral("3515016201329400014355001") + QStringLiteral("%1").arg(number, 9, 10, QLatin1Char('0'))
        + QStringLiteral("100000001"));
}

// Invoice `number` of tests/purchasing/data/brdanfe_with_three_pages.xml as the distribution
// hands it: in nfeProc with its authorisation.
QByteArray procNFe(int number)
{
    // The same number gives the same bytes at every call, and threeAnswersInARow relies on that
    // when it compares a kept file with a fresh procNFe(102). If the sample cannot be read the
    // result is empty.
    QFile f(test::sourcePath(QStringLiteral("tests/purchasing/data/brdanfe_with_three_pages.xml")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray nfe = f.readAll();
    // The replacement covers each place where the key stands in the sample. The invoice number is
    // changed along with it, since the key carries the number too.
    nfe.replace(test::kThreeDupsKey.toLatin1(), keyOf(number).toLatin1());
    nfe.replace("<nNF>1</nNF>", "<nNF>" + QByteArray::number(number) + "</nNF>");
    // An XML declaration is allowed only at the very start of a document, so the sample's own one
    // is cut off, up to and including "?>", before the invoice goes inside nfeProc.
    if (nfe.startsWith("<?xml"))
        nfe = nfe.mid(nfe.indexOf("?>") + 2);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"3.10\">"
        + nfe + "<protNFe versao=\"3.10\"><infProt><tpAmb>1</tpAmb><chNFe>" + keyOf(number).toLatin1()
        + "</chNFe><nProt>135150000000100</nProt><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>"
          "</protNFe></nfeProc>";
}

// A summary of an invoice, without its goods. It has no element for the invoice number, so a test
// that expects 900 in the dferesumo table expects it to be taken from the access key.
QByteArray resNFe(int number, const QString& emitter = QStringLiteral("MALHARIA EXEMPLO LTDA"))
{
    return QStringLiteral("<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>%1</chNFe>"
                          "<CNPJ>62013294000143</CNPJ><xNome>%2</xNome><IE>123456789</IE>"
                          "<dhEmi>2015-01-14T09:30:00-02:00</dhEmi><tpNF>1</tpNF><vNF>1530.25</vNF><digVal>abc=</digVal>"
                          "<dhRecbto>2015-01-14T09:30:05-02:00</dhRecbto><nProt>135150000000200</nProt><cSitNFe>1</cSitNFe>"
                          "</resNFe>")
        .arg(keyOf(number), emitter)
        .toUtf8();
}

// The summary of a cancellation. With the same `number` it carries the same key as resNFe, which
// is how the two meet and the invoice's summary turns to "Cancelada". The event type 110111 and
// sequence 1 come back in the kept file's name as -110111-01-.
QByteArray resEvento(int number)
{
    return QStringLiteral("<resEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><cOrgao>35</cOrgao>"
                          "<CNPJ>62013294000143</CNPJ><chNFe>%1</chNFe><dhEvento>2015-01-15T10:00:00-02:00</dhEvento>"
                          "<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><xEvento>Cancelamento</xEvento>"
                          "<dhRecbto>2015-01-15T10:00:03-02:00</dhRecbto><nProt>135150000000300</nProt></resEvento>")
        .arg(keyOf(number))
        .toUtf8();
}

// Values for the schema attribute of a docZip. The first two go with full documents, an invoice
// and an event, and the last two with their summaries.
const QString kProc = QStringLiteral("procNFe_v3.10.xsd");
const QString kEvent = QStringLiteral("procEventoNFe_v1.00.xsd");
const QString kRes = QStringLiteral("resNFe_v1.01.xsd");
const QString kResEvent = QStringLiteral("resEvento_v1.01.xsd");

// The child elements' names of the first element named `name`, in order.
QStringList childrenOf(const QByteArray& xml, const QString& name, QString* ns = nullptr, QString* versao = nullptr)
{
    // Names are compared without their prefix, so the check does not depend on how the client
    // writes its prefixes; the namespace is handed back through `ns` instead. When the element is
    // not found the list is empty and `ns` and `versao` keep what they held.
    QXmlStreamReader r(xml);
    QStringList names;
    // -1 until the wanted element is met, then the number of elements open below it.
    int depth = -1;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (depth < 0 && r.name() == name) {
                depth = 0;
                if (ns)
                    *ns = r.namespaceUri().toString();
                if (versao)
                    *versao = r.attributes().value(QStringLiteral("versao")).toString();
                // The element itself must not be counted as its own child.
                continue;
            }
            // The old value decides: at 0 this is a direct child and is listed, and anything
            // deeper is only counted. In Envelope > Body > x, Body takes the depth from 0 to 1 and
            // is listed, while x takes it from 1 to 2 and is not.
            if (depth >= 0 && depth++ == 0)
                names << r.name().toString();
        } else if (r.isEndElement() && depth >= 0) {
            // An end tag met at depth 0 closes the wanted element, and reading stops there, so a
            // later element of the same name adds nothing.
            if (depth-- == 0)
                break;
        }
    }
    return names;
}

// The text of the first element with this name at whatever depth. The element must hold text
// alone, as readElementText treats a child element as an error. A missing element and an empty one
// both give an empty string.
QString textIn(const QByteArray& xml, const QString& name)
{
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == name)
            return r.readElementText();
    return {};
}

} // namespace

// The slots share one database, one server and one work folder, and Qt Test runs them in the order
// they are declared. To keep them apart, the tests that download take a CNPJ of their own, because
// the NSU and the hour's wait are kept by CNPJ, and invoice numbers of their own, because
// nfentradas is common to them all. A new test needs an unused CNPJ and unused numbers.
class TestDfe : public QObject
{
    Q_OBJECT

private:
    // A pointer because the server can start only after initTestCase has made the certificates,
    // later than this object is built.
    std::unique_ptr<DfeTestServer> m_server;
    QString m_work;

    Connection& db() { return Connection::main(); }
    // Table and condition go into the SQL text as they are, and values belong in `params`, which
    // are bound to the question marks. Without a condition all rows count.
    int count(const QString& table, const QString& where = QStringLiteral("1=1"), const QVariantList& params = {})
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), params).toInt();
    }
    int entriesOf(int number) { return count(QStringLiteral("nfentradas"), QStringLiteral("ChaveNFe = ?"), { keyOf(number) }); }
    // Gives nsu(0) for a row that has not advanced and an empty string when there is no row for
    // the CNPJ, so the two cases can be told apart.
    QString storedNsu(const QString& cnpj)
    {
        return db().scalar(QStringLiteral("SELECT ultnsu FROM dfeconsulta WHERE cnpj = ? AND ambiente = 1"), { cnpj }).toString();
    }

    // The service's settings for a CNPJ of its own (each test starts from NSU 0).
    dfe::ServiceSettings settings(const QString& cnpj, const QString& certificate = QStringLiteral("client.p12"),
        const QString& password = kPassword)
    {
        dfe::ServiceSettings s;
        s.certificate = file(certificate);
        s.password = password;
        s.cnpj = cnpj;
        // requestBytes expects this code back in the request's cUFAutor.
        s.uf = QStringLiteral("35");
        s.url = m_server->url();
        // The test's authority is not one the system knows, so the client has to be given its
        // certificate to accept the server.
        s.caFile = file(QStringLiteral("ca.pem"));
        s.connectTimeoutMs = 5000;
        s.timeoutSeconds = 20;
        return s;
    }
    dfe::Options options()
    {
        dfe::Options o;
        // The account inserted by initTestCase. The 2 per cent differs from the 2.5 of commandLine
        // and the 1.5 of windowCommand, so those tests can find their own payables by percentage.
        o.import.account = 5;
        o.import.percent = 2;
        o.workFolder = m_work;
        return o;
    }
    dfe::Run download(const dfe::ServiceSettings& s, const dfe::Hooks& hooks = {}, Connection* connection = nullptr)
    {
        // A new client for each run, as when the program is started again: what one run knows of
        // an earlier one has to come from the database. `connection` lets twoTerminalsAtOnce pass
        // a second terminal's connection.
        dfe::DistributionClient client(s);
        return dfe::download(connection ? *connection : db(), client, s, options(), Session::login(), hooks);
    }
    QStringList kinds(const dfe::Run& run)
    {
        QStringList out;
        for (const DocumentResult& d : run.documents)
            out << QStringLiteral("%1 %2").arg(d.nsu.toInt()).arg(d.refused() ? QStringLiteral("recusado") : d.describe().section(u':', 1, 1).trimmed());
        return out;
    }
    // The settings the window and the command line read.
    void configure(const QString& cnpj)
    {
        // The same certificate, password and addresses as in settings(), but written to the
        // program's configuration, because the window and the separate process of commandLine are
        // not handed a ServiceSettings.
        Settings::setValue(QStringLiteral("dfe/certificate"), file(QStringLiteral("client.p12")));
        Settings::setValue(QStringLiteral("dfe/certificatePassword"), kPassword);
        Settings::setValue(QStringLiteral("dfe/cnpj"), cnpj);
        Settings::setValue(QStringLiteral("dfe/url"), m_server->url());
        Settings::setValue(QStringLiteral("dfe/caFile"), file(QStringLiteral("ca.pem")));
    }
    bool kept(const QString& relative) { return QFileInfo::exists(QDir(m_work).filePath(relative)); }

private slots:
    void initTestCase()
    {
        // The database comes first and the schema next, since the rows below need the tables. The
        // account is inserted as 5 and named as the goods purchase account of branch 1, the same
        // number options() uses.
        test::useFreshDatabase(QStringLiteral("dfe"));
        runSchemaUpgrade(db());
        // commandLine starts the program as a process of its own and then looks for its entries
        // through db(), so both have to reach the same database.
        test::writeConnectionSettings(db().settings());
        db().execute(QStringLiteral("INSERT INTO cadperfil (codperfil) VALUES (1)"));
        // commandLine logs in as this user and passes this password in the environment.
        addUser(QStringLiteral("maria"), 1, QStringLiteral("segredo"));
        db().execute(QStringLiteral("INSERT INTO cadempresa (codempresa, fantasia, Apelido, cnpj, uf) VALUES "
                                    "(1, 'LUMARO MAGAZINE', 'MATRIZ', '95.425.550/0001-69', 'SP')"));
        db().execute(QStringLiteral("INSERT INTO cadcontagerencial (codconta, descricao) VALUES (5, 'COMPRA DE MERCADORIAS')"));
        db().execute(QStringLiteral("INSERT INTO cadparametos (codfilial, codempresa, contcompramercadoria) VALUES (1, 1, 5)"));
        // The user name set here is the one twoTerminalsAtOnce expects in the message to the
        // second terminal.
        Session::login().userName = QStringLiteral("MARIA");
        Session::login().branchCode = QStringLiteral("1");
        m_work = file(QStringLiteral("trabalho"));
        Settings::setValue(QStringLiteral("paths/workFolder"), m_work);
        // Must stay ahead of the server's start, which takes the paths of these files.
        QVERIFY(makeCertificates());
        m_server = std::make_unique<DfeTestServer>();
        QVERIFY(m_server->isReady());
    }

    // Three answers in a row: NF-e, summary and cancellation; more documents; none left. Every
    // document kept, the NSU kept at the last one, and the next run waits the hour.
    void threeAnswersInARow()
    {
        const QString cnpj = QStringLiteral("11111111000191");
        // The cancellation of invoice 101 comes in the same answer as the invoice, so it can take
        // effect only if documents are handled in order. Invoice 900 comes as a summary in this
        // answer and is cancelled in the next, which makes the link hold across two answers.
        m_server->queue({ answer(138, QStringLiteral("Documento(s) localizado(s)"), 3, 6,
                              { doc(1, kProc, procNFe(101)), doc(2, kRes, resNFe(900)), doc(3, kEvent, test::cancellationEvent(keyOf(101))) }),
            answer(138, QStringLiteral("Documento(s) localizado(s)"), 5, 6, { doc(4, kProc, procNFe(102)), doc(5, kResEvent, resEvento(900)) }),
            nothing(6) });
        const int before = m_server->requestCount();
        QList<QPair<QString, int>> asked;
        dfe::Hooks hooks;
        // Called before each request with the NSU it starts from and the number of the answer;
        // returning true lets the run go on.
        hooks.beforeAnswer = [&](const QString& from, int n) {
            asked << qMakePair(from, n);
            return true;
        };
        const dfe::Run run = download(settings(cnpj), hooks);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QVERIFY(run.ok());
        QCOMPARE(run.answers, 3);
        // Each request starts at the ultNSU of the answer before: 0, then 3, then 5. The numbers
        // of the answers count from 1.
        QCOMPARE(asked, (QList<QPair<QString, int>> { { nsu(0), 1 }, { nsu(3), 2 }, { nsu(5), 3 } }));
        QCOMPARE(m_server->requestCount() - before, 3);
        QCOMPARE(run.documents.size(), 5);
        QCOMPARE(run.documents.at(0).results.first().status, mailcapture::FileResult::Status::Imported);
        QCOMPARE(run.documents.at(2).results.first().status, mailcapture::FileResult::Status::Cancelled);
        QCOMPARE(run.documents.at(3).results.first().status, mailcapture::FileResult::Status::Imported);
        QCOMPARE(entriesOf(101), 1);
        QCOMPARE(db().scalar(QStringLiteral("SELECT cancelada FROM nfentradas WHERE ChaveNFe = ?"), { keyOf(101) }).toString(),
            QStringLiteral("S"));
        QCOMPARE(entriesOf(102), 1);
        // The summaries in their table, never as an entry; the cancellation shows on the invoice's.
        QCOMPARE(entriesOf(900), 0);
        // Two rows for one invoice: its summary and the summary of its cancellation. The query
        // below picks the first with tipo 'N'.
        QCOMPARE(count(QStringLiteral("dferesumo"), QStringLiteral("cnpj = ?"), { cnpj }), 2);
        const auto row = db().firstRow(QStringLiteral("SELECT emitente, cnpjemitente, numero, valor, situacao FROM dferesumo "
                                                      "WHERE cnpj = ? AND tipo = 'N'"),
            { cnpj });
        QVERIFY(row);
        QCOMPARE(row->at(0).toString(), QStringLiteral("MALHARIA EXEMPLO LTDA"));
        QCOMPARE(row->at(1).toString(), QStringLiteral("62013294000143"));
        QCOMPARE(row->at(2).toInt(), 900);
        QCOMPARE(row->at(3).toDouble(), 1530.25);
        QCOMPARE(row->at(4).toString(), QStringLiteral("Cancelada"));
        // The originals in the work folder, by key.
        QVERIFY(kept(QStringLiteral("NFe/2015-01/%1-procNFe.xml").arg(keyOf(101))));
        QVERIFY(kept(QStringLiteral("NFe/2015-01/%1-110111-01-procEventoNFe.xml").arg(keyOf(101))));
        QVERIFY(kept(QStringLiteral("NFe/2015-01/%1-resNFe.xml").arg(keyOf(900))));
        QVERIFY(kept(QStringLiteral("NFe/2015-01/%1-110111-01-resEvento.xml").arg(keyOf(900))));
        QFile original(QDir(m_work).filePath(QStringLiteral("NFe/2015-01/%1-procNFe.xml").arg(keyOf(102))));
        QVERIFY(original.open(QIODevice::ReadOnly));
        // Compared byte for byte: the file has to be the document as received, not XML written
        // again from what was read.
        QCOMPARE(original.readAll(), procNFe(102));
        // Where the download stands, for every terminal; the next run does not ask before the hour.
        QCOMPARE(storedNsu(cnpj), nsu(6));
        QVERIFY(run.nextQuery.isValid());
        QVERIFY(run.summary().contains(QStringLiteral("Nova consulta à SEFAZ só")));
        const int asked3 = m_server->requestCount();
        const dfe::Run again = download(settings(cnpj));
        // The wait is no failure: the run is ok, says in its summary that nothing was asked, and
        // the request count stays the same.
        QVERIFY(again.notAsked);
        QVERIFY(again.ok());
        QCOMPARE(m_server->requestCount(), asked3);
        QVERIFY2(again.summary().contains(QStringLiteral("não foi consultada")), qPrintable(again.summary()));
        // The column names the terminal that is downloading; empty again, it shows that neither
        // run kept its claim.
        QVERIFY(db().scalar(QStringLiteral("SELECT terminal FROM dfeconsulta WHERE cnpj = ?"), { cnpj }).isNull());
    }

    // What the service receives: SOAP 1.2 with the action, distDFeInt 1.01 in its namespace, the
    // elements in the layout's order, by NSU and by key.
    void requestBytes()
    {
        const QString cnpj = QStringLiteral("22222222000108");
        // The first answer says nothing is left, which begins the hour's wait for this CNPJ. The
        // query by key that follows is still sent, as the count of two requests below confirms:
        // the wait holds back the queries by NSU, not those by key.
        m_server->queue({ nothing(0), answer(138, QStringLiteral("Documento localizado"), 0, 0, { doc(7, kProc, procNFe(103)) }) });
        const int before = m_server->requestCount();
        download(settings(cnpj));
        dfe::DistributionClient client(settings(cnpj));
        const dfe::Run byKey = dfe::downloadKey(db(), client, settings(cnpj), keyOf(103), options(), Session::login());
        QVERIFY2(byKey.ok(), qPrintable(byKey.failure));
        QCOMPARE(entriesOf(103), 1);
        QCOMPARE(m_server->requestCount(), before + 2);

        const QByteArray type = m_server->request(before + 1, "type");
        QVERIFY2(type.startsWith("application/soap+xml; charset=utf-8"), type.constData());
        QVERIFY(type.contains("action=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe/nfeDistDFeInteresse\""));
        // The envelope, the namespaces and the first three fields are the same in both requests;
        // what differs is the last element, distNSU or consChNFe.
        for (int n : { before + 1, before + 2 }) {
            const QByteArray body = m_server->request(n);
            QString ns, versao;
            // An exact list, so an extra element such as a Header would fail as much as a missing
            // Body.
            QCOMPARE(childrenOf(body, QStringLiteral("Envelope"), &ns), QStringList { QStringLiteral("Body") });
            QCOMPARE(ns, QStringLiteral("http://www.w3.org/2003/05/soap-envelope"));
            QCOMPARE(childrenOf(body, QStringLiteral("nfeDistDFeInteresse"), &ns), QStringList { QStringLiteral("nfeDadosMsg") });
            QCOMPARE(ns, QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe"));
            QCOMPARE(childrenOf(body, QStringLiteral("nfeDadosMsg")), QStringList { QStringLiteral("distDFeInt") });
            const QStringList order = childrenOf(body, QStringLiteral("distDFeInt"), &ns, &versao);
            QCOMPARE(ns, QStringLiteral("http://www.portalfiscal.inf.br/nfe"));
            QCOMPARE(versao, QStringLiteral("1.01"));
            QCOMPARE(textIn(body, QStringLiteral("tpAmb")), QStringLiteral("1"));
            QCOMPARE(textIn(body, QStringLiteral("cUFAutor")), QStringLiteral("35"));
            QCOMPARE(textIn(body, QStringLiteral("CNPJ")), cnpj);
            if (n == before + 1) {
                // The order is part of the check because the layout is a fixed sequence, in which
                // the right elements in the wrong places are not valid.
                QCOMPARE(order, (QStringList { "tpAmb", "cUFAutor", "CNPJ", "distNSU" }));
                QCOMPARE(textIn(body, QStringLiteral("ultNSU")), nsu(0));
            } else {
                QCOMPARE(order, (QStringList { "tpAmb", "cUFAutor", "CNPJ", "consChNFe" }));
                QCOMPARE(textIn(body, QStringLiteral("chNFe")), keyOf(103));
            }
        }
        // A key typed wrong is refused before anything is asked.
        QString wrong = keyOf(104);
        // Index 43 is the check digit, the last of 44. One more, modulo 10, is always another
        // digit: 9 becomes 0.
        wrong[43] = QChar(u'0' + (wrong.at(43).unicode() - '0' + 1) % 10);
        const dfe::Run refused = dfe::downloadKey(db(), client, settings(cnpj), wrong, options(), Session::login());
        QVERIFY(refused.failure.contains(QStringLiteral("dígito verificador")));
        QCOMPARE(m_server->requestCount(), before + 2);
    }

    // The service refuses the consumption: its text said, the same hour's wait kept and told, and
    // nothing asked until then.
    void consumptionRefused()
    {
        const QString cnpj = QStringLiteral("33333333000172");
        m_server->queue({ answer(656, QStringLiteral("Rejeição: Consumo Indevido"), 0, 0) });
        const dfe::Run run = download(settings(cnpj));
        QVERIFY(!run.ok());
        QVERIFY2(run.failure.contains(QStringLiteral("656 - Rejeição: Consumo Indevido")), qPrintable(run.failure));
        QVERIFY2(run.failure.contains(QStringLiteral("Nova consulta só")), qPrintable(run.failure));
        // Read from the database and not from the run, since this is what another terminal would
        // see.
        const dfe::State state = dfe::state(db(), cnpj, dfe::Environment::Production);
        QVERIFY(state.waiting);
        QVERIFY(state.lastStatus.startsWith(QStringLiteral("656")));
        const int asked = m_server->requestCount();
        // Nothing is queued any more, and the unchanged request count shows that this run ended
        // before it reached the network.
        QVERIFY(download(settings(cnpj)).notAsked);
        QCOMPARE(m_server->requestCount(), asked);
    }

    // The TLS refusals, told in Portuguese without the password; nothing asked nor stored.
    void certificateRefused_data()
    {
        // The names have to match those in QFETCH. `said` is a part of the message the user should
        // read.
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("said");
        // The two rows fail at different points: here the file opens and the server turns the
        // certificate down, while with the wrong password the file itself does not open.
        QTest::newRow("certificado de outra autoridade")
            << QStringLiteral("other.p12") << kPassword << QStringLiteral("recusou o certificado digital do escritório");
        QTest::newRow("senha errada") << QStringLiteral("client.p12") << QStringLiteral("senha-errada")
                                      << QStringLiteral("a senha (dfe/certificatePassword) não confere");
    }
    void certificateRefused()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, password);
        QFETCH(QString, said);
        const QString cnpj = QStringLiteral("44444444000136");
        // A good answer waits in the queue, so if the connection were accepted after all, the
        // invoice would be entered and the checks at the end would fail.
        m_server->queue({ answer(138, QStringLiteral("Documento localizado"), 1, 1, { doc(1, kProc, procNFe(105)) }) });
        const int before = m_server->requestCount();
        const dfe::Run run = download(settings(cnpj, certificate, password));
        QVERIFY2(run.failure.contains(said), qPrintable(run.failure));
        // Both passwords are looked for, the one tried and the right one, which differ in the
        // second row.
        QVERIFY(!run.failure.contains(password));
        QVERIFY(!run.failure.contains(kPassword));
        QCOMPARE(m_server->requestCount(), before);
        QCOMPARE(storedNsu(cnpj), nsu(0));
        QCOMPARE(entriesOf(105), 0);
    }

    // A document that cannot be read is listed and kept raw by its NSU, and the NSU goes past it;
    // the others of the answer are entered.
    void refusedDocumentsAreKept()
    {
        const QString cnpj = QStringLiteral("55555555000190");
        // 60 MiB of spaces shrink to some tens of kilobytes, so the document looks small until it
        // is unpacked. It has to be refused for its unpacked size.
        const QByteArray bomb = gzip(QByteArray(60 * 1024 * 1024, ' ')).toBase64();
        // One answer with a fault at each stage between two good documents: 11 is not base64, 12
        // unpacks to far too much, and 13 unpacks well but its XML breaks off after 700 bytes. 10
        // and 14 show that the faulty ones do not hold up the rest.
        m_server->queue({ answer(138, QStringLiteral("Documento(s) localizado(s)"), 14, 14,
            { doc(10, kProc, procNFe(106)), Doc { 11, kProc, "H4sI!!nao-e-base64" }, Doc { 12, kProc, bomb },
                doc(13, kProc, procNFe(107).left(700)), doc(14, kRes, resNFe(901)) }) });
        const dfe::Run run = download(settings(cnpj));
        // The run went through to its end, so there is no failure text, yet it is not ok, because
        // documents were refused. commandLine depends on the same distinction for its exit code.
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QVERIFY(!run.ok());
        QCOMPARE(kinds(run), (QStringList { "10 importada", "11 recusado", "12 recusado", "13 recusado", "14 resumo" }));
        QVERIFY(run.documents.at(1).reason.contains(QStringLiteral("base64")));
        QVERIFY2(run.documents.at(2).reason.contains(QStringLiteral("bomba")), qPrintable(run.documents.at(2).reason));
        QCOMPARE(entriesOf(106), 1);
        QCOMPARE(entriesOf(107), 0);
        // The ending tells how far the document got. 11 and 12 could not be unpacked and are kept
        // as received, in .b64; 13 was unpacked before it was refused and is kept as .xml.
        QFile raw(QDir(m_work).filePath(QStringLiteral("NFe/recusados/NSU-%1.b64").arg(nsu(11))));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QCOMPARE(raw.readAll(), QByteArray("H4sI!!nao-e-base64"));
        QVERIFY(kept(QStringLiteral("NFe/recusados/NSU-%1.b64").arg(nsu(12))));
        QVERIFY(kept(QStringLiteral("NFe/recusados/NSU-%1.xml").arg(nsu(13))));
        // The position passes the refused documents, so the service will not be asked for them
        // again; the kept files are then the copy to work from.
        QCOMPARE(storedNsu(cnpj), nsu(14));
        QVERIFY(run.summary().contains(QStringLiteral("3 recusado(s)")));
    }

    // A run broken after its first answer goes on from there; one broken in the middle of an
    // answer asks that answer again, and nothing is entered twice.
    void brokenRunGoesOn()
    {
        const QString cnpj = QStringLiteral("66666666000154");
        const QByteArray first = answer(138, QStringLiteral("Documento(s) localizado(s)"), 2, 4,
            { doc(1, kProc, procNFe(110)), doc(2, kProc, procNFe(111)) });
        const QByteArray second = answer(138, QStringLiteral("Documento(s) localizado(s)"), 4, 4,
            { doc(3, kProc, procNFe(112)), doc(4, kRes, resNFe(902)) });
        // The second item is no answer but a word for the server, and the run is expected to fail
        // at that request. What the first answer brought must stay: two documents, and the NSU at
        // 2.
        m_server->queue({ first, "CLOSE" });
        dfe::Run run = download(settings(cnpj));
        QVERIFY(!run.failure.isEmpty());
        QCOMPARE(run.documents.size(), 2);
        QCOMPARE(storedNsu(cnpj), nsu(2));

        // Broken after the first document of the second answer was entered.
        m_server->queue({ second });
        dfe::Hooks hooks;
        // Throws right after a document has been dealt with, here the first of the second answer.
        // Invoice 112 is then entered while the NSU is still 2, which shows that the position
        // moves when an answer is complete and not with each document.
        hooks.done = [](const DocumentResult&) { throw Error(QStringLiteral("queda de energia")); };
        run = download(settings(cnpj), hooks);
        QCOMPARE(run.failure, QStringLiteral("queda de energia"));
        QCOMPARE(entriesOf(112), 1);
        QCOMPARE(storedNsu(cnpj), nsu(2));

        m_server->queue({ second });
        const int before = m_server->requestCount();
        run = download(settings(cnpj));
        QVERIFY2(run.ok(), qPrintable(run.failure));
        // The request starts at 2 again, so the service sends 3 and 4 once more. Invoice 112 is
        // recognised as already entered, and this is what makes asking again harmless.
        QCOMPARE(textIn(m_server->request(before + 1), QStringLiteral("ultNSU")), nsu(2));
        QCOMPARE(kinds(run), (QStringList { "3 já lançada", "4 resumo" }));
        for (int n : { 110, 111, 112 })
            QCOMPARE(entriesOf(n), 1);
        QCOMPARE(count(QStringLiteral("dferesumo"), QStringLiteral("cnpj = ?"), { cnpj }), 1);
        QCOMPARE(storedNsu(cnpj), nsu(4));
    }

    // Two terminals at once: while one downloads, the other is told who is, and asks nothing.
    void twoTerminalsAtOnce()
    {
        const QString cnpj = QStringLiteral("77777777000118");
        // The first answer says 1 of 2, which forces a second request and so a moment in the
        // middle of the run when the other terminal can try.
        m_server->queue({ answer(138, QStringLiteral("Documento localizado"), 1, 2, { doc(1, kProc, procNFe(120)) }),
            answer(138, QStringLiteral("Documento localizado"), 2, 2, { doc(2, kProc, procNFe(121)) }) });
        // A second connection to the same database acts as the other terminal, though both run in
        // this one thread.
        Connection other(QStringLiteral("outro-terminal"));
        other.setSettings(db().settings());
        dfe::Run second;
        int askedDuring = 0;
        dfe::Hooks hooks;
        hooks.beforeAnswer = [&](const QString&, int n) {
            // Before the second request the first answer is already entered and the first run
            // still holds its claim. The nested run has to come back at once: if it waited for the
            // claim, the outer run in the same thread could not go on to release it.
            if (n == 2) {
                askedDuring = m_server->requestCount();
                second = download(settings(cnpj), {}, &other);
                askedDuring = m_server->requestCount() - askedDuring;
            }
            return true;
        };
        const dfe::Run first = download(settings(cnpj), hooks);
        QVERIFY2(first.ok(), qPrintable(first.failure));
        QVERIFY(second.busy);
        QVERIFY2(second.failure.startsWith(QStringLiteral("Outro terminal (")), qPrintable(second.failure));
        QVERIFY(second.failure.contains(QStringLiteral("usuário MARIA")));
        QCOMPARE(askedDuring, 0);
        QCOMPARE(entriesOf(120), 1);
        QCOMPARE(entriesOf(121), 1);
        // The claim is gone once the first run is over, so another terminal can take its turn.
        QVERIFY(!dfe::state(db(), cnpj, dfe::Environment::Production).busy);
    }

    // Paths come from checked values only.
    void keptPaths_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("path");
        QTest::newRow("chave") << keyOf(101) << QStringLiteral("NFe/2015-01/%1-procNFe.xml").arg(keyOf(101));
        // The right key with its last digit changed to the next one, so only the check digit is
        // wrong.
        QTest::newRow("dígito errado") << keyOf(101).left(43) + QString::number((keyOf(101).right(1).toInt() + 1) % 10) << QString();
        QTest::newRow("subindo pastas") << QStringLiteral("../../../../../../../../../../etc/passwd12345678") << QString();
        QTest::newRow("curta") << QStringLiteral("3515") << QString();
    }
    void keptPaths()
    {
        QFETCH(QString, key);
        QFETCH(QString, path);
        QCOMPARE(dfe::invoicePath(key), path);
        // The same rule for refused documents, whose file name is made from the NSU: a value that
        // is not plain digits gives no path.
        QCOMPARE(dfe::refusedPath(QStringLiteral("../1"), false), QString());
    }

    // The command line, as a scheduled task runs it: one line per document, the summary, and
    // exit 1 when a document was refused.
    void commandLine()
    {
        const QString cnpj = QStringLiteral("88888888000182");
        configure(cnpj);
        // Runs the built program and returns its exit code. The password goes through the
        // environment, where it does not show among the arguments, and the rest of the environment
        // is kept. In `out` the errors follow the normal output, so their order relative to each
        // other is lost.
        auto run = [](const QStringList& args, QString& out) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LUMARO_PASSWORD"), QStringLiteral("segredo"));
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(LUMARO_BINARY), QStringList { QStringLiteral("download-invoices") } + args
                    + QStringList { QStringLiteral("--user"), QStringLiteral("maria") });
            p.waitForFinished(120000);
            out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            return p.exitCode();
        };
        m_server->queue({ answer(138, QStringLiteral("Documento(s) localizado(s)"), 2, 2,
            { doc(1, kProc, procNFe(130)), Doc { 2, kRes, "@@@" } }) });
        QString out;
        // 1 because of the refused document, although the other was entered. The percentage is
        // typed with a decimal comma.
        QCOMPARE(run({ QStringLiteral("--percent"), QStringLiteral("2,5") }, out), 1);
        QVERIFY2(out.contains(QStringLiteral("NSU %1: importada: entrada").arg(nsu(1))), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("NSU %1: recusado:").arg(nsu(2))), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("1 importada(s)")), qPrintable(out));
        QVERIFY(!out.contains(kPassword));
        // The sample invoice gives seven payables. No other test uses 2.5, so these are the ones
        // of invoice 130.
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("PercComissao = 2.5")), 7);
        QCOMPARE(entriesOf(130), 1);

        // Caught up: the run asks nothing and says until when; that is no failure.
        QCOMPARE(run({ QStringLiteral("--percent"), QStringLiteral("2,5") }, out), 0);
        QVERIFY2(out.contains(QStringLiteral("Nova consulta à SEFAZ só")), qPrintable(out));

        // By key.
        m_server->queue({ answer(138, QStringLiteral("Documento localizado"), 0, 0, { doc(3, kProc, procNFe(131)) }) });
        QCOMPARE(run({ QStringLiteral("--percent"), QStringLiteral("2"), QStringLiteral("--key"), keyOf(131) }, out), 0);
        QVERIFY2(out.contains(QStringLiteral("importada")), qPrintable(out));
        QCOMPARE(entriesOf(131), 1);
        // Not a number: 2 stands apart from 1, so a scheduled task can tell a wrong command from a
        // run with refusals.
        QCOMPARE(run({ QStringLiteral("--percent"), QStringLiteral("dois") }, out), 2);
    }

    // "Baixar XML [F5]": shown only with a certificate; the percentage asked once, the progress,
    // the summary and the summaries' window.
    void windowCommand()
    {
        const QString cnpj = QStringLiteral("99999999000191");
        Settings::setValue(QStringLiteral("dfe/certificate"), QString());
        {
            // In a block of its own, so this window is gone before the certificate is set. The
            // window is not shown, hence isVisibleTo, which tells whether the button would be
            // visible if its parent were.
            TfrmEntMercadoria form;
            QVERIFY(!form.findChild<QPushButton*>(QStringLiteral("btnBaixarXml"))->isVisibleTo(&form));
        }
        configure(cnpj);
        // Two answers with two full invoices and two summaries: the percentage must be asked once
        // for all of them, and the table must list the documents of both.
        m_server->queue({ answer(138, QStringLiteral("Documento(s) localizado(s)"), 3, 4,
                              { doc(1, kProc, procNFe(140)), doc(2, kRes, resNFe(903, QStringLiteral("TECELAGEM SERRA AZUL LTDA"))),
                                  doc(3, kProc, procNFe(141)) }),
            answer(138, QStringLiteral("Documento localizado"), 4, 4, { doc(4, kRes, resNFe(904)) }) });
        test::ScriptedPrompt prompt;
        // Prepared before the key is pressed, since the question comes up while the key press is
        // still being handled. pending() at 0 afterwards shows that it was asked.
        prompt.answerText(QStringLiteral("1,5"), QStringLiteral("Comissão"));
        TfrmEntMercadoria form;
        form.resize(1366, 560);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* button = form.findChild<QPushButton*>(QStringLiteral("btnBaixarXml"));
        QVERIFY(button->isVisible() && button->isEnabled());
        test::saveScreenshot(form, QStringLiteral("baixar-xml-botao"));
        bool progressSeen = false;
        QStringList rows;
        QString totals;
        // Stays at -1 if the summaries' window did not open, which differs from a window with no
        // rows.
        int summaries = -1;
        // The key press does not return while the dialogs are open, so the test cannot act after
        // it. This timer fires inside the dialogs' own event loops and looks each time at which
        // window is in front.
        auto* poll = new QTimer(&form);
        connect(poll, &QTimer::timeout, poll, [&, poll] {
            QWidget* modal = QApplication::activeModalWidget();
            // Waits for a value above 0, so the picture shows progress under way, and takes it
            // once.
            if (auto* progress = qobject_cast<QProgressDialog*>(modal); progress && !progressSeen && progress->value() > 0) {
                progressSeen = true;
                test::saveScreenshot(*progress, QStringLiteral("baixar-xml-progresso"));
            }
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (dialog && dialog->objectName() == QLatin1String("dlgResumosDFe")) {
                // Stopped before anything else, as processEvents below would otherwise let the
                // timer enter this function a second time.
                poll->stop();
                auto* grid = dialog->findChild<QAbstractItemView*>(QStringLiteral("grdResumos"));
                summaries = grid->model()->rowCount();
                test::saveScreenshot(*dialog, QStringLiteral("baixar-xml-resumos"));
                dialog->resize(1280, 700);
                QCoreApplication::processEvents();
                test::saveScreenshot(*dialog, QStringLiteral("baixar-xml-resumos-maior"));
                dialog->accept();
                return;
            }
            // The progress window is a QDialog too, so the type is not enough and the object name
            // decides.
            if (!dialog || dialog->objectName() != QLatin1String("dlgResumoDFe"))
                return;
            test::saveScreenshot(*dialog, QStringLiteral("baixar-xml-resumo"));
            auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("tblResumo"));
            // A tick may come again while this dialog is in front, and without the clearing the
            // rows would be listed twice.
            rows.clear();
            for (int row = 0; row < table->rowCount(); ++row)
                rows << table->item(row, 0)->text() + QLatin1Char(' ') + table->item(row, 1)->text();
            totals = dialog->findChild<QLabel*>(QStringLiteral("lblResumo"))->text();
            // Queued: the summaries' window runs its own loop, in which this timer must go on.
            QMetaObject::invokeMethod(dialog->findChild<QPushButton*>(QStringLiteral("btnResumos")), "click", Qt::QueuedConnection);
        });
        // Has to run before the key press below, which comes back only when the dialogs are
        // closed. The checks after it therefore see the finished run.
        poll->start(5);
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(prompt.pending(), 0);
        QVERIFY(progressSeen);
        QCOMPARE(rows, (QStringList { QStringLiteral("%1 Importada").arg(nsu(1)), QStringLiteral("%1 Resumo").arg(nsu(2)),
                           QStringLiteral("%1 Importada").arg(nsu(3)), QStringLiteral("%1 Resumo").arg(nsu(4)) }));
        QVERIFY2(totals.contains(QStringLiteral("2 importada(s)")), qPrintable(totals));
        QCOMPARE(summaries, 2);
        // Two invoices with seven payables each, both with the one percentage that was typed.
        QCOMPARE(count(QStringLiteral("contaspagar"), QStringLiteral("PercComissao = 1.5")), 14);
        // The last answer was 4 of 4, so the download has caught up and the button now tells when
        // the next query is possible.
        QVERIFY2(button->toolTip().contains(QStringLiteral("Nova consulta")), qPrintable(button->toolTip()));
    }

    void cleanupTestCase() { m_server.reset(); }
};

QTEST_MAIN(TestDfe)
#include "tst_dfe.moc"
