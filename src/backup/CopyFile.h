#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

struct evp_md_ctx_st; // OpenSSL's EVP_MD_CTX

namespace lumaro::backup {

// A copy of the database is one file, "lumaro-<database>-<yyyyMMdd>-<HHmmss>.sql.zst": the
// mariadb-dump text compressed by zstd, followed by a zstd skippable frame (every zstd reader
// passes over it) holding the copy's manifest: what was copied, when, the SHA-256 of the
// compressed dump before it, and every table's row count and CHECKSUM TABLE as the server
// gave them in the very snapshot the dump read. Beside it, "<file>.sha256" holds the SHA-256 of
// the whole file in the format of sha256sum. So a copy carries its own proof: a restore
// compares the restored tables with the figures inside the copy.

struct TableFigures
{
    QString name;
    qint64 rows = 0;
    qint64 checksum = 0;
    bool operator==(const TableFigures&) const = default;
};

struct Manifest
{
    QString database; // the database copied
    QString server; // its server's version
    QDateTime taken; // the moment of the snapshot (local time of the program that made it)
    QString charset; // the database's default character set and collation
    QString collation;
    QByteArray dataSha256; // hex, of the file's bytes before the manifest frame
    QList<TableFigures> tables;
    // A dump read in pieces at once: where each piece's frames are in the file, in order, and the
    // tables it holds (none: every other table, with the routines and events). Empty: one dump.
    struct Piece
    {
        qint64 offset = 0;
        qint64 length = 0;
        QStringList tables;
        bool operator==(const Piece&) const = default;
    };
    QList<Piece> pieces;

    QByteArray toText() const;
    static std::optional<Manifest> fromText(const QByteArray& text);
};

// The frame appended to the compressed dump (its bytes end with a fixed tag, so it is found
// from the file's end).
QByteArray manifestFrame(const Manifest& manifest);

// The manifest a copy ends with, and where its frame begins; nothing when the file does not end
// with one. Throws Error when the file cannot be read.
struct FoundManifest
{
    qint64 frameStart = 0;
    Manifest manifest;
};
std::optional<FoundManifest> findManifest(const QString& path);

// What a copy's file says about itself. Throws Error with a message for the office when the
// file is missing, altered, truncated or not a copy: its SHA-256 (the side file's, when there
// is one, and the manifest's of the dump) is computed reading the file in blocks.
// The file is read once, for both.
struct CheckedCopy
{
    Manifest manifest;
    QByteArray sha256; // hex, of the whole file
    qint64 bytes = 0;
    qint64 dataBytes = 0; // the dump's, before the manifest's frame
    bool sideFile = false; // the .sha256 beside it was there and matched
};
CheckedCopy checkCopy(const QString& path);

// A SHA-256 being computed (the processor's own instructions where it has them); a copy goes on
// from the same bytes.
class Sha256
{
public:
    Sha256();
    Sha256(const Sha256& other);
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256();
    void add(const char* data, qint64 size);
    void add(const QByteArray& data) { add(data.constData(), data.size()); }
    // The bytes of the file from `from`, `length` of them (-1: to its end), read in blocks; throws
    // Error when they cannot be read.
    void addFile(const QString& path, qint64 from = 0, qint64 length = -1);
    // Hex, of the bytes added so far (more may be added after).
    QByteArray hex() const;

private:
    ::evp_md_ctx_st* m_context;
};

// SHA-256 (hex) of a file read in blocks; throws Error when it cannot be read.
QByteArray fileSha256(const QString& path, qint64 length = -1);

// The side file's line, as sha256sum writes it.
QByteArray sha256Line(const QByteArray& hex, const QString& fileName);

QString copyFileName(const QString& database, const QDateTime& at);
// The moment in a copy's file name, or nothing when the name is not one of a copy of `database`.
std::optional<QDateTime> copyTime(const QString& fileName, const QString& database);

// The copies to remove so that the newest copy of each of the last `keepDaily` days that have
// a copy, and the newest of each of the last `keepMonthly` months, stay. The newest copy always
// stays. `copies` are (file name, moment), in any order.
QStringList expiredCopies(const QList<QPair<QString, QDateTime>>& copies, int keepDaily, int keepMonthly);

// A database name a copy may be restored into: letters, digits and underscores, 1 to 64.
bool validDatabaseName(const QString& name);

// A name quoted as an identifier (`name`, a backquote doubled).
QString quoted(const QString& identifier);

// What the main window says of the last verified copy: "Última Cópia de Segurança feita foi em
// <date> ..." with its age, late when older than warnDays days (or when there is none).
struct Reminder
{
    QString text;
    bool late = false;
};
Reminder reminder(const std::optional<QDateTime>& lastVerified, const QDateTime& now, int warnDays);

} // namespace lumaro::backup
