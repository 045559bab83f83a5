#pragma once

#include "dfe/DistributionClient.h"
#include "mailbox/MailCapture.h"
#include "purchases/NfeImport.h"
#include "purchases/NfeReader.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace lumaro {

class Connection;
struct LoginState;

// The documents of the national distribution brought into the office: asked from the last NSU
// the database keeps for the CNPJ and environment (table dfeconsulta), answer after answer while
// the service has more; each document kept in the work folder as received and then
//   - an NF-e (procNFe) imported as its own entry, in its own transaction (an invoice already
//     entered, by its access key, is not entered again);
//   - an event (procEventoNFe) applied: a registered cancellation cancels the entry;
//   - a summary (resNFe, resEvento) kept in the table dferesumo, never entered as an invoice;
//   - a document refused (its base64 or gzip malformed, a compression bomb, an XML the reader
//     refuses) kept raw under NFe/recusados by its NSU and listed.
// The stored NSU advances past an answer only once every document of it was committed (or kept,
// when refused): a run broken half-way goes on from there, and what was already entered is found
// by its key. One terminal downloads for a CNPJ and environment at a time: the others are told
// who is downloading.
namespace dfe {

inline constexpr int kWaitMinutes = 60;    // after "no document" (137) or a refused consumption (656)
inline constexpr int kLeaseMinutes = 10;   // a terminal's claim on the download, renewed at each answer
inline constexpr int kMaxAnswersPerRun = 200;

// What the database keeps for a CNPJ and environment.
struct State
{
    QString ultNSU = QStringLiteral("000000000000000");
    QString maxNSU;
    QDateTime nextQuery;  // the service is asked again only from then on (invalid: now)
    QString lastStatus;   // "137 - Nenhum documento localizado"
    QString terminal;     // downloading now: who ("ESCRITORIO-2, usuário MARIA")
    QDateTime since;      // and from when
    bool busy = false;
    bool waiting = false; // nextQuery is still to come (by the server's clock)
};
State state(Connection& connection, const QString& cnpj, Environment environment);

// What became of one document.
struct DocumentResult
{
    enum class Kind { Invoice, Event, Summary, EventSummary, Other, Refused };
    QString nsu;
    QString schema;
    Kind kind = Kind::Refused;
    QString key;
    QString file;   // where it was kept, under the work folder
    QList<mailcapture::FileResult> results; // what the import did (an NF-e, an event)
    br::NfeSummary summary;                 // a summary
    QString reason; // refused: why
    bool refused() const;
    // "NSU 000000000000001: importada: entrada 12, FORNECEDOR, 1.234,56"
    QString describe() const;
};

struct Run
{
    QString cnpj;
    Environment environment = Environment::Production;
    QString fromNSU;  // asked from
    QString ultNSU;   // kept at the end
    QString maxNSU;
    int answers = 0;
    int lastStatus = 0;
    QString lastReason;       // xMotivo of the last answer
    QList<DocumentResult> documents;
    QDateTime nextQuery;      // the next query is allowed from then (137, 656, all received)
    bool notAsked = false;    // the wait was still on: the service was not asked
    bool busy = false;        // another terminal was downloading
    bool stopped = false;     // stopped by the user between answers
    QString failure;          // the run stopped: why; empty when it ran to its end
    bool ok() const;          // no failure and no document refused
    int count(DocumentResult::Kind kind) const;
    int count(mailcapture::FileResult::Status status) const;
    // "NSU 000000000000000 a 000000000000007, 3 resposta(s): 7 documento(s); NF-e: 2 importada(s), ..."
    QString summary() const;
};

struct Hooks
{
    // Before each answer: the NSU asked from and the answer's number (from 1); false stops there.
    std::function<bool(const QString& fromNSU, int answer)> beforeAnswer;
    // After an answer was committed.
    std::function<void(const Answer& answer, const Run& run)> afterAnswer;
    // A document is done with.
    std::function<void(const DocumentResult&)> done;
    // Asked once, before the first NF-e of the run is imported: the commission percentage.
    std::function<double()> percent;
};

struct Options
{
    nfeimport::Options import;
    bool postStock = true;
    QString workFolder; // where the documents are kept
};

// The documents after the stored NSU, answer after answer while ultNSU < maxNSU (at most
// kMaxAnswersPerRun a run). Nothing is asked while the wait of an earlier answer is on.
Run download(Connection& connection, DistributionClient& client, const ServiceSettings& settings, const Options& options,
    const LoginState& login, const Hooks& hooks = {});

// The document of one access key (consChNFe), brought in as a document of the run would be.
Run downloadKey(Connection& connection, DistributionClient& client, const ServiceSettings& settings, const QString& key,
    const Options& options, const LoginState& login, const Hooks& hooks = {});

// "às 14:35" today, "em 12/03/2026 às 14:35" another day.
QString whenText(const QDateTime& when);

} // namespace dfe
} // namespace lumaro
