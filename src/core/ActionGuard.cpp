/*
 * Catches whatever a user action throws, shows its text in the shared error box and hands the
 * caller false instead.
 */
#include "core/ActionGuard.h"

#include "core/Prompt.h"
#include "data/Errors.h"

#include <exception>

namespace lumaro {

QString errorBoxTitle()
{
    return QStringLiteral("LUMARO - MAGAZINE");
}

void showError(const QString& text)
{
    Prompt::error(errorBoxTitle(), text);
}

bool guarded(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const Error& e) {
        showError(e.message());
    } catch (const std::exception& e) {
        // The bytes of what() are read as UTF-8.
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        showError(QStringLiteral("Erro inesperado."));
    }
    return false;
}

} // namespace lumaro
