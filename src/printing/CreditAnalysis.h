#pragma once

#include "parties/SupplierCredit.h"

#include <QString>
#include <functional>

namespace lumaro {

class TextReport;

// The printed credit analysis of a supplier, from the figures of parties/SupplierCredit.h.
namespace credit {

    inline const QString kTitle = QStringLiteral("Análise de Crédito do Fornecedor");
    inline const QString kOnlyOpenQuestion = QStringLiteral("Imprimir somente os títulos em aberto?");

    // The printed analysis (66 lines, 6 lpi, accents removed). `onlyOpen` is asked after the open
    // titles are laid out; true leaves the paid ones out (the summary stays whole).
    void print(TextReport& report, const History& history, const std::function<bool()>& onlyOpen);

} // namespace credit
} // namespace lumaro
