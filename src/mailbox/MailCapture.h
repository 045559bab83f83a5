#pragma once

#include "data/Errors.h"
#include "mailbox/ImapMailbox.h"
#include "purchases/NfeImport.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace lumaro {

class Connection;
struct LoginState;

// The office mailbox as a source of the NF-e import: each message is read, its NF-e and event
// XML taken out of it (attachments and zip attachments), each XML imported by the batch import
// as its own entry in its own transaction, and the message moved by what became of them:
//   - every XML imported, already entered or an event applied: to the done folder;
//   - an XML (or a zip) refused: to the error folder; nothing of the refused XML was written;
//   - no XML at all: left where it is (marked, and unread again when it was, so that later runs
//     pass it over and a person still sees it).
// A message is moved only after its files were committed, so a run stopped half-way (power,
// network) loses nothing, and the next run finds what was committed by its access key (already
// entered) and moves the message then.
namespace mailcapture {

struct FileResult
{
    enum class Status {
        Imported,
        AlreadyPresent, // the same access key was entered before
        Cancelled,      // a cancellation event cancelled its entry
        NoEffect,       // an events file with nothing to do (the invoice not entered, already cancelled)
        Refused,
    };
    QString name; // the attachment's name ("notas.zip/nfe1.xml" inside a zip)
    Status status = Status::Refused;
    qint64 entry = 0;
    QString supplier;
    double value = 0;
    QString reason; // refused, already entered, the event's outcome
    QStringList notes; // texts cut to fit their columns
};

struct MessageResult
{
    enum class Destination { Done, Refused, Left };
    qint64 uid = 0;
    QString subject;
    QString from;
    QDateTime date;
    QList<FileResult> files;
    QStringList refused; // attachments refused unread (a zip bomb, a path out of its folder)
    Destination destination = Destination::Left;
    bool moved = false;  // to the done or error folder, as the destination says
    QString folder;      // where it was moved
    // "mensagem 12, "NF-e 123" de vendas@fornecedor.com.br"
    QString label() const;
};

struct Run
{
    QList<MessageResult> messages;
    int waiting = 0;  // messages left in the mailbox for the next run (over the limit, or not reached)
    QString failure;  // the run stopped: why (the mailbox, the database); empty when it ran to its end
    bool stopped = false; // stopped by the user
    bool ok() const;      // no failure and no message refused
    int count(MessageResult::Destination destination) const;
    int count(FileResult::Status status) const;
    // "3 mensagem(ns) lida(s): 2 importada(s), 1 recusada(s), 0 sem XML; 4 NF-e importada(s), ..."
    QString summary() const;
};

struct Hooks
{
    // Before each message: its place (from 0) and how many the run reads; false stops the run there.
    std::function<bool(int index, int total)> progress;
    // After a message's files were imported and before it is moved (messages are moved a few
    // dozen at a time, after their files were committed).
    std::function<void(const MessageResult&)> beforeMove;
    // A message is done with: moved, left, or (the run failing) as far as it got.
    std::function<void(const MessageResult&)> done;
};

// The database server failed, not the file: the connection was lost, another terminal held the
// rows (deadlock, lock wait), a cluster node was not ready. What was being read stays where it
// is for the next run.
class ServerUnavailable : public Error
{
public:
    using Error::Error;
};

// One XML received (an attachment, a document downloaded): an NF-e file imported as its own entry
// in its own transaction, or the registered cancellations of an events file applied (no question:
// nobody watches), each said by a line. Throws ServerUnavailable when the database server failed.
QList<FileResult> importXml(Connection& connection, const QString& name, const QByteArray& data,
    const nfeimport::Options& options, const LoginState& login, bool postStock);

// One run over the mailbox: at most settings.maxMessages messages, oldest first, one message in
// memory at a time. The import's options (commission percentage, account) are the caller's; an
// earlier entry is never replaced. Failures of the mailbox or the database end the run and are
// said in Run::failure; what was done until then stays done.
Run capture(Connection& connection, const MailboxSettings& settings, const nfeimport::Options& options,
    const LoginState& login, bool postStock, const Hooks& hooks = {});

// One line for a file: "importada: nfe.xml: entrada 12, FORNECEDOR, 1.234,56".
QString describe(const FileResult& file);
// What became of the message: "movida para NFe-Importadas", "mantida na caixa (sem XML de NF-e)".
QString describeDestination(const MessageResult& message);
QString statusText(FileResult::Status status);

} // namespace mailcapture
} // namespace lumaro
