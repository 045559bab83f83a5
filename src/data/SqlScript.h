#pragma once

#include <QStringList>

namespace lumaro {

// Splits a script of SQL statements on the semicolons that end them; semicolons inside
// quotes, back-quoted names and comments do not split. Comments are dropped.
QStringList splitSqlScript(const QString& script);

} // namespace lumaro
