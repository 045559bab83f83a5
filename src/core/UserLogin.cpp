/*
 * Checks a login against the database and copies the matching user's row into the login state.
 * find() leaves the Dataset on the row that matched, and blocked() and fill() read that same row,
 * so call them only after find() has returned true. The remaining functions take a Connection
 * instead, do not depend on find(), and each writes directly to the tables it names.
 */
#include "core/UserLogin.h"

#include "core/LoginState.h"
#include "core/Settings.h"
#include "data/Connection.h"
#include "data/Dataset.h"

#include <QSqlQuery>
#include <QStringList>

namespace lumaro::userlogin {

namespace {

// The user row joined with its profile rows; the conditions on user and password follow.
const QString kHead = QStringLiteral(
    "select * from cadusuario,cadperfil left join cadperfil2 on  cadperfil.codperfil = cadperfil2.codperfil2 "
    " where cadusuario.perfil=cadperfil.codperfil");

} // namespace

bool find(Dataset& query, const QString& userName, const QString& password)
{
    // The left join in kHead keeps a user whose profile has no cadperfil2 row; the plain joins
    // need a cadperfil row.
    query.open(kHead + QStringLiteral(" and cadusuario.login = ? and cadusuario.senha = AES_ENCRYPT(?, ?) "),
        { userName, password, Settings::passwordKey() });
    if (!query.isEmpty())
        return true;

    // Users whose password is still stored as plain text.
    const QString trimmedPassword = password.trimmed();
    // Opening again replaces the first, empty result, so on success the callers read the row from
    // this statement.
    query.open(kHead + QStringLiteral(" and login = ? and senha = ?"), { userName.trimmed(), trimmedPassword });
    if (query.isEmpty())
        return false;
    // Accepted: the password is stored encrypted from now on.
    query.connection().execute(QStringLiteral("UPDATE cadusuario SET senha = AES_ENCRYPT(?, ?) WHERE codusur = ?"),
        { trimmedPassword, Settings::passwordKey(), query.value(QStringLiteral("codusur")) });
    return true;
}

// The user name is taken from the argument, not from the row; everything else comes from the
// columns of the joined row.
void fill(const Dataset& q, const QString& userName, LoginState& s)
{
    auto text = [&q](const char* field) { return q.asString(QString::fromLatin1(field)); };
    s.profileCode = text("perfil");
    s.userName = userName;
    s.userCode = text("codusur");
    s.cashRegisterCode = text("codcaixa");
    s.employeeCode = text("codfunc");
    s.financialMessages = text("mensagensfinanc");
    s.alteraCompra = text("AlteraCompra");
    s.alteraJuros = text("AlteraJuros");
    s.estornaPedido = text("EstornaPedido");
    s.alteraContrato = text("AlteraContrato");
    s.cancelaAbastecimento = text("CancelaAbastecimento");
    s.cancelaSangria = text("CancelaSangria");
    s.recebeTitPeloCaixa = text("RecebeTitPeloCaixa");
}

// The comparison is exact: only a capital "N" counts as blocked.
bool blocked(const Dataset& query)
{
    return query.asString(QStringLiteral("status")) == QLatin1String("N");
}

namespace {

// A backtick inside the name is doubled, so a`b becomes `a``b` and stays one identifier.
QString quoteIdentifier(QString name)
{
    name.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + name + QLatin1Char('`');
}

} // namespace

void grantAllRightsToProfile1(Connection& db)
{
    // Profile 1 holds every right: each one-letter column of its rows is set to 'S'.
    // Table and key names are fixed; the column names come from the server's catalogue.
    struct ProfileTable
    {
        const char* table;
        const char* key;
    };
    static const ProfileTable tables[] = { { "cadperfil", "codperfil" }, { "cadperfil2", "codperfil2" } };
    for (const ProfileTable& t : tables) {
        const QString table = QString::fromLatin1(t.table);
        QSqlQuery columns = db.run(
            QStringLiteral("SELECT column_name AS campo FROM information_schema.columns AS campo WHERE table_name = ? "
                           "AND  DATA_TYPE = 'char' and TABLE_SCHEMA=? GROUP BY column_name"),
            { table, db.databaseName() });
        // Two columns a and b end up as `a`='S',`b`='S' after the join below.
        QStringList assignments;
        while (columns.next())
            assignments << quoteIdentifier(columns.value(0).toString()) + QStringLiteral("='S'");
        // Without columns the statement would read "set  where", which the server refuses.
        if (assignments.isEmpty())
            continue;
        // The three texts go in through one arg() call, so a "%" sequence inside a column name is
        // not taken for a placeholder.
        db.execute(QStringLiteral("update %1 set %2 where %3=1")
                       .arg(table, assignments.join(QLatin1Char(',')), QString::fromLatin1(t.key)));
    }
}

void giveFirstBranch(Connection& db, const QString& userCode)
{
    db.execute(QStringLiteral("insert into cadusurfilial set codusur=? , codfilial=1"), { userCode });
}

// Only null is replaced, so running it again changes nothing.
void fillMissingCompanyCnpj(Connection& db)
{
    db.execute(QStringLiteral("update cadempresa set cnpj = '00.000.000/0000-00' where cnpj is null"));
}

} // namespace lumaro::userlogin
