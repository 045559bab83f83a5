/*
 * Turns a Prompt request into a modal Qt box and its result into an Answer, a button plus, for
 * inputs and files, a text. WidgetPrompt::show remembers the focused widget, picks the box by the
 * request's kind and blocks until it closes. Messages get buttons built from the request's flags;
 * the file kinds share one dialog, whose start is worked out by startPath. Cancelling an input or
 * file box gives Cancel with an empty text, so callers test the button first.
 */
#include "widgets/WidgetPrompt.h"

#include "widgets/FocusBack.h"

#include "core/Settings.h"

#include <QApplication>
#include <QScopeGuard>
#include <QPointer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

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

    // Records each button it adds in made, so that the clicked pointer can be turned back into a
    // Prompt::Button after exec(). A default button counts only if it is also among the requested
    // buttons.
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
        QList<QPair<QAbstractButton*, Prompt::Button>> made;
        for (const Choice& c : choices) {
            if (!r.buttons.testFlag(c.button))
                continue;
            QPushButton* b = box.addButton(QString::fromUtf8(c.text), c.role);
            made.append({b, c.button});
            if (c.button == r.defaultButton)
                box.setDefaultButton(b);
        }
        // A request with none of the four flags still gets an OK button, so the box can be
        // answered.
        if (made.isEmpty())
            made.append({box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole), Prompt::Button::Ok});
        // Esc answers No, Cancel or the only button, as the classic boxes do.
        for (const auto& m : made) {
            // The last match wins, and made follows the order of choices: with Yes, No and Cancel,
            // Esc is first tied to No and then to Cancel.
            if (m.second == Prompt::Button::Cancel || m.second == Prompt::Button::No || made.size() == 1)
                box.setEscapeButton(m.first);
        }
        box.exec();
        for (const auto& m : made) {
            if (box.clickedButton() == m.first)
                return {m.second, {}};
        }
        // Reached only when no button in made was the one clicked; the answer is then a negative
        // one.
        return {r.buttons.testFlag(Prompt::Button::No) ? Prompt::Button::No : Prompt::Button::Cancel, {}};
    }

    Prompt::Answer showFileDialog(const Prompt::Request& r)
    {
        const bool save = r.kind == Prompt::Kind::SaveFile;
        const QFileInfo start(WidgetPrompt::startPath(r.value));
        // A path that is not an existing folder counts as a file name: "notas/nf.xml" opens the
        // folder notas with nf.xml selected, but a missing folder "notas" opens its parent with
        // "notas" selected.
        const bool isFolder = r.value.isEmpty() || start.isDir();
        QFileDialog dialog(QApplication::activeWindow(), r.title, QString(), r.filter);
        dialog.setObjectName(QStringLiteral("promptFileDialog"));
#ifndef Q_OS_WIN
        // Qt's dialog speaks Portuguese through its translations, whatever the desktop's language.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save                                  ? QFileDialog::AnyFile
                : r.kind == Prompt::Kind::OpenFiles ? QFileDialog::ExistingFiles
                                                    : QFileDialog::ExistingFile);
        // Set after construction: the dialog would otherwise reopen the last folder it visited.
        dialog.setDirectory(isFolder ? start.absoluteFilePath() : start.absolutePath());
        if (!isFolder)
            dialog.selectFile(start.fileName());
        // Room for the Portuguese type names and dates ("Documento PDF", "05/12/2023 14:30").
        if (auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
            for (const int column : { 2, 3 })
                files->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
        // Several files, or every file of the folder on show: the folder itself is the answer.
        constexpr int kWholeFolder = 2;
        if (r.kind == Prompt::Kind::OpenFiles) {
            // Without a grid layout to extend, as with a native dialog, the button is left out.
            if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
                auto* folder = new QPushButton(QStringLiteral("Todos os arquivos da pasta"), &dialog);
                folder->setObjectName(QStringLiteral("wholeFolder"));
                folder->setToolTip(QStringLiteral("Escolhe todos os arquivos desta pasta de uma vez"));
                // Keeps Enter in the dialog from pressing this button.
                folder->setAutoDefault(false);
                grid->addWidget(folder, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignLeft);
                // QFileDialog narrows done() to protected, so the call goes through QDialog. The
                // code 2 differs from Rejected (0) and Accepted (1).
                QObject::connect(folder, &QPushButton::clicked, &dialog, [&dialog] { static_cast<QDialog&>(dialog).done(kWholeFolder); });
            }
        }
        dialog.resize(dialog.size().expandedTo(QSize(820, 460)));
        const int result = dialog.exec();
        // Must come before the Accepted test, which would treat the code 2 as a cancel.
        if (result == kWholeFolder)
            return {Prompt::Button::Ok, dialog.directory().absolutePath()};
        if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {Prompt::Button::Cancel, {}};
        // One path per line: two chosen files give "a.xml\nb.xml" with their full paths. A single
        // line may also be the whole folder, so the caller has to check which it got.
        if (r.kind == Prompt::Kind::OpenFiles)
            return {Prompt::Button::Ok, dialog.selectedFiles().join(QLatin1Char('\n'))};
        return {Prompt::Button::Ok, dialog.selectedFiles().constFirst()};
    }

} // namespace

QString WidgetPrompt::startPath(const QString& requested)
{
    const QString work = QDir::cleanPath(QDir(Settings::workFolder()).absolutePath());
    // Runs before any return, so the work folder is created even when the request is absolute; an
    // existing folder is left as it is.
    QDir().mkpath(work);
    if (requested.isEmpty())
        return work;
    if (QDir::isAbsolutePath(requested))
        return QDir::cleanPath(requested);
    return QDir::cleanPath(QDir(work).filePath(requested));
}

Prompt::Answer WidgetPrompt::show(const Request& r)
{
    // Once the box is answered the keys go back to where they were.
    const QPointer<QWidget> before = QApplication::focusWidget();
    // Runs on every return, after the box is destroyed. The QPointer turns null if the widget was
    // deleted while the box was open, so no dangling pointer is passed.
    const auto back = qScopeGuard([&before] { giveKeysBack(before.data()); });
    switch (r.kind) {
    case Kind::Message:
        return showMessage(r);
    case Kind::Input: {
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setObjectName(QStringLiteral("promptInputDialog"));
        dialog.setWindowTitle(r.title);
        dialog.setLabelText(r.text);
        dialog.setTextValue(r.value);
        dialog.setOkButtonText(QStringLiteral("OK"));
        dialog.setCancelButtonText(QStringLiteral("Cancelar"));
        if (dialog.exec() != QDialog::Accepted)
            return {Button::Cancel, {}};
        // An empty text accepted with OK stays distinct from a cancel, because only the button
        // differs.
        return {Button::Ok, dialog.textValue()};
    }
    case Kind::OpenFile:
    case Kind::OpenFiles:
    case Kind::SaveFile:
        return showFileDialog(r);
    }
    return {Button::Cancel, {}};
}

} // namespace lumaro
