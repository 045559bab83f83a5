#pragma once

#include <QDate>
#include <QVariantMap>
#include <QWidget>

class QLabel;

namespace lumaro {

class DateBox;

// The launch period of a finance list: the caption "Periodo de Lançamento" with the first and the
// last day, both included. It opens on today minus 30 days to today (the program's clock). A date
// taken by either box (typed or picked) says changed(); a box left empty takes its date back,
// since a list always has both ends of its period.
class PeriodPicker : public QWidget
{
    Q_OBJECT
public:
    // The boxes get the object names given (for instance "dtpInicial", "dtpFinal").
    PeriodPicker(const QString& firstName, const QString& lastName, QWidget* parent = nullptr);

    DateBox* firstBox() const { return m_first; }
    DateBox* lastBox() const { return m_last; }
    QDate from() const;
    QDate to() const;
    // The list statements' parameters: dt1 the first day, dt2 the last.
    QVariantMap params() const;

    static constexpr int defaultDays = 30;

signals:
    void changed();

private:
    void take(DateBox* box, const QDate& date, QDate& kept);

    QLabel* m_caption = nullptr;
    DateBox* m_first = nullptr;
    DateBox* m_last = nullptr;
    QDate m_from;
    QDate m_to;
};

} // namespace lumaro
