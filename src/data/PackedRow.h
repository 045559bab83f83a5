#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>

class QSqlQuery;

namespace lumaro {

// The values of one row as read, in one block of memory: per column its type, how it is kept
// and where its bytes start, then the bytes. A list of 100,000 rows of a wide table would
// otherwise take one QVariant (32 bytes) and, for a text, one more allocation per cell.
// Values come back exactly as they went in: the same type, null or not.
class PackedRow
{
public:
    PackedRow() = default;
    // The current row of a query, its first `columns` values.
    static PackedRow read(const QSqlQuery& query, int columns);
    static PackedRow pack(const QList<QVariant>& values);

    bool isEmpty() const { return m_data.isEmpty(); }
    int count() const;
    QVariant at(int column) const;
    QList<QVariant> unpack() const;

private:
    enum Kind : quint8 { Null, Latin1, Utf16, Signed, Unsigned, Real, Date, Time, Bytes, Stream, Boolean };
    struct Entry
    {
        quint16 type; // QMetaType id
        Kind kind;
        quint8 unused;
        quint32 offset; // where the value's bytes start in the payload
    };
    template<typename Values> static PackedRow build(int columns, const Values& valueAt);

    QByteArray m_data; // [count][entries...][end of payload][payload]
};

} // namespace lumaro
