#pragma once

#include "data/Dataset.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace lumaro {

class Connection;

// Searches for a text anywhere in a supplier's or a customer's name (or in its CNPJ or CPF),
// quick over years of registers.
//
// The server keeps a search index of every name: the tables cadfornec_busca and cadcliente_busca
// hold, for each position of the text, the next `kPieceLength` characters (the "trecho"), by field
// ("campo") and code, written by the tables' own triggers on every insert, change and removal
// (so every writer keeps it right: the windows, the import, the command line, another program;
// on a Galera cluster the rows written by a trigger travel with the row that fired it). A text
// found inside a name begins one of its pieces, so `trecho like 'TEXT%'` finds every supplier
// whose name holds it (the piece compared in the columns' collation: case and accents as the
// name itself is compared).
//
// How a search reads, chosen at each keystroke by counting (at most `indexedMost`) the pieces
// that begin with the text:
//   - where the list is in the order of a name searched (the company name, the customer's name
//     or trade name), the names that begin with the text are read from the name's own index, in
//     order, a window at a time, whether they are many (a common first word, "DISTRIB", whose
//     names may all sort late) or none; so only the pieces found further on count (the index
//     keeps a field's first piece apart): few, and their rows are read and sorted beside them;
//   - few in all (a text found in few names, or in none): the rows of those codes alone, compared
//     with the text and sorted, a few thousand rows at most;
//   - many (a letter, a common word): the names in their order, from the order's index, compared
//     one after the other: at that many matches the first window fills after a few thousand names.
// A text longer than a piece is looked up by its first and its last `kPieceLength` characters (the
// rarer of the two) and compared whole on the row.
namespace search {

// A list's statement, read a window at a time after the last row (Dataset::setFetchWindow).
struct Statement
{
    QString sql;
    QVariantList params;
    QStringList orderColumns; // of its "order by", unique together
    // How many rows it lists, reading no more than the limit (its last value, added by
    // countAtMost), and its values before the limit; empty: counted over `sql` itself.
    QString countSql;
    QVariantList countParams;
    // Where the list is made of several statements (Dataset::setParts), each read in the order of
    // orderColumns; `sql` and `params` are then their union in that order, read whole.
    QList<Dataset::Part> parts;
};

// Characters of a name kept from each position (the triggers' substring length).
constexpr int kPieceLength = 12;
// Pieces counted at most per keystroke to choose how the search reads (see above).
constexpr int kIndexedMost = 4000;

// Suppliers whose company name or trade name holds the text (LIKE metacharacters typed are
// literal), in name order: codfornec, fornecedor, fantasia.
Statement suppliersNamed(Connection& connection, const QString& text, int indexedMost = kIndexedMost);

// Customers whose chosen column holds the text; a CPF or CNPJ is compared without its punctuation
// (`text` is typed without it). Every column of cadcliente, in the order of the chosen column.
enum class CustomerColumn { Cliente, Fantasia, Cpf, Cnpj };
Statement customersContaining(
    Connection& connection, CustomerColumn column, const QString& text, int indexedMost = kIndexedMost);

// Suppliers whose CNPJ without punctuation matches `pattern` (a LIKE pattern that begins with
// the typed characters: "12A_________%"); `typedPrefix` is the literal beginning of the pattern
// (the characters before its first wildcard). codfornec, cgc, fornecedor, fantasia in CNPJ order.
Statement suppliersByCnpj(
    Connection& connection, const QString& pattern, const QString& typedPrefix, int indexedMost = kIndexedMost);
// Whether a CNPJ pattern of suppliersByCnpj holds nothing typed after its first open position:
// then the suppliers it finds are those whose CNPJ begins with the typed prefix.
bool isPrefixPattern(const QString& pattern, const QString& typedPrefix);

// Opens the list on the statement, read `window` rows at a time after the last row read.
void open(Dataset& list, const Statement& statement, int window);

// How many rows the statement lists, counting no further than most + 1: a result above `most`
// says "more than most". Its count statement where it has one (read from an index alone), else
// the statement itself with a limit.
qint64 countAtMost(Connection& connection, const Statement& statement, qint64 most);

// The pieces of the search index looked up for a typed text: the text, or, when it is longer
// than a piece, its first and its last kPieceLength characters; trailing spaces dropped (fewer
// characters find the same names and more; the row's own comparison keeps them). Empty when
// nothing is left to look up.
QStringList lookupPieces(const QString& text);

} // namespace search
} // namespace lumaro
