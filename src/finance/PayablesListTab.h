#pragma once

#include "payables/TitleEntry.h"

#include <QColor>
#include <QDate>
#include <QWidget>

class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace lumaro {

class Dataset;
class DatasetModel;
class DateBox;
class GridView;
class TextReport;

// The payables entry's "Relação": the titles of suppliers and employees due in a period, read
// from the server again at every change of its filters ("Filtro:", the period, the search box
// and "Filtros:") a window at a time as the grid scrolls, drawn by their state, read again in
// the order of a column whose title is clicked, and the payment
// authorization of the chosen row printed from the grid's pop-up menu.
class PayablesListTab : public QWidget
{
    Q_OBJECT
public:
    using StatusFilter = payables::StatusFilter;
    using SearchFilter = payables::SearchFilter;

    explicit PayablesListTab(QWidget* parent = nullptr);

    Dataset* list() const { return m_list; }
    GridView* grid() const { return m_grid; }

    // The period shown at opening (the list is not read again: refilter() reads it).
    void setPeriod(const QDate& from, const QDate& to);
    void refilter();
    void setStatusFilter(StatusFilter filter);
    void setSearchFilter(SearchFilter filter);
    void sortOn(int column); // a click on a column title: the server reads the list in its order
    // How long the server may count the list (0: to the end); beyond it the count says "mais de".
    void setCountBudget(int ms) { m_countBudgetMs = ms; }
    // The colour a list row is drawn with: blue for an employee's title, red for a supplier's
    // open title past its due date, else the grid's own.
    static QColor rowColor(bool employee, bool paid, const QDate& due, const QDate& today);

    // The payment authorization of the selected row, into its preview.
    void printAuthorization();
    void buildAuthorization(TextReport& report, int row) const;

signals:
    // Enter or a double click on a row.
    void chosen(int row);

private:
    void build();
    void bindActions();
    // Opens the list on the filters and the column order chosen; `count`: and counts it.
    void reopen(bool count);

    Dataset* m_list = nullptr;
    DatasetModel* m_model = nullptr;
    int m_countBudgetMs = payables::kListCountBudgetMs;
    int m_sortColumn = -1;
    bool m_sortAscending = true;

    QButtonGroup* m_status = nullptr;
    DateBox* m_from = nullptr;
    DateBox* m_to = nullptr;
    QCheckBox* m_allDates = nullptr;
    QLineEdit* m_search = nullptr;
    QButtonGroup* m_searchFilter = nullptr;
    QLabel* m_count = nullptr;
    GridView* m_grid = nullptr;
    QAction* m_authorization = nullptr;
};

} // namespace lumaro
