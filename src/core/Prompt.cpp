/*
 * Turns each kind of box into a Request, passes it to the installed implementation's show() and
 * reduces the Answer to what the caller needs. An implementation must be installed before the
 * first call and stay alive while it is in place, since only a plain pointer to it is kept.
 */
#include "core/Prompt.h"

#include <QtGlobal>

namespace lumaro {

namespace {
    Prompt* g_prompt = nullptr;
}

Prompt& Prompt::instance()
{
    // qFatal ends the process, so the dereference below never meets null.
    if (!g_prompt)
        qFatal("Prompt: no implementation installed");
    return *g_prompt;
}

Prompt* Prompt::install(Prompt* prompt)
{
    // Returned so that a temporary replacement can put the earlier one back.
    Prompt* previous = g_prompt;
    g_prompt = prompt;
    return previous;
}

Prompt::Button Prompt::message(const QString& title, const QString& text, Icon icon, Buttons buttons,
                               Button defaultButton)
{
    Request r;
    r.title = title;
    r.text = text;
    r.icon = icon;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    return instance().show(r).button;
}

void Prompt::information(const QString& title, const QString& text)
{
    message(title, text, Icon::Information);
}

void Prompt::warning(const QString& title, const QString& text)
{
    message(title, text, Icon::Warning);
}

void Prompt::error(const QString& title, const QString& text)
{
    message(title, text, Icon::Error);
}

bool Prompt::question(const QString& title, const QString& text, bool defaultYes)
{
    // Any answer but Yes counts as No, also a box closed without a choice.
    return message(title, text, Icon::Question, Buttons(Button::Yes) | Button::No,
                   defaultYes ? Button::Yes : Button::No)
        == Button::Yes;
}

std::optional<QString> Prompt::input(const QString& title, const QString& label, const QString& value)
{
    Request r;
    r.kind = Kind::Input;
    r.title = title;
    r.text = label;
    r.value = value;
    r.buttons = Buttons(Button::Ok) | Button::Cancel;
    const Answer a = instance().show(r);
    // Cancelling gives nullopt, which keeps it apart from an empty text confirmed with OK.
    if (a.button != Button::Ok)
        return std::nullopt;
    return a.text;
}

QString Prompt::openFile(const QString& title, const QString& folder, const QString& filter)
{
    Request r;
    r.kind = Kind::OpenFile;
    r.title = title;
    r.value = folder;
    r.filter = filter;
    const Answer a = instance().show(r);
    // The button decides: a path that comes with any other answer is dropped.
    return a.button == Button::Ok ? a.text : QString();
}

QStringList Prompt::openFiles(const QString& title, const QString& folder, const QString& filter)
{
    Request r;
    r.kind = Kind::OpenFiles;
    r.title = title;
    r.value = folder;
    r.filter = filter;
    const Answer a = instance().show(r);
    if (a.button != Button::Ok)
        return {};
    // One path per line: "a.xml\nb.xml" gives two entries and a trailing line break adds none.
    // When a whole folder was chosen, the single entry is that folder, which the caller must
    // expand.
    return a.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString Prompt::saveFile(const QString& title, const QString& path, const QString& filter)
{
    Request r;
    r.kind = Kind::SaveFile;
    r.title = title;
    r.value = path;
    r.filter = filter;
    const Answer a = instance().show(r);
    return a.button == Button::Ok ? a.text : QString();
}

} // namespace lumaro
