/*
 * Builds the text manifest that closes a copy, finds it again, and checks a copy against its
 * digests; it also names copies, picks the expired ones and words the reminder. For writing,
 * Manifest::toText gives the lines and manifestFrame wraps them for the end of the file. For
 * reading, checkCopy has findManifest work back from the file's last bytes and Manifest::fromText
 * parse the lines, then hashes the file through Sha256. A malformed manifest comes back as an
 * empty optional, which checkCopy turns into an Error, while failures to open a file or to hash
 * throw directly.
 */
#include "backup/CopyFile.h"

#include "data/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <openssl/evp.h>

namespace lumaro::backup {

namespace {

// A zstd skippable frame: magic 0x184D2A50..5F, then the content's size, little endian.
constexpr quint32 kSkippableMagic = 0x184D2A5E;
// The content ends with the manifest's length (4 bytes, little endian) and this tag.
const QByteArray kTag = QByteArrayLiteral("LUMAROCS");
// The length word and the eight bytes of kTag. findManifest reads exactly this many bytes from the
// end, so a tag of another length needs this changed with it.
constexpr int kFooter = 4 + 8;
constexpr int kFrameHeader = 8;
// Bounds the length taken from a footer before that many bytes are read into memory.
constexpr qint64 kMaxManifest = 64 * 1024 * 1024;
constexpr qint64 kBlock = 1 << 20;

// Compared whole as the first line in fromText, so changing it makes every copy written with the
// old text unreadable here.
const QString kFormat = QStringLiteral("lumaro-copia 1");
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// Groups digits the Brazilian way for messages: 1234567 becomes "1.234.567".
QString sizeText(qint64 bytes)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(bytes);
}

} // namespace

// The format line must stay first and "fim" last, since fromText tests both ends. Fields are
// parted by single spaces and a piece's tables by commas, without escaping, so the names must
// contain neither.
QByteArray Manifest::toText() const
{
    QStringList lines;
    lines << kFormat;
    lines << QStringLiteral("banco ") + database;
    lines << QStringLiteral("servidor ") + server;
    lines << QStringLiteral("feita ") + taken.toString(kTimeFormat);
    lines << QStringLiteral("conjunto ") + charset + QLatin1Char(' ') + collation;
    lines << QStringLiteral("sha256-dos-dados ") + QString::fromLatin1(dataSha256);
    for (const TableFigures& t : tables)
        lines << QStringLiteral("tabela %1 %2 %3").arg(t.name).arg(t.rows).arg(t.checksum);
    // The "-" stands for an empty table list and keeps the line at three fields. A piece at offset
    // 0 with length 500 and tables a and b gives "parte 0 500 a,b".
    for (const Piece& p : pieces)
        lines << QStringLiteral("parte %1 %2 %3")
                     .arg(p.offset)
                     .arg(p.length)
                     .arg(p.tables.isEmpty() ? QStringLiteral("-") : p.tables.join(QLatin1Char(',')));
    lines << QStringLiteral("fim");
    return lines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

// Lines with an unknown key are skipped, and a repeated single-value key keeps its last value. A
// malformed "tabela" or "parte" line rejects the whole manifest, so no partial list is returned.
std::optional<Manifest> Manifest::fromText(const QByteArray& text)
{
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Different first and last lines also mean at least two lines, so the size minus two below
    // cannot be negative.
    if (lines.isEmpty() || lines.constFirst() != kFormat || lines.constLast() != QLatin1String("fim"))
        return std::nullopt;
    Manifest m;
    for (const QString& line : lines.mid(1, lines.size() - 2)) {
        // Without a space the index is -1, and left(-1) returns the whole line: the key is then
        // the full line and the value is empty.
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const QString key = line.left(space);
        const QString value = space < 0 ? QString() : line.mid(space + 1);
        if (key == QLatin1String("banco")) {
            m.database = value;
        } else if (key == QLatin1String("servidor")) {
            m.server = value;
        } else if (key == QLatin1String("feita")) {
            m.taken = QDateTime::fromString(value, kTimeFormat);
        } else if (key == QLatin1String("conjunto")) {
            m.charset = value.section(QLatin1Char(' '), 0, 0);
            m.collation = value.section(QLatin1Char(' '), 1, 1);
        } else if (key == QLatin1String("sha256-dos-dados")) {
            m.dataSha256 = value.toLatin1();
        } else if (key == QLatin1String("tabela")) {
            const QStringList f = value.split(QLatin1Char(' '));
            bool rowsOk = false;
            bool sumOk = false;
            if (f.size() != 3)
                return std::nullopt;
            TableFigures t { f[0], f[1].toLongLong(&rowsOk), f[2].toLongLong(&sumOk) };
            if (!rowsOk || !sumOk)
                return std::nullopt;
            m.tables << t;
        } else if (key == QLatin1String("parte")) {
            const QStringList f = value.split(QLatin1Char(' '));
            bool offsetOk = false;
            bool lengthOk = false;
            if (f.size() != 3)
                return std::nullopt;
            Piece p { f[0].toLongLong(&offsetOk), f[1].toLongLong(&lengthOk), {} };
            if (!offsetOk || !lengthOk)
                return std::nullopt;
            if (f[2] != QLatin1String("-"))
                p.tables = f[2].split(QLatin1Char(','));
            m.pieces << p;
        }
    }
    // The database, the moment and the data digest are required; the other fields may stay empty.
    // 64 is the length of a SHA-256 in hex; its characters are not examined here, only compared
    // later in checkCopy.
    if (m.database.isEmpty() || !m.taken.isValid() || m.dataSha256.size() != 64)
        return std::nullopt;
    return m;
}

// Zstd decoders skip such a frame, so it can follow the compressed dump without changing what is
// unpacked. A text of 100 bytes gives a frame of 120: 8 of header, 100 of text, 4 of length and 8
// of tag.
QByteArray manifestFrame(const Manifest& manifest)
{
    const QByteArray text = manifest.toText();
    QByteArray frame;
    char word[4];
    qToLittleEndian<quint32>(kSkippableMagic, word);
    frame.append(word, 4);
    // The size in the header covers the text and the footer but not the header itself: 112 for a
    // text of 100 bytes.
    qToLittleEndian<quint32>(quint32(text.size() + kFooter), word);
    frame.append(word, 4);
    frame.append(text);
    qToLittleEndian<quint32>(quint32(text.size()), word);
    frame.append(word, 4);
    frame.append(kTag);
    return frame;
}

Sha256::Sha256()
    : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1)
        throw Error(QStringLiteral("Não foi possível calcular o SHA-256 (OpenSSL)."));
}

// Each object needs a context of its own because the destructor frees it; copying the bare pointer
// would free it twice.
Sha256::Sha256(const Sha256& other)
    : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_MD_CTX_copy_ex(m_context, other.m_context) != 1)
        throw Error(QStringLiteral("Não foi possível calcular o SHA-256 (OpenSSL)."));
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context);
}

void Sha256::add(const char* data, qint64 size)
{
    if (EVP_DigestUpdate(m_context, data, size_t(size)) != 1)
        throw Error(QStringLiteral("Não foi possível calcular o SHA-256 (OpenSSL)."));
}

// Appends to whatever was hashed before, so successive ranges give the same digest as one pass
// over them. A negative length means up to the end of the file.
void Sha256::addFile(const QString& path, qint64 from, qint64 length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        throw Error(QStringLiteral("Não foi possível ler %1: %2").arg(path, file.errorString()));
    qint64 left = length < 0 ? file.size() - from : length;
    QByteArray block(int(kBlock), Qt::Uninitialized);
    while (left > 0) {
        const qint64 read = file.read(block.data(), qMin(left, kBlock));
        // A read of zero bytes while some are still due means the file is shorter than asked.
        // Throwing here also keeps the loop from spinning forever.
        if (read <= 0)
            throw Error(QStringLiteral("Não foi possível ler %1 até o fim: %2").arg(path, file.errorString()));
        add(block.constData(), read);
        left -= read;
    }
}

// Finalising ends a context, so it is done on a duplicate. The object can go on taking bytes
// afterwards, which checkCopy relies on to get two digests from one pass.
QByteArray Sha256::hex() const
{
    Sha256 last(*this);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(last.m_context, digest, &size) != 1)
        throw Error(QStringLiteral("Não foi possível calcular o SHA-256 (OpenSSL)."));
    return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex();
}

QByteArray fileSha256(const QString& path, qint64 length)
{
    Sha256 hash;
    hash.addFile(path, 0, length);
    return hash.hex();
}

// The two spaces follow the line format of sha256sum, and checkCopy takes the first 64 characters
// back from it.
QByteArray sha256Line(const QByteArray& hex, const QString& fileName)
{
    return hex + "  " + fileName.toUtf8() + '\n';
}

// Throws only when the file cannot be opened; a file that is too short or does not end in a
// well-formed manifest gives an empty result.
std::optional<FoundManifest> findManifest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Não foi possível ler %1: %2").arg(path, file.errorString()));
    const qint64 bytes = file.size();
    if (bytes < kFrameHeader + kFooter)
        return std::nullopt;
    file.seek(bytes - kFooter);
    const QByteArray footer = file.read(kFooter);
    if (footer.size() != kFooter || footer.mid(4) != kTag)
        return std::nullopt;
    // Widened to a signed 64-bit value, so an oversized length makes frameStart negative instead
    // of wrapping around. In a file of 1000 bytes with a text of 100, the frame starts at 1000 -
    // 12 - 100 - 8 = 880.
    const qint64 textSize = qFromLittleEndian<quint32>(footer.constData());
    const qint64 frameStart = bytes - kFooter - textSize - kFrameHeader;
    if (textSize > kMaxManifest || frameStart < 0)
        return std::nullopt;
    file.seek(frameStart);
    const QByteArray header = file.read(kFrameHeader);
    // The length stands both in the header and in the footer, and the two must agree before the
    // text is parsed.
    if (header.size() != kFrameHeader || qFromLittleEndian<quint32>(header.constData()) != kSkippableMagic
        || qFromLittleEndian<quint32>(header.constData() + 4) != quint32(textSize + kFooter))
        return std::nullopt;
    const std::optional<Manifest> manifest = Manifest::fromText(file.read(textSize));
    if (!manifest)
        return std::nullopt;
    // The frame's start is also the number of dump bytes before it, and checkCopy uses it as such.
    return FoundManifest { frameStart, *manifest };
}

CheckedCopy checkCopy(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw Error(QStringLiteral("A cópia %1 não existe.").arg(path));
    const QString name = info.fileName();
    CheckedCopy checked;
    checked.bytes = info.size();

    QFile side(path + QStringLiteral(".sha256"));
    QByteArray expected;
    if (side.exists()) {
        if (!side.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Não foi possível ler %1: %2").arg(side.fileName(), side.errorString()));
        // Lowered because hex() yields lower-case digits and the comparison is byte by byte.
        expected = side.readLine(4096).trimmed().left(64).toLower();
        // A missing side file is accepted and leaves sideFile unset, but one that is present
        // without 64 characters is an error, not treated as absent.
        if (expected.size() != 64)
            throw Error(QStringLiteral("O arquivo %1 não traz um SHA-256.").arg(side.fileName()));
    }

    const std::optional<FoundManifest> found = findManifest(path);

    // One reading of the file: the dump's bytes, then the manifest's frame; the side file covers
    // every byte, the manifest's too, and is compared first.
    Sha256 hash;
    QByteArray dataSha;
    if (found) {
        // The digest is taken at the frame's start and the same hash then runs on to the end,
        // giving the dump's digest and the whole file's.
        hash.addFile(path, 0, found->frameStart);
        dataSha = hash.hex();
        hash.addFile(path, found->frameStart);
    } else {
        hash.addFile(path);
    }
    checked.sha256 = hash.hex();
    if (!expected.isEmpty()) {
        if (checked.sha256 != expected)
            throw Error(QStringLiteral("A cópia %1 está danificada: seu SHA-256 não confere com o de %2 (o arquivo foi "
                                       "alterado ou está incompleto; tem %3 bytes). Não a use: restaure outra cópia.")
                            .arg(name, QFileInfo(side.fileName()).fileName(), sizeText(checked.bytes)));
        checked.sideFile = true;
    }
    // Reported only after the side file's comparison, so a damaged file that has one gets the more
    // precise message. A matching side file does not excuse a missing manifest.
    if (!found)
        throw Error(QStringLiteral("A cópia %1 está incompleta ou danificada: não termina com o manifesto "
                                   "da cópia (tem %2 bytes). Não a use: restaure outra cópia.")
                        .arg(name, sizeText(checked.bytes)));
    checked.manifest = found->manifest;
    checked.dataBytes = found->frameStart;
    if (dataSha != checked.manifest.dataSha256)
        throw Error(QStringLiteral("A cópia %1 está danificada: o SHA-256 dos dados não confere com o do manifesto da "
                                   "cópia. Não a use: restaure outra cópia.")
                        .arg(name));
    return checked;
}

QString copyFileName(const QString& database, const QDateTime& at)
{
    return QStringLiteral("lumaro-%1-%2.sql.zst").arg(database, at.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

// The inverse of copyFileName. All the text between prefix and suffix must be a valid stamp, so
// names with another ending, such as ".part", are refused.
std::optional<QDateTime> copyTime(const QString& fileName, const QString& database)
{
    const QString prefix = QStringLiteral("lumaro-") + database + QLatin1Char('-');
    const QString suffix = QStringLiteral(".sql.zst");
    if (!fileName.startsWith(prefix) || !fileName.endsWith(suffix))
        return std::nullopt;
    const QString stamp = fileName.mid(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    const QDateTime at = QDateTime::fromString(stamp, QStringLiteral("yyyyMMdd-HHmmss"));
    if (!at.isValid())
        return std::nullopt;
    return at;
}

// Keeps the newest copy of each of the latest keepDaily days and keepMonthly months that have
// copies; days without one do not count. With both limits at 2 and copies on the 10th (evening and
// morning), the 9th, the 8th and in the month before, it keeps the evening one, the 9th's and the
// older month's, and returns the other two.
QStringList expiredCopies(const QList<QPair<QString, QDateTime>>& copies, int keepDaily, int keepMonthly)
{
    QList<QPair<QString, QDateTime>> sorted = copies;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        // Newest first, so the first copy met for a day or month is its latest. Equal moments are
        // ordered by name, making the choice independent of the input's order.
        return a.second != b.second ? a.second > b.second : a.first > b.first;
    });
    QSet<QString> keep;
    QSet<QDate> days;
    QSet<int> months;
    for (const auto& [name, at] : std::as_const(sorted)) {
        const QDate day = at.date();
        // One number per calendar month, so the same month of two different years stays apart.
        const int month = day.year() * 12 + day.month();
        if (!days.contains(day) && days.size() < keepDaily) {
            days.insert(day);
            keep.insert(name);
        }
        if (!months.contains(month) && months.size() < keepMonthly) {
            months.insert(month);
            keep.insert(name);
        }
    }
    // The newest copy survives even when both limits are zero.
    if (!sorted.isEmpty())
        keep.insert(sorted.constFirst().first);
    QStringList expired;
    for (const auto& copy : std::as_const(sorted)) {
        if (!keep.contains(copy.first))
            expired << copy.first;
    }
    return expired;
}

bool validDatabaseName(const QString& name)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return valid.match(name).hasMatch();
}

// Doubling the inner backticks keeps them part of the name: a`b becomes `a``b`.
QString quoted(const QString& identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + q + QLatin1Char('`');
}

Reminder reminder(const std::optional<QDateTime>& lastVerified, const QDateTime& now, int warnDays)
{
    const QString text = QStringLiteral("Última Cópia de Segurança feita foi em ");
    if (!lastVerified || !lastVerified->isValid())
        return { text + QStringLiteral("— nenhuma cópia verificada"), true };
    // A moment later than now, as after a clock change, counts as age zero instead of giving a
    // negative one.
    const qint64 seconds = qMax<qint64>(0, lastVerified->secsTo(now));
    const qint64 days = seconds / 86400;
    QString age;
    if (days >= 1)
        age = days == 1 ? QStringLiteral("há 1 dia") : QStringLiteral("há %1 dias").arg(days);
    else if (seconds >= 3600)
        age = seconds / 3600 == 1 ? QStringLiteral("há 1 hora") : QStringLiteral("há %1 horas").arg(seconds / 3600);
    else
        age = QStringLiteral("há menos de 1 hora");
    // The limit is tested in seconds, not in the whole days shown. With warnDays at 2, an age of
    // 172800 seconds does not set the flag and 172801 does, though both read "há 2 dias".
    return { text + lastVerified->toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral(" (verificada, ") + age
            + QLatin1Char(')'),
        seconds > qint64(warnDays) * 86400 };
}

} // namespace lumaro::backup
