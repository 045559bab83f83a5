#include "widgets/FocusBack.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace lumaro {

void focusBackLater(QWidget* box)
{
    QTimer::singleShot(0, box, [target = QPointer<QWidget>(box)] {
        if (target && target->isEnabled()) {
            target->setFocus(Qt::OtherFocusReason);
            if (auto* edit = qobject_cast<QLineEdit*>(target.data()))
                edit->selectAll();
        }
    });
}

} // namespace lumaro
