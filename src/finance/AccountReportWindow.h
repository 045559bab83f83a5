#pragma once

#include "printing/AccountReports.h"
#include "widgets/DatasetModel.h"
#include "widgets/TfrmModelo.h"

#include <QDate>
#include <QList>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumaro {

class DateBox;
class Dataset;
class GridView;
class TextReport;

// One account report window: its caption and grid around the report it lists and prints.
struct AccountReportKind
{
    QString caption;        // "Relação Contas a Pagar"
    QString componentName;  // "frmRelContasAPagar"
    QString periodLabel;    // "Periodo de Lançamento"
    QList<ColumnSpec> grid;
    accounts::Report report;
};

// The payables and receivables reports (see accounts::Report): the period, the customer search,
// the list and its total, printed as a list report (preview, PDF, print, e-mail).
class AccountReportWindow : public TfrmModelo
{
    Q_OBJECT
public:
    AccountReportWindow(const AccountReportKind& kind, QWidget* parent = nullptr);
    ~AccountReportWindow() override;

    const AccountReportKind& kind() const { return m_kind; }
    Dataset* list() const { return m_list; }
    QString totalText() const;

    // The list and the total for the period and the search text.
    void reload();
    // "Imprimir [F3]": the report of the rows shown, then the preview.
    void printList();
    void buildListReport(TextReport& report);


protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    void bindActions();
    QString periodLine() const;

    AccountReportKind m_kind;
    DateBox* m_from = nullptr;
    DateBox* m_to = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_close = nullptr;
    Dataset* m_list = nullptr;
    GridView* m_grid = nullptr;
};

} // namespace lumaro
