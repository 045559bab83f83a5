/*
 * Defines the register for the cadgrupoconta table on top of RegisterForm, which is handed the
 * select, the table, the key and the list columns in one description. The details tab binds one
 * widget to each of the two columns through binder(), and checkRecord() adds the rule that a
 * description is required.
 */
#include "registers/TfrmGrupoContaGerencial.h"

#include "registers/RegisterWidgets.h"
#include "widgets/Captions.h"
#include "widgets/FieldBinder.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace lumaro {

TfrmGrupoContaGerencial::TfrmGrupoContaGerencial(QWidget* parent)
    : RegisterForm(
        QStringLiteral("Cadastro de Grupo de Contas Gerênciais"), QStringLiteral("frmGrupoContaGerencial"), parent)
{
    // buildDetails() uses the base's detailsTab() and binder(), so both must already exist before
    // setUpRegister() is called.
    buildDetails();
    setUpRegister({
        QStringLiteral("select * from cadgrupoconta"),
        QStringLiteral("cadgrupoconta"),
        QStringLiteral("CodGrupoConta"),
        QStringLiteral("Busca de Grupo de Conta Gerêncial"),
        QStringLiteral("Descricao"),
        { { QStringLiteral("Código"), QStringLiteral("CodGrupoConta"), 70, Format::Integer },
            { QStringLiteral("Descrição"), QStringLiteral("Descricao"), 300 } },
        QStringLiteral("Excluir o Registro?"),
        QStringLiteral("Grupo de Conta Gerencial"),
        false,
    });
    resize(560, 380);
}

void TfrmGrupoContaGerencial::buildDetails()
{
    auto* grid = new QGridLayout(detailsTab());
    // Column 2 and the empty row 2 take the spare space. The description spans columns 1 and 2 and
    // so widens with the window, while the code stays in column 1.
    grid->setColumnStretch(2, 1);
    grid->setColumnMinimumWidth(1, 264);
    grid->setRowStretch(2, 1);

    // The code is shown in a label, so it cannot be typed here.
    m_codigo = keyLabel(detailsTab(), QStringLiteral("lblCodGrupoConta"));
    grid->addWidget(captionFor(QStringLiteral("Código"), m_codigo, detailsTab()), 0, 0);
    grid->addWidget(m_codigo, 0, 1);
    binder()->bind(m_codigo, QStringLiteral("CodGrupoConta"));

    m_descricao = new QLineEdit(detailsTab());
    m_descricao->setObjectName(QStringLiteral("edtDescricao"));
    m_descricao->setMinimumWidth(264);
    grid->addWidget(captionFor(QStringLiteral("Descrição"), m_descricao, detailsTab()), 1, 0);
    grid->addWidget(m_descricao, 1, 1, 1, 2);
    binder()->bind(m_descricao, QStringLiteral("Descricao"), LetterCase::Upper, 20);
}

void TfrmGrupoContaGerencial::checkRecord()
{
    // Only the description is checked, not the code.
    requireFilled(*list(), QStringLiteral("Descricao"), m_descricao);
}

} // namespace lumaro
