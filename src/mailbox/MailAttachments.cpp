// GLib's headers use "signals" as a name, which Qt defines as a keyword: they come first.
#include <gmime/gmime.h>
#include <zip.h>

#include "mailbox/MailAttachments.h"

#include "purchases/NfeReader.h"

#include <memory>
#include <mutex>

namespace lumaro::mailattachments {

namespace {

// GMime has to be initialised before its other functions are used; call_once lets read() ask for
// it each time at no risk of a second run.
void initGMime()
{
    static std::once_flag ready;
    std::call_once(ready, [] { g_mime_init(); });
}

// Lets unique_ptr give back one GObject reference. It suits objects the caller owns, as those from
// the "new" and "construct" functions; what the "get" functions return is borrowed and must not be
// wrapped.
template <typename T>
struct GUnref
{
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

QString text(const char* utf8)
{
    return utf8 ? QString::fromUtf8(utf8).trimmed() : QString();
}

bool startsWith(const QByteArray& data, const char* magic)
{
    return data.startsWith(QByteArray(magic));
}

// A name inside a zip that is safe to show and cannot point outside its folder.
bool climbsOut(const QString& name)
{
    // Both kinds of slash are treated alike, so "a\..\b" is caught too, and a colon in second
    // place marks a drive as in "C:x". Whole pieces are compared, so "nota..1.xml" passes.
    const QString n = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/')) || (n.size() > 1 && n.at(1) == QLatin1Char(':')))
        return true;
    for (const QString& piece : n.split(QLatin1Char('/'))) {
        if (piece == QLatin1String(".."))
            return true;
    }
    return false;
}

// The NF-e and event XML of a zip attachment; a refused zip adds its reason and nothing else.
void readZip(const QString& zipName, const QByteArray& data, Contents& contents)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves ownership of the bytes with the caller: libzip reads straight from `data`,
    // which must outlive the archive.
    zip_source_t* source = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &error);
    if (!source) {
        contents.refused << QStringLiteral("%1: não foi possível abrir o arquivo compactado.").arg(zipName);
        zip_error_fini(&error);
        return;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // it and releases it.
        zip_source_free(source);
        contents.refused << QStringLiteral("%1: o arquivo compactado está danificado (%2).")
                                .arg(zipName, QString::fromUtf8(zip_error_strerror(&error)));
        zip_error_fini(&error);
        return;
    }
    zip_error_fini(&error);
    // Closes the archive on each return below, without writing anything back.
    const std::unique_ptr<zip_t, void (*)(zip_t*)> closer(archive, [](zip_t* z) { zip_discard(z); });

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count > kZipMaxFiles) {
        contents.refused << QStringLiteral("%1: o arquivo compactado tem %2 arquivos, mais que o limite de %3; não "
                                           "foi aberto.")
                                .arg(zipName)
                                .arg(count)
                                .arg(kZipMaxFiles);
        return;
    }
    // Collected apart from `contents`, so that a refusal at a later entry leaves none of the
    // earlier ones behind.
    QList<XmlFile> found;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            contents.refused << QStringLiteral("%1: o arquivo compactado está danificado.").arg(zipName);
            return;
        }
        const QString name = QString::fromUtf8(stat.name);
        // Comes before the folder test, so a folder entry such as "../" refuses the zip as well.
        if (climbsOut(name)) {
            contents.refused << QStringLiteral("%1: o arquivo compactado tem um caminho que sai da pasta (\"%2\"); "
                                               "não foi aberto.")
                                    .arg(zipName, name);
            return;
        }
        if (name.endsWith(QLatin1Char('/')))
            continue; // a folder
        // What the zip says of itself is not trusted: the file is inflated no further than the
        // limits, whatever size it declares.
        const qint64 allowed = std::min<qint64>(br::kNfeMaxFileSize, kZipMaxTotalBytes - total);
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) {
            contents.refused << QStringLiteral("%1: não foi possível ler \"%2\" (%3).")
                                    .arg(zipName, name, QString::fromUtf8(zip_strerror(archive)));
            return;
        }
        QByteArray bytes;
        char buffer[65536];
        bool tooBig = false;
        for (;;) {
            const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
            if (got < 0) {
                const QString why = QString::fromUtf8(zip_file_strerror(file));
                zip_fclose(file);
                contents.refused << QStringLiteral("%1: não foi possível ler \"%2\" (%3).").arg(zipName, name, why);
                return;
            }
            if (got == 0)
                break;
            // Tested before appending, so memory stays within the allowance. With 100000 bytes
            // allowed, a first read of 65536 fits and a second of the same size would make 131072,
            // which ends the loop; exactly 100000 would pass.
            if (bytes.size() + got > allowed) {
                tooBig = true;
                break;
            }
            bytes.append(buffer, qsizetype(got));
        }
        zip_fclose(file);
        if (tooBig) {
            contents.refused << QStringLiteral("%1: \"%2\" descompactado passa do limite de %3 MB (arquivo "
                                               "compactado malicioso?); não foi aberto.")
                                    .arg(zipName, name)
                                    .arg(allowed / (1024 * 1024));
            return;
        }
        // Files that are no NF-e count too, because the total limits what is inflated and not what
        // is kept.
        total += bytes.size();
        if (isNfeXml(bytes))
            found << XmlFile { zipName + QLatin1Char('/') + name, bytes };
    }
    // Reached only when each entry was read within the limits.
    contents.files << found;
}

// Judges a part by its first bytes and its content, not by its file name or declared type. A part
// that is neither a zip nor an NF-e document is passed over without a message.
void readPart(GMimePart* part, int index, Contents& contents)
{
    QString name = text(g_mime_part_get_filename(part));
    if (name.isEmpty())
        name = QStringLiteral("parte %1").arg(index);
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return;
    GPtr<GMimeStream> stream(g_mime_stream_mem_new());
    // Writing the content out also undoes the transfer encoding, such as base64, so the stream
    // holds the attachment's real bytes.
    if (g_mime_data_wrapper_write_to_stream(content, stream.get()) < 0)
        return;
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    if (!bytes || bytes->len == 0)
        return;
    // A view on the stream's memory without a copy, valid only while `stream` lives. That is why
    // the file stored below is built from pointer and size, which makes a copy of its own.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
    // The second signature is that of a zip without entries; readZip() opens it and adds nothing.
    if (startsWith(data, "PK\x03\x04") || startsWith(data, "PK\x05\x06")) {
        readZip(name, data, contents);
        return;
    }
    if (isNfeXml(data))
        contents.files << XmlFile { name, QByteArray(data.constData(), data.size()) };
}

} // namespace

bool isNfeXml(const QByteArray& data)
{
    // Past a byte-order mark and blanks, an XML document begins with "<".
    qsizetype at = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Empty data, or data with nothing but blanks, runs to the end and is refused by the next
    // test, before the costlier look at the elements.
    while (at < data.size() && (data.at(at) == ' ' || data.at(at) == '\t' || data.at(at) == '\r' || data.at(at) == '\n'))
        ++at;
    if (at >= data.size() || data.at(at) != '<')
        return false;
    const br::NfeFileKind kind = br::nfeFileKind(data);
    if (kind != br::NfeFileKind::Other)
        return true;
    // Damaged beyond telling its elements, it still names the NF-e layout: the import says what
    // is wrong with it rather than passing it over.
    return data.contains("www.portalfiscal.inf.br/nfe");
}

// Reads the headers first, then hands each leaf part to readPart(). A message that cannot be
// parsed gives empty contents and no exception.
Contents read(const QByteArray& message)
{
    initGMime();
    Contents contents;
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(message.constData(), size_t(message.size())));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> parsed(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!parsed)
        return contents;
    contents.subject = text(g_mime_message_get_subject(parsed.get()));
    if (InternetAddressList* from = g_mime_message_get_from(parsed.get())) {
        // The address list is borrowed from the message, but the text written from it is newly
        // allocated and must be freed with g_free.
        char* written = internet_address_list_to_string(from, nullptr, FALSE);
        contents.from = text(written);
        g_free(written);
    }
    if (GDateTime* date = g_mime_message_get_date(parsed.get()))
        contents.date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date));

    GMimeObject* top = g_mime_message_get_mime_part(parsed.get());
    if (!top)
        return contents;
    if (GMIME_IS_PART(top)) { // a message that is one part
        readPart(GMIME_PART(top), 1, contents);
        return contents;
    }
    GMimePartIter* iter = g_mime_part_iter_new(GMIME_OBJECT(parsed.get()));
    int index = 0;
    // The loop body runs before its first test, so an iterator with nothing to show has to be
    // stopped here.
    if (g_mime_part_iter_is_valid(iter)) {
        do {
            GMimeObject* current = g_mime_part_iter_get_current(iter);
            // Counts also the objects that are not a plain part, so the number in a name like
            // "parte 3" is the position in the walk and not a count of attachments.
            ++index;
            if (GMIME_IS_PART(current))
                readPart(GMIME_PART(current), index, contents);
        } while (g_mime_part_iter_next(iter));
    }
    // The iterator is not a GObject, so GPtr cannot hold it and it is freed by hand.
    g_mime_part_iter_free(iter);
    return contents;
}

} // namespace lumaro::mailattachments
