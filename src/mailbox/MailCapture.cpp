/*
 * Turns the messages of a mailbox into invoice entries or cancellations, then files each message
 * by the result. capture() drives the run: it fetches a message, lets mailattachments::read() take
 * out the XML files, passes each to importXml() and derives the message's destination from the
 * file results. The Run it returns is also working state, since PendingMoves keeps indexes into
 * its messages and marks them moved later. A refused file is a result and the run goes on, while
 * ServerUnavailable and other errors ending in the outer handler stop it. The text functions only
 * read the finished results.
 */
#include "mailbox/MailCapture.h"

#include "core/LoginState.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "mailbox/MailAttachments.h"
#include "purchases/NfeReader.h"

#include <QMap>
#include <QSet>
#include <memory>

namespace lumaro::mailcapture {

namespace {

// The database server failed, not the file: the connection was lost, another terminal held the
// rows (deadlock, lock wait), a cluster node was not ready. The message stays for the next run.
bool serverFailed(const QString& code)
{
    // Codes are compared as text, and one that is not in the set, an empty one included, counts as
    // the file's own failure.
    static const QSet<QString> codes { QStringLiteral("1053"), QStringLiteral("1205"), QStringLiteral("1213"),
        QStringLiteral("1927"), QStringLiteral("1047"), QStringLiteral("1180"), QStringLiteral("2002"),
        QStringLiteral("2003"), QStringLiteral("2006"), QStringLiteral("2013"), QStringLiteral("2055"),
        QStringLiteral("4031") };
    return codes.contains(code);
}

// Turns the importer's outcome into a result, except when a refusal carries a server failure code:
// that one is thrown, because a Refused result would send the message to the error folder and no
// later run would try it again.
FileResult fromOutcome(const nfeimport::FileOutcome& o)
{
    if (o.status == nfeimport::FileOutcome::Status::Refused && serverFailed(o.serverCode))
        throw ServerUnavailable(o.reason);
    FileResult f;
    f.name = o.path;
    // Any status other than the two named here becomes Refused, so a status added to the importer
    // is reported as a refusal until it gets its own branch.
    f.status = o.status == nfeimport::FileOutcome::Status::Imported ? FileResult::Status::Imported
        : o.status == nfeimport::FileOutcome::Status::AlreadyPresent ? FileResult::Status::AlreadyPresent
                                                                     : FileResult::Status::Refused;
    f.entry = o.entry;
    f.supplier = o.supplier;
    f.value = o.value;
    f.reason = o.reason;
    f.notes = o.notes;
    return f;
}

// An events file: its registered cancellations applied, each said.
QList<FileResult> applyEvents(Connection& connection, const mailattachments::XmlFile& file)
{
    using Kind = nfeimport::EventOutcome::Kind;
    // One result per event outcome, all under the same file name: a file with three cancellations
    // gives three results.
    QList<FileResult> results;
    QList<nfeimport::EventOutcome> outcomes;
    try {
        outcomes = nfeimport::applyCancellations(connection, br::readNfeEvents(file.data), {});
    } catch (const DbError& error) {
        // A throw inside a handler is not caught by the handlers beside it, so ServerUnavailable
        // leaves this function even though it is itself an Error.
        if (serverFailed(error.nativeCode()))
            throw ServerUnavailable(error.message());
        results << FileResult { file.name, FileResult::Status::Refused, 0, {}, 0, error.message(), {} };
        return results;
    } catch (const Error& error) {
        results << FileResult { file.name, FileResult::Status::Refused, 0, {}, 0, error.message(), {} };
        return results;
    }
    for (const nfeimport::EventOutcome& o : outcomes) {
        FileResult f;
        f.name = file.name;
        f.entry = o.entry.entry;
        switch (o.kind) {
        case Kind::NotRegistered:
            f.status = FileResult::Status::Refused;
            f.reason = QStringLiteral("o cancelamento da NF-e de chave %1 não foi registrado pela SEFAZ (%2); nada foi "
                                      "alterado")
                           .arg(o.event.chNFe,
                               o.event.protocol.isEmpty() ? QStringLiteral("sem protocolo") : o.event.unregisteredReason());
            break;
        case Kind::NotEntered:
            f.status = FileResult::Status::NoEffect;
            f.reason = QStringLiteral("a NF-e de chave %1 não foi lançada; não há entrada para cancelar").arg(o.event.chNFe);
            break;
        case Kind::AlreadyCancelled:
        case Kind::Declined:
            f.status = FileResult::Status::NoEffect;
            f.reason = QStringLiteral("a entrada %1 (NF-e %2) já estava cancelada")
                           .arg(o.entry.entry)
                           .arg(o.entry.invoice.toString());
            break;
        case Kind::Cancelled:
            f.status = FileResult::Status::Cancelled;
            f.reason = QStringLiteral("entrada %1 (NF-e %2) cancelada, %3 título(s) em aberto excluído(s)%4")
                           .arg(o.entry.entry)
                           .arg(o.entry.invoice.toString())
                           .arg(o.done.removed)
                           .arg(o.done.settled.isEmpty()
                                   ? QString()
                                   : QStringLiteral("; mantidos, já baixados: ") + o.done.settled.join(QStringLiteral("; ")));
            break;
        }
        results << f;
    }
    // With no outcome the file still gets a result. capture() leaves a message without results in
    // the mailbox as one that had no XML, whereas a NoEffect result sends it to the done folder.
    if (results.isEmpty())
        results << FileResult { file.name, FileResult::Status::NoEffect, 0, {}, 0,
            QStringLiteral("o arquivo de eventos não tem cancelamento de NF-e"), {} };
    return results;
}

// Only 1 takes the singular: 1 gives "1 mensagem", 0 and 3 give "0 mensagens" and "3 mensagens".
QString plural(int n, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

} // namespace

// The content's kind picks the path: events go to applyEvents(), which may return several results,
// and everything else goes to the importer, which gives exactly one. Both paths let
// ServerUnavailable through to the caller.
QList<FileResult> importXml(Connection& connection, const QString& name, const QByteArray& data,
    const nfeimport::Options& options, const LoginState& login, bool postStock)
{
    if (br::nfeFileKind(data) == br::NfeFileKind::Events)
        return applyEvents(connection, mailattachments::XmlFile { name, data });
    return { fromOutcome(nfeimport::importXmlAsEntry(connection, name, data, options, login, Session::now(), postStock)) };
}

// Each known part is formatted by itself and then appended, so a "%1" inside a subject is never
// taken for a placeholder. A message refused for its size has only its uid, and reads "mensagem
// 12".
QString MessageResult::label() const
{
    QString text = QStringLiteral("mensagem %1").arg(uid);
    if (!subject.isEmpty())
        text += QStringLiteral(", \"%1\"").arg(subject);
    if (!from.isEmpty())
        text += QStringLiteral(" de %1").arg(from);
    if (date.isValid())
        text += QStringLiteral(" (%1)").arg(formatDate(date.date()));
    return text;
}

// A run the user stopped, or one with messages still waiting, is ok as long as nothing failed and
// no message was refused.
bool Run::ok() const
{
    return failure.isEmpty() && count(MessageResult::Destination::Refused) == 0;
}

int Run::count(MessageResult::Destination destination) const
{
    return int(std::count_if(messages.begin(), messages.end(),
        [destination](const MessageResult& m) { return m.destination == destination; }));
}

// Counts results, not files or messages: an events file that cancelled two entries adds 2 to
// Cancelled.
int Run::count(FileResult::Status status) const
{
    int n = 0;
    for (const MessageResult& m : messages)
        n += int(std::count_if(m.files.begin(), m.files.end(), [status](const FileResult& f) { return f.status == status; }));
    return n;
}

// The first three counts are of messages by destination, the last four of file results by status,
// so the two groups need not add up to each other. A message refused for a damaged zip adds 1 to
// the refused messages and 0 to the refused NF-e. NoEffect results are not shown.
QString Run::summary() const
{
    return QStringLiteral("%1: %2, %3, %4; NF-e: %5 importada(s), %6 já lançada(s), %7 recusada(s), %8 cancelada(s)%9.")
        .arg(plural(int(messages.size()), QStringLiteral("mensagem lida"), QStringLiteral("mensagens lidas")))
        .arg(QStringLiteral("%1 importada(s)").arg(count(MessageResult::Destination::Done)))
        .arg(QStringLiteral("%1 recusada(s)").arg(count(MessageResult::Destination::Refused)))
        .arg(QStringLiteral("%1 sem XML de NF-e").arg(count(MessageResult::Destination::Left)))
        .arg(count(FileResult::Status::Imported))
        .arg(count(FileResult::Status::AlreadyPresent))
        .arg(count(FileResult::Status::Refused))
        .arg(count(FileResult::Status::Cancelled))
        .arg(waiting > 0 ? QStringLiteral("; %1 ficaram para a próxima vez")
                               .arg(plural(waiting, QStringLiteral("mensagem"), QStringLiteral("mensagens")))
                         : QString());
}

QString statusText(FileResult::Status status)
{
    switch (status) {
    case FileResult::Status::Imported:
        return QStringLiteral("importada");
    case FileResult::Status::AlreadyPresent:
        return QStringLiteral("já lançada");
    case FileResult::Status::Cancelled:
        return QStringLiteral("cancelada");
    case FileResult::Status::NoEffect:
        return QStringLiteral("sem efeito");
    case FileResult::Status::Refused:
        break;
    }
    return QStringLiteral("recusada");
}

// Only an imported file is told by entry, supplier and value; for the other statuses the reason
// carries the whole explanation. The notes are not in the line, so a caller that wants them shown
// must read them from the result.
QString describe(const FileResult& f)
{
    QString text = statusText(f.status) + QStringLiteral(": ") + f.name + QStringLiteral(": ");
    if (f.status == FileResult::Status::Imported)
        text += QStringLiteral("entrada %1, %2, %3").arg(f.entry).arg(f.supplier, formatMoney(f.value));
    else
        text += f.reason;
    return text;
}

QString describeDestination(const MessageResult& m)
{
    // Left is answered before `moved` is looked at: such a message is never marked moved and would
    // otherwise read as a move that failed.
    switch (m.destination) {
    case MessageResult::Destination::Left:
        return QStringLiteral("mantida na caixa (sem XML de NF-e)");
    case MessageResult::Destination::Done:
    case MessageResult::Destination::Refused:
        break;
    }
    return m.moved ? QStringLiteral("movida para %1").arg(m.folder)
                   : QStringLiteral("não movida (seria para %1); será lida de novo na próxima vez").arg(m.folder);
}

namespace {

// Messages whose files were committed, waiting to be moved: one MOVE per folder for many messages
// (a server writes each move to disk; one by one they cost more than the import). A run that
// stops before they are moved leaves them in the mailbox, and the next run finds their invoices
// entered and moves them then.
class PendingMoves
{
public:
    PendingMoves(ImapMailbox& mailbox, Run& run, const Hooks& hooks)
        : m_mailbox(mailbox)
        , m_run(run)
        , m_hooks(hooks)
    { }
    // Takes the message's index in Run::messages, so the message must have been appended there
    // first. The call may flush at once, when it is the one that fills the batch.
    void add(qsizetype message)
    {
        m_waiting << message;
        if (m_waiting.size() >= kBatch)
            flush();
    }
    // Moves the waiting messages folder by folder, then reports them all. With 30 for the done
    // folder, 15 for the error folder and 5 Left, it makes two moves and 50 `done` calls. When a
    // move throws, folders already handled keep their moved marks and the waiting list stays
    // whole, so said() can still report every message as it stands.
    void flush()
    {
        QMap<QString, QList<qint64>> byFolder;
        for (qsizetype index : std::as_const(m_waiting)) {
            const MessageResult& m = m_run.messages.at(index);
            if (m.destination != MessageResult::Destination::Left)
                byFolder[m.folder] << m.uid;
        }
        for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
            m_mailbox.move(it.value(), it.key());
            for (qsizetype index : std::as_const(m_waiting)) {
                MessageResult& m = m_run.messages[index];
                if (m.destination != MessageResult::Destination::Left && m.folder == it.key())
                    m.moved = true;
            }
        }
        said();
    }
    // The messages waiting are said in their order (as they are, not moved, when the run fails).
    void said()
    {
        if (m_hooks.done) {
            for (qsizetype index : std::as_const(m_waiting))
                m_hooks.done(m_run.messages.at(index));
        }
        m_waiting.clear();
    }

private:
    static constexpr int kBatch = 50;
    ImapMailbox& m_mailbox;
    Run& m_run;
    const Hooks& m_hooks;
    // Indexes rather than pointers, because Run::messages grows during the run and may relocate
    // its elements.
    QList<qsizetype> m_waiting;
};

} // namespace

Run capture(Connection& connection, const MailboxSettings& settings, const nfeimport::Options& options,
    const LoginState& login, bool postStock, const Hooks& hooks)
{
    Run run;
    nfeimport::Options importOptions = options;
    importOptions.replaceEarlier = false; // a message never replaces what was entered
    // Declared outside the try so that it outlives the mailbox: the handler at the end still calls
    // said(), which uses only the run and the hooks. After the mailbox is gone, flush() must not
    // be called.
    std::unique_ptr<PendingMoves> moves;
    try {
        ImapMailbox mailbox(settings);
        moves = std::make_unique<PendingMoves>(mailbox, run, hooks);
        QList<qint64> unseen;
        const QList<qint64> uids = mailbox.messages(&unseen);
        // Both folders are dealt with before the first fetch, so a failure here ends the run with
        // nothing imported.
        mailbox.ensureFolder(settings.doneFolder);
        mailbox.ensureFolder(settings.errorFolder);
        const int total = int(std::min<qsizetype>(uids.size(), settings.maxMessages));
        // With 120 messages and a limit of 100, total is 100 and 20 wait; a stop at i = 40 adds
        // the 60 not reached, giving 80.
        run.waiting = int(uids.size()) - total;
        for (int i = 0; i < total; ++i) {
            if (hooks.progress && !hooks.progress(i, total)) {
                run.stopped = true;
                run.waiting += total - i;
                break;
            }
            const qint64 uid = uids.at(i);
            mailattachments::Contents contents;
            try {
                const QByteArray raw = mailbox.fetch(uid);
                if (raw.isEmpty())
                    continue; // taken away by someone else meanwhile
                contents = mailattachments::read(raw);
            } catch (const MessageTooLarge& tooLarge) {
                contents.refused << tooLarge.message(); // refused unread: it would stop every run here
            }
            MessageResult message;
            message.uid = uid;
            message.subject = contents.subject;
            message.from = contents.from;
            message.date = contents.date;
            message.refused = contents.refused;
            // Files are imported one after another, and results gathered before a
            // ServerUnavailable stay in message.files. The message keeps its default destination,
            // Left, so the flush below moves the earlier messages but not this one, which is
            // counted as waiting.
            try {
                for (const mailattachments::XmlFile& file : contents.files)
                    message.files << importXml(connection, file.name, file.data, importOptions, login, postStock);
            } catch (const ServerUnavailable& failure) {
                // Left where it is: the files imported so far are found by their keys next time.
                run.messages << message;
                moves->add(run.messages.size() - 1);
                moves->flush();
                run.waiting += total - i;
                run.failure = QStringLiteral("O banco de dados falhou ao importar a %1: %2").arg(message.label(), failure.message());
                return run;
            }
            // One refusal is enough to send the whole message to the error folder, even when its
            // other files were imported; those entries remain. AlreadyPresent and NoEffect are not
            // refusals and lead to Done.
            const bool refused = !message.refused.isEmpty()
                || std::any_of(message.files.begin(), message.files.end(),
                    [](const FileResult& f) { return f.status == FileResult::Status::Refused; });
            if (refused)
                message.destination = MessageResult::Destination::Refused;
            else if (!message.files.isEmpty())
                message.destination = MessageResult::Destination::Done;
            // A Left message gets the done folder's name here too, which has no effect because
            // flush() and describeDestination() test the destination first.
            message.folder = refused ? settings.errorFolder : settings.doneFolder;
            run.messages << message;
            if (message.destination == MessageResult::Destination::Left) {
                try {
                    // The binary search relies on `unseen` being in ascending order.
                    mailbox.setAside(uid, std::binary_search(unseen.cbegin(), unseen.cend(), uid));
                } catch (const Error&) {
                    // A server that keeps no keywords: the message is only read again next time.
                }
                moves->add(run.messages.size() - 1); // said in its turn
                continue;
            }
            // Has to come before add(), which may move the message straight away. Left messages
            // never get this call.
            if (hooks.beforeMove)
                hooks.beforeMove(message);
            moves->add(run.messages.size() - 1);
        }
        moves->flush();
    } catch (const Error& error) {
        run.failure = error.message();
        // Null when opening the mailbox itself failed; otherwise the messages still waiting are
        // reported without another attempt to move them.
        if (moves)
            moves->said();
    }
    return run;
}

} // namespace lumaro::mailcapture
