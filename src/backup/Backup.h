#pragma once

#include "backup/CopyFile.h"
#include "data/ConnectionSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace lumaro {

class Connection;

namespace backup {

// The copies of the database: made with mariadb-dump (one consistent snapshot read while the
// terminals keep working) and zstd, checked, registered in the table `copiaseguranca`, the
// older ones removed; restored into a new database with mariadb and compared with the
// figures inside the copy. The tools run as processes with an argument list; the password
// reaches them through a private option file (mode 0600) removed after use, never on a
// command line.
struct Options
{
    QString folder; // where copies are written (backup/folder, else the work folder's "backup")
    int keepDaily = 7;
    int keepMonthly = 12;
    int warnDays = 2; // the main window's reminder turns red when the last verified copy is older
    QString dumpProgram = QStringLiteral("mariadb-dump");
    QString clientProgram = QStringLiteral("mariadb");
    QString zstdProgram = QStringLiteral("zstd");
    // The dump's pieces read at once (each of the largest tables alone, then the rest): at most
    // this many; 0: by the machine's processors (one on fewer than eight). A table is a piece of
    // its own only from `pieceBytes` on.
    int dumpPieces = 0;
    qint64 pieceBytes = 32 * 1024 * 1024;
    static Options fromSettings();
};

// Said while a copy is made or restored: what is being done and the bytes written so far.
struct Progress
{
    QString stage;
    qint64 bytes = 0;
};
using ProgressFn = std::function<void(const Progress&)>;

struct MadeCopy
{
    QString path;
    qint64 bytes = 0;
    QByteArray sha256;
    Manifest manifest;
    QStringList removed; // older copies removed by the retention rule
    int pieces = 1; // the dumps read at once
};

// Copies the whole database of `db` (its server: the node it is connected to, on a cluster)
// into the folder. The snapshot's figures are taken while commits are held for a moment
// (BACKUP STAGE BLOCK_COMMIT, a few milliseconds: only until mariadb-dump has opened its
// snapshot), so they are those of the very rows the dump reads. The file is written as
// ".part", checked (zstd reads it to its end, the SHA-256 is read back) and only then named,
// given its side file and registered. Throws Error; nothing is registered then.
MadeCopy makeCopy(Connection& db, const Options& options, const ProgressFn& progress = {});

// The restored tables set beside the copy's figures.
struct Comparison
{
    int tables = 0;
    qint64 rows = 0;
    QStringList differences; // one line per table that differs, is missing or is extra
    int streams = 1; // the copy's pieces loaded at once
    bool ok() const { return differences.isEmpty(); }
};

// Restores the copy into the new database `name` (refused when it exists), then compares each
// table's row count and CHECKSUM TABLE with the copy's figures. A copy made in pieces is loaded
// in its pieces at once (each from a file of its own in the temporary folder, removed after). With `replaceLive` the database
// `name` may be the live one of `db`: it is dropped and made again from the copy. When the load
// fails the new database is dropped. Throws Error.
Comparison restore(Connection& db, const QString& path, const QString& name, const Options& options, bool replaceLive,
    const ProgressFn& progress = {});

// Restores the copy into a throw-away database, compares, drops it and records the outcome in
// the register (when the copy is there). Throws Error when the copy cannot be read or loaded.
Comparison verify(Connection& db, const QString& path, const Options& options, const ProgressFn& progress = {});

// Figures of every table of `database`, as the server counts them now.
QList<TableFigures> tableFigures(Connection& connection, const QString& database);
Comparison compare(const QList<TableFigures>& expected, const QList<TableFigures>& found);

// The moment of the newest verified copy in the register, if any.
std::optional<QDateTime> lastVerifiedCopy(Connection& db);

// The connection's settings pinned to the server it is on (a cluster's node), for the tools
// and the extra sessions of a copy.
ConnectionSettings pinnedSettings(Connection& db);

} // namespace backup
} // namespace lumaro
