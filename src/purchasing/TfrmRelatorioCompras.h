#pragma once

#include "reports/ReportWindow.h"

class QAction;
class QMenu;

namespace lumaro {

class TextReport;

// "Relatório de Compras": the purchase entries whose entry date falls in the period, with
// supplier and customer, the total of their invoice values, the customer search (the text is
// matched literally inside the name; list and total always show the same entries) and the
// printed "Relação de Compras" (preview, PDF, print, e-mail). The grid's menu "Excluir
// Lançamento" removes the entry under the cursor with its titles, after asking, in one
// transaction, taking back the stock and quota its save posted; an entry with a settled title is
// refused.
class TfrmRelatorioCompras : public ReportWindow
{
    Q_OBJECT
public:
    explicit TfrmRelatorioCompras(QWidget* parent = nullptr);
    ~TfrmRelatorioCompras() override;

    QAction* deleteAction() const { return m_delete; }

    // The list and the total for the period and the search text.
    void reload() override;
    void buildListReport(TextReport& report) override;
    // "Excluir Lançamento": the current row's entry.
    void deleteEntry();

protected:
    QString reportTitle() const override;

private:
    void buildLayout();
    void bindActions();
    void showMenu(const QPoint& at);

    QMenu* m_menu = nullptr;
    QAction* m_delete = nullptr;
};

} // namespace lumaro
