#pragma once

#include <QString>

#include <functional>

namespace lumaro {

class Connection;

// Brings the database up to the structure and data this program expects. Runs on every
// connect, where it costs one read: the version recorded in `schemaversion`. Only a database
// of an older version (or of before the version was kept: no such table) is upgraded: each
// step not made yet is made once and recorded by its name in `upgradesteps`, and the version
// is recorded when every step is there. A step that fails is left unrecorded and tried again
// at the next connection; the program goes on meanwhile.
//
// Two terminals starting at once: on a single server the second waits for the first's upgrade
// (a named server lock) and then finds the version current. A cluster has no such lock: there
// a change of data is recorded in the transaction that makes it, so that only one terminal
// makes it (the name is the key), and a change of structure is written so that making it
// again changes nothing.
void runSchemaUpgrade(Connection& connection) noexcept;

// Told, now and then, how far a long step of an upgrade has gone (the rows of a large table
// being indexed): what is being done and the part done, 0 to 100; 100 once it is over. The
// program shows it in a progress window, the command line writes it. None by default.
using UpgradeProgress = std::function<void(const QString& what, int percent)>;
void setUpgradeProgress(UpgradeProgress progress);

// The version this program upgrades a database to (the number of its steps).
int currentSchemaVersion();

// The search index of supplier and customer names (the tables cadfornec_busca and
// cadcliente_busca, kept by triggers of cadfornec and cadcliente; see parties/NameSearch.h):
// creates the tables and triggers, where missing, and indexes every row already there, a few
// thousand rows a transaction. Runs again without harm. Throws when the server refuses it.
void installSearchIndex(Connection& connection);

} // namespace lumaro
