#pragma once

#include <QDate>
#include <QLineEdit>
#include <QPointer>

class QCalendarWidget;

namespace lumaro {

// The date box of every window: a date is typed as dd/mm/yyyy, with or without the slashes
// ("01021980", "1/2/1980"), or picked from a calendar (the button at the right, Alt+Down or
// F4). An empty box is a real empty state (no date), never a made-up one. When the box is
// left, what was typed is read: a real date is shown again as dd/mm/yyyy, an impossible one
// ("31/04/2024") is refused with a message and the focus stays in the box.
class DateBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);

    // The date shown; invalid when the box is empty.
    QDate date() const { return m_date; }
    // Shows a date; an invalid one empties the box. Emits nothing.
    void setDate(const QDate& date);
    void clearDate() { setDate({}); }

    // Reads what was typed: an empty box or a real date is taken (dateChanged when it differs),
    // anything else throws an Error with the reason and leaves the box as typed.
    void commit();
    // Whether the text differs from the date taken (typed, not yet read).
    bool hasPendingText() const;

    // The drop-down calendar: opens at the box's date, or today when the box is empty.
    void showCalendar();
    QCalendarWidget* calendar() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The date taken from typing or from the calendar (invalid: the box was emptied).
    void dateChanged(const QDate& date);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void take(const QDate& date);
    bool read();
    void leave();

    QDate m_date;
    QCalendarWidget* m_calendar = nullptr; // a child: goes with the box
    bool m_refusing = false;
};

} // namespace lumaro
