/*
 * Looks a company up by its CNPJ over HTTP and brings three differently shaped JSON answers into
 * one set of fields. lookUp validates the number, then for each configured address builds the URL,
 * fetches it with get and hands a 200 or 404 body to parse, which picks the reader for that
 * service. A company or a not-found answer ends the loop; anything else is noted as an Attempt and
 * the next address is tried. lookUpAsync runs the same function on a thread of its own. Lookups
 * share libcurl's global set-up, which has to be done before the first transfer.
 */
#include "br/CnpjLookup.h"

#include "br/Documents.h"
#include "data/Errors.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QPromise>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace lumaro::br {

namespace {

// Counted on the bytes libcurl hands over, that is after decompression, so a small compressed
// answer that unpacks beyond 1,048,576 bytes is stopped too.
constexpr qsizetype kMaxBody = 1024 * 1024; // a company's JSON is a few kilobytes

// Lookups may start on several threads at once, and curl_global_init is not thread-safe in every
// libcurl build. The first caller runs it while the others wait at the flag.
void initCurl()
{
    static std::once_flag ready;
    std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl calls this once for each piece of the body, so one answer may arrive in many calls.
// Returning a number other than the bytes offered makes the transfer fail, which lookUp reports as
// a connection failure before trying the next service.
size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<QByteArray*>(user);
    const size_t bytes = size * count;
    // Tested before appending, so the body never grows past the limit: with 1,048,000 bytes held,
    // 576 more are accepted and 577 are refused.
    if (body->size() + qsizetype(bytes) > kMaxBody)
        return 0; // ends the transfer: not what a service answers
    body->append(data, qsizetype(bytes));
    return bytes;
}

// Two separate verdicts: code says whether the transfer worked, status what the server answered.
// An HTTP 500 still has CURLE_OK, and status stays 0 when no response arrived.
struct Reply
{
    CURLcode code = CURLE_OK;
    long status = 0;
    // Filled by onBody during the transfer, so it may hold part of an answer when code is not
    // CURLE_OK.
    QByteArray body;
    QString reason; // libcurl's words when the transfer failed
};

// One blocking GET on a fresh handle. Failures come back in the Reply instead of being thrown,
// which lets lookUp go on to the next service.
Reply get(const QByteArray& url, int timeoutMs)
{
    Reply reply;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        reply.code = CURLE_FAILED_INIT;
        reply.reason = QStringLiteral("não foi possível iniciar o cliente HTTP");
        return reply;
    }
    CURL* c = curl.get();
    // Zeroed because libcurl does not write a message for every failure; an untouched buffer must
    // read as empty for the fallback below to work.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    // libcurl keeps a pointer to the list, not a copy, so the list has to live until the transfer
    // is over.
    const auto freeHeaders = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>(headers, &curl_slist_free_all);

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // The base address comes from the settings; with this list a scheme such as file: is refused
    // by libcurl.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Without this, libcurl may use signals for time-outs while resolving names, and signals
    // concern the whole process, not just the worker thread that runs the lookup.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
    // This limit covers the whole transfer, connecting included, so a service costs timeoutMs at
    // most and not twice that. Zero would mean no total limit to libcurl.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // A 301 or 302 therefore comes back as the status itself, and lookUp counts it as an
    // unexpected answer.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Lumaro");
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, ""); // whatever compression libcurl knows
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);

    reply.code = curl_easy_perform(c);
    // Read even after a failure, when it may be 0 or belong to an answer that was cut off; lookUp
    // looks at code first for that reason.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    if (reply.code != CURLE_OK) {
        reply.reason = QString::fromUtf8(errorBuffer).trimmed();
        if (reply.reason.isEmpty())
            reply.reason = QString::fromUtf8(curl_easy_strerror(reply.code));
    }
    return reply;
}

// Three significant digits with a decimal comma: 5000 gives "5", 1500 gives "1,5" and 12345 gives
// "12,3".
QString seconds(int ms)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(ms / 1000.0, 'g', 3);
}

// A value of the answer as text: strings as they are, numbers without a fraction, nothing for null.
QString text(const QJsonObject& object, const char* key)
{
    // A missing key yields an undefined value and ends as an empty text, as do booleans, arrays
    // and objects. The readers can thus test for emptiness alone.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        return value.toString().trimmed();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers go through qint64 because QString::number on a double keeps six
        // significant digits: 1310100 would become "1.3101e+06".
        return number == double(qint64(number)) ? QString::number(qint64(number)) : QString::number(number);
    }
    return {};
}

// "2019-10-16T04:25:32.346Z" (the local date of that moment) or "2013-10-03".
QDate dateOf(const QString& value)
{
    // A bare date also parses here, as midnight, so the length test sends it to the second branch.
    // With a time, the zone matters: 01:00Z on the 16th is still the 15th at three hours behind
    // UTC. Unreadable text gives an invalid date, which origin leaves out.
    const QDateTime moment = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (moment.isValid() && value.size() > 10)
        return moment.toLocalTime().date();
    return QDate::fromString(value.left(10), Qt::ISODate);
}

// The kind of street before the street, unless the street already begins with it.
QString street(const QString& kind, const QString& name)
{
    // The added blank makes the kind match as a whole word: "AV" before "AVENCAS" gives "AV
    // AVENCAS", while "RUA" before "Rua das Flores" changes nothing.
    if (name.isEmpty() || kind.isEmpty() || name.startsWith(kind + QLatin1Char(' '), Qt::CaseInsensitive))
        return name;
    return kind + QLatin1Char(' ') + name;
}

// Counts as a failure of this one service: lookUp notes the reason and asks the next.
CnpjLookup::Answer malformed(const QString& why)
{
    CnpjLookup::Answer answer;
    answer.kind = CnpjLookup::Answer::Malformed;
    answer.message = why;
    return answer;
}

// Ends the whole lookup, so it must be used just for a service's clear statement about the CNPJ.
// The message may be empty.
CnpjLookup::Answer notFound(const QString& message)
{
    CnpjLookup::Answer answer;
    answer.kind = CnpjLookup::Answer::NotFound;
    answer.message = message;
    return answer;
}

CnpjLookup::Answer company(CompanyData data)
{
    CnpjLookup::Answer answer;
    answer.kind = CnpjLookup::Answer::Company;
    answer.data = std::move(data);
    return answer;
}

// The company's name is the one required field. Others that are missing stay empty and do not fail
// the answer.
CnpjLookup::Answer parseBrasilApi(const QJsonObject& o)
{
    CompanyData d;
    d.razaoSocial = text(o, "razao_social");
    if (d.razaoSocial.isEmpty())
        return malformed(QStringLiteral("resposta sem a razão social"));
    d.fantasia = text(o, "nome_fantasia");
    QString kind = text(o, "descricao_tipo_de_logradouro");
    if (kind.isEmpty())
        kind = text(o, "descricao_tipo_logradouro"); // the name of earlier versions
    d.endereco = street(kind, text(o, "logradouro"));
    d.numero = text(o, "numero");
    d.complemento = text(o, "complemento");
    d.bairro = text(o, "bairro");
    d.cep = text(o, "cep");
    d.cidade = text(o, "municipio");
    d.uf = text(o, "uf");
    d.dataDate = dateOf(text(o, "data_situacao_cadastral"));
    // Makes origin describe the date as that of the registration status instead of the last
    // update.
    d.dateIsStatusDate = true;
    return company(d);
}

// The status is tested before the name: an error answer without "nome" would otherwise count as
// malformed and send lookUp to the next service.
CnpjLookup::Answer parseReceitaWs(const QJsonObject& o)
{
    // Answered with HTTP 200 either way: "OK" with the company, "ERROR" with the reason
    // (a CNPJ the federal register does not know or refuses).
    if (text(o, "status").compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0)
        return notFound(text(o, "message"));
    CompanyData d;
    d.razaoSocial = text(o, "nome");
    if (d.razaoSocial.isEmpty())
        return malformed(QStringLiteral("resposta sem a razão social"));
    d.fantasia = text(o, "fantasia");
    d.endereco = text(o, "logradouro"); // given with its kind ("AV PAULISTA")
    d.numero = text(o, "numero");
    d.complemento = text(o, "complemento");
    d.bairro = text(o, "bairro");
    d.cep = text(o, "cep");
    d.cidade = text(o, "municipio");
    d.uf = text(o, "uf");
    d.dataDate = dateOf(text(o, "ultima_atualizacao"));
    return company(d);
}

// The name sits at the top level, the address inside "estabelecimento", and city and state in
// objects of their own within it. A missing object reads as an empty one, so its fields come out
// empty.
CnpjLookup::Answer parseCnpjWs(const QJsonObject& o)
{
    CompanyData d;
    d.razaoSocial = text(o, "razao_social");
    if (d.razaoSocial.isEmpty())
        return malformed(QStringLiteral("resposta sem a razão social"));
    const QJsonObject place = o.value(QLatin1String("estabelecimento")).toObject();
    d.fantasia = text(place, "nome_fantasia");
    d.endereco = street(text(place, "tipo_logradouro"), text(place, "logradouro"));
    d.numero = text(place, "numero");
    d.complemento = text(place, "complemento");
    d.bairro = text(place, "bairro");
    d.cep = text(place, "cep");
    d.cidade = text(place.value(QLatin1String("cidade")).toObject(), "nome");
    d.uf = text(place.value(QLatin1String("estado")).toObject(), "sigla");
    d.dataDate = dateOf(text(place, "atualizado_em"));
    return company(d);
}

// What one service did, for the error that lists them all.
struct Attempt
{
    QString service;
    // Written without a final period, which lookUp adds when it builds the list.
    QString what;
};

// The templates end with their own period, so trailing ones are removed: "CNPJ inválido." from
// ReceitaWS becomes "CNPJ não encontrado (ReceitaWS: CNPJ inválido)." A message of nothing but
// periods gives the short form.
QString notFoundText(const QString& service, QString message)
{
    while (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    return message.isEmpty() ? QStringLiteral("CNPJ não encontrado (%1).").arg(service)
                             : QStringLiteral("CNPJ não encontrado (%1: %2).").arg(service, message);
}

} // namespace

// The service name is filled in by lookUp, not by parse, so the sentence is complete only for data
// that went through a lookup.
QString CompanyData::origin() const
{
    QString text = QStringLiteral("Dados obtidos de %1").arg(service);
    if (dataDate.isValid())
        text += (dateIsStatusDate ? QStringLiteral(" (situação cadastral de %1)")
                                  : QStringLiteral(" (atualizados em %1)"))
                    .arg(dataDate.toString(QStringLiteral("dd/MM/yyyy")));
    return text + QLatin1Char('.');
}

// Names for display, not settings keys: serviceByKey does not accept "CNPJ.ws". With no default in
// the switch, a compiler can warn here when an enumerator is added.
QString CnpjLookup::serviceName(CnpjService service)
{
    switch (service) {
    case CnpjService::BrasilApi:
        return QStringLiteral("BrasilAPI");
    case CnpjService::ReceitaWs:
        return QStringLiteral("ReceitaWS");
    case CnpjService::CnpjWs:
        return QStringLiteral("CNPJ.ws");
    }
    return {};
}

// Blanks around the key and letter case do not matter: " BrasilAPI " is found.
std::optional<CnpjService> CnpjLookup::serviceByKey(const QString& key)
{
    const QString k = key.trimmed().toLower();
    if (k == QLatin1String("brasilapi"))
        return CnpjService::BrasilApi;
    if (k == QLatin1String("receitaws"))
        return CnpjService::ReceitaWs;
    if (k == QLatin1String("cnpjws"))
        return CnpjService::CnpjWs;
    return std::nullopt;
}

// One unknown key rejects the whole list. An empty list passes and is reported later by lookUp, a
// key given twice is asked twice, and removeDoubleSpaces keeps its default because the settings do
// not carry it.
CnpjLookup::Options CnpjLookup::Options::fromSettings(const CnpjLookupSettings& settings)
{
    Options options;
    options.timeoutMs = settings.timeoutMs;
    for (const QString& key : settings.services) {
        const std::optional<CnpjService> service = serviceByKey(key);
        if (!service)
            throw Error(QStringLiteral("Serviço de consulta de CNPJ desconhecido nas configurações: \"%1\" "
                                       "(use brasilapi, receitaws ou cnpjws).")
                            .arg(key));
        switch (*service) {
        case CnpjService::BrasilApi:
            options.services.append({ *service, settings.brasilApi });
            break;
        case CnpjService::ReceitaWs:
            options.services.append({ *service, settings.receitaWs });
            break;
        case CnpjService::CnpjWs:
            options.services.append({ *service, settings.cnpjWs });
            break;
        }
    }
    return options;
}

QByteArray CnpjLookup::url(const Address& address, const QString& characters)
{
    // Blanks and closing slashes are dropped so that the paths below, which begin with a slash, do
    // not produce a double one.
    QString base = address.base.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QByteArray cnpj = QUrl::toPercentEncoding(characters);
    switch (address.service) {
    case CnpjService::BrasilApi:
        return base.toUtf8() + "/api/cnpj/v1/" + cnpj;
    case CnpjService::ReceitaWs:
        return base.toUtf8() + "/v1/cnpj/" + cnpj;
    case CnpjService::CnpjWs:
        return base.toUtf8() + "/cnpj/" + cnpj;
    }
    return {};
}

// The JSON test comes before the status test, so an HTML page sent with a 404 is malformed, not
// "not found". With a 404, a JSON object of whatever content means not found, even when it gives
// no reason.
CnpjLookup::Answer CnpjLookup::parse(CnpjService service, int httpStatus, const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return malformed(QStringLiteral("a resposta não é um JSON válido (%1)").arg(error.errorString()));
    if (!document.isObject())
        return malformed(QStringLiteral("a resposta não é um objeto JSON"));
    const QJsonObject object = document.object();
    if (httpStatus == 404) {
        // BrasilAPI says why in "message", CNPJ.ws in "detalhes".
        QString message = text(object, "message");
        if (message.isEmpty())
            message = text(object, "detalhes");
        return notFound(message);
    }
    switch (service) {
    case CnpjService::BrasilApi:
        return parseBrasilApi(object);
    case CnpjService::ReceitaWs:
        return parseReceitaWs(object);
    case CnpjService::CnpjWs:
        return parseCnpjWs(object);
    }
    return malformed(QStringLiteral("serviço desconhecido"));
}

// Blanks at the ends are reduced to one, not trimmed, and tabs or line breaks stay as they are.
QString CnpjLookup::collapseSpaces(const QString& text)
{
    static const QRegularExpression runs(QStringLiteral(" {2,}"));
    QString result = text;
    return result.replace(runs, QStringLiteral(" "));
}

// "12.345-678" collects 12345678 and gives "12345-678". Seven digits, or one unexpected character
// such as a letter, return the received text, so nothing the service sent is lost.
QString CnpjLookup::normalizeCep(const QString& text)
{
    QString digits;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
        else if (c != u'.' && c != u'-' && c != u' ')
            return text.trimmed();
    }
    if (digits.size() != 8)
        return text.trimmed();
    return digits.left(5) + QLatin1Char('-') + digits.mid(5);
}

// Ends either with ok and data, or with ok false and an error ready to show; notFound refines the
// second case. The two checks at the top return before a request is sent.
CnpjLookupResult CnpjLookup::lookUp(const QString& cnpj, const Options& options)
{
    CnpjLookupResult result;
    if (!isValidCnpj(cnpj)) {
        result.error = QStringLiteral("O CNPJ informado está incorreto.");
        return result;
    }
    if (options.services.isEmpty()) {
        result.error = QStringLiteral("Nenhum serviço de consulta de CNPJ está configurado.");
        return result;
    }
    initCurl();
    const QString characters = cnpjCharacters(cnpj);
    QList<Attempt> attempts;
    for (const Address& address : options.services) {
        const QString name = serviceName(address.service);
        const Reply reply = get(url(address, characters), options.timeoutMs);
        // The transfer is judged before the status, which means little after a failure. The
        // time-out is tested ahead of the general case so that the message can name the limit.
        if (reply.code == CURLE_OPERATION_TIMEDOUT) {
            attempts.append({ name, QStringLiteral("não respondeu em %1 s").arg(seconds(options.timeoutMs)) });
            continue;
        }
        if (reply.code != CURLE_OK) {
            attempts.append({ name, QStringLiteral("falha na conexão (%1)").arg(reply.reason) });
            continue;
        }
        if (reply.status == 429) {
            attempts.append({ name, QStringLiteral("limite de consultas excedido (HTTP 429)") });
            continue;
        }
        if (reply.status >= 500) {
            attempts.append({ name, QStringLiteral("erro no servidor (HTTP %1)").arg(reply.status) });
            continue;
        }
        // Past this point the status is 200 or 404, the two that parse expects.
        if (reply.status != 200 && reply.status != 404) {
            attempts.append({ name, QStringLiteral("resposta inesperada (HTTP %1)").arg(reply.status) });
            continue;
        }
        const Answer answer = parse(address.service, int(reply.status), reply.body);
        if (answer.kind == Answer::Malformed) {
            // A 404 page that is not the service's JSON means a wrong address, not an unknown CNPJ.
            attempts.append({ name,
                reply.status == 404 ? QStringLiteral("endereço do serviço não encontrado (HTTP 404)")
                                    : QStringLiteral("resposta inválida: %1").arg(answer.message) });
            continue;
        }
        if (answer.kind == Answer::NotFound) {
            result.notFound = true;
            result.error = notFoundText(name, answer.message);
            return result;
        }
        CompanyData data = answer.data;
        data.cep = normalizeCep(data.cep);
        if (options.removeDoubleSpaces) {
            // Pointers are used so that the assignment reaches the fields of data and not copies
            // of them.
            for (QString* value : { &data.razaoSocial, &data.fantasia, &data.endereco, &data.numero, &data.complemento,
                     &data.cep, &data.bairro, &data.cidade, &data.uf })
                *value = collapseSpaces(*value);
        }
        data.service = name;
        result.ok = true;
        result.data = data;
        return result;
    }
    // Reached when no address gave a usable answer; attempts then holds one entry per address, in
    // the order asked.
    QStringList lines { QStringLiteral("Não foi possível consultar o CNPJ:") };
    for (const Attempt& attempt : std::as_const(attempts))
        lines << QStringLiteral("%1: %2.").arg(attempt.service, attempt.what);
    result.error = lines.join(QLatin1Char('\n'));
    return result;
}

// The result is delivered through a promise shared with the worker. The worker does not check for
// cancellation, so cancelling the future leaves the requests running to their end.
QFuture<CnpjLookupResult> CnpjLookup::lookUpAsync(const QString& cnpj, const Options& options)
{
    initCurl();
    // The promise must outlive this function and cannot be copied, so the lambda shares ownership
    // of it.
    auto promise = std::make_shared<QPromise<CnpjLookupResult>>();
    QFuture<CnpjLookupResult> future = promise->future();
    promise->start();
    // The number and the options are captured by value because the caller's own may be gone before
    // the thread reads them.
    QThread* worker = QThread::create([promise, cnpj, options] {
        promise->addResult(lookUp(cnpj, options));
        promise->finish();
    });
    // The thread object has no parent and deletes itself once finished. It belongs to the calling
    // thread, whose event loop carries out the deletion.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return future;
}

} // namespace lumaro::br
