#pragma once

#include "finance/AccountReportWindow.h"

namespace lumaro {

// "Contas Recebidas": the settled receivable instalments (contasreceber with a settlement date) by billing date; the customer search, the total and the printed list.
class TfrmRelContasRecebidas : public AccountReportWindow
{
    Q_OBJECT
public:
    explicit TfrmRelContasRecebidas(QWidget* parent = nullptr);
    static AccountReportKind reportKind();
};

} // namespace lumaro
