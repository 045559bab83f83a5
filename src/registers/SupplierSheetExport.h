#pragma once

#include <QString>
#include <QVariantList>

class QProgressBar;

namespace lumaro {

// The supplier list as a spreadsheet ("Exportar"): asks where to save it (fornecedores.xlsx in
// the work folder), writes one row per supplier the list's statement reads now (CNPJ, CPF, name,
// trade name, address, number, bairro, city, state, CEP and the three phones, under their
// headings), showing its progress on the bar, and opens the sheet (else says where it is).
// Nothing happens when no file is chosen.
void exportSupplierSheet(const QString& listSql, const QVariantList& listParams, QProgressBar* progress);

} // namespace lumaro
