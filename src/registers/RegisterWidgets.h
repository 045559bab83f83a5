#pragma once

#include "widgets/BarButton.h"

#include <QString>
#include <functional>

class QObject;

class QButtonGroup;
class QPushButton;
class QGroupBox;
class QLabel;
class QWidget;

namespace lumaro {

class Dataset;

// The register's button bar in the window's top panel: "Novo [F1]" … "Excluir [F8]" from the
// left and "Sair [ESC]" at the right edge, with the template's icons.
struct RegisterButtons
{
    QPushButton* novo = nullptr;
    QPushButton* editar = nullptr;
    QPushButton* salvar = nullptr;
    QPushButton* cancelar = nullptr;
    QPushButton* excluir = nullptr;
    QPushButton* sair = nullptr;
};
RegisterButtons registerButtonBar(QWidget* panel);

// What a register runs for its six commands.
struct RegisterActions
{
    std::function<void()> novo, editar, salvar, cancelar, excluir, sair;
};
// The six commands of a register window that has actionNew() ... actionExit().
template<class Form> RegisterActions registerActions(Form* form)
{
    return { [form] { form->actionNew(); }, [form] { form->actionEdit(); }, [form] { form->actionSave(); },
        [form] { form->actionCancel(); }, [form] { form->actionDelete(); }, [form] { form->actionExit(); } };
}
// Each button runs its action (errors go to the error box).
void connectRegisterButtons(const RegisterButtons& buttons, QObject* context, const RegisterActions& actions);
// Esc, F1, F2, F5, F6 and F8 run their actions; false for any other key.
bool runRegisterKey(int key, const RegisterActions& actions);

// Refuses, before a save, a record whose field is empty: the message names the box by its
// caption (its accessible name) and the focus goes into the box.
void requireFilled(const Dataset& record, const QString& field, QWidget* box);

// A key shown on a detail tab: bold navy text that cannot be typed into.
QLabel* keyLabel(QWidget* parent, const QString& objectName);

// A "Sim"/"Não" radio group in two columns; button id 0 is "Sim" (S), 1 is "Não" (N).
QGroupBox* yesNoGroup(QWidget* parent, const QString& title, const QString& objectName, QButtonGroup** buttons);

} // namespace lumaro
