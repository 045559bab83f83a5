/*
 * Opens the shared maintenance window on the titles of tipo 'A', without the percentage box.
 */
#include "finance/TfrmManutencaoTitulos.h"

namespace lumaro {

TfrmManutencaoTitulos::TfrmManutencaoTitulos(QWidget* parent)
    : TitleMaintenance(
        { QStringLiteral("Manutenção de Titulos"), QStringLiteral("frmManutencaoTitulos"), QStringLiteral("A"), false },
        parent)
{ }

} // namespace lumaro
