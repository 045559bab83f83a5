/*
 * Builds the SOAP question put to the SEFAZ service, sends it over HTTPS with the office's
 * certificate and turns the reply into an Answer. ServiceSettings::fromSettings checks the
 * configuration first, so a DistributionClient is normally built from values already in form. Its
 * constructor sets every fixed option once on a curl handle, and each ask() then only swaps the
 * request body and resets the shared sink and error buffer, so one client serves one call at a
 * time. The reply goes through parseAnswer, and a transport, HTTP or format failure leaves as an
 * Error instead of a partial Answer.
 */
#include "dfe/DistributionClient.h"

#include "core/CurlSink.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "data/Connection.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QUrl>
#include <curl/curl.h>
#include <pugixml.hpp>

#include <cstring>
#include <mutex>

namespace lumaro::dfe {

namespace {

// curl_global_init must not run twice at once, so call_once makes the first client do it and any
// concurrent one wait until it is finished.
void initCurl()
{
    static std::once_flag ready;
    std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Drops the punctuation people type in a CNPJ: "12.345.678/0001-95" becomes "12345678000195",
// whose length fromSettings can then check.
QString digitsOf(const QString& text)
{
    QString digits;
    for (QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}

// The part of a (possibly prefixed) element name after the colon.
bool isNamed(const pugi::xml_node& node, const char* local)
{
    // The sender chooses the namespace prefix, so only the local name is compared: "soap:Body" and
    // "Body" both match "Body".
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, local) == 0;
}

// Looks at direct children only and skips comments and text. When nothing matches it returns a
// null node, on which pugixml calls are harmless, so lookups can be chained without a test at each
// level.
pugi::xml_node childNamed(const pugi::xml_node& parent, const char* local)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && isNamed(c, local))
            return c;
    return {};
}

// Searches the whole tree depth first and takes the first match, which is why callers need not
// know how many envelope elements surround the one they want.
pugi::xml_node findNamed(const pugi::xml_node& root, const char* local)
{
    return root.find_node([local](const pugi::xml_node& n) { return n.type() == pugi::node_element && isNamed(n, local); });
}

// A missing element and an empty one both give an empty string; a caller that must tell a bad
// value from an absent one has to check the text itself, as parseAnswer does for the NSUs.
QString textOf(const pugi::xml_node& parent, const char* local)
{
    return QString::fromUtf8(childNamed(parent, local).child_value()).trimmed();
}

// Replaces the markup characters with entities, so a stray "<" or "&" in a setting or query stays
// text inside the request's XML.
QByteArray escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}


// The TLS library's words for the server refusing the client's certificate.
bool certificateRefused(const QString& detail)
{
    // These must stay in lower case, since the detail is lowered before the comparison. Each is a
    // fragment, so "tlsv1 alert unknown ca" matches whatever surrounds it.
    static const char* const words[] = { "alert unknown ca", "alert bad certificate", "certificate required",
        "alert certificate unknown", "alert access denied", "alert handshake failure", "certificate expired",
        "certificate revoked", "alert unsupported certificate" };
    const QString lower = detail.toLower();
    for (const char* w : words)
        if (lower.contains(QLatin1String(w)))
            return true;
    return false;
}

// A SOAP fault's text (soap:Reason/soap:Text or faultstring), for an answer that is not 200.
QString faultText(const QByteArray& body)
{
    pugi::xml_document document;
    // An error page that is not well-formed XML simply gives no text, and the caller reports the
    // HTTP code alone.
    if (!document.load_buffer(body.constData(), size_t(body.size()), pugi::parse_default))
        return {};
    // The SOAP 1.2 name is tried before the SOAP 1.1 one. The result is put on one line and cut to
    // 300 characters because it goes into an error message.
    for (const char* name : { "Text", "faultstring" }) {
        const pugi::xml_node n = findNamed(document, name);
        if (n)
            return QString::fromUtf8(n.child_value()).simplified().left(300);
    }
    return {};
}

} // namespace

bool ServiceSettings::certificateConfigured()
{
    return !Settings::value(QStringLiteral("dfe/certificate")).trimmed().isEmpty();
}

// Letters are tried as the hash key first, then the text is compared with the hash's values: " sp
// " gives "35", "35" gives "35" and "99" gives an empty string.
QString stateCode(const QString& uf)
{
    static const QHash<QString, QString> codes {
        { "RO", "11" }, { "AC", "12" }, { "AM", "13" }, { "RR", "14" }, { "PA", "15" }, { "AP", "16" }, { "TO", "17" },
        { "MA", "21" }, { "PI", "22" }, { "CE", "23" }, { "RN", "24" }, { "PB", "25" }, { "PE", "26" }, { "AL", "27" },
        { "SE", "28" }, { "BA", "29" }, { "MG", "31" }, { "ES", "32" }, { "RJ", "33" }, { "SP", "35" }, { "PR", "41" },
        { "SC", "42" }, { "RS", "43" }, { "MS", "50" }, { "MT", "51" }, { "GO", "52" }, { "DF", "53" },
    };
    const QString text = uf.trimmed().toUpper();
    if (codes.contains(text))
        return codes.value(text);
    for (const QString& code : codes)
        if (code == text)
            return code;
    return {};
}

// Checks in order the certificate file, environment, address, CNPJ and state, and throws at the
// first one that is wrong, so a returned object has passed them all. No network connection to the
// service is made here.
ServiceSettings ServiceSettings::fromSettings(Connection& connection, const LoginState& login)
{
    ServiceSettings s;
    s.certificate = Settings::value(QStringLiteral("dfe/certificate")).trimmed();
    // Unlike the other settings this one is not trimmed, because a space can be part of a
    // password.
    s.password = Settings::value(QStringLiteral("dfe/certificatePassword"));
    s.caFile = Settings::value(QStringLiteral("dfe/caFile")).trimmed();
    if (s.certificate.isEmpty())
        throw Error(QStringLiteral("O certificado digital do escritório não está configurado (dfe/certificate nas "
                                   "configurações, um arquivo .pfx ou .p12 do certificado A1)."));
    if (!QFileInfo(s.certificate).isReadable())
        throw Error(QStringLiteral("O arquivo do certificado digital (dfe/certificate) não foi encontrado ou não pode "
                                   "ser lido: %1").arg(s.certificate));

    // A missing setting means production. The names are accepted with or without the accent, as
    // are the service's own numbers 1 and 2; other text is refused, so a typing mistake cannot
    // pick an environment silently.
    const QString environment = Settings::value(QStringLiteral("dfe/environment"), QStringLiteral("producao")).trimmed().toLower();
    if (environment == QLatin1String("producao") || environment == QLatin1String("produção") || environment == QLatin1String("1"))
        s.environment = Environment::Production;
    else if (environment == QLatin1String("homologacao") || environment == QLatin1String("homologação")
        || environment == QLatin1String("2"))
        s.environment = Environment::Homologation;
    else
        throw Error(QStringLiteral("O ambiente da SEFAZ (dfe/environment) deve ser producao ou homologacao, não "
                                   "\"%1\".").arg(environment));
    s.url = Settings::value(QStringLiteral("dfe/url")).trimmed();
    if (s.url.isEmpty())
        s.url = QString::fromLatin1(s.environment == Environment::Production ? kProductionUrl : kHomologationUrl);
    // Strict parsing rejects malformed addresses instead of repairing them. Plain http is refused,
    // as is a user name or password written inside the address.
    const QUrl url(s.url, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty()
        || !url.userInfo().isEmpty())
        throw Error(QStringLiteral("O endereço do serviço da SEFAZ (dfe/url) deve ser https://servidor/caminho."));

    // The login branch's company, for what the settings leave out.
    QString companyCnpj, companyUf;
    // The second query is the fallback when the branch has no company row: it takes the lowest
    // codempresa. Its "? is not null" is true for the value bound here and is there so that both
    // statements take the same single parameter.
    for (const QString& sql : { QStringLiteral("select cnpj, uf from cadempresa where codempresa = ?"),
             QStringLiteral("select cnpj, uf from cadempresa where ? is not null order by codempresa limit 1") }) {
        // A login without a branch is treated as branch 1.
        QSqlQuery company = connection.run(sql, { login.branchCode.trimmed().isEmpty() ? QStringLiteral("1") : login.branchCode.trimmed() });
        if (company.next()) {
            companyCnpj = company.value(0).toString();
            companyUf = company.value(1).toString();
            // The first row found settles both values, even if its cnpj or uf is blank; the checks
            // below then report the blank.
            break;
        }
    }
    // The setting wins over the company's record. The error quotes the text before its punctuation
    // was removed, so the user can recognise what was typed.
    const QString cnpj = Settings::value(QStringLiteral("dfe/cnpj")).trimmed();
    s.cnpj = digitsOf(cnpj.isEmpty() ? companyCnpj : cnpj);
    if (s.cnpj.size() != 14 && s.cnpj.size() != 11)
        throw Error(QStringLiteral("O CNPJ do escritório para a consulta à SEFAZ não é válido: \"%1\". Informe-o em "
                                   "dfe/cnpj nas configurações ou no cadastro da empresa.")
                        .arg(cnpj.isEmpty() ? companyCnpj : cnpj));
    const QString uf = Settings::value(QStringLiteral("dfe/uf")).trimmed();
    s.uf = stateCode(uf.isEmpty() ? companyUf : uf);
    if (s.uf.isEmpty())
        throw Error(QStringLiteral("O estado do escritório para a consulta à SEFAZ (dfe/uf nas configurações: a sigla, "
                                   "como SP, ou o código do IBGE, como 35) não é válido: \"%1\".")
                        .arg(uf.isEmpty() ? companyUf : uf));
    return s;
}

QString ServiceSettings::environmentName() const
{
    return environment == Environment::Production ? QStringLiteral("produção") : QStringLiteral("homologação");
}

// Leading zeros count towards the 15 digits: "123" becomes "000000000000123", while a text of 16
// digits is refused even if it starts with zeros. Padding to one width also makes NSUs compare
// correctly as text.
QString nsuText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 15)
        return {};
    // Compared with the ASCII digits directly, because QChar::isDigit would also accept digits of
    // other scripts.
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return {};
    return t.rightJustified(15, QLatin1Char('0'));
}

// The inner distDFeInt is written without an XML declaration, since a declaration may stand only
// at the very start of the whole document, where the envelope has it.
QByteArray requestBody(const ServiceSettings& settings, const Query& query)
{
    QByteArray message = "<distDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\">";
    message += "<tpAmb>" + QByteArray::number(settings.tpAmb()) + "</tpAmb>";
    message += "<cUFAutor>" + escaped(settings.uf) + "</cUFAutor>";
    // The length alone decides the element: 11 digits are sent as CPF, anything else as CNPJ.
    // fromSettings lets only 11 or 14 through.
    message += settings.cnpj.size() == 11 ? "<CPF>" + escaped(settings.cnpj) + "</CPF>"
                                          : "<CNPJ>" + escaped(settings.cnpj) + "</CNPJ>";
    // An access key takes precedence; ultNSU is then ignored even when it is filled.
    if (!query.chNFe.isEmpty())
        message += "<consChNFe><chNFe>" + escaped(query.chNFe) + "</chNFe></consChNFe>";
    else
        message += "<distNSU><ultNSU>" + escaped(nsuText(query.ultNSU)) + "</ultNSU></distNSU>";
    message += "</distDFeInt>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">"
           "<soap12:Body><nfeDistDFeInteresse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\">"
           "<nfeDadosMsg>"
        + message + "</nfeDadosMsg></nfeDistDFeInteresse></soap12:Body></soap12:Envelope>";
}

// Only the form of the reply is judged here. A well-formed refusal by the service is returned like
// any other Answer, so the caller must look at cStat before using the documents.
Answer parseAnswer(const QByteArray& body)
{
    pugi::xml_document document;
    // The DOCTYPE is kept as a node to be refused; entities are never expanded.
    const pugi::xml_parse_result parsed
        = document.load_buffer(body.constData(), size_t(body.size()), pugi::parse_default | pugi::parse_doctype);
    if (!parsed)
        throw Error(QStringLiteral("A resposta do serviço da SEFAZ não é um XML válido (%1).")
                        .arg(QString::fromUtf8(parsed.description())));
    // A document type declaration can only stand at the top level, so the document's direct
    // children are the only nodes to look at.
    for (pugi::xml_node n = document.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_doctype)
            throw Error(QStringLiteral("A resposta do serviço da SEFAZ declara um DTD; não foi lida."));
    const pugi::xml_node ret = findNamed(document, "retDistDFeInt");
    if (!ret)
        throw Error(QStringLiteral("A resposta do serviço da SEFAZ não tem o retorno da consulta (retDistDFeInt)."));
    Answer answer;
    answer.tpAmb = textOf(ret, "tpAmb").toInt();
    answer.verAplic = textOf(ret, "verAplic");
    bool ok = false;
    // The flag separates a missing or non-numeric status from a real number; without it both would
    // read as 0.
    answer.cStat = textOf(ret, "cStat").toInt(&ok);
    if (!ok || answer.cStat <= 0)
        throw Error(QStringLiteral("A resposta do serviço da SEFAZ não tem uma situação (cStat) válida."));
    answer.xMotivo = textOf(ret, "xMotivo").left(500);
    answer.dhResp = textOf(ret, "dhResp").left(40);
    const QString ult = textOf(ret, "ultNSU");
    const QString max = textOf(ret, "maxNSU");
    answer.ultNSU = nsuText(ult);
    answer.maxNSU = nsuText(max);
    // An absent NSU is allowed and stays empty. The error is for text that was there but that
    // nsuText refused, which shows as a filled source beside an empty result.
    if ((!ult.isEmpty() && answer.ultNSU.isEmpty()) || (!max.isEmpty() && answer.maxNSU.isEmpty()))
        throw Error(QStringLiteral("A resposta do serviço da SEFAZ tem um NSU inválido (ultNSU %1, maxNSU %2).")
                        .arg(ult.left(20), max.left(20)));
    // Without a batch element both lookups give null nodes, the loop does not run and the document
    // list stays empty.
    for (pugi::xml_node doc = childNamed(childNamed(ret, "loteDistDFeInt"), "docZip"); doc;
         doc = doc.next_sibling()) {
        if (doc.type() != pugi::node_element || !isNamed(doc, "docZip"))
            continue;
        DocZip zip;
        zip.nsu = QString::fromUtf8(doc.attribute("NSU").value()).trimmed();
        zip.schema = QString::fromUtf8(doc.attribute("schema").value()).trimmed().left(60);
        // The bytes are copied out of the XML tree, which is gone when this function returns, and
        // are left encoded as received.
        zip.content = QByteArray(doc.child_value());
        answer.documents << zip;
    }
    return answer;
}

// Holds what libcurl uses between calls. It keeps plain pointers to the error buffer, the header
// list and the sink, so these must stay at one address for as long as the handle may be used;
// living behind a unique_ptr gives them that.
struct DistributionClient::Handle
{
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    CurlSink sink;
    QByteArray url, certificate, password, caFile;
    ~Handle()
    {
        if (headers)
            curl_slist_free_all(headers);
        if (curl)
            curl_easy_cleanup(curl);
        // Overwrites the password's bytes in this buffer before its memory is released.
        password.fill('\0');
    }
};

DistributionClient::DistributionClient(const ServiceSettings& settings)
    : m_settings(settings)
    , m_handle(std::make_unique<Handle>())
{
    // The global setup has to come before the first easy handle. If that handle cannot be made,
    // the throw still destroys m_handle, whose destructor skips the null pointers.
    initCurl();
    Handle& h = *m_handle;
    h.curl = curl_easy_init();
    if (!h.curl)
        throw Error(QStringLiteral("Não foi possível iniciar a biblioteca de rede (libcurl)."));
    h.url = settings.url.toUtf8();
    // File paths go through encodeName because libcurl takes them in the system's file name
    // encoding, while the address and password are sent as UTF-8.
    h.certificate = QFile::encodeName(settings.certificate);
    h.password = settings.password.toUtf8();
    h.caFile = QFile::encodeName(settings.caFile);
    CURL* c = h.curl;
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, h.error);
    curl_easy_setopt(c, CURLOPT_URL, h.url.constData());
    // The units differ: connecting is limited in milliseconds (15000 is 15 seconds), the whole
    // transfer below in seconds, connecting included.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(settings.timeoutSeconds));
    // The server's certificate always checked; the office's certificate as the client's.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to be issued for the host name in the address, on top
    // of the chain check above.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!h.caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, h.caFile.constData());
    curl_easy_setopt(c, CURLOPT_SSLCERT, h.certificate.constData());
    // A PKCS#12 file carries the private key beside the certificate, so no separate key file is
    // set and the password below opens both.
    curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "P12");
    curl_easy_setopt(c, CURLOPT_KEYPASSWD, h.password.constData());
    // SOAP 1.2 carries the action as a parameter of Content-Type, where SOAP 1.1 used a SOAPAction
    // header.
    h.headers = curl_slist_append(h.headers,
        "Content-Type: application/soap+xml; charset=utf-8; "
        "action=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe/nfeDistDFeInteresse\"");
    // A header name with nothing after the colon removes it. Otherwise libcurl may announce a
    // larger body with "Expect: 100-continue" and wait for the server's go-ahead.
    h.headers = curl_slist_append(h.headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlSink::write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &h.sink);
}

// Defined here because destroying the unique_ptr needs the complete Handle, which the header only
// declares.
DistributionClient::~DistributionClient() = default;

Answer DistributionClient::ask(const Query& query)
{
    Handle& h = *m_handle;
    // CURLOPT_POSTFIELDS stores the pointer without copying, so this array has to live until
    // curl_easy_perform returns.
    const QByteArray body = requestBody(m_settings, query);
    // The sink and error buffer still hold the previous call's contents; left as they were, an old
    // answer would run into the new one.
    h.sink.data.clear();
    h.sink.overflow = false;
    h.sink.limit = m_settings.maxAnswerBytes;
    h.error[0] = '\0';
    curl_easy_setopt(h.curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(h.curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    const CURLcode code = curl_easy_perform(h.curl);
    // Used in messages only. The query and fragment are cut off, and toDisplayString leaves out a
    // password.
    const QString where = QUrl(m_settings.url).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toDisplayString();
    if (code != CURLE_OK) {
        // The buffer usually has the more precise text; when libcurl left it empty, the general
        // description of the code is used. The tests below run from specific causes to the general
        // message at the end, so their order matters.
        const QString detail = h.error[0] ? QString::fromUtf8(h.error).trimmed() : QString::fromUtf8(curl_easy_strerror(code));
        if (code == CURLE_SSL_CERTPROBLEM)
            throw Error(QStringLiteral("O certificado digital do escritório (dfe/certificate) não pôde ser usado: a "
                                       "senha (dfe/certificatePassword) não confere ou o arquivo não é um certificado "
                                       "A1 (PKCS#12) válido. Nenhum documento foi baixado."));
        if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE)
            throw Error(QStringLiteral("A conexão segura com o serviço da SEFAZ (%1) falhou: o certificado do servidor "
                                       "não foi aceito (%2). Se o servidor usa uma autoridade certificadora própria, "
                                       "indique-a em dfe/caFile.")
                            .arg(where, detail));
        // Tested by text and before the general TLS failure, because the server's refusal can
        // arrive under different curl codes, for example only on the first read with TLS 1.3.
        if (certificateRefused(detail))
            throw Error(QStringLiteral("O serviço da SEFAZ (%1) recusou o certificado digital do escritório (%2). "
                                       "Confira se o certificado em dfe/certificate é o A1 da empresa, está dentro da "
                                       "validade e é do CNPJ consultado. Nenhum documento foi baixado.")
                            .arg(where, detail));
        if (code == CURLE_SSL_CONNECT_ERROR)
            throw Error(QStringLiteral("A conexão segura com o serviço da SEFAZ (%1) falhou: %2").arg(where, detail));
        // A write error can have other causes, so the sink's flag has to confirm that the limit
        // was passed. With the default limit, 67108864 / 1048576 shows as 64 MB.
        if (code == CURLE_WRITE_ERROR && h.sink.overflow)
            throw Error(QStringLiteral("A resposta do serviço da SEFAZ passa de %1 MB; não foi lida.")
                            .arg(m_settings.maxAnswerBytes / (1024 * 1024)));
        if (code == CURLE_OPERATION_TIMEDOUT)
            throw Error(QStringLiteral("O serviço da SEFAZ (%1) não respondeu a tempo (%2).").arg(where, detail));
        throw Error(QStringLiteral("A comunicação com o serviço da SEFAZ (%1) falhou: %2").arg(where, detail));
    }
    long status = 0;
    curl_easy_getinfo(h.curl, CURLINFO_RESPONSE_CODE, &status);
    // libcurl counts an HTTP error page as a successful transfer, so the status needs its own
    // check before the body is read as an answer.
    if (status != 200) {
        const QString fault = faultText(h.sink.data);
        throw Error(QStringLiteral("O serviço da SEFAZ (%1) respondeu com o código HTTP %2%3.")
                        .arg(where)
                        .arg(status)
                        .arg(fault.isEmpty() ? QString() : QStringLiteral(": ") + fault));
    }
    return parseAnswer(h.sink.data);
}

} // namespace lumaro::dfe
