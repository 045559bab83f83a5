/*
 * Creates program users and changes their passwords from the command line. runAdminCommand picks
 * the command, sets the connection settings, asks for the password through readSecret and passes
 * it to addUser or setPassword, which check and write the cadusuario row. Login and password are
 * brought to one letter case before they are stored.
 */
#include "cli/AdminCommands.h"

#include "core/Settings.h"
#include "data/Connection.h"

#include <QTextStream>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace lumaro {

// The prompt goes to stderr, so redirecting stdout does not hide it. Piped input is read the same
// way, without touching terminal settings.
QString readSecret(const QString& label)
{
    QTextStream err(stderr);
    err << label << Qt::flush;
    termios saved{};
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also drops input typed before the prompt, so it does not become part of the
        // password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (tty) {
        // Echo must come back before returning, or the shell would stay silent. The newline
        // replaces the unechoed Enter.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        err << "\n" << Qt::flush;
    }
    return line;
}

namespace {

    constexpr int kMaxLogin = 15;
    constexpr int kMaxPassword = 7;

    QString askNewPassword()
    {
        const QString first = readSecret(QStringLiteral("Nova senha (até %1 caracteres): ").arg(kMaxPassword));
        if (first.isEmpty() || first.size() > kMaxPassword)
            throw Error(QStringLiteral("A senha deve ter de 1 a %1 caracteres.").arg(kMaxPassword));
        // The second entry guards against typing errors, so piped input supplies the password only
        // once.
        if (isatty(STDIN_FILENO)) {
            const QString again = readSecret(QStringLiteral("Repita a senha: "));
            if (again != first)
                throw Error(QStringLiteral("As senhas não conferem."));
        }
        return first;
    }

    // " maria " becomes "MARIA". The length is tested after trimming, and storing and looking up
    // both use this form.
    QString normalisedLogin(const QString& login)
    {
        const QString l = login.trimmed().toUpper();
        if (l.isEmpty() || l.size() > kMaxLogin)
            throw Error(QStringLiteral("O login deve ter de 1 a %1 caracteres.").arg(kMaxLogin));
        return l;
    }

} // namespace

void addUser(const QString& login, int profile, const QString& password)
{
    Connection& db = Connection::main();
    const QString l = normalisedLogin(login);
    // Both lookups come before the insert, so a duplicate login or an unknown profile gets its own
    // message.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM cadusuario WHERE login = ?"), {l}).toInt() > 0)
        throw Error(QStringLiteral("O login %1 já existe.").arg(l));
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM cadperfil WHERE codperfil = ?"), {profile}).toInt() == 0)
        throw Error(QStringLiteral("O perfil %1 não existe.").arg(profile));
    db.execute(QStringLiteral("INSERT INTO cadusuario (login, senha, perfil, status) VALUES (?, AES_ENCRYPT(?, ?), ?, 'S')"),
               {l, password.toLower(), Settings::passwordKey(), profile});
}

void setPassword(const QString& login, const QString& password)
{
    Connection& db = Connection::main();
    const QString l = normalisedLogin(login);
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM cadusuario WHERE login = ?"), {l}).toInt() == 0)
        throw Error(QStringLiteral("O login %1 não existe.").arg(l));
    db.execute(QStringLiteral("UPDATE cadusuario SET senha = AES_ENCRYPT(?, ?) WHERE login = ?"),
               {password.toLower(), Settings::passwordKey(), l});
}

std::optional<int> runAdminCommand(const QStringList& args)
{
    const qsizetype add = args.indexOf(QStringLiteral("--add-user"));
    const qsizetype set = args.indexOf(QStringLiteral("--set-password"));
    if (add < 0 && set < 0)
        return std::nullopt;
    QTextStream err(stderr);
    try {
        Connection::main().setSettings(Settings::connection());
        if (add >= 0) {
            const qsizetype p = args.indexOf(QStringLiteral("--profile"));
            bool ok = false;
            // ok stays false when --profile is missing, has no value or is not a number, and each
            // case ends in the usage line and code 2.
            const int profile = p >= 0 && p + 1 < args.size() ? args.at(p + 1).toInt(&ok) : 0;
            if (add + 1 >= args.size() || !ok) {
                err << "uso: lumaro --add-user LOGIN --profile N\n";
                return 2;
            }
            const QString login = args.at(add + 1);
            addUser(login, profile, askNewPassword());
            err << "Usuário " << normalisedLogin(login) << " criado.\n";
        } else {
            if (set + 1 >= args.size()) {
                err << "uso: lumaro --set-password LOGIN\n";
                return 2;
            }
            const QString login = args.at(set + 1);
            // Called only for its exception: a login of the wrong length is refused before the
            // password is asked for.
            normalisedLogin(login);
            setPassword(login, askNewPassword());
            err << "Senha de " << normalisedLogin(login) << " alterada.\n";
        }
        return 0;
    } catch (const Error& e) {
        err << e.message() << "\n";
        return 1;
    }
}

} // namespace lumaro
