// Every window of the ribbon against hostile text: each box bound to a column of a table gets
// each text of a list pasted into it (quotes, a backslash, LIKE wildcards, a statement, SQL
// placeholders, 10,000 characters, an emoji, a tab, a line break, one character over the
// column's size), then the window saves and the row is read back. Either the row holds exactly
// what the box showed, or the save was refused with a message that names the box. Never a
// statement error, a crash, or a value cut by the server.
#include "TestDb.h"

#include "app/TfrmPincipal.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "core/SchemaUpgrade.h"
#include "data/Formats.h"
#include "finance/TitleMaintenance.h"
#include "finance/TfrmCadastroContasAPagar.h"
#include "purchasing/TfrmEntMercadoria.h"
#include "registers/TfrmCadCliente2.h"
#include "registers/TfrmCadastroFornecedores.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/TfrmModelo.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>

using namespace lumaro;

namespace {

// Answers every box the way the user who wants the save to go through would: Ok, Yes; no
// file, no input. Keeps what was shown.
class PermissivePrompt : public Prompt
{
public:
    PermissivePrompt() { m_previous = Prompt::install(this); }
    ~PermissivePrompt() override { Prompt::install(m_previous); }
    Answer show(const Request& request) override
    {
        m_shown << request;
        Answer a;
        if (request.kind != Kind::Message) {
            a.button = Button::Cancel;
            return a;
        }
        a.button = request.buttons.testFlag(Button::Yes) ? Button::Yes : Button::Ok;
        return a;
    }
    QList<Request> m_shown;

private:
    Prompt* m_previous = nullptr;
};

struct Hostile
{
    const char* name;
    QString text; // empty: one over the column's size
};

QList<Hostile> hostileTexts()
{
    return {
        { "apóstrofo", QStringLiteral("O'Brien") },
        { "aspas", QStringLiteral("\"aspas\"") },
        { "barra invertida", QStringLiteral("C:\\temp\\ e \\' fim\\") },
        { "por cento", QStringLiteral("100%") },
        { "sublinhados", QStringLiteral("_x_") },
        { "comando", QStringLiteral("; drop table cadcliente; --") },
        { "parâmetro com nome", QStringLiteral(":nome") },
        { "interrogação", QStringLiteral("?") },
        { "10.000 caracteres", QString(10000, QLatin1Char('a')) },
        { "emoji", QStringLiteral("caf\u00e9 \U0001F600 ok") },
        { "tabulação", QStringLiteral("a\tb") },
        { "quebra de linha", QStringLiteral("linha 1\nlinha 2") },
        { "um acima do tamanho", QString() },
    };
}

// A date or number column holds what the box showed when it reads the same the Brazilian way.
bool sameAsShown(const QVariant& value, const QString& shown)
{
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return formatDate(value.toDate()) == shown;
    if (shown.trimmed().isEmpty())
        return value.isNull() || value.toDouble() == 0;
    const std::optional<double> amount = parseAmount(shown);
    return amount && std::abs(*amount - value.toDouble()) < 0.005;
}

QString boxText(QWidget* box)
{
    if (auto* edit = qobject_cast<QLineEdit*>(box))
        return edit->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        return plain->toPlainText();
    return {};
}

// What a user does with the mouse: select everything in the box and paste the text over it.
void paste(QWidget* box, const QString& text)
{
    box->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(box)) {
        edit->selectAll();
        edit->insert(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
        plain->selectAll();
        plain->insertPlainText(text);
    }
}

void click(TfrmModelo* form, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        auto* button = form->findChild<QPushButton*>(QLatin1String(name));
        if (button && button->isEnabled() && button->isVisibleTo(form)) {
            button->click();
            return;
        }
    }
}

// How one window is brought to edit a row of its own and how it saves and drops the edit.
struct Driver
{
    std::function<void(TfrmModelo*)> setUp = [](TfrmModelo*) {};
    std::function<void(TfrmModelo*, FieldBinder*)> begin = [](TfrmModelo* form, FieldBinder* binder) {
        if (!binder->dataset()->isEditing())
            click(form, { "btnEditar", "btnAlterar" });
    };
    std::function<void(TfrmModelo*, FieldBinder*)> save = [](TfrmModelo* form, FieldBinder*) { click(form, { "btnSalvar" }); };
    std::function<void(TfrmModelo*, FieldBinder*)> cancel = [](TfrmModelo* form, FieldBinder* binder) {
        if (binder->dataset()->isEditing())
            click(form, { "btnCancelar" });
    };
};

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }

    // The column's declared size (characters), 0 when it has none; and whether it holds text.
    struct Column
    {
        bool exists = false;
        bool text = false;
        int size = 0;
    };
    Column column(const QString& table, const QString& field)
    {
        Dataset info(db());
        info.open(QStringLiteral("select data_type, character_maximum_length from information_schema.columns "
                                 "where table_schema = database() and lower(table_name) = lower(?) "
                                 "and lower(column_name) = lower(?)"),
            { table, field });
        Column c;
        if (info.isEmpty())
            return c;
        c.exists = true;
        const QString type = info.asString(QStringLiteral("data_type")).toLower();
        c.text = type.contains(QLatin1String("char")) || type.contains(QLatin1String("text"));
        c.size = info.value(QStringLiteral("character_maximum_length")).toInt();
        return c;
    }

    std::map<QString, Driver> drivers();

    // An entry of the demo customer and supplier with one instalment, as the import leaves it.
    void openEntry(TfrmEntMercadoria* form)
    {
        form->NewEntry();
        form->setCode(QStringLiteral("codfornec"), QStringLiteral("1"));
        form->lookUpCode(QStringLiteral("codfornec"));
        form->setCustomer(1);
        Dataset* header = form->header();
        header->setValue(QStringLiteral("numnota"), ++m_invoice);
        header->setValue(QStringLiteral("serie"), QStringLiteral("1"));
        header->setValue(QStringLiteral("tipo"), QStringLiteral("AB"));
        header->setValue(QStringLiteral("dtemissao"), Session::now().date());
        header->setValue(QStringLiteral("vltotalnf"), 100.0);
        form->NewInstalment();
        Dataset* title = form->title();
        title->setValue(QStringLiteral("dtvencimento"), Session::now().date().addDays(30));
        title->setValue(QStringLiteral("valor"), 100.0);
        title->setValue(QStringLiteral("historico"), QStringLiteral("REF. NF."));
        form->SaveInstalment();
    }
    int m_invoice = 90000;

private slots:
    void initTestCase()
    {
        test::useFreshDatabase(QStringLiteral("hostile"));
        runSchemaUpgrade(db());
        test::runScript(db(), QStringLiteral("db/demo.sql"));
        // The demo orders with every box the order window requires.
        db().execute(QStringLiteral("UPDATE pedidocompra SET numpedido = numped + 100, pecas = 10, comiss = 3"));
        // Titles of today for the maintenance windows' period.
        db().execute(QStringLiteral("INSERT INTO contaspagar (tipo, codfornec, codcli, codconta, numnota, historico, "
                                    "dtlancamento, dtvencimento, valor, PercComissao) "
                                    "VALUES ('A', 1, 1, 1, 555, 'TITULO', CURDATE(), CURDATE(), 10, 0), "
                                    "('C', 1, 1, 1, 555, 'COMISSAO', CURDATE(), CURDATE(), 1, 10)"));
        Session::login().userName = QStringLiteral("ADMIN");
        Session::login().userCode = QStringLiteral("1");
        Session::login().branchCode = QStringLiteral("1");
        Session::login().branchName = QStringLiteral("MATRIZ");
        // No company-data service is asked from a test.
        QSettings settings(QString::fromLocal8Bit(qgetenv("LUMARO_CONFIG")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("cnpjLookup/enabled"), false);
    }

    void everyBoxOfEveryWindow()
    {
        const QList<Hostile> texts = hostileTexts();
        const std::map<QString, Driver> known = drivers();
        int windows = 0, boxes = 0, closed = 0, tries = 0, stored = 0, refused = 0;
        QStringList faults;

        for (const RibbonCommand& command : TfrmPincipal::ribbonCommands()) {
            if (command.kind != RibbonCommand::Kind::OpenWindow || !command.factory)
                continue;
            PermissivePrompt prompt;
            std::unique_ptr<TfrmModelo> form(command.factory(nullptr));
            form->show();
            QCoreApplication::processEvents();
            ++windows;
            const auto it = known.find(command.className);
            const Driver driver = it != known.end() ? it->second : Driver{};
            driver.setUp(form.get());

            for (FieldBinder* binder : form->findChildren<FieldBinder*>()) {
                Dataset* dataset = binder->dataset();
                for (QWidget* box : binder->boundWidgets()) {
                    if (!qobject_cast<QLineEdit*>(box) && !qobject_cast<QPlainTextEdit*>(box))
                        continue;
                    const QString field = binder->fieldOf(box);
                    const QString where = QStringLiteral("%1 %2 (%3)").arg(command.className, box->objectName(), field);
                    driver.begin(form.get(), binder);
                    if (!dataset->isEditing()) {
                        faults << where + QStringLiteral(": the window gave no way to edit the row");
                        continue;
                    }
                    if (!box->isEnabled() || box->property("readOnly").toBool()) {
                        ++closed; // a box the window keeps closed while editing this row
                        continue;
                    }
                    const QString table = dataset->updateTable();
                    const QString key = dataset->keyField();
                    const Column col = column(table, field);
                    if (!col.exists) {
                        faults << where + QStringLiteral(": not a column of ") + table;
                        driver.cancel(form.get(), binder);
                        continue;
                    }
                    ++boxes;
                    QString caption = box->accessibleName();
                    if (caption.endsWith(QLatin1Char(':')))
                        caption.chop(1);
                    const QVariant original = dataset->value(field);

                    for (const Hostile& h : texts) {
                        if (h.text.isEmpty() && col.size == 0)
                            continue; // no declared size to go over
                        const QString text = h.text.isEmpty() ? QString(col.size + 1, QLatin1Char('X')) : h.text;
                        const QString what = where + QStringLiteral(" × ") + QString::fromUtf8(h.name);
                        ++tries;
                        driver.begin(form.get(), binder);
                        if (!dataset->isEditing()) {
                            QStringList said;
                            for (const Prompt::Request& r : std::as_const(prompt.m_shown))
                                said << r.text.left(120);
                            faults << what + QStringLiteral(": the window would not edit the row again (%1)").arg(said.join(QStringLiteral(" | ")));
                            break;
                        }
                        const QVariant keyValue = dataset->value(key);
                        paste(box, text);
                        const QString shown = boxText(box);
                        prompt.m_shown.clear();
                        driver.save(form.get(), binder);
                        QCoreApplication::processEvents();

                        if (dataset->isEditing()) {
                            // Refused: the message says which box.
                            const bool named = std::any_of(prompt.m_shown.cbegin(), prompt.m_shown.cend(),
                                [&](const Prompt::Request& r) { return !caption.isEmpty() && r.text.contains(caption); });
                            if (!named) {
                                faults << what + QStringLiteral(": not saved, and no message named \"%1\" (%2)")
                                                     .arg(caption, prompt.m_shown.isEmpty() ? QStringLiteral("no message")
                                                                                            : prompt.m_shown.last().text.left(200));
                            }
                            ++refused;
                            driver.cancel(form.get(), binder);
                            continue;
                        }
                        const QVariant value = db().scalar(
                            QStringLiteral("select %1 from %2 where %3 = ?").arg(field, table, key), { keyValue });
                        if (col.text) {
                            if (value.toString() != shown)
                                faults << what
                                        + QStringLiteral(": stored %1 characters \"%2\", the box showed %3 \"%4\"")
                                              .arg(value.toString().size())
                                              .arg(value.toString().left(40))
                                              .arg(shown.size())
                                              .arg(shown.left(40));
                        } else if (!sameAsShown(value, shown)) {
                            faults << what
                                    + QStringLiteral(": the box showed \"%1\", the row holds \"%2\"")
                                          .arg(shown.left(40), value.toString().left(40));
                        }
                        for (const Prompt::Request& r : std::as_const(prompt.m_shown)) {
                            if (r.icon == Prompt::Icon::Error)
                                faults << what + QStringLiteral(": saved, but an error was shown: ") + r.text.left(200);
                        }
                        ++stored;
                    }
                    // Put the row back as it was.
                    driver.begin(form.get(), binder);
                    if (dataset->isEditing()) {
                        dataset->setValue(field, original);
                        binder->refresh();
                        driver.save(form.get(), binder);
                        driver.cancel(form.get(), binder);
                    }
                }
            }
            form->close();
        }
        qInfo("hostile input: %d windows, %d boxes bound to columns (and %d closed while editing), "
              "%d texts tried (%d stored as shown, %d refused naming the box)",
            windows, boxes, closed, tries, stored, refused);
        for (const QString& f : std::as_const(faults))
            qWarning().noquote() << f;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults, the first: %2").arg(faults.size()).arg(faults.value(0))));
        QVERIFY(boxes > 0);
    }
};

std::map<QString, Driver> TestHostile::drivers()
{
    std::map<QString, Driver> d;
    // The registers with a list: the first row is loaded into the boxes.
    Driver loaded;
    loaded.setUp = [](TfrmModelo* form) {
        if (auto* f = qobject_cast<TfrmCadastroFornecedores*>(form))
            f->actionLoad(0);
        else if (auto* c = qobject_cast<TfrmCadCliente2*>(form))
            c->actionLoad(0);
    };
    d[QStringLiteral("TfrmCadastroFornecedores")] = loaded;
    d[QStringLiteral("TfrmCadCliente2")] = loaded;
    // Payables rest after a save: the same title is loaded from the list again before each edit.
    Driver payables;
    payables.begin = [](TfrmModelo* form, FieldBinder* binder) {
        auto* p = qobject_cast<TfrmCadastroContasAPagar*>(form);
        if (binder->dataset()->isEditing())
            return;
        static QVariant title;
        Dataset* list = p->list();
        int row = 0;
        for (int r = 0; title.isValid() && r < list->recordCount(); ++r) {
            if (list->value(r, QStringLiteral("coddebito")) == title)
                row = r;
        }
        title = list->value(row, QStringLiteral("coddebito"));
        p->actionLoad(row);
        click(form, { "btnAlterar" });
    };
    d[QStringLiteral("TfrmCadastroContasAPagar")] = payables;

    // The maintenance windows: the row of today is chosen; leaving the edit panel saves it.
    Driver maintenance;
    maintenance.begin = [](TfrmModelo* form, FieldBinder*) {
        auto* m = qobject_cast<TitleMaintenance*>(form);
        if (!m->isEditing() && m->list()->recordCount() > 0)
            m->chooseRow(0);
    };
    maintenance.save = [](TfrmModelo* form, FieldBinder*) { click(form, { "btnSairEdicao" }); };
    maintenance.cancel = [](TfrmModelo* form, FieldBinder*) {
        auto* m = qobject_cast<TitleMaintenance*>(form);
        if (m->isEditing())
            m->reload();
    };
    d[QStringLiteral("TfrmManutencaoTitulos")] = maintenance;
    d[QStringLiteral("TfrmManutencaoComissao")] = maintenance;

    // The purchase entry: an entry with one instalment; the instalment is edited and saved by
    // its editor, the entry's boxes by saving the entry.
    Driver entry;
    entry.begin = [this](TfrmModelo* form, FieldBinder* binder) {
        auto* e = qobject_cast<TfrmEntMercadoria*>(form);
        if (!e->isEntryOpen())
            openEntry(e);
        if (binder->dataset() == e->title() && !e->title()->isEditing()) {
            e->instalmentGrid()->setCurrentIndex(e->instalmentGrid()->model()->index(0, 0));
            e->EditInstalment();
        }
    };
    entry.save = [](TfrmModelo* form, FieldBinder* binder) {
        auto* e = qobject_cast<TfrmEntMercadoria*>(form);
        click(form, { binder->dataset() == e->title() ? "btnSalvarParcela" : "btnSalvar" });
    };
    entry.cancel = [](TfrmModelo* form, FieldBinder* binder) {
        auto* e = qobject_cast<TfrmEntMercadoria*>(form);
        if (binder->dataset() == e->title() && e->title()->isEditing())
            click(form, { "btnCancelarParcela" });
    };
    d[QStringLiteral("TfrmEntMercadoria")] = entry;
    return d;
}

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
