#pragma once

#include <QDate>
#include <QList>
#include <QVariant>
#include <QWidget>

namespace lumaro {

class Dataset;
class FieldBinder;
class GridView;
class InstalmentEditor;

// The titles of the goods entry being entered: the title editor over the grids "Parcelas" (the
// instalment titles) and "Comissões" (the commission titles), each grid with its menu "Editar" /
// "Excluir". A new instalment is written with its commission title through the entry store; an
// existing title is saved only as it was read; the grids list the entry's own titles.
class EntryTitles : public QWidget
{
    Q_OBJECT
public:
    // What a new title takes from the entry's header.
    struct Entry
    {
        qint64 entry = 0;
        QVariant supplier; // codfornec
        QVariant invoice;  // numnota
        QDate issued;      // dtemissao
        QVariant customer; // codcli
        QVariant account;  // the purchase account
    };

    EntryTitles(FieldBinder* headerBinder, QWidget* parent);
    ~EntryTitles() override;

    Dataset* title() const { return m_title; }
    Dataset* instalments() const { return m_instalments; }
    Dataset* commissions() const { return m_commissions; }
    GridView* instalmentGrid() const { return m_instalmentGrid; }
    GridView* commissionGrid() const { return m_commissionGrid; }
    InstalmentEditor* editor() const { return m_editor; }
    double total() const { return m_total; }
    // The titles written since the entry was opened.
    const QList<qint64>& written() const { return m_written; }
    void addWritten(const QList<qint64>& titles) { m_written << titles; }

    // The entry whose titles are shown (0: none); reads them and their sum.
    void show(qint64 entry);
    // Nothing shown; the editor emptied and the written titles forgotten.
    void clear();
    // The editor's boxes and "&Salvar" open or closed (open also enables the due date and Cancel).
    void setEditorOpen(bool open);
    // The window's state: the editor's buttons as an idle window or an open entry has them.
    void setIdle();
    void setEntryOpen(bool open);

    // --- the operations of the editor and the grids' menus ---
    void newInstalment(const Entry& entry);
    void save(const Entry& entry);
    void cancel();
    void edit(bool commission);
    void remove(bool commission);
    // "% Comissão:" left: the title's commission follows its value and percentage.
    void leavePercent();
    // The window is closing: leaving "% Comissão:" then does nothing.
    void setClosing(bool closing) { m_closing = closing; }

private:
    GridView* buildGrid(QWidget* parent, Dataset* titles, const char* name, bool commission);
    void followCommission();

    Dataset* m_title = nullptr;       // tblContas
    Dataset* m_instalments = nullptr; // qryContas
    Dataset* m_commissions = nullptr; // qryContas2
    FieldBinder* m_titleBinder = nullptr;
    InstalmentEditor* m_editor = nullptr;
    GridView* m_instalmentGrid = nullptr;
    GridView* m_commissionGrid = nullptr;
    qint64 m_entry = 0;
    double m_total = 0;
    bool m_editingTitle = false; // an existing title is in the editor (its commission is not written)
    bool m_closing = false;
    QList<qint64> m_written;
    QMetaObject::Connection m_focusWatch;
};

} // namespace lumaro
