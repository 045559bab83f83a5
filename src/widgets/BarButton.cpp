#include "widgets/BarButton.h"

#include "widgets/Icons.h"

#include <QPushButton>
#include <algorithm>

namespace lumaro {

QPushButton* barButton(QWidget* parent, const QString& text, const char* name, int icon)
{
    auto* button = new QPushButton(templateIcon(icon), text, parent);
    button->setObjectName(QLatin1String(name));
    button->setFocusPolicy(Qt::NoFocus);
    fitCaption(button);
    return button;
}

void fitCaption(QPushButton* button)
{
    // At least the bar's usual width, and never narrower than its caption and icon.
    button->setMinimumWidth(std::max(105, button->sizeHint().width()));
}

} // namespace lumaro
