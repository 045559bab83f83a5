#pragma once

#include "printing/CommissionReport.h"
#include "widgets/TfrmModelo.h"

class QButtonGroup;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace lumaro {

class DateBox;
class Dataset;
class GridView;
class TextReport;

// "Relação de Comissão": the commission titles by due date, paid ("Pagos": the commission was
// received) or open ("Aberto"), with the customer of the invoice they came from and the total,
// printed as a list report (preview, PDF, print, e-mail). The tab "Extrato por Fornecedor"
// shows, for one supplier or all, per month of the same period, the commission expected,
// received and still open, as a table and a bar chart; printed with the chart and e-mailed to
// the supplier.
class TfrmRelacaoComissao : public TfrmModelo
{
    Q_OBJECT
public:
    explicit TfrmRelacaoComissao(QWidget* parent = nullptr);
    ~TfrmRelacaoComissao() override;

    Dataset* list() const { return m_list; }
    bool showsPaid() const;
    QString totalText() const;
    // The list and the total from the pickers and the radio choice (the customer filter stays).
    void applyFilter();
    // The search box's text: filters the list in memory, and the total follows it.
    void searchCustomer(const QString& text);
    // "Imprimir [F3]": the report of the rows shown, then the preview.
    void printList();
    void buildListReport(TextReport& report);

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
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    QWidget* buildListTab();
    QWidget* buildStatementTab();
    void bindActions();
    void showTotal(const QString& customer);
    QString periodLine() const;
    void fillSuppliers();
    void showStatement();

    DateBox* m_from = nullptr;
    DateBox* m_to = nullptr;
    QLineEdit* m_search = nullptr;
    QButtonGroup* m_filter = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_close = nullptr;
    QTabWidget* m_tabs = nullptr;
    Dataset* m_list = nullptr;
    GridView* m_grid = nullptr;

    QComboBox* m_supplier = nullptr;
    QTableWidget* m_months = nullptr;
    QChartView* m_chart = nullptr;
    QPushButton* m_printStatement = nullptr;
    QPushButton* m_mailStatement = nullptr;
    commission::Statement m_statement;
    bool m_statementStale = true;
};

} // namespace lumaro
