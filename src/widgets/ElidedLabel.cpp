#include "widgets/ElidedLabel.h"

#include <QFontMetrics>

namespace lumaro {

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_text = text;
    setToolTip(text);
    setAccessibleName(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return { 0, QLabel::minimumSizeHint().height() };
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    // Before it is laid out the label has no width yet: it shows the whole text until then.
    const int room = contentsRect().width();
    setText(room > 0 && isVisible() ? fontMetrics().elidedText(m_text, Qt::ElideRight, room) : m_text);
}

} // namespace lumaro
