/*
 * Inserts one contasreceber row per due date of a run inside a single transaction, and rewords a
 * database error so that it opens by saying nothing was written.
 */
#include "receivables/InstalmentRun.h"

#include "core/LoginState.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Formats.h"

namespace lumaro::receivables {

namespace {

// The thirteen placeholders are filled by position in writeRun(), so a change to the columns must
// be made in the same order in both places.
const QString kInsert = QStringLiteral(
    "insert into contasreceber (numped, codcli, codconta, historico, dtvencimento, vlliq, dtfaturamento, Usuario, "
    "CodUsuario, CodFilial, Avulso, moeda, moedaorig, parcela, numerodocumento, autorizacao, cxencerrado) "
    "values ('0', ?, ?, ?, ?, ?, current_date, ?, ?, ?, 'S', ?, ?, ?, ?, ?, current_date)");

} // namespace

void writeRun(Connection& db, const InstalmentRun& run, const LoginState& login)
{
    // A user code that does not parse as an integer is stored as null; the user name still goes on
    // the row.
    const std::optional<qint64> userCode = parseInteger(login.userCode.trimmed());
    try {
        Transaction transaction(db);
        int number = 1;
        for (const QDate& due : run.dueDates) {
            db.execute(kInsert,
                { run.customer, run.account, run.history, due, run.amount, login.userName,
                    userCode ? QVariant(*userCode) : QVariant(), run.branch, run.currency, run.currency, number,
                    run.document, run.authorization });
            ++number;
        }
        transaction.commit();
    } catch (const Error& e) {
        throw Error(QStringLiteral("Nenhuma parcela foi lançada.\n\n%1").arg(e.message()));
    }
}

} // namespace lumaro::receivables
