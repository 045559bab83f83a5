/*
 * Answers a prompt request with Qt's modal dialogs, placed over the active window. A message
 * request becomes a box with the buttons asked for, while input and file requests use Qt's
 * ready-made dialogs and return the text or path beside Ok or Cancel. Each call blocks until the
 * user has answered.
 */
#include "shell/WidgetPrompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace lumaro {

namespace {

    QMessageBox::Icon toIcon(Prompt::Icon icon)
    {
        switch (icon) {
        case Prompt::Icon::Information:
            return QMessageBox::Information;
        case Prompt::Icon::Warning:
            return QMessageBox::Warning;
        case Prompt::Icon::Error:
            return QMessageBox::Critical;
        case Prompt::Icon::Question:
            return QMessageBox::Question;
        case Prompt::Icon::None:
            break;
        }
        return QMessageBox::NoIcon;
    }

    Prompt::Answer showMessage(const Prompt::Request& r)
    {
        QMessageBox box(toIcon(r.icon), r.title, r.text, QMessageBox::NoButton, QApplication::activeWindow());
        struct Choice
        {
            Prompt::Button button;
            const char* text;
            QMessageBox::ButtonRole role;
        };
        const Choice choices[] = {
            {Prompt::Button::Yes, "&Sim", QMessageBox::YesRole},
            {Prompt::Button::No, "&Não", QMessageBox::NoRole},
            {Prompt::Button::Ok, "OK", QMessageBox::AcceptRole},
            {Prompt::Button::Cancel, "Cancelar", QMessageBox::RejectRole},
        };
        // Pairs each button with its answer, since after exec the box names the clicked one only
        // by pointer.
        QList<QPair<QAbstractButton*, Prompt::Button>> made;
        for (const Choice& c : choices) {
            if (!r.buttons.testFlag(c.button))
                continue;
            QPushButton* b = box.addButton(QString::fromUtf8(c.text), c.role);
            made.append({b, c.button});
            if (c.button == r.defaultButton)
                box.setDefaultButton(b);
        }
        // A request that names none of the four buttons still gets an OK, so the box can be
        // answered.
        if (made.isEmpty())
            made.append({box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole), Prompt::Button::Ok});
        // Esc answers No, Cancel or the only button, as the classic boxes do.
        for (const auto& m : made) {
            // The last match wins: with Yes, No and Cancel, No is set first and Cancel then
            // replaces it, following the order of choices.
            if (m.second == Prompt::Button::Cancel || m.second == Prompt::Button::No || made.size() == 1)
                box.setEscapeButton(m.first);
        }
        box.exec();
        for (const auto& m : made) {
            if (box.clickedButton() == m.first)
                return {m.second, {}};
        }
        // Reached when no listed button was clicked: answers No where it was offered, otherwise
        // Cancel, even if the box had no such button.
        return {r.buttons.testFlag(Prompt::Button::No) ? Prompt::Button::No : Prompt::Button::Cancel, {}};
    }

} // namespace

Prompt::Answer WidgetPrompt::show(const Request& r)
{
    switch (r.kind) {
    case Kind::Message:
        return showMessage(r);
    case Kind::Input: {
        bool ok = false;
        const QString text
            = QInputDialog::getText(QApplication::activeWindow(), r.title, r.text, QLineEdit::Normal, r.value, &ok);
        // ok tells an accepted empty text from a cancelled box, which the text alone cannot.
        return {ok ? Button::Ok : Button::Cancel, text};
    }
    case Kind::OpenFile: {
        const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), r.title, r.value, r.filter);
        // The dialog returns an empty path when cancelled, so the path itself decides the answer.
        return {path.isEmpty() ? Button::Cancel : Button::Ok, path};
    }
    case Kind::SaveFile: {
        const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), r.title, r.value, r.filter);
        return {path.isEmpty() ? Button::Cancel : Button::Ok, path};
    }
    }
    return {Button::Cancel, {}};
}

} // namespace lumaro
