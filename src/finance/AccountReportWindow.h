#pragma once

#include "printing/AccountReports.h"
#include "reports/ReportWindow.h"

#include <QList>
#include <QString>

namespace lumaro {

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
class AccountReportWindow : public ReportWindow
{
    Q_OBJECT
public:
    AccountReportWindow(const AccountReportKind& kind, QWidget* parent = nullptr);
    ~AccountReportWindow() override;

    const AccountReportKind& kind() const { return m_kind; }

    // The list and the total for the period and the search text.
    void reload() override;
    void buildListReport(TextReport& report) override;

protected:
    QString reportTitle() const override;

private:
    void buildLayout();

    AccountReportKind m_kind;
};

} // namespace lumaro
