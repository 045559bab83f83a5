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

// Profile 1 holds every right: each one-letter column of its rows (cadperfil, cadperfil2) is 'S'.
void grantAllRightsToProfile1(Connection& db);
// A user without a branch of its own works for branch 1.
void giveFirstBranch(Connection& db, const QString& userCode);
// A company row without a CNPJ gets the empty one ("00.000.000/0000-00").
void fillMissingCompanyCnpj(Connection& db);

} // namespace userlogin
} // namespace lumaro
