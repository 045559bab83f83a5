#pragma once

#include <QLabel>

namespace lumaro {

// A label for a name that may be longer than its room: it shows as much as fits, ending in "…",
// and the whole text as its tooltip and as what a screen reader reads.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_text; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_text;
};

} // namespace lumaro
