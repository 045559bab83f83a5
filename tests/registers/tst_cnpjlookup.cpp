// The CNPJ lookup of the supplier register: the company-data services (a loopback HTTP server
// answering in each service's shape), the order they are asked in and when the next one is,
// what reaches the supplier's boxes and record copy, and when leaving the CNPJ box opens it.
#include "ScriptServer.h"
#include "ScriptedPrompt.h"
#include "TestDb.h"
#include "Widgets.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "data/Dataset.h"
#include "registers/TfrmCadastroFornecedores.h"
#include "registers/TfrmFornecConsultaCNPJ.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using namespace lumaro;
using lumaro::test::child;
using test::ScriptedPrompt;
using Form = TfrmCadastroFornecedores;
using Dialog = TfrmFornecConsultaCNPJ;

namespace {

// One run of tests/registers/cnpj_server.py on a free loopback port.
class ServiceServer
{
public:
    // The routes file has to exist before the server starts, so the two paths are set first, then
    // setRoutes({}) writes an empty table and clears any old log. The same paths go to the script
    // as arguments, and the two files are all this class uses to steer the server and read back
    // what it saw.
    ServiceServer()
    {
        const QDir dir(test::testTempDir());
        m_routes = dir.filePath(QStringLiteral("cnpj-routes.json"));
        m_log = dir.filePath(QStringLiteral("cnpj-requests.log"));
        setRoutes({});
        m_server.start({ test::sourcePath(QStringLiteral("tests/registers/cnpj_server.py")), QStringLiteral("--routes"),
            m_routes, QStringLiteral("--log"), m_log });
    }
    bool isReady() const { return m_server.isReady(); }
    // The port is known only once the server has started, so the address is built on demand and
    // not kept as a constant.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.port()); }

    // Path -> {"status", "body", "delay"}; the log of requests starts empty.
    void setRoutes(const QJsonObject& routes)
    {
        // The table is replaced while the server process keeps running, so a test changes the
        // answers without a restart. The QFile destructor closes and flushes the file when the
        // function returns, before the caller can send a request.
        QFile file(m_routes);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(routes).toJson());
        // Dropping the log here ties requests() to the latest setRoutes() call. A test that checks
        // the requests must therefore call setRoutes() first, even with an empty table, or it
        // would also count those of the test before it.
        QFile::remove(m_log);
    }
    // The paths asked, in order.
    QStringList requests() const
    {
        // A log that doesn't exist counts as "nothing asked", which is the state right after
        // setRoutes(). The log holds one path per line, and SkipEmptyParts drops the empty piece
        // after the last line break.
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    test::ScriptServer m_server;
    QString m_routes;
    QString m_log;
};

// The same CNPJ appears in all three paths below. Only the prefix differs, so a path in the
// request log also tells which service was asked.
const QString kCnpj = QStringLiteral("11222333000181");
const QString kBrasilApi = QStringLiteral("/api/cnpj/v1/11222333000181");
const QString kReceitaWs = QStringLiteral("/v1/cnpj/11222333000181");
const QString kCnpjWs = QStringLiteral("/cnpj/11222333000181");

// The body is carried as plain text and not as a JSON object, so a row can also send HTML or a
// JSON text cut off in the middle.
QJsonObject route(int status, const QString& body, double delay = 0)
{
    return { { QStringLiteral("status"), status }, { QStringLiteral("body"), body },
        { QStringLiteral("delay"), delay } };
}

QString json(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Street type and street name come as two fields and the CEP as bare digits; kAlfa expects "RUA
// DAS FLORES" and "01.310-100". The 7107 in codigo_municipio is not the code the rows expect: "SAO
// PAULO" leads to 3550308, while "S. PAULO" with the same 7107 leaves the old code in place, so it
// is the city name that decides.
QString brasilApiCompany(
    const QString& name = QStringLiteral("ALFA TECIDOS LTDA"), const QString& city = QStringLiteral("SAO PAULO"))
{
    return json({ { "cnpj", "11222333000181" }, { "razao_social", name }, { "nome_fantasia", "ALFA" },
        { "descricao_tipo_de_logradouro", "RUA" }, { "logradouro", "DAS FLORES" }, { "numero", "100" },
        { "complemento", "SALA 2" }, { "bairro", "CENTRO" }, { "cep", "01310100" }, { "municipio", city },
        { "uf", "SP" }, { "codigo_municipio", 7107 }, { "data_situacao_cadastral", "2013-10-03" },
        { "descricao_situacao_cadastral", "ATIVA" } });
}

// In this shape the street type is already part of logradouro, the CEP arrives punctuated and the
// number may be text ("S/N"). There is no municipality code, so the expected 5208707 has to come
// from city and state. The "status" field matters too: with "ERROR" the same HTTP 200 means the
// CNPJ was not found.
QString receitaWsCompany()
{
    return json({ { "status", "OK" }, { "nome", "BETA MALHAS LTDA" }, { "fantasia", "BETA" },
        { "logradouro", "AV GOIAS" }, { "numero", "S/N" }, { "complemento", "" }, { "bairro", "SETOR CENTRAL" },
        { "cep", "74.005-010" }, { "municipio", "GOIANIA" }, { "uf", "GO" },
        { "ultima_atualizacao", "2019-10-16T14:25:32.346Z" }, { "situacao", "ATIVA" } });
}

// The address sits in a nested object, with city and state nested once more. The values are in
// mixed case, accents included, whereas kGama expects capitals: "Avenida" and "Ipiranga" become
// "AVENIDA IPIRANGA", and "Prédio 32" becomes "PRÉDIO 32".
QString cnpjWsCompany()
{
    return json({ { "razao_social", "GAMA CONFECCOES LTDA" },
        { "estabelecimento",
            QJsonObject { { "nome_fantasia", "Gama" }, { "tipo_logradouro", "Avenida" }, { "logradouro", "Ipiranga" },
                { "numero", "6681" }, { "complemento", "Prédio 32" }, { "bairro", "Partenon" }, { "cep", "90619900" },
                { "cidade", QJsonObject { { "nome", "Porto Alegre" }, { "ibge_id", 4314902 } } },
                { "estado", QJsonObject { { "sigla", "RS" } } }, { "atualizado_em", "2024-05-02T12:00:00.000Z" } } } });
}

// fornecedor, fantasia, endereco, numero, complemento, cep, bairro, cidade, uf
const QStringList kAlfa { "ALFA TECIDOS LTDA", "ALFA", "RUA DAS FLORES", "100", "SALA 2", "01.310-100", "CENTRO",
    "SAO PAULO", "SP" };
// The empty fifth value is the complement: an empty field in the answer must leave the column
// empty.
const QStringList kBeta { "BETA MALHAS LTDA", "BETA", "AV GOIAS", "S/N", "", "74.005-010", "SETOR CENTRAL", "GOIANIA",
    "GO" };
const QStringList kGama { "GAMA CONFECCOES LTDA", "GAMA", "AVENIDA IPIRANGA", "6681", "PRÉDIO 32", "90.619-900",
    "PARTENON", "PORTO ALEGRE", "RS" };
// The order here is a contract: the value lists above and kBoxes below follow it position by
// position, and query() relies on the complement being at index 4. A new column has to be added at
// the same place in all of them.
const char* const kColumns[]
    = { "fornecedor", "fantasia", "endereco", "numero", "complemento", "cep", "bairro", "cidade", "uf" };
// The register's box of each column (complemento has none).
const char* const kBoxes[] = { "edtFornecedor", "edtFantasia", "edtEndereco", "edtNumero", nullptr, "edtCep",
    "edtBairro", "edtCidade", "edtUF" };

// It differs from the code of every city in the answers, so finding it after a query proves that
// the lookup left the municipality alone.
constexpr int kCuritiba = 4106902; // the code a supplier had before the lookup

// Reads the record copy in the order of kColumns, so the result compares directly with kAlfa,
// kBeta and kGama.
QStringList recordValues(Form& form)
{
    QStringList values;
    for (const char* column : kColumns)
        values << form.record()->asString(QString::fromLatin1(column));
    return values;
}

// Reads the same positions from the visible boxes. The null entry in kBoxes gives an empty string,
// which keeps the later positions aligned with the column list.
QStringList boxTexts(Form& form)
{
    QStringList texts;
    for (const char* name : kBoxes)
        texts << (name ? child<QLineEdit>(form, name)->text() : QString());
    return texts;
}

// Being exposed isn't enough for the keyboard tests: hasFocus() in typeAndLeave() is true only
// inside the active window, so this also waits until the form holds the application's focus. It
// returns false if either wait runs out.
bool showActive(QWidget& form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowExposed(&form)
        && QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form.windowHandle(); });
}

// Types into a box and leaves it with Tab (the exit checks run).
void typeAndLeave(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    // On failure this macro records the error and returns without a value, which is why the helper
    // must stay void.
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    // Tab moves the focus on, and that triggers the exit checks. When they open the lookup or a
    // message, it is handled before the caller's next checks, so prompts and a WhenOpened must be
    // set up before this helper is called.
    QTest::keyClick(edit, Qt::Key_Tab);
    QCoreApplication::processEvents();
}

// Runs `action` once on the lookup dialog when it is shown modally.
class WhenOpened
{
public:
    // The test code is held up while a modal dialog is open, so the dialog is driven from a timer,
    // which keeps firing in the dialog's own event loop. Build the object before the step that
    // opens the dialog and keep it alive until that step is over.
    explicit WhenOpened(std::function<void(Dialog&)> action)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, action] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            // The cast gives null when no modal window is open or when it is another kind, such as
            // a message box; the next tick, 10 ms later, looks again.
            if (!dialog || m_opened)
                return;
            // Counted before the action runs, because the action may itself process events, as a
            // click on "Consultar" does while it waits for a service. The timer would then tick
            // again and, without the count, repeat the action on the same dialog.
            ++m_opened;
            action(*dialog);
        });
        m_timer.start(10);
    }
    int opened() const { return m_opened; }

private:
    QTimer m_timer;
    int m_opened = 0;
};

} // namespace

// The tests share one server process, one database and the application settings, while each test
// or data row builds its own form and dialog. init() puts the shared state back before each of
// them, so none may rely on what an earlier one left behind.
class TestCnpjLookup : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }
    std::unique_ptr<ServiceServer> m_server;

    // Points the three services at the loopback server. With brasilApiDown the first one gets port
    // 1 instead, where the connection is expected to fail; such a request never reaches the
    // server, so it is absent from the log.
    void configure(const QString& services, bool brasilApiDown = false)
    {
        Settings::setValue(QStringLiteral("cnpjLookup/enabled"), QStringLiteral("true"));
        Settings::setValue(QStringLiteral("cnpjLookup/services"), services);
        Settings::setValue(QStringLiteral("cnpjLookup/brasilapi"),
            brasilApiDown ? QStringLiteral("http://127.0.0.1:1") : m_server->base());
        Settings::setValue(QStringLiteral("cnpjLookup/receitaws"), m_server->base());
        // The trailing slash is deliberate: the log must still show "/cnpj/11222333000181" with a
        // single slash at the start, so joining address and path has to cope with it.
        Settings::setValue(QStringLiteral("cnpjLookup/cnpjws"), m_server->base() + QLatin1Char('/'));
        // One second keeps the time-out rows short, and the delay of 3 they use is well beyond it.
        Settings::setValue(QStringLiteral("cnpjLookup/timeoutSeconds"), QStringLiteral("1"));
    }

private slots:
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("cnpjlookup"));
        // The municipality codes the rows expect, such as 3550308 for SAO PAULO, can be found only
        // with this table loaded.
        test::loadMunicipalities(db());
        db().execute(QStringLiteral("INSERT INTO tipologradouro (CodLogradouro, Logradouro) VALUES (35, 'AVENIDA')"));
        Session::login().userName = QStringLiteral("MARIA");
        m_server = std::make_unique<ServiceServer>();
        // A failure here makes Qt Test skip all the test functions, so they can take a running
        // server for granted.
        QVERIFY(m_server->isReady());
    }
    // Qt Test calls this before every test function and every data row. It empties the supplier
    // table and switches the lookup on again after the "switched off" row has turned it off.
    void init()
    {
        db().execute(QStringLiteral("DELETE FROM cadfornec"));
        configure(QStringLiteral("brasilapi,receitaws,cnpjws"));
    }
    void cleanupTestCase() { m_server.reset(); }

    // "Consultar" on the dialog over a new supplier who already has a name and a municipality.
    void query_data()
    {
        // Each row must stream its values in exactly this order and with these types, since QFETCH
        // in query() reads them back by name and type.
        QTest::addColumn<QString>("services");
        QTest::addColumn<bool>("brasilApiDown");
        QTest::addColumn<QString>("cnpj");
        QTest::addColumn<QJsonObject>("routes");
        QTest::addColumn<bool>("removeSpaces");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("values"); // empty: an error, nothing written
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message"); // the closing information, or the error

        const QString all = QStringLiteral("brasilapi,receitaws,cnpjws");
        // The only row with the full BrasilAPI text: "2013-10-03" in the answer must be shown as
        // 03/10/2013. Later rows give just the start of the message, which is enough for a match.
        QTest::newRow("brasilapi") << all << false << kCnpj
                                   << QJsonObject { { kBrasilApi, route(200, brasilApiCompany()) } } << true
                                   << QStringList { kBrasilApi } << kAlfa << 3550308
                                   << "Dados obtidos de BrasilAPI (situação cadastral de 03/10/2013).";
        // With a single service configured, the request list shows that no other one is asked. The
        // date comes from the first part of ultima_atualizacao, 2019-10-16 shown as 16/10/2019.
        QTest::newRow("receitaws") << "receitaws" << false << kCnpj
                                   << QJsonObject { { kReceitaWs, route(200, receitaWsCompany()) } } << true
                                   << QStringList { kReceitaWs } << kBeta << 5208707
                                   << "Dados obtidos de ReceitaWS (atualizados em 16/10/2019).";
        QTest::newRow("cnpj.ws") << "cnpjws" << false << kCnpj
                                 << QJsonObject { { kCnpjWs, route(200, cnpjWsCompany()) } } << true
                                 << QStringList { kCnpjWs } << kGama << 4314902
                                 << "Dados obtidos de CNPJ.ws (atualizados em 02/05/2024).";
        // "S. PAULO" matches no known municipality. The city text is still written as received,
        // but the code stays at 4106902 and isn't cleared.
        QTest::newRow("city spelled differently keeps the code")
            << all << false << kCnpj
            << QJsonObject { { kBrasilApi, route(200, brasilApiCompany("ALFA TECIDOS LTDA", "S. PAULO")) } } << true
            << QStringList { kBrasilApi }
            << QStringList { "ALFA TECIDOS LTDA", "ALFA", "RUA DAS FLORES", "100", "SALA 2", "01.310-100", "CENTRO",
                   "S. PAULO", "SP" }
            << kCuritiba << "Dados obtidos de BrasilAPI";
        // The runs of two and three spaces in the name each shrink to one, which gives exactly the
        // name in kAlfa.
        QTest::newRow("double spaces removed")
            << all << false << kCnpj
            << QJsonObject { { kBrasilApi, route(200, brasilApiCompany("ALFA  TECIDOS   LTDA")) } } << true
            << QStringList { kBrasilApi } << kAlfa << 3550308 << "Dados obtidos de BrasilAPI";
        // The same answer with the box unticked: the name must arrive with its spaces untouched.
        QTest::newRow("double spaces kept")
            << all << false << kCnpj
            << QJsonObject { { kBrasilApi, route(200, brasilApiCompany("ALFA  TECIDOS   LTDA")) } } << false
            << QStringList { kBrasilApi }
            << QStringList { "ALFA  TECIDOS   LTDA", "ALFA", "RUA DAS FLORES", "100", "SALA 2", "01.310-100", "CENTRO",
                   "SAO PAULO", "SP" }
            << 3550308 << "Dados obtidos de BrasilAPI";
        // The punctuation is dropped for the request but the letters stay, so "12.ABC.345/01DE-35"
        // is asked as 12ABC34501DE35.
        QTest::newRow("alphanumeric cnpj goes out as it is")
            << all << false << "12.ABC.345/01DE-35"
            << QJsonObject { { "/api/cnpj/v1/12ABC34501DE35", route(200, brasilApiCompany()) } } << true
            << QStringList { "/api/cnpj/v1/12ABC34501DE35" } << kAlfa << 3550308 << "Dados obtidos de BrasilAPI";

        // The next service is asked after a refusal for too many queries, a server error, a
        // connection that fails, a wrong address, a malformed answer and a time-out.
        QTest::newRow("429, then the next")
            << all << false << kCnpj
            << QJsonObject { { kBrasilApi, route(429, "{\"message\":\"Too many requests\"}") },
                   { kReceitaWs, route(200, receitaWsCompany()) } }
            << true << QStringList { kBrasilApi, kReceitaWs } << kBeta << 5208707 << "Dados obtidos de ReceitaWS";
        // ReceitaWS is not in the configured list, so the next service after BrasilAPI is CNPJ.ws;
        // the fallback follows the setting and not a fixed order.
        QTest::newRow("server error, then the next")
            << "brasilapi,cnpjws" << false << kCnpj
            << QJsonObject { { kBrasilApi, route(503, "{}") }, { kCnpjWs, route(200, cnpjWsCompany()) } } << true
            << QStringList { kBrasilApi, kCnpjWs } << kGama << 4314902 << "Dados obtidos de CNPJ.ws";
        // Only ReceitaWS appears among the requests, because the failed connection to BrasilAPI
        // never got as far as the server.
        QTest::newRow("no connection, then the next")
            << all << true << kCnpj << QJsonObject { { kReceitaWs, route(200, receitaWsCompany()) } } << true
            << QStringList { kReceitaWs } << kBeta << 5208707 << "Dados obtidos de ReceitaWS";
        // No route is set for BrasilAPI, yet its path is logged. This must be told apart from the
        // "not found" row, where the service itself says that the CNPJ doesn't exist and the
        // search ends.
        QTest::newRow("wrong address, then the next")
            << all << false << kCnpj << QJsonObject { { kReceitaWs, route(200, receitaWsCompany()) } } << true
            << QStringList { kBrasilApi, kReceitaWs } << kBeta << 5208707 << "Dados obtidos de ReceitaWS";
        // The status is 200 but the JSON breaks off inside a string, so a good status alone must
        // not count as an answer.
        QTest::newRow("malformed, then the next")
            << all << false << kCnpj
            << QJsonObject { { kBrasilApi, route(200, "{\"razao_social\": \"ALFA") },
                   { kReceitaWs, route(200, receitaWsCompany()) } }
            << true << QStringList { kBrasilApi, kReceitaWs } << kBeta << 5208707 << "Dados obtidos de ReceitaWS";
        // The data would be valid but comes after the one-second limit, so the values written must
        // be those of ReceitaWS and none of ALFA's.
        QTest::newRow("time-out, then the next")
            << all << false << kCnpj
            << QJsonObject { { kBrasilApi, route(200, brasilApiCompany(), 3) },
                   { kReceitaWs, route(200, receitaWsCompany()) } }
            << true << QStringList { kBrasilApi, kReceitaWs } << kBeta << 5208707 << "Dados obtidos de ReceitaWS";

        // "Not found" is the end; every service failing lists what each did.
        QTest::newRow("not found")
            << all << false << kCnpj
            << QJsonObject { { kBrasilApi,
                   route(404, "{\"message\":\"CNPJ 11.222.333/0001-81 não encontrado.\",\"type\":\"not_found\"}") } }
            << true << QStringList { kBrasilApi } << QStringList {} << kCuritiba
            << "CNPJ não encontrado (BrasilAPI: CNPJ 11.222.333/0001-81 não encontrado).";
        // Here "not found" comes with HTTP 200 and is recognised by the status field in the body.
        // CNPJ.ws is configured as well but must not be asked. The service's own text goes into
        // the brackets; in the row above its final full stop is left out there, so that the
        // sentence ends with just one.
        QTest::newRow("not found by receitaws")
            << "receitaws,cnpjws" << false << kCnpj
            << QJsonObject { { kReceitaWs,
                   route(200, "{\"status\":\"ERROR\",\"message\":\"CNPJ rejeitado pela Receita Federal\"}") } }
            << true << QStringList { kReceitaWs } << QStringList {} << kCuritiba
            << "CNPJ não encontrado (ReceitaWS: CNPJ rejeitado pela Receita Federal).";
        // Three kinds of failure in one run: an answer that isn't JSON, a refusal and a time-out.
        // The expected text covers the heading and the first service's line, while the request
        // list proves that all three were tried in order.
        QTest::newRow("every service failed")
            << "brasilapi,receitaws,cnpjws" << false << kCnpj
            << QJsonObject { { kBrasilApi, route(200, "<html>manutenção</html>") }, { kReceitaWs, route(429, "{}") },
                   { kCnpjWs, route(200, "{}", 3) } }
            << true << QStringList { kBrasilApi, kReceitaWs, kCnpjWs } << QStringList {} << kCuritiba
            << "Não foi possível consultar o CNPJ:\nBrasilAPI: resposta inválida: a resposta não é um JSON válido";
    }
    void query()
    {
        QFETCH(QString, services);
        QFETCH(bool, brasilApiDown);
        QFETCH(QString, cnpj);
        QFETCH(QJsonObject, routes);
        QFETCH(bool, removeSpaces);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, values);
        QFETCH(int, code);
        QFETCH(QString, message);
        configure(services, brasilApiDown);
        m_server->setRoutes(routes);

        ScriptedPrompt prompt;
        Form form;
        form.actionNew();
        Dataset* record = form.record();
        // The CNPJ must be in the record before the dialog is built, since the dialog's box is
        // checked right after construction.
        record->setValue(QStringLiteral("cgc"), cnpj);
        // A name already typed in shows both outcomes: a successful query must replace it, and a
        // failed one must leave it as it is.
        record->setValue(QStringLiteral("fornecedor"), QStringLiteral("NOME DIGITADO"));
        record->setValue(QStringLiteral("codmunicipio"), kCuritiba);
        const QStringList before = recordValues(form);

        Dialog dialog(form, &form);
        // Bare digits are shown punctuated, whereas a CNPJ that already has its punctuation is
        // shown unchanged.
        QCOMPARE(dialog.cnpjBox()->text(), cnpj == kCnpj ? QStringLiteral("11.222.333/0001-81") : cnpj);
        auto* removeBox = child<QCheckBox>(dialog, "chkRemoverEspacos");
        QVERIFY(removeBox->isChecked());
        removeBox->setChecked(removeSpaces);
        dialog.show();
        // The reply is queued before the click, because the message appears while the click is
        // still being handled.
        prompt.ok(message);
        // The checks that follow don't wait for anything, so the whole query, fallbacks and
        // time-outs included, must be over when this click returns.
        QTest::mouseClick(child<QPushButton>(dialog, "btnConsultar"), Qt::LeftButton);

        QCOMPARE(prompt.pending(), 0);
        // Comparing the complete list catches a service that was skipped, asked twice, asked out
        // of order or asked after the search should have ended.
        QCOMPARE(m_server->requests(), asked);
        if (values.isEmpty()) {
            QCOMPARE(prompt.last().icon, Prompt::Icon::Error);
            QCOMPARE(prompt.last().title, errorBoxTitle());
            // After an error the dialog stays open and the record must be equal to the earlier
            // snapshot, so not even part of an answer may be written.
            QVERIFY(dialog.isVisible());
            QCOMPARE(recordValues(form), before);
        } else {
            QCOMPARE(prompt.last().icon, Prompt::Icon::Information);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(recordValues(form), values);
            QStringList shown = values;
            shown[4].clear(); // no box for the complement
            QCOMPARE(boxTexts(form), shown);
        }
        // Checked for both outcomes: the error rows expect the code the supplier had before,
        // 4106902. The box on the form must agree with the record.
        QCOMPARE(record->asInt(QStringLiteral("codmunicipio")), code);
        QCOMPARE(child<QLineEdit>(form, "edtCodMunicipio")->text(), QString::number(code));
        QVERIFY(!dialog.isBusy());
    }

    // The captcha stays hidden; shown for a service that asks one, the query waits for its text
    // (no service is asked before), and "Atualizar Captcha" brings a new picture.
    void captchaWhenAServiceAsksOne()
    {
        configure(QStringLiteral("brasilapi"), false);
        // No route is needed, as no service may be asked; the call is there to empty the request
        // log for the check further down.
        m_server->setRoutes({});
        ScriptedPrompt prompt;
        Form form;
        form.actionNew();
        form.record()->setValue(QStringLiteral("cgc"), kCnpj);
        Dialog dialog(form, &form);
        dialog.show();
        QVERIFY(!dialog.showsCaptcha());
        // isVisible() is false for every child of a window not yet shown, so this means something
        // only after dialog.show().
        QVERIFY(!child<QPushButton>(dialog, "lnkAtualizarCaptcha")->isVisible());

        int refreshed = 0;
        QImage picture(120, 40, QImage::Format_RGB32);
        picture.fill(Qt::white);
        // The callback supplies the next picture when the user asks for one; the counter shows
        // that it ran exactly once.
        dialog.setCaptcha(picture, [&refreshed, picture] {
            ++refreshed;
            return picture;
        });
        QVERIFY(dialog.showsCaptcha());
        test::saveScreenshot(dialog, QStringLiteral("TfrmFornecConsultaCNPJ_captcha"));
        QCOMPARE(child<QLineEdit>(dialog, "edtCaptcha")->accessibleName(), QStringLiteral("Digite o Captcha"));
        // The record has a CNPJ, so the empty captcha box is what must stop the query, with this
        // message and before any request goes out.
        prompt.ok(QStringLiteral("É necessário digitar o captcha."));
        QTest::mouseClick(child<QPushButton>(dialog, "btnConsultar"), Qt::LeftButton);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(m_server->requests(), QStringList {});
        QVERIFY(dialog.isVisible());

        child<QLineEdit>(dialog, "edtCaptcha")->setText(QStringLiteral("x7k2"));
        QCOMPARE(dialog.captchaText(), QStringLiteral("x7k2"));
        // Asking for a new picture must also clear the text, since what was typed belonged to the
        // old one.
        child<QPushButton>(dialog, "lnkAtualizarCaptcha")->click();
        QCOMPARE(refreshed, 1);
        QCOMPARE(dialog.captchaText(), QString());
    }

    // Leaving the CNPJ box opens the lookup for a CNPJ that passed its checks, when the
    // settings switch it on.
    void leavingCnpjBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("answer"); // the register's own message on the way, answered
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("shown"); // what the dialog's CNPJ box shows
        QTest::newRow("valid") << kCnpj << true << "" << true << "11.222.333/0001-81";
        // Typed in lower case and without punctuation, it must reach the dialog in capitals and
        // fully punctuated.
        QTest::newRow("alphanumeric") << "12abc34501de35" << true << "" << true << "12.ABC.345/01DE-35";
        QTest::newRow("switched off") << kCnpj << false << "" << false << "";
        // Only the last digit differs from the valid CNPJ, 2 in place of 1, so it's the check
        // digits that fail and the lookup must stay closed.
        QTest::newRow("wrong check digits")
            << "11222333000182" << true << "O CNPJ informado está incorreto" << false << "";
        // Typed as bare digits while the existing supplier has it stored with punctuation; the
        // duplicate must be found all the same.
        QTest::newRow("another supplier's")
            << "34910654000174" << true << "Este CNPJ já está cadastrado em outro fornecedor" << false << "";
    }
    void leavingCnpjBox()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        QFETCH(QString, answer);
        QFETCH(bool, opened);
        QFETCH(QString, shown);
        // init() has emptied the table, so this supplier is inserted again for every row; only the
        // last row types its CNPJ.
        db().execute(QStringLiteral("INSERT INTO cadfornec (fornecedor, fantasia, cgc) VALUES "
                                    "('CONFECCOES SERRA AZUL LTDA', 'SERRA AZUL', '34.910.654/0001-74')"));
        Settings::setValue(
            QStringLiteral("cnpjLookup/enabled"), enabled ? QStringLiteral("true") : QStringLiteral("false"));
        m_server->setRoutes({});

        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        QTest::keyClick(&form, Qt::Key_F1);
        // The message about a wrong CNPJ is a question, answered here with No, while the one about
        // a duplicate only has to be confirmed. The start of the text decides which reply is
        // queued.
        if (answer.startsWith(QLatin1String("O CNPJ")))
            prompt.no(answer);
        else if (!answer.isEmpty())
            prompt.ok(answer);
        QString seen;
        bool ticked = false;
        // Starts as true, and ticked as false, so the checks at the end can pass only if the
        // callback really ran and set them.
        bool captcha = true;
        WhenOpened whenOpened([&](Dialog& dialog) {
            seen = dialog.cnpjBox()->text();
            ticked = child<QCheckBox>(dialog, "chkRemoverEspacos")->isChecked();
            captcha = false;
            // Looks through the visible labels and buttons. The search is case-sensitive, so
            // "aptcha" without its first letter finds both "Captcha" and "captcha".
            for (QWidget* w : dialog.findChildren<QWidget*>()) {
                auto* label = qobject_cast<QLabel*>(w);
                auto* button = qobject_cast<QPushButton*>(w);
                // No captcha is shown: no service asks one.
                if (w->isVisible()
                    && ((label && label->text().contains(QLatin1String("aptcha")))
                        || (button && button->text().contains(QLatin1String("aptcha")))))
                    captcha = true;
            }
            QCOMPARE(dialog.windowTitle(), QStringLiteral("CONSULTA CNPJ"));
            QTest::keyClick(&dialog, Qt::Key_Escape); // closes without asking anything
        });
        typeAndLeave(child<QLineEdit>(form, "edtCnpj"), typed);
        QCOMPARE(whenOpened.opened(), opened ? 1 : 0);
        QCOMPARE(prompt.pending(), 0);
        // Opening the dialog must not ask a service by itself; that takes a click on "Consultar".
        QCOMPARE(m_server->requests(), QStringList());
        QVERIFY(form.record()->asString(QStringLiteral("fornecedor")).isEmpty());
        if (opened) {
            QCOMPARE(seen, shown);
            QVERIFY(ticked);
            QVERIFY(!captcha);
            // Escape must have closed the dialog completely, with no modal window left over the
            // form.
            QVERIFY(QApplication::activeModalWidget() == nullptr);
        }
    }

    // The whole way: the CNPJ typed and left, "Consultar", and the supplier saved with the data.
    void lookupThenSave()
    {
        m_server->setRoutes({ { kBrasilApi, route(200, brasilApiCompany()) } });
        ScriptedPrompt prompt;
        Form form;
        QVERIFY(showActive(form));
        QTest::keyClick(&form, Qt::Key_F1);
        // Queued before the CNPJ is typed, because the dialog opens, runs its query and shows this
        // message all within typeAndLeave().
        prompt.ok(QStringLiteral("Dados obtidos de BrasilAPI"));
        WhenOpened whenOpened(
            [](Dialog& dialog) { QTest::mouseClick(child<QPushButton>(dialog, "btnConsultar"), Qt::LeftButton); });
        typeAndLeave(child<QLineEdit>(form, "edtCnpj"), kCnpj);
        QCOMPARE(whenOpened.opened(), 1);
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(child<QLineEdit>(form, "edtFornecedor")->text(), QStringLiteral("ALFA TECIDOS LTDA"));

        form.actionSave();
        // Read back with SQL and not from the form, which proves that the data got as far as the
        // table. init() emptied it, so the first row is the supplier just saved.
        QSqlQuery row = db().run(QStringLiteral("SELECT cgc, fornecedor, endereco, complemento, cep, cidade, uf, "
                                                "codmunicipio FROM cadfornec"));
        QVERIFY(row.next());
        // Typed as bare digits but stored with punctuation.
        QCOMPARE(row.value(0).toString(), QStringLiteral("11.222.333/0001-81"));
        QCOMPARE(row.value(1).toString(), QStringLiteral("ALFA TECIDOS LTDA"));
        QCOMPARE(row.value(2).toString(), QStringLiteral("RUA DAS FLORES"));
        // The complement has no box on the form, so it can get here only through the record copy.
        QCOMPARE(row.value(3).toString(), QStringLiteral("SALA 2"));
        QCOMPARE(row.value(4).toString(), QStringLiteral("01.310-100"));
        QCOMPARE(row.value(5).toString(), QStringLiteral("SAO PAULO"));
        QCOMPARE(row.value(6).toString(), QStringLiteral("SP"));
        QCOMPARE(row.value(7).toInt(), 3550308);
    }

    // The window at its opening size and made larger: pictures for $LUMARO_SCREENSHOTS.
    void pictures()
    {
        ScriptedPrompt prompt;
        Form form;
        form.actionNew();
        form.record()->setValue(QStringLiteral("cgc"), QStringLiteral("11.222.333/0001-81"));
        Dialog dialog(form, &form);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.width() >= Dialog::designWidth);
        test::saveScreenshot(dialog, QStringLiteral("consulta-cnpj"));
        dialog.resize(1000, 500);
        // Lets the layout take on the new size before the picture is taken.
        QCoreApplication::processEvents();
        test::saveScreenshot(dialog, QStringLiteral("consulta-cnpj-maior"));
        // Opening and resizing the dialog must not bring up any message.
        QCOMPARE(prompt.shown().size(), 0);
    }
};

QTEST_MAIN(TestCnpjLookup)
#include "tst_cnpjlookup.moc"
