#include "widgets/Captions.h"

#include <QLabel>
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

} // namespace lumaro
