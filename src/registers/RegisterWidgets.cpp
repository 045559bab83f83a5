#include "registers/RegisterWidgets.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace lumaro {

QLabel* keyLabel(QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(palette);
    label->setMinimumWidth(80);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QGroupBox* yesNoGroup(QWidget* parent, const QString& title, const QString& objectName, QButtonGroup** buttons)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(objectName);
    auto* layout = new QHBoxLayout(box);
    auto* group = new QButtonGroup(box);
    auto* yes = new QRadioButton(QStringLiteral("Sim"), box);
    auto* no = new QRadioButton(QStringLiteral("Não"), box);
    yes->setObjectName(objectName + QStringLiteral("Sim"));
    no->setObjectName(objectName + QStringLiteral("Nao"));
    group->addButton(yes, 0);
    group->addButton(no, 1);
    layout->addWidget(yes);
    layout->addWidget(no);
    *buttons = group;
    return box;
}

} // namespace lumaro
