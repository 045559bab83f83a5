// Several terminals at once through the business services, then the invariants the services must
// keep (scripts/soak starts the server or the cluster and the terminals).
//
//   lumaro_soak prepare FOLDER      the fixtures (account, parameters, customer, shared payables)
//                                   and the pool of NF-e files every terminal imports from
//   lumaro_soak terminal FOLDER ID SECONDS
//                                   acts as a terminal for that long: imports (sometimes in place
//                                   of the earlier entry), settles and corrects commissions, edits
//                                   and settles the shared payables, runs receivable instalments,
//                                   removes entries and applies cancellation events; writes what
//                                   it did to FOLDER/terminal-ID.log
//   lumaro_soak check FOLDER        reads every log and the database: prints the actions, the
//                                   conflicts reported to a terminal and each violation; exit
//                                   code 1 when there is one
//
// The connection is the program's: the settings file named by LUMARO_CONFIG.
#include "commissions/CommissionTitles.h"
#include "core/LoginState.h"
#include "core/SchemaUpgrade.h"
#include "core/Settings.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "payables/PayableTitles.h"
#include "commissions/CommissionFigures.h"
#include "printing/PurchasesReport.h"
#include "purchases/NfeImport.h"
#include "purchases/PurchaseEntryStore.h"
#include "receivables/InstalmentRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTextStream>

#include <map>

using namespace lumaro;

namespace {

// Each settlement takes a title out of the open ones, so the window of 12 moves up through the
// stock. Once all 3000 are settled the pick comes back empty and the payable action does nothing.
constexpr int kSharedPayables = 3000; // the terminals work on the 12 lowest still open
// prepare and act derive their ranges from this same constant, so a changed value needs a new
// prepare before a terminal draws a number whose file does not exist.
constexpr int kInvoices = 24; // invoice numbers 1..24 in series 1, and 1..8 in series 2

// One buffered stream shared by all the commands; main flushes it before returning on both its
// normal and its error path.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Builds the 44 digits as a fixed 22-digit head, the series in 3 digits, the number in 9 and a
// fixed 10-digit tail. keyOf(1, 1) gives exactly the sample's own key, which prepare relies on
// when it swaps keys; keyOf(2, 7) differs from it only in the middle, 002000000007.
QString keyOf(int series, int number)
{
    return QStringLiteral("3515016201329400014355") + QStringLiteral("%1").arg(series, 3, 10, QLatin1Char('0'))
        + QStringLiteral("%1").arg(number, 9, 10, QLatin1Char('0')) + QStringLiteral("1000000017");
}

// prepare writes and act reads through this one function, so the names agree: series 2, number 7
// is nfe-2-007.xml.
QString invoicePath(const QString& folder, int series, int number)
{
    return QDir(folder).filePath(QStringLiteral("nfe-%1-%2.xml").arg(series).arg(number, 3, 10, QLatin1Char('0')));
}

// Reads the whole result before returning, so a caller can run other statements while it loops
// over the values. No rows gives an empty list.
QVariantList column(Connection& db, const QString& sql, const QVariantList& params = {})
{
    QVariantList values;
    QSqlQuery q = db.run(sql, params);
    while (q.next())
        values << q.value(0);
    return values;
}

// --- prepare ---

int prepare(const QString& folder)
{
    QDir().mkpath(folder);
    // The path is joined at compile time from LUMARO_SOURCE_DIR, so prepare needs the source tree
    // to be where it was when the tool was built.
    QFile sample(QStringLiteral(LUMARO_SOURCE_DIR "/tests/purchasing/data/brdanfe_with_three_pages.xml"));
    if (!sample.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Sem o arquivo de exemplo %1.").arg(sample.fileName()));
    const QByteArray data = sample.readAll();
    // Must be the key that the sample file holds. replace() does nothing when the text is not
    // found, so with another sample every generated file would silently keep the same key.
    const QString sampleKey = QStringLiteral("35150162013294000143550010000000011000000017");
    for (int series : { 1, 2 }) {
        for (int number = 1; number <= (series == 1 ? kInvoices : kInvoices / 3); ++number) {
            QByteArray invoice = data;
            // The key, the series and the number are changed together so that each file agrees
            // with itself. The replacements match exact text, tags included, and change every
            // occurrence; for series 1, number 1 they leave the file as it was.
            invoice.replace(sampleKey.toLatin1(), keyOf(series, number).toLatin1());
            invoice.replace("<serie>1</serie>", QByteArray("<serie>") + QByteArray::number(series) + "</serie>");
            invoice.replace("<nNF>1</nNF>", QByteArray("<nNF>") + QByteArray::number(number) + "</nNF>");
            QFile file(invoicePath(folder, series, number));
            if (!file.open(QIODevice::WriteOnly) || file.write(invoice) != invoice.size())
                throw Error(QStringLiteral("Não foi possível gravar %1.").arg(file.fileName()));
        }
    }
    // The database is first used here, after the files, so a missing sample or an unwritable
    // folder stops prepare before it adds a row.
    Connection& db = Connection::main();
    Transaction transaction(db);
    // With "insert ignore" a duplicate key is skipped instead of failing, so an account 9005 left
    // by an earlier prepare is kept as it is.
    db.execute(QStringLiteral("insert ignore into cadcontagerencial (codconta, descricao) values (9005, 'COMPRA DE MERCADORIAS')"));
    // An empty parameters table gets a row for branch 1; otherwise the update has no "where" and
    // points every existing row at account 9005, the account the terminals import with.
    if (!db.scalar(QStringLiteral("select 1 from cadparametos limit 1")).isValid())
        db.execute(QStringLiteral("insert into cadparametos (codfilial, contcompramercadoria) values (1, 9005)"));
    else
        db.execute(QStringLiteral("update cadparametos set contcompramercadoria = 9005"));
    db.execute(QStringLiteral("insert into cadfornec (fornecedor, fantasia) values ('SOAK FORNECEDOR', 'SOAK')"));
    // The highest code is taken because repeated prepares can leave several suppliers of this
    // name. The Terminal constructor finds its customer the same way.
    const QVariant supplier = db.scalar(QStringLiteral("select max(codfornec) from cadfornec where fornecedor = 'SOAK FORNECEDOR'"));
    db.execute(QStringLiteral("insert into cadcliente (cliente) values ('SOAK CLIENTE')"));
    // Amounts run from 100 to 149 and repeat every 50 titles: title 1 is 101, title 49 is 149,
    // title 50 is 100. The "SOAK PAGAR" prefix in historico is what the terminals later select by.
    for (int i = 1; i <= kSharedPayables; ++i)
        db.execute(QStringLiteral("insert into contaspagar (tipo, codfornec, codconta, dtlancamento, dtvencimento, valor, "
                                  "historico, quitado, CodFilial) values ('A', ?, 9005, current_date, current_date, ?, ?, 'N', 1)"),
            { supplier, 100.0 + i % 50, QStringLiteral("SOAK PAGAR %1").arg(i) });
    transaction.commit();
    out() << QStringLiteral("preparado: %1 notas, %2 contas a pagar compartilhadas\n")
                 .arg(kInvoices + kInvoices / 3)
                 .arg(kSharedPayables);
    return 0;
}

// --- a terminal ---

struct Counts
{
    std::map<QString, int> done;      // action -> times it wrote
    std::map<QString, int> conflicts; // action -> another terminal's change reported
    std::map<QString, int> refused;   // action -> refused by a rule (with its message)
    std::map<QString, int> errors;    // action -> failed otherwise
};

// The value indexes kActionNames, so both lists must keep the same order. Those names are also the
// keys of the counters in the logs, by which check adds up the terminals.
enum Action { Import, SettleCommission, CorrectCommission, Payable, Receivables, RemoveEntry, Cancel };
const char* const kActionNames[] = { "importar", "baixar comissão", "corrigir comissão", "conta a pagar",
    "parcelas a receber", "excluir lançamento", "cancelamento" };

// One simulated terminal. run draws an action and hands it to act, which calls the service and
// either counts the outcome itself or throws; run turns the exception into a conflict or a failure
// and goes on. Facts that check verifies later go to the log as they happen, the counters only at
// the end. The login is held in Session, outside the object, so each terminal needs its own
// process.
class Terminal
{
public:
    // The seed depends only on the id (1 gives 7936, 2 gives 15855), so terminals draw different
    // sequences. The same id starts from the same sequence again, but what it does still depends
    // on the rows it finds.
    Terminal(const QString& folder, int id)
        : m_folder(folder)
        , m_id(id)
        , m_random(quint32(id) * 7919u + 17u)
        , m_log(QDir(folder).filePath(QStringLiteral("terminal-%1.log").arg(id)))
    {
        // Truncating drops this id's earlier log. Logs of other ids stay in the folder, and check
        // reads every terminal-*.log it finds there, so a run with fewer terminals should start
        // from a folder without old logs.
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Error(QStringLiteral("Não foi possível gravar %1.").arg(m_log.fileName()));
        Session::login().userName = QStringLiteral("SOAK%1").arg(id);
        Session::login().userCode = QString::number(900 + id);
        Session::login().branchCode = QStringLiteral("1");
        // Needs the customer that prepare inserted; without it max() is null and the receivables
        // action would run with customer 0.
        m_customer = Connection::main().scalar(QStringLiteral("select max(codcli) from cadcliente where cliente = 'SOAK CLIENTE'"));
    }

    void run(int seconds)
    {
        QElapsedTimer clock;
        clock.start();
        // The clock is looked at only between actions, so an action begun just before the limit
        // still runs to its end.
        while (clock.elapsed() < qint64(seconds) * 1000) {
            // Out of 100: 35 imports, 15 commission settlements, 8 corrections, 22 payables, 8
            // receivable runs, 6 removals and 6 cancellations. A draw of 57 is still a correction,
            // 58 is the first payable.
            const int dice = int(m_random.bounded(100));
            const Action action = dice < 35 ? Import : dice < 50 ? SettleCommission : dice < 58 ? CorrectCommission
                : dice < 80 ? Payable : dice < 88 ? Receivables : dice < 94 ? RemoveEntry : Cancel;
            const QString name = QString::fromUtf8(kActionNames[action]);
            try {
                act(action, name);
            } catch (const payables::TitleChangedError&) {
                // The title was changed by someone else between opening and saving, which is an
                // expected outcome here. This handler stands before the more general ones so that
                // it is not counted as a failure.
                ++m_counts.conflicts[name];
            } catch (const DbError& e) {
                // A deadlock, or on a cluster another node certified first: the action was undone
                // and the terminal told so.
                if (e.nativeCode() == QLatin1String("1213") || e.nativeCode() == QLatin1String("1205")
                    || e.message().startsWith(QStringLiteral("Outro terminal gravou"))) {
                    ++m_counts.conflicts[name];
                } else {
                    ++m_counts.errors[name];
                    // Line breaks in the message become spaces because check takes each line of
                    // the log as one record.
                    write(QStringLiteral("erro\t%1\t%2").arg(name, QString(e.message()).replace(QLatin1Char('\n'), QLatin1Char(' '))));
                }
            } catch (const Error& e) {
                ++m_counts.errors[name];
                write(QStringLiteral("erro\t%1\t%2").arg(name, QString(e.message()).replace(QLatin1Char('\n'), QLatin1Char(' '))));
            }
        }
        // Writes one line per kind and action, such as conta, feito, importar, 12, separated by
        // tabs. A terminal that is killed before this point leaves its event lines but no
        // counters, so check would show too few actions for it.
        for (const auto& [kind, counts] : { std::pair{ "feito", &m_counts.done }, std::pair{ "conflito", &m_counts.conflicts },
                 std::pair{ "recusado", &m_counts.refused }, std::pair{ "falha", &m_counts.errors } })
            for (const auto& [action, n] : *counts)
                write(QStringLiteral("conta\t%1\t%2\t%3").arg(QLatin1String(kind), action).arg(n));
    }

private:
    // The flush after each line hands it to the system at once, so what was already logged
    // survives if the process dies later.
    void write(const QString& line)
    {
        m_log.write((line + QLatin1Char('\n')).toUtf8());
        m_log.flush();
    }

    // Picks one row of the result with equal chance, or gives an invalid QVariant when there is
    // none, which callers must test. Nothing reserves the row: another terminal may change or
    // delete it before the service runs, and that race is what the actions exercise.
    QVariant randomRow(const QString& sql, const QVariantList& params = {})
    {
        const QVariantList rows = column(Connection::main(), sql, params);
        return rows.isEmpty() ? QVariant() : rows.at(int(m_random.bounded(quint32(rows.size()))));
    }

    // Ends in one of three ways: it counts the outcome as done, refused or conflict; it returns
    // uncounted when there is no row to work on; or it throws, and run does the counting.
    void act(Action kind, const QString& action)
    {
        Connection& db = Connection::main();
        if (kind == Import) {
            // One draw in four takes series 2, which makes all 32 files equally likely: 3/4 over
            // 24 numbers and 1/4 over 8 numbers are both 1/32.
            const int series = m_random.bounded(4) == 0 ? 2 : 1;
            const int number = 1 + int(m_random.bounded(quint32(series == 1 ? kInvoices : kInvoices / 3)));
            nfeimport::Options options;
            // Gives a commission of 2, 2.5 or 3 percent, so imports of the same invoice can differ
            // in their commission titles.
            options.percent = 2 + double(m_random.bounded(3)) / 2;
            options.replaceEarlier = m_random.bounded(10) == 0;
            options.account = 9005;
            options.postsStock = true;
            const nfeimport::FileOutcome o = nfeimport::importFileAsEntry(
                db, invoicePath(m_folder, series, number), options, Session::login(), Session::now(), true);
            if (o.status == nfeimport::FileOutcome::Status::Imported) {
                ++m_counts.done[action];
                write(QStringLiteral("importada\t%1\t%2").arg(o.entry).arg(keyOf(series, number)));
            } else if (o.status == nfeimport::FileOutcome::Status::AlreadyPresent) {
                ++m_counts.refused[action];
            } else if (o.reason.contains(QStringLiteral("já foram baixados"))) {
                // The import was refused because titles are already settled. The case is told
                // apart by the wording of the reason, so if the service's message changes, these
                // refusals turn into failures.
                ++m_counts.refused[action];
            } else if (o.reason.startsWith(QStringLiteral("Outro terminal gravou"))) {
                ++m_counts.conflicts[action]; // undone and said: a deadlock, or another node first
            } else {
                // Any other reason goes to run's handler for Error, which counts it as a failure
                // and writes it to the log.
                throw Error(o.reason);
            }
        } else if (kind == SettleCommission) {
            // Every terminal chooses among the same 50 newest open commissions, which keeps them
            // colliding on the same titles.
            const QVariant key = randomRow(QStringLiteral(
                "select coddebito from contaspagar where tipo = 'C' and dtpagamento is null and numtransent is not null "
                "order by coddebito desc limit 50"));
            if (!key.isValid())
                return;
            if (commissions::settleCommission(db, key.toLongLong())) {
                ++m_counts.done[action];
                // Logged only after the service reported success; check later requires this title
                // to exist with both of its payment dates filled.
                write(QStringLiteral("comissão baixada\t%1").arg(key.toLongLong()));
            } else {
                ++m_counts.conflicts[action];
            }
        } else if (kind == CorrectCommission) {
            // Unlike the settlement above, this does not filter on dtpagamento, so settled
            // commissions are corrected too.
            const QVariant key = randomRow(QStringLiteral(
                "select coddebito from contaspagar where tipo = 'C' and numtransent is not null order by coddebito desc limit 50"));
            if (!key.isValid())
                return;
            const std::optional<QVariantList> row = db.firstRow(
                QStringLiteral("select dtlancamento, dtvencimento, dtpagamento, valor, PercComissao from contaspagar "
                               "where coddebito = ?"),
                { key });
            // The title was deleted after it was picked; nothing was attempted, so nothing is
            // counted.
            if (!row)
                return;
            // The values follow the column order of the select above. They are the row as this
            // terminal saw it, passed along with the wanted values; a false result is counted as
            // another terminal's change.
            commissions::TitleValues listed { row->at(0), row->at(1), row->at(2), row->at(3), row->at(4) };
            commissions::TitleValues wanted = listed;
            // Adds one cent and rounds again to cents, so that repeated corrections do not build
            // up binary fractions.
            wanted.amount = purchase::cents(listed.amount.toDouble() + 0.01);
            if (commissions::correctTitle(db, key.toLongLong(), listed, wanted, true))
                ++m_counts.done[action];
            else
                ++m_counts.conflicts[action];
        } else if (kind == Payable) {
            const QVariant key = randomRow(QStringLiteral("select coddebito from contaspagar where historico like 'SOAK PAGAR %' "
                                                          "and dtpagamento is null order by coddebito limit 12"));
            if (!key.isValid())
                return;
            Dataset record(db);
            payables::openTitle(record, key);
            // The title was open when it was listed, but another terminal may have paid it since,
            // so it is tested again on the record just opened. Emptiness comes first because there
            // is no field to read without a row.
            if (record.isEmpty() || !record.isNull(QStringLiteral("dtpagamento"))) {
                ++m_counts.refused[action]; // settled already: not edited
                return;
            }
            record.edit();
            // One visit in three pays the title; the others edit its amount and history and leave
            // it open for the next terminal.
            const bool settle = m_random.bounded(3) == 0;
            if (settle) {
                payables::Settlement settlement;
                settlement.userCode = 900 + m_id;
                // The terminal's own id serves as the cash register, and check compares codbanco
                // with it to tell whose payment is in the database.
                settlement.cashRegister = m_id;
                settlement.amountPaid = record.value(QStringLiteral("valor"));
                settlement.markSettled = true;
                const double paid = record.asDouble(QStringLiteral("valor"));
                payables::saveTitle(record, settlement);
                // Written after saveTitle returns, so a save that throws leaves no claim of
                // payment. The two decimals must match the format check uses, because the amounts
                // are compared as text.
                write(QStringLiteral("conta paga\t%1\t%2\t%3").arg(key.toLongLong()).arg(m_id).arg(paid, 0, 'f', 2));
            } else {
                record.setValue(QStringLiteral("valor"), purchase::cents(record.asDouble(QStringLiteral("valor")) + 1));
                // Keeps the text before the first bar and puts this terminal's mark after it:
                // "SOAK PAGAR 7|T2" edited by terminal 3 becomes "SOAK PAGAR 7|T3". The field does
                // not grow with each edit, and the title still matches the "SOAK PAGAR" filter.
                record.setValue(QStringLiteral("historico"),
                    record.asString(QStringLiteral("historico")).section(QLatin1Char('|'), 0, 0) + QStringLiteral("|T%1").arg(m_id));
                payables::saveTitle(record, std::nullopt);
            }
            ++m_counts.done[action];
        } else if (kind == Receivables) {
            receivables::InstalmentRun run;
            run.customer = m_customer.toLongLong();
            run.account = 9005;
            run.history = QStringLiteral("SOAK T%1").arg(m_id);
            run.amount = 50;
            run.count = 3;
            // One due date per instalment, so the loop must agree with run.count. addMonths falls
            // back to the last day of a shorter month: 31 January plus one month is the end of
            // February.
            for (int i = 0; i < 3; ++i)
                run.dueDates << QDate::currentDate().addMonths(i + 1);
            run.branch = 1;
            run.currency = 1;
            receivables::writeRun(db, run, Session::login());
            ++m_counts.done[action];
            write(QStringLiteral("parcelas\t3"));
        } else if (kind == RemoveEntry) {
            const QVariant entry = randomRow(QStringLiteral("select numtransent from nfentradas order by numtransent desc limit 30"));
            if (!entry.isValid())
                return;
            const purchase::Removal removal = purchase::removeEntry(db, entry.toLongLong(), true);
            if (removal.removed) {
                ++m_counts.done[action];
                write(QStringLiteral("excluída\t%1").arg(entry.toLongLong()));
            } else if (!removal.settled.isEmpty()) {
                // Settled titles stand in the way of the removal, which is a rule at work and not
                // a conflict.
                ++m_counts.refused[action];
            } else {
                ++m_counts.conflicts[action]; // removed by another terminal first
            }
        } else {
            const QVariant key = randomRow(QStringLiteral("select ChaveNFe from nfentradas where ChaveNFe is not null "
                                                          "and cancelada is null order by numtransent desc limit 30"));
            if (!key.isValid())
                return;
            br::NfeEvent event;
            event.chNFe = key.toString();
            event.tpEvento = QStringLiteral("110111");
            event.protocol = QStringLiteral("135150000000002");
            event.cStat = 135;
            // Only an outcome of kind Cancelled counts as done. Any other kind is taken as a
            // conflict, since the entry was present and not cancelled when it was picked.
            for (const nfeimport::EventOutcome& o : nfeimport::applyCancellations(db, { event }, {})) {
                if (o.kind == nfeimport::EventOutcome::Kind::Cancelled) {
                    ++m_counts.done[action];
                    write(QStringLiteral("cancelada\t%1").arg(o.entry.entry));
                } else {
                    ++m_counts.conflicts[action];
                }
            }
        }
    }

    QString m_folder;
    int m_id = 0;
    QRandomGenerator m_random;
    QFile m_log;
    QVariant m_customer;
    Counts m_counts;
};

// --- the invariants ---

int check(const QString& folder)
{
    Connection& db = Connection::main();
    std::map<QString, int> done, conflicts, refused, errors;
    QStringList violations;
    std::map<qint64, QPair<int, QString>> paidPayables; // title -> terminal, amount
    QList<qint64> settledCommissions;
    const QStringList logs = QDir(folder).entryList({ QStringLiteral("terminal-*.log") }, QDir::Files, QDir::Name);
    for (const QString& name : logs) {
        QFile log(QDir(folder).filePath(name));
        if (!log.open(QIODevice::ReadOnly))
            continue;
        for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            // Four kinds of line are used here: counters, payments, commission settlements and
            // errors. The others, such as "importada" or "parcelas", only leave a trace for
            // whoever reads the log.
            if (f.at(0) == QLatin1String("conta") && f.size() == 4) {
                auto& counts = f.at(1) == QLatin1String("feito") ? done : f.at(1) == QLatin1String("conflito") ? conflicts
                    : f.at(1) == QLatin1String("recusado")                                                    ? refused
                                                                                                              : errors;
                counts[f.at(2)] += f.at(3).toInt();
            } else if (f.at(0) == QLatin1String("conta paga")) {
                const qint64 title = f.at(1).toLongLong();
                // A title leaves the open ones once paid, so a second payment line for it means
                // two settlements were both accepted. The map then keeps the line read last, in
                // order of log name and not of time, so the comparison further down may report the
                // same title again.
                if (paidPayables.count(title))
                    violations << QStringLiteral("a conta %1 foi paga por dois terminais").arg(title);
                paidPayables[title] = { f.at(2).toInt(), f.at(3) };
            } else if (f.at(0) == QStringLiteral("comissão baixada")) {
                settledCommissions << f.at(1).toLongLong();
            } else if (f.at(0) == QLatin1String("erro")) {
                out() << QStringLiteral("falha (%1): %2\n").arg(name, f.mid(1).join(QStringLiteral(": ")));
            }
        }
    }

    // Every entry's titles are its own and complete: an entry that is not cancelled holds its
    // three instalments, their commissions and the invoice's commission; no title names an entry
    // that is gone; no access key is held twice.
    QSqlQuery incomplete = db.run(QStringLiteral(
        "select e.numtransent, count(c.coddebito) from nfentradas e left join contaspagar c on c.numtransent = e.numtransent "
        "where e.cancelada is null and e.ChaveNFe is not null group by e.numtransent having count(c.coddebito) <> 7"));
    // The left join keeps an entry that has no titles at all, and count(c.coddebito) gives 0 for
    // it, so it is reported like one with 6 or 8.
    while (incomplete.next())
        violations << QStringLiteral("a entrada %1 tem %2 títulos (são 7)").arg(incomplete.value(0).toString(), incomplete.value(1).toString());
    for (const QVariant& title : column(db, QStringLiteral("select c.coddebito from contaspagar c where c.numtransent is not null "
                                                           "and not exists (select 1 from nfentradas e where e.numtransent = c.numtransent)")))
        violations << QStringLiteral("o título %1 é de uma entrada que não existe mais").arg(title.toString());
    for (const QVariant& key : column(db, QStringLiteral("select ChaveNFe from nfentradas where ChaveNFe is not null "
                                                         "group by ChaveNFe having count(*) > 1")))
        violations << QStringLiteral("a chave %1 está em duas entradas").arg(key.toString());
    // A cancelled entry keeps only settled titles.
    for (const QVariant& title : column(db, QStringLiteral(
             "select c.coddebito from contaspagar c join nfentradas e on e.numtransent = c.numtransent where e.cancelada = 'S' "
             "and c.dtpagamento is null and c.dtpgtocomiss is null and coalesce(c.quitado, 'N') <> 'S'")))
        violations << QStringLiteral("o título %1 em aberto ficou numa entrada cancelada").arg(title.toString());

    // No settlement overwritten unseen: what a terminal paid is there as it paid it.
    for (const auto& [title, paid] : paidPayables) {
        const std::optional<QVariantList> row = db.firstRow(
            QStringLiteral("select dtpagamento, codbanco, round(vlpago, 2) from contaspagar where coddebito = ?"), { title });
        // All of it must hold: the row exists, has a payment date, carries the terminal's id in
        // codbanco and has the same amount. A payment of 104 by terminal 3 was logged as "104.00",
        // and the stored number is formatted alike before comparing.
        if (!row || row->at(0).isNull() || row->at(1).toInt() != paid.first
            || QString::number(row->at(2).toDouble(), 'f', 2) != paid.second)
            violations << QStringLiteral("o pagamento da conta %1 pelo terminal %2 foi sobrescrito").arg(title).arg(paid.first);
    }
    for (qint64 title : settledCommissions) {
        const std::optional<QVariantList> row
            = db.firstRow(QStringLiteral("select dtpagamento, dtpgtocomiss from contaspagar where coddebito = ?"), { title });
        // A settled commission can fail in two ways that are reported apart: the row is there but
        // one of its dates was cleared, or, just below, the row is gone.
        if (row && (row->at(0).isNull() || row->at(1).isNull()))
            violations << QStringLiteral("a baixa da comissão %1 foi desfeita").arg(title);
        if (!row)
            violations << QStringLiteral("a comissão baixada %1 foi excluída").arg(title);
    }

    // No commission counted twice: the report's totals are the commission titles' own sum.
    const QDate from(2000, 1, 1), to(2100, 12, 31);
    const double report = commission::total(db, false, from, to, QString()) + commission::total(db, true, from, to, QString());
    // The inner joins leave out commission titles without an entry or without a customer record,
    // and "between" leaves out those without a due date.
    const double titles = db.scalar(QStringLiteral(
        "select round(coalesce(sum(c.VlComissao), 0), 2) from contaspagar c join nfentradas e on e.numtransent = c.numtransent "
        "join cadcliente k on k.codcli = e.codcli where c.tipo = 'C' and c.dtvencimento between ? and ?"), { from, to }).toDouble();
    // Half a cent of tolerance lets the noise of binary sums pass, while a real difference of one
    // cent is still reported.
    if (qAbs(report - titles) > 0.005)
        violations << QStringLiteral("o relatório de comissões soma %1, os títulos %2").arg(report, 0, 'f', 2).arg(titles, 0, 'f', 2);
    // The purchases report's total is the sum of the rows it lists.
    const purchaselist::Statement list = purchaselist::listStatement(from, to);
    // Adds up the rows of the report's own statement here, apart from the service's total, so that
    // the two can disagree.
    double listed = 0;
    QSqlQuery rows = db.run(list.sql, list.params);
    while (rows.next())
        listed += rows.value(QStringLiteral("vltotalnf")).toDouble();
    const double purchases = purchaselist::total(db, from, to);
    if (qAbs(purchases - std::round(listed * 100) / 100) > 0.005)
        violations << QStringLiteral("o relatório de compras soma %1, as linhas %2").arg(purchases, 0, 'f', 2).arg(listed, 0, 'f', 2);

    int actions = 0, reported = 0, refusals = 0, failures = 0;
    out() << QStringLiteral("%1 terminais\n").arg(logs.size());
    std::map<QString, bool> names;
    // Collects the names from all four maps, so an action that only failed or was only refused
    // still gets its line in the summary.
    for (auto* m : { &done, &conflicts, &refused, &errors })
        for (const auto& [name, n] : *m)
            names[name] = true;
    for (const auto& [name, unused] : names) {
        out() << QStringLiteral("  %1: %2 feitas, %3 conflitos informados, %4 recusadas, %5 falhas\n")
                     .arg(name, -20)
                     .arg(done[name])
                     .arg(conflicts[name])
                     .arg(refused[name])
                     .arg(errors[name]);
        // Indexing a map with a name it lacks adds it with 0, so the four totals need no test for
        // missing actions.
        actions += done[name];
        reported += conflicts[name];
        refusals += refused[name];
        failures += errors[name];
    }
    for (const QString& v : violations)
        out() << QStringLiteral("VIOLAÇÃO: %1\n").arg(v);
    out() << QStringLiteral("ações: %1, conflitos informados: %2, recusas: %3, falhas: %4, violações: %5\n")
                 .arg(actions)
                 .arg(reported)
                 .arg(refusals)
                 .arg(failures)
                 .arg(violations.size());
    // Failures also give exit code 1, even without a violation. Conflicts and refusals do not, as
    // they are expected when terminals compete.
    return violations.isEmpty() && failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    try {
        // The settings and the hook for after connecting must be in place before a command first
        // uses the connection, and the Terminal constructor already queries it.
        Connection::main().setSettings(Settings::connection());
        Connection::main().setAfterConnect(runSchemaUpgrade);
        // Stays 2 when the command is unknown or has the wrong number of arguments, which tells a
        // usage mistake from the 1 of a failed check or an error. The sizes count the program name
        // too, so "terminal" with its three values makes 5.
        int rc = 2;
        if (command == QLatin1String("prepare") && args.size() == 3)
            rc = prepare(args.at(2));
        else if (command == QLatin1String("terminal") && args.size() == 5) {
            // toInt gives 0 for text that is not a number, so a mistyped duration ends the
            // terminal at once without any action.
            Terminal terminal(args.at(2), args.at(3).toInt());
            terminal.run(args.at(4).toInt());
            rc = 0;
        } else if (command == QLatin1String("check") && args.size() == 3)
            rc = check(args.at(2));
        else
            out() << QStringLiteral("uso: lumaro_soak prepare PASTA | terminal PASTA N SEGUNDOS | check PASTA\n");
        out().flush();
        return rc;
    } catch (const Error& e) {
        // Reached by errors outside the action loop, such as a missing sample file, a log that
        // cannot be created or a query that fails in prepare or check.
        out() << QStringLiteral("lumaro_soak %1: %2\n").arg(command, e.message());
        out().flush();
        return 1;
    }
}
