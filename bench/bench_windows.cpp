// Opening every window of the ribbon over a database of ten years: LUMARO_BENCH_ROWS suppliers
// (100,000 unless told) with their search index, as many customers, ten titles per supplier
// (1,000,000: a commission and three instalments of each purchase entry, which they point at,
// over ten years of dates, a third settled), a receivable per customer and an order per two
// suppliers. Each window is timed from its factory's call until it is shown in an office-sized
// frame and its lists have painted, best of a few openings; beside it, in the same run, the same
// window opened over a first-day database (the same schema holding a few dozen rows): ten years
// should open at the speed of the first day. Goal: at most 200 ms each, and no statement that
// changes a row or the structure at an opening (the usage log's line apart).
//
// The windows are those of TfrmPincipal::ribbonCommands(): a window added to the ribbon is
// measured too. A prompt at an opening is answered No/Cancel and reported; an error shown by a
// window makes the run fail.
//
// LUMARO_BENCH_REUSE=1 keeps a database of years left by an earlier run of the same size instead
// of filling it again (for repeated runs on one server);
// LUMARO_BENCH_STATEMENTS=1 prints every statement of each opening with its time.
//
// Needs the test server of scripts/test (LUMARO_TEST_DB_*); run with scripts/bench. Exits
// non-zero only when something fails, never for a missed goal.
#include "MariadbClient.h"
#include "Result.h"
#include "SupplierData.h"
#include "TestDb.h"

#include "app/TfrmPincipal.h"
#include "finance/TfrmCadastroContasAPagar.h"
#include "widgets/GridView.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "core/SchemaUpgrade.h"
#include "data/Connection.h"
#include "data/Dataset.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace lumaro;

namespace {

constexpr double kGoalMs = 200;
constexpr int kOpenings = 5; // timed, after one that is not
constexpr int kWindowRows = 200; // what the windows' lists read at a time
const QSize kFrame(1366, 560); // the frame's free area on a 1366x768 screen

const QString kYears = QStringLiteral("lumaro_bench_windows_anos");
const QString kFirstDay = QStringLiteral("lumaro_bench_windows_dia1");

Connection& db()
{
    return Connection::main();
}

// How much a database holds: suppliers and customers, titles (ten per supplier), entries (one per
// four titles), receivables (one per customer), orders (one per two suppliers), over `days` days
// that end today.
struct Sizes
{
    int suppliers;
    int days;
    int customers() const { return suppliers; }
    int titles() const { return suppliers * 10; }
    int entries() const { return titles() / 4; }
    int receivables() const { return suppliers; }
    int orders() const { return std::max(1, suppliers / 2); }
};

template<std::size_t N> QVariantList words(const char* const (&list)[N])
{
    QVariantList v;
    for (const char* w : list)
        v << QString::fromUtf8(w);
    return v;
}
// "elt(<index>, ?, ?, ...)": one of the words, bound.
QString pick(const QString& index, const QVariantList& list, QVariantList& params)
{
    params += list;
    QStringList marks;
    for (qsizetype i = 0; i < list.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("elt(1 + (%1) % %2, %3)").arg(index).arg(list.size()).arg(marks.join(QLatin1Char(',')));
}

// Rows of a range of the seq_ table, a hundred thousand a statement.
void inRanges(int count, const std::function<void(int from, int to)>& each)
{
    for (int from = 1; from <= count; from += 100000)
        each(from, std::min(count, from + 99999));
}

// The day of row `n` of `count`, spread evenly over `days` days that end today.
QString dayOf(const QString& n, int count, int days)
{
    return QStringLiteral("(curdate() - interval %1 day + interval ((%2 - 1) * %3 div %4) day)")
        .arg(days - 1)
        .arg(n)
        .arg(days)
        .arg(count);
}

void fillParties(const Sizes& s)
{
    inRanges(s.suppliers, [&](int from, int to) {
        QVariantList p;
        const QString company = pick(QStringLiteral("seq"), words(bench::kCompanyFirst), p);
        const QString last = pick(QStringLiteral("seq div 16"), words(bench::kCompanyLast), p);
        const QString trade = pick(QStringLiteral("seq * 7"), words(bench::kTradeName), p);
        const QString line = pick(QStringLiteral("seq * 13"), words(bench::kTradeLine), p);
        const QString street = pick(QStringLiteral("seq * 3"), words(bench::kStreets), p);
        const QString district = pick(QStringLiteral("seq * 5"), words(bench::kDistricts), p);
        const QString contact = pick(QStringLiteral("seq * 11"), words(bench::kContacts), p);
        db().execute(QStringLiteral(
            "insert into cadfornec (codfornec, fornecedor, fantasia, cgc, cpf, ie, endereco, numero, bairro, cidade, uf, "
            "cep, TipoLogradouro, TipoBairro, codmunicipio, codpais, pais, tel1, contato, email, ativo, Classificacao) "
            "select seq, concat(%1, ' ', %2, ' ', seq, ' LTDA'), concat(%3, ' ', %4), "
            "if(seq % 20 = 0, null, concat(lpad(seq * 37 % 100, 2, '0'), '.', lpad(seq div 100 % 1000, 3, '0'), '.', "
            "lpad(seq * 7 % 1000, 3, '0'), '/000', 1 + seq % 3, '-', lpad(seq % 97, 2, '0'))), "
            "if(seq % 20 = 0, concat(lpad(seq % 1000, 3, '0'), '.', lpad(seq * 3 % 1000, 3, '0'), '.', "
            "lpad(seq * 7 % 1000, 3, '0'), '-', lpad(seq % 89, 2, '0')), null), "
            "if(seq % 20 = 0, 'ISENTO', lpad(seq * 7919 % 10000000000000, 13, '0')), %5, 10 + seq % 2000, %6, "
            "elt(1 + seq % 4, 'BELO HORIZONTE', 'SÃO PAULO', 'DIVINÓPOLIS', 'NOVA SERRANA'), "
            "elt(1 + seq % 4, 'MG', 'SP', 'MG', 'MG'), "
            "concat(lpad(seq * 13 % 100000, 5, '0'), '-', lpad(seq % 1000, 3, '0')), 35, 1, "
            "elt(1 + seq % 4, 3106200, 3550308, 3122306, 3145208), 1058, 'BRASIL', "
            "concat('(31) 3', lpad(seq * 17 % 1000, 3, '0'), '-', lpad(seq % 10000, 4, '0')), %7, "
            "concat('vendas@fornecedor', seq, '.com.br'), 'S', 'D' from seq_%8_to_%9")
                         .arg(company, last, trade, line, street, district, contact)
                         .arg(from)
                         .arg(to),
            p);
    });
    inRanges(s.customers(), [&](int from, int to) {
        QVariantList p;
        const QString kind = pick(QStringLiteral("seq"), words(bench::kCustomerKind), p);
        const QString name = pick(QStringLiteral("seq * 7"), words(bench::kTradeName), p);
        const QString person = pick(QStringLiteral("seq * 5"), words(bench::kPersonName), p);
        const QString surname = pick(QStringLiteral("seq * 3"), words(bench::kCompanyLast), p);
        const QString trade = pick(QStringLiteral("seq * 11"), words(bench::kTradeName), p);
        const QString line = pick(QStringLiteral("seq * 13"), words(bench::kTradeLine), p);
        db().execute(QStringLiteral(
            "insert into cadcliente (codcli, cliente, fantasia, cnpj, cidade, uf, codfilial, tipovenda) "
            "select seq, if(seq % 3 = 0, concat(%3, ' ', %4, ' ', seq), concat(%1, ' ', %2, ' ', seq)), concat(%5, ' ', %6), "
            "if(seq % 3 = 0, concat(lpad(seq % 1000, 3, '0'), '.', lpad(seq * 3 % 1000, 3, '0'), '.', "
            "lpad(seq * 7 % 1000, 3, '0'), '-', lpad(seq % 89, 2, '0')), concat(lpad(seq * 37 % 100, 2, '0'), '.', "
            "lpad(seq div 100 % 1000, 3, '0'), '.', lpad(seq * 7 % 1000, 3, '0'), '/0001-', lpad(seq % 97, 2, '0'))), "
            "elt(1 + seq % 4, 'BELO HORIZONTE', 'SÃO PAULO', 'DIVINÓPOLIS', 'NOVA SERRANA'), "
            "elt(1 + seq % 4, 'MG', 'SP', 'MG', 'MG'), 1, 'A' from seq_%7_to_%8")
                         .arg(kind, name, person, surname, trade, line)
                         .arg(from)
                         .arg(to),
            p);
    });
}

// Entries, their titles, receivables and orders; after the schema upgrade (the order columns).
void fillMovements(const Sizes& s)
{
    const int e = s.entries();
    inRanges(e, [&](int from, int to) {
        db().execute(QStringLiteral(
            "insert into nfentradas (numtransent, numnota, serie, Modelo, ChaveNFe, EspecieDocumento, tipo, codfornec, "
            "codcli, codconta, CodFilial, cfop, dtemissao, dtentrada, DtEntradaEstado, HrEntrada, vlitens, vltotalnf, "
            "vltotalnfger, vldesconto, vlfrete, tipo_pgto, tipofrete, codusurent, usurent) "
            "select seq, seq, '1', 55, concat('3516', lpad(seq, 40, '0')), 'NFE', elt(1 + seq % 3, 'A', 'B', 'AB'), "
            "1 + seq % ?, 1 + seq * 7 % ?, 1, 1, '2102', %1 - interval 2 day, %1, %1, %1 + interval 9 hour, "
            "round(400 + seq % 9973 / 3, 2), round(400 + seq % 9973 / 3, 2), round(400 + seq % 9973 / 3, 2), 0, 0, 1, 0, 1, "
            "'ADMIN' from seq_%2_to_%3")
                         .arg(dayOf(QStringLiteral("seq"), e, s.days))
                         .arg(from)
                         .arg(to),
            { s.suppliers, s.customers() });
    });
    // Four titles per entry: its commission ('C') and three instalments ('A'); a third settled.
    const int t = s.titles();
    inRanges(t, [&](int from, int to) {
        const QString day = dayOf(QStringLiteral("((seq - 1) div 4 + 1)"), e, s.days);
        const QString due = QStringLiteral("(%1 + interval 30 * greatest(1, (seq - 1) % 4) day)").arg(day);
        const QString paid = QStringLiteral("if(seq % 3 = 0, least(curdate(), %1 + interval seq % 5 day), null)").arg(due);
        const QString amount = QStringLiteral("round(100 + (seq % 99991) / 7, 2)");
        db().execute(QStringLiteral(
            "insert into contaspagar (tipo, codfornec, codcli, codconta, numnota, dtemissaonf, Duplicata, historico, "
            "dtlancamento, dtvencimento, dtpagamento, dtpgtocomiss, valor, vlpago, PercComissao, VlComissao, CodFilial, "
            "DocRecebido, liberado, quitado, codusur, CodUsuario, nomeusur, Usuario, numtransent) "
            "select if((seq - 1) % 4 = 0, 'C', 'A'), 1 + ((seq - 1) div 4 + 1) % ?, 1 + ((seq - 1) div 4 + 1) * 7 % ?, 1, "
            "(seq - 1) div 4 + 1, %1 - interval 2 day, concat((seq - 1) div 4 + 1, '/', (seq - 1) % 4), "
            "if((seq - 1) % 4 = 0, concat('COMISSÃO REF:', (seq - 1) div 4 + 1, ', DO VALOR DA NOTA'), "
            "concat('DUPLICATA ', (seq - 1) div 4 + 1, '/', (seq - 1) % 4)), %1, %2, %3, "
            "if((seq - 1) % 4 = 0, %3, null), %4, if(seq % 3 = 0, %4, null), 2.5, round(%4 * 0.025, 2), 1, "
            "'S', 'S', if(seq % 3 = 0, 'S', 'N'), 1, 1, 'ADMIN', 'ADMIN', (seq - 1) div 4 + 1 from seq_%5_to_%6")
                         .arg(day, due, paid, amount)
                         .arg(from)
                         .arg(to),
            { s.suppliers, s.customers() });
    });
    const int r = s.receivables();
    inRanges(r, [&](int from, int to) {
        const QString day = dayOf(QStringLiteral("seq"), r, s.days);
        db().execute(QStringLiteral(
            "insert into contasreceber (numped, codcli, codconta, historico, dtfaturamento, dtvencimento, dtquitacao, "
            "vlliq, Usuario, CodUsuario, CodFilial, Avulso, moeda, moedaorig, parcela, numerodocumento) "
            "select seq, 1 + seq * 3 % ?, 1, concat('PEDIDO ', seq), %1, %1 + interval 30 day, "
            "if(seq % 3 = 0, least(curdate(), %1 + interval 32 day), null), round(80 + seq % 4999 / 3, 2), 'ADMIN', 1, 1, "
            "'N', 1, 1, 1 + seq % 3, concat(seq, '/', 1 + seq % 3) from seq_%2_to_%3")
                         .arg(day)
                         .arg(from)
                         .arg(to),
            { s.customers() });
    });
    const int o = s.orders();
    inRanges(o, [&](int from, int to) {
        const QString day = dayOf(QStringLiteral("seq"), o, s.days);
        db().execute(QStringLiteral(
            "insert into pedidocompra (numpedido, faturamento, cliente, cidade, pecas, valor, desconto, comiss, trimeste, "
            "dtpedido) select seq, concat('FATURAR EM ', 30 + seq % 3 * 30, ' DIAS'), concat('LOJA ', seq % 999), "
            "elt(1 + seq % 4, 'BELO HORIZONTE', 'SÃO PAULO', 'DIVINÓPOLIS', 'NOVA SERRANA'), 10 + seq % 90, "
            "round(500 + seq % 7919 / 3, 2), '5%', 2.5, concat(1 + month(%1) div 4, 'º TRIMESTRE ', year(%1)), %1 "
            "from seq_%2_to_%3")
                         .arg(day)
                         .arg(from)
                         .arg(to));
    });
}

// The rows every office has from its first day: its branch, parameters, payment forms, accounts,
// the administrator, and the copies of the last weeks.
void fillOffice()
{
    db().execute(QStringLiteral("insert into cadempresa (codempresa, fantasia, Apelido, cnpj, cidade, uf) values "
                                "(1, 'LUMARO REPRESENTAÇÕES', 'MATRIZ CENTRO', '34.910.654/0001-74', 'BELO HORIZONTE', 'MG')"));
    db().execute(QStringLiteral("insert into cadparametos (codfilial, codempresa, contacomissao) values (1, 1, 1)"));
    db().execute(QStringLiteral("insert into paramgerais (codparam) values (1)"));
    db().execute(QStringLiteral("insert into cadmoeda (moeda, tipo) values ('DINHEIRO', 'D'), ('BOLETO', 'PR'), "
                                "('CHEQUE PRÓPRIO', 'CP'), ('DEPÓSITO', 'D')"));
    db().execute(QStringLiteral("insert into bancos (codbanco, banco) values (1, 'BANCO DO BRASIL'), (104, 'CAIXA'), "
                                "(237, 'BRADESCO'), (341, 'ITAÚ')"));
    db().execute(QStringLiteral("insert into cadgrupoconta (CodGrupoConta, Descricao) values (1, 'RECEITAS'), "
                                "(2, 'DESP. ADMINISTRAT'), (3, 'DESP. PESSOAL'), (4, 'IMPOSTOS')"));
    db().execute(QStringLiteral(
        "insert into cadcontagerencial (codconta, codgrupoconta, descricao, despesa, Fixa) values "
        "(1, 1, 'COMISSÕES RECEBIDAS', 'N', 'N'), (2, 2, 'ALUGUEL', 'S', 'S'), (3, 2, 'ENERGIA', 'S', 'S'), "
        "(4, 2, 'TELEFONE', 'S', 'S'), (5, 3, 'SALÁRIOS', 'S', 'S'), (6, 4, 'SIMPLES NACIONAL', 'S', 'N')"));
    db().execute(QStringLiteral("insert into cadusuario (codusur, login, perfil) values (1, 'ADMIN', 1)"));
    db().execute(QStringLiteral(
        "insert into copiaseguranca (arquivo, pasta, feitaem, bytes, sha256, tabelas, linhas, verificada, verificadaem) "
        "select concat('beleza-', date_format(now() - interval seq day, '%Y%m%d-2100'), '.sql.zst'), '/srv/copias', "
        "now() - interval seq day, 49000000, repeat('a', 64), 40, 5900000, 'S', now() - interval seq day "
        "from seq_0_to_18"));
}

void createDatabase(const QString& name)
{
    Connection admin(QStringLiteral("bench-admin"));
    admin.setSettings(test::serverSettings());
    admin.execute(QStringLiteral("drop database if exists ") + name);
    admin.execute(QStringLiteral("create database ") + name
        + QStringLiteral(" character set utf8mb4 collate utf8mb4_general_ci"));
}

// schema.sql, the suppliers and customers, their search index, the program's upgrade (as its first
// connection makes it), the rest of the rows, and the server's figures of the tables.
void fill(const QString& name, const Sizes& s)
{
    createDatabase(name);
    db().setSettings(test::serverSettings(name));
    test::runScript(db(), QStringLiteral("db/schema.sql"));
    fillOffice();
    fillParties(s);
    installSearchIndex(db());
    runSchemaUpgrade(db());
    if (db().scalar(QStringLiteral("select version from schemaversion where id = 1")).toInt() != currentSchemaVersion())
        throw std::runtime_error("the schema upgrade was not made on " + name.toStdString());
    fillMovements(s);
    db().execute(QStringLiteral("analyze table cadfornec, cadcliente, contaspagar, nfentradas, contasreceber, "
                                "pedidocompra, cadfornec_busca, cadcliente_busca"));
}

// A database of years left by an earlier run, holding what this one would write.
bool reusable(const QString& name, const Sizes& s)
{
    if (qEnvironmentVariable("LUMARO_BENCH_REUSE") != QLatin1String("1"))
        return false;
    try {
        db().setSettings(test::serverSettings(name));
        return db().scalar(QStringLiteral("select count(*) from cadfornec")).toInt() == s.suppliers
            && db().scalar(QStringLiteral("select count(*) from contaspagar")).toInt() == s.titles()
            && db().scalar(QStringLiteral("select version from schemaversion where id = 1")).toInt()
            == currentSchemaVersion();
    } catch (const Error&) {
        return false;
    }
}

// Whatever a window asks at its opening is answered No (or Cancel) and kept; an error box means
// the opening failed.
class AnsweringPrompt : public Prompt
{
public:
    Answer show(const Request& request) override
    {
        (request.icon == Icon::Error || request.icon == Icon::Warning ? errors : questions)
            << request.title + QStringLiteral(": ") + request.text;
        return { request.buttons.testFlag(Button::No) ? Button::No : Button::Cancel, {} };
    }
    QStringList errors, questions;
};

// Counts the paints of the viewports it watches.
class PaintCounter : public QObject
{
public:
    std::map<QObject*, int> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return QObject::eventFilter(watched, event);
    }
};

// One statement an opening sent, and the time until the next one (or the end): its run and what
// the window did with its rows.
struct Sent
{
    QString sql;
    QVariantList params;
    double ms = 0;
};

struct Opening
{
    double ms = 0;
    int lists = 0;
    int rows = 0; // in the longest list shown
    int forcedPaints = 0;
    int readWhole = 0; // rows of its longest list read without a window
    std::vector<Sent> sent;
};

// A statement that changes a row or the structure; the usage log's line is the window's own record.
bool changes(const QString& sql)
{
    static const QRegularExpression write(QStringLiteral("^\\s*(insert|update|delete|replace|alter|create|drop|rename|truncate)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return write.match(sql).hasMatch() && !sql.contains(QStringLiteral("cadusosis"), Qt::CaseInsensitive);
}

// Drains the events the opening posted: layouts, paints, zero timers, deferred deletes.
void untilIdle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

Opening open(const RibbonCommand& command, QMdiArea& area, AnsweringPrompt& prompt)
{
    Opening o;
    QElapsedTimer t;
    QElapsedTimer since;
    db().setStatementLog([&](const QString& sql, const QVariantList& params) {
        if (!o.sent.empty())
            o.sent.back().ms = double(since.nsecsElapsed()) / 1e6;
        o.sent.push_back({ sql, params, 0 });
        since.start();
    });
    t.start();
    QPointer<TfrmModelo> form = command.factory(nullptr);
    if (!form)
        throw std::runtime_error(command.className.toStdString() + ": the factory made no window");
    PaintCounter paints;
    const auto lists = form->findChildren<QAbstractItemView*>();
    for (QAbstractItemView* list : lists)
        list->viewport()->installEventFilter(&paints);
    form->showIn(&area);
    untilIdle();
    // A list the platform did not paint on its own is painted here, inside the time.
    for (QAbstractItemView* list : lists) {
        if (!list->isVisible())
            continue;
        ++o.lists;
        o.rows = std::max(o.rows, list->model() ? list->model()->rowCount() : 0);
        if (paints.paints[list->viewport()] == 0) {
            list->viewport()->repaint();
            ++o.forcedPaints;
        }
    }
    o.ms = double(t.nsecsElapsed()) / 1e6;
    for (const Dataset* list : form->findChildren<Dataset*>()) {
        if (list->isOpen() && list->fetchWindow() == 0)
            o.readWhole = std::max(o.readWhole, list->recordCount());
    }
    if (!o.sent.empty())
        o.sent.back().ms = double(since.nsecsElapsed()) / 1e6;
    db().setStatementLog({});
    for (QAbstractItemView* list : lists)
        list->viewport()->removeEventFilter(&paints);
    if (form) {
        form->close();
        delete form.data();
    }
    untilIdle();
    if (!prompt.errors.isEmpty())
        throw std::runtime_error(command.className.toStdString()
            + ": the window showed an error: " + prompt.errors.join(QStringLiteral("; ")).toStdString());
    return o;
}

struct Measured
{
    RibbonCommand command;
    Opening years, firstDay; // the best opening of each
    QStringList questions;
};

// The best of the timed openings (the first opening is not timed: it reads what a window keeps
// for later ones and fills the server's cache).
Opening best(const RibbonCommand& command, QMdiArea& area, AnsweringPrompt& prompt)
{
    open(command, area, prompt);
    Opening fastest;
    fastest.ms = 1e300;
    for (int i = 0; i < kOpenings; ++i) {
        Opening o = open(command, area, prompt);
        if (o.ms < fastest.ms)
            fastest = std::move(o);
    }
    return fastest;
}

QString shortened(QString sql)
{
    sql = sql.simplified();
    return sql.size() > 240 ? sql.left(237) + QStringLiteral("...") : sql;
}

std::vector<Measured> g_measured;
Sizes g_years { 100000, 3650 };
const Sizes kFirstDaySizes { 4, 1 };
bool g_failed = false;
bool g_filled = false; // both databases

void BM_WindowOpenings(benchmark::State& state)
{
    try {
        QElapsedTimer filling;
        filling.start();
        if (!reusable(kYears, g_years))
            fill(kYears, g_years);
        std::printf("banco de dez anos: %s fornecedores e clientes, %s títulos, %s entradas, %s contas a receber, "
                    "%s pedidos, preparado em %.0f s\n",
            bench::count(g_years.suppliers).c_str(), bench::count(g_years.titles()).c_str(),
            bench::count(g_years.entries()).c_str(), bench::count(g_years.receivables()).c_str(),
            bench::count(g_years.orders()).c_str(), double(filling.elapsed()) / 1000);
        fill(kFirstDay, kFirstDaySizes);
        g_filled = true;
        std::fflush(stdout);

        Session::login().branchCode = QStringLiteral("1");
        Session::login().branchName = QStringLiteral("MATRIZ CENTRO");
        Session::login().userName = QStringLiteral("ADMIN");
        Session::login().userCode = QStringLiteral("1");
        Session::login().profileCode = QStringLiteral("1");

        AnsweringPrompt prompt;
        Prompt* previous = Prompt::install(&prompt);
        const auto restore = qScopeGuard([previous] { Prompt::install(previous); });
        QMdiArea area;
        area.resize(kFrame);
        area.show();
        untilIdle();
        for (auto _ : state) {
            for (const RibbonCommand& command : TfrmPincipal::ribbonCommands()) {
                if (!command.factory)
                    continue;
                Measured m { command, {}, {}, {} };
                db().setSettings(test::serverSettings(kYears));
                m.years = best(command, area, prompt);
                db().setSettings(test::serverSettings(kFirstDay));
                m.firstDay = best(command, area, prompt);
                m.questions = prompt.questions;
                prompt.questions.clear();
                std::printf("%-28s %8.1f ms  (primeiro dia %6.1f ms)%s\n", qPrintable(command.className), m.years.ms,
                    m.firstDay.ms, m.years.ms <= kGoalMs ? "" : "  ACIMA DA META");
                std::fflush(stdout);
                g_measured.push_back(std::move(m));
            }
        }
    } catch (const std::exception& e) {
        g_failed = true;
        state.SkipWithError(e.what());
    }
}

// The payables list ("Contas a Pagar", "Relação") over the same years: each text typed a
// character at a time in the search box under a "Filtros:" choice, each keystroke timed from the
// text changing until the list (and its count) is read and painted; a click on a column title,
// timed the same way; beside the same over the first-day database.
struct Typing
{
    const char* label;
    int filter; // "Filtros:": 0 Fornecedor, 1 Fantasia, 2 Valor, 3 Lançamento, 4 Cód. Conta
    const char* text;
    bool allDates;
};
const Typing kTypings[] = {
    { "fornecedor, muitos", 0, "MALHARIA", false },
    { "fornecedor, poucos", 0, "47113", false },
    { "fornecedor, nenhum", 0, "QXZ", false },
    { "fantasia, todas as datas", 1, "SILVESTRE", true },
    { "fornecedor, nenhum, todas as datas", 0, "QXZ", true },
    { "valor", 2, "1234,56", false },
    { "valor, todas as datas", 2, "1234,56", true },
    { "lançamento", 3, "777777", true },
};
struct Click
{
    const char* label;
    int column;
};
const Click kClicks[] = { { "título Fornecedor", 4 }, { "título Valor", 5 }, { "título Valor de novo", 5 }, { "título Débito", 0 } };

struct ListTimes
{
    std::string label;
    double years = 0, firstDay = 0; // the slowest keystroke of the text, or the click
    bool click = false; // a click reads the list again, as an opening does: the opening's goal
};
std::vector<ListTimes> g_list;

double timed(const std::function<void()>& action)
{
    QElapsedTimer t;
    t.start();
    action();
    untilIdle();
    return double(t.nsecsElapsed()) / 1e6;
}

// The slowest keystroke of each text and the time of each click, over the database in use.
std::vector<double> payablesTimes(QMdiArea& area)
{
    std::vector<double> times;
    auto* form = new TfrmCadastroContasAPagar;
    form->showIn(&area);
    untilIdle();
    form->pages()->setCurrentIndex(1);
    untilIdle();
    auto* search = form->findChild<QLineEdit*>(QStringLiteral("edtBusca"));
    auto* allDates = form->findChild<QCheckBox*>(QStringLiteral("chkTodos"));
    if (!search || !allDates)
        throw std::runtime_error("the payables list has no search box or no \"Todos sem filtrar por data\"");
    for (const Typing& typing : kTypings) {
        search->clear();
        form->findChild<QAbstractButton*>(QStringLiteral("rgFiltros%1").arg(typing.filter))->click();
        if (allDates->isChecked() != typing.allDates)
            allDates->click();
        untilIdle();
        double slowest = 0;
        const QString text = QString::fromUtf8(typing.text);
        for (int n = 1; n <= text.size(); ++n)
            slowest = std::max(slowest, timed([&] { search->setText(text.left(n)); }));
        times.push_back(slowest);
    }
    search->clear();
    if (allDates->isChecked())
        allDates->click();
    untilIdle();
    for (const Click& click : kClicks)
        times.push_back(timed([&] { form->grid()->horizontalHeader()->sectionClicked(click.column); }));
    form->close();
    delete form;
    untilIdle();
    return times;
}

void BM_PayablesList(benchmark::State& state)
{
    try {
        if (!g_filled) { // filled by the openings' benchmark, unless it was filtered out
            if (!reusable(kYears, g_years))
                fill(kYears, g_years);
            fill(kFirstDay, kFirstDaySizes);
            g_filled = true;
        }
        AnsweringPrompt prompt;
        Prompt* previous = Prompt::install(&prompt);
        const auto restore = qScopeGuard([previous] { Prompt::install(previous); });
        QMdiArea area;
        area.resize(kFrame);
        area.show();
        untilIdle();
        for (auto _ : state) {
            // Each twice, the best of the two: the first fills the server's cache.
            std::vector<double> years, firstDay;
            for (int round = 0; round < 2; ++round) {
                for (const auto& [name, into] : { std::pair { kYears, &years }, std::pair { kFirstDay, &firstDay } }) {
                    db().setSettings(test::serverSettings(name));
                    const std::vector<double> t = payablesTimes(area);
                    if (into->empty())
                        *into = t;
                    for (std::size_t i = 0; i < t.size(); ++i)
                        (*into)[i] = std::min((*into)[i], t[i]);
                }
            }
            g_list.clear();
            std::size_t i = 0;
            for (const Typing& typing : kTypings) {
                g_list.push_back({ std::string("Contas a Pagar, \"") + typing.text + "\" (" + typing.label + ")", years[i],
                    firstDay[i] });
                ++i;
            }
            for (const Click& click : kClicks) {
                g_list.push_back({ std::string("Contas a Pagar, ") + click.label, years[i], firstDay[i], true });
                ++i;
            }
            if (!prompt.errors.isEmpty())
                throw std::runtime_error("the payables list showed an error: " + prompt.errors.join(QStringLiteral("; ")).toStdString());
        }
    } catch (const std::exception& e) {
        g_failed = true;
        state.SkipWithError(e.what());
    }
}

void printListResults()
{
    if (g_list.empty())
        return;
    const double keystroke = g_years.titles() >= 1000000 ? 100 : 30; // 30 ms at 100,000 rows, 100 at 1,000,000
    std::printf("\nlista de Contas a Pagar, a tecla mais lenta de cada texto (do texto mudado até a lista lida, contada e "
                "pintada; meta <= %.0f ms) e cada clique num título de coluna (a lista lida de novo, como ao abrir; "
                "meta <= %.0f ms), %s títulos, e no banco do primeiro dia:\n",
        keystroke, kGoalMs, bench::count(g_years.titles()).c_str());
    for (const ListTimes& t : g_list) {
        const double goal = t.click ? kGoalMs : keystroke;
        std::printf("  %-62s %8.1f ms  primeiro dia %6.1f ms\n", t.label.c_str(), t.years, t.firstDay);
        char figure[96], baseline[96], target[96];
        bench::result((t.label + ", " + bench::count(g_years.titles()) + " títulos").c_str(),
            bench::text(figure, "%.0f ms", t.years), bench::text(baseline, "primeiro dia %.0f ms", t.firstDay),
            bench::text(target, "<= %.0f ms", goal), t.years <= goal);
    }
}

void printResults()
{
    printListResults();
    if (g_measured.empty())
        return;
    const std::string size = bench::count(g_years.titles()) + " títulos";
    std::printf("\nabertura de cada janela da faixa, do pedido até mostrada com as listas pintadas (melhor de %d), "
                "%s fornecedores e clientes e %s, e num banco do primeiro dia (meta <= %.0f ms, nenhuma alteração "
                "de linha ou de estrutura ao abrir):\n",
        kOpenings, bench::count(g_years.suppliers).c_str(), size.c_str(), kGoalMs);
    for (const Measured& m : g_measured) {
        int writes = 0;
        for (const Sent& s : m.years.sent)
            writes += changes(s.sql) ? 1 : 0;
        const bool met = m.years.ms <= kGoalMs && writes == 0;
        std::printf("  %-26s %-30s %8.1f ms  primeiro dia %7.1f ms  %5.1fx  %2zu comandos, %6d linhas na lista maior "
                    "(primeiro dia %d)%s%s\n",
            qPrintable(m.command.className), qPrintable(m.command.caption.left(30)), m.years.ms, m.firstDay.ms,
            m.firstDay.ms > 0 ? m.years.ms / m.firstDay.ms : 0, m.years.sent.size(), m.years.rows, m.firstDay.rows,
            writes ? qPrintable(QStringLiteral(", %1 alterando linhas ao abrir").arg(writes)) : "",
            m.years.forcedPaints ? " (listas pintadas à mão)" : "");
        if (m.years.readWhole > kWindowRows)
            std::printf("      lista lida inteira ao abrir: %d linhas (primeiro dia %d)\n", m.years.readWhole,
                m.firstDay.readWhole);
        for (const QString& q : m.questions)
            std::printf("      perguntou ao abrir: %s\n", qPrintable(q));
        // Where a slow opening went: its slowest statements, with what the window did with their rows.
        if (!met || qEnvironmentVariable("LUMARO_BENCH_STATEMENTS") == QLatin1String("1")) {
            std::vector<const Sent*> slowest;
            for (const Sent& s : m.years.sent)
                slowest.push_back(&s);
            std::sort(slowest.begin(), slowest.end(), [](const Sent* a, const Sent* b) { return a->ms > b->ms; });
            for (std::size_t i = 0; i < std::min<std::size_t>(met ? slowest.size() : 3, slowest.size()); ++i)
                std::printf("      %7.1f ms  %s%s\n", slowest[i]->ms, qPrintable(shortened(slowest[i]->sql)),
                    changes(slowest[i]->sql) ? "  [altera]" : "");
        }
        char figure[96], baseline[96];
        bench::result(("abertura de " + m.command.className.toStdString() + ", " + size).c_str(),
            bench::text(figure, "%.0f ms", m.years.ms), bench::text(baseline, "primeiro dia %.0f ms", m.firstDay.ms),
            writes ? "<= 200 ms, sem reparo" : "<= 200 ms", met);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qputenv("LUMARO_CONFIG", QDir(test::testTempDir()).filePath(QStringLiteral("lumaro.ini")).toLocal8Bit());
    g_years.suppliers = bench::rows(100000);
    benchmark::RegisterBenchmark("BM_WindowOpenings", BM_WindowOpenings)
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->Repetitions(1);
    benchmark::RegisterBenchmark("BM_PayablesList", BM_PayablesList)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        printResults();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_windows: %s\n", e.what());
        g_failed = true;
    }
    return g_failed ? 1 : 0;
}
