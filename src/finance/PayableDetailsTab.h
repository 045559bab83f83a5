#pragma once

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumaro {

class DateBox;
class FieldBinder;
class PaymentFormBox;

// The payables entry's "Detalhes": the boxes of one title bound to the window's record, the
// names looked up beside its codes, the branch and payment-form lists, and the checks that run
// on leaving the date and amount boxes. The window decides when the boxes are enabled and what
// the actions do; this tab shows the title and says what is wrong with what was typed.
class PayableDetailsTab : public QWidget
{
    Q_OBJECT
public:
    explicit PayableDetailsTab(FieldBinder* binder, QWidget* parent = nullptr);
    ~PayableDetailsTab() override;

    QLineEdit* supplierBox() const { return m_codFornec; }
    QLineEdit* accountBox() const { return m_conta; }
    QLineEdit* amountBox() const { return m_valor; }
    DateBox* dueBox() const { return m_vencimento; }
    DateBox* issueBox() const { return m_emissao; }
    QCheckBox* electronicInvoice() const { return m_nfe; }
    QPushButton* supplierSearch() const { return m_procFornec; }
    QPushButton* accountSearch() const { return m_procConta; }
    QPushButton* imageButton() const { return m_imagem; }
    PaymentFormBox* paymentForms() const { return m_forms; }
    // The boxes whose leaving the window checks.
    QList<QWidget*> exitBoxes() const;

    void setInputsEnabled(bool enabled);
    // The boxes a title cannot go without, aqua while they wait to be filled.
    void paintRequired(bool pending);
    static void paint(QWidget* box, bool pending);

    // The title's person: a supplier (its code box and search) or an employee (code shown only).
    void showPerson(bool employee);
    void setPersonCaption(const QString& caption);
    void setPersonName(const QString& name);
    // The names beside the codes read again; false when the code names no supplier (account).
    bool lookUpSupplier();
    bool lookUpAccount();
    void clearNames();
    void hideDateWarning();

    // The branch list read again, on the record's branch (or the one shown, else branch 1).
    void loadBranches();
    // Where documents are kept ("Armazenamento do Documento:").
    void setStorage(const QString& folder);

    // The exits of the boxes.
    void leaveDueDate();
    void leaveAmount();
    void leaveIssueDate();
    // The check before the payment forms are offered: a warning and no forms when a box is not
    // ready; otherwise the forms.
    bool checkPaymentForm(bool employeeTitle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();

    FieldBinder* m_binder = nullptr;
    QLabel* m_personCaption = nullptr;
    QLineEdit* m_codFornec = nullptr;
    QPushButton* m_procFornec = nullptr;
    QLineEdit* m_codFunc = nullptr;
    QLabel* m_personName = nullptr;
    DateBox* m_vencimento = nullptr;
    QLabel* m_dateWarning = nullptr;
    QLineEdit* m_valor = nullptr;
    QLineEdit* m_historico = nullptr;
    QLineEdit* m_conta = nullptr;
    QPushButton* m_procConta = nullptr;
    QLabel* m_contaName = nullptr;
    QLineEdit* m_numNota = nullptr;
    DateBox* m_emissao = nullptr;
    QLineEdit* m_duplicata = nullptr;
    QCheckBox* m_nfe = nullptr;
    PaymentFormBox* m_forms = nullptr;
    QComboBox* m_filial = nullptr;
    QLineEdit* m_barras = nullptr;
    QCheckBox* m_docRecebido = nullptr;
    QPushButton* m_imagem = nullptr;
    QLabel* m_foto = nullptr;
    QLabel* m_storageLabel = nullptr;
    QList<QWidget*> m_inputs;
};

} // namespace lumaro
