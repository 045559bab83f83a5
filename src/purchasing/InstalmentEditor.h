#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumaro {

class DateBox;
class FieldBinder;

// The goods entry's title editor ("pnlParcela"): "&Nova Parcela", "&Salvar" and "&Cancelar" at
// the left; the due date, value, commission percentage and amount, and history of the title being
// typed, bound to the title's record; at the right the entry's customer, city and telephone,
// purchase value and the sum of its titles.
class InstalmentEditor : public QWidget
{
    Q_OBJECT
public:
    InstalmentEditor(FieldBinder* titleBinder, FieldBinder* headerBinder, QWidget* parent);

    QPushButton* newButton() const { return m_newButton; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    DateBox* due() const { return m_due; }
    QLineEdit* value() const { return m_value; }
    QLineEdit* percent() const { return m_percent; }
    QLineEdit* commission() const { return m_commission; }
    QLineEdit* history() const { return m_history; }
    QLabel* customer() const { return m_customer; }
    QLabel* city() const { return m_city; }
    QLabel* phone() const { return m_phone; }
    QLabel* purchaseValue() const { return m_purchaseValue; }
    QLabel* sum() const { return m_sum; }

private:
    QPushButton* m_newButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    DateBox* m_due = nullptr;
    QLineEdit* m_value = nullptr;
    QLineEdit* m_percent = nullptr;
    QLineEdit* m_commission = nullptr;
    QLineEdit* m_history = nullptr;
    QLabel* m_customer = nullptr;
    QLabel* m_city = nullptr;
    QLabel* m_phone = nullptr;
    QLabel* m_purchaseValue = nullptr;
    QLabel* m_sum = nullptr;
};

} // namespace lumaro
