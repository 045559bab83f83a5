#pragma once

#include "registers/RegisterWidgets.h"

#include "widgets/DatasetModel.h"
#include "widgets/TfrmModelo.h"

#include <QMdiSubWindow>

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace lumaro {

class Dataset;
class FieldBinder;
class GridView;

// The register pattern: a bar of six buttons over the tabs "Detalhes" and "Lista"; the list
// is loaded once and kept in memory, the detail tab is bound to its current row, the search
// box filters the loaded rows, and one rule sets buttons and visible tab from the list's
// state (browse or edit). A register window builds its detail controls into detailsTab(),
// binds them with binder() and calls setUpRegister() from its constructor.
class RegisterForm : public TfrmModelo
{
    Q_OBJECT
public:
    enum class Mode { Browse, Edit };

    struct Setup
    {
        QString listSql; // the whole table, e.g. "select * from cadgrupoconta"
        QString updateTable; // where saves go
        QString keyField; // its key
        QString searchLabel; // caption above the search box
        QString searchField; // the column the search box filters
        QList<ColumnSpec> columns; // grid of the "Lista" tab
        QString deleteQuestion; // text and title of the delete question
        QString deleteTitle;
        bool rereadAfterSave = false;
        QString listTabCaption = QStringLiteral("Lista"); // the second tab
    };

    RegisterForm(const QString& caption, const QString& componentName, QWidget* parent = nullptr);

    Dataset* list() const { return m_list; }
    FieldBinder* binder() const { return m_binder; }
    QWidget* detailsTab() const { return m_details; }
    QTabWidget* pages() const { return m_pages; }
    QLineEdit* searchBox() const { return m_search; }
    GridView* grid() const { return m_grid; }
    Mode mode() const;

    // The actions, as the buttons run them (keys add their own results outside the mode).
    // A window may add its own steps around them.
    virtual void actionNew();
    virtual void actionEdit();
    virtual void actionSave();
    virtual void actionCancel();
    virtual void actionDelete();
    virtual void actionExit();

protected:
    // Builds the list tab and opens the list; call once, after the detail controls exist.
    void setUpRegister(const Setup& setup);
    // Reads the whole list again (after a delete, and after a save when the register asks for it).
    virtual void reread();
    // Applied on every change of the list; windows add their own derived values after calling it.
    virtual void applyModeRule();
    // Refuses, with a message naming the box, a record the tables cannot use; runs at Save
    // before the record is written (throw to refuse; the edit is kept).
    virtual void checkRecord();
    // Filters the loaded rows on the search box's text (run at each change of the text).
    virtual void search(const QString& text);

    void keyPressEvent(QKeyEvent* event) override;
    // The six commands, for the buttons and the keys.
    RegisterActions actions();

private:
    void buildLayout();
    void bindActions();

    Setup m_setup;
    Dataset* m_list = nullptr;
    FieldBinder* m_binder = nullptr;
    QTabWidget* m_pages = nullptr;
    QWidget* m_details = nullptr;
    QWidget* m_listTab = nullptr;
    QLabel* m_searchLabel = nullptr;
    QLineEdit* m_search = nullptr;
    GridView* m_grid = nullptr;
    DatasetModel* m_model = nullptr;
    RegisterButtons m_buttons;
};

} // namespace lumaro
