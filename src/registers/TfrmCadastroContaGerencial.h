#pragma once

#include "registers/RegisterForm.h"

#include <QHash>

class QButtonGroup;
class QLabel;
class QLineEdit;

namespace lumaro {

// Register of the management accounts that classify payables.
class TfrmCadastroContaGerencial : public RegisterForm
{
    Q_OBJECT
public:
    explicit TfrmCadastroContaGerencial(QWidget* parent = nullptr);

    // The group's description for a group code, from the groups loaded at opening.
    QString groupName(const QVariant& groupCode) const;

protected:
    void applyModeRule() override;
    void checkRecord() override;

private:
    void buildDetails();
    void loadGroups();

    Dataset* m_groups = nullptr;
    QHash<qint64, QString> m_groupNames;
    QLabel* m_codigo = nullptr;
    QLineEdit* m_codGrupo = nullptr;
    QLabel* m_nomeGrupo = nullptr;
    QLineEdit* m_descricao = nullptr;
    QButtonGroup* m_despesa = nullptr;
    QButtonGroup* m_fixa = nullptr;
};

} // namespace lumaro
