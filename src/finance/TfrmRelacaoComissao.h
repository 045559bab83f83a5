#pragma once

#include "commissions/CommissionFigures.h"
#include "reports/ReportWindow.h"

class QButtonGroup;
class QChartView;
class QComboBox;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace lumaro {

class TextReport;

// "Relação de Comissão": the commission titles by due date, paid ("Pagos": the commission was
// received) or open ("Aberto"), with the customer of the invoice they came from and the total,
// printed as a list report (preview, PDF, print, e-mail). The tab "Extrato por Fornecedor"
// shows, for one supplier or all, per month of the same period, the commission expected,
// received and still open, as a table and a bar chart; printed with the chart and e-mailed to
// the supplier.
class TfrmRelacaoComissao : public ReportWindow
{
    Q_OBJECT
public:
    explicit TfrmRelacaoComissao(QWidget* parent = nullptr);
    ~TfrmRelacaoComissao() override;

    bool showsPaid() const;
    // The list and the total from the pickers and the radio choice (the customer filter stays).
    void applyFilter();
    void reload() override { applyFilter(); }
    // The search box's text: the list of the customers whose name contains it (read again from
    // the server), and the total follows it.
    void searchCustomer(const QString& text);
    // "Imprimir [F3]": the report of the list, then the preview; the list back on its first row.
    void printList() override;
    void buildListReport(TextReport& report) override;

    // --- the statement ---
    void showStatementTab();
    void chooseSupplier(const QVariant& code); // null: every supplier
    const commission::Statement& statement() const { return m_statement; }
    void refreshStatement();
    void buildStatementReport(TextReport& report);
    void printStatement();
    // "Enviar ao Fornecedor": the statement as PDF in the e-mail window, to the supplier's address.
    void mailStatement();

protected:
    QString reportTitle() const override;
    // The list, and the statement when it is shown.
    void periodChanged() override;
    void searchChanged(const QString& text) override { searchCustomer(text); }
    // The statement's when its tab is shown, the list's otherwise.
    void printKey() override;

private:
    void buildLayout();
    QWidget* buildListTab();
    QWidget* buildStatementTab();
    void bindActions();
    // The list of the period and the radio choice, of the customers whose name contains
    // `customer` (every one when empty).
    void openCustomerList(const QString& customer);
    void showCustomerTotal(const QString& customer);
    void fillSuppliers();
    void showStatement();

    QButtonGroup* m_filter = nullptr;

    bool m_toggled = false; // the click that follows a change of filter is not a second choice
    QTabWidget* m_tabs = nullptr;

    QComboBox* m_supplier = nullptr;
    QTableWidget* m_months = nullptr;
    QChartView* m_chart = nullptr;
    QPushButton* m_printStatement = nullptr;
    QPushButton* m_mailStatement = nullptr;
    commission::Statement m_statement;
    bool m_statementStale = true;
};

} // namespace lumaro
