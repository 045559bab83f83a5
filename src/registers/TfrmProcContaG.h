#pragma once

#include "registers/SearchCallers.h"
#include "registers/SearchDialog.h"

namespace lumaro {

// "Procura Conta Gerencial": finds a management account by a part of its description for the
// instalment generator, puts the chosen account's code into the caller's account-code box and
// runs the caller's account look-up.
class TfrmProcContaG : public SearchDialog
{
    Q_OBJECT
public:
    explicit TfrmProcContaG(CodeBoxCaller& caller, QWidget* parent = nullptr);

protected:
    Statement statement(const QString& text) const override;
    void deliver() override;

private:
    void bindKeys();

    CodeBoxCaller& m_caller;
};

} // namespace lumaro
