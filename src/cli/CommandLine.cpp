/*
 * Runs the program without windows, one command per run, from the argument list to an exit code.
 * runCommandLine answers requests for help first, then prepares the connection and hands the
 * remaining words to one run function, which has parse sort them and calls the import, report or
 * backup code. The imports and reports go through logIn, because later steps read the user and
 * branch it leaves in Session; the copy commands log in no program user. Wrong usage and failed
 * work travel as exceptions to runCommandLine, which prints them on stderr and returns 2 or 1.
 */
#include "cli/CommandLine.h"

#include "backup/Backup.h"
#include "cli/AdminCommands.h"
#include "commissions/CommissionFigures.h"
#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
#include "core/Settings.h"
#include "core/UserLogin.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "dfe/DfeDownload.h"
#include "mailbox/MailCapture.h"
#include "purchases/NfeImport.h"
#include "purchases/NfeReader.h"
#include "purchases/PurchaseEntryStore.h"
#include "printing/CommissionReport.h"
#include "printing/MailAccount.h"
#include "printing/TextReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextStream>
#include <cstdio>
#include <memory>

namespace lumaro {

namespace {

// The words that make isCommandLine answer yes. A new command needs its word here, a text in
// kCommandHelp and a branch in runCommandLine: without the word isCommandLine answers no for it,
// and without the branch the run ends in showHelp.
const QStringList kCommands = { QStringLiteral("import"), QStringLiteral("capture-mail"),
    QStringLiteral("download-invoices"), QStringLiteral("report"),
    QStringLiteral("statement"), QStringLiteral("backup"), QStringLiteral("restore"), QStringLiteral("verify"),
    QStringLiteral("help"), QStringLiteral("--help"), QStringLiteral("-h") };

// A command line that cannot be run as it stands (exit code 2).
struct UsageError
{
    // The sentence alone: runCommandLine puts "lumaro <command>: " before it and the pointer to
    // the help after it.
    QString text;
    QString command; // whose help to point at
};

QTextStream& err()
{
    // Built at the first call and kept until the program ends. The stream buffers what it is
    // given, so callers flush after a message that must be seen at once, such as the question of
    // runRestore.
    static QTextStream stream(stderr);
    return stream;
}

QTextStream& out()
{
    // Carries the help, the result lines of the three imports and the --progress lines. The
    // reports and the copy commands write their closing lines to err() instead.
    static QTextStream stream(stdout);
    return stream;
}

// The exit codes named in the last line are kept by runCommandLine and the run functions together:
// a UsageError becomes 2, another exception caught there becomes 1, and the run functions return 0
// or 1 themselves. A change to either has to be made in both places.
const QString kGeneralHelp = QStringLiteral(
    "Uso: lumaro [COMANDO] [OPÇÕES]\n"
    "Sem comando, abre o programa com suas janelas.\n"
    "\n"
    "Comandos:\n"
    "  import        importa arquivos XML de NF-e como entradas de mercadoria\n"
    "  capture-mail  lê a caixa postal das notas e importa os XML de NF-e anexados às mensagens\n"
    "  download-invoices  baixa da SEFAZ as NF-e e eventos do CNPJ do escritório e os importa\n"
    "  report        gera um relatório em PDF (report commissions: Relação de Comissão)\n"
    "  statement     gera o Extrato de Comissão de um fornecedor em PDF e pode enviá-lo por e-mail\n"
    "  backup        faz uma cópia de segurança do banco inteiro e a verifica restaurando-a\n"
    "  restore       restaura uma cópia num banco novo e a compara com a cópia\n"
    "  verify        restaura uma cópia num banco descartável, compara e o apaga\n"
    "  help          mostra a ajuda de um comando (lumaro help import)\n"
    "\n"
    "Em import, capture-mail, download-invoices, report e statement:\n"
    "  --user LOGIN  usuário do programa; a senha vem da variável de ambiente LUMARO_PASSWORD\n"
    "                ou é pedida sem eco\n"
    "backup, restore e verify usam o usuário do banco das configurações (como --add-user).\n"
    "\n"
    "Datas no formato dd/mm/aaaa. O banco de dados e a pasta de trabalho vêm do arquivo de\n"
    "configurações (LUMARO_CONFIG).\n"
    "Código de saída: 0 sucesso, 1 falha no trabalho, 2 linha de comando errada.\n");

// Keyed by the command's word as it is typed. showHelp takes a word without an entry here as an
// unknown command, so the keys have to match the names that runCommandLine compares. The
// --progress switch of backup, restore and verify is left out of their texts.
const QHash<QString, QString> kCommandHelp = {
    { QStringLiteral("import"),
        QStringLiteral("Uso: lumaro import ARQUIVO|PASTA... --percent P [--replace] --user LOGIN\n"
                       "\n"
                       "Importa cada XML de NF-e como uma entrada de mercadoria com suas duplicatas e\n"
                       "comissões, cada arquivo numa transação. De uma pasta, todos os arquivos XML.\n"
                       "Uma nota já lançada (mesma chave de acesso) não é importada de novo. Um arquivo de\n"
                       "evento de cancelamento cancela a entrada da nota e exclui os títulos em aberto.\n"
                       "\n"
                       "  --percent P  percentual de comissão de todos os títulos (2 ou 2,5)\n"
                       "  --replace    substitui a entrada anterior de uma nota já lançada\n"
                       "\n"
                       "Mostra uma linha por arquivo e o resumo. Sai com 1 quando algum arquivo foi recusado.\n") },
    { QStringLiteral("capture-mail"),
        QStringLiteral("Uso: lumaro capture-mail [--percent P] --user LOGIN\n"
                       "\n"
                       "Lê as mensagens da caixa postal das notas (mailbox/url nas configurações), da mais\n"
                       "antiga para a mais nova, no máximo mailbox/maxMessages por vez, e importa cada XML\n"
                       "de NF-e ou de evento anexado (também dentro de .zip) como na importação de arquivos,\n"
                       "cada um numa transação. Uma mensagem cujos XML foram todos importados ou já estavam\n"
                       "lançados vai para a pasta mailbox/doneFolder; com algum XML recusado, para a pasta\n"
                       "mailbox/errorFolder; sem XML de NF-e, fica onde está.\n"
                       "\n"
                       "  --percent P  percentual de comissão de todos os títulos (2 ou 2,5); sem ele, o\n"
                       "               de mailbox/percent\n"
                       "\n"
                       "Mostra o que houve com cada mensagem e o resumo. Sai com 0 só quando nenhuma\n"
                       "mensagem foi recusada e a caixa postal e o banco de dados responderam até o fim.\n") },
    { QStringLiteral("download-invoices"),
        QStringLiteral("Uso: lumaro download-invoices [--percent P] [--key CHAVE] --user LOGIN\n"
                       "\n"
                       "Baixa da distribuição nacional de documentos da SEFAZ (com o certificado A1 em\n"
                       "dfe/certificate) as NF-e e os eventos em que o CNPJ do escritório aparece, a partir do\n"
                       "último NSU recebido por qualquer terminal, e importa cada NF-e como na importação de\n"
                       "arquivos, cada uma numa transação; um cancelamento registrado cancela a entrada; um\n"
                       "resumo fica na tabela de resumos. Cada XML fica guardado na pasta de trabalho\n"
                       "(NFe/AAAA-MM/); um documento recusado, em NFe/recusados/ pelo seu NSU.\n"
                       "Quando a SEFAZ responde que não há documentos novos, só consulta de novo depois de\n"
                       "uma hora.\n"
                       "\n"
                       "  --percent P   percentual de comissão de todos os títulos (2 ou 2,5); sem ele, o\n"
                       "                de dfe/percent\n"
                       "  --key CHAVE   baixa só a NF-e desta chave de acesso (44 algarismos)\n"
                       "\n"
                       "Mostra uma linha por documento e o resumo. Sai com 0 só quando nenhum documento foi\n"
                       "recusado e a SEFAZ e o banco de dados responderam até o fim.\n") },
    { QStringLiteral("report"),
        QStringLiteral("Uso: lumaro report commissions --from DATA --to DATA [--paid|--open] --pdf ARQUIVO\n"
                       "                                --user LOGIN\n"
                       "\n"
                       "Gera a Relação de Comissão dos títulos de comissão com vencimento no período, a\n"
                       "mesma página que a janela imprime.\n"
                       "\n"
                       "  --from DATA    primeiro dia do período (dd/mm/aaaa)\n"
                       "  --to DATA      último dia do período\n"
                       "  --paid         comissões recebidas (o padrão)\n"
                       "  --open         comissões em aberto\n"
                       "  --pdf ARQUIVO  onde gravar o PDF\n") },
    { QStringLiteral("statement"),
        QStringLiteral("Uso: lumaro statement --supplier CÓDIGO --from DATA --to DATA --pdf ARQUIVO\n"
                       "                       [--mail ENDEREÇO] --user LOGIN\n"
                       "\n"
                       "Gera o Extrato de Comissão do fornecedor, mês a mês, com o gráfico, a mesma página\n"
                       "que a janela imprime; com --mail, envia o PDF pela conta de e-mail da filial.\n"
                       "\n"
                       "  --supplier CÓDIGO  código do fornecedor\n"
                       "  --from DATA        primeiro dia do período (dd/mm/aaaa)\n"
                       "  --to DATA          último dia do período\n"
                       "  --pdf ARQUIVO      onde gravar o PDF\n"
                       "  --mail ENDEREÇO    envia o extrato para este endereço\n") },
    { QStringLiteral("backup"),
        QStringLiteral("Uso: lumaro backup [--to PASTA] [--no-verify]\n"
                       "\n"
                       "Copia o banco inteiro enquanto os terminais trabalham (mariadb-dump --single-transaction\n"
                       "--routines --triggers --events, comprimido com zstd), com o SHA-256 ao lado e, dentro da\n"
                       "cópia, as linhas e o CHECKSUM TABLE de cada tabela. A cópia é conferida, registrada e\n"
                       "então restaurada num banco descartável e comparada (a verificação). Mantém as cópias\n"
                       "diárias e mensais das configurações backup/keepDaily e backup/keepMonthly.\n"
                       "\n"
                       "  --to PASTA   onde gravar (padrão: backup/folder, ou a pasta backup da pasta de trabalho)\n"
                       "  --no-verify  não restaura a cópia para verificá-la\n") },
    { QStringLiteral("restore"),
        QStringLiteral("Uso: lumaro restore ARQUIVO --database NOME [--replace-live]\n"
                       "\n"
                       "Confere o SHA-256 da cópia, restaura-a no banco novo NOME (letras, algarismos e\n"
                       "sublinhado) e compara as linhas e o CHECKSUM TABLE de cada tabela com os da cópia.\n"
                       "\n"
                       "  --database NOME  banco a criar; um banco que já existe é recusado\n"
                       "  --replace-live   substitui o banco em uso (NOME é o dele), depois de verificar a cópia\n"
                       "                   num banco descartável; pede que se digite o nome do banco\n") },
    { QStringLiteral("verify"),
        QStringLiteral("Uso: lumaro verify ARQUIVO\n"
                       "\n"
                       "Confere o SHA-256 da cópia, restaura-a num banco descartável, compara as linhas e o\n"
                       "CHECKSUM TABLE de cada tabela com os da cópia, apaga o banco e registra o resultado.\n") },
    { QStringLiteral("help"), QStringLiteral("Uso: lumaro help [COMANDO]\n\nMostra a ajuda geral ou a de um comando.\n") },
};

// The arguments of one command: the plain ones, the options with their values, the switches.
struct Arguments
{
    // Goes into each UsageError raised for these arguments, so the message points at the help of
    // the right command.
    QString command;
    // The words that do not begin with "--", in the order given: the paths of import, the report's
    // name, the copy's file. One dash does not make an option, so "-x" lands here too.
    QStringList plain;
    // Keyed by the option's name with its dashes: "--percent 2,5" and "--percent=2,5" both give
    // "--percent" with "2,5".
    QHash<QString, QString> values;
    // A set, so a switch given twice counts once; an option with a value given twice is refused by
    // parse.
    QSet<QString> switches;

    // One question for both kinds of option, so callers need not know whether a name takes a
    // value.
    bool has(const QString& option) const { return values.contains(option) || switches.contains(option); }
    QString required(const QString& option) const
    {
        // Tests that the option was given, not that its value holds something: callers that need a
        // certain form, such as dateOption and percentOf, check the text themselves.
        if (!values.contains(option))
            throw UsageError { QStringLiteral("falta a opção %1.").arg(option), command };
        return values.value(option);
    }
};

// Sorts the words in one pass from left to right, so options may stand before, between or after
// the plain arguments: "a.xml --percent 2 b.xml" gives the plain words a.xml and b.xml. The two
// sets are the command's whole vocabulary; an option outside them is an error, not a plain word.
Arguments parse(const QString& command, const QStringList& args, const QSet<QString>& valued, const QSet<QString>& switches)
{
    Arguments a;
    a.command = command;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (!arg.startsWith(QLatin1String("--"))) {
            a.plain << arg;
            continue;
        }
        QString name = arg;
        QString value;
        bool inlineValue = false;
        // Cuts at the first "=", so the value may hold more of them: "--to=/copias/a=b" gives the
        // name "--to" and the value "/copias/a=b".
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            inlineValue = true;
        }
        if (valued.contains(name)) {
            if (!inlineValue) {
                // An option that needs a value and stands last has nothing after it; without this
                // test args.at would be asked for an index past the end.
                if (i + 1 >= args.size())
                    throw UsageError { QStringLiteral("a opção %1 pede um valor.").arg(name), command };
                // Moves the loop's own index, so the value is not met again in the next round and
                // taken for a plain argument.
                value = args.at(++i);
            }
            // Two values for one option are refused instead of letting one win silently: with
            // "--percent 2 --percent 3" there is no telling which was meant.
            if (a.values.contains(name))
                throw UsageError { QStringLiteral("a opção %1 foi dada mais de uma vez.").arg(name), command };
            a.values.insert(name, value);
        } else if (switches.contains(name) && !inlineValue) {
            a.switches.insert(name);
        } else {
            // Reached by a name in neither set, and also by a switch written with a value, such as
            // "--paid=1". The message shows the word as it was typed, with its value.
            throw UsageError { QStringLiteral("opção desconhecida: %1.").arg(arg), command };
        }
    }
    return a;
}

QDate dateOption(const Arguments& a, const QString& option)
{
    // A missing option and an unreadable date both end in UsageError, so a caller that gets a date
    // back has a valid one.
    const QString text = a.required(option);
    const QDate date = parseDate(text);
    if (!date.isValid())
        throw UsageError { QStringLiteral("'%1' não é uma data válida para %2 (use dd/mm/aaaa).").arg(text, option), a.command };
    return date;
}

void checkPeriod(const Arguments& a, const QDate& from, const QDate& to)
{
    // Equal days pass: from 05/03 to 05/03 is a period of one day. Both dates come from
    // dateOption, so neither is invalid here.
    if (from > to)
        throw UsageError { QStringLiteral("o período começa (%1) depois de terminar (%2).").arg(formatDate(from), formatDate(to)),
            a.command };
}

// The user of the command: checked as the login window checks it, and its branch as the login
// takes it when there is no choice to make.
void logIn(const Arguments& a)
{
    // The lookup gets the login trimmed and in upper case and the password in lower case, so the
    // user may type either in any case. Passwords are stored in lower case (see setPassword), and
    // sending this one unchanged would refuse a correct password typed with capitals.
    const QString login = a.required(QStringLiteral("--user")).trimmed().toUpper();
    // An unset variable and an empty one are treated alike: the password is then asked for.
    // Setting it lets a scheduled run go on with nobody at the keyboard.
    QString password = qEnvironmentVariable("LUMARO_PASSWORD");
    if (password.isEmpty())
        password = readSecret(QStringLiteral("Senha de %1: ").arg(login));
    Connection& db = Connection::main();
    Dataset user(db);
    // An unknown login and a wrong password give the same message. find leaves the user's row in
    // the dataset, which blocked and fill read next, so this call has to come first.
    if (!userlogin::find(user, login, password.toLower()))
        throw Error(QStringLiteral("Usuário ou senha inválidos."));
    if (userlogin::blocked(user))
        throw Error(QStringLiteral("O usuário %1 não tem autorização para usar o sistema neste momento.").arg(login));
    // A reference to the session's own state: what is set through it below is what the imports and
    // reports later read from Session::login().
    LoginState& s = Session::login();
    userlogin::fill(user, login, s);

    Dataset companies(db);
    companies.open(QStringLiteral("select codempresa, ifnull(Apelido, fantasia) nome from cadempresa order by codempresa"));
    // The first company by code is taken for now; it stays the branch when there is one company,
    // or when the user has no branches listed.
    s.branchCode = companies.asString(QStringLiteral("codempresa"));
    s.branchName = companies.asString(QStringLiteral("nome"));
    // With several companies the user's own list decides, and its lowest code wins because there
    // is no window to ask in. With companies 1, 2 and 3 and a user listed for 2 and 3, the branch
    // becomes 2.
    if (companies.recordCount() > 1) {
        Dataset branches(db);
        branches.open(QStringLiteral("select cadusurfilial.codfilial, ifnull(cadempresa.apelido, cadempresa.fantasia) as nome "
                                     "from cadusurfilial join cadempresa on cadempresa.codempresa = cadusurfilial.codfilial "
                                     "where cadusurfilial.codusur = ? order by cadusurfilial.codfilial"),
            { s.userCode });
        // A user without a listed branch keeps the company chosen above; reading the empty result
        // would overwrite it.
        if (!branches.isEmpty()) {
            s.branchCode = branches.asString(QStringLiteral("codfilial"));
            s.branchName = branches.asString(QStringLiteral("nome"));
        }
    }
    if (s.branchCode.isEmpty())
        s.branchCode = QStringLiteral("1");
    // Comes last, when the code is settled. runStatement reads it back through
    // Session::workingBranchCode() to choose the mail account and the company of the message.
    Session::setWorkingBranchCode(s.branchCode);
}

// A window's caption as the window shows it: its title and the branch.
QString caption(const QString& title)
{
    // Relies on logIn having set the branch name. Without a name the title stands alone, with no
    // dash left hanging after it.
    const QString branch = Session::login().branchName;
    return branch.isEmpty() ? title : title + QStringLiteral(" - ") + branch;
}

void writePdf(const TextReport& report, const QString& path)
{
    // A relative path counts from the current folder, so "comissao.pdf" passes the test below when
    // that folder exists. A missing folder is reported by name and not created.
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        throw Error(QStringLiteral("A pasta de %1 não existe.").arg(path));
    report.exportPdf(path);
}

// --- import ---

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// A file of events: each registered cancellation of an imported invoice cancels its entry.
// Returns false when the file could not be applied.
bool applyEvents(const QString& path, int& cancelled)
{
    // Turns false for a cancellation that was not registered and for a file that gave no outcome.
    // An invoice without an entry or one already cancelled leaves it true, since nothing was left
    // undone; such a file does not spoil the exit code of the run.
    bool ok = true;
    using Kind = nfeimport::EventOutcome::Kind;
    const QList<nfeimport::EventOutcome> outcomes
        = nfeimport::applyCancellations(Connection::main(), br::readNfeEventFile(path), {});
    // Kept apart from ok, because a file without any outcome needs a message of its own: the loop
    // below would print nothing for it.
    const bool any = !outcomes.isEmpty();
    for (const nfeimport::EventOutcome& o : outcomes) {
        switch (o.kind) {
        case Kind::NotRegistered:
            out() << QStringLiteral("recusado: %1: o cancelamento da NF-e de chave %2 não foi registrado pela SEFAZ "
                                    "(%3); nada foi alterado\n")
                         .arg(fileName(path), o.event.chNFe,
                             o.event.protocol.isEmpty() ? QStringLiteral("sem protocolo") : o.event.unregisteredReason());
            // The loop goes on after this, so the other events of the same file are still reported
            // and counted.
            ok = false;
            break;
        case Kind::NotEntered:
            out() << QStringLiteral("sem entrada: %1: a NF-e de chave %2 não foi lançada\n").arg(fileName(path), o.event.chNFe);
            break;
        case Kind::AlreadyCancelled:
        case Kind::Declined:
            out() << QStringLiteral("já cancelada: %1: entrada %2 (NF-e %3)\n")
                         .arg(fileName(path))
                         .arg(o.entry.entry)
                         .arg(o.entry.invoice.toString());
            break;
        case Kind::Cancelled:
            // The caller's total over all its files. It counts entries, not files: a file with two
            // cancellations adds 2, even when a third event makes the function return false.
            ++cancelled;
            // Titles already settled are not removed but named at the end of the line; when there
            // are none, %5 becomes an empty text.
            out() << QStringLiteral("cancelada: %1: entrada %2 (NF-e %3), %4 título(s) em aberto excluído(s)%5\n")
                         .arg(fileName(path))
                         .arg(o.entry.entry)
                         .arg(o.entry.invoice.toString())
                         .arg(o.done.removed)
                         .arg(o.done.settled.isEmpty()
                                 ? QString()
                                 : QStringLiteral("; mantidos, já baixados: ") + o.done.settled.join(QStringLiteral("; ")));
            break;
        }
    }
    if (!any) {
        out() << QStringLiteral("recusado: %1: o arquivo não tem evento de cancelamento de NF-e\n").arg(fileName(path));
        ok = false;
    }
    return ok;
}

// The commission percentage given to an import, refused with an example when it is not one.
double percentOf(const Arguments& a, const QString& text)
{
    // The three imports call this before logIn, so a mistyped percentage ends with exit code 2
    // before a password is asked for.
    const std::optional<double> percent = nfeimport::parsePercent(text);
    if (!percent)
        throw UsageError { QStringLiteral("'%1' não é um percentual válido (por exemplo 2 ou 2,5).").arg(text), a.command };
    return *percent;
}

// What every import of the command line shares: the purchase account (there must be one), the
// percentage, and whether entries post stock.
nfeimport::Options importOptions(Connection& db, double percent)
{
    nfeimport::Options options;
    // Read from the database, so callers come here after logIn. A missing account is an Error and
    // not a UsageError: it is cured in the program's parameters, not on the command line, and the
    // exit code is 1.
    options.account = purchase::purchaseAccount(db);
    if (!options.account.isValid() || options.account.isNull())
        throw Error(QStringLiteral("Não está cadastrada uma conta para o campo \"COMPRA DE MERCADORIAS\" no cadastro "
                                   "de parâmetro."));
    options.percent = percent;
    // Asked once per run and kept in the options, so every file or message of the run posts stock,
    // or does not, by the same answer.
    options.postsStock = purchase::entriesPostStock(db);
    return options;
}

int runImport(const QStringList& args)
{
    const Arguments a = parse(QStringLiteral("import"), args, { QStringLiteral("--percent"), QStringLiteral("--user") },
        { QStringLiteral("--replace") });
    if (a.plain.isEmpty())
        throw UsageError { QStringLiteral("informe os arquivos ou pastas a importar."), a.command };
    // All paths are tested before the first import: one mistyped name among ten stops the run with
    // nothing imported, instead of halfway through.
    for (const QString& path : a.plain) {
        if (!QFileInfo::exists(path))
            throw UsageError { QStringLiteral("arquivo ou pasta não encontrado: %1.").arg(path), a.command };
    }
    const double percent = percentOf(a, a.required(QStringLiteral("--percent")));
    logIn(a);

    Connection& db = Connection::main();
    nfeimport::Options options = importOptions(db, percent);
    options.replaceEarlier = a.has(QStringLiteral("--replace"));

    // Folders have become single files here. With an empty list the loop is passed over, the
    // summary shows zeros and the exit code is 0.
    const QStringList files = nfeimport::filesToImport(a.plain);
    // Indexed by FileOutcome::Status. The summary reads the places 0, 1 and 2 as imported, already
    // present and refused, so a change in the order or number of those values has to be followed
    // here.
    int counts[3] = {};
    int cancelled = 0;
    int cuts = 0;
    for (const QString& path : files) {
        QFile file(path);
        // The order of the tests matters: the size comes first, so a file over the limit is never
        // read into memory here, and the kind is judged by the content, not by the name. A file
        // that is too large, cannot be opened or holds no events goes on to the ordinary import
        // below.
        if (file.size() <= br::kNfeMaxFileSize && file.open(QIODevice::ReadOnly)
            && br::nfeFileKind(file.readAll()) == br::NfeFileKind::Events) {
            file.close();
            // An events file that could not be applied counts among the refused files.
            try {
                if (!applyEvents(path, cancelled))
                    ++counts[int(nfeimport::FileOutcome::Status::Refused)];
            } catch (const Error& e) {
                // Caught for this one file, so that a broken events file is counted and the next
                // files still run. An Error thrown by the ordinary import below is not caught in
                // this loop and ends the run.
                out() << QStringLiteral("recusado: %1: %2\n").arg(fileName(path), e.message());
                ++counts[int(nfeimport::FileOutcome::Status::Refused)];
            }
            out().flush();
            continue;
        }
        // The file may be open from the look at its kind or may never have been opened; close does
        // no harm in either case. The import gets the path, not this object.
        file.close();
        const nfeimport::FileOutcome o
            = nfeimport::importFileAsEntry(db, path, options, Session::login(), Session::now(), options.postsStock);
        ++counts[int(o.status)];
        switch (o.status) {
        case nfeimport::FileOutcome::Status::Imported:
            out() << QStringLiteral("importada: %1: entrada %2, %3, %4\n")
                         .arg(fileName(path))
                         .arg(o.entry)
                         .arg(o.supplier, formatMoney(o.value));
            for (const QString& note : o.notes)
                out() << QStringLiteral("cortado: %1: %2\n").arg(fileName(path), note);
            // Counts texts, not files: an entry with three shortened texts adds 3 to the summary.
            cuts += int(o.notes.size());
            break;
        case nfeimport::FileOutcome::Status::AlreadyPresent:
            out() << QStringLiteral("já lançada: %1: %2\n").arg(fileName(path), o.reason);
            break;
        case nfeimport::FileOutcome::Status::Refused:
            out() << QStringLiteral("recusada: %1: %2\n").arg(fileName(path), o.reason);
            break;
        }
        out().flush();
    }
    // The last part appears only when something was cut. Files of events add to the fourth number
    // by entries cancelled, so the numbers need not add up to the count of files.
    out() << QStringLiteral("%1 importada(s), %2 já lançada(s), %3 recusada(s), %4 cancelada(s)%5.\n")
                 .arg(counts[0])
                 .arg(counts[1])
                 .arg(counts[2])
                 .arg(cancelled)
                 .arg(cuts ? QStringLiteral("; %1 texto(s) cortado(s) para caber no cadastro").arg(cuts) : QString());
    out().flush();
    // Only refusals make the run fail. Three imported and two already present give 0; one refused
    // among them gives 1.
    return counts[2] == 0 ? 0 : 1;
}

// --- capture-mail ---

int runCaptureMail(const QStringList& args)
{
    const Arguments a
        = parse(QStringLiteral("capture-mail"), args, { QStringLiteral("--percent"), QStringLiteral("--user") }, {});
    if (!a.plain.isEmpty())
        throw UsageError { QStringLiteral("argumento inesperado: %1.").arg(a.plain.constFirst()), a.command };
    // Read before logIn, so that a percentage missing from both places is reported as wrong usage
    // before the password is asked for.
    const MailboxSettings settings = MailboxSettings::fromSettings();
    // The command line wins over the settings. An option given with an empty value does not fall
    // back to them; it is refused by the test that follows.
    const QString percentText = a.has(QStringLiteral("--percent")) ? a.required(QStringLiteral("--percent")) : settings.percent;
    if (percentText.isEmpty())
        throw UsageError { QStringLiteral("informe --percent ou o percentual em mailbox/percent nas configurações."),
            a.command };
    const double percent = percentOf(a, percentText);
    logIn(a);

    Connection& db = Connection::main();
    const nfeimport::Options options = importOptions(db, percent);

    mailcapture::Hooks hooks;
    // Each message is said as soon as it is done, so that a run cut short still tells its part.
    hooks.done = [](const mailcapture::MessageResult& m) {
        out() << QStringLiteral("%1: %2\n").arg(m.label(), mailcapture::describeDestination(m));
        // Reasons for refusal belong to the message as a whole and come first; the files found in
        // it follow, each with its own shortened texts.
        for (const QString& reason : m.refused)
            out() << QStringLiteral("  recusado: %1\n").arg(reason);
        for (const mailcapture::FileResult& f : m.files) {
            out() << QStringLiteral("  %1\n").arg(mailcapture::describe(f));
            for (const QString& note : f.notes)
                out() << QStringLiteral("  cortado: %1: %2\n").arg(f.name, note);
        }
        out().flush();
    };
    const mailcapture::Run run = mailcapture::capture(db, settings, options, Session::login(), options.postsStock, hooks);
    // Printed before a failure is thrown, so that a run stopped halfway still says what it did
    // until then.
    out() << run.summary() << '\n';
    out().flush();
    if (!run.failure.isEmpty())
        throw Error(run.failure);
    // A run can end without a failure text and still not be ok, for instance with a refused
    // message, so both are looked at.
    return run.ok() ? 0 : 1;
}

// --- download-invoices ---

int runDownloadInvoices(const QStringList& args)
{
    const Arguments a = parse(QStringLiteral("download-invoices"), args,
        { QStringLiteral("--percent"), QStringLiteral("--key"), QStringLiteral("--user") }, {});
    if (!a.plain.isEmpty())
        throw UsageError { QStringLiteral("argumento inesperado: %1.").arg(a.plain.constFirst()), a.command };
    const QString percentText = a.has(QStringLiteral("--percent")) ? a.required(QStringLiteral("--percent"))
                                                                   : Settings::value(QStringLiteral("dfe/percent")).trimmed();
    if (percentText.isEmpty())
        throw UsageError { QStringLiteral("informe --percent ou o percentual em dfe/percent nas configurações."), a.command };
    const double percent = percentOf(a, percentText);
    // Empty means no single invoice was asked for, and further down that selects the download of
    // what is new instead of one key.
    const QString key = a.has(QStringLiteral("--key")) ? a.required(QStringLiteral("--key")) : QString();
    logIn(a);

    Connection& db = Connection::main();
    dfe::Options options;
    options.import = importOptions(db, percent);
    // The same answer is handed over twice, once inside the import options and once for the
    // download itself; the two have to agree.
    options.postStock = options.import.postsStock;
    options.workFolder = Settings::workFolder();
    // Takes the logged-in user's state, so it has to stand after logIn.
    const dfe::ServiceSettings settings = dfe::ServiceSettings::fromSettings(db, Session::login());
    dfe::DistributionClient client(settings);
    dfe::Hooks hooks;
    // Each document is said as soon as it is done, so that a run cut short still tells its part.
    hooks.done = [](const dfe::DocumentResult& d) {
        out() << d.describe() << '\n';
        for (const mailcapture::FileResult& f : d.results)
            for (const QString& note : f.notes)
                out() << QStringLiteral("  cortado: %1: %2\n").arg(d.nsu, note);
        out().flush();
    };
    // Both calls return the same kind of result, so the summary, the failure and the exit code
    // below serve the whole download and the single key alike.
    const dfe::Run run = key.isEmpty() ? dfe::download(db, client, settings, options, Session::login(), hooks)
                                       : dfe::downloadKey(db, client, settings, key, options, Session::login(), hooks);
    out() << run.summary() << '\n';
    out().flush();
    if (!run.failure.isEmpty())
        throw Error(run.failure);
    return run.ok() ? 0 : 1;
}

// --- reports ---

int runReport(const QStringList& args)
{
    const Arguments a = parse(QStringLiteral("report"), args,
        { QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--pdf"), QStringLiteral("--user") },
        { QStringLiteral("--paid"), QStringLiteral("--open") });
    // Exactly one plain word is accepted, and it has to be the report's name. The message differs
    // for no word and for a wrong one; extra words are shown joined by blanks.
    if (a.plain.size() != 1 || a.plain.constFirst() != QLatin1String("commissions"))
        throw UsageError { a.plain.isEmpty() ? QStringLiteral("informe o relatório (commissions).")
                                             : QStringLiteral("relatório desconhecido: %1 (há: commissions).").arg(a.plain.join(QLatin1Char(' '))),
            a.command };
    if (a.has(QStringLiteral("--paid")) && a.has(QStringLiteral("--open")))
        throw UsageError { QStringLiteral("use --paid ou --open, não os dois."), a.command };
    const QDate from = dateOption(a, QStringLiteral("--from"));
    const QDate to = dateOption(a, QStringLiteral("--to"));
    checkPeriod(a, from, to);
    const QString pdf = a.required(QStringLiteral("--pdf"));
    // Only --open is looked at: with neither switch the report lists the commissions received,
    // just as with --paid.
    const bool paid = !a.has(QStringLiteral("--open"));
    logIn(a);

    // The titles are read from the server as the pages are laid out, and the pages written to the
    // PDF one by one: a month-end run over years of titles needs the memory of a few pages.
    ListRows rows = ListRows::query(Connection::main(), commission::listSql(paid), commission::listParams(from, to));
    // Holds the last figure reported while the rows are read. The callback below keeps a reference
    // to it, so it has to live as long as rows does.
    qint64 titles = 0;
    rows.progress = [&titles](qint64 done) { titles = done; };
    const QString title = QStringLiteral("Relação de Comissão");
    TextReport report(PageSetup::listReport(title));
    commission::printReport(report, caption(title), formatDate(from) + QStringLiteral(" a ") + formatDate(to), rows);
    writePdf(report, pdf);
    // Comes after the PDF is written, so the line never names a file whose writing threw an error.
    // The count of titles is complete here because the rows were read while the report was laid
    // out.
    err() << QStringLiteral("%1: %2 título(s), %3 página(s) em %4\n")
                 .arg(title)
                 .arg(titles)
                 .arg(report.pageCount())
                 .arg(pdf);
    err().flush();
    return 0;
}

int runStatement(const QStringList& args, const CommandLineServices& services)
{
    const Arguments a = parse(QStringLiteral("statement"), args,
        { QStringLiteral("--supplier"), QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--pdf"),
            QStringLiteral("--mail"), QStringLiteral("--user") },
        {});
    if (!a.plain.isEmpty())
        throw UsageError { QStringLiteral("argumento inesperado: %1.").arg(a.plain.constFirst()), a.command };
    const QString supplierText = a.required(QStringLiteral("--supplier"));
    const std::optional<qint64> supplier = parseInteger(supplierText.trimmed());
    // The empty result is tested first, as there is no number to compare when the text is not one.
    // Zero and negative codes are refused too.
    if (!supplier || *supplier <= 0)
        throw UsageError { QStringLiteral("'%1' não é um código de fornecedor.").arg(supplierText), a.command };
    const QDate from = dateOption(a, QStringLiteral("--from"));
    const QDate to = dateOption(a, QStringLiteral("--to"));
    checkPeriod(a, from, to);
    const QString pdf = a.required(QStringLiteral("--pdf"));
    // Stays empty without --mail, and that is what decides at the end whether anything is sent.
    QStringList recipients;
    if (a.has(QStringLiteral("--mail"))) {
        // Settled before logIn, so a text that gives no address is refused before the statement is
        // computed and the PDF written.
        recipients = SmtpClient::splitAddresses(a.required(QStringLiteral("--mail")));
        if (recipients.isEmpty() || !recipients.constFirst().contains(QLatin1Char('@')))
            throw UsageError { QStringLiteral("'%1' não é um endereço de e-mail.").arg(a.required(QStringLiteral("--mail"))), a.command };
    }
    logIn(a);

    Connection& db = Connection::main();
    // Needs the database, so it cannot stand with the other checks. An unknown code ends with exit
    // code 1, where a text that is no number gave 2.
    if (db.scalar(QStringLiteral("select count(*) from cadfornec where codfornec = ?"), { *supplier }).toInt() == 0)
        throw Error(QStringLiteral("O fornecedor %1 não está cadastrado.").arg(*supplier));
    const commission::Statement statement = commission::statement(db, *supplier, from, to);
    TextReport report(PageSetup::listReport(commission::kStatementTitle));
    // The chart is drawn by a function the caller supplies; when there is none, an empty image is
    // passed in its place.
    commission::printStatement(report, statement, services.statementChart ? services.statementChart(statement) : QImage());
    writePdf(report, pdf);
    err() << QStringLiteral("%1 de %2: %3 mês(es) em %4\n")
                 .arg(commission::kStatementTitle, statement.supplierName)
                 .arg(statement.months.size())
                 .arg(pdf);
    err().flush();

    // The PDF is already on disk here. When sending fails the command ends with 1, but the file
    // stays and can be sent by other means.
    if (!recipients.isEmpty()) {
        const QString branch = Session::workingBranchCode();
        const mailaccount::Account account = mailaccount::read(db, branch);
        Dataset company(db);
        company.open(QStringLiteral("SELECT * FROM cadempresa WHERE codempresa=?"), { branch });
        MailMessage m;
        m.fromAddress = account.fromAddress;
        m.fromName = Session::login().userName + QStringLiteral(" - ") + account.companyName;
        m.to = recipients;
        m.subject = commission::kStatementTitle.toUpper();
        // The opening lines ask for fields of the company by name through this function, which
        // answers with empty texts when the branch has no row. Opening and closing lines are
        // joined into one list before they become the body.
        m.body = (mailaccount::openingLines([&company](const QString& field) {
            return company.isEmpty() ? QString() : company.asString(field);
        }) + mailaccount::closingLines(Session::login().userName, Session::now()))
                     .join(QLatin1Char('\n'));
        // Made absolute, so that the attachment does not depend on the current folder when the
        // message is put together.
        m.attachments = { QFileInfo(pdf).absoluteFilePath() };
        m.priority = MailPriority::Highest;
        m.organization = account.companyName;
        m.date = Session::now();
        const SmtpResult sent = SmtpClient::send(account.server, m);
        if (!sent.ok)
            throw Error(QStringLiteral("O extrato não foi enviado: %1").arg(sent.error));
        err() << QStringLiteral("Extrato enviado para %1\n").arg(recipients.join(QStringLiteral(", ")));
        err().flush();
    }
    return 0;
}

// --- copies of the database ---

// What a copy is doing: a line on stderr when the stage changes, or with --progress every
// report on stdout as "progresso<TAB>etapa<TAB>bytes" (the copies window reads them).
backup::ProgressFn progressPrinter(bool machine)
{
    // Shared and not a plain local: the function returned outlives this call, and copies of it
    // have to remember the same last stage, or a stage would be announced again by each copy.
    auto last = std::make_shared<QString>();
    return [machine, last](const backup::Progress& p) {
        if (machine) {
            out() << QStringLiteral("progresso\t%1\t%2\n").arg(p.stage).arg(p.bytes);
            // Flushed at every report, because a reader at the other end of a pipe would otherwise
            // get the lines late and in bursts.
            out().flush();
        } else if (p.stage != *last) {
            // Three reports in a row from one stage print one line; the byte count is shown only
            // with --progress.
            err() << p.stage << QStringLiteral("...\n");
            err().flush();
        }
        *last = p.stage;
    };
}

// Turns a comparison into the command's exit code and says why: 0 when everything matches, 1 with
// a line for each difference. `where` opens the message and is worded by the caller.
int reportComparison(const backup::Comparison& c, const QString& where)
{
    if (c.ok()) {
        err() << QStringLiteral("%1: %2 tabela(s), %3 linha(s); linhas e CHECKSUM TABLE iguais aos da cópia.\n")
                     .arg(where)
                     .arg(c.tables)
                     .arg(c.rows);
        err().flush();
        return 0;
    }
    err() << QStringLiteral("%1: a cópia NÃO confere:\n").arg(where);
    for (const QString& d : c.differences)
        err() << QStringLiteral("  ") << d << QLatin1Char('\n');
    err().flush();
    return 1;
}

int runBackup(const QStringList& args)
{
    const Arguments a = parse(QStringLiteral("backup"), args, { QStringLiteral("--to") },
        { QStringLiteral("--no-verify"), QStringLiteral("--progress") });
    if (!a.plain.isEmpty())
        throw UsageError { QStringLiteral("argumento inesperado: %1.").arg(a.plain.constFirst()), a.command };
    // Starts from the settings, so --to changes the folder alone; the other options, such as how
    // many copies are kept, still come from there.
    backup::Options options = backup::Options::fromSettings();
    if (a.has(QStringLiteral("--to")))
        options.folder = a.required(QStringLiteral("--to"));
    const backup::ProgressFn progress = progressPrinter(a.has(QStringLiteral("--progress")));
    Connection& db = Connection::main();
    // The copy is complete when this returns, and the lines below describe it from its manifest
    // without reading the database again.
    const backup::MadeCopy made = backup::makeCopy(db, options, progress);
    qint64 rows = 0;
    for (const backup::TableFigures& t : made.manifest.tables)
        rows += t.rows;
    err() << QStringLiteral("Cópia gravada e conferida: %1\n  %2 bytes, %3 tabela(s), %4 linha(s)\n  SHA-256 %5\n")
                 .arg(QDir::toNativeSeparators(made.path))
                 .arg(made.bytes)
                 .arg(made.manifest.tables.size())
                 .arg(rows)
                 .arg(QString::fromLatin1(made.sha256));
    for (const QString& old : made.removed)
        err() << QStringLiteral("Cópia antiga removida: %1\n").arg(old);
    err().flush();
    // The copy has been made and described by now, so leaving out the verification still counts as
    // success.
    if (a.has(QStringLiteral("--no-verify")))
        return 0;
    // The exit code becomes that of the comparison: a copy reported above as written can still end
    // the command with 1. The same progress function is passed on, so it goes on from the stage it
    // last printed.
    return reportComparison(backup::verify(db, made.path, options, progress), QStringLiteral("Verificação"));
}

int runRestore(const QStringList& args)
{
    const Arguments a = parse(QStringLiteral("restore"), args, { QStringLiteral("--database") },
        { QStringLiteral("--replace-live"), QStringLiteral("--progress") });
    if (a.plain.size() != 1)
        throw UsageError { QStringLiteral("informe um arquivo de cópia."), a.command };
    const QString name = a.required(QStringLiteral("--database"));
    // Tested before anything is asked of the server, since the name is to become that of a
    // database there. A name such as "loja-2" is refused because of its dash.
    if (!backup::validDatabaseName(name))
        throw UsageError { QStringLiteral("'%1' não serve de nome de banco: use só letras, algarismos e sublinhado.").arg(name),
            a.command };
    Connection& db = Connection::main();
    const bool replace = a.has(QStringLiteral("--replace-live"));
    if (replace) {
        const QString live = db.databaseName();
        // Upper and lower case are not told apart here, but they are in the confirmation below,
        // which has to be typed exactly as the question shows the name.
        if (name.compare(live, Qt::CaseInsensitive) != 0)
            throw UsageError { QStringLiteral("--replace-live substitui o banco em uso, %1; --database deve ser ele.").arg(live),
                a.command };
        err() << QStringLiteral("O banco em uso %1 será APAGADO e refeito a partir da cópia.\n"
                                "Digite o nome do banco para confirmar: ")
                     .arg(live);
        err().flush();
        // When the input is closed or empty this gives an empty text, which does not match the
        // name. An unattended run therefore changes nothing unless the name is fed to it.
        const QString typed = QTextStream(stdin).readLine().trimmed();
        if (typed != live) {
            err() << QStringLiteral("Não confirmado: nada foi alterado.\n");
            err().flush();
            // Declining is not wrong usage, so the code is 1 and not 2; it is also not 0, so a
            // script can tell that no restore took place.
            return 1;
        }
    }
    const backup::Comparison c = backup::restore(db, a.plain.constFirst(), name, backup::Options::fromSettings(), replace,
        progressPrinter(a.has(QStringLiteral("--progress"))));
    return reportComparison(c, QStringLiteral("Restaurada no banco %1").arg(name));
}

int runVerify(const QStringList& args)
{
    const Arguments a = parse(QStringLiteral("verify"), args, {}, { QStringLiteral("--progress") });
    if (a.plain.size() != 1)
        throw UsageError { QStringLiteral("informe um arquivo de cópia."), a.command };
    const backup::Comparison c = backup::verify(Connection::main(), a.plain.constFirst(), backup::Options::fromSettings(),
        progressPrinter(a.has(QStringLiteral("--progress"))));
    // Names the file without its folder. An altered or truncated copy does not come this far: the
    // check of its SHA-256 throws, and runCommandLine reports that.
    return reportComparison(c, QStringLiteral("Verificação de %1").arg(QFileInfo(a.plain.constFirst()).fileName()));
}

int showHelp(const QStringList& args)
{
    if (args.isEmpty()) {
        out() << kGeneralHelp;
        out().flush();
        return 0;
    }
    const QString command = args.constFirst();
    // An unknown word is an error: the general help goes to stderr with exit code 2, while help
    // that was asked for goes to stdout with 0. Words after the first are not looked at.
    if (!kCommandHelp.contains(command)) {
        err() << QStringLiteral("lumaro: comando desconhecido: %1.\n\n").arg(command) << kGeneralHelp;
        err().flush();
        return 2;
    }
    out() << kCommandHelp.value(command);
    out().flush();
    return 0;
}

} // namespace

bool isCommandLine(const QStringList& arguments)
{
    // Only the first argument after the program's name counts: "lumaro import a.xml" is a command
    // line, "lumaro --user ANA import" is not. Size is tested first because at(1) needs a second
    // element.
    return arguments.size() > 1 && kCommands.contains(arguments.at(1));
}

int runCommandLine(const QStringList& arguments, const CommandLineServices& services)
{
    // value gives an empty text when there is no such argument, where at would fail, so the
    // function can be called without isCommandLine having been asked.
    const QString command = arguments.value(1);
    QStringList rest = arguments.mid(2);
    try {
        // Help is settled before the connection is given its settings, so it works with no
        // database at hand.
        if (command == QLatin1String("help"))
            return showHelp(rest);
        if (command == QLatin1String("--help") || command == QLatin1String("-h"))
            return showHelp({});
        // "lumaro import --help" shows the command's help.
        if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h")))
            return showHelp({ command });

        // These three calls come before the commands, because the commands open the connection:
        // its settings and the upgrade that runs after connecting have to be in place by then.
        Connection::main().setSettings(Settings::connection());
        Connection::main().setAfterConnect(runSchemaUpgrade);
        // Called with whole percentages: 40 prints a line, 41 to 49 print nothing. It writes
        // straight to stderr and not through err().
        setUpgradeProgress([](const QString& what, int percent) {
            // Every tenth part of a long upgrade, on the error output (the report stays clean).
            if (percent % 10 == 0)
                std::fprintf(stderr, "Atualização do banco: %s %d%%\n", qPrintable(what), percent);
        });
        if (command == QLatin1String("import"))
            return runImport(rest);
        if (command == QLatin1String("capture-mail"))
            return runCaptureMail(rest);
        if (command == QLatin1String("download-invoices"))
            return runDownloadInvoices(rest);
        if (command == QLatin1String("report"))
            return runReport(rest);
        if (command == QLatin1String("statement"))
            return runStatement(rest, services);
        if (command == QLatin1String("backup"))
            return runBackup(rest);
        if (command == QLatin1String("restore"))
            return runRestore(rest);
        if (command == QLatin1String("verify"))
            return runVerify(rest);
        // Reached by a word that none of the branches above knows. showHelp then answers with its
        // text if it has one, or as an unknown command with exit code 2.
        return showHelp({ command });
    } catch (const UsageError& e) {
        // UsageError has no base class, so the handlers below would not catch it. The command's
        // name fills both places marked %1, as in "lumaro import: ..." and "lumaro help import".
        err() << QStringLiteral("lumaro %1: %2\nUse \"lumaro help %1\" para ver as opções.\n").arg(e.command, e.text);
        err().flush();
        return 2;
    } catch (const Error& e) {
        err() << QStringLiteral("lumaro %1: %2\n").arg(command, e.message());
        err().flush();
        return 1;
    } catch (const std::exception& e) {
        // what() gives bytes in the system's own encoding, so they are converted before they join
        // the text. This is the net for errors from the standard library, which get exit code 1
        // like a failed job.
        err() << QStringLiteral("lumaro %1: %2\n").arg(command, QString::fromLocal8Bit(e.what()));
        err().flush();
        return 1;
    }
}

} // namespace lumaro
