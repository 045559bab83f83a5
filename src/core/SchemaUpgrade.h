#pragma once

namespace lumaro {

class Connection;

// Brings the order table up to the columns the order window expects. Runs on every
// connect; each statement is attempted and its failure (column already there) ignored.
// Changes of data are made once per database: each is recorded in the table `upgradesteps`
// (created here) in the transaction that makes it, and skipped once recorded.
void runSchemaUpgrade(Connection& connection) noexcept;

// The search index of supplier and customer names (the tables cadfornec_busca and
// cadcliente_busca, kept by triggers of cadfornec and cadcliente; see parties/NameSearch.h):
// creates the tables and triggers, where missing, and indexes every row already there, a few
// thousand rows a transaction. Runs again without harm. Throws when the server refuses it.
void installSearchIndex(Connection& connection);

} // namespace lumaro
