#pragma once

#include "registers/SearchCallers.h"
#include "registers/SearchDialog.h"

class QButtonGroup;
class QGroupBox;

namespace lumaro {

// "Procura Cliente": finds a customer by a part of its name, trade name, CPF or CNPJ (the
// "Filtro:" choice; a CPF or CNPJ typed with or without its punctuation) and puts the chosen
// customer's code into the caller's customer-code box, then runs the caller's customer look-up.
class TfrmProcCli9 : public SearchDialog
{
    Q_OBJECT
public:
    // The "Filtro:" choices, by button id.
    enum Filter { Cliente = 0, Fantasia = 1, Cpf = 2, Cnpj = 3 };

    explicit TfrmProcCli9(CodeBoxCaller& caller, QWidget* parent = nullptr);

    QGroupBox* filterGroup() const { return m_filterGroup; }
    Filter filter() const;

    // A CPF or CNPJ as the search compares it: the typed text without ".", "/" and "-"
    // ("12.ABC.345/01DE-35" -> "12ABC34501DE35"); every other character is kept as typed.
    static QString withoutPunctuation(const QString& text);

protected:
    Statement statement(const QString& text) const override;
    void deliver() override;

private:
    void buildFilter();
    void bindKeys();

    CodeBoxCaller& m_caller;
    QGroupBox* m_filterGroup = nullptr;
    QButtonGroup* m_filter = nullptr;
};

} // namespace lumaro
