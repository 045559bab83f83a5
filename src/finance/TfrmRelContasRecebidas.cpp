/*
 * Reuses the description of the receivables window and changes the texts, the query and one
 * column.
 */
#include "finance/TfrmRelContasRecebidas.h"

#include "finance/TfrmContasAReceber.h"

namespace lumaro {

AccountReportKind TfrmRelContasRecebidas::reportKind()
{
    AccountReportKind k = TfrmContasAReceber::reportKind();
    k.caption = QStringLiteral("Contas Recebidas");
    k.componentName = QStringLiteral("frmRelContasRecebidas");
    k.report = accounts::received();
    // QUITAÇÃO becomes the third column; the inherited grid must hold at least two for this index.
    k.grid.insert(2, { QStringLiteral("QUITAÇÃO"), QStringLiteral("dtquitacao"), 90, Format::Date });
    return k;
}

TfrmRelContasRecebidas::TfrmRelContasRecebidas(QWidget* parent)
    : AccountReportWindow(reportKind(), parent)
{
}

} // namespace lumaro
