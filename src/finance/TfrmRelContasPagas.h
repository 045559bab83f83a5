#pragma once

#include "finance/AccountReportWindow.h"

namespace lumaro {

// "Contas Pagas": the paid payable titles (contaspagar with a payment date) by launch date, with customer and supplier; the customer search, the total and the printed list.
class TfrmRelContasPagas : public AccountReportWindow
{
    Q_OBJECT
public:
    explicit TfrmRelContasPagas(QWidget* parent = nullptr);
    static AccountReportKind reportKind();
};

} // namespace lumaro
