#pragma once

#include "receivables/InstalmentRun.h"

#include "registers/SearchCallers.h"
#include "widgets/TfrmModelo.h"

#include <QDate>
#include <QList>
#include <QVariant>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumaro {

class DateBox;

// "Gerador de Parcelas Contas a Receber": a run of receivable instalments (contasreceber rows)
// for one customer in one go. Each instalment carries the whole typed amount; the due dates
// start at the first due date and follow each other by a number of days or by calendar months.
// Every box is read and checked before anything is written, and the run is written in one
// transaction: all instalments or none.
class TfrmLancParcelas : public TfrmModelo, public CodeBoxCaller
{
    Q_OBJECT
public:
    enum Spacing { Days = 0, Months = 1 }; // RadioGroup1: "Incluir Dias", "Incluir Mês"

    explicit TfrmLancParcelas(QWidget* parent = nullptr);
    ~TfrmLancParcelas() override;

    // The due dates of a run: the first due date, then every `days` days, or the same day of each
    // following month (the month's last day where the month is shorter), each counted from the
    // first due date so a shortened month does not shorten the later ones.
    static QList<QDate> dueDates(const QDate& first, int count, Spacing spacing, int days);

    bool isEntering() const { return m_entering; }
    Spacing spacing() const;

    // --- commands ---
    void actionNew();     // "&Novo [F1]"
    void actionSave();    // "&Salvar [F5]": checks, asks, writes the run
    void actionCancel();  // "&Cancelar [F6]"
    void actionExit();    // "Sair [ESC]"
    void searchCustomer(); // "Procura Cliente"
    void searchAccount();  // "Procura Conta Gerencial"
    // Leaving the boxes: the look-up, and the search dialog when the code is not there.
    void leaveCustomerBox();
    void leaveAccountBox();

    // The search dialogs hand their choice back here ("codcli", "codconta").
    void setCode(const QString& box, const QString& code) override;
    void lookUpCode(const QString& box) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void buildButtons();
    void loadLists();
    void bindActions();
    void setEntering(bool entering);
    // Returns whether the code was found; shows the names (blank when not).
    bool lookUpCustomer();
    bool lookUpAccount();
    // What the boxes say, read and checked.
    receivables::InstalmentRun readRun();

    QPushButton* m_novo = nullptr;
    QPushButton* m_salvar = nullptr;
    QPushButton* m_cancelar = nullptr;
    QPushButton* m_sair = nullptr;

    QLineEdit* m_codCli = nullptr;
    QPushButton* m_procCli = nullptr;
    QLabel* m_cliente = nullptr;
    QLabel* m_fantasia = nullptr;
    QLineEdit* m_conta = nullptr;
    QPushButton* m_procConta = nullptr;
    QLabel* m_descricao = nullptr;
    QLineEdit* m_valor = nullptr;
    QLineEdit* m_parcela = nullptr;
    QLineEdit* m_dias = nullptr;
    QButtonGroup* m_tipo = nullptr;
    QLineEdit* m_historico = nullptr;
    DateBox* m_emissao = nullptr;
    DateBox* m_vencimento = nullptr;
    QComboBox* m_filial = nullptr;
    QComboBox* m_moeda = nullptr;
    QLineEdit* m_cv = nullptr;
    QLineEdit* m_autorizacao = nullptr;
    QLineEdit* m_comanda = nullptr;
    QList<QWidget*> m_inputs;

    bool m_entering = false;
    bool m_searching = false; // a search dialog is open: its pick must not open another
};

} // namespace lumaro
