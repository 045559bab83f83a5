#pragma once

#include "widgets/DatasetModel.h"

#include <QTableView>

namespace lumaro {

// A read-only grid over a Dataset: one row selected at a time, kept in step with the
// Dataset's current row both ways; Enter or a double click "chooses" the row.
class GridView : public QTableView
{
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    void setDatasetModel(DatasetModel* model);
    // The selected row stays marked when the focus is elsewhere (an edit panel, a search box).
    void keepSelectionVisible();
    DatasetModel* datasetModel() const { return m_model; }

signals:
    void chosen(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void followDataset();

    DatasetModel* m_model = nullptr;
    bool m_syncing = false;
};

} // namespace lumaro
