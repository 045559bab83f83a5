/*
 * Presents the rows of a Dataset as a Qt table model by turning the dataset's before and after
 * signals into the begin and end calls that views rely on. Cell reads go straight to the dataset,
 * so no rows are copied here. The one thing cached is the field index behind each column, filled
 * on first use and emptied on a reset. When a view wants more rows, canFetchMore() and fetchMore()
 * pass the request on to the dataset.
 */
#include "widgets/DatasetModel.h"

#include "core/ActionGuard.h"

namespace lumaro {

DatasetModel::DatasetModel(Dataset* dataset, QList<ColumnSpec> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_dataset(dataset)
    , m_columns(std::move(columns))
{
    connect(dataset, &Dataset::aboutToReset, this, [this] { beginResetModel(); });
    connect(dataset, &Dataset::reset, this, [this] {
        // The cache goes before endResetModel(), because views read cells again from that call on
        // and would otherwise use field indexes from the earlier open.
        m_fieldColumns.clear();
        endResetModel();
    });
    connect(dataset, &Dataset::rowsAboutToBeAppended, this, [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(dataset, &Dataset::rowsAppended, this, [this] { endInsertRows(); });
    connect(dataset, &Dataset::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(dataset, &Dataset::rowInserted, this, [this](int) { endInsertRows(); });
    connect(dataset, &Dataset::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(dataset, &Dataset::rowRemoved, this, [this](int) { endRemoveRows(); });
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        // A row outside the present count, such as -1, has no valid index to report. The whole row
        // is announced because a computed column may depend on a changed field.
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void DatasetModel::setRowRole(int role, std::function<QVariant(const Dataset&, int)> provider)
{
    m_rowRoles.insert(role, std::move(provider));
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent has no children. A closed dataset shows no rows but
    // keeps its headers, as columnCount() does not ask the dataset.
    if (parent.isValid() || !m_dataset || !m_dataset->isOpen())
        return 0;
    return m_dataset->recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

int DatasetModel::fieldColumn(int column) const
{
    if (m_fieldColumns.isEmpty()) {
        // Computed columns get an entry too, which keeps positions aligned: with field indexes 4,
        // 0 and 2 the list is [4, 0, 2], and column 1 reads field 0.
        for (const ColumnSpec& c : m_columns)
            m_fieldColumns << m_dataset->fieldIndex(c.field);
    }
    return m_fieldColumns.value(column, -1);
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_dataset || index.row() >= rowCount())
        return {};
    const ColumnSpec& layout = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return formatValue(layout.compute ? layout.compute(*m_dataset, index.row())
                                        : m_dataset->value(index.row(), fieldColumn(index.column())),
                           layout.format);
    case Qt::EditRole:
        return layout.compute ? layout.compute(*m_dataset, index.row())
                            : m_dataset->value(index.row(), fieldColumn(index.column()));
    case Qt::TextAlignmentRole: {
        if (layout.alignment)
            return int(layout.alignment | Qt::AlignVCenter);
        const bool number = layout.format == Format::Money || layout.format == Format::Decimal2
            || layout.format == Format::Integer;
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default:
        // Other roles are answered by the provider set for them, if there is one; an invalid
        // result leaves the view its default look.
        if (const auto it = m_rowRoles.constFind(role); it != m_rowRoles.cend())
            return it.value()(*m_dataset, index.row());
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).title;
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

bool DatasetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_dataset && m_dataset->canFetchMore();
}

void DatasetModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // A failure to read more leaves the rows read so far; it is shown like any other.
    guarded([this] { m_dataset->fetchMore(); });
}

} // namespace lumaro
