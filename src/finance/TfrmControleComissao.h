#pragma once

#include "widgets/TfrmModelo.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace lumaro {

class Connection;
class Dataset;
class DatasetModel;
class GridView;
class PeriodPicker;

// Commission and duplicate control: the open commission titles ('C') and the open instalment
// titles ('A', the duplicatas) of the commission business, one tab each, listed by launch date in
// the tab's period (both days included; read again when the period changes) and filtered in
// memory by the customer's name. The grid's pop-up menu settles the selected title: its payment
// date becomes the server's date (for a commission also the commission payment date, which the
// commission report reads) and it leaves the list. A title settled or removed by another terminal
// since the list was read is not settled again: the window says so and reads the list again.
class TfrmControleComissao : public TfrmModelo
{
    Q_OBJECT
public:
    explicit TfrmControleComissao(QWidget* parent = nullptr);
    ~TfrmControleComissao() override;

    QTabWidget* pages() const { return m_pages; }
    Dataset* commissions() const { return m_commission.list; }
    Dataset* instalments() const { return m_instalment.list; }
    GridView* commissionGrid() const { return m_commission.grid; }
    GridView* instalmentGrid() const { return m_instalment.grid; }
    PeriodPicker* commissionPeriod() const { return m_commission.period; }
    PeriodPicker* instalmentPeriod() const { return m_instalment.period; }
    QLineEdit* commissionSearch() const { return m_commission.search; }
    QLineEdit* instalmentSearch() const { return m_instalment.search; }
    QAction* settleCommissionAction() const { return m_commission.settle; }
    QAction* settleInstalmentAction() const { return m_instalment.settle; }

    // The pop-up commands: settle the selected title (nothing on an empty list).
    void settleCommission();
    void settleInstalment();

    static QString settledElsewhereText();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Tab
    {
        QString tipo;
        QWidget* page = nullptr;
        QLineEdit* search = nullptr;
        PeriodPicker* period = nullptr;
        GridView* grid = nullptr;
        Dataset* list = nullptr;
        DatasetModel* model = nullptr;
        QMenu* menu = nullptr;
        QAction* settle = nullptr;
    };
    struct TabNames
    {
        const char* page;
        const char* search;
        const char* first;
        const char* last;
        const char* grid;
        const char* list;
        const char* menu;
        const char* action;
    };

    void buildLayout();
    void buildTab(Tab& tab, const QString& caption, const TabNames& names, const QString& hint, const QString& command);
    void bindActions(Tab& tab);
    void reload(Tab& tab);
    void search(Tab& tab, const QString& text);
    void showMenu(Tab& tab, const QPoint& at);
    void settle(Tab& tab, bool (*settleTitle)(Connection&, qint64), const QString& title, const QString& done);

    QTabWidget* m_pages = nullptr;
    QPushButton* m_btnSair = nullptr;
    Tab m_commission;
    Tab m_instalment;
};

} // namespace lumaro
