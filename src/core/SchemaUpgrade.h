#pragma once

namespace lumaro {

class Connection;

// Brings the order table up to the columns the order window expects. Runs on every
// connect; each statement is attempted and its failure (column already there) ignored.
// Changes of data are made once per database: each is recorded in the table `upgradesteps`
// (created here) in the transaction that makes it, and skipped once recorded.
void runSchemaUpgrade(Connection& connection) noexcept;

} // namespace lumaro
