/*
 * Holds the rows of one query in memory and lets a caller move through, filter, sort and edit
 * them, writing changes back to one table. Rows stay in m_rows in the order they came; m_view
 * lists the indexes shown, so a position on screen and an index in m_rows are different numbers.
 * An edit goes to m_buffer, and post() either writes it to the server at once or marks the row for
 * applyUpdates(), which writes the marked rows in one transaction. Long results come a window at a
 * time, by offset or from the last key read. Signals go out around each change so that an attached
 * view can follow it.
 */
#include "data/Dataset.h"

#include <limits>

#include "data/Formats.h"

#include <QDateTime>
#include <QSqlField>
#include <QSqlIndex>
#include <algorithm>

namespace lumaro {

namespace {

    bool isNumeric(const QVariant& v)
    {
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
        }
    }

    // Whole numbers are told apart so that compareValues can compare them as integers: a double is
    // exact only up to 2^53, and two large keys next to each other could come out equal.
    bool isIntegral(const QVariant& v)
    {
        return isNumeric(v) && v.metaType().id() != QMetaType::Double && v.metaType().id() != QMetaType::Float;
    }

    // The text a value is shown and searched by. Fifteen significant digits hide the binary
    // remainder of a double: 0.1 + 0.2 gives "0.3". Bytes are read as UTF-8, and an empty value
    // gives an empty text.
    QString textOf(const QVariant& v)
    {
        if (!v.isValid() || v.isNull())
            return {};
        switch (v.metaType().id()) {
        case QMetaType::QDate:
            return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        case QMetaType::QDateTime:
            return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        case QMetaType::QTime:
            return v.toTime().toString(QStringLiteral("hh:mm:ss"));
        case QMetaType::Double:
        case QMetaType::Float:
            return QString::number(v.toDouble(), 'g', 15);
        case QMetaType::QByteArray:
            return QString::fromUtf8(v.toByteArray());
        default:
            return v.toString();
        }
    }

    // <0, 0, >0 in the order a sorted list shows: empty values first.
    int compareValues(const QVariant& a, const QVariant& b)
    {
        const bool an = !a.isValid() || a.isNull();
        const bool bn = !b.isValid() || b.isNull();
        if (an || bn)
            return an == bn ? 0 : (an ? -1 : 1);
        if (isIntegral(a) && isIntegral(b)) {
            const qlonglong x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        if (isNumeric(a) && isNumeric(b)) {
            const double x = a.toDouble(), y = b.toDouble();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        if (a.metaType().id() == QMetaType::QDate && b.metaType().id() == QMetaType::QDate) {
            const QDate x = a.toDate(), y = b.toDate();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        if (a.metaType().id() == QMetaType::QDateTime && b.metaType().id() == QMetaType::QDateTime) {
            const QDateTime x = a.toDateTime(), y = b.toDateTime();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        // The folded texts decide first; the exact texts only break a tie, so that two spellings
        // which fold alike still have a fixed order.
        const int c = QString::compare(LikePattern::fold(textOf(a)), LikePattern::fold(textOf(b)));
        return c != 0 ? c : QString::compare(textOf(a), textOf(b));
    }

    // Looser than QVariant's own equality: numbers of different types are equal by value (the
    // integer 5 and the double 5.0), and other values of different types by their text, so the
    // text "5" matches the integer 5. Two empty values are the same; an empty one never equals a
    // filled one, an empty text included.
    bool sameValue(const QVariant& a, const QVariant& b)
    {
        const bool an = !a.isValid() || a.isNull();
        const bool bn = !b.isValid() || b.isNull();
        if (an || bn)
            return an == bn;
        if (isNumeric(a) && isNumeric(b))
            return compareValues(a, b) == 0;
        if (a.metaType() == b.metaType())
            return a == b;
        return textOf(a) == textOf(b);
    }

    // A backtick inside the name is doubled, so that it cannot end the quoted name early: a`b
    // becomes `a``b`.
    QString quoteIdentifier(const QString& name)
    {
        QString n = name;
        n.replace(QLatin1Char('`'), QStringLiteral("``"));
        return QLatin1Char('`') + n + QLatin1Char('`');
    }

} // namespace

Dataset::Dataset(Connection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
{
}

Dataset::~Dataset() = default;

// --- query ---

void Dataset::setSql(const QString& sql, const QVariantList& params)
{
    m_sql = sql;
    m_params = params;
    // A statement has either positional or named values, so each setSql() empties the other kind;
    // load() picks the way to run by whether the named ones are empty. The parts go too, as they
    // belong to the statement being replaced.
    m_namedParams.clear();
    m_parts.clear();
}

void Dataset::setSql(const QString& sql, const QVariantMap& params)
{
    m_sql = sql;
    m_params.clear();
    m_namedParams = params;
    m_parts.clear();
}

void Dataset::open()
{
    // An open query is left as it is, without reading again; refresh() is the way to read it anew.
    if (isOpen())
        return;
    load(false);
}

void Dataset::open(const QString& sql, const QVariantList& params)
{
    close();
    setSql(sql, params);
    load(false);
}

void Dataset::close()
{
    if (!isOpen())
        return;
    // Sent while the old rows are still there, so that a listener never sees a half-emptied list;
    // reset() follows when all is consistent again.
    emit aboutToReset();
    m_rows.clear();
    m_deleted.clear();
    m_view.clear();
    m_buffer.clear();
    m_editRow = -1;
    m_folded.clear();
    m_current = -1;
    m_more = false;
    m_state = State::Inactive;
    emit reset();
    emit stateChanged(m_state);
    emit currentChanged(m_current);
}

void Dataset::refresh()
{
    requireOpen();
    // An edit in progress is saved first, and its failure stops the refresh. The load then
    // replaces every row, so changes still waiting for applyUpdates() are dropped.
    if (isEditing())
        post();
    load(true);
}

QSqlQuery Dataset::runWindow(qint64 offset)
{
    // The limit and offset are added as "?" values after the caller's own, which cannot be mixed
    // with named placeholders. The text is also added straight after the statement, so this must
    // end where a limit clause may follow. With a window of 50 and 100 rows read, it ends in
    // "limit 51 offset 100".
    if (!m_namedParams.isEmpty())
        throw DatasetError(QStringLiteral("Leitura em janelas pede parâmetros posicionais."));
    // One row more than the window says whether there are more.
    return m_connection.run(m_sql + QStringLiteral(" limit ? offset ?"), m_params + QVariantList { m_window + 1, offset });
}

namespace {

QString quotedColumn(const QString& alias, const QString& column)
{
    return alias + QStringLiteral(".`") + QString(column).replace(QLatin1Char('`'), QStringLiteral("``")) + u'`';
}

// " where <the rows after lastKey> order by <columns>" over the alias's columns, and its values
// in the order of its placeholders; no condition for an empty key (the first window). Descending:
// every column from the largest down, NULL last (as the server sorts "desc").
QString afterKey(const QString& alias, const QStringList& columns, const QVariantList& lastKey, QVariantList& params,
    bool descending = false)
{
    // lastKey must be empty or hold one value per column. The columns together should tell any two
    // rows apart: the comparison is strict, so a row with the same whole key as the last one read
    // would be passed over.
    QStringList order;
    for (const QString& column : columns)
        order << quotedColumn(alias, column) + (descending ? QStringLiteral(" desc") : QString());
    const QString orderBy = QStringLiteral(" order by ") + order.join(QStringLiteral(", "));
    if (lastKey.isEmpty())
        return orderBy;
    // (a, b, c) > (x, y, z) written out, NULL-aware (NULL sorts first):
    //   a > x or (a = x and (b > y or (b = y and c > z)))
    // with "a >= x" in front, so that the server reads the order's index from x on. Descending,
    // "<" for ">", and after x come the NULLs too ("a < x or a is null"); after a NULL no other
    // value comes.
    QString condition;
    // Built from the last column outwards, each turn wrapping what is there. For the columns nome,
    // id after ("Ana", 7): first "id > ?", then "(nome > ? or (nome = ? and id > ?))".
    for (int i = int(columns.size()) - 1; i >= 0; --i) {
        const QString column = quotedColumn(alias, columns.at(i));
        const bool null = lastKey.at(i).isNull();
        QString after;
        if (!descending)
            after = null ? column + QStringLiteral(" is not null") : column + QStringLiteral(" > ?");
        else
            after = null ? QStringLiteral("false") : QStringLiteral("(%1 < ? or %1 is null)").arg(column);
        if (condition.isEmpty()) {
            condition = after;
            continue;
        }
        // The three texts go in with a single arg() call: in chained calls, a "%2" inside a
        // column's name would be taken for a placeholder.
        condition = QStringLiteral("(%1 or (%2 and %3))")
                        .arg(after, null ? column + QStringLiteral(" is null") : column + QStringLiteral(" = ?"),
                            condition);
    }
    // The placeholders, in the order they appear in the text.
    QString sql = QStringLiteral(" where ");
    const QVariant& first = lastKey.at(0);
    const QString firstColumn = quotedColumn(alias, columns.at(0));
    if (!first.isNull()) {
        sql += descending ? QStringLiteral("(%1 <= ? or %1 is null) and ").arg(firstColumn)
                          : firstColumn + QStringLiteral(" >= ? and ");
        params << first;
    } else if (descending) {
        // Descending from a NULL, only rows with NULL in the first column can remain, which
        // narrows the read as the "<= ?" does in the other case.
        sql += firstColumn + QStringLiteral(" is null and ");
    }
    sql += condition;
    // A NULL wrote "is null", "is not null" or "false" and has no placeholder, so it adds no
    // value. The last column has no "= ?" part. After ("Ana", 7) the list gets "Ana" for the ">=",
    // then "Ana", "Ana", 7.
    for (int i = 0; i < int(columns.size()); ++i) {
        if (lastKey.at(i).isNull())
            continue;
        params << lastKey.at(i); // the "> ?" (or "< ?") of column i
        if (i + 1 < int(columns.size()))
            params << lastKey.at(i); // and its "= ?"
    }
    return sql + orderBy;
}

// The statement is about to be put inside parentheses, where a closing semicolon would be a syntax
// error.
QString withoutSemicolon(const QString& sql)
{
    QString statement = sql.trimmed();
    if (statement.endsWith(u';'))
        statement.chop(1);
    return statement;
}

} // namespace

QSqlQuery Dataset::runWindowAfter(const QVariantList& lastKey)
{
    if (!m_namedParams.isEmpty())
        throw DatasetError(QStringLiteral("Leitura em janelas pede parâmetros posicionais."));
    if (!m_parts.isEmpty())
        return runParts(lastKey);
    // A copy, because afterKey() adds the key's values to it. The order must follow the text: the
    // statement's own values, the key's, then the limit. The statement becomes the derived table
    // w, so the order columns are names of its result, not of the tables underneath.
    QVariantList params = m_params;
    const QString sql = QStringLiteral("select * from (") + withoutSemicolon(m_sql) + QStringLiteral(") w")
        + afterKey(QStringLiteral("w"), m_orderColumns, lastKey, params, m_descending) + QStringLiteral(" limit ?");
    params << m_window + 1; // one row more than the window says whether there are more
    return m_connection.run(sql, params);
}

QSqlQuery Dataset::runParts(const QVariantList& lastKey)
{
    // Each part's next window, then the first window of them all.
    QStringList windows;
    // The values are gathered part by part in the order of the text: the part's own, the key's,
    // the part's limit; the limit of the whole comes last.
    QVariantList params;
    for (const Part& part : m_parts) {
        params << part.params;
        // Limiting each part is enough: a row among the first of the whole is also among the first
        // of its part. With a window of 50 and three parts the server joins at most 153 rows,
        // however long the parts are. "union" drops a row that two parts both return.
        windows << QStringLiteral("(select * from (") + withoutSemicolon(part.sql) + QStringLiteral(") w")
                + afterKey(QStringLiteral("w"), m_orderColumns, lastKey, params, m_descending) + QStringLiteral(" limit ?)");
        params << m_window + 1;
    }
    // afterKey() adds no values for an empty key, so this list stays empty; the parts have already
    // left out the rows up to lastKey.
    QVariantList none;
    const QString sql = QStringLiteral("select * from (") + windows.join(QStringLiteral(" union ")) + QStringLiteral(") u")
        + afterKey(QStringLiteral("u"), m_orderColumns, {}, none, m_descending) + QStringLiteral(" limit ?");
    params << m_window + 1;
    return m_connection.run(sql, params);
}

void Dataset::setParts(const QList<Part>& parts)
{
    QStringList selects;
    QVariantList params;
    for (const Part& part : parts) {
        selects << u'(' + withoutSemicolon(part.sql) + u')';
        params << part.params;
    }
    // The whole union as one statement, used when no window is set. The order columns are read
    // here, so they must be set before the parts for the statement to be sorted.
    QString sql = QStringLiteral("select * from (") + selects.join(QStringLiteral(" union ")) + QStringLiteral(") u");
    if (!m_orderColumns.isEmpty())
        sql += afterKey(QStringLiteral("u"), m_orderColumns, {}, params, m_descending);
    setSql(sql, params);
    // Must follow setSql(), which empties the parts.
    m_parts = parts;
}

QVariantList Dataset::orderValues(const Row& row) const
{
    QVariantList values;
    // The values are taken in the order of the order columns, as afterKey() pairs them by
    // position. A column missing from the result throws, since the next window could not be found
    // without it.
    for (const QString& column : m_orderColumns)
        values << row.at(requireField(column));
    return values;
}

std::vector<Dataset::Row> Dataset::readRows(QSqlQuery& query, int columns)
{
    std::vector<Row> rows;
    const int most = m_window > 0 ? m_window : std::numeric_limits<int>::max();
    m_more = false;
    while (query.next()) {
        // The row past the window only proves that more exist and is not kept. With a window of
        // 50, 51 rows sent give 50 rows and m_more true; exactly 50 sent leave it false.
        if (int(rows.size()) == most) {
            m_more = true;
            break;
        }
        Row row;
        row.packed = PackedRow::read(query, columns);
        rows.push_back(std::move(row));
    }
    return rows;
}

void Dataset::fetchMore()
{
    if (!canFetchMore())
        return;
    // By offset the server walks over the rows already read, and rows added or deleted meanwhile
    // shift the count; by key it goes on right after the last row read.
    QSqlQuery query = m_orderColumns.isEmpty() ? runWindow(qint64(m_rows.size())) : runWindowAfter(m_lastKey);
    std::vector<Row> rows = readRows(query, fieldCount());
    if (rows.empty())
        return;
    if (!m_orderColumns.isEmpty())
        m_lastKey = orderValues(rows.back());
    const int firstRow = int(m_rows.size());
    // The row index, not the view position, is remembered: new rows go at the end of m_rows, so
    // the index stays right while the position may change with the sort.
    if (m_filterColumn >= 0 || !m_sort.isEmpty()) {
        // Filtered or sorted in memory: the view is worked out again, keeping the current row.
        const int keep = rowIndexAt(m_current);
        for (Row& row : rows)
            m_rows.push_back(std::move(row));
        rebuildView(keep);
        return;
    }
    // The listener is told view positions, and before m_view grows; rowsAppended() closes the pair
    // once the new rows can be read.
    const int first = int(m_view.size());
    emit rowsAboutToBeAppended(first, first + int(rows.size()) - 1);
    for (Row& row : rows)
        m_rows.push_back(std::move(row));
    for (int i = firstRow; i < int(m_rows.size()); ++i)
        m_view.push_back(i);
    emit rowsAppended();
}

void Dataset::load(bool keepPosition)
{
    // The key of the current row is read now, while the old rows are still there, and looked for
    // in the new ones further down.
    QVariant keepKey;
    const int keepPos = m_current;
    if (keepPosition && m_keyColumn >= 0 && m_current >= 0)
        keepKey = value(m_current, m_keyColumn);

    // The first window of a plain statement is read in the statement's own order, while
    // fetchMore() continues by m_orderColumns when these are set. The statement must then sort by
    // the same columns in the same direction, or rows would be missed or repeated.
    QSqlQuery query = m_window > 0 && !m_parts.isEmpty() && !m_orderColumns.isEmpty() ? runParts({})
        : m_window > 0                ? runWindow(0)
        : m_namedParams.isEmpty()     ? m_connection.run(m_sql, m_params)
                                      : m_connection.run(m_sql, m_namedParams);
    const QSqlRecord record = query.record();
    const int n = record.count();
    std::vector<Row> rows = readRows(query, n);

    // The query has been run and read by now, so a statement the server refuses throws before this
    // point and leaves the old rows, fields and position in place.
    emit aboutToReset();
    m_record = record;
    m_fields.clear();
    m_types.clear();
    m_fieldIndex.clear();
    for (int i = 0; i < n; ++i) {
        const QSqlField f = record.field(i);
        m_fields.push_back(f.name());
        m_types.push_back(f.metaType());
        const QString key = f.name().toLower();
        // When two columns share a name, the first one is found by it: in "select a.id, b.id",
        // "id" means column 0. The second can still be reached by number.
        if (!m_fieldIndex.contains(key))
            m_fieldIndex.insert(key, i);
    }
    m_rows = std::move(rows);
    m_deleted.clear();
    m_buffer.clear();
    m_editRow = -1;
    m_folded.clear();
    // Set before orderValues(), whose requireField() throws while the dataset is not open.
    m_state = State::Browse;
    m_lastKey.clear();
    if (m_window > 0 && !m_orderColumns.isEmpty() && !m_rows.empty())
        m_lastKey = orderValues(m_rows.back());
    // Needs the new field index, as the key's column number belongs to this result.
    resolveKey();
    // The filter is kept by column number over a reload; one the new result does not have is
    // dropped, since Row::at() would be asked for a column that is not there.
    if (m_filterColumn >= 0 && m_filterColumn >= n)
        m_filterColumn = -1;

    m_view = computeView();
    m_current = m_view.empty() ? -1 : 0;
    if (keepPosition && !m_view.empty()) {
        bool found = false;
        if (keepKey.isValid()) {
            for (int pos = 0; pos < int(m_view.size()); ++pos) {
                if (sameValue(m_rows[size_t(m_view[size_t(pos)])].at(m_keyColumn), keepKey)) {
                    m_current = pos;
                    found = true;
                    break;
                }
            }
        }
        // Without a key, or with the row gone, the old position is kept as far as the list allows:
        // position 9 of ten rows becomes 8 when nine come back.
        if (!found)
            m_current = std::clamp(keepPos, 0, int(m_view.size()) - 1);
    }
    emit reset();
    emit stateChanged(m_state);
    emit currentChanged(m_current);
    emit afterOpen();
}

// --- where changes go ---

void Dataset::setUpdateTable(const QString& table, const QString& keyField)
{
    m_updateTable = table;
    m_keyField = keyField;
    if (isOpen())
        resolveKey();
}

void Dataset::resolveKey()
{
    // Stays -1 when there is no table, no key, or the key is not in the result. Rows can still be
    // inserted then, but writeRow() and deleteRow() refuse to change or delete one on the server.
    m_keyColumn = -1;
    if (m_updateTable.isEmpty())
        return;
    QString key = m_keyField;
    if (key.isEmpty()) {
        // Asks for the table's primary key only when no key field was named. The name found is
        // kept in m_keyField, so later loads need not ask again.
        const QSqlIndex pk = m_connection.database().primaryIndex(m_updateTable);
        if (pk.count() > 0)
            key = pk.fieldName(0);
        m_keyField = key;
    }
    if (!key.isEmpty())
        m_keyColumn = fieldIndex(key);
}

int Dataset::textSize(const QString& field)
{
    // 0 means that no size is known or that the column is not written, and setValue() then checks
    // nothing.
    if (m_updateTable.isEmpty() || !isOpen())
        return 0;
    const int column = fieldIndex(field);
    if (column < 0 || !isUpdatable(column))
        return 0;
    return m_connection.textColumnSize(m_updateTable, field);
}

QString Dataset::keyField()
{
    if (m_keyField.isEmpty() && isOpen())
        resolveKey();
    return m_keyField;
}

bool Dataset::hasPendingUpdates() const
{
    if (!m_deleted.empty())
        return true;
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.status != RowStatus::Unchanged; });
}

bool Dataset::isUpdatable(int column) const
{
    if (m_updateTable.isEmpty())
        return false;
    const QString table = m_record.field(column).tableName();
    if (table.isEmpty())
        return false; // a computed column
    // The driver gives the alias as the table name when the query uses one, so the comparison
    // fails for "from cadcliente c" and the loop below decides. In a join under the aliases c and
    // f no column can be written, because it cannot be told which alias is the update table.
    if (table.compare(m_updateTable, Qt::CaseInsensitive) == 0)
        return true;
    // A query on one table under an alias ("from cadcliente c"): every column is that table's.
    for (int i = 0; i < m_record.count(); ++i) {
        const QString other = m_record.field(i).tableName();
        if (!other.isEmpty() && other.compare(table, Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

// --- fields ---

QString Dataset::fieldName(int column) const
{
    return column >= 0 && column < fieldCount() ? m_fields[size_t(column)] : QString();
}

int Dataset::fieldIndex(const QString& name) const
{
    return m_fieldIndex.value(name.toLower(), -1);
}

int Dataset::requireField(const QString& name) const
{
    requireOpen();
    const int i = fieldIndex(name);
    if (i < 0)
        throw DatasetError(QStringLiteral("Campo '%1' não encontrado.").arg(name));
    return i;
}

void Dataset::requireOpen() const
{
    if (!isOpen())
        throw DatasetError(QStringLiteral("Operação não permitida: a consulta está fechada."));
}

QMetaType Dataset::fieldType(const QString& name) const
{
    return m_types[size_t(requireField(name))];
}

QStringList Dataset::fieldNames() const
{
    QStringList names;
    for (const QString& f : m_fields)
        names << f;
    return names;
}

// --- navigation ---

void Dataset::setCurrentRow(int row)
{
    requireOpen();
    if (m_view.empty())
        return;
    row = std::clamp(row, 0, int(m_view.size()) - 1);
    if (row == m_current && !isEditing())
        return;
    // Leaving the row saves the edit. When post() throws, the current row does not move and the
    // edit stays open; asking for the row already current leaves the edit going.
    if (isEditing()) {
        if (row == m_current)
            return;
        post();
    }
    m_current = row;
    emit currentChanged(m_current);
}

bool Dataset::next()
{
    if (m_current + 1 >= recordCount())
        return false;
    setCurrentRow(m_current + 1);
    return true;
}

bool Dataset::prior()
{
    if (m_current <= 0)
        return false;
    setCurrentRow(m_current - 1);
    return true;
}

bool Dataset::locate(const QString& field, const QVariant& wanted)
{
    const int column = requireField(field);
    // A text is compared folded and whole, not as a part of the value, and an empty value never
    // matches it. Only the rows in the view are searched: those filtered out or not fetched yet
    // are not found. The first match wins, and moving there posts an edit in progress.
    const bool text = wanted.metaType().id() == QMetaType::QString;
    const QString foldedWanted = text ? LikePattern::fold(wanted.toString()) : QString();
    for (int pos = 0; pos < recordCount(); ++pos) {
        const QVariant v = m_rows[size_t(m_view[size_t(pos)])].at(column);
        const bool hit = text ? (!v.isNull() && LikePattern::fold(textOf(v)) == foldedWanted) : sameValue(v, wanted);
        if (hit) {
            setCurrentRow(pos);
            return true;
        }
    }
    return false;
}

int Dataset::rowIndexAt(int viewRow) const
{
    return viewRow >= 0 && viewRow < int(m_view.size()) ? m_view[size_t(viewRow)] : -1;
}

// --- values ---

QVariant Dataset::value(const QString& field) const
{
    const int column = requireField(field);
    // While a row is edited, the buffer answers, so the caller sees what was just set. The
    // overloads with a row number read the stored row, which keeps its old values until post().
    if (isEditing())
        return m_buffer.at(column);
    return value(m_current, column);
}

QVariant Dataset::value(int row, const QString& field) const
{
    return value(row, requireField(field));
}

QVariant Dataset::value(int row, int column) const
{
    const int index = rowIndexAt(row);
    if (index < 0 || column < 0 || column >= fieldCount())
        return {};
    return m_rows[size_t(index)].at(column);
}

QString Dataset::asString(const QString& field) const
{
    return textOf(value(field));
}

int Dataset::asInt(const QString& field) const
{
    return value(field).toInt();
}

qint64 Dataset::asInt64(const QString& field) const
{
    return value(field).toLongLong();
}

double Dataset::asDouble(const QString& field) const
{
    return value(field).toDouble();
}

QDate Dataset::asDate(const QString& field) const
{
    const QVariant v = value(field);
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return v.toDate();
}

bool Dataset::isNull(const QString& field) const
{
    const QVariant v = value(field);
    return !v.isValid() || v.isNull();
}

QVariant Dataset::coerce(int column, const QVariant& v) const
{
    const QMetaType type = m_types[size_t(column)];
    // An empty value still carries the column's type, so that every value in the buffer has a
    // known type.
    if (!v.isValid() || v.isNull())
        return QVariant(type);
    if (v.metaType() == type)
        return v;
    // A field cleared by the user means "no value" for a number or a date, not an error. In a text
    // column the blank text is kept as it is.
    if (v.metaType().id() == QMetaType::QString && type.id() != QMetaType::QString
        && type.id() != QMetaType::QByteArray && v.toString().trimmed().isEmpty())
        return QVariant(type);
    const auto refuse = [&] {
        return DatasetError(QStringLiteral("'%1' não é um valor válido para o campo '%2'.").arg(textOf(v), fieldName(column)));
    };
    // Text typed by a person follows the Brazilian rule: decimal comma, thousands point, dd/mm/yyyy.
    if (v.metaType().id() == QMetaType::QString) {
        const QString text = v.toString();
        switch (type.id()) {
        case QMetaType::Double:
        case QMetaType::Float:
            if (const auto amount = parseAmount(text)) {
                QVariant number(*amount);
                number.convert(type);
                return number;
            }
            throw refuse();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar: {
            const auto whole = parseInteger(text);
            QVariant number = whole ? QVariant(*whole) : QVariant();
            // The number is read back after the conversion because a narrower type may wrap: 70000
            // in a 16-bit column would become 4464, which differs from what was typed and is
            // refused.
            if (!whole || !number.convert(type) || number.toLongLong() != *whole)
                throw refuse();
            return number;
        }
        case QMetaType::QDate:
            if (const QDate d = parseDate(text); d.isValid())
                return d;
            throw refuse();
        case QMetaType::QDateTime:
            // A date alone means midnight of that day; otherwise the text must be a date with
            // hours, minutes and seconds.
            if (const QDate d = parseDate(text); d.isValid())
                return QDateTime(d, QTime(0, 0));
            if (const QDateTime dt = QDateTime::fromString(text.trimmed(), QStringLiteral("dd/MM/yyyy hh:mm:ss"));
                dt.isValid())
                return dt;
            throw refuse();
        default:
            break;
        }
    }
    QVariant converted = v;
    if (!converted.convert(type))
        throw refuse();
    return converted;
}

void Dataset::setValue(const QString& field, const QVariant& v)
{
    const int column = requireField(field);
    if (!isEditing())
        throw DatasetError(QStringLiteral("Dataset not in edit or insert mode"));
    const QVariant coerced = coerce(column, v);
    // Setting an equal value neither marks the record as modified nor sends fieldChanged(), so a
    // handler that sets the same value again does not start another round.
    if (sameValue(m_buffer.at(column), coerced) && m_buffer.at(column).isNull() == coerced.isNull())
        return;
    if (coerced.typeId() == QMetaType::QString) {
        // The server counts characters (code points); a text over the column's size would be
        // refused by it, or cut.
        const QString text = coerced.toString();
        // size() counts UTF-16 units, never fewer than the characters, so a text that passes here
        // needs no counting.
        if (const int size = textSize(m_fields[size_t(column)]); size > 0 && text.size() > size) {
            // A character outside the basic plane takes two units, the second a low surrogate.
            // "ab" and one emoji have size 4 and one low surrogate: 3 characters, which a column
            // of 3 accepts.
            const qsizetype chars = text.size() - std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLowSurrogate(); });
            if (chars > size)
                throw DatasetError(QStringLiteral("O texto tem %1 caracteres; o campo aceita no máximo %2.").arg(chars).arg(size));
        }
    }
    m_buffer[column] = coerced;
    m_modified = true;
    emit fieldChanged(m_fields[size_t(column)]);
}

// --- editing ---

void Dataset::setState(State state)
{
    // Cleared even when the state stays the same: each start or end of an edit begins with nothing
    // modified.
    m_modified = false;
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(m_state);
}

void Dataset::append()
{
    requireOpen();
    if (isEditing())
        post();
    m_buffer.clear();
    for (int i = 0; i < fieldCount(); ++i)
        m_buffer.append(QVariant(m_types[size_t(i)]));
    m_editRow = -1;
    // The state must change before the hook is called, because the hook fills in initial values
    // with setValue(), which throws outside an edit. The buffer must be complete by then too.
    setState(State::Insert);
    if (m_onNewRecord)
        m_onNewRecord(*this);
    m_modified = false; // initial values are not the user's changes
}

void Dataset::edit()
{
    requireOpen();
    if (isEditing())
        return;
    if (m_current < 0) { // editing an empty list starts a new record
        append();
        return;
    }
    // An index in m_rows, not a view position, so it still points to the same row if the view is
    // sorted again during the edit. The row itself is not touched until post(), which is why
    // cancel() only has to drop the buffer.
    m_editRow = rowIndexAt(m_current);
    m_buffer = m_rows[size_t(m_editRow)].all();
    setState(State::Edit);
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    m_buffer.clear();
    m_editRow = -1;
    setState(State::Browse);
    emit currentChanged(m_current);
}

void Dataset::post()
{
    requireOpen();
    if (!isEditing())
        throw DatasetError(QStringLiteral("Dataset not in edit or insert mode"));
    // The hook may still set values, as the dataset is in its edit. When it throws, nothing has
    // been written and the edit goes on.
    if (m_beforePost)
        m_beforePost(*this);

    // Three cases follow: written to the server now; kept marked for applyUpdates(); or, without
    // an update table, changed in memory only, where the row counts as unchanged at once.
    const bool writeNow = !m_cachedUpdates && !m_updateTable.isEmpty();
    if (m_state == State::Insert) {
        Row row;
        row.values = m_buffer;
        row.status = RowStatus::Inserted;
        if (writeNow) {
            QVariant key;
            // The server comes first: when it refuses the row, the exception leaves the list, the
            // buffer and the edit as they were, and the user can correct and post again.
            writeRow(row, key);
            if (key.isValid() && m_keyColumn >= 0)
                row.values[m_keyColumn] = coerce(m_keyColumn, key);
            row.status = RowStatus::Unchanged;
        } else if (m_updateTable.isEmpty()) {
            row.status = RowStatus::Unchanged;
        }
        // The new row goes to the end of the view, whatever the filter or sort; it takes its
        // proper place when the view is next rebuilt.
        const int pos = int(m_view.size());
        emit rowAboutToBeInserted(pos);
        m_rows.push_back(std::move(row));
        m_view.push_back(int(m_rows.size()) - 1);
        invalidateFolded(int(m_rows.size()) - 1);
        m_current = pos;
        emit rowInserted(pos);
    } else {
        // A copy is changed and written, and it replaces the stored row only when that worked.
        Row updated = m_rows[size_t(m_editRow)];
        // The values as read are saved at the first change only. A row edited twice before
        // applyUpdates() keeps the first ones, which are what the server still holds; a row not
        // yet inserted stays marked as inserted.
        if (updated.status == RowStatus::Unchanged) {
            updated.original = updated.all();
            updated.status = RowStatus::Modified;
        }
        updated.values = m_buffer;
        updated.packed = {};
        if (writeNow) {
            QVariant key;
            writeRow(updated, key);
            updated.status = RowStatus::Unchanged;
            updated.original.clear();
        } else if (m_updateTable.isEmpty()) {
            updated.status = RowStatus::Unchanged;
            updated.original.clear();
        }
        m_rows[size_t(m_editRow)] = std::move(updated);
        invalidateFolded(m_editRow);
        emit rowChanged(m_current);
    }
    m_buffer.clear();
    m_editRow = -1;
    setState(State::Browse);
    emit currentChanged(m_current);
    emit afterPost();
}

void Dataset::remove()
{
    requireOpen();
    // A record still being typed is in neither the list nor the database, so dropping the buffer
    // removes it.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    cancel();
    if (m_current < 0)
        throw DatasetError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const int index = rowIndexAt(m_current);
    Row& row = m_rows[size_t(index)];
    // A row marked as inserted has never reached the server and is simply erased. With cached
    // updates a copy goes to m_deleted, for applyUpdates() to delete or cancelUpdates() to bring
    // back. Otherwise the server deletes first, and its refusal leaves the row in the list.
    if (row.status != RowStatus::Inserted && !m_updateTable.isEmpty()) {
        if (m_cachedUpdates)
            m_deleted.push_back(row);
        else
            deleteRow(row);
    }
    eraseRow(index);
}

void Dataset::eraseRow(int index)
{
    const auto it = std::find(m_view.begin(), m_view.end(), index);
    const int pos = it == m_view.end() ? -1 : int(it - m_view.begin());
    if (pos >= 0)
        emit rowAboutToBeRemoved(pos);
    m_rows.erase(m_rows.begin() + index);
    // The cached texts move together with the rows; folded() compares only the sizes and would not
    // notice texts shifted by one.
    for (auto& column : m_folded) {
        if (index < int(column.size()))
            column.erase(column.begin() + index);
    }
    if (pos >= 0)
        m_view.erase(m_view.begin() + pos);
    // The rows behind the erased one moved down by one, so their indexes must follow. The view 0,
    // 2, 1 without index 1 becomes 0, 2 and then 0, 1.
    for (int& i : m_view) {
        if (i > index)
            --i;
    }
    if (pos >= 0)
        emit rowRemoved(pos);
    if (m_view.empty())
        m_current = -1;
    else
        m_current = std::clamp(m_current, 0, int(m_view.size()) - 1);
    emit currentChanged(m_current);
}

void Dataset::writeRow(Row& row, QVariant& newKey)
{
    const QString table = quoteIdentifier(m_updateTable);
    if (row.status == RowStatus::Inserted) {
        QStringList columns, marks;
        QVariantList params;
        for (int i = 0; i < fieldCount(); ++i) {
            const QVariant v = row.at(i);
            // Columns without a value are left out, so that the server fills in their defaults and
            // numbers an automatic key.
            if (!isUpdatable(i) || !v.isValid() || v.isNull())
                continue;
            columns << quoteIdentifier(m_fields[size_t(i)]);
            marks << QStringLiteral("?");
            params << v;
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        QSqlQuery q = m_connection.run(sql, params);
        // The server's key is wanted only when the row had none; a key the user typed stays. run()
        // is used here because the key is read from the query it returns.
        if (m_keyColumn >= 0 && row.at(m_keyColumn).isNull())
            newKey = q.lastInsertId();
        return;
    }
    if (row.status != RowStatus::Modified)
        return;
    if (m_keyColumn < 0)
        throw DatasetError(QStringLiteral("A tabela '%1' não tem chave para gravar a alteração.").arg(m_updateTable));
    QStringList sets;
    QVariantList params;
    for (int i = 0; i < fieldCount(); ++i) {
        if (!isUpdatable(i))
            continue;
        const QVariant& before = row.original.at(i);
        const QVariant after = row.at(i);
        // Only the columns that differ from the values read are sent, so what another user changed
        // in the other columns is not overwritten by old values.
        if (sameValue(before, after) && before.isNull() == after.isNull())
            continue;
        sets << quoteIdentifier(m_fields[size_t(i)]) + QStringLiteral("=?");
        params << after;
    }
    if (sets.isEmpty())
        return;
    // The row is found by the key it was read with; an edited key is among the SET values.
    params << row.original.at(m_keyColumn);
    // Adds its values behind the key's, as its text comes behind the key's condition. Changing
    // nome from "Ana" to "Bia" in row 7, with the columns id and nome, gives "SET `nome`=? WHERE
    // `id`=? AND `nome`<=>?" with "Bia", 7, "Ana".
    const QString compared = m_compareOnUpdate ? readCondition(row.original, params) : QString();
    const qint64 matched = m_connection.execute(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3=?%4")
            .arg(table, sets.join(QLatin1Char(',')), quoteIdentifier(m_fields[size_t(m_keyColumn)]), compared),
        params);
    // The connection counts matched rows: none means the row is no longer there as it was read.
    if (matched == 0)
        throw ChangedElsewhereError(QStringLiteral("O registro não foi gravado: ele foi alterado ou excluído por outro usuário "
                                          "desde que foi lido. Leia os dados novamente."));
}

void Dataset::deleteRow(const Row& row)
{
    if (m_keyColumn < 0)
        throw DatasetError(QStringLiteral("A tabela '%1' não tem chave para excluir o registro.").arg(m_updateTable));
    const bool modified = row.status == RowStatus::Modified;
    // A modified row was never written, so the server still has it under the key and values it was
    // read with, not the edited ones.
    const QVariant key = modified ? row.original.at(m_keyColumn) : row.at(m_keyColumn);
    QVariantList params { key };
    const QString compared = m_compareOnUpdate ? readCondition(modified ? row.original : row.all(), params) : QString();
    const qint64 deleted = m_connection.execute(
        QStringLiteral("DELETE FROM %1 WHERE %2=?%3")
            .arg(quoteIdentifier(m_updateTable), quoteIdentifier(m_fields[size_t(m_keyColumn)]), compared),
        params);
    if (deleted == 0)
        throw ChangedElsewhereError(QStringLiteral("O registro não foi excluído: ele foi alterado ou excluído por outro "
                                          "usuário desde que foi lido. Leia os dados novamente."));
}

QString Dataset::readCondition(const QList<QVariant>& asRead, QVariantList& params) const
{
    QString condition;
    for (int i = 0; i < fieldCount(); ++i) {
        if (i == m_keyColumn || !isUpdatable(i))
            continue;
        // "<=>" also holds between two NULLs, where "=" would not, so a column that was empty when
        // read does not make the row look changed. The key is left out because the caller's WHERE
        // already has it.
        condition += QStringLiteral(" AND %1<=>?").arg(quoteIdentifier(m_fields[size_t(i)]));
        params << asRead.at(i);
    }
    return condition;
}

void Dataset::applyUpdates()
{
    requireOpen();
    if (isEditing())
        post();
    if (!hasPendingUpdates())
        return;
    std::vector<std::pair<int, QVariant>> keys;
    {
        // All or nothing: when a row fails, the exception leaves this block, the scope rolls back,
        // and the rows keep their marks, so the call can be repeated.
        Transaction transaction(m_connection);
        // Deletions go first, so that a new or changed row may take a unique value that a deleted
        // one held.
        for (const Row& row : m_deleted)
            deleteRow(row);
        for (int i = 0; i < int(m_rows.size()); ++i) {
            Row& row = m_rows[size_t(i)];
            if (row.status == RowStatus::Unchanged)
                continue;
            QVariant key;
            writeRow(row, key);
            // The new keys are put aside and entered only after the commit; after a rollback the
            // rows must not hold keys the database does not have. A valid key also means that
            // m_keyColumn is set, as writeRow() gives none otherwise.
            if (key.isValid())
                keys.emplace_back(i, key);
        }
        transaction.commit();
    }
    m_deleted.clear();
    for (Row& row : m_rows) {
        row.status = RowStatus::Unchanged;
        row.original.clear();
    }
    for (const auto& [index, key] : keys) {
        // The key is written into the row's unpacked values, so these must be there first.
        m_rows[size_t(index)].unpackValues();
        m_rows[size_t(index)].values[m_keyColumn] = coerce(m_keyColumn, key);
        invalidateFolded(index);
        const auto it = std::find(m_view.begin(), m_view.end(), index);
        if (it != m_view.end())
            emit rowChanged(int(it - m_view.begin()));
    }
    emit currentChanged(m_current);
}

void Dataset::cancelUpdates()
{
    requireOpen();
    cancel();
    if (!hasPendingUpdates())
        return;
    std::vector<Row> rows;
    for (Row& row : m_rows) {
        // Rows that were only added here vanish; changed ones get back the values they were read
        // with.
        if (row.status == RowStatus::Inserted)
            continue;
        if (row.status == RowStatus::Modified)
            row.values = row.original;
        row.original.clear();
        row.status = RowStatus::Unchanged;
        rows.push_back(std::move(row));
    }
    // Deleted rows come back at the end of the list, not in their old places, since these were not
    // recorded.
    for (Row& row : m_deleted) {
        if (row.status == RowStatus::Modified)
            row.values = row.original;
        row.original.clear();
        row.status = RowStatus::Unchanged;
        rows.push_back(std::move(row));
    }
    m_deleted.clear();
    m_rows = std::move(rows);
    // Has to be cleared by hand: one row added and one deleted leave the row count the same, and
    // folded() would go on using the old texts.
    m_folded.clear();
    rebuildView(-1);
}

// --- filter and sort ---

const QString& Dataset::folded(int column, int rowIndex) const
{
    std::vector<QString>& cache = m_folded[column];
    // A different size means that rows came in without invalidateFolded(), as in fetchMore(), or
    // that the column is used for the first time; the whole column is then folded again. Changes
    // that keep the count must be reported by the code that makes them.
    if (cache.size() != m_rows.size()) {
        cache.clear();
        cache.reserve(m_rows.size());
        for (const Row& row : m_rows)
            cache.push_back(LikePattern::fold(textOf(row.at(column))));
    }
    return cache[size_t(rowIndex)];
}

void Dataset::invalidateFolded(int rowIndex)
{
    for (auto it = m_folded.begin(); it != m_folded.end(); ++it) {
        std::vector<QString>& cache = it.value();
        const QString text = LikePattern::fold(textOf(m_rows[size_t(rowIndex)].at(it.key())));
        // Replaces the text of a changed row or adds that of a row just appended. A cache shorter
        // than that is left alone, as folded() will rebuild it by its size.
        if (rowIndex < int(cache.size()))
            cache[size_t(rowIndex)] = text;
        else if (rowIndex == int(cache.size()))
            cache.push_back(text);
    }
}

void Dataset::setFilter(const QString& field, const QString& likePattern)
{
    const int column = requireField(field);
    // The edited row may not match the new filter and would leave the view, so its edit is
    // finished first.
    if (isEditing())
        post();
    m_filterColumn = column;
    m_filter = LikePattern(likePattern);
    rebuildView(rowIndexAt(m_current));
}

void Dataset::clearFilter()
{
    if (m_filterColumn < 0)
        return;
    if (isEditing())
        post();
    m_filterColumn = -1;
    m_filter = LikePattern();
    if (isOpen())
        rebuildView(rowIndexAt(m_current));
}

void Dataset::setSort(const QList<SortKey>& keys)
{
    // Every field is checked before the old sort is replaced, so an unknown name throws and
    // changes nothing.
    for (const SortKey& k : keys)
        requireField(k.field);
    m_sort = keys;
    if (isOpen())
        rebuildView(rowIndexAt(m_current));
}

std::vector<int> Dataset::computeView() const
{
    std::vector<int> view;
    view.reserve(m_rows.size());
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (m_filterColumn < 0 || m_filter.matchesFolded(folded(m_filterColumn, i)))
            view.push_back(i);
    }
    if (m_sort.isEmpty())
        return view;
    QList<int> columns;
    // -1 for a field that a later query no longer has; the comparison skips it instead of failing.
    for (const SortKey& k : m_sort)
        columns << fieldIndex(k.field);
    // The sort values are taken out of the rows once, not at every comparison.
    const qsizetype width = columns.size();
    // One flat table, a line per row of m_rows and a cell per sort key: with two keys, key 1 of
    // row 3 is at 3 * 2 + 1 = 7. It has room for filtered-out rows too, so that a row's index can
    // be used directly.
    std::vector<QVariant> keys(m_rows.size() * size_t(width));
    for (int i : view) {
        for (qsizetype k = 0; k < width; ++k) {
            if (columns[k] >= 0)
                keys[size_t(i) * size_t(width) + size_t(k)] = m_rows[size_t(i)].at(columns[k]);
        }
    }
    // Stable, so rows with equal keys keep the order the server sent them in. Descending reverses
    // the whole comparison, which puts empty values last.
    std::stable_sort(view.begin(), view.end(), [&](int a, int b) {
        for (qsizetype k = 0; k < width; ++k) {
            if (columns[k] < 0)
                continue;
            const int c = compareValues(keys[size_t(a) * size_t(width) + size_t(k)], keys[size_t(b) * size_t(width) + size_t(k)]);
            if (c != 0)
                return m_sort[k].ascending ? c < 0 : c > 0;
        }
        return false;
    });
    return view;
}

void Dataset::rebuildView(int keepRowIndex)
{
    emit aboutToReset();
    m_view = computeView();
    // Takes an index in m_rows, not a view position. When that row is filtered out, or the index
    // is -1, the first row becomes current.
    const auto it = std::find(m_view.begin(), m_view.end(), keepRowIndex);
    m_current = it != m_view.end() ? int(it - m_view.begin()) : (m_view.empty() ? -1 : 0);
    emit reset();
    emit currentChanged(m_current);
}

} // namespace lumaro
