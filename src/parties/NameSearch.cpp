#include "parties/NameSearch.h"

#include "data/Connection.h"
#include "data/LikePattern.h"

#include <algorithm>
#include <limits>

namespace lumaro::search {

namespace {

// One search. `ordered`: every row compared, in the list's order. `indexed`: the rows of the codes
// with a piece of the search index that begins with the text (the piece's pattern its first
// value, in `fields`), compared; `pieces` counts those pieces (the piece's pattern, then the limit).
// Where the list is in the order of a name the index also keeps (`beginning`: the rows whose name
// begins with the text, its pattern the one value), `innerIndexed` and `innerPieces` do the same
// over the pieces other than that name's first one: a text at the beginning of many names (a
// common first word) is found in few places after it, and the list is then made of those rows
// and of the names that begin with it, each read in order from an index of its own.
struct Query
{
    QString ordered;
    QString indexed;
    QString pieces;
    QString beginning;
    QString innerIndexed;
    QString innerPieces;
    int patterns = 1; // how many times the row's pattern is a value of `ordered` and `indexed`
    QStringList orderColumns;
};

qint64 countPieces(Connection& connection, const QString& sql, const QString& piecePattern, int indexedMost)
{
    return connection.scalar(sql, { piecePattern, indexedMost }).toLongLong();
}

Statement plan(Connection& connection, const Query& query, const QString& text, const QStringList& pieces,
    const QString& pattern, int indexedMost)
{
    QVariantList rowParams;
    for (int i = 0; i < query.patterns; ++i)
        rowParams << pattern;
    const Statement ordered { query.ordered, rowParams, query.orderColumns };
    if (pieces.isEmpty())
        return ordered;
    // Where the list's name has its own index: the names that begin with the text are read from
    // it, in order, a window at a time, so only the others count: few, and their rows are read
    // beside them (whether those that begin with it are many or none).
    if (!query.beginning.isEmpty()) {
        const QString first = LikePattern::beginningWith(pieces.first());
        if (countPieces(connection, query.innerPieces, first, indexedMost) < indexedMost) {
            Statement split;
            split.parts = { { query.innerIndexed, QVariantList { first } + rowParams },
                { query.beginning, { LikePattern::beginningWith(text) } } };
            QStringList selects;
            for (const Dataset::Part& part : split.parts) {
                selects << u'(' + part.sql + u')';
                split.params << part.params;
            }
            split.sql = QStringLiteral("select * from (") + selects.join(QStringLiteral(" union "))
                + QStringLiteral(") u order by u.") + query.orderColumns.join(QStringLiteral(", u."));
            split.orderColumns = query.orderColumns;
            return split;
        }
    }
    // The rarest piece; none under the limit: the names in their order.
    QString rarest;
    qint64 fewest = std::numeric_limits<qint64>::max();
    for (const QString& piece : pieces) {
        const QString piecePattern = LikePattern::beginningWith(piece);
        const qint64 found = countPieces(connection, query.pieces, piecePattern, indexedMost);
        if (found < fewest) {
            fewest = found;
            rarest = piecePattern;
        }
    }
    if (fewest < indexedMost)
        return { query.indexed, QVariantList { rarest } + rowParams, query.orderColumns };
    return ordered;
}

} // namespace

QStringList lookupPieces(const QString& text)
{
    auto trimmed = [](QString piece) {
        while (piece.endsWith(u' '))
            piece.chop(1);
        return piece;
    };
    QStringList pieces;
    for (const QString& piece : { text.left(kPieceLength), text.size() > kPieceLength ? text.right(kPieceLength) : QString() }) {
        const QString kept = trimmed(piece);
        if (!kept.isEmpty() && !pieces.contains(kept))
            pieces << kept;
    }
    return pieces;
}

Statement suppliersNamed(Connection& connection, const QString& text, int indexedMost)
{
    // Fields 1 (company name) and 2 (trade name), their first pieces 11 and 12; the list is in
    // company name order.
    static const QString kColumns = QStringLiteral("select f.codfornec, f.fornecedor, f.fantasia from cadfornec f ");
    static const QString kCompared = QStringLiteral(" where (f.fornecedor like ? or f.fantasia like ?)");
    // The codes first (a few thousand at most: counted before), then their rows; left to itself the
    // server may read every name in order instead, to spare the sorting.
    static const QString kCodes = QStringLiteral(
        "select straight_join f.codfornec, f.fornecedor, f.fantasia from (select distinct b.codfornec from cadfornec_busca b "
        "where b.trecho like ? and b.campo in (%1)) c join cadfornec f on f.codfornec = c.codfornec");
    static const QString kCount
        = QStringLiteral("select count(*) from (select 1 from cadfornec_busca where trecho like ? and campo in (%1) limit ?) found");
    static const QString kOrder = QStringLiteral(" order by f.fornecedor, f.fantasia, f.codfornec");
    static const Query query {
        kColumns + kCompared + kOrder,
        kCodes.arg(QStringLiteral("1, 2, 11, 12")) + kCompared + kOrder,
        kCount.arg(QStringLiteral("1, 2, 11, 12")),
        kColumns + QStringLiteral("where f.fornecedor like ?"),
        kCodes.arg(QStringLiteral("1, 2, 12")) + kCompared,
        kCount.arg(QStringLiteral("1, 2, 12")),
        2,
        { QStringLiteral("fornecedor"), QStringLiteral("fantasia"), QStringLiteral("codfornec") },
    };
    return plan(connection, query, text, lookupPieces(text), LikePattern::containing(text), indexedMost);
}

Statement customersContaining(Connection& connection, CustomerColumn column, const QString& text, int indexedMost)
{
    // The columns, their field number in the search index (the first piece's is 10 more), how
    // each is compared and whether the list's order is the column's own index: only these reach
    // the statement.
    struct Choice
    {
        const char* column;
        const char* compared;
        int field;
        bool named;
    };
    static const Choice kChoices[] = {
        { "cliente", "cliente", 1, true },
        { "fantasia", "fantasia", 2, true },
        { "cpf", "replace(replace(replace(cpf,'.',''),'/',''),'-','')", 3, false },
        { "cnpj", "replace(replace(replace(cnpj,'.',''),'/',''),'-','')", 4, false },
    };
    const Choice& choice = kChoices[int(column)];
    const QString name = QString::fromLatin1(choice.column);
    const QString compared = QString::fromLatin1(choice.compared);
    const QString field = QString::number(choice.field);
    const QString both = field + QStringLiteral(", ") + QString::number(choice.field + 10);
    // The codes first, then their rows (see suppliersNamed).
    const QString codes = QStringLiteral("select straight_join t.* from (select distinct b.codcli from cadcliente_busca b "
                                         "where b.trecho like ? and b.campo in (%1)) c join cadcliente t on t.codcli = c.codcli where ")
        + compared + QStringLiteral(" like ?");
    const QString count
        = QStringLiteral("select count(*) from (select 1 from cadcliente_busca where trecho like ? and campo in (%1) limit ?) found");
    Query query {
        // From the column's first value on: NULLs sort first and never match (a third of the
        // customers have no CNPJ, the others no CPF).
        QStringLiteral("select * from cadcliente where ") + name + QStringLiteral(" >= '' and ") + compared
            + QStringLiteral(" like ? order by ") + name + QStringLiteral(", codcli"),
        codes.arg(both) + QStringLiteral(" order by t.") + name + QStringLiteral(", t.codcli"),
        count.arg(both),
        {},
        {},
        {},
        1,
        { name, QStringLiteral("codcli") },
    };
    if (choice.named) {
        query.beginning = QStringLiteral("select * from cadcliente where ") + name + QStringLiteral(" like ?");
        query.innerIndexed = codes.arg(field);
        query.innerPieces = count.arg(field);
    }
    return plan(connection, query, text, lookupPieces(text), LikePattern::containing(text), indexedMost);
}

Statement suppliersByCnpj(Connection& connection, const QString& pattern, const QString& typedPrefix, int indexedMost)
{
    // The index keeps a CNPJ without punctuation from its first character only: its beginning
    // (field 3, a first piece: 13).
    static const Query query {
        QStringLiteral("select codfornec, cgc, fornecedor, fantasia from cadfornec "
                       "where replace(replace(replace(cgc,'.',''),'/',''),'-','') like ? order by cgc, codfornec"),
        QStringLiteral("select codfornec, cgc, fornecedor, fantasia from cadfornec "
                       "where codfornec in (select b.codfornec from cadfornec_busca b where b.trecho like ? and b.campo = 13) "
                       "and replace(replace(replace(cgc,'.',''),'/',''),'-','') like ? order by cgc, codfornec"),
        QStringLiteral("select count(*) from (select 1 from cadfornec_busca where trecho like ? and campo = 13 limit ?) found"),
        {},
        {},
        {},
        1,
        { QStringLiteral("cgc"), QStringLiteral("codfornec") },
    };
    const QString prefix = typedPrefix.left(kPieceLength);
    Statement statement
        = plan(connection, query, prefix, prefix.isEmpty() ? QStringList() : QStringList { prefix }, pattern, indexedMost);
    if (statement.sql == query.ordered && !prefix.isEmpty() && isPrefixPattern(pattern, typedPrefix)
        && typedPrefix.size() <= kPieceLength) {
        // Many found: counted from the search index (the CNPJs that begin with the typed characters)
        // rather than by comparing every CNPJ of the table.
        statement.countSql = QStringLiteral(
            "select count(*) from (select 1 from cadfornec_busca where trecho like ? and campo = 13 limit ?) found");
        statement.countParams = { LikePattern::beginningWith(prefix) };
    } else if (statement.sql != query.ordered) {
        statement.countSql = QStringLiteral("select count(*) from (") + statement.sql + QStringLiteral(" limit ?) found");
        statement.countParams = statement.params;
    }
    return statement;
}

void open(Dataset& list, const Statement& statement, int window)
{
    list.close();
    list.setFetchWindow(window, statement.orderColumns);
    if (statement.parts.isEmpty()) {
        list.open(statement.sql, statement.params);
    } else {
        list.setParts(statement.parts);
        list.open();
    }
}

qint64 countAtMost(Connection& connection, const Statement& statement, qint64 most)
{
    if (!statement.countSql.isEmpty())
        return connection.scalar(statement.countSql, statement.countParams + QVariantList { most + 1 }).toLongLong();
    return connection
        .scalar(QStringLiteral("select count(*) from (") + statement.sql + QStringLiteral(" limit ?) found"),
            statement.params + QVariantList { most + 1 })
        .toLongLong();
}

bool isPrefixPattern(const QString& pattern, const QString& typedPrefix)
{
    const QString typed = LikePattern::escape(typedPrefix);
    if (!pattern.startsWith(typed))
        return false;
    for (qsizetype i = typed.size(); i < pattern.size(); ++i) {
        if (pattern.at(i) != u'_' && !(pattern.at(i) == u'%' && i == pattern.size() - 1))
            return false;
    }
    return true;
}

} // namespace lumaro::search
