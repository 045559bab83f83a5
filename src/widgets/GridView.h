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

    // An action on the selected row (what the context menu offers) that also runs on its keys
    // while the grid has the focus and as an accessible action of the grid. The keys are named
    // in the grid's hint; the action can run only while the grid shows rows.
    void addRowAction(QAction* action, const QList<QKeySequence>& keys);
    QList<QAction*> rowActions() const { return m_rowActions; }
    // How an action is named to a screen reader and in the hint: its text without the mnemonic.
    static QString actionName(const QAction* action);
    // What the grid is for (the hint), without the keys, which are added to it.
    void setHint(const QString& hint);

signals:
    void chosen(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void followDataset();
    void updateRowActions();
    void updateHint();

    DatasetModel* m_model = nullptr;
    bool m_syncing = false;
    QList<QAction*> m_rowActions;
    QString m_hint;
};

} // namespace lumaro
