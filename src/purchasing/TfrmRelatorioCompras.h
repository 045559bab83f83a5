#pragma once

#include "widgets/TfrmModelo.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace lumaro {

class DateBox;
class Dataset;
class GridView;
class TextReport;

// "Relatório de Compras": the purchase entries whose entry date falls in the period, with
// supplier and customer, the total of their invoice values, the customer search (the text is
// matched literally inside the name; list and total always show the same entries) and the
// printed "Relação de Compras" (preview, PDF, print, e-mail). The grid's menu "Excluir
// Lançamento" removes the entry under the cursor with its titles, after asking, in one
// transaction, taking back the stock and quota its save posted; an entry with a settled title is
// refused.
class TfrmRelatorioCompras : public TfrmModelo
{
    Q_OBJECT
public:
    explicit TfrmRelatorioCompras(QWidget* parent = nullptr);
    ~TfrmRelatorioCompras() override;

    Dataset* list() const { return m_list; }
    GridView* grid() const { return m_grid; }
    QAction* deleteAction() const { return m_delete; }
    QString totalText() const;

    // The list and the total for the period and the search text.
    void reload();
    // "Imprimir [F3]": the report of the rows shown, then the preview.
    void printList();
    void buildListReport(TextReport& report);
    // "Excluir Lançamento": the current row's entry.
    void deleteEntry();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    void bindActions();
    void showMenu(const QPoint& at);
    QString periodLine() const;

    DateBox* m_from = nullptr;
    DateBox* m_to = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_close = nullptr;
    Dataset* m_list = nullptr;
    GridView* m_grid = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_delete = nullptr;
};

} // namespace lumaro
