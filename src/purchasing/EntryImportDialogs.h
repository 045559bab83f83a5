#pragma once

#include "purchases/NfeImport.h"

#include <QList>
#include <QStringList>

class QWidget;

namespace lumaro {

// What the goods entry asks and says around an import.

// A batch of NF-e files, each imported as its own saved entry, with a progress dialog whose
// "Cancelar" stops before the next file; returns what became of each file processed.
QList<nfeimport::FileOutcome> runBatchImport(QWidget* parent, const QStringList& paths, const nfeimport::Options& options,
                                             bool postStock);
// "Resumo da Importação": the counts, then one line per file (situation, entry, supplier, value or
// the reason); `chosen` files were asked for (those beyond the outcomes were not processed).
void showBatchSummary(QWidget* parent, const QList<nfeimport::FileOutcome>& outcomes, int chosen);

// "Percentual da Comissão?": asked again until it is a percentage; Cancel is no commission (0).
double askCommissionPercent();

// The issuer's cancellation events of a file: each registered cancellation of an entered invoice
// asks whether to cancel its entry, and each outcome is said.
void applyCancellationEvents(const QList<br::NfeEvent>& events);

} // namespace lumaro
