#pragma once

#include "data/DatasetModel.h"
#include "reports/ListReport.h"
#include "shell/TfrmModelo.h"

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

// What one account report lists and prints: the four reports differ only in these settings.
struct AccountReportKind
{
    QString caption;        // "Relação Contas a Pagar"
    QString componentName;  // "frmRelContasAPagar"
    QString reportTitle;    // the printed report's title and preview caption
    QString periodLabel;    // "Periodo de Lançamento"
    QString fields;         // the select list
    QString from;           // table and joins (every title listed has its customer)
    QString condition;      // open or settled
    QString periodColumn;   // the date the period applies to
    QString amountColumn;   // the amount summed (and matched by a typed amount)
    QString order;          // the list's order
    QList<ColumnSpec> grid;
    QList<ListColumn> print;
};

// The payables and receivables reports: titles of a period, narrowed by the customer search,
// with their total, printed as a list report (preview, PDF, print, e-mail). The search text is
// matched literally inside the customer's name; a text that reads as an amount ("10,5") also
// finds the titles of that amount. List and total always come from the same conditions.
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

    // The statements the window runs, with their values.
    struct Statement
    {
        QString sql;
        QVariantList params;
    };
    Statement listStatement(const QDate& from, const QDate& to, const QString& search) const;
    Statement totalStatement(const QDate& from, const QDate& to, const QString& search) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    void bindActions();
    // The condition after "where": the kind's condition, the period and the search.
    Statement where(const QDate& from, const QDate& to, const QString& search) const;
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
