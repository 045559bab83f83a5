#pragma once

#include "parties/NameSearch.h"
#include "widgets/DatasetModel.h"
#include "widgets/TfrmModelo.h"

#include <QVariantList>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumaro {

class Dataset;
class GridView;

// What the five search dialogs share: the prompt and the search box (upper case) on the top
// strip with the close button at its right, the result grid below, one query of the searched
// table run again at every change of the text, and the choice (Enter in the grid or a double
// click) that hands the row to the caller and closes. Esc and the close button close without
// a choice.
class SearchDialog : public TfrmModelo
{
    Q_OBJECT
public:
    QLineEdit* searchBox() const { return m_searchBox; }
    GridView* grid() const { return m_grid; }
    Dataset* searchResult() const { return m_result; }
    QPushButton* closeButton() const { return m_closeButton; }

    // Client size at opening of the dialogs that keep the window template's size.
    static constexpr int templateWidth = 640;
    static constexpr int templateHeight = 440;
    // Rows read per window of the result (a few screens of the grid).
    static constexpr int kFetchWindow = 200;

    // Runs the search for the text in the box now: closes the result, sets its statement and
    // opens it. A failure of the database is shown in the error box and leaves the grid empty.
    void search();

protected:
    // The statement, its values and the columns of its order (the rows are read a window at a
    // time after the last one read).
    using Statement = search::Statement;

    SearchDialog(const QString& caption, const QString& componentName, const QString& prompt,
        const QList<ColumnSpec>& columns, QWidget* parent);

    // The statement for the typed text, which is always a bound parameter.
    virtual Statement statement(const QString& text) const = 0;
    // Hands the current row to the caller (chosenValue() reads it).
    virtual void deliver() = 0;

    // The statement of the list as last read.
    const Statement& searchedStatement() const { return m_searched; }

    // A column of the current row as text; empty when the list is empty.
    QString chosenValue(const QString& field) const;

    // The top strip: the prompt over the search box at the left; filters go in between; the
    // close button at the right.
    QHBoxLayout* topBar() const { return m_topBar; }
    // Where filters are inserted: before the stretch that pushes the close button to the right.
    void addToTopBar(QWidget* widget, int stretch = 0);
    // Down arrow pressed in `widget` puts the focus on the grid.
    void sendDownToGrid(QWidget* widget);
    void setClientSize(int width, int height);

    // Template keys first; then Esc closes without a choice.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The dialog's queries are closed however it ends (choice, Esc, close button).
    void done(int result) override;

private:
    void buildLayout(const QString& prompt);
    void buildGrid(const QList<ColumnSpec>& columns);
    void bindActions();
    void choose();

    QHBoxLayout* m_topBar = nullptr;
    int m_filterPosition = 0;
    QLabel* m_prompt = nullptr;
    QLineEdit* m_searchBox = nullptr;
    QPushButton* m_closeButton = nullptr;
    GridView* m_grid = nullptr;
    Dataset* m_result = nullptr;
    Statement m_searched;
    DatasetModel* m_model = nullptr;
    QList<QObject*> m_downToGrid;
};

} // namespace lumaro
