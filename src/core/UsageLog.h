#pragma once

#include <QString>

namespace lumaro {

class Connection;

// The record of use (`cadusosis`): one row per window opened, with the window's routine name,
// the date and time, the company's CNPJ (its characters alone) and the window's component name.
// Nothing is written while the marker file "rotinas.txt" is in the work folder. The table (and
// its later column) is created when the row cannot be written for want of it; opening a window
// otherwise sends the row alone. A failure is harmless and leaves no trace.
void writeUsageLog(Connection& connection, const QString& routine, const QString& companyCnpj,
                   const QString& componentName) noexcept;

} // namespace lumaro
