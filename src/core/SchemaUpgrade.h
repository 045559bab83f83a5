#pragma once

namespace lumaro {

class Connection;

// Brings the order table up to the columns the order window expects. Runs on every
// connect; each statement is attempted and its failure (column already there) ignored.
void runSchemaUpgrade(Connection& connection) noexcept;

} // namespace lumaro
