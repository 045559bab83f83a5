/*
 * Loads and saves a branch's mail settings and builds the fixed text that surrounds a report
 * message. read turns the stored strings into a typed Account and throws when the host or port is
 * unusable; save writes the strings to the same row as given, so a port that is not a number comes
 * to light at the next read. openingLines and closingLines touch no database: the caller supplies
 * the company lookup, the user name and the time.
 */
#include "printing/MailAccount.h"

#include "core/TextUtils.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"

#include <QDateTime>

namespace lumaro::mailaccount {

namespace {

// Gives the position of a stored letter in letters, ignoring case and outer blanks: " s " in "NDS"
// gives 2. An empty value, an unknown letter or more than one letter gives fallback.
int letterIndex(const QString& letters, const QString& stored, int fallback)
{
    const QString s = stored.trimmed().toUpper();
    const int i = s.size() == 1 ? int(letters.indexOf(s.at(0))) : -1;
    return i >= 0 ? i : fallback;
}

} // namespace

Account read(Connection& connection, const QString& branch)
{
    Dataset parameters(connection);
    parameters.open(QStringLiteral("SELECT * FROM cadparametos WHERE CodFilial=?"), { branch });
    Dataset company(connection);
    company.open(QStringLiteral("SELECT * FROM cadempresa WHERE codempresa=?"), { branch });
    // A branch without a parameter row reads as empty text in each field, so it ends at the
    // missing host error below rather than at a read from an empty dataset.
    auto text = [&parameters](const char* field) {
        return parameters.isEmpty() ? QString() : parameters.asString(QLatin1String(field)).trimmed();
    };
    Account a;
    a.companyName = company.isEmpty() ? QString() : company.asString(QStringLiteral("fantasia"));
    a.server.host = text("SMTPMail");
    if (a.server.host.isEmpty())
        throw Error(QStringLiteral("O servidor de e-mail (SMTP) da filial %1 não está configurado.").arg(branch));
    // toInt gives 0 on failure, so ok is what tells a bad port apart; an empty port also fails
    // here.
    bool ok = false;
    a.server.port = text("PortaEmail").toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' não é um valor inteiro válido.").arg(text("PortaEmail")));
    a.server.user = text("UsernameEmail");
    a.server.password = text("PasswordEmail");
    a.server.auth = static_cast<SmtpAuth>(letterIndex(kAuthenticationLetters, text("SSLEmail"), int(SmtpAuth::Default)));
    a.server.tls = static_cast<SmtpTls>(letterIndex(kTlsLetters, text("TLSEmail"), int(SmtpTls::Implicit)));
    a.server.heloName = a.companyName;
    a.server.connectTimeoutMs = 2000;
    // Called once host, port, user, modes and timeout are all filled in, so keep new server fields
    // above it.
    a.server.applySettings();
    a.fromAddress = text("HostEmail");
    return a;
}

QStringList openingLines(const std::function<QString(const QString&)>& company)
{
    const QString blank = QStringLiteral(" ");
    return {
        QStringLiteral("Olá"),
        blank,
        blank,
        QStringLiteral("Segue anexo relatório solicitado em anexo no formato PDF."),
        blank,
        blank,
        QStringLiteral("Empresa:"),
        company(QStringLiteral("fantasia")),
        QStringLiteral("Endereço: ") + company(QStringLiteral("endereco")) + QStringLiteral(", ")
            + company(QStringLiteral("numero")),
        QStringLiteral("Bairro: ") + company(QStringLiteral("bairro")),
        QStringLiteral("Cidade: ") + company(QStringLiteral("cidade")),
        company(QStringLiteral("email")),
        company(QStringLiteral("telefone")),
        company(QStringLiteral("telefone2")),
    };
}

QStringList closingLines(const QString& userName, const QDateTime& now)
{
    const QString blank = QStringLiteral(" ");
    return { blank, userName, blank, blank,
        QStringLiteral("Enviado em ") + now.toString(shortDateFormat()) + QStringLiteral(" às ")
            + now.toString(QStringLiteral("hh:mm:ss")) };
}

// The values must follow the order of the question marks, with branch last for the WHERE. Being an
// UPDATE, it creates no row for a branch that has none.
void save(Connection& connection, const QString& branch, const AccountSettings& s)
{
    // Every value is a bound parameter: a quote typed in a box is stored as typed.
    connection.execute(QStringLiteral("UPDATE cadparametos SET UsernameEmail = ?, PasswordEmail = ?, PortaEmail = ?, "
                                      "SSLEmail = ?, HostEmail = ?, SMTPMail = ?, POPMail = ?, TLSEmail = ? "
                                      "WHERE codfilial = ?"),
        { s.user, s.password, s.port, s.authentication, s.fromAddress, s.smtpServer, s.popServer, s.tls, branch });
}

} // namespace lumaro::mailaccount
