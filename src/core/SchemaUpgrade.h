#pragma once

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

// The version this program upgrades a database to (the number of its steps).
int currentSchemaVersion();

} // namespace lumaro
