#pragma once

#include "registers/SearchCallers.h"
#include "registers/SearchDialog.h"

namespace lumaro {

// "Município": finds a municipality by the beginning of its name for the supplier register and
// writes the chosen one into the supplier being edited: `cidade` (the name without accents, in
// upper case), `codpais`, `uf`, `pais` and `codmunicipio`. No look-up is run.
class TfrmProcMunicipiosFornec : public SearchDialog
{
    Q_OBJECT
public:
    explicit TfrmProcMunicipiosFornec(RecordCaller& caller, QWidget* parent = nullptr);

protected:
    Statement statement(const QString& text) const override;
    void deliver() override;

private:
    RecordCaller& m_caller;
};

} // namespace lumaro
