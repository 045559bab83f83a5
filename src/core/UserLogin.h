#pragma once

#include <QString>

namespace lumaro {

class Connection;
class Dataset;
struct LoginState;

// How a login is checked, the same for the login window and the command line.
namespace userlogin {

// Opens `query` on the user's row joined with its profile rows, when the login (upper case) and
// the password (lower case) match: the password encrypted with the password key of the settings,
// or a password still stored as plain text, which is then stored encrypted. False when no user
// matches.
bool find(Dataset& query, const QString& userName, const QString& password);

// The login state of the user `query` was opened on (find()).
void fill(const Dataset& query, const QString& userName, LoginState& state);

// Whether the user is blocked (status 'N').
bool blocked(const Dataset& query);

} // namespace userlogin
} // namespace lumaro
