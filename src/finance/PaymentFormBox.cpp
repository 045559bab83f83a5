/*
 * Holds the payment-form combo box, which stays empty until the title passes a check. The event
 * filter catches the input that would open the list and runs passesCheck(), and the check is
 * expected to call offer() itself. offer() and withdraw() switch m_offered, on which kind() and
 * the chosen signal depend.
 */
#include "finance/PaymentFormBox.h"

#include "core/ActionGuard.h"
#include "data/Connection.h"
#include "payables/TitleEntry.h"
#include "widgets/FieldBinder.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>

namespace lumaro {

namespace {

// One past Qt::UserRole, where addItem() stores the form's code.
constexpr int kKindRole = Qt::UserRole + 1;

} // namespace

PaymentFormBox::PaymentFormBox(FieldBinder* binder, QWidget* parent)
    : QGroupBox(QStringLiteral("Moeda a ser utilizada para pagamento:"), parent)
    , m_binder(binder)
{
    setObjectName(QStringLiteral("gbMoeda"));
    auto* layout = new QHBoxLayout(this);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("dblMoeda"));
    m_list->setMinimumWidth(220);
    m_list->setAccessibleName(title());
    m_list->installEventFilter(this);
    m_binder->bind(m_list, QStringLiteral("moeda"));
    layout->addWidget(m_list);
    layout->addStretch(1);
    connect(m_list, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && m_offered)
            emit chosen(index);
    });
}

PaymentFormBox::~PaymentFormBox()
{
    m_list->removeEventFilter(this);
}

void PaymentFormBox::offer()
{
    // Refilling moves the current index; blocked signals keep listeners from taking that for a
    // choice.
    QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const payables::PaymentForm& form : payables::paymentForms(Connection::main())) {
        m_list->addItem(form.name, form.code);
        m_list->setItemData(m_list->count() - 1, form.kind, kKindRole);
    }
    m_offered = true;
    // Comes after the filling, since the record's form can be selected only once its item exists.
    m_binder->refresh();
}

void PaymentFormBox::withdraw()
{
    QSignalBlocker quiet(m_list);
    m_list->clear();
    m_offered = false;
}

QString PaymentFormBox::kind() const
{
    if (!m_offered || m_list->currentIndex() < 0)
        return {};
    return kindAt(m_list->currentIndex());
}

QString PaymentFormBox::kindAt(int index) const
{
    return m_list->itemData(index, kKindRole).toString();
}

// open starts false, so only a check that runs to its end and returns true opens the list. With no
// check set, the forms are offered at once.
bool PaymentFormBox::passesCheck()
{
    bool open = false;
    guarded([this, &open] { open = m_check ? m_check() : (offer(), true); });
    return open;
}

bool PaymentFormBox::eventFilter(QObject* watched, QEvent* event)
{
    // The list reads its rows again when it opens, and only after the title passed its check;
    // the keyboard's ways of opening it go through the same check as the mouse.
    if (watched == m_list) {
        bool opens = event->type() == QEvent::MouseButtonPress && m_list->isEnabled();
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            opens = key->key() == Qt::Key_F4 || key->key() == Qt::Key_Space
                || ((key->modifiers() & Qt::AltModifier) && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up));
        }
        // Returning true swallows the event, so the combo box never sees it and stays closed.
        if (opens && !passesCheck())
            return true;
    }
    return QGroupBox::eventFilter(watched, event);
}

} // namespace lumaro
