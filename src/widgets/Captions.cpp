#include "widgets/Captions.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QWidget>

namespace lumaro {

QString captionText(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                plain += QLatin1Char('&');
            ++i;
            if (i < text.size() && text.at(i) != QLatin1Char('&'))
                plain += text.at(i);
            continue;
        }
        plain += text.at(i);
    }
    return plain;
}

void tieCaption(QLabel* label, QWidget* box)
{
    // A read-only value (a label) is read as what it shows; the caption says what it is. (A
    // label buddy would lend the value the caption as its name, and it takes no focus anyway.)
    if (qobject_cast<QLabel*>(box)) {
        box->setAccessibleDescription(captionText(label->text()));
        return;
    }
    label->setBuddy(box);
    box->setAccessibleName(captionText(label->text()));
}

QLabel* captionFor(const QString& text, QWidget* box, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    tieCaption(label, box);
    return label;
}

void holdWholeText(QLineEdit* box, const QString& widest)
{
    // The frame, the text margins, the line edit's own 2-pixel margin on each side and room for
    // the cursor after the last character.
    const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
    const QMargins margins = box->textMargins();
    const int needed = box->fontMetrics().horizontalAdvance(widest) + 2 * frame + margins.left() + margins.right()
        + 2 * 2 + 4;
    box->setMinimumWidth(std::max(box->minimumWidth(), needed));
}

} // namespace lumaro
