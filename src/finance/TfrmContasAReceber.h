#pragma once

#include "finance/AccountReportWindow.h"

namespace lumaro {

// "Contas a Receber": the open receivable instalments (contasreceber not settled) by billing date; the customer search, the total and the printed list.
class TfrmContasAReceber : public AccountReportWindow
{
    Q_OBJECT
public:
    explicit TfrmContasAReceber(QWidget* parent = nullptr);
    static AccountReportKind reportKind();
};

} // namespace lumaro
