#pragma once

#include <QList>
#include <QWidget>

class QComboBox;

namespace lumaro {

class FieldBinder;

// The supplier register's "Extras": the street kind (the list read again when the mouse opens
// it, on the record's kind), the bairro kind (fixed; entry n, from 1, stored as n), and the two
// account codes, which stay editable whatever the register's state.
class SupplierExtrasTab : public QWidget
{
    Q_OBJECT
public:
    explicit SupplierExtrasTab(FieldBinder* binder, QWidget* parent = nullptr);
    ~SupplierExtrasTab() override;

    // The street kinds read again, showing the record's (or, with none, the one shown).
    void fillStreetKinds();
    QList<QWidget*> inputs() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FieldBinder* m_binder = nullptr;
    QComboBox* m_streetKind = nullptr;
    QComboBox* m_districtKind = nullptr;
};

} // namespace lumaro
