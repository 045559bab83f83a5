#pragma once

#include <QImage>
#include <QStringList>
#include <functional>

namespace lumaro {

namespace commission {
struct Statement;
}

// The program without a window, for work nobody needs to watch (invoices received by e-mail,
// month-end reports on a schedule):
//   lumaro import ARQUIVO|PASTA... --percent P [--replace] --user LOGIN
//   lumaro report commissions --from DATA --to DATA [--paid|--open] --pdf ARQUIVO --user LOGIN
//   lumaro statement --supplier CÓDIGO --from DATA --to DATA --pdf ARQUIVO [--mail ENDEREÇO] --user LOGIN
//   lumaro --help | lumaro help [COMANDO]
// The user must be a user of the program: the password comes from LUMARO_PASSWORD or is asked
// without echo, and the rows written carry that user as the windows' rows do. The database and
// the work folder come from the settings. Messages go to stderr in Portuguese; the exit code is
// 0 only on success (1: the work failed, 2: the command line was wrong).

// What the windows part lends the command line: the statement's chart.
struct CommandLineServices
{
    std::function<QImage(const commission::Statement&)> statementChart;
};

// Whether the arguments (the program first) are a command of the command line.
bool isCommandLine(const QStringList& arguments);

// Runs it; returns the exit code.
int runCommandLine(const QStringList& arguments, const CommandLineServices& services = {});

} // namespace lumaro
