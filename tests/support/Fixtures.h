#pragma once

#include "data/Connection.h"

#include <QByteArray>
#include <QString>

// Data several tests (and the benchmarks) build the same way.
namespace lumaro::test {

// Writes the server, database and login of `server` into this process's settings file, for
// the program run as another process (the command line, the administration commands).
void writeConnectionSettings(const ConnectionSettings& server);

// The access key of tests/purchasing/data/brdanfe_with_three_pages.xml (invoice 1).
inline const QString kThreeDupsKey = QStringLiteral("35150162013294000143550010000000011000000017");

// That sample as invoice `number`: its own number and access key.
QByteArray numberedInvoice(const QByteArray& sample, int number);

// The issuer's registered cancellation event (procEventoNFe, with its protocol) of the invoice
// with the access key.
QByteArray cancellationEvent(const QString& key);

// The commission titles of the commission report's tests (and its golden pages): five
// customers, suppliers 10 and 20, five entries and their titles, one without an entry, one
// instalment title, and 84 received commissions of June 2025 (a report of two pages).
void insertCommissionTitles(Connection& connection);

} // namespace lumaro::test
