/*
 * Saves a report as JSON and loads it back, handling the pages one at a time in both directions.
 * Saving streams each page's texts as they come from the report, then adds the pictures and the
 * page set-up, and the target file is replaced only by the final commit. Loading runs a small
 * hand-written reader over the file, which cuts out the JSON text of each page or member and
 * leaves its parsing to Qt. Pages are encoded into a new store as they arrive, while the other
 * members collect in one object that is examined after the last byte. The key names, the alignment
 * letters and the 1-based page, line and column numbers are shared by both directions, so a change
 * in one needs the same change in the other.
 */
#include "printing/PageCodec.h"
#include "printing/PageStore.h"
#include "printing/TextReport.h"

#include "data/Errors.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>

// The report in the preview's file format: one compact JSON object (format, pages, pictures,
// setup, version), written and read a page at a time.
namespace lumaro {

using namespace pagecodec;

namespace {

// Written by save and compared by load, so a changed text makes load refuse the files already
// saved.
const QString kFileFormat = QStringLiteral("lumaro-text-report");

QString alignName(TextRun::Align a)
{
    switch (a) {
    case TextRun::Align::Left:
        return QStringLiteral("L");
    case TextRun::Align::Centre:
        return QStringLiteral("C");
    case TextRun::Align::Right:
        return QStringLiteral("R");
    }
    // Reached only by a value outside the enum. Left is also what load takes for any letter other
    // than R or C.
    return QStringLiteral("L");
}

// A text as a JSON string, as QJsonDocument writes it: plain ASCII goes as it is, anything else
// through Qt's own writer.
void appendJsonString(QByteArray& out, const QString& text)
{
    bool plain = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Control characters, quotes and backslashes need escaping, and anything from 0x7f up is
        // not plain ASCII. "Total" takes the short way, while "São" stops at its second character
        // and goes to Qt.
        if (u < 0x20 || u >= 0x7f || u == '"' || u == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        out += '"';
        out += text.toLatin1();
        out += '"';
    } else {
        // The text is wrapped in an array because QJsonDocument writes only arrays and objects at
        // the top. The result ["São"] then loses its first and last byte, the two brackets.
        out += QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }
}

// One text as a compact JSON object with its keys in QJsonObject's order (a, b, c, k, l, p, t).
void appendRun(QByteArray& out, const TextRun& r, bool comma)
{
    if (comma)
        out += ',';
    out += "{\"a\":\"";
    out += alignName(r.align).toLatin1();
    // Both literals begin with the quote that closes the value of "a".
    out += r.style.bold ? "\",\"b\":true,\"c\":" : "\",\"b\":false,\"c\":";
    out += QByteArray::number(r.column);
    // An invalid colour means none was set. The key is then left out, and load leaves the colour
    // of a new TextRun untouched.
    if (r.style.colour.isValid()) {
        out += ",\"k\":";
        appendJsonString(out, r.style.colour.name());
    }
    out += ",\"l\":";
    out += QByteArray::number(r.line);
    out += ",\"p\":";
    out += QByteArray::number(int(r.style.pitch));
    out += ",\"t\":";
    appendJsonString(out, r.text);
    out += '}';
}

} // namespace

// Any failure to open, write or commit throws an Error with the path and the device's reason.
// Since QSaveFile writes to a temporary file, a report already at that path stays as it was until
// commit succeeds.
void TextReport::save(const QString& path) const
{
    requireFinished();
    QJsonObject setup {
        { QStringLiteral("title"), m_setup.title },
        { QStringLiteral("linesPerPage"), m_setup.linesPerPage },
        { QStringLiteral("columns"), m_setup.columns },
        { QStringLiteral("linesPerInch"), m_setup.linesPerInch },
        { QStringLiteral("defaultPitch"), m_setup.defaultPitch },
        { QStringLiteral("margins"),
            QJsonArray { m_setup.marginLeft, m_setup.marginRight, m_setup.marginTop, m_setup.marginBottom } },
        { QStringLiteral("landscape"), m_setup.orientation == QPageLayout::Landscape },
        { QStringLiteral("shrinkToFit"), m_setup.shrinkToFit },
    };
    QSaveFile file(path);
    const auto fail = [&] {
        // The reason is copied before cancelWriting, which puts its own message in the error
        // string.
        const QString reason = file.errorString();
        file.cancelWriting();
        return Error(QStringLiteral("Não foi possível gravar o relatório \"%1\": %2").arg(path, reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw fail();
    const auto write = [&](const QByteArray& bytes) {
        // A short write counts as a failure too, so a truncated report is never committed.
        if (file.write(bytes) != bytes.size())
            throw fail();
    };
    // One compact JSON object, its keys in the order QJsonObject writes them; the pages are
    // written one by one as they are read from the store.
    write("{\"format\":" + QJsonDocument(QJsonArray { kFileFormat }).toJson(QJsonDocument::Compact).mid(1).chopped(1)
        + ",\"pages\":[");
    QByteArray page;
    for (int p = 1; p <= pageCount(); ++p) {
        // Emptied rather than replaced, so that the buffer can keep its capacity from page to
        // page.
        page.truncate(0);
        // The comma goes before each page but the first. A page without texts is still written, as
        // [], because a page's number is only its position in the list.
        page += p > 1 ? ",[" : "[";
        const QList<TextRun> list = this->runs(p);
        for (qsizetype i = 0; i < list.size(); ++i)
            appendRun(page, list.at(i), i > 0);
        page += ']';
        write(page);
    }
    write("]");
    // The member is left out when no page has a picture, and load reads a missing member as an
    // empty list.
    if (!m_images.isEmpty()) {
        QJsonArray pictures; // per page, the pictures as PNG
        for (int p = 1; p <= pageCount(); ++p) {
            QJsonArray onPage;
            for (const ReportImage& g : images(p)) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                g.image.save(&buffer, "PNG");
                onPage.append(QJsonObject { { QStringLiteral("l"), g.line }, { QStringLiteral("c"), g.column },
                    { QStringLiteral("h"), g.lines }, { QStringLiteral("w"), g.columns },
                    { QStringLiteral("png"), QString::fromLatin1(png.toBase64()) } });
            }
            // Pages without pictures add an empty array, since load matches pictures to pages by
            // position. A single picture on page 3 of 3 gives [[],[],[{...}]].
            pictures.append(onPage);
        }
        write(",\"pictures\":" + QJsonDocument(pictures).toJson(QJsonDocument::Compact));
    }
    write(",\"setup\":" + QJsonDocument(setup).toJson(QJsonDocument::Compact) + ",\"version\":1}");
    if (!file.commit())
        throw fail();
}

namespace {

// Reads a saved report's JSON from a file a piece at a time: the top object's members whole,
// except the pages, which are handed over one by one, so a report of any length loads in the
// memory of one page. Any fault of the text throws `invalid`.
class ReportFileReader
{
public:
    // The device is held by reference and must outlive the reader. It is read from its current
    // position, and one reader serves for one file.
    ReportFileReader(QIODevice& device, std::function<Error()> invalid)
        : m_device(device)
        , m_invalid(std::move(invalid))
    { }

    // Calls `member` with each member's name and its value's JSON text, and `page` with the
    // JSON text of each element of "pages".
    void read(const std::function<void(const QString& name, const QByteArray& value)>& member,
        const std::function<void(const QByteArray& page)>& page)
    {
        expect('{');
        if (peekSkippingSpace() == '}') {
            get();
        } else {
            for (;;) {
                // The name is parsed as JSON like any other string, so escapes in it are resolved
                // before it is compared.
                const QString name = parseString(rawValue());
                expect(':');
                // A "pages" that is not an array goes to `member` like the rest. No page is then
                // handed over, and load refuses the file for having none.
                if (name == QLatin1String("pages") && peekSkippingSpace() == '[') {
                    // A second array of pages would be added after the first one, so it is
                    // refused.
                    if (m_sawPages)
                        throw m_invalid();
                    m_sawPages = true;
                    get();
                    if (peekSkippingSpace() == ']') {
                        get();
                    } else {
                        for (;;) {
                            // After a comma another element must follow: in [1,] the closing
                            // bracket reaches rawValue as the start of a value and is refused
                            // there.
                            page(rawValue());
                            const char c = nextNonSpace();
                            if (c == ']')
                                break;
                            if (c != ',')
                                throw m_invalid();
                        }
                    }
                } else {
                    member(name, rawValue());
                }
                const char c = nextNonSpace();
                if (c == '}')
                    break;
                if (c != ',')
                    throw m_invalid();
            }
        }
        if (peekSkippingSpace() != 0) // only blanks may follow
            throw m_invalid();
    }

private:
    // 0 at the end of the file.
    char peek()
    {
        // The used-up piece is dropped before the next is read, so nothing may point into m_buffer
        // across a call. An empty read gives 0, whether the file has ended or the read failed.
        if (m_at >= m_buffer.size()) {
            m_buffer = m_device.read(64 * 1024);
            m_at = 0;
            if (m_buffer.isEmpty())
                return 0;
        }
        return m_buffer.at(m_at);
    }
    // For places where the text cannot end yet: the end of the file is a fault here, while peek
    // only reports it.
    char get()
    {
        const char c = peek();
        if (c == 0)
            throw m_invalid();
        ++m_at;
        return c;
    }
    char peekSkippingSpace()
    {
        for (;;) {
            const char c = peek();
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return c;
            ++m_at;
        }
    }
    char nextNonSpace()
    {
        peekSkippingSpace();
        return get();
    }
    void expect(char wanted)
    {
        if (nextNonSpace() != wanted)
            throw m_invalid();
    }
    // One value as it is written: a string, an object or an array whole, or a word or number.
    QByteArray rawValue()
    {
        QByteArray out;
        const char first = peekSkippingSpace();
        if (first == 0)
            throw m_invalid();
        int depth = 0;
        bool inString = false;
        for (;;) {
            const char c = peek();
            if (c == 0)
                throw m_invalid();
            if (inString) {
                ++m_at;
                out += c;
                // The character after a backslash is taken along unseen, so the quote in "a\"b"
                // does not end the string. Brackets and commas inside strings are skipped over in
                // the same way.
                if (c == '\\') {
                    out += get();
                } else if (c == '"') {
                    inString = false;
                    if (depth == 0)
                        return out;
                }
                continue;
            }
            // The separator is left unread for the caller: from 12, this returns 12 and read()
            // then finds the comma.
            if (depth == 0 && !out.isEmpty() && first != '"' && first != '{' && first != '[') {
                // a word or a number ends where a separator begins
                if (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\n' || c == '\r' || c == '\t')
                    return out;
            }
            ++m_at;
            out += c;
            if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth < 0)
                    throw m_invalid();
                if (depth == 0)
                    return out;
            }
            if (out.size() > 256 * 1024 * 1024) // no member of a report is that long
                throw m_invalid();
        }
    }
    QString parseString(const QByteArray& raw)
    {
        const QJsonValue v = parseValue(raw);
        if (!v.isString())
            throw m_invalid();
        return v.toString();
    }

public:
    // A value's JSON text read as a value (any kind).
    QJsonValue parseValue(const QByteArray& raw) const
    {
        QJsonParseError error {};
        // The brackets let a lone string, number or word be parsed as a document. Exactly one
        // element must come out.
        const QJsonDocument doc = QJsonDocument::fromJson('[' + raw + ']', &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
            throw m_invalid();
        return doc.array().first();
    }

private:
    QIODevice& m_device;
    std::function<Error()> m_invalid;
    QByteArray m_buffer;
    // Index in m_buffer of the next unread character.
    qsizetype m_at = 0;
    bool m_sawPages = false;
};

} // namespace

void TextReport::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Não foi possível abrir o relatório \"%1\": %2").arg(path, file.errorString()));
    const auto invalid
        = [&path] { return Error(QStringLiteral("O arquivo \"%1\" não é um relatório do Lumaro.").arg(path)); };

    // The pages go straight into a store of their own as they are read; the report changes only
    // once the whole file has been read and found sound.
    auto store
        = std::make_unique<PageStore>(m_pageMemoryLimit >= 0 ? m_pageMemoryLimit : PageStore::kDefaultMemoryLimit);
    QJsonObject root;
    int maxLine = 0;
    int maxColumn = 0;
    bool outsideEncoding = false;
    ReportFileReader reader(file, invalid);
    QByteArray encoded;
    // A member that occurs twice keeps its last value, as insert replaces the earlier one.
    reader.read([&](const QString& name, const QByteArray& value) { root.insert(name, reader.parseValue(value)); },
        [&](const QByteArray& raw) {
            QList<TextRun> page;
            for (const QJsonValue& v : reader.parseValue(raw).toArray()) {
                const QJsonObject o = v.toObject();
                TextRun r;
                r.line = o.value(QStringLiteral("l")).toInt();
                r.column = o.value(QStringLiteral("c")).toInt();
                const QString a = o.value(QStringLiteral("a")).toString();
                r.align = a == QLatin1String("R") ? TextRun::Align::Right
                    : a == QLatin1String("C")     ? TextRun::Align::Centre
                                                  : TextRun::Align::Left;
                r.style.pitch = Pitch(o.value(QStringLiteral("p")).toInt());
                r.style.bold = o.value(QStringLiteral("b")).toBool();
                if (const QString colour = o.value(QStringLiteral("k")).toString(); !colour.isEmpty())
                    r.style.colour = QColor::fromString(colour);
                r.text = visibleText(o.value(QStringLiteral("t")).toString());
                // Lines and columns are checked against the page set-up, which comes after the pages.
                if (r.line < 1 || r.column < 1 || !validPitch(r.style.pitch))
                    throw invalid();
                maxLine = std::max(maxLine, r.line);
                maxColumn = std::max(maxColumn, r.column);
                // One text outside the encoding settles it for the whole report, so later texts
                // are not tested.
                if (!outsideEncoding && !fitsPdfEncoding(r.text))
                    outsideEncoding = true;
                page.append(r);
            }
            encoded.truncate(0);
            encodeRuns(page, encoded);
            store->append(encoded);
        });
    // Tested only now because the reader accepts the members in any order.
    if (root.value(QStringLiteral("format")).toString() != kFileFormat)
        throw invalid();

    const QJsonObject s = root.value(QStringLiteral("setup")).toObject();
    // Starts from the current set-up, so the margins stay as they are when the file does not list
    // exactly four.
    PageSetup setup = m_setup;
    setup.title = s.value(QStringLiteral("title")).toString();
    setup.linesPerPage = s.value(QStringLiteral("linesPerPage")).toInt();
    setup.columns = s.value(QStringLiteral("columns")).toInt();
    setup.linesPerInch = s.value(QStringLiteral("linesPerInch")).toInt();
    setup.defaultPitch = s.value(QStringLiteral("defaultPitch")).toInt();
    const QJsonArray margins = s.value(QStringLiteral("margins")).toArray();
    if (margins.size() == 4) {
        setup.marginLeft = margins[0].toDouble();
        setup.marginRight = margins[1].toDouble();
        setup.marginTop = margins[2].toDouble();
        setup.marginBottom = margins[3].toDouble();
    }
    setup.orientation = s.value(QStringLiteral("landscape")).toBool() ? QPageLayout::Landscape : QPageLayout::Portrait;
    setup.shrinkToFit = s.value(QStringLiteral("shrinkToFit")).toBool(true);
    // Missing numbers read as 0 and fall below the lower limits.
    if (setup.linesPerPage < 1 || setup.linesPerPage > 1000 || setup.columns < 1 || setup.columns > 1000
        || setup.linesPerInch < 1 || setup.defaultPitch < 1)
        throw invalid();

    const int pageCount = store->size();
    if (pageCount == 0 || maxLine > setup.linesPerPage || maxColumn > setup.columns)
        throw invalid();
    QList<QList<ReportImage>> images(pageCount);
    const QJsonArray pictures = root.value(QStringLiteral("pictures")).toArray();
    // Entries beyond the last page are ignored, and pages beyond the last entry have no pictures.
    for (qsizetype p = 0; p < pictures.size() && p < pageCount; ++p) {
        for (const QJsonValue& v : pictures.at(p).toArray()) {
            const QJsonObject o = v.toObject();
            ReportImage g;
            g.line = o.value(QStringLiteral("l")).toInt();
            g.column = o.value(QStringLiteral("c")).toInt();
            g.lines = o.value(QStringLiteral("h")).toInt();
            g.columns = o.value(QStringLiteral("w")).toInt();
            if (g.line < 1 || g.lines < 1 || g.line + g.lines - 1 > setup.linesPerPage || g.column < 1 || g.columns < 1
                || g.column + g.columns - 1 > setup.columns
                || !g.image.loadFromData(
                    QByteArray::fromBase64(o.value(QStringLiteral("png")).toString().toLatin1()), "PNG"))
                throw invalid();
            images[p].append(g);
        }
    }
    // The checks that refuse the file all stand above this line. A new one belongs there too, or a
    // bad file would leave the report half changed.
    m_setup = setup;
    clearPages();
    m_store = std::move(store);
    m_pageCount = pageCount;
    m_outsideEncoding = m_outsideEncodingPlain = outsideEncoding;
    for (qsizetype p = 0; p < images.size(); ++p) {
        // Keys are page numbers from 1, and pages without pictures get no entry, so save's isEmpty
        // test holds for a loaded report too.
        if (!images.at(p).isEmpty())
            m_images.insert(int(p) + 1, images.at(p));
    }
    m_state = State::Closed;
}

} // namespace lumaro
