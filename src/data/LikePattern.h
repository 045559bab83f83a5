#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace lumaro {

// A SQL LIKE pattern evaluated in memory: "%" any run of characters, "_" one character,
// a backslash makes the next character literal. Matching ignores letter case and accents
// (as the server's default collation does), so "sao" finds "SÃO PAULO".
class LikePattern
{
public:
    LikePattern() = default;
    explicit LikePattern(const QString& pattern);

    // Matches text that was already passed through fold().
    bool matchesFolded(QStringView folded) const;
    bool matches(QStringView text) const { return matchesFolded(fold(text)); }
    bool isEmpty() const { return m_matchAll; }

    // Lower case without accents: the form in which texts are compared.
    static QString fold(QStringView text);
    // A typed text made literal inside a pattern ("50%" matches only "50%").
    static QString escape(QStringView literal);
    // Pattern for "contains this typed text", literally.
    static QString containing(QStringView literal);
    // Pattern for "begins with this typed text", literally.
    static QString beginningWith(QStringView literal);

private:
    struct Segment
    {
        QString text;       // folded; '\0' marks a single-character wildcard position
        bool hasWildcard = false;
    };
    static qsizetype find(QStringView haystack, qsizetype from, const Segment& segment);
    static bool matchAt(QStringView haystack, qsizetype at, const Segment& segment);

    std::vector<Segment> m_segments;
    bool m_anchorStart = true;
    bool m_anchorEnd = true;
    bool m_matchAll = false;
};

} // namespace lumaro
