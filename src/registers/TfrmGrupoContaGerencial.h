#pragma once

#include "registers/RegisterForm.h"

class QLabel;
class QLineEdit;

namespace lumaro {

// Register of the groups of management accounts.
class TfrmGrupoContaGerencial : public RegisterForm
{
    Q_OBJECT
public:
    explicit TfrmGrupoContaGerencial(QWidget* parent = nullptr);

protected:
    void checkRecord() override;

private:
    void buildDetails();

    QLabel* m_codigo = nullptr;
    QLineEdit* m_descricao = nullptr;
};

} // namespace lumaro
