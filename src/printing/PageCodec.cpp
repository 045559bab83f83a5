/*
 * Checks and cleans report text, and packs a page's runs into bytes and back. encodeRuns and
 * decodeRuns share one layout with no version mark or run count: the reader goes on until the
 * bytes end, so a change to a field's order or width must be made in both. A flags byte near the
 * start of each run tells the reader whether a colour follows and how wide the letters are.
 */
#include "printing/PageCodec.h"

#include "data/Errors.h"

namespace lumaro::pagecodec {

// Meant for a number cast to Pitch, which may match no enumerator and then falls out of the switch
// to false. A new pitch must be added here to be accepted.
bool validPitch(Pitch pitch)
{
    switch (pitch) {
    case Pitch::Default:
    case Pitch::Expanded:
    case Pitch::Cpi10:
    case Pitch::Cpi12:
    case Pitch::Cpi17:
    case Pitch::Cpi20:
        return true;
    }
    return false;
}

// Replaces one for one, so the length and the positions of the other letters stay: "A", tab, "B"
// becomes "A B".
QString visibleText(const QString& text)
{
    QString t = text;
    for (QChar& c : t) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return t;
}

bool fitsPdfEncoding(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The range 0x7F to 0x9F is refused along with the low controls. A letter above 0xFF is
        // refused too, such as the euro sign at U+20AC.
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u > 0xff)
            return false;
    }
    return true;
}

namespace {

// Alignment takes the two low bits, so it can hold values 0 to 3; the other flags are one bit
// each.
enum RunFlags : quint8 { kAlignMask = 0x03, kBold = 0x04, kColour = 0x08, kWide = 0x10 };

// Low byte first: 300 (0x012C) is written as 2C 01. Higher bits are dropped, so a line or column
// must lie within 0 to 65535 to come back unchanged.
void putU16(QByteArray& out, quint32 v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

} // namespace

void encodeRuns(const QList<TextRun>& runs, QByteArray& out)
{
    out.reserve(runs.size() * 24);
    for (const TextRun& run : runs) {
        putU16(out, quint32(run.line));
        putU16(out, quint32(run.column));
        bool latin1 = true;
        for (const QChar c : run.text) {
            if (c.unicode() > 0xff) {
                latin1 = false;
                break;
            }
        }
        quint8 flags = quint8(int(run.align)) & kAlignMask;
        if (run.style.bold)
            flags |= kBold;
        if (run.style.colour.isValid())
            flags |= kColour;
        if (!latin1)
            flags |= kWide;
        out += char(flags);
        out += char(quint8(int(run.style.pitch)));
        if (run.style.colour.isValid()) {
            const QRgba64 c = run.style.colour.rgba64();
            for (quint16 channel : { c.red(), c.green(), c.blue(), c.alpha() })
                putU16(out, channel);
        }
        // Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes AC
        // 02. The do loop writes one zero byte for an empty text, which the reader needs. The
        // count is of UTF-16 units, not of bytes.
        quint32 n = quint32(run.text.size());
        do {
            out += char((n & 0x7f) | (n > 0x7f ? 0x80 : 0));
            n >>= 7;
        } while (n);
        if (latin1) {
            // The pointer is taken after the resize, since growing the array may move its data.
            const qsizetype at = out.size();
            out.resize(at + run.text.size());
            char* p = out.data() + at;
            for (const QChar c : run.text)
                *p++ = char(c.unicode());
        } else {
            for (const QChar c : run.text)
                putU16(out, c.unicode());
        }
    }
}

QList<TextRun> decodeRuns(const QByteArray& bytes)
{
    QList<TextRun> runs;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const uchar* end = p + bytes.size();
    // Does not check the end itself: make sure enough bytes remain before calling it.
    const auto u16 = [&p] {
        const quint16 v = quint16(p[0] | (p[1] << 8));
        p += 2;
        return v;
    };
    const auto broken = [] { return Error(QStringLiteral("As páginas guardadas do relatório estão danificadas.")); };
    while (p < end) {
        // Six bytes are the fixed part of a run: line, column, flags and pitch.
        if (end - p < 6)
            throw broken();
        TextRun run;
        run.line = u16();
        run.column = u16();
        const quint8 flags = *p++;
        run.style.pitch = Pitch(*p++);
        run.align = TextRun::Align(flags & kAlignMask);
        run.style.bold = flags & kBold;
        if (flags & kColour) {
            if (end - p < 8)
                throw broken();
            // Separate declarators are evaluated from left to right, so the channels are read in
            // the order written; as arguments of one call their order would not be defined.
            const quint16 r = u16(), g = u16(), b = u16(), a = u16();
            run.style.colour = QColor::fromRgba64(r, g, b, a);
        }
        quint32 n = 0;
        for (int shift = 0;; shift += 7) {
            // Accepts five length bytes at most, shifts 0 to 28, which cover 32 bits.
            if (p >= end || shift > 28)
                throw broken();
            const uchar byte = *p++;
            n |= quint32(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                break;
        }
        // Computed in 64 bits so that doubling cannot overflow, and compared with what remains
        // before any text is allocated.
        const qint64 size = (flags & kWide) ? qint64(n) * 2 : qint64(n);
        if (end - p < size)
            throw broken();
        if (flags & kWide) {
            run.text.resize(n);
            for (quint32 i = 0; i < n; ++i)
                run.text[i] = QChar(u16());
        } else {
            run.text = QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(n));
            p += n;
        }
        runs.append(std::move(run));
    }
    return runs;
}

} // namespace lumaro::pagecodec
