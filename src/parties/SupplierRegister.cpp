/*
 * Builds and runs the supplier register's queries on cadfornec and fills in the starting values of
 * a new record. listStatement turns a filter and a typed text into a statement, countListed
 * rewrites that statement to count its rows up to a limit, and countText words the result. The
 * list matches the beginning of a column, while numberTaken compares whole numbers in several
 * written forms. Typed text reaches the server as bound values, never inside the SQL.
 */
#include "parties/SupplierRegister.h"

#include "br/Documents.h"
#include "core/TextUtils.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/LikePattern.h"

#include <QList>
#include <QLocale>
#include <QPair>
#include <QSqlQuery>
#include <QStringList>

namespace lumaro::suppliers {

namespace {

// The statements of the list: the column begins with the text, and, for a CNPJ or CPF typed
// bare or punctuated, either form.
struct FilterStatements
{
    const char* sql;
    // Takes two values where `sql` takes one; null for the name columns, which have a single form.
    const char* sqlBothForms;
};
// Indexed by the value of ListFilter, so the rows must keep the enum's order. countListed edits
// these texts by searching for "select * from" and " order by", so both must stay spelled exactly
// so. codfornec ends each order to settle equal names or numbers.
const FilterStatements kFilters[] = {
    { "select * from cadfornec where fantasia like ? order by fantasia, codfornec", nullptr },
    { "select * from cadfornec where fornecedor like ? order by fornecedor, codfornec", nullptr },
    { "select * from cadfornec where cgc like ? order by cgc, codfornec",
        "select * from cadfornec where (cgc like ? or cgc like ?) order by cgc, codfornec" },
    { "select * from cadfornec where cpf like ? order by cpf, codfornec",
        "select * from cadfornec where (cpf like ? or cpf like ?) order by cpf, codfornec" },
};

// A typed beginning of a CNPJ or CPF in the punctuation of the usual form ("112223" ->
// "11.222.3"), so the list finds numbers stored formatted as well as bare ones. Empty when the
// text holds something a number cannot.
QString punctuatedPrefix(const QString& text, bool cnpj)
{
    const QString characters = br::cnpjCharacters(text);
    if (characters.isEmpty())
        return {};
    // Where the punctuation goes: before the character at that position.
    const QList<QPair<int, QChar>> marks = cnpj
        ? QList<QPair<int, QChar>> { { 2, u'.' }, { 5, u'.' }, { 8, u'/' }, { 12, u'-' } }
        : QList<QPair<int, QChar>> { { 3, u'.' }, { 6, u'.' }, { 9, u'-' } };
    QString result;
    // Positions count bare characters, and a mark is written only when a character follows it:
    // "11" stays "11", while "112" becomes "11.2". A trailing mark would miss numbers stored bare.
    for (int i = 0; i < characters.size(); ++i) {
        for (const auto& mark : marks) {
            if (mark.first == i)
                result += mark.second;
        }
        result += characters.at(i);
    }
    return result;
}

} // namespace

ListStatement listStatement(ListFilter filter, const QString& text)
{
    const FilterStatements& choice = kFilters[int(filter)];
    ListStatement statement { QString::fromLatin1(choice.sql), { LikePattern::beginningWith(text) } };
    if (choice.sqlBothForms) {
        const QString punctuated = punctuatedPrefix(text, filter == ListFilter::Cnpj);
        // When the punctuated form equals the text, a second pattern would only repeat the first.
        // "11222" typed for a CNPJ searches for both "11222" and "11.222".
        if (!punctuated.isEmpty() && punctuated != text) {
            statement.sql = QString::fromLatin1(choice.sqlBothForms);
            statement.params << LikePattern::beginningWith(punctuated);
        }
    }
    return statement;
}

qint64 countListed(Connection& connection, const ListStatement& statement, qint64 limit)
{
    // Counting needs no order, so the statement is cut before it and the server is spared the
    // sorting. The limit's placeholder then comes last, which is why its value is appended after
    // the statement's own.
    QString rows = statement.sql.left(statement.sql.indexOf(QLatin1String(" order by")));
    rows.replace(QLatin1String("select * from"), QLatin1String("select 1 from"));
    return connection
        .scalar(QStringLiteral("select count(*) from (%1 limit ?) found").arg(rows),
            statement.params + QVariantList { limit + 1 })
        .toLongLong();
}

QString countText(qint64 count, qint64 limit)
{
    // A count equal to the limit is exact and shown as a plain number; only limit + 1, where
    // countListed stops, gives the "mais de" wording.
    return count > limit ? QStringLiteral("mais de %1").arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(limit))
                         : QString::number(count);
}

bool numberTaken(Connection& connection, Number number, const QString& text, const QVariant& ownCode)
{
    const bool cnpj = number == Number::Cnpj;
    QVariantList forms { text };
    for (const QString& form : { cnpj ? br::formatCnpj(text) : br::formatCpf(text), br::cnpjCharacters(text) }) {
        if (!form.isEmpty() && !forms.contains(form))
            forms << form;
    }
    // One placeholder for each distinct form, from one to three, so the list always matches the
    // values bound.
    QString sql = QStringLiteral("select 1 from cadfornec where %1 in (%2)")
                      .arg(cnpj ? QStringLiteral("cgc") : QStringLiteral("cpf"),
                          QStringList(forms.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    QVariantList params = forms;
    // Comparing with null is never true in SQL: binding a null code here would exclude every row
    // and report any number as free.
    if (ownCode.isValid() && !ownCode.isNull()) {
        sql += QStringLiteral(" and codfornec <> ?");
        params << ownCode;
    }
    sql += QStringLiteral(" limit 1");
    return connection.run(sql, params).next();
}

void applyNewDefaults(Dataset& record)
{
    record.setValue(QStringLiteral("prazoentrega"), 0);
    record.setValue(QStringLiteral("ativo"), QStringLiteral("S"));
    record.setValue(QStringLiteral("codpais"), 1058);
    record.setValue(QStringLiteral("Classificacao"), QStringLiteral("D"));
    record.setValue(QStringLiteral("TipoLogradouro"), 35);
    record.setValue(QStringLiteral("TipoBairro"), 1);
}

std::optional<Municipality> municipality(Connection& connection, const QVariant& code)
{
    // The alias keeps the upper-cased column readable as "nome" below. A null code equals no id,
    // so it finds no row and gives std::nullopt.
    QSqlQuery found = connection.run(
        QStringLiteral("select id,iduf,ucase(nome) nome,codpais,uf,pais from u_nfe_municipios where id = ?"), { code });
    if (!found.next())
        return std::nullopt;
    return Municipality { CleanText(found.value(QStringLiteral("nome")).toString()).toUpper(),
        found.value(QStringLiteral("codpais")), found.value(QStringLiteral("uf")),
        found.value(QStringLiteral("pais")) };
}

} // namespace lumaro::suppliers
