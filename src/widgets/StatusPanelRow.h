#pragma once

#include <QWidget>

#include <vector>

class QLabel;

namespace lumaro {

// The status-bar panels side by side, each exactly as wide as its text, so that no text is
// ever cut; the last one also takes the room left over. When the window is too narrow for
// all of them, panels are left out in the order given (the last panel first, then the
// captions that only name the panel beside them) until the rest fit.
class StatusPanelRow : public QWidget
{
public:
    explicit StatusPanelRow(QWidget* parent);

    QLabel* addPanel(const QString& text);
    // Panels that may be left out, the first one first.
    void setDropOrder(std::vector<int> order) { m_dropOrder = std::move(order); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return { 0, rowHeight() }; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kGap = 3;

    int rowHeight() const;
    void relayout();

    std::vector<QLabel*> m_panels;
    std::vector<int> m_dropOrder;
};

} // namespace lumaro
