#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumaro {

// Every message box, question, input box and file dialog of the program goes through here.
// The program installs the widget implementation; tests install a scripted one.
class Prompt
{
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Button { None = 0, Ok = 1, Cancel = 2, Yes = 4, No = 8 };
    Q_DECLARE_FLAGS(Buttons, Button)
    enum class Kind { Message, Input, OpenFile, SaveFile, OpenFiles };

    struct Request
    {
        Kind kind = Kind::Message;
        QString title;
        QString text;
        Icon icon = Icon::None;
        Buttons buttons = Button::Ok;
        Button defaultButton = Button::Ok;
        QString value;  // input boxes: initial text; file dialogs: initial folder or file
        QString filter; // file dialogs: name filter ("Arquivos XML (*.xml)")
    };
    struct Answer
    {
        Button button = Button::Ok;
        QString text; // input boxes: the text; file dialogs: the chosen path (empty: cancelled);
                      // OpenFiles: the chosen paths, one per line, or the folder whose
                      // files were all chosen
    };

    virtual ~Prompt() = default;
    virtual Answer show(const Request& request) = 0;

    static Prompt& instance();
    // Installs an implementation (not owned); returns the previous one.
    static Prompt* install(Prompt* prompt);

    // Shorthands used by the windows.
    static Button message(const QString& title, const QString& text, Icon icon, Buttons buttons = Button::Ok,
                          Button defaultButton = Button::Ok);
    static void information(const QString& title, const QString& text);
    static void warning(const QString& title, const QString& text);
    static void error(const QString& title, const QString& text);
    // Yes/No question; true for Yes.
    static bool question(const QString& title, const QString& text, bool defaultYes = true);
    static std::optional<QString> input(const QString& title, const QString& label, const QString& value = {});
    // Empty when the user cancelled.
    static QString openFile(const QString& title, const QString& folder, const QString& filter);
    static QString saveFile(const QString& title, const QString& path, const QString& filter);
    // One or more existing files; empty when the user cancelled.
    static QStringList openFiles(const QString& title, const QString& folder, const QString& filter);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Prompt::Buttons)

} // namespace lumaro
