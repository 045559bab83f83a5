#include "data/LikePattern.h"

namespace lumaro {

namespace {

    constexpr char16_t kAnyChar = u'\0';

    // Latin-1 supplement letters (U+00C0..U+00FF) folded to their plain lower-case letter.
    constexpr char16_t kLatin1Fold[64] = {
        u'a', u'a', u'a', u'a', u'a', u'a', u'\u00e6', u'c', // À Á Â Ã Ä Å Æ Ç
        u'e', u'e', u'e', u'e', u'i', u'i', u'i', u'i', // È É Ê Ë Ì Í Î Ï
        u'\u00f0', u'n', u'o', u'o', u'o', u'o', u'o', u'\u00d7', // Ð Ñ Ò Ó Ô Õ Ö ×
        u'\u00f8', u'u', u'u', u'u', u'u', u'y', u'\u00fe', u'\u00df', // Ø Ù Ú Û Ü Ý Þ ß
        u'a', u'a', u'a', u'a', u'a', u'a', u'\u00e6', u'c', // à á â ã ä å æ ç
        u'e', u'e', u'e', u'e', u'i', u'i', u'i', u'i', // è é ê ë ì í î ï
        u'\u00f0', u'n', u'o', u'o', u'o', u'o', u'o', u'\u00f7', // ð ñ ò ó ô õ ö ÷
        u'\u00f8', u'u', u'u', u'u', u'u', u'y', u'\u00fe', u'y', // ø ù ú û ü ý þ ÿ
    };

    char16_t foldChar(char16_t c)
    {
        if (c < 0x80)
            return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        if (c >= 0xC0 && c <= 0xFF)
            return kLatin1Fold[c - 0xC0];
        const QChar qc(c);
        const QString decomposed = qc.decomposition();
        const QChar base = decomposed.isEmpty() ? qc : decomposed.at(0);
        return base.toCaseFolded().unicode();
    }

} // namespace

QString LikePattern::fold(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const char16_t* src = text.utf16();
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = src[i];
        if (c >= 0x0300 && c <= 0x036F) // combining accents of decomposed text
            continue;
        dst[n++] = foldChar(c);
    }
    out.truncate(n);
    return out;
}

QString LikePattern::escape(QStringView literal)
{
    QString out;
    out.reserve(literal.size() + 4);
    for (QChar c : literal) {
        if (c == u'%' || c == u'_' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

QString LikePattern::containing(QStringView literal)
{
    return u'%' + escape(literal) + u'%';
}

QString LikePattern::beginningWith(QStringView literal)
{
    return escape(literal) + u'%';
}

LikePattern::LikePattern(const QString& pattern)
{
    // Split on unescaped '%' into segments; '_' becomes a wildcard position inside a segment.
    std::vector<Segment> segments(1);
    bool sawPercentFirst = false;
    bool lastWasPercent = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'\\' && i + 1 < pattern.size()) {
            segments.back().text += QChar(foldChar(pattern.at(++i).unicode()));
            lastWasPercent = false;
        } else if (c == u'%') {
            if (i == 0)
                sawPercentFirst = true;
            if (!segments.back().text.isEmpty())
                segments.emplace_back();
            lastWasPercent = true;
        } else if (c == u'_') {
            segments.back().text += QChar(kAnyChar);
            segments.back().hasWildcard = true;
            lastWasPercent = false;
        } else if (c.unicode() >= 0x0300 && c.unicode() <= 0x036F) {
            // combining accent: ignored, as in fold()
        } else {
            segments.back().text += QChar(foldChar(c.unicode()));
            lastWasPercent = false;
        }
    }
    if (segments.back().text.isEmpty())
        segments.pop_back();
    m_anchorStart = !sawPercentFirst;
    m_anchorEnd = !lastWasPercent;
    m_segments = std::move(segments);
    m_matchAll = m_segments.empty() && (!m_anchorStart || !m_anchorEnd);
}

bool LikePattern::matchAt(QStringView haystack, qsizetype at, const Segment& segment)
{
    const qsizetype len = segment.text.size();
    if (at < 0 || at + len > haystack.size())
        return false;
    const char16_t* h = haystack.utf16() + at;
    const char16_t* s = reinterpret_cast<const char16_t*>(segment.text.utf16());
    for (qsizetype i = 0; i < len; ++i) {
        if (s[i] != kAnyChar && s[i] != h[i])
            return false;
    }
    return true;
}

qsizetype LikePattern::find(QStringView haystack, qsizetype from, const Segment& segment)
{
    if (!segment.hasWildcard)
        return haystack.indexOf(QStringView(segment.text), from);
    const qsizetype last = haystack.size() - segment.text.size();
    for (qsizetype at = from; at <= last; ++at) {
        if (matchAt(haystack, at, segment))
            return at;
    }
    return -1;
}

bool LikePattern::matchesFolded(QStringView text) const
{
    if (m_matchAll)
        return true;
    if (m_segments.empty())
        return text.isEmpty(); // pattern "" matches only the empty text
    qsizetype pos = 0;
    const qsizetype count = qsizetype(m_segments.size());
    for (qsizetype i = 0; i < count; ++i) {
        const Segment& seg = m_segments[size_t(i)];
        const bool first = i == 0;
        const bool last = i == count - 1;
        if (last && m_anchorEnd) {
            const qsizetype at = text.size() - seg.text.size();
            if (at < pos)
                return false;
            if (first && m_anchorStart && at != 0)
                return false;
            return matchAt(text, at, seg);
        }
        if (first && m_anchorStart) {
            if (!matchAt(text, 0, seg))
                return false;
            pos = seg.text.size();
            continue;
        }
        const qsizetype at = find(text, pos, seg);
        if (at < 0)
            return false;
        pos = at + seg.text.size();
    }
    return true;
}

} // namespace lumaro
