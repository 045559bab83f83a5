/*
 * Reuses the payables description and changes the texts, the query and one column.
 */
#include "finance/TfrmRelContasPagas.h"

#include "finance/TfrmRelContasAPagar.h"

namespace lumaro {

AccountReportKind TfrmRelContasPagas::reportKind()
{
    AccountReportKind k = TfrmRelContasAPagar::reportKind();
    k.caption = QStringLiteral("Contas Pagas");
    k.componentName = QStringLiteral("frmRelContasPagas");
    k.report = accounts::paid();
    // Index 2 puts PAGAMENTO after LANÇAMENTO (0) and VENCIMENTO (1), and pushes NOTA to 3.
    k.grid.insert(2, { QStringLiteral("PAGAMENTO"), QStringLiteral("dtpagamento"), 90, Format::Date });
    return k;
}

TfrmRelContasPagas::TfrmRelContasPagas(QWidget* parent)
    : AccountReportWindow(reportKind(), parent)
{
}

} // namespace lumaro
