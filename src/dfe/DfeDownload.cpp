/*
 * Brings the documents of the national NF-e distribution into the database and the work folder for
 * one CNPJ and environment. Both entry points run inside claimed(), which takes a lease on the
 * dfeconsulta row, reads the stored position and hands a Run to the body to fill in. Each answer
 * goes through bringInAll and bringIn, which unpack a document, keep its file and then import it
 * or store its summary. In the NSU download the position is recorded only after that, so a failure
 * part-way leaves the old position and the same documents are asked again. Errors thrown under the
 * claim end up as text in Run::failure.
 */
#include "dfe/DfeDownload.h"

#include "core/LoginState.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "dfe/DfeDocuments.h"

#include <QHostInfo>
#include <QSqlQuery>
#include <QUuid>

namespace lumaro::dfe {

namespace {

// Lock waits, deadlocks and a cluster's certification conflicts while claiming the download:
// another terminal was claiming it at the same moment.
bool contended(const DbError& error)
{
    // MySQL's error numbers, compared as text: 1205 is a lock wait timeout, 1213 a deadlock, 1180
    // an error during commit. take() reads these as "busy"; other codes are passed on as real
    // failures.
    const QString code = error.nativeCode();
    return code == QLatin1String("1205") || code == QLatin1String("1213") || code == QLatin1String("1180");
}

QString plural(int n, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

// What is stored in ultimasituacao and shown again as State::lastStatus, such as "137 - Nenhum
// documento localizado". It is cut to 600 characters because the reason is the service's own text.
QString statusLine(const Answer& answer)
{
    return QStringLiteral("%1 - %2").arg(answer.cStat).arg(answer.xMotivo).left(600);
}

// The download's claim for a CNPJ and environment: a row of dfeconsulta with who holds it and
// until when, taken under the row's lock and renewed at each answer. A terminal that stopped
// without letting it go (a power cut) holds it kLeaseMinutes at most.
class Claim
{
public:
    // The session is a new UUID for each Claim, so two runs on the same machine are told apart
    // too. The terminal text is only for people to read; ownership is decided by the session
    // alone.
    Claim(Connection& connection, const QString& cnpj, Environment environment, const LoginState& login)
        : m_connection(connection)
        , m_cnpj(cnpj)
        , m_environment(int(environment))
        , m_session(QUuid::createUuid().toString(QUuid::WithoutBraces))
        , m_terminal(QStringLiteral("%1, usuário %2")
                         .arg(QHostInfo::localHostName(), login.userName.isEmpty() ? QStringLiteral("?") : login.userName)
                         .left(120))
    { }
    // Lets the claim go on every way out of claimed(): a normal end, an early return or an
    // exception.
    ~Claim() { release(); }
    // Not copyable: the destructor of a copy would free the row while the first object still
    // counts on it.
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    // Takes the claim; false (with the holder in `holder`) when another terminal has it.
    bool take(State& holder)
    {
        // The try also covers the commit, since a cluster can report its conflict only at that
        // point.
        try {
            Transaction transaction(m_connection);
            // Makes sure the row exists, so that the select below has something to lock on the
            // first download of a CNPJ. An existing row is left as it is.
            m_connection.execute(QStringLiteral("insert ignore into dfeconsulta (cnpj, ambiente) values (?, ?)"),
                { m_cnpj, m_environment });
            // "for update" makes a second terminal wait here until the first one commits, so two
            // of them cannot both read the row as free. The expiry is compared with the server's
            // now(), so the terminals' own clocks do not matter.
            QSqlQuery row = m_connection.run(
                QStringLiteral("select terminal, baixandodesde, baixandoate > now() from dfeconsulta "
                               "where cnpj = ? and ambiente = ? for update"),
                { m_cnpj, m_environment });
            // A null baixandoate (nobody holds the row) makes the comparison null, which reads as
            // 0 and counts as free; so does a lease whose time has passed.
            if (row.next() && row.value(2).toInt() == 1) {
                holder.busy = true;
                holder.terminal = row.value(0).toString();
                holder.since = row.value(1).toDateTime();
                return false;
            }
            // The lease runs from the server's now(): taken at 14:00 it lasts until 14:10 unless
            // record() renews it.
            m_connection.execute(QStringLiteral("update dfeconsulta set sessao = ?, terminal = ?, baixandodesde = now(), "
                                                "baixandoate = now() + interval %1 minute where cnpj = ? and ambiente = ?")
                                     .arg(kLeaseMinutes),
                { m_session, m_terminal, m_cnpj, m_environment });
            transaction.commit();
        } catch (const DbError& error) {
            if (!contended(error))
                throw;
            // The conflict does not tell who won, so the holder gets a generic name and no start
            // time; claimed() then leaves the "desde as" part out of its message.
            holder.busy = true;
            holder.terminal = QStringLiteral("outro terminal");
            return false;
        }
        // Set only after the commit, so a failed take() leaves release() with nothing to do.
        m_held = true;
        return true;
    }

    // What an answer changed, with the claim renewed; throws when the claim was lost meanwhile.
    // `assignments` is this file's own text ("ultnsu = ?, ..."); every value goes in `values`.
    void record(const QString& assignments, const QVariantList& values)
    {
        // The order matters: the placeholders of `assignments` come first in the statement, then
        // the three of the where clause.
        QVariantList params = values;
        params << m_cnpj << m_environment << m_session;
        const qint64 changed = m_connection.execute(
            QStringLiteral("update dfeconsulta set %1, baixandoate = now() + interval %2 minute, atualizadoem = now() "
                           "where cnpj = ? and ambiente = ? and sessao = ?")
                .arg(assignments)
                .arg(kLeaseMinutes),
            params);
        // The session is part of the where clause: once another terminal has taken over an expired
        // lease, no row matches and the position it is now moving is not overwritten.
        if (changed != 1)
            throw Error(QStringLiteral("Este terminal demorou mais de %1 minutos entre duas respostas e outro terminal "
                                       "assumiu o download; o que já foi gravado está guardado.")
                            .arg(kLeaseMinutes));
    }

    // Clears the row only where the session is still this one, so a claim that passed to another
    // terminal stays untouched. A second call does nothing.
    void release()
    {
        if (!m_held)
            return;
        // Cleared before the update, so that a failed update is not tried again by the destructor.
        m_held = false;
        try {
            // Errors stop here because the destructor calls this: an exception leaving a
            // destructor would end the program.
            m_connection.execute(QStringLiteral("update dfeconsulta set sessao = null, terminal = null, baixandoate = null "
                                                "where cnpj = ? and ambiente = ? and sessao = ?"),
                { m_cnpj, m_environment, m_session });
        } catch (const Error&) {
            // A lost connection: the claim lapses by itself.
        }
    }

private:
    // Held by reference: the connection must outlive the claim, whose destructor still uses it.
    Connection& m_connection;
    QString m_cnpj;
    int m_environment;
    QString m_session;
    QString m_terminal;
    bool m_held = false;
};

// The summary's row, written again (the same NSU) when an answer is asked a second time.
void storeSummary(Connection& connection, const ServiceSettings& settings, const DocumentResult& d)
{
    const br::NfeSummary& s = d.summary;
    const bool event = s.kind == br::NfeSummary::Kind::Event;
    // In the 44 characters of the key, positions 22 to 24 hold the series and 25 to 33 the invoice
    // number. The conversion drops the leading zeros: "000012345" becomes 12345 and "001" becomes
    // 1. A key that fails its check leaves both empty, and they are stored as null.
    const QString number = isCheckedKey(s.chNFe) ? QString::number(s.chNFe.mid(25, 9).toLongLong()) : QString();
    const QString series = isCheckedKey(s.chNFe) ? QString::number(s.chNFe.mid(22, 3).toInt()) : QString();
    Transaction transaction(connection); // the summary and what its cancellation marks, together
    // One table holds both kinds: tipo 'E' fills tpevento and nseqevento and leaves valor null,
    // tipo 'N' the reverse. dtemissao takes the event's time or the invoice's issue time, in local
    // time, or null when it is not valid. recebidoem is absent from the update list, so a row
    // written again keeps the time it was first received.
    connection.execute(
        QStringLiteral(
            "insert into dferesumo (cnpj, ambiente, nsu, tipo, chnfe, cnpjemitente, emitente, ie, numero, serie, valor, "
            "dtemissao, situacao, tpevento, nseqevento, nprot, arquivo, recebidoem) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, now()) on duplicate key update tipo = values(tipo), "
            "chnfe = values(chnfe), cnpjemitente = values(cnpjemitente), emitente = values(emitente), ie = values(ie), "
            "numero = values(numero), serie = values(serie), valor = values(valor), dtemissao = values(dtemissao), "
            "situacao = values(situacao), tpevento = values(tpevento), nseqevento = values(nseqevento), "
            "nprot = values(nprot), arquivo = values(arquivo)"),
        { settings.cnpj, settings.tpAmb(), d.nsu, event ? QStringLiteral("E") : QStringLiteral("N"), s.chNFe,
            s.document().left(14), s.xNome.left(60), s.IE.left(20), number.isEmpty() ? QVariant() : QVariant(number.toLongLong()),
            series.isEmpty() ? QVariant() : QVariant(series.toInt()), event ? QVariant() : QVariant(s.vNF),
            event ? (s.dhEvento.isValid() ? QVariant(s.dhEvento.toLocalTime()) : QVariant())
                  : (s.dhEmi.isValid() ? QVariant(s.dhEmi.toLocalTime()) : QVariant()),
            s.situation().left(60), event ? QVariant(s.tpEvento) : QVariant(), event ? QVariant(s.nSeqEvento) : QVariant(),
            s.nProt.left(20), d.file.left(200) });
    // A registered cancellation shows on the invoice's own summary.
    if (event && (s.tpEvento == QLatin1String("110111") || s.tpEvento == QLatin1String("110112")))
        connection.execute(QStringLiteral("update dferesumo set situacao = 'Cancelada' where chnfe = ? and tipo = 'N'"),
            { s.chNFe });
    transaction.commit();
}

// One document of an answer: kept, then brought in by its kind.
DocumentResult bringIn(Connection& connection, const ServiceSettings& settings, const DocZip& zip, Options& options,
    const LoginState& login, const Hooks& hooks, bool& percentAsked)
{
    // kind starts as Refused, and each case below sets its own once the document is identified and
    // its path is built.
    DocumentResult d;
    d.nsu = nsuText(zip.nsu);
    d.schema = zip.schema;
    // The single way out for a document that cannot be used. It is not an error of the run: the
    // reason and the raw data are kept, the caller goes on to the next document and the NSU may
    // move past this one. `xml` tells whether `raw` is the unpacked XML or still the base64 as
    // received, which decides the file's extension.
    auto refuse = [&](const QString& why, const QByteArray& raw, bool xml) {
        d.kind = DocumentResult::Kind::Refused;
        d.reason = why;
        d.file = refusedPath(d.nsu, xml);
        // Without a valid NSU there is no name to keep the file under, so the result carries only
        // the reason, with the NSU as received cut to 20 characters.
        if (d.file.isEmpty()) {
            d.reason += QStringLiteral("; o NSU do documento (%1) não é válido e ele não foi guardado").arg(zip.nsu.left(20));
            return d;
        }
        keep(options.workFolder, d.file, raw);
        return d;
    };
    if (d.nsu.isEmpty())
        return refuse(QStringLiteral("o documento veio sem um NSU válido"), zip.content, false);
    QByteArray xml;
    try {
        // Caught apart from the reading below, because a failure here leaves no XML to keep: the
        // base64 content is stored instead.
        xml = unpack(zip.content);
    } catch (const Error& e) {
        return refuse(e.message(), zip.content, false);
    }
    const SchemaKind kind = schemaKind(zip.schema);
    const QString name = QStringLiteral("NSU %1").arg(d.nsu);
    try {
        switch (kind) {
        case SchemaKind::Invoice: {
            const QList<br::NfeDocument> documents = br::readNfeDocuments(xml);
            d.key = documents.first().chaveNFe;
            // The path doubles as the check of the key: it comes back empty when the key is not
            // valid, so nothing is imported under a key that fails.
            d.file = invoicePath(d.key);
            if (d.file.isEmpty())
                return refuse(QStringLiteral("a chave de acesso %1 da NF-e não confere (dígito verificador)").arg(d.key), xml, true);
            // Kept before the import, so the XML as received is on disk whatever the import then
            // does with it.
            keep(options.workFolder, d.file, xml);
            // Asked only when an invoice is about to be imported, so a run with summaries alone
            // does not ask. The answer goes into the run's own options and serves its later
            // invoices.
            if (hooks.percent && !percentAsked) {
                options.import.percent = hooks.percent();
                percentAsked = true;
            }
            d.kind = DocumentResult::Kind::Invoice;
            d.results = mailcapture::importXml(connection, name, xml, options.import, login, options.postStock);
            break;
        }
        case SchemaKind::Event: {
            const QList<br::NfeEvent> events = br::readNfeEvents(xml);
            d.key = events.first().chNFe;
            // The event's type and sequence are part of the name, so several events of one invoice
            // do not overwrite each other.
            d.file = eventPath(d.key, events.first().tpEvento, events.first().nSeqEvento);
            if (d.file.isEmpty())
                return refuse(QStringLiteral("a chave de acesso %1 do evento não confere (dígito verificador)").arg(d.key), xml, true);
            keep(options.workFolder, d.file, xml);
            d.kind = DocumentResult::Kind::Event;
            d.results = mailcapture::importXml(connection, name, xml, options.import, login, options.postStock);
            break;
        }
        case SchemaKind::InvoiceSummary:
        case SchemaKind::EventSummary: {
            d.summary = br::readNfeSummary(xml);
            d.key = d.summary.chNFe;
            // Invoice or event is decided by what the XML holds, not by the schema's name; that is
            // why both schemas share this case.
            const bool event = d.summary.kind == br::NfeSummary::Kind::Event;
            d.file = event ? eventSummaryPath(d.key, d.summary.tpEvento, d.summary.nSeqEvento) : summaryPath(d.key);
            if (d.file.isEmpty())
                return refuse(QStringLiteral("a chave de acesso %1 do resumo não confere (dígito verificador)").arg(d.key), xml, true);
            keep(options.workFolder, d.file, xml);
            d.kind = event ? DocumentResult::Kind::EventSummary : DocumentResult::Kind::Summary;
            try {
                // A database failure here is turned into ServerUnavailable, the type bringInAll
                // catches to stop the answer and name the NSU it stopped at.
                storeSummary(connection, settings, d);
            } catch (const DbError& error) {
                throw mailcapture::ServerUnavailable(error.message());
            }
            break;
        }
        // Kept but not imported. The kind is not Refused, so such a document does not make
        // Run::ok() false.
        case SchemaKind::Other:
            d.kind = DocumentResult::Kind::Other;
            d.file = otherPath(d.nsu);
            keep(options.workFolder, d.file, xml);
            d.reason = QStringLiteral("documento de outro tipo (%1), guardado sem importar").arg(zip.schema.left(60));
            break;
        }
    } catch (const mailcapture::ServerUnavailable&) {
        // Database failures go past the refusal below: the document may be perfectly good, and
        // refusing it would let the NSU move past it for good.
        throw;
    } catch (const DbError&) {
        throw;
    } catch (const Error& e) {
        if (d.file.isEmpty() || d.kind == DocumentResult::Kind::Refused)
            return refuse(e.message(), xml, true);
        throw; // the work folder could not be written: nothing of the answer is taken as kept
    }
    return d;
}

} // namespace

// Gives an empty text for an invalid time. "Today" is by this terminal's clock, so a wait that
// starts at 23:30 and ends at 00:30 is shown with its date.
QString whenText(const QDateTime& when)
{
    if (!when.isValid())
        return {};
    const QString time = when.time().toString(QStringLiteral("HH:mm"));
    if (when.date() == QDate::currentDate())
        return QStringLiteral("às %1").arg(time);
    return QStringLiteral("em %1 às %2").arg(formatDate(when.date()), time);
}

State state(Connection& connection, const QString& cnpj, Environment environment)
{
    // With no row yet, the defaults stand: the NSU of fifteen zeros, which asks from the
    // beginning, no wait and nobody downloading.
    State s;
    QSqlQuery row = connection.run(
        QStringLiteral("select ultnsu, maxnsu, proximaconsulta, proximaconsulta > now(), ultimasituacao, terminal, "
                       "baixandodesde, baixandoate > now() from dfeconsulta where cnpj = ? and ambiente = ?"),
        { cnpj, int(environment) });
    if (!row.next())
        return s;
    s.ultNSU = row.value(0).toString();
    s.maxNSU = row.value(1).toString();
    s.nextQuery = row.value(2).toDateTime();
    // Worked out by the server's clock; a null proximaconsulta reads as 0, which means no wait.
    s.waiting = row.value(3).toInt() == 1;
    s.lastStatus = row.value(4).toString();
    // Read under one's own claim this is true as well, so the code running inside claimed() uses
    // only the NSUs and the wait from this State.
    s.busy = row.value(7).toInt() == 1;
    // A lapsed lease can leave its terminal in the row, so the name and time are given only while
    // the lease is on.
    if (s.busy) {
        s.terminal = row.value(5).toString();
        s.since = row.value(6).toDateTime();
    }
    return s;
}

// Refused either as a whole, or because the import refused something inside it: an invoice that
// was read and kept still counts here when its import was turned down.
bool DocumentResult::refused() const
{
    if (kind == Kind::Refused)
        return true;
    return std::any_of(results.begin(), results.end(),
        [](const mailcapture::FileResult& f) { return f.status == mailcapture::FileResult::Status::Refused; });
}

// The import can give several results for one document; they are joined with "; " on the same
// line, with the kept file at the end.
QString DocumentResult::describe() const
{
    QString text = QStringLiteral("NSU %1: ").arg(nsu);
    switch (kind) {
    case Kind::Invoice:
    case Kind::Event: {
        QStringList lines;
        for (const mailcapture::FileResult& f : results) {
            QString line = mailcapture::statusText(f.status) + QStringLiteral(": ");
            line += f.status == mailcapture::FileResult::Status::Imported
                ? QStringLiteral("entrada %1, %2, %3").arg(f.entry).arg(f.supplier, formatMoney(f.value))
                : f.reason;
            lines << line;
        }
        return text + lines.join(QStringLiteral("; ")) + QStringLiteral(" (%1)").arg(file);
    }
    case Kind::Summary:
        // A summary gets this kind only after its key has passed the check, so the number can be
        // cut from the key directly: "000000123" is shown as 123.
        return text + QStringLiteral("resumo: %1, NF-e %2, %3, %4 (%5)")
                          .arg(summary.xNome)
                          .arg(key.mid(25, 9).toLongLong())
                          .arg(formatMoney(summary.vNF), summary.situation(), file);
    case Kind::EventSummary:
        return text + QStringLiteral("resumo de evento: %1 da NF-e %2 (%3)").arg(summary.situation(), key, file);
    case Kind::Other:
        return text + reason + QStringLiteral(" (%1)").arg(file);
    case Kind::Refused:
        break;
    }
    // The file is left out when the document had no valid NSU and was not kept.
    return text + QStringLiteral("recusado: ") + reason
        + (file.isEmpty() ? QString() : QStringLiteral(" (guardado em %1)").arg(file));
}

// A run stopped by the user, or not asked because of the wait, is still ok: neither sets a
// failure.
bool Run::ok() const
{
    return failure.isEmpty() && !busy
        && std::none_of(documents.begin(), documents.end(), [](const DocumentResult& d) { return d.refused(); });
}

// Counts by the document's own kind. An invoice refused by the import stays an Invoice here, which
// is why summary() counts the refused ones with refused() instead.
int Run::count(DocumentResult::Kind kind) const
{
    return int(std::count_if(documents.begin(), documents.end(), [kind](const DocumentResult& d) { return d.kind == kind; }));
}

int Run::count(mailcapture::FileResult::Status status) const
{
    // Counts import results, not documents: one document with two results can add 2.
    int n = 0;
    for (const DocumentResult& d : documents)
        n += int(std::count_if(d.results.begin(), d.results.end(),
            [status](const mailcapture::FileResult& f) { return f.status == status; }));
    return n;
}

QString Run::summary() const
{
    using Status = mailcapture::FileResult::Status;
    // When another terminal was downloading, nothing was asked, and the failure already says who
    // and since when.
    if (busy)
        return failure;
    QString text;
    if (notAsked)
        text = QStringLiteral("A SEFAZ não foi consultada.");
    else
        text = QStringLiteral("NSU %1 a %2 (máximo %3), %4: %5; NF-e: %6 importada(s), %7 já lançada(s), %8 cancelada(s); "
                              "%9 resumo(s); %10 recusado(s).")
                   .arg(fromNSU, ultNSU.isEmpty() ? fromNSU : ultNSU, maxNSU.isEmpty() ? QStringLiteral("?") : maxNSU)
                   .arg(plural(answers, QStringLiteral("resposta"), QStringLiteral("respostas")))
                   .arg(plural(int(documents.size()), QStringLiteral("documento recebido"), QStringLiteral("documentos recebidos")))
                   .arg(count(Status::Imported))
                   .arg(count(Status::AlreadyPresent))
                   .arg(count(Status::Cancelled))
                   .arg(count(DocumentResult::Kind::Summary) + count(DocumentResult::Kind::EventSummary))
                   .arg(int(std::count_if(documents.begin(), documents.end(), [](const DocumentResult& d) { return d.refused(); })));
    if (nextQuery.isValid())
        text += QStringLiteral(" Nova consulta à SEFAZ só %1.").arg(whenText(nextQuery));
    return text;
}

namespace {

// Claims the download, runs `body` and lets the claim go; busy and failures said in the run.
Run claimed(Connection& connection, const ServiceSettings& settings, const LoginState& login,
    const std::function<void(Run&, Claim&, const State&)>& body)
{
    // Declared outside the try, so the answers and documents gathered before an error are still
    // returned to the caller.
    Run run;
    run.cnpj = settings.cnpj;
    run.environment = settings.environment;
    try {
        // Lives inside the try block, so the claim is already released when the catch below runs
        // and when the run is returned.
        Claim claim(connection, settings.cnpj, settings.environment, login);
        State holder;
        if (!claim.take(holder)) {
            run.busy = true;
            run.failure = QStringLiteral("Outro terminal (%1) está baixando os documentos deste CNPJ na SEFAZ agora%2; "
                                         "tente de novo quando ele terminar.")
                              .arg(holder.terminal,
                                  holder.since.isValid() ? QStringLiteral(", desde as %1").arg(holder.since.toString(QStringLiteral("HH:mm")))
                                                         : QString());
            return run;
        }
        // Read only after the claim is taken: read earlier, the NSU could be out of date, as
        // another terminal might have moved it in between.
        const State current = state(connection, settings.cnpj, settings.environment);
        body(run, claim, current);
    } catch (const Error& e) {
        // A reason the body has already set is more precise than a later error, so it is not
        // overwritten.
        if (run.failure.isEmpty())
            run.failure = e.message();
    }
    return run;
}

// Every document of an answer, in order. A failure of the database server stops the answer: its
// NSU is not recorded, and the next run asks it again.
void bringInAll(Connection& connection, const ServiceSettings& settings, const Answer& answer, Options& options,
    const LoginState& login, const Hooks& hooks, bool& percentAsked, Run& run)
{
    // The documents are taken in the answer's order. When one of them throws, those before it are
    // already in `run` and in the database, the rest are not touched, and the caller does not
    // reach its record().
    for (const DocZip& zip : answer.documents) {
        DocumentResult d;
        try {
            d = bringIn(connection, settings, zip, options, login, hooks, percentAsked);
        } catch (const mailcapture::ServerUnavailable& e) {
            throw Error(QStringLiteral("O banco de dados falhou ao gravar o documento de NSU %1: %2; o download para "
                                       "aqui e continua deste documento na próxima vez.")
                            .arg(nsuText(zip.nsu), e.message()));
        }
        // Reached for refused documents too; only one that threw is missing from the list.
        run.documents << d;
        if (hooks.done)
            hooks.done(d);
    }
}

} // namespace

Run download(Connection& connection, DistributionClient& client, const ServiceSettings& settings, const Options& given,
    const LoginState& login, const Hooks& hooks)
{
    return claimed(connection, settings, login, [&](Run& run, Claim& claim, const State& current) {
        run.fromNSU = current.ultNSU;
        run.ultNSU = current.ultNSU;
        run.maxNSU = current.maxNSU;
        // The wait of an earlier answer holds for whichever terminal asks, since it is read from
        // the database. The run ends without a failure and says when to try again.
        if (current.waiting) {
            run.notAsked = true;
            run.nextQuery = current.nextQuery;
            run.lastReason = current.lastStatus;
            return;
        }
        Options options = given;
        options.import.replaceEarlier = false; // a download never replaces what was entered
        bool percentAsked = false;
        // The NSU of the next query: it starts at the stored position and moves on with each
        // recorded answer.
        QString asked = current.ultNSU;
        // Ready to be appended to the assignments of record(), so the wait is stored in the same
        // update as the position.
        const QString wait = QStringLiteral("proximaconsulta = now() + interval %1 minute").arg(kWaitMinutes);
        // The limit keeps one run from going on without end. A run that reaches it sets no wait,
        // and the next one continues from the recorded NSU.
        for (int n = 1; n <= kMaxAnswersPerRun; ++n) {
            // Asked between answers, when nothing is half done: stopping here loses no document.
            if (hooks.beforeAnswer && !hooks.beforeAnswer(asked, n)) {
                run.stopped = true;
                break;
            }
            const Answer answer = client.ask(Query { asked, {} });
            ++run.answers;
            run.lastStatus = answer.cStat;
            run.lastReason = answer.xMotivo;
            // 137 is a normal end of the run, while 656 also sets a failure; both start the wait.
            if (answer.cStat == 137 || answer.cStat == 656) {
                // Asked again only after the wait; the NSU the service gives back is kept.
                const QString next = answer.cStat == 137 && answer.ultNSU > asked ? answer.ultNSU : asked;
                // An answer without maxNSU keeps the value known before, instead of blanking it.
                claim.record(QStringLiteral("ultnsu = ?, maxnsu = ?, ultimasituacao = ?, ") + wait,
                    { next, answer.maxNSU.isEmpty() ? run.maxNSU : answer.maxNSU, statusLine(answer) });
                run.ultNSU = next;
                if (!answer.maxNSU.isEmpty())
                    run.maxNSU = answer.maxNSU;
                // Read back from the database, because the server's now() set it and this
                // terminal's clock may differ.
                run.nextQuery = state(connection, settings.cnpj, settings.environment).nextQuery;
                if (answer.cStat == 656)
                    run.failure = QStringLiteral("A SEFAZ recusou a consulta (656 - %1). Nova consulta só %2.")
                                      .arg(answer.xMotivo, whenText(run.nextQuery));
                if (hooks.afterAnswer)
                    hooks.afterAnswer(answer, run);
                break;
            }
            // An unexpected status stores only its text: the position does not move and no wait
            // starts, so the next run asks the same NSU again.
            if (answer.cStat != 138) {
                claim.record(QStringLiteral("ultimasituacao = ?"), { statusLine(answer) });
                run.failure = QStringLiteral("A SEFAZ respondeu %1 - %2").arg(answer.cStat).arg(answer.xMotivo);
                break;
            }
            // Without this stop, an answer whose last NSU equals the one asked would be requested
            // again and again until the run's limit.
            if (answer.ultNSU.isEmpty() || answer.ultNSU <= asked) {
                run.failure = QStringLiteral("A SEFAZ respondeu sem avançar o NSU (pedido depois de %1, último %2); o "
                                             "download parou para não repetir a consulta.")
                                  .arg(asked, answer.ultNSU);
                break;
            }
            // Must come before record(): with the order reversed, a database failure in the middle
            // would leave documents behind an NSU already passed, and they would not be asked
            // again.
            bringInAll(connection, settings, answer, options, login, hooks, percentAsked, run);
            // Every document of the answer is committed (or kept, when refused): the NSU moves past it.
            const bool caughtUp = answer.maxNSU.isEmpty() || answer.ultNSU >= answer.maxNSU;
            // The wait is added only on the last answer. With a maximum of 200, an answer ending
            // at 150 records 150 and the loop asks again at once; the one ending at 200 records
            // 200 and starts the 60 minutes. A lost claim throws here, and the documents already
            // committed stay.
            claim.record(QStringLiteral("ultnsu = ?, maxnsu = ?, ultimasituacao = ?") + (caughtUp ? QStringLiteral(", ") + wait : QString()),
                { answer.ultNSU, answer.maxNSU, statusLine(answer) });
            run.ultNSU = answer.ultNSU;
            run.maxNSU = answer.maxNSU;
            // Called after record(), so the hook sees a position that is already stored.
            if (hooks.afterAnswer)
                hooks.afterAnswer(answer, run);
            if (caughtUp) {
                run.nextQuery = state(connection, settings.cnpj, settings.environment).nextQuery;
                break;
            }
            asked = answer.ultNSU;
        }
    });
}

Run downloadKey(Connection& connection, DistributionClient& client, const ServiceSettings& settings, const QString& typed,
    const Options& given, const LoginState& login, const Hooks& hooks)
{
    // Takes a key as people copy it, with spaces, dots, hyphens or slashes: "3524 01.12" becomes
    // "35240112". Letters go to upper case for the alphanumeric CNPJ.
    QString key;
    for (QChar c : typed)
        if (!c.isSpace() && c != u'.' && c != u'-' && c != u'/')
            key += c.toUpper();
    // Checked before the claim and the query, so a typing mistake neither blocks another terminal
    // nor spends a query on the service.
    if (!isCheckedKey(key)) {
        Run run;
        run.cnpj = settings.cnpj;
        run.failure = key.size() != 44
            ? QStringLiteral("A chave de acesso deve ter 44 caracteres; a digitada tem %1.").arg(key.size())
            : QStringLiteral("A chave de acesso %1 não confere: o dígito verificador está errado.").arg(key);
        return run;
    }
    return claimed(connection, settings, login, [&](Run& run, Claim& claim, const State& current) {
        // Shown in the run only; a query by key does not change the stored NSU.
        run.fromNSU = current.ultNSU;
        run.ultNSU = current.ultNSU;
        run.maxNSU = current.maxNSU;
        if (hooks.beforeAnswer && !hooks.beforeAnswer(current.ultNSU, 1)) {
            run.stopped = true;
            return;
        }
        Options options = given;
        options.import.replaceEarlier = false;
        bool percentAsked = false;
        // The NSU is left empty and the key given: this asks for one document, not for what
        // follows a position.
        const Answer answer = client.ask(Query { {}, key });
        ++run.answers;
        run.lastStatus = answer.cStat;
        run.lastReason = answer.xMotivo;
        // The refusal is recorded with its wait, so the next download() from this or another
        // terminal waits as well. ultnsu is not among the assignments.
        if (answer.cStat == 656) {
            claim.record(QStringLiteral("ultimasituacao = ?, proximaconsulta = now() + interval %1 minute").arg(kWaitMinutes),
                { statusLine(answer) });
            run.nextQuery = state(connection, settings.cnpj, settings.environment).nextQuery;
            run.failure = QStringLiteral("A SEFAZ recusou a consulta (656 - %1). Nova consulta só %2.")
                              .arg(answer.xMotivo, whenText(run.nextQuery));
            return;
        }
        if (answer.cStat != 138) {
            run.failure = QStringLiteral("A SEFAZ respondeu %1 - %2").arg(answer.cStat).arg(answer.xMotivo);
            return;
        }
        // No record() follows: the answer holds the document of one key, and moving ultnsu by it
        // could skip documents not yet received. A document that later comes again in download()
        // is recognised by its access key.
        bringInAll(connection, settings, answer, options, login, hooks, percentAsked, run);
        if (hooks.afterAnswer)
            hooks.afterAnswer(answer, run);
    });
}

} // namespace lumaro::dfe
