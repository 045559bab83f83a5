#pragma once

#include <QStringList>
#include <optional>

namespace lumaro {

// Command-line administration for what no window does:
//   lumaro --add-user LOGIN --profile N     creates a login (password asked without echo)
//   lumaro --set-password LOGIN             changes a login's password
// Returns the process exit code, or nothing when the arguments hold no such command.
std::optional<int> runAdminCommand(const QStringList& arguments);

// Asks on stderr and reads a line from stdin without echo when stdin is a terminal.
QString readSecret(const QString& label);

// Stores a password the way the login compares it: lower case, AES_ENCRYPT with the
// password key of the settings. Throws DbError/Error.
void addUser(const QString& login, int profile, const QString& password);
void setPassword(const QString& login, const QString& password);

} // namespace lumaro
