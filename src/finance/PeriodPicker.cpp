/*
 * Keeps a start and an end date behind two date boxes. Both boxes report to take(), which either
 * stores the new date and emits changed() or puts the old one back. from(), to() and params() read
 * the stored dates, not the boxes, so they stay valid while a box is empty.
 */
#include "finance/PeriodPicker.h"

#include "core/LoginState.h"
#include "core/Prompt.h"
#include "widgets/Captions.h"
#include "widgets/DateBox.h"

#include <QHBoxLayout>
#include <QLabel>

namespace lumaro {

PeriodPicker::PeriodPicker(const QString& firstName, const QString& lastName, QWidget* parent)
    : QWidget(parent)
{
    m_first = new DateBox(this);
    m_first->setObjectName(firstName);
    m_last = new DateBox(this);
    m_last->setObjectName(lastName);
    m_caption = captionFor(QStringLiteral("Periodo de Lançamento"), m_first, this);
    auto* until = captionFor(QStringLiteral("a"), m_last, this);
    // Read aloud (and named in messages) by what each box holds.
    m_first->setAccessibleName(QStringLiteral("Periodo de Lançamento, primeiro dia"));
    m_last->setAccessibleName(QStringLiteral("Periodo de Lançamento, último dia"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_caption);
    row->addWidget(m_first);
    row->addWidget(until);
    row->addWidget(m_last);
    setFocusProxy(m_first);

    const QDate today = Session::now().date();
    m_to = today;
    // With 30 days, a today of 31 March opens on 1 March.
    m_from = today.addDays(-defaultDays);
    m_first->setDate(m_from);
    m_last->setDate(m_to);

    // Connected after the opening dates are set, so construction does not emit changed().
    connect(m_first, &DateBox::dateChanged, this, [this](const QDate& date) { take(m_first, date, m_from); });
    connect(m_last, &DateBox::dateChanged, this, [this](const QDate& date) { take(m_last, date, m_to); });
}

// kept refers to m_from or m_to, so it is both the date to fall back on and the place to store the
// new one.
void PeriodPicker::take(DateBox* box, const QDate& date, QDate& kept)
{
    if (!date.isValid()) {
        box->setDate(kept);
        Prompt::warning(QStringLiteral("Atenção"),
            QStringLiteral("Informe as duas datas do Periodo de Lançamento (campo \"%1\").")
                .arg(box->accessibleName()));
        return;
    }
    // Also absorbs a signal caused by putting the old date back.
    if (date == kept)
        return;
    kept = date;
    emit changed();
}

QDate PeriodPicker::from() const
{
    return m_from;
}

QDate PeriodPicker::to() const
{
    return m_to;
}

QVariantMap PeriodPicker::params() const
{
    return { { QStringLiteral("dt1"), m_from }, { QStringLiteral("dt2"), m_to } };
}

} // namespace lumaro
