#pragma once

#include <QByteArray>
#include <QDate>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumaro {

// The company-data lookup by CNPJ of the supplier register (keys under "cnpjLookup/"): whether
// leaving the CNPJ box opens it, the services asked in turn ("brasilapi", "receitaws", "cnpjws"),
// the base address of each, and how long each one may take to answer.
struct CnpjLookupSettings
{
    bool enabled = true;
    QStringList services{ QStringLiteral("brasilapi"), QStringLiteral("receitaws"), QStringLiteral("cnpjws") };
    QString brasilApi = QStringLiteral("https://brasilapi.com.br");
    QString receitaWs = QStringLiteral("https://receitaws.com.br");
    QString cnpjWs = QStringLiteral("https://publica.cnpj.ws");
    int timeoutMs = 5000;
};

} // namespace lumaro

namespace lumaro::br {

// The public company-data services that answer a CNPJ with JSON (no captcha, no key).
enum class CnpjService { BrasilApi, ReceitaWs, CnpjWs };

// A company as a service describes it, in the supplier register's terms.
struct CompanyData
{
    QString razaoSocial;
    QString fantasia;
    QString endereco; // the kind of street and the street ("RUA DAS FLORES")
    QString numero;
    QString complemento;
    QString cep; // "12345-678" when the service gave eight digits; otherwise as received
    QString bairro;
    QString cidade;
    QString uf;

    QString service; // the service that answered ("BrasilAPI")
    // The date of its data: when the service last read the company from the federal register
    // (ReceitaWS, CNPJ.ws), or, for a service that does not say, the date of the company's
    // registration status (BrasilAPI). Invalid when the answer carries neither.
    QDate dataDate;
    bool dateIsStatusDate = false;

    // "Dados obtidos de BrasilAPI (situação cadastral de 03/10/2013)."
    QString origin() const;
};

struct CnpjLookupResult
{
    bool ok = false;
    bool notFound = false; // a service said the CNPJ does not exist; no other was asked
    CompanyData data;
    QString error; // Portuguese, for the error box
};

// Asks the services in the order given, each with its own time limit, until one answers.
//
// Each service is asked GET {base}/... with the CNPJ's fourteen characters (letters of the
// alphanumeric CNPJ in upper case, punctuation dropped); certificates are checked, no proxy is
// set here (libcurl's environment variables apply), redirections are not followed.
//
// - An answer with the company ends the lookup.
// - "Not found" (HTTP 404, or the service's own not-found answer) ends it too: the company is
//   not in the register, and another service would only say it again.
// - A time-out, a connection failure, HTTP 429 (too many queries), a server error (5xx), any
//   other unexpected status, and an answer that is not the service's JSON (malformed, or
//   without the company's name) are failures of that service: the next one is asked. When
//   every service failed, the error lists what each one did.
class CnpjLookup
{
public:
    struct Address
    {
        CnpjService service;
        QString base; // "https://brasilapi.com.br", no trailing slash
    };
    struct Options
    {
        QList<Address> services; // in the order they are asked
        int timeoutMs = 5000; // for each service: connecting and answering
        bool removeDoubleSpaces = true; // runs of blanks in every returned value become one

        // The services, addresses and time limit of the settings; throws Error for an
        // unknown service name.
        static Options fromSettings(const CnpjLookupSettings& settings);
    };

    // Never throws. Blocks for at most the sum of the services' time limits.
    static CnpjLookupResult lookUp(const QString& cnpj, const Options& options);
    // The same on a worker thread; the future holds the one result.
    static QFuture<CnpjLookupResult> lookUpAsync(const QString& cnpj, const Options& options);

    // --- pieces, public for tests ---
    static QString serviceName(CnpjService service); // "BrasilAPI", "ReceitaWS", "CNPJ.ws"
    static std::optional<CnpjService> serviceByKey(const QString& key); // "brasilapi", ...
    // The address asked for the CNPJ's characters.
    static QByteArray url(const Address& address, const QString& characters);

    // What one answer of a service says.
    struct Answer
    {
        enum Kind { Company, NotFound, Malformed } kind = Malformed;
        CompanyData data; // Company
        QString message; // NotFound: the service's own words, when it gave any; Malformed: what is wrong
    };
    // An answer with HTTP status 200 or 404; values are as received (spaces untouched).
    static Answer parse(CnpjService service, int httpStatus, const QByteArray& body);
    // Runs of blanks inside the text become one blank.
    static QString collapseSpaces(const QString& text);
    // Eight digits, however punctuated, as "12345-678"; any other text trimmed, as it is.
    static QString normalizeCep(const QString& text);
};

} // namespace lumaro::br
