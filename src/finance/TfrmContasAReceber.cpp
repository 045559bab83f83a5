/*
 * Defines the receivables window by filling an AccountReportKind with its captions, report and
 * grid columns and handing it to the base window.
 */
#include "finance/TfrmContasAReceber.h"

namespace lumaro {

AccountReportKind TfrmContasAReceber::reportKind()
{
    AccountReportKind k;
    k.caption = QStringLiteral("Contas a Receber");
    k.componentName = QStringLiteral("frmContasAReceber");
    k.report = accounts::receivables();
    k.periodLabel = QStringLiteral("Periodo de Faturamento");
    k.grid = { { QStringLiteral("FATURAMENTO"), QStringLiteral("dtfaturamento"), 90, Format::Date },
        { QStringLiteral("VENCIMENTO"), QStringLiteral("dtvencimento"), 90, Format::Date },
        { QStringLiteral("LANÇAMENTO"), QStringLiteral("codrec"), 85, Format::Integer },
        { QStringLiteral("CÓD. CLI"), QStringLiteral("codcli"), 60, Format::Integer },
        { QStringLiteral("CLIENTE"), QStringLiteral("cliente"), 300 },
        { QStringLiteral("VALOR"), QStringLiteral("vlliq"), 100, Format::Money } };
    return k;
}

// reportKind() has to be static: it runs before the base class is constructed, when this object's
// member functions may not be called yet.
TfrmContasAReceber::TfrmContasAReceber(QWidget* parent)
    : AccountReportWindow(reportKind(), parent)
{
}

} // namespace lumaro
