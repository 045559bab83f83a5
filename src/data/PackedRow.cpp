/*
 * Packs the values of one row into a single byte block and rebuilds a QVariant from it on demand.
 * read() and pack() both feed build(), which encodes each value by its type and notes the offset
 * where its bytes start. at() reaches a column through its fixed-size entry and takes the next
 * offset as the end of the value; unpack() repeats that over the columns. Numbers keep the byte
 * order of the running machine, so the block suits use in memory, not exchange between machines.
 */
#include "data/PackedRow.h"

#include <QDataStream>
#include <QDate>
#include <QIODevice>
#include <QSqlQuery>
#include <QTime>

#include <cstring>

namespace lumaro {

namespace {

// Copies the raw bytes of value, so T must be trivially copyable, and get() has to name the same T
// to read them back.
template<typename T> void put(QByteArray& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Values follow texts of any length and may start at an unaligned address; memcpy reads them where
// a pointer cast would not be valid.
template<typename T> T get(const char* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// Guards toLatin1(), which would lose characters above 0xff. A single such character sends the
// whole text to UTF-16.
bool fitsLatin1(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xff)
            return false;
    }
    return true;
}

} // namespace

template<typename Values> PackedRow PackedRow::build(int columns, const Values& valueAt)
{
    QByteArray payload;
    QList<Entry> entries;
    entries.reserve(columns);
    for (int i = 0; i < columns; ++i) {
        const QVariant v = valueAt(i);
        // The offset is taken before anything is appended, so a null, which appends nothing,
        // starts where the next column starts.
        Entry e { quint16(v.typeId()), Null, 0, quint32(payload.size()) };
        if (!v.isNull()) {
            switch (v.typeId()) {
            case QMetaType::QString: {
                const QString text = v.toString();
                if (fitsLatin1(text)) {
                    e.kind = Latin1;
                    payload.append(text.toLatin1());
                } else {
                    e.kind = Utf16;
                    payload.append(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
                }
                break;
            }
            case QMetaType::Int:
            case QMetaType::Short:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::SChar:
            case QMetaType::Char:
                e.kind = Signed;
                // Signed integers are widened to 8 bytes whatever their type; the entry's type
                // lets at() narrow them again.
                put(payload, v.toLongLong());
                break;
            case QMetaType::UInt:
            case QMetaType::UShort:
            case QMetaType::ULong:
            case QMetaType::ULongLong:
            case QMetaType::UChar:
                e.kind = Unsigned;
                put(payload, v.toULongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                e.kind = Real;
                put(payload, v.toDouble());
                break;
            case QMetaType::Bool:
                e.kind = Boolean;
                payload.append(v.toBool() ? '\1' : '\0');
                break;
            case QMetaType::QDate:
                e.kind = Date;
                put(payload, v.toDate().toJulianDay());
                break;
            case QMetaType::QTime:
                e.kind = Time;
                put(payload, v.toTime().msecsSinceStartOfDay());
                break;
            case QMetaType::QByteArray:
                e.kind = Bytes;
                payload.append(v.toByteArray());
                break;
            default: { // date-times and the rest: as Qt streams them, which keeps everything
                e.kind = Stream;
                QByteArray bytes;
                QDataStream out(&bytes, QIODevice::WriteOnly);
                out << v;
                payload.append(bytes);
                break;
            }
            }
        } else if (!v.isValid()) {
            // Type 0 is how at() tells an invalid variant from a null that has a type.
            e.type = 0;
        }
        entries.append(e);
    }
    PackedRow row;
    // An entry takes 8 bytes, so two columns give a head of 4 + 2 * 8 + 4 = 24. An Int 7 and the
    // text "ab" then have offsets 0 and 8, and the payload ends at 10.
    const qsizetype head = qsizetype(sizeof(quint32)) + columns * qsizetype(sizeof(Entry)) + qsizetype(sizeof(quint32));
    row.m_data.reserve(head + payload.size());
    put(row.m_data, quint32(columns));
    for (const Entry& e : std::as_const(entries))
        put(row.m_data, e);
    // Serves as the offset after the last entry, which has no successor to mark its end.
    put(row.m_data, quint32(payload.size()));
    row.m_data.append(payload);
    return row;
}

PackedRow PackedRow::read(const QSqlQuery& query, int columns)
{
    return build(columns, [&](int i) { return query.value(i); });
}

PackedRow PackedRow::pack(const QList<QVariant>& values)
{
    return build(int(values.size()), [&](int i) { return values.at(i); });
}

// A default-made row has no bytes at all, while pack() of an empty list still writes a head: both
// count 0, but isEmpty() is true just for the first.
int PackedRow::count() const
{
    return m_data.isEmpty() ? 0 : int(get<quint32>(m_data.constData()));
}

QVariant PackedRow::at(int column) const
{
    const int n = count();
    if (column < 0 || column >= n)
        return {};
    const char* base = m_data.constData();
    const char* entryAt = base + sizeof(quint32) + size_t(column) * sizeof(Entry);
    const Entry e = get<Entry>(entryAt);
    // Relies on build() appending values in column order without gaps.
    const quint32 end = column + 1 < n ? get<Entry>(entryAt + sizeof(Entry)).offset
                                       : get<quint32>(base + sizeof(quint32) + size_t(n) * sizeof(Entry));
    const char* payload = base + sizeof(quint32) + size_t(n) * sizeof(Entry) + sizeof(quint32);
    const char* bytes = payload + e.offset;
    const qsizetype size = qsizetype(end - e.offset);
    const QMetaType type(e.type);
    switch (e.kind) {
    case Null:
        return e.type == 0 ? QVariant() : QVariant(type);
    case Latin1:
        return QString::fromLatin1(bytes, size);
    case Utf16:
        return QString(reinterpret_cast<const QChar*>(bytes), size / qsizetype(sizeof(char16_t)));
    case Signed: {
        QVariant v(get<qint64>(bytes));
        if (e.type != QMetaType::LongLong)
            v.convert(type);
        return v;
    }
    case Unsigned: {
        QVariant v(get<quint64>(bytes));
        if (e.type != QMetaType::ULongLong)
            v.convert(type);
        return v;
    }
    case Real: {
        const double d = get<double>(bytes);
        return e.type == QMetaType::Float ? QVariant(float(d)) : QVariant(d);
    }
    case Boolean:
        return QVariant(*bytes != 0);
    case Date:
        return QDate::fromJulianDay(get<qint64>(bytes));
    case Time:
        return QTime::fromMSecsSinceStartOfDay(get<int>(bytes));
    case Bytes:
        return QByteArray(bytes, size);
    case Stream: {
        QVariant v;
        // fromRawData() borrows the bytes without copying them, which is enough because the value
        // is read out before returning.
        QDataStream in(QByteArray::fromRawData(bytes, size));
        in >> v;
        return v;
    }
    }
    return {};
}

QList<QVariant> PackedRow::unpack() const
{
    QList<QVariant> values;
    const int n = count();
    values.reserve(n);
    for (int i = 0; i < n; ++i)
        values.append(at(i));
    return values;
}

} // namespace lumaro
