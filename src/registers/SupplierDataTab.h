#pragma once

#include <QList>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace lumaro {

class FieldBinder;

// The supplier register's "Dados": the supplier's documents, names, address, phones and terms,
// bound to the register's record copy, and the button that copies the supplier to the
// customers. The register enables the inputs and runs the checks of the boxes it names here.
class SupplierDataTab : public QWidget
{
    Q_OBJECT
public:
    explicit SupplierDataTab(FieldBinder* binder, QWidget* parent = nullptr);

    QLineEdit* cnpjBox() const { return m_cnpj; }
    QLineEdit* cpfBox() const { return m_cpf; }
    QLineEdit* nameBox() const { return m_name; }
    QLineEdit* municipalityBox() const { return m_municipality; }
    QLineEdit* deliveryDaysBox() const { return m_deliveryDays; }
    QPushButton* copyToCustomersButton() const { return m_copyToCustomers; }
    // The boxes and choices that follow the enabled state of the record's inputs.
    QList<QWidget*> inputs() const { return m_inputs; }

private:
    FieldBinder* m_binder = nullptr;
    QLineEdit* m_cnpj = nullptr;
    QLineEdit* m_cpf = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_municipality = nullptr;
    QLineEdit* m_deliveryDays = nullptr;
    QPushButton* m_copyToCustomers = nullptr;
    QList<QWidget*> m_inputs;
};

} // namespace lumaro
