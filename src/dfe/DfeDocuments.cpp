/*
 * Takes a downloaded document from its encoded text to a file on disk. The schema name gives its
 * kind, unpack() turns base64 text into the decompressed bytes, one of the path functions names
 * the file, and keep() writes it under a folder. The functions share no state. The path functions
 * return an empty string when a part fails its check, so callers test the result before passing it
 * to keep().
 */
#include "dfe/DfeDocuments.h"

#include "data/Errors.h"
#include "dfe/DistributionClient.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <zlib.h>

namespace lumaro::dfe {

namespace {

// Accepts ASCII digits only, where QChar::isDigit() would also take digits of other scripts; an
// empty text is refused.
bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Reads year and month from positions 3 to 6 of the key: one starting with 352401 gives
// "NFe/2024-01/". The key must have passed isCheckedKey() first.
QString monthFolder(const QString& key)
{
    return QStringLiteral("NFe/20%1-%2/").arg(key.mid(2, 2), key.mid(4, 2));
}

QString eventSuffix(const QString& tpEvento, int nSeqEvento)
{
    return QStringLiteral("-%1-%2").arg(tpEvento).arg(nSeqEvento, 2, 10, QLatin1Char('0'));
}

// Limits the sequence to 99 because eventSuffix() pads it to two digits: "110111" and 1 become
// "-110111-01".
bool eventPartsChecked(const QString& tpEvento, int nSeqEvento)
{
    return tpEvento.size() == 6 && isDigits(tpEvento) && nSeqEvento >= 0 && nSeqEvento <= 99;
}

} // namespace

SchemaKind schemaKind(const QString& schema)
{
    // Only the part before the first underscore counts, so a version after it does not change the
    // kind; the comparison is case-sensitive.
    const QString name = schema.section(QLatin1Char('_'), 0, 0);
    if (name == QLatin1String("procNFe"))
        return SchemaKind::Invoice;
    if (name == QLatin1String("procEventoNFe"))
        return SchemaKind::Event;
    if (name == QLatin1String("resNFe"))
        return SchemaKind::InvoiceSummary;
    if (name == QLatin1String("resEvento"))
        return SchemaKind::EventSummary;
    return SchemaKind::Other;
}

// Throws Error on bad base64, on damaged or cut data, and when the output would exceed `limit`
// bytes; exactly `limit` is accepted.
QByteArray unpack(const QByteArray& content, qint64 limit)
{
    QByteArray text = content;
    // Line breaks and blanks go first, since the strict decoding below stops at any character
    // outside the base64 alphabet.
    text.replace(' ', QByteArray()).replace('\n', QByteArray()).replace('\r', QByteArray()).replace('\t', QByteArray());
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.isEmpty() || text.size() % 4 != 0)
        throw Error(QStringLiteral("o conteúdo do documento não é base64 válido"));
    const QByteArray& zipped = *decoded;

    z_stream stream {};
    // 32 + window bits: a gzip or a zlib header, told by the data.
    if (inflateInit2(&stream, 32 + MAX_WBITS) != Z_OK)
        throw Error(QStringLiteral("não foi possível iniciar a descompressão"));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zipped.constData()));
    stream.avail_in = uInt(zipped.size());
    QByteArray out;
    char buffer[64 * 1024];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            throw Error(QStringLiteral("o conteúdo compactado do documento está danificado (gzip)"));
        }
        const qsizetype produced = qsizetype(sizeof buffer - stream.avail_out);
        // Tested before appending, so `out` never grows past the limit whatever size the data
        // expands to. Each throw in this loop calls inflateEnd() first, as zlib's state is not
        // freed by unwinding.
        if (out.size() + produced > limit) {
            inflateEnd(&stream);
            throw Error(QStringLiteral("o documento descompactado passa de %1 MB, o limite de um documento; não foi "
                                       "descompactado (possível bomba de compressão)")
                            .arg(limit / (1024 * 1024)));
        }
        out.append(buffer, produced);
        // Input used up with nothing produced, as when the data is cut inside its header. A cut
        // after some output ends in the error check above, because inflate() returns Z_BUF_ERROR
        // once it can make no progress.
        if (status == Z_OK && produced == 0 && stream.avail_in == 0) {
            inflateEnd(&stream);
            throw Error(QStringLiteral("o conteúdo compactado do documento está incompleto (gzip)"));
        }
    }
    inflateEnd(&stream);
    return out;
}

bool isCheckedKey(const QString& key)
{
    if (key.size() != 44)
        return false;
    int weight = 2;
    int sum = 0;
    for (qsizetype i = 0; i < 44; ++i) {
        const QChar c = key.at(i);
        const bool digit = c >= u'0' && c <= u'9';
        // Letters only where the alphanumeric CNPJ stands (positions 7 to 18 of the key).
        if (!digit && !(i >= 6 && i < 18 && c >= u'A' && c <= u'Z'))
            return false;
    }
    // Modulo 11 from right to left over the first 43 characters, with weights 2 to 9 repeating. A
    // letter counts as its code minus 48, so "A" is 17.
    for (qsizetype i = 42; i >= 0; --i) {
        sum += (key.at(i).unicode() - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    // A remainder of 4 gives check digit 7; 0 and 1 both give 0.
    const int check = rest < 2 ? 0 : 11 - rest;
    const int month = key.mid(4, 2).toInt();
    return key.at(43).unicode() - '0' == check && month >= 1 && month <= 12;
}

QString invoicePath(const QString& key)
{
    return isCheckedKey(key) ? monthFolder(key) + key + QStringLiteral("-procNFe.xml") : QString();
}

QString eventPath(const QString& key, const QString& tpEvento, int nSeqEvento)
{
    if (!isCheckedKey(key) || !eventPartsChecked(tpEvento, nSeqEvento))
        return {};
    return monthFolder(key) + key + eventSuffix(tpEvento, nSeqEvento) + QStringLiteral("-procEventoNFe.xml");
}

QString summaryPath(const QString& key)
{
    return isCheckedKey(key) ? monthFolder(key) + key + QStringLiteral("-resNFe.xml") : QString();
}

// Differs from eventPath() only in the ending, so an event's summary and its full document do not
// overwrite each other.
QString eventSummaryPath(const QString& key, const QString& tpEvento, int nSeqEvento)
{
    if (!isCheckedKey(key) || !eventPartsChecked(tpEvento, nSeqEvento))
        return {};
    return monthFolder(key) + key + eventSuffix(tpEvento, nSeqEvento) + QStringLiteral("-resEvento.xml");
}

// Named by NSU, so it needs no valid key; `xml` selects only the extension.
QString refusedPath(const QString& nsu, bool xml)
{
    const QString n = nsuText(nsu);
    return n.isEmpty() ? QString() : QStringLiteral("NFe/recusados/NSU-%1.%2").arg(n, xml ? QStringLiteral("xml") : QStringLiteral("b64"));
}

QString otherPath(const QString& nsu)
{
    const QString n = nsuText(nsu);
    return n.isEmpty() ? QString() : QStringLiteral("NFe/outros/NSU-%1.xml").arg(n);
}

void keep(const QString& folder, const QString& relative, const QByteArray& data)
{
    const QString path = QDir(folder).filePath(relative);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw Error(QStringLiteral("Não foi possível criar a pasta %1 para guardar o XML baixado.")
                        .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves an earlier file of that name untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw Error(QStringLiteral("Não foi possível gravar o XML baixado em %1: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace lumaro::dfe
