/*
 * Walks the script once, character by character, collecting the current statement until a
 * semicolon outside quotes ends it. An open quote character is the state that decides whether
 * semicolons and comment marks count. Statements are trimmed, blank ones are dropped, and the last
 * needs no semicolon.
 */
#include "data/SqlScript.h"

namespace lumaro {

QStringList splitSqlScript(const QString& script)
{
    QStringList statements;
    QString current;
    QChar quote;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script.at(i);
        const QChar next = i + 1 < n ? script.at(i + 1) : QChar();
        if (!quote.isNull()) {
            current += c;
            // Keeps an escaped quote from closing the literal; in back-quoted names a backslash is
            // an ordinary character.
            if (c == u'\\' && quote != u'`' && i + 1 < n) {
                current += next;
                ++i;
            } else if (c == quote) {
                if (next == quote) { // doubled quote inside the literal
                    current += next;
                    ++i;
                } else {
                    quote = QChar();
                }
            }
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
            current += c;
        } else if ((c == u'-' && next == u'-') || c == u'#') {
            while (i < n && script.at(i) != u'\n')
                ++i;
            current += u'\n';
        } else if (c == u'/' && next == u'*') {
            i += 2;
            while (i + 1 < n && !(script.at(i) == u'*' && script.at(i + 1) == u'/'))
                ++i;
            ++i;
            current += u' ';
        } else if (c == u';') {
            if (!current.trimmed().isEmpty())
                statements << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

} // namespace lumaro
