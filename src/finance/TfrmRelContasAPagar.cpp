#include "finance/TfrmRelContasAPagar.h"

namespace lumaro {

AccountReportKind TfrmRelContasAPagar::reportKind()
{
    AccountReportKind k;
    k.caption = QStringLiteral("Relação Contas a Pagar");
    k.componentName = QStringLiteral("frmRelContasAPagar");
    k.reportTitle = QStringLiteral("Contas a Pagar");
    k.periodLabel = QStringLiteral("Periodo de Lançamento");
    k.fields = QStringLiteral("contaspagar.dtlancamento, contaspagar.dtvencimento, contaspagar.numnota, "
                              "contaspagar.codcli, cadcliente.cliente, contaspagar.codfornec, cadfornec.fornecedor, "
                              "contaspagar.valor");
    k.from = QStringLiteral("contaspagar inner join cadcliente on contaspagar.codcli = cadcliente.codcli "
                            "inner join cadfornec on contaspagar.codfornec = cadfornec.codfornec");
    k.condition = QStringLiteral("contaspagar.dtpagamento is null");
    k.periodColumn = QStringLiteral("contaspagar.dtlancamento");
    k.amountColumn = QStringLiteral("contaspagar.valor");
    k.order = QStringLiteral("contaspagar.dtlancamento, contaspagar.coddebito");
    k.grid = { { QStringLiteral("LANÇAMENTO"), QStringLiteral("dtlancamento"), 90, Format::Date },
        { QStringLiteral("VENCIMENTO"), QStringLiteral("dtvencimento"), 90, Format::Date },
        { QStringLiteral("NOTA"), QStringLiteral("numnota"), 70, Format::Integer },
        { QStringLiteral("CÓD. CLI"), QStringLiteral("codcli"), 60, Format::Integer },
        { QStringLiteral("CLIENTE"), QStringLiteral("cliente"), 300 },
        { QStringLiteral("CÓD. FORN."), QStringLiteral("codfornec"), 70, Format::Integer },
        { QStringLiteral("FORNECEDOR"), QStringLiteral("fornecedor"), 300 },
        { QStringLiteral("VALOR"), QStringLiteral("valor"), 100, Format::Money } };
    // Names are cut where the next column begins (17 cpi letters on the 12 cpi grid).
    k.print = { ListColumn::date(QStringLiteral("LANÇAMENTO"), 1, QStringLiteral("dtlancamento")),
        ListColumn::date(QStringLiteral("VENCIMENTO"), 10, QStringLiteral("dtvencimento")),
        ListColumn::text(QStringLiteral("NOTA"), 19, QStringLiteral("numnota"), 6),
        ListColumn::text(QStringLiteral("COD. CLI."), 24, QStringLiteral("codcli"), 10),
        ListColumn::text(QStringLiteral("CLIENTE"), 32, QStringLiteral("cliente"), 44),
        ListColumn::text(QStringLiteral("FORNECEDOR"), 64, QStringLiteral("fornecedor"), 32),
        ListColumn::amount(QStringLiteral("VALOR"), QStringLiteral("valor")) };
    return k;
}

TfrmRelContasAPagar::TfrmRelContasAPagar(QWidget* parent)
    : AccountReportWindow(reportKind(), parent)
{
}

} // namespace lumaro
