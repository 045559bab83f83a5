#pragma once

#include "data/Connection.h"

#include <QString>

class QWidget;

namespace lumaro::test {

// Where the test server listens (set by scripts/test through LUMARO_TEST_DB_*).
ConnectionSettings serverSettings(const QString& database = {});

// Drops and creates the database `lumaro_<name>` from db/schema.sql and points the
// program's main connection at it. Also gives this test process its own settings file
// and work folder, so nothing of the user's is read or written.
void useFreshDatabase(const QString& name);

// Runs every statement of a script file (relative paths are taken from the source tree).
void runScript(Connection& connection, const QString& path);

// Loads db/municipios.csv into u_nfe_municipios.
void loadMunicipalities(Connection& connection);

QString sourcePath(const QString& relative);

// What the server counted on the connection's session since it opened: statements that change
// the structure (create, alter, drop, rename), statements that write rows (insert, update,
// delete, replace), and every statement the client sent, this read of them included.
struct SessionStatements
{
    int structure = 0;
    int writes = 0;
    int all = 0;
};
SessionStatements sessionStatements(Connection& connection);

// Saves a picture of the window as <name>.png in $LUMARO_SCREENSHOTS, when that is set.
void saveScreenshot(QWidget& window, const QString& name);
QString testTempDir();

} // namespace lumaro::test
