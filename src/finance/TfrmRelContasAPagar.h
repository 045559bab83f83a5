#pragma once

#include "finance/AccountReportWindow.h"

namespace lumaro {

// "Relação Contas a Pagar": the open payable titles (contaspagar without a payment date) by launch date, with customer and supplier; the customer search, the total and the printed list.
class TfrmRelContasAPagar : public AccountReportWindow
{
    Q_OBJECT
public:
    explicit TfrmRelContasAPagar(QWidget* parent = nullptr);
    static AccountReportKind reportKind();
};

} // namespace lumaro
