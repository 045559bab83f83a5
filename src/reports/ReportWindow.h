#pragma once

#include "printing/ListReport.h"
#include "widgets/DatasetModel.h"
#include "widgets/TfrmModelo.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace lumaro {

class DateBox;
class Dataset;
class GridView;
class TextReport;

// What the report windows share: the list of a period, narrowed by a customer search, in a grid
// with its total, printed as a list report ("Imprimir [F3]" or F3: the preview, from which the
// user prints, saves the PDF or sends it by e-mail). The grid reads its list a window of rows at a
// time, after the last row read, and more as it scrolls; the report reads the same statement
// again from the server as the rows come, so neither ever holds a period of years in memory. The period opens on the first day of the
// month to today; a date taken by either box, or a change of the search text, reads the list
// again. "Sair [ESC]" or Esc closes the window (the template closes its datasets).
//
// A window makes its parts here (the period boxes dtpInicio and dtpFim, the search box edtBusca,
// the total lblTotal, the grid), lays them out as it shows them, binds the actions and opens the
// period; it says what its list and total are (reload), how it prints them (buildListReport,
// reportTitle) and, when it differs, what a change of the period or the search does.
class ReportWindow : public TfrmModelo
{
    Q_OBJECT
public:
    ~ReportWindow() override;

    // Rows the grid reads at a time.
    static constexpr int kListWindow = 200;

    Dataset* list() const { return m_list; }
    GridView* grid() const { return m_grid; }
    QString totalText() const;

    // The list and the total for the period and the search text.
    virtual void reload() = 0;
    // "Imprimir [F3]": a date typed but not yet taken is taken first (the list and the period
    // line agree), then the report of the list's statement and its preview.
    virtual void printList();
    virtual void buildListReport(TextReport& report) = 0;

protected:
    // `listName`: the list's object name ("qryContas").
    ReportWindow(const QString& caption, const QString& componentName, const QString& listName, QWidget* parent);

    // --- the parts, in the order a window makes them ---

    // "Imprimir [F3]" at the left of the top strip, "Sair [ESC]" at the right (with the hint
    // "SAIR [ESC]" when `closeHint`); `margin` above and below them.
    void buildButtonBar(int margin, bool closeHint = true);
    // The period's boxes, read aloud and named in messages as "<caption>: início" and
    // "<caption>: fim".
    void makePeriod(const QString& caption, QWidget* parent);
    // The first box, "a" and the second box, in `row`.
    void fillPeriodRow(QHBoxLayout* row, QWidget* parent);
    // The customer search: upper case, 150 letters at most.
    void makeSearch(QWidget* parent, int minimumWidth);
    // The total, bold and right-aligned, "0,00" until the list is read.
    void makeTotal(QWidget* parent, int minimumWidth);
    void makeGrid(QWidget* parent, const QString& objectName, const QList<ColumnSpec>& columns);

    // One cell of a row of filters: the caption over its box (or its row of boxes). The
    // caption is the box's buddy and, unless the box already has one, its accessible name.
    struct FilterCell
    {
        QString caption;
        QWidget* box = nullptr;
        QLayout* row = nullptr; // when set, shown in place of the box
    };
    QGridLayout* filterRow(const QList<FilterCell>& cells, int spacing);

    // The buttons, the date boxes and the search box; the focus goes from the period to the search.
    void bindReportActions();
    // The first day of the current month to today, and the list.
    void openCurrentMonth();
    // Wide enough for every column of the grid (at least `minimumWidth`), on a 1366-pixel screen
    // at most.
    void fitColumns(int minimumWidth, int height, const QList<ColumnSpec>& columns);

    // --- what the window does ---

    // The printed report's title and preview caption.
    virtual QString reportTitle() const = 0;
    // A date taken by either box; a change of the search text. Both read the list again.
    virtual void periodChanged();
    virtual void searchChanged(const QString& text);
    // F3 (after the template's own F3).
    virtual void printKey();

    // --- helpers ---

    // Throws, the list closed and the total 0,00, when a date box is empty.
    void requirePeriod();
    // A date typed but not yet taken is taken now (its error names the box).
    void takeTypedDates();
    // The list report, its e-mail from the preview, and the preview.
    void previewListReport();
    // Opens the list on its statement, read a window at a time after the last row read in the
    // order of `orderColumns` (the statement's "order by", unique together, in its result under
    // these names). Every condition of the list is in the statement: the grid holds only the rows
    // read so far.
    void openList(const QString& sql, const QVariantList& params, const QStringList& orderColumns);
    // The rows of the list's statement for the report, read again from the server as they come
    // (none while the list is closed). A long list shows the progress of the pages being laid out
    // in the status bar until previewListReport hides it.
    ListRows listedRows();
    // "01/03/2024 a 15/03/2024", as the boxes show it.
    QString periodLine() const;
    void showTotal(double value);

    void keyPressEvent(QKeyEvent* event) override;

    DateBox* m_from = nullptr;
    DateBox* m_to = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_close = nullptr;
    Dataset* m_list = nullptr;
    GridView* m_grid = nullptr;
    QProgressBar* m_progress = nullptr; // made for the first long report

private:
    QString m_listSql; // the list's statement, as opened
    QVariantList m_listParams;
};

} // namespace lumaro
