#pragma once

#include "data/Dataset.h"
#include "data/Formats.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <functional>

namespace lumaro {

// One column of a grid over a Dataset.
struct ColumnSpec
{
    QString title;
    QString field;
    int width = 0; // pixels; 0 lets the view decide
    Format format = Format::Text;
    Qt::Alignment alignment = {}; // empty: numbers right, the rest left
    // A value worked out from the row instead of read from `field` (a looked-up name, say).
    std::function<QVariant(const Dataset&, int row)> compute = {};
};

// Shows a Dataset in a grid (read-only cells; edits go through the record's edit boxes).
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    DatasetModel(Dataset* dataset, QList<ColumnSpec> columns, QObject* parent = nullptr);

    Dataset* dataset() const { return m_dataset; }
    const QList<ColumnSpec>& columns() const { return m_columns; }
    // Row colouring and similar per-row looks: return an invalid QVariant for the default.
    void setRowRole(int role, std::function<QVariant(const Dataset&, int row)> provider);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A dataset read a window at a time gives the grid more rows as it scrolls to the end.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    int fieldColumn(int column) const;

    QPointer<Dataset> m_dataset;
    QList<ColumnSpec> m_columns;
    mutable QList<int> m_fieldColumns; // resolved per open
    QHash<int, std::function<QVariant(const Dataset&, int)>> m_rowRoles;
};

} // namespace lumaro
