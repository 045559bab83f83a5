#include "parties/NameSearch.h"

#include "data/Connection.h"
#include "data/LikePattern.h"

#include <algorithm>
#include <limits>

namespace lumaro::search {

namespace {

// One search: the rows read in order and compared (`ordered`), the rows of the codes whose
// pieces begin with the text (`indexed`, the piece's pattern its first value), the count of those
// pieces (the piece's pattern, then the limit), and how many times the row's pattern is a value.
struct Query
{
    QString ordered;
    QString indexed;
    QString pieces;
    QVariantList indexParams; // after the piece's pattern, in `indexed` and `pieces` (a field's number)
    int patterns = 1;
    QStringList orderColumns;
};

Statement plan(Connection& connection, const Query& query, const QStringList& pieces, const QString& pattern,
    int indexedMost)
{
    QVariantList rowParams;
    for (int i = 0; i < query.patterns; ++i)
        rowParams << pattern;
    // The rarest piece; none under the limit: the names in their order.
    QString rarest;
    qint64 fewest = std::numeric_limits<qint64>::max();
    for (const QString& piece : pieces) {
        const QString piecePattern = LikePattern::beginningWith(piece);
        const qint64 found = connection
                                 .scalar(query.pieces, QVariantList { piecePattern } + query.indexParams
                                         + QVariantList { indexedMost })
                                 .toLongLong();
        if (found < fewest) {
            fewest = found;
            rarest = piecePattern;
        }
    }
    if (pieces.isEmpty() || fewest >= indexedMost)
        return { query.ordered, rowParams, query.orderColumns };
    return { query.indexed, QVariantList { rarest } + query.indexParams + rowParams, query.orderColumns };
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
    static const Query query {
        QStringLiteral("select codfornec, fornecedor, fantasia from cadfornec where (fornecedor like ? or fantasia like ?) "
                       "order by fornecedor, fantasia, codfornec"),
        QStringLiteral("select f.codfornec, f.fornecedor, f.fantasia from cadfornec f "
                       "where f.codfornec in (select b.codfornec from cadfornec_busca b where b.trecho like ? and b.campo in (1, 2)) "
                       "and (f.fornecedor like ? or f.fantasia like ?) order by f.fornecedor, f.fantasia, f.codfornec"),
        QStringLiteral("select count(*) from (select 1 from cadfornec_busca where trecho like ? and campo in (1, 2) limit ?) found"),
        {},
        2,
        { QStringLiteral("fornecedor"), QStringLiteral("fantasia"), QStringLiteral("codfornec") },
    };
    return plan(connection, query, lookupPieces(text), LikePattern::containing(text), indexedMost);
}

Statement customersContaining(Connection& connection, CustomerColumn column, const QString& text, int indexedMost)
{
    // The columns, their field number in the search index and how each is compared: only these
    // reach the statement.
    struct Choice
    {
        const char* column;
        const char* compared;
        int field;
    };
    static const Choice kChoices[] = {
        { "cliente", "cliente", 1 },
        { "fantasia", "fantasia", 2 },
        { "cpf", "replace(replace(replace(cpf,'.',''),'/',''),'-','')", 3 },
        { "cnpj", "replace(replace(replace(cnpj,'.',''),'/',''),'-','')", 4 },
    };
    const Choice& choice = kChoices[int(column)];
    const QString name = QString::fromLatin1(choice.column);
    const QString compared = QString::fromLatin1(choice.compared);
    const Query query {
        QStringLiteral("select * from cadcliente where ") + compared + QStringLiteral(" like ? order by ") + name
            + QStringLiteral(", codcli"),
        QStringLiteral("select * from cadcliente where codcli in (select b.codcli from cadcliente_busca b "
                       "where b.trecho like ? and b.campo = ?) and ")
            + compared + QStringLiteral(" like ? order by ") + name + QStringLiteral(", codcli"),
        QStringLiteral("select count(*) from (select 1 from cadcliente_busca where trecho like ? and campo = ? limit ?) found"),
        { choice.field },
        1,
        { name, QStringLiteral("codcli") },
    };
    return plan(connection, query, lookupPieces(text), LikePattern::containing(text), indexedMost);
}

Statement suppliersByCnpj(Connection& connection, const QString& pattern, const QString& typedPrefix, int indexedMost)
{
    // The index keeps a CNPJ without punctuation from its first character only: its beginning.
    static const Query query {
        QStringLiteral("select codfornec, cgc, fornecedor, fantasia from cadfornec "
                       "where replace(replace(replace(cgc,'.',''),'/',''),'-','') like ? order by cgc, codfornec"),
        QStringLiteral("select codfornec, cgc, fornecedor, fantasia from cadfornec "
                       "where codfornec in (select b.codfornec from cadfornec_busca b where b.trecho like ? and b.campo = 3) "
                       "and replace(replace(replace(cgc,'.',''),'/',''),'-','') like ? order by cgc, codfornec"),
        QStringLiteral("select count(*) from (select 1 from cadfornec_busca where trecho like ? and campo = 3 limit ?) found"),
        {},
        1,
        { QStringLiteral("cgc"), QStringLiteral("codfornec") },
    };
    const QString prefix = typedPrefix.left(kPieceLength);
    Statement statement
        = plan(connection, query, prefix.isEmpty() ? QStringList() : QStringList { prefix }, pattern, indexedMost);
    if (statement.sql == query.ordered && !prefix.isEmpty() && isPrefixPattern(pattern, typedPrefix)
        && typedPrefix.size() <= kPieceLength) {
        // Many found: counted from the search index (the CNPJs that begin with the typed characters)
        // rather than by comparing every CNPJ of the table.
        statement.countSql = QStringLiteral(
            "select count(*) from (select 1 from cadfornec_busca where trecho like ? and campo = 3 limit ?) found");
        statement.countParams = { LikePattern::beginningWith(prefix) };
    } else if (statement.sql != query.ordered) {
        statement.countSql = QStringLiteral("select count(*) from (") + statement.sql + QStringLiteral(" limit ?) found");
        statement.countParams = statement.params;
    }
    return statement;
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
