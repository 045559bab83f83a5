#pragma once

#include "data/Connection.h"
#include "data/LikePattern.h"
#include "data/PackedRow.h"

#include <QDate>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QSqlRecord>
#include <QVariant>
#include <functional>
#include <vector>

namespace lumaro {

struct SortKey
{
    QString field;
    bool ascending = true;
};

// The in-memory result of one query, with a current row, a client-side filter and sort,
// and the browse/edit/insert cycle of a record. Changes are written to one table by key,
// with bound parameters, either at once (post, remove) or when applyUpdates() is called
// (cached updates). Field names are case-insensitive.
class Dataset : public QObject
{
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)

    explicit Dataset(Connection& connection = Connection::main(), QObject* parent = nullptr);
    ~Dataset() override;

    // --- query ---
    void setSql(const QString& sql, const QVariantList& params = {});
    void setSql(const QString& sql, const QVariantMap& params);
    QString sql() const { return m_sql; }
    void open();
    void open(const QString& sql, const QVariantList& params = {});
    void close();
    // Runs the query again, keeping the current record (by key) where it still exists.
    void refresh();
    // Reads the rows a window at a time: open() reads the first `rows` rows, fetchMore() the next
    // ones (for a grid, as it scrolls). The statement must have positional parameters and no limit
    // of its own. 0 (the default) reads every row at once.
    //
    // `orderColumns` names the columns of the statement's "order by", in its order, all ascending
    // and unique together (the last one is usually the key): each next window is then read after
    // the last row read (" where (a, b, key) > (last a, last b, last key)"), so reading a window
    // costs the same at the end of the list as at its start. The statement is wrapped for that
    // ("select * from (statement) w where ... order by ... limit ?"): the columns must be in its
    // result under these names. NULL sorts first, as the server sorts it. Without columns each
    // window is read with " limit ? offset ?", which reads every row before it again.
    // `descending`: the order's columns all from the largest down (NULL last), the next window
    // read before the last row read.
    void setFetchWindow(int rows, const QStringList& orderColumns = {}, bool descending = false)
    {
        m_window = rows;
        m_orderColumns = orderColumns;
        m_descending = descending;
    }
    int fetchWindow() const { return m_window; }
    QStringList fetchOrder() const { return m_orderColumns; }
    bool fetchDescending() const { return m_descending; }
    // A list made of several statements, each served in the window's order by an index of its
    // own (the rows of one, the rows of another, no row twice): with a fetch window and its order
    // columns, each window reads no more than a window from each statement after the last row
    // and keeps the first of them, where one statement joining them with "union" would have the
    // server read every row of each at every window. Each statement must have positional
    // parameters, no limit of its own and the same columns, among them the order columns. Without
    // a window every row of each is read. setSql() forgets them.
    struct Part
    {
        QString sql;
        QVariantList params;
    };
    void setParts(const QList<Part>& parts);
    // Whether the statement has rows not read yet.
    bool canFetchMore() const { return m_more && m_state == State::Browse; }
    // Reads the next window of rows and adds them after the last.
    void fetchMore();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    // Whether a value of the record being edited or inserted was set since editing began.
    bool isModified() const { return isEditing() && m_modified; }

    // --- where changes go ---
    // keyField empty: the table's primary key as the server reports it.
    void setUpdateTable(const QString& table, const QString& keyField = {});
    QString updateTable() const { return m_updateTable; }
    Connection& connection() const { return m_connection; }
    // How many characters the field's column of the update table holds; 0 when the field is not
    // a text column written to that table. A longer text is refused by setValue.
    int textSize(const QString& field);
    // The key the rows are written by (resolved from the server when it was not given).
    QString keyField();
    // With compare on: an UPDATE or DELETE finds the row by its key and by every column written
    // to the update table as it was read (`and col <=> ?`, NULL included), so a row another
    // terminal changed since it was read is never overwritten nor removed: the statement matches
    // nothing and a ChangedElsewhereError is thrown. Off (the default): by the key alone.
    void setCompareOnUpdate(bool compare) { m_compareOnUpdate = compare; }
    bool compareOnUpdate() const { return m_compareOnUpdate; }
    void setCachedUpdates(bool cached) { m_cachedUpdates = cached; }
    bool cachedUpdates() const { return m_cachedUpdates; }
    bool hasPendingUpdates() const;
    // Called before a post is accepted; throw to refuse it.
    void setBeforePost(std::function<void(Dataset&)> check) { m_beforePost = std::move(check); }
    // Called when a new record starts, to give fields their initial values.
    void setOnNewRecord(std::function<void(Dataset&)> init) { m_onNewRecord = std::move(init); }

    // --- fields ---
    int fieldCount() const { return int(m_fields.size()); }
    QString fieldName(int column) const;
    int fieldIndex(const QString& name) const; // -1 when absent
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    QMetaType fieldType(const QString& name) const;
    QStringList fieldNames() const;

    // --- navigation (over the visible rows: filter and sort applied) ---
    int recordCount() const { return int(m_view.size()); }
    bool isEmpty() const { return m_view.empty(); }
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    void first() { setCurrentRow(0); }
    void last() { setCurrentRow(recordCount() - 1); }
    bool next();
    bool prior();
    // Moves to the first visible row whose field equals value; false leaves the row as it was.
    bool locate(const QString& field, const QVariant& value);

    // --- values ---
    QVariant value(const QString& field) const; // current row, or the record being edited
    QVariant value(int row, const QString& field) const;
    QVariant value(int row, int column) const;
    QString asString(const QString& field) const;
    int asInt(const QString& field) const;
    qint64 asInt64(const QString& field) const;
    double asDouble(const QString& field) const;
    QDate asDate(const QString& field) const;
    bool isNull(const QString& field) const;
    void setValue(const QString& field, const QVariant& value);

    // --- editing ---
    // An UPDATE or DELETE by key that finds no row (another terminal changed the key or
    // removed the row since it was read) is refused with a DatasetError, never taken as done:
    // post() keeps the record in edit with the values typed, remove() keeps the row, and
    // applyUpdates() rolls its transaction back and keeps every change pending. Server errors
    // come as DbError, with the same outcome.
    void append();
    // Puts the current record into editing; on an empty list it starts a new record.
    void edit();
    void post();
    void cancel();
    void remove();
    void applyUpdates();
    void cancelUpdates();

    // --- filter and sort ---
    void setFilter(const QString& field, const QString& likePattern);
    void clearFilter();
    bool isFiltered() const { return m_filterColumn >= 0; }
    void setSort(const QList<SortKey>& keys);
    void clearSort() { setSort({}); }

signals:
    void aboutToReset();
    void reset();
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged(lumaro::Dataset::State state);
    void fieldChanged(const QString& field);
    void afterOpen();
    void afterPost();

private:
    enum class RowStatus { Unchanged, Inserted, Modified };
    struct Row
    {
        PackedRow packed; // as read: the values in one block
        QList<QVariant> values; // once written to (or inserted); empty while the row is packed
        QList<QVariant> original; // as read, kept while a change is pending
        RowStatus status = RowStatus::Unchanged;

        QVariant at(int column) const { return values.isEmpty() ? packed.at(column) : values.at(column); }
        QList<QVariant> all() const { return values.isEmpty() ? packed.unpack() : values; }
        // The values become separate (before one of them is changed in place).
        void unpackValues()
        {
            if (values.isEmpty()) {
                values = packed.unpack();
                packed = {};
            }
        }
    };

    int requireField(const QString& name) const;
    void requireOpen() const;
    void setState(State state);
    void load(bool keepPosition);
    QSqlQuery runWindow(qint64 offset);
    // The next window after the row last read from the server (see setFetchWindow).
    QSqlQuery runWindowAfter(const QVariantList& lastKey);
    QSqlQuery runParts(const QVariantList& lastKey);
    QVariantList orderValues(const Row& row) const;
    std::vector<Row> readRows(QSqlQuery& query, int columns);
    void rebuildView(int keepRowIndex);
    std::vector<int> computeView() const;
    int rowIndexAt(int viewRow) const;
    const QString& folded(int column, int rowIndex) const;
    void invalidateFolded(int rowIndex);
    QVariant coerce(int column, const QVariant& value) const;
    bool isUpdatable(int column) const;
    void resolveKey();
    void writeRow(Row& row, QVariant& newKey);
    void deleteRow(const Row& row);
    // " and `a` <=> ? and `b` <=> ?" for the columns read, with their values as read.
    QString readCondition(const QList<QVariant>& asRead, QVariantList& params) const;
    void eraseRow(int rowIndex);

    Connection& m_connection;
    QString m_sql;
    QVariantList m_params;
    QVariantMap m_namedParams;
    State m_state = State::Inactive;
    int m_window = 0; // rows per read; 0: all
    bool m_more = false; // the last read stopped at the window
    QStringList m_orderColumns; // of a window read after the last row (keyset); empty: by offset
    bool m_descending = false; // that order from the largest down
    QList<Part> m_parts; // of a list made of several statements (setParts)
    QVariantList m_lastKey; // their values in the last row read from the server

    QSqlRecord m_record;
    std::vector<QString> m_fields;
    std::vector<QMetaType> m_types;
    QHash<QString, int> m_fieldIndex; // lower-case name -> column

    std::vector<Row> m_rows;
    std::vector<Row> m_deleted;
    std::vector<int> m_view; // visible position -> index in m_rows
    int m_current = -1;

    QList<QVariant> m_buffer; // the record being edited or inserted
    int m_editRow = -1; // index in m_rows being edited
    bool m_modified = false;

    QString m_updateTable;
    QString m_keyField;
    int m_keyColumn = -1;
    bool m_cachedUpdates = false;
    bool m_compareOnUpdate = false;
    std::function<void(Dataset&)> m_beforePost;
    std::function<void(Dataset&)> m_onNewRecord;

    int m_filterColumn = -1;
    LikePattern m_filter;
    QList<SortKey> m_sort;
    mutable QHash<int, std::vector<QString>> m_folded; // column -> folded text per row index
};

} // namespace lumaro
