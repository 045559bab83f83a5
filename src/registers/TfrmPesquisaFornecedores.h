#pragma once

#include "registers/SearchCallers.h"
#include "registers/SearchDialog.h"

namespace lumaro {

// "Pesquisa de Fornecedor": finds a supplier by a part of its name or trade name for the
// payables entry, writes the chosen supplier's code into the `codfornec` field of the payable
// being edited and runs the caller's supplier look-up. The list stays empty until the user types.
class TfrmPesquisaFornecedores : public SearchDialog
{
    Q_OBJECT
public:
    explicit TfrmPesquisaFornecedores(RecordCaller& caller, QWidget* parent = nullptr);

protected:
    Statement statement(const QString& text) const override;
    void deliver() override;

private:
    RecordCaller& m_caller;
};

} // namespace lumaro
