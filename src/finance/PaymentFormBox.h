#pragma once

#include <QGroupBox>
#include <functional>

class QComboBox;

namespace lumaro {

class FieldBinder;

// "Moeda a ser utilizada para pagamento:": the list of the forms a title is paid with (`moeda`).
// The forms are offered only once the title's boxes pass a check, run when the mouse or the
// keyboard opens the list; a check that fails keeps the list empty and closed. Whether forms
// are on offer is what decides, on Save, whether the title may be settled on the spot.
class PaymentFormBox : public QGroupBox
{
    Q_OBJECT
public:
    PaymentFormBox(FieldBinder* binder, QWidget* parent = nullptr);
    ~PaymentFormBox() override;

    QComboBox* list() const { return m_list; }
    // Run before the list opens; true offers the forms (see offer()).
    void setCheck(std::function<bool()> check) { m_check = std::move(check); }

    // Reads the forms and shows the title's own among them.
    void offer();
    // Empties the list: nothing on offer until the check passes again.
    void withdraw();
    bool isOffered() const { return m_offered; }
    // The chosen form's kind ("D", "CP"), or empty when none is on offer or chosen.
    QString kind() const;
    QString kindAt(int index) const;

signals:
    // A form was chosen in the open list.
    void chosen(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool passesCheck();

    FieldBinder* m_binder = nullptr;
    QComboBox* m_list = nullptr;
    std::function<bool()> m_check;
    bool m_offered = false;
};

} // namespace lumaro
