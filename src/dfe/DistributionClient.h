#pragma once

#include "data/Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace lumaro {

class Connection;
struct LoginState;

// The national distribution of electronic documents (NFeDistribuicaoDFe, "distribuição de
// DF-e de interesse", layout 1.01): every NF-e and event in which the office's CNPJ takes part,
// asked by sequence number (NSU) or by an access key, over SOAP 1.2 and HTTPS with the office's
// A1 certificate as the TLS client certificate.
namespace dfe {

enum class Environment { Production = 1, Homologation = 2 };

inline constexpr const char* kProductionUrl = "https://www1.nfe.fazenda.gov.br/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx";
inline constexpr const char* kHomologationUrl = "https://hom1.nfe.fazenda.gov.br/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx";
inline constexpr const char* kAction = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe/nfeDistDFeInteresse";

// The service's settings (dfe/...). The certificate's password is only ever read from the
// settings file and handed to the TLS library; it is never logged, shown or stored elsewhere.
struct ServiceSettings
{
    QString certificate; // PKCS#12 file
    QString password;
    QString cnpj;        // 14 digits (or a CPF's 11): whose documents are asked
    QString uf;          // cUFAutor: the IBGE code of the author's state, two digits
    Environment environment = Environment::Production;
    QString url;
    QString caFile;      // extra certificate authorities (PEM) for the server's chain
    int connectTimeoutMs = 15000;
    int timeoutSeconds = 120;
    qint64 maxAnswerBytes = 64 * 1024 * 1024;

    // Whether a certificate is configured at all (dfe/certificate): "Baixar XML [F5]" is offered.
    static bool certificateConfigured();
    // From the settings; the CNPJ and the state default to the login branch's company
    // (cadempresa). Throws Error (in Portuguese) when a value is missing or wrong.
    static ServiceSettings fromSettings(Connection& connection, const LoginState& login);
    // "produção" / "homologação".
    QString environmentName() const;
    int tpAmb() const { return int(environment); }
};

// The IBGE code of a state given by its letters ("SP" → "35") or already as its code; empty
// when it is neither.
QString stateCode(const QString& uf);

// One question: the documents after an NSU, or the document of one access key.
struct Query
{
    QString ultNSU; // 15 digits
    QString chNFe;  // 44 characters, when asking by key
};

// The SOAP 1.2 envelope of distDFeInt for the query.
QByteArray requestBody(const ServiceSettings& settings, const Query& query);

// One document of an answer: its NSU, its schema ("procNFe_v4.00.xsd") and its content as sent
// (base64 of gzip).
struct DocZip
{
    QString nsu;
    QString schema;
    QByteArray content;
};

// retDistDFeInt.
struct Answer
{
    int tpAmb = 0;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    QString dhResp;
    QString ultNSU; // 15 digits
    QString maxNSU;
    QList<DocZip> documents;
};

// Reads the service's answer (the SOAP envelope, or retDistDFeInt bare). Throws Error when it is
// not one: not XML, a DTD, no retDistDFeInt, a status or NSU out of form.
Answer parseAnswer(const QByteArray& body);

// An NSU as 15 digits; empty when the text is not a number of at most 15 digits.
QString nsuText(const QString& text);

// The service over libcurl (OpenSSL): the certificate as TLS client certificate, the server's
// certificate always checked. Every failure throws Error with a message in Portuguese; the
// certificate's password never appears in one.
class DistributionClient
{
public:
    explicit DistributionClient(const ServiceSettings& settings);
    ~DistributionClient();
    DistributionClient(const DistributionClient&) = delete;
    DistributionClient& operator=(const DistributionClient&) = delete;

    Answer ask(const Query& query);

private:
    struct Handle;
    ServiceSettings m_settings;
    std::unique_ptr<Handle> m_handle;
};

} // namespace dfe
} // namespace lumaro
