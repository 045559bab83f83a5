#pragma once

#include "purchases/NfeReader.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace lumaro {

class Connection;
struct LoginState;

// The import of an NF-e file into an open purchase entry, without any window: the recipient
// becomes (or updates) the customer, the emitter is found or created as the supplier, the
// invoice's values fill the entry's header, an earlier entry of the same invoice may be
// replaced, and every duplicata becomes an instalment title with its commission title, plus one
// commission title on each invoice's total. All of it is one transaction: written together, or
// nothing is.
namespace nfeimport {

// The customer's document as the register stores it: "999.999.999-99" for a CPF (and for a
// recipient without one, as zeros), "99.999.999/9999-99" for a CNPJ, letters of an alphanumeric
// CNPJ kept.
QString customerDocument(const br::NfeParty& recipient);
// The supplier's document: a CNPJ as "99.999.999/9999-99", a CPF as "999.999.999-99".
QString supplierDocument(const br::NfeParty& emitter);
// "(11)3333-4444"; an eleven-digit number keeps every digit: "(11)98765-4321".
QString telephone(const QString& fone);
// "01.310-100": the CEP as eight digits (a leading zero given back), then punctuated.
QString cep(const QString& cep);

// The commission percentage as typed: "2", "2,5" and "2.5" read; empty is 0; anything else is
// not a percentage (nullopt).
std::optional<double> parsePercent(const QString& text);

// An earlier entry of the same invoice: the same access key, or the same supplier, number and
// series.
struct Earlier
{
    qint64 entry = 0;
    QVariant invoice; // its numnota
    QDate entryDate;
    QDate stateEntryDate;
};
std::optional<Earlier> findEarlier(Connection& connection, const br::NfeDocument& document, qint64 currentEntry);

struct Options
{
    double percent = 0;  // commission percentage of every title
    bool replaceEarlier = false;
    // The earlier entry is removed when the new one is saved (completeSave), not by the import:
    // until then the new entry is written without the access key, which the earlier one holds.
    bool replaceAtSave = false;
    // Whether an entry's save moved stock and quotas (the company is not the exempt one): only
    // then does replacing an earlier entry take its postings back.
    bool postsStock = true;
    QVariant account;    // contcompramercadoria
};

struct Result
{
    qint64 entry = 0; // numtransent
    QVariant customer;  // codcli
    QVariant supplier;  // codfornec
    bool supplierCreated = false;
    std::optional<Earlier> earlier; // found; replaced when the options said so
    QString key;                    // the first invoice's access key
    QList<qint64> titles;           // every title written
    int duplicatas = 0;
    // A line for each text of the file cut to fit its column: what it was, its size, the column,
    // what was left out.
    QStringList notes;
};

// Imports the documents (in file order; the header, customer and supplier from the first) into
// the open entry, in one transaction. `earlier` is what findEarlier told the caller before it
// asked the user (it is not looked up again).
Result importInto(Connection& connection, qint64 entry, const QList<br::NfeDocument>& documents,
    const std::optional<Earlier>& earlier, const Options& options, const LoginState& login, const QDate& today);

// One file of a batch, imported as its own entry and saved (header values, postings, stamp), all
// in one transaction: a refused file writes nothing. An invoice of three duplicatas whose customer
// and supplier are known takes seven statements: the transaction's start, one look-up (earlier
// entry, customer, supplier), the customer's update, the supplier's lock with the duplicate check,
// the header's insert, one insert of every title, the commit.
struct FileOutcome
{
    enum class Status { Imported, AlreadyPresent, Refused };
    QString path;
    Status status = Status::Refused;
    qint64 entry = 0;
    QString supplier;  // the supplier's name
    double value = 0;  // the invoice's total
    QString reason;    // why it was refused or skipped
    QStringList notes; // imported: the texts cut to fit their columns (Result::notes)
    QString serverCode; // refused by the database server: its error number (a lost connection, a deadlock)
};
// The files a choice stands for: a file as it is; a folder, its XML files (by name).
QStringList filesToImport(const QStringList& chosen);

FileOutcome importFileAsEntry(Connection& connection, const QString& path, const Options& options,
                              const LoginState& login, const QDateTime& now, bool postStock);
// The same for a file already in memory (an attachment of a message): `name` is what the outcome
// calls it. The reader's size limit and every rule of the layout hold as for a file on disk.
FileOutcome importXmlAsEntry(Connection& connection, const QString& name, const QByteArray& xml,
    const Options& options, const LoginState& login, const QDateTime& now, bool postStock);

// The entry of an imported invoice, by its access key.
struct KeyedEntry
{
    qint64 entry = 0;
    QVariant invoice;  // numnota
    QVariant supplier; // codfornec
    bool cancelled = false;
};
std::optional<KeyedEntry> entryOfKey(Connection& connection, const QString& key);

// The issuer cancelled the invoice (a registered cancellation event): the entry's open instalment
// and commission titles go and the entry is marked cancelled, in one transaction. Titles already settled stay; they come back as
// lines to show the user.
struct Cancellation
{
    int removed = 0;
    QStringList settled; // "10/01/2027  250,00  DUPLICATA 1"
};
Cancellation cancelInvoice(Connection& connection, const KeyedEntry& entry);

// What one event of an events file did. Events other than cancellations are left out.
struct EventOutcome
{
    enum class Kind {
        NotRegistered,    // the tax authority did not register it (no protocol, or a rejection)
        NotEntered,       // no entry holds the invoice's access key
        AlreadyCancelled, // the entry was cancelled before
        Declined,         // the user chose to keep the entry
        Cancelled,
    };
    Kind kind = Kind::NotRegistered;
    br::NfeEvent event;
    KeyedEntry entry;
    Cancellation done;
};
// Applies the registered cancellations of an events file, each in its own transaction; `confirm`
// is asked before an entry is cancelled (the window asks the user; the command line does not).
QList<EventOutcome> applyCancellations(Connection& connection, const QList<br::NfeEvent>& events,
                                       const std::function<bool(const KeyedEntry&)>& confirm);

} // namespace nfeimport
} // namespace lumaro
