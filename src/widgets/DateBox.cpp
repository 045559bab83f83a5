#include "widgets/DateBox.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "widgets/Icons.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace lumaro {

DateBox::DateBox(QWidget* parent)
    : QLineEdit(parent)
{
    setMaxLength(10);
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/]{0,10}")), this));
    setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    setToolTip(QStringLiteral("Digite a data (dd/mm/aaaa, com ou sem as barras) ou abra o calendário com Alt+Seta "
                              "para baixo"));
    QAction* open = addAction(themeIcon(QStringLiteral("view-calendar"), QStyle::SP_ArrowDown), TrailingPosition);
    open->setObjectName(QStringLiteral("actCalendario"));
    open->setToolTip(QStringLiteral("Calendário"));
    // The button the box shows for the action is named as well, for a screen reader.
    for (QToolButton* button : findChildren<QToolButton*>())
        button->setAccessibleName(QStringLiteral("Calendário"));
    connect(open, &QAction::triggered, this, &DateBox::showCalendar);
}

void DateBox::setDate(const QDate& date)
{
    m_date = date.isValid() ? date : QDate();
    setText(formatDate(m_date));
}

bool DateBox::hasPendingText() const
{
    return text().trimmed() != formatDate(m_date);
}

void DateBox::commit()
{
    const QString typed = text().trimmed();
    if (typed.isEmpty()) {
        take({});
        return;
    }
    const QDate date = parseDate(typed);
    if (!date.isValid())
        throw Error(QStringLiteral("'%1' não é uma data válida. Digite a data como dd/mm/aaaa.").arg(typed));
    take(date);
}

void DateBox::take(const QDate& date)
{
    const bool changed = date != m_date;
    m_date = date;
    const QString shown = formatDate(date);
    if (text() != shown)
        setText(shown);
    if (changed)
        emit dateChanged(m_date);
}

// Reads what was typed, saying why when it is refused; false when refused.
bool DateBox::read()
{
    if (m_refusing || !hasPendingText())
        return true;
    m_refusing = true;
    const bool ok = guarded([this] { commit(); });
    m_refusing = false;
    return ok;
}

// Reads the box when it is left; a refused text keeps the focus in the box.
void DateBox::leave()
{
    if (!read()) {
        QTimer::singleShot(0, this, [this] {
            setFocus(Qt::OtherFocusReason);
            selectAll();
        });
    }
}

QCalendarWidget* DateBox::calendar() const
{
    return m_calendar;
}

void DateBox::showCalendar()
{
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setObjectName(QStringLiteral("calendario"));
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
        m_calendar->setGridVisible(true);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate& date) {
            m_calendar->hide();
            take(date);
            setFocus(Qt::PopupFocusReason);
        });
        connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate& date) {
            m_calendar->hide();
            take(date);
            setFocus(Qt::PopupFocusReason);
        });
    }
    // Opens at the date typed so far when it is one, else at the box's date, else today.
    QDate at = parseDate(text());
    if (!at.isValid())
        at = m_date.isValid() ? m_date : Session::now().date();
    m_calendar->setSelectedDate(at);
    m_calendar->setCurrentPage(at.year(), at.month());
    m_calendar->adjustSize();
    QPoint below = mapToGlobal(QPoint(0, height()));
    m_calendar->move(below);
    m_calendar->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::AltModifier)) || event->key() == Qt::Key_F4) {
        showCalendar();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter reads the date; a refused one keeps the focus here (the window does not move on).
        if (!read()) {
            selectAll();
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void DateBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A pop-up (the calendar, a menu) or another window taking the focus is not leaving the box.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        leave();
}

QSize DateBox::sizeHint() const
{
    QSize hint = QLineEdit::sizeHint();
    const int text = fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000"));
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) + 12;
    hint.setWidth(text + icon + 12);
    return hint;
}

QSize DateBox::minimumSizeHint() const
{
    return QSize(sizeHint().width(), QLineEdit::minimumSizeHint().height());
}

} // namespace lumaro
