#pragma once

#include <QString>
#include <QVariant>
#include <functional>

namespace lumaro {

class Connection;

// What the supplier register writes beside its record, and the rules that keep a supplier while
// other rows name it.
namespace suppliers {

inline const QString kHasPayables
    = QStringLiteral("Não posso excluir esse fornecedor pelo fato de existirem contas a pagar no código dele.");
inline const QString kHasEntries = QStringLiteral(
    "Não posso excluir esse fornecedor pelo fato de existirem notas fiscais de entrada no código dele.");

enum class Removal {
    Removed,
    HasPayables, // titles (payables, instalments, commissions) name it
    HasEntries,  // purchase entries name it
    Gone,        // no longer there: another terminal removed it
};
// Removes a supplier that no title and no purchase entry names, in one transaction. The supplier's
// row is locked first and the references are read as committed, so a title or an entry being
// written for it at another terminal (which holds the row, see hold()) is waited for and seen.
Removal remove(Connection& connection, const QVariant& code);

// Keeps the supplier from being removed until the caller's transaction ends, for a row about to
// name it. Throws when the supplier does not exist (removed by another terminal meanwhile). A
// null or zero code names no supplier: nothing to hold.
void hold(Connection& connection, const QVariant& code);

// A supplier made a customer too ("Copiar para Clientes"): the values of its record as the
// register holds them (cadfornec's column names). Returns false, writing nothing, when a
// customer with its CNPJ (or, for a person, its CPF) exists already.
bool copyToCustomers(Connection& connection, const std::function<QString(const char*)>& text,
                     const QVariant& municipality);

} // namespace suppliers
} // namespace lumaro
