#include "finance/TfrmContasAReceber.h"

namespace lumaro {

AccountReportKind TfrmContasAReceber::reportKind()
{
    AccountReportKind k;
    k.caption = QStringLiteral("Contas a Receber");
    k.componentName = QStringLiteral("frmContasAReceber");
    k.reportTitle = QStringLiteral("Contas a Receber");
    k.periodLabel = QStringLiteral("Periodo de Faturamento");
    k.fields = QStringLiteral("contasreceber.codrec, contasreceber.codcli, cadcliente.cliente, contasreceber.vlliq, "
                              "contasreceber.dtfaturamento, contasreceber.dtvencimento, contasreceber.dtquitacao");
    k.from = QStringLiteral("contasreceber inner join cadcliente on contasreceber.codcli = cadcliente.codcli");
    k.condition = QStringLiteral("contasreceber.dtquitacao is null");
    k.periodColumn = QStringLiteral("contasreceber.dtfaturamento");
    k.amountColumn = QStringLiteral("contasreceber.vlliq");
    k.order = QStringLiteral("contasreceber.dtfaturamento, contasreceber.codrec");
    k.grid = { { QStringLiteral("FATURAMENTO"), QStringLiteral("dtfaturamento"), 90, Format::Date },
        { QStringLiteral("VENCIMENTO"), QStringLiteral("dtvencimento"), 90, Format::Date },
        { QStringLiteral("LANÇAMENTO"), QStringLiteral("codrec"), 85, Format::Integer },
        { QStringLiteral("CÓD. CLI"), QStringLiteral("codcli"), 60, Format::Integer },
        { QStringLiteral("CLIENTE"), QStringLiteral("cliente"), 300 },
        { QStringLiteral("VALOR"), QStringLiteral("vlliq"), 100, Format::Money } };
    // Names are cut where the amount begins (17 cpi letters on the 12 cpi grid).
    k.print = { ListColumn::date(QStringLiteral("FATURAMENTO"), 1, QStringLiteral("dtfaturamento")),
        ListColumn::date(QStringLiteral("VENCIMENTO"), 10, QStringLiteral("dtvencimento")),
        ListColumn::text(QStringLiteral("LAÇAMENTO"), 19, QStringLiteral("codrec"), 10),
        ListColumn::text(QStringLiteral("CÓD. CLI"), 27, QStringLiteral("codcli"), 9),
        ListColumn::text(QStringLiteral("CLIENTE"), 34, QStringLiteral("cliente"), 74),
        ListColumn::amount(QStringLiteral("VALOR"), QStringLiteral("vlliq")) };
    return k;
}

TfrmContasAReceber::TfrmContasAReceber(QWidget* parent)
    : AccountReportWindow(reportKind(), parent)
{
}

} // namespace lumaro
