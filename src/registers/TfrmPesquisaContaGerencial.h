#pragma once

#include "registers/SearchCallers.h"
#include "registers/SearchDialog.h"

#include <QVariant>

class QCheckBox;
class QComboBox;
class QLabel;

namespace lumaro {

// "Pesquisa Conta Gerencial": finds a management account by a part of its description for the
// payables entry, optionally only among the accounts of one group ("Filtrar pelo GRUPO"); writes
// the chosen account's code into the `codconta` field of the payable being edited and runs the
// caller's account look-up. The list stays empty until the user types.
class TfrmPesquisaContaGerencial : public SearchDialog
{
    Q_OBJECT
public:
    explicit TfrmPesquisaContaGerencial(RecordCaller& caller, QWidget* parent = nullptr);
    ~TfrmPesquisaContaGerencial() override;

    QCheckBox* groupFilter() const { return m_groupFilter; }
    QComboBox* groupPicker() const { return m_groupPicker; }
    // The picked group's code (CodGrupoConta); invalid when there is none.
    QVariant groupCode() const { return m_groupCode; }
    // Reads the group list again, keeping the picked group when it is still there.
    void loadGroups();

protected:
    Statement statement(const QString& text) const override;
    void deliver() override;

private:
    void buildGroupFilter();
    void bindGroupFilter();
    void pickGroup(int index);
    void dropDownClosed();

    RecordCaller& m_caller;
    QCheckBox* m_groupFilter = nullptr;
    QComboBox* m_groupPicker = nullptr;
    QLabel* m_groupName = nullptr;
    Dataset* m_groups = nullptr;
    QVariant m_groupCode;
    bool m_closePending = false;
};

} // namespace lumaro
