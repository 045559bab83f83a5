#include "finance/TfrmRelContasPagas.h"

#include "finance/TfrmRelContasAPagar.h"

namespace lumaro {

AccountReportKind TfrmRelContasPagas::reportKind()
{
    AccountReportKind k = TfrmRelContasAPagar::reportKind();
    k.caption = QStringLiteral("Contas Pagas");
    k.componentName = QStringLiteral("frmRelContasPagas");
    k.reportTitle = QStringLiteral("Contas Pagas");
    k.fields += QStringLiteral(", contaspagar.dtpagamento");
    k.condition = QStringLiteral("contaspagar.dtpagamento is not null");
    k.grid.insert(2, { QStringLiteral("PAGAMENTO"), QStringLiteral("dtpagamento"), 90, Format::Date });
    k.print = { ListColumn::date(QStringLiteral("LANÇAMENTO"), 1, QStringLiteral("dtlancamento")),
        ListColumn::date(QStringLiteral("VENCIMENTO"), 10, QStringLiteral("dtvencimento")),
        ListColumn::date(QStringLiteral("PAGAMENTO"), 19, QStringLiteral("dtpagamento")),
        ListColumn::text(QStringLiteral("NOTA"), 27, QStringLiteral("numnota"), 6),
        ListColumn::text(QStringLiteral("CLIENTE"), 32, QStringLiteral("cliente"), 44),
        ListColumn::text(QStringLiteral("FORNECEDOR"), 64, QStringLiteral("fornecedor"), 32),
        ListColumn::amount(QStringLiteral("VALOR"), QStringLiteral("valor")) };
    return k;
}

TfrmRelContasPagas::TfrmRelContasPagas(QWidget* parent)
    : AccountReportWindow(reportKind(), parent)
{
}

} // namespace lumaro
