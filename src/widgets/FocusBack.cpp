/*
 * Moves keyboard focus to a given widget, either from a zero timer or at once after activating the
 * windows around it.
 */
#include "widgets/FocusBack.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

namespace lumaro {

void focusBackLater(QWidget* box)
{
    // The guarded pointer turns null if the box is deleted before the timer fires.
    QTimer::singleShot(0, box, [target = QPointer<QWidget>(box)] {
        if (target && target->isEnabled()) {
            target->setFocus(Qt::OtherFocusReason);
            if (auto* edit = qobject_cast<QLineEdit*>(target.data()))
                edit->selectAll();
        }
    });
}

void giveKeysBack(QWidget* widget)
{
    if (!widget || !widget->isVisible() || !widget->isEnabled())
        return;
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
            if (QMdiArea* area = sub->mdiArea())
                area->setActiveSubWindow(sub);
            break;
        }
    }
    // Windows are activated before setFocus, since keys reach a widget only in the active window.
    widget->window()->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
}

} // namespace lumaro
