#include "finance/TfrmRelContasRecebidas.h"

#include "finance/TfrmContasAReceber.h"

namespace lumaro {

AccountReportKind TfrmRelContasRecebidas::reportKind()
{
    AccountReportKind k = TfrmContasAReceber::reportKind();
    k.caption = QStringLiteral("Contas Recebidas");
    k.componentName = QStringLiteral("frmRelContasRecebidas");
    k.reportTitle = QStringLiteral("Contas Recebidas");
    k.condition = QStringLiteral("contasreceber.dtquitacao is not null");
    k.grid.insert(2, { QStringLiteral("QUITAÇÃO"), QStringLiteral("dtquitacao"), 90, Format::Date });
    k.print = { ListColumn::date(QStringLiteral("FATURAMENTO"), 1, QStringLiteral("dtfaturamento")),
        ListColumn::date(QStringLiteral("VENCIMENTO"), 10, QStringLiteral("dtvencimento")),
        ListColumn::date(QStringLiteral("QUITAÇÃO"), 19, QStringLiteral("dtquitacao")),
        ListColumn::text(QStringLiteral("LAÇAMENTO"), 27, QStringLiteral("codrec"), 9),
        ListColumn::text(QStringLiteral("CÓD. CLI"), 34, QStringLiteral("codcli"), 10),
        ListColumn::text(QStringLiteral("CLIENTE"), 42, QStringLiteral("cliente"), 63),
        ListColumn::amount(QStringLiteral("VALOR"), QStringLiteral("vlliq")) };
    return k;
}

TfrmRelContasRecebidas::TfrmRelContasRecebidas(QWidget* parent)
    : AccountReportWindow(reportKind(), parent)
{
}

} // namespace lumaro
