/*
 * Opens the shared maintenance window on the titles of tipo 'C', with the percentage box turned
 * on.
 */
#include "finance/TfrmManutencaoComissao.h"

namespace lumaro {

TfrmManutencaoComissao::TfrmManutencaoComissao(QWidget* parent)
    : TitleMaintenance({ QStringLiteral("Manutenção de Comissão"), QStringLiteral("frmManutencaoComissao"),
                           QStringLiteral("C"), true },
        parent)
{ }

} // namespace lumaro
