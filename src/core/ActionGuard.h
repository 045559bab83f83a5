#pragma once

#include <QString>
#include <functional>

namespace lumaro {

// Title of the general error box.
QString errorBoxTitle();

// Shows an error the way every failed action does: the general error box with the text.
void showError(const QString& text);

// Runs one user action (a button, a key, a menu command, a focus-leave check).
// Whatever it throws is shown in the general error box and ends the action; nothing
// crosses the event loop. Returns true when the action ran to its end.
bool guarded(const std::function<void()>& action);

} // namespace lumaro
