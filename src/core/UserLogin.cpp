#include "core/UserLogin.h"

#include "core/LoginState.h"
#include "core/Settings.h"
#include "data/Connection.h"
#include "data/Dataset.h"

namespace lumaro::userlogin {

namespace {

// The user row joined with its profile rows; the conditions on user and password follow.
const QString kHead = QStringLiteral(
    "select * from cadusuario,cadperfil left join cadperfil2 on  cadperfil.codperfil = cadperfil2.codperfil2 "
    " where cadusuario.perfil=cadperfil.codperfil");

} // namespace

bool find(Dataset& query, const QString& userName, const QString& password)
{
    query.open(kHead + QStringLiteral(" and cadusuario.login = ? and cadusuario.senha = AES_ENCRYPT(?, ?) "),
        { userName, password, Settings::passwordKey() });
    if (!query.isEmpty())
        return true;

    // Users whose password is still stored as plain text.
    const QString trimmedPassword = password.trimmed();
    query.open(kHead + QStringLiteral(" and login = ? and senha = ?"), { userName.trimmed(), trimmedPassword });
    if (query.isEmpty())
        return false;
    // Accepted: the password is stored encrypted from now on.
    query.connection().execute(QStringLiteral("UPDATE cadusuario SET senha = AES_ENCRYPT(?, ?) WHERE codusur = ?"),
        { trimmedPassword, Settings::passwordKey(), query.value(QStringLiteral("codusur")) });
    return true;
}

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

bool blocked(const Dataset& query)
{
    return query.asString(QStringLiteral("status")) == QLatin1String("N");
}

} // namespace lumaro::userlogin
