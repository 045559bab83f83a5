#pragma once

#include "parties/SupplierRegister.h"

#include <QVariantList>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace lumaro {

class Dataset;
class DatasetModel;
class GridView;

// The supplier register's "Listagem": the suppliers whose chosen column ("Filtro:") begins with
// the typed text, read from the server at each keystroke a window of rows at a time, their
// count, and the list exported as a spreadsheet.
class SupplierListTab : public QWidget
{
    Q_OBJECT
public:
    using Filter = suppliers::ListFilter;
    // Rows of the list read at a time (a few screens of the grid).
    static constexpr int kListWindow = 200;

    explicit SupplierListTab(QWidget* parent = nullptr);

    Dataset* list() const { return m_list; }
    GridView* grid() const { return m_grid; }
    QLineEdit* searchBox() const { return m_search; }
    QProgressBar* progressBar() const { return m_progress; }

    // The choice of "Filtro:", its caption over the search box, and the list read again.
    void setFilter(Filter filter);
    Filter filter() const { return m_filter; }
    // The suppliers of the current filter whose column begins with the text.
    void listSearch();
    // "Exportar": the listed suppliers, as they are now, into a spreadsheet.
    void exportSheet();

signals:
    // The list was read again.
    void searched();
    // Enter or a double click on a row.
    void chosen(int row);

private:
    void build();
    void bindActions();

    Dataset* m_list = nullptr;
    DatasetModel* m_model = nullptr;
    suppliers::ListStatement m_statement; // of the list as read
    Filter m_filter = Filter::Fantasia;
    bool m_toggled = false; // the click that follows a change of filter is not a second choice

    QLabel* m_searchLabel = nullptr;
    QLineEdit* m_search = nullptr;
    QButtonGroup* m_filterGroup = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_export = nullptr;
    QProgressBar* m_progress = nullptr;
    GridView* m_grid = nullptr;
};

} // namespace lumaro
