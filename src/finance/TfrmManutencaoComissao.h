#pragma once

#include "finance/TitleMaintenance.h"

namespace lumaro {

// Commission maintenance: corrects or removes the commission titles ('C'), the percentage
// included; the commission amount stays as the goods entry stored it.
class TfrmManutencaoComissao : public TitleMaintenance
{
    Q_OBJECT
public:
    explicit TfrmManutencaoComissao(QWidget* parent = nullptr);
};

} // namespace lumaro
