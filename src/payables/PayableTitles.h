#pragma once

#include "data/Connection.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>

namespace lumaro {

class Dataset;

// The titles of `contaspagar`: one row per title, open while `dtpagamento` is NULL; `tipo` 'A'
// for ordinary payables and the instalments of a purchase, 'C' for commission titles. Every
// window and the command line write titles through these functions.
namespace payables {

// A title that another terminal changed, settled or removed since it was read: nothing of
// it was written.
class TitleChangedError : public Error
{
public:
    using Error::Error;
};

// What the user reads when that happens.
QString changedElsewhereText();

// The settlement of a title. `date` invalid: the server's current date. The other values,
// when null, leave the title's columns as they are (the commission control writes only the
// dates); `markSettled` sets `quitado` to 'S'.
struct Settlement
{
    QDate date;
    QVariant userCode; // codusurbaixa
    QVariant cashRegister; // codbanco
    QVariant amountPaid; // vlpago
    bool markSettled = false;
};

// The columns a settlement writes, with their values, for a title of the given kind: the
// payment date and, for a commission title ('C'), the commission payment date with it, so the
// commission report and statement see it paid, whichever window settled it.
QList<QPair<QString, QVariant>> settlementColumns(const QString& tipo, const Settlement& settlement);

// Ties a dataset to one title ("select * from contaspagar where coddebito = ?"), written by
// its key and compared with what was read (Dataset::setCompareOnUpdate), and opens it on
// `key` (0 or null: no title, ready for a new one).
void openTitle(Dataset& record, const QVariant& key);

// Whether the title is settled as the server has it now (`quitado` 'S' or a payment date);
// nullopt when there is no such title.
std::optional<bool> isSettled(Connection& connection, const QVariant& key);

// Saves the title being entered or edited in `record` (opened by openTitle), settled on the
// spot when a settlement is given: the title and its settlement reach the table in one
// statement, and an edited title only while it is still open and as it was read. Refused
// (TitleChangedError, or the server's DbError), nothing is written and the record keeps
// what was typed, without the settlement. Saved, the record is read again from the table.
void saveTitle(Dataset& record, const std::optional<Settlement>& settlement);

// Deletes the title current in `record` (an edit in progress is dropped first), only as it
// was read: one another terminal changed, settled or removed meanwhile is left alone
// (TitleChangedError). The caller checks first that it is not settled.
void deleteTitle(Dataset& record);

// Settles one open title by its key: false, and nothing written, when it is no longer open
// (settled or removed by another terminal) or, with `onlyKind`, of another kind.
bool settleTitle(Connection& connection, qint64 key, const Settlement& settlement = {}, const QString& onlyKind = {});

} // namespace payables
} // namespace lumaro
