/*
 * Supplies the pieces register windows share: the six-button bar, the wiring of buttons and keys
 * to one set of actions, a required-field check and two small widget builders. A click and its
 * function key end in the same std::function, run through guarded(), so both behave alike.
 */
#include "registers/RegisterWidgets.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "core/ActionGuard.h"
#include "data/Dataset.h"
#include "widgets/Icons.h"

namespace lumaro {

RegisterButtons registerButtonBar(QWidget* panel)
{
    // Installs itself as the panel's layout, so the panel must not have one already.
    auto* bar = new QHBoxLayout(panel);
    bar->setContentsMargins(4, 3, 4, 3);
    bar->setSpacing(4);
    auto makeButton = [panel](const char* name, const QString& text, int icon) {
        return barButton(panel, text, name, icon);
    };
    RegisterButtons buttons;
    buttons.novo = makeButton("btnNovo", QStringLiteral("Novo [F1]"), 0);
    buttons.editar = makeButton("btnEditar", QStringLiteral("Editar [F2]"), 1);
    buttons.salvar = makeButton("btnSalvar", QStringLiteral("Salvar [F5]"), 2);
    buttons.cancelar = makeButton("btnCancelar", QStringLiteral("Cancelar [F6]"), 3);
    buttons.excluir = makeButton("btnExcluir", QStringLiteral("Excluir [F8]"), 4);
    buttons.sair = makeButton("btnSair", QStringLiteral("Sair [ESC]"), 6);
    buttons.sair->setToolTip(QStringLiteral("SAIR [ESC]"));
    for (QPushButton* b : {buttons.novo, buttons.editar, buttons.salvar, buttons.cancelar, buttons.excluir})
        bar->addWidget(b);
    // The stretch takes the spare width, which keeps the five record buttons at the left and
    // pushes the exit button to the right edge.
    bar->addStretch(1);
    bar->addWidget(buttons.sair);
    return buttons;
}

// Each lambda holds its own copy of the action, so the caller may pass a temporary, as
// RegisterForm does. The connections end when the context object is destroyed, so no click reaches
// an action after that.
void connectRegisterButtons(const RegisterButtons& buttons, QObject* context, const RegisterActions& actions)
{
    const QList<QPair<QPushButton*, std::function<void()>>> pairs{
        {buttons.novo, actions.novo},         {buttons.editar, actions.editar},
        {buttons.salvar, actions.salvar},     {buttons.cancelar, actions.cancelar},
        {buttons.excluir, actions.excluir},   {buttons.sair, actions.sair}};
    for (const auto& [button, action] : pairs)
        QObject::connect(button, &QPushButton::clicked, context, [action] { guarded(action); });
}

// Returns true when the key is one of the six, whatever the action then did, and false for other
// keys, which run nothing. The mode is not checked here.
bool runRegisterKey(int key, const RegisterActions& actions)
{
    std::function<void()> action;
    switch (key) {
    case Qt::Key_Escape:
        action = actions.sair;
        break;
    case Qt::Key_F1:
        action = actions.novo;
        break;
    case Qt::Key_F2:
        action = actions.editar;
        break;
    case Qt::Key_F5:
        action = actions.salvar;
        break;
    case Qt::Key_F6:
        action = actions.cancelar;
        break;
    case Qt::Key_F8:
        action = actions.excluir;
        break;
    default:
        return false;
    }
    guarded(action);
    return true;
}

// Text made only of spaces counts as empty. The box gets the focus before the throw, and its
// accessible name goes into the message: with "Nome" the user reads 'Preencha o campo "Nome" antes
// de salvar.', so the box needs that name set. Thrown from checkRecord(), the error stops
// actionSave() before post().
void requireFilled(const Dataset& record, const QString& field, QWidget* box)
{
    if (!record.asString(field).trimmed().isEmpty())
        return;
    box->setFocus(Qt::OtherFocusReason);
    throw Error(QStringLiteral("Preencha o campo \"%1\" antes de salvar.").arg(box->accessibleName()));
}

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
    // Keeps the label's place in the layout while it has no text.
    label->setMinimumWidth(80);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The ids are 0 for "Sim" and 1 for "Não", so an id must not be read as a boolean. Neither button
// starts checked, and checkedId() gives -1 until one is. The group belongs to the box and is
// deleted with it; the buttons argument must point to a variable, as it is written without a test.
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
