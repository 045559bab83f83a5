/*
 * Places labels from left to right by hand and hides some when the row is too narrow. The placing
 * is done in relayout, which runs on a resize and on a layout request; addPanel and setDropOrder
 * do not call it themselves.
 */
#include "widgets/StatusPanelRow.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>

#include <utility>

namespace lumaro {

StatusPanelRow::StatusPanelRow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pstatusPanels"));
    // The row never widens the window: it leaves panels out instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QLabel* StatusPanelRow::addPanel(const QString& text)
{
    auto* panel = new QLabel(text, this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setContentsMargins(4, 0, 4, 0);
    m_panels.push_back(panel);
    return panel;
}

QSize StatusPanelRow::sizeHint() const
{
    int width = 0;
    for (const QLabel* panel : m_panels)
        width += panel->sizeHint().width() + kGap;
    // One gap too many was added: widths 40 and 60 give 43 + 63 - 3 = 103. With no panels, qMax
    // turns -3 into 0.
    return { qMax(0, width - kGap), rowHeight() };
}

bool StatusPanelRow::event(QEvent* event)
{
    // A panel's text changed (the user, the clock): place them again.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void StatusPanelRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

int StatusPanelRow::rowHeight() const
{
    int height = 0;
    for (const QLabel* panel : m_panels)
        height = qMax(height, panel->sizeHint().height());
    return height;
}

void StatusPanelRow::relayout()
{
    const int count = int(m_panels.size());
    // Each pass starts with all panels shown, so a dropped one returns once there is room.
    std::vector<bool> shown(size_t(count), true);
    auto needed = [&] {
        int total = 0;
        for (int i = 0; i < count; ++i) {
            if (shown[size_t(i)])
                total += m_panels[size_t(i)]->sizeHint().width() + kGap;
        }
        return total - kGap;
    };
    // In 200 pixels, panels of 80, 90 and 60 need 236; dropping the last leaves 173. Entries must
    // be valid indexes into m_panels.
    for (const int drop : m_dropOrder) {
        if (needed() <= width())
            break;
        shown[size_t(drop)] = false;
    }
    int x = 0;
    int last = -1;
    for (int i = 0; i < count; ++i) {
        QLabel* panel = m_panels[size_t(i)];
        // Set only on a difference, since showing or hiding a panel can post another layout
        // request to this row.
        if (panel->isVisibleTo(this) != shown[size_t(i)])
            panel->setVisible(shown[size_t(i)]);
        if (!shown[size_t(i)])
            continue;
        panel->setGeometry(x, 0, panel->sizeHint().width(), height());
        x += panel->width() + kGap;
        last = i;
    }
    if (last >= 0) {
        QLabel* panel = m_panels[size_t(last)];
        panel->resize(qMax(panel->width(), width() - panel->x()), height());
    }
}

} // namespace lumaro
