/*
 * Describes the payables report as data and hands that description to the base window.
 */
#include "finance/TfrmRelContasAPagar.h"

namespace lumaro {

// Static, because it is called before the base class is constructed and because TfrmRelContasPagas
// starts from the same description. That class inserts its own column by position, so a column
// added or moved ahead of NOTA changes where it lands.
AccountReportKind TfrmRelContasAPagar::reportKind()
{
    AccountReportKind k;
    k.caption = QStringLiteral("Relação Contas a Pagar");
    k.componentName = QStringLiteral("frmRelContasAPagar");
    k.report = accounts::payables();
    k.periodLabel = QStringLiteral("Periodo de Lançamento");
    k.grid = { { QStringLiteral("LANÇAMENTO"), QStringLiteral("dtlancamento"), 90, Format::Date },
        { QStringLiteral("VENCIMENTO"), QStringLiteral("dtvencimento"), 90, Format::Date },
        { QStringLiteral("NOTA"), QStringLiteral("numnota"), 70, Format::Integer },
        { QStringLiteral("CÓD. CLI"), QStringLiteral("codcli"), 60, Format::Integer },
        { QStringLiteral("CLIENTE"), QStringLiteral("cliente"), 300 },
        { QStringLiteral("CÓD. FORN."), QStringLiteral("codfornec"), 70, Format::Integer },
        { QStringLiteral("FORNECEDOR"), QStringLiteral("fornecedor"), 300 },
        { QStringLiteral("VALOR"), QStringLiteral("valor"), 100, Format::Money } };
    return k;
}

TfrmRelContasAPagar::TfrmRelContasAPagar(QWidget* parent)
    : AccountReportWindow(reportKind(), parent)
{
}

} // namespace lumaro
