#pragma once

#include "finance/TitleMaintenance.h"

namespace lumaro {

// Title maintenance: corrects or removes the instalment titles ('A') of the purchase invoices.
class TfrmManutencaoTitulos : public TitleMaintenance
{
    Q_OBJECT
public:
    explicit TfrmManutencaoTitulos(QWidget* parent = nullptr);
};

} // namespace lumaro
