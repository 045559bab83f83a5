// The window template every feature window inherits: text helpers, usage log, caption,
// status bar, Enter as Tab, edit highlight, clean-up on close, the F3 and F12 keys, and the
// platform helpers it hands to the feature windows.
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "core/LoginState.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "widgets/TfrmModelo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

using namespace lumaro;
using lumaro::test::ScriptedPrompt;

namespace {

// A feature window as the feature Parts build them: buttons on Panel1, edits on Panel2,
// its own query, Esc closes it after the template's keys ran.
class SampleWindow : public TfrmModelo
{
    Q_OBJECT
public:
    // The base constructor has finished before buildLayout runs, so panel1() and panel2() can be
    // used there, and the edits are made after the template's own creation code. The null
    // initialisers of the members also run before the body, so the pointers buildLayout stores are
    // not overwritten. The default caption and name serve tests that do not check either.
    explicit SampleWindow(const QString& caption = QStringLiteral("Cadastro de Exemplo"),
        const QString& name = QStringLiteral("frmExemplo"))
        : TfrmModelo(caption, name)
    {
        buildLayout();
    }

    QLineEdit* edtCodigo = nullptr;
    QLineEdit* edtNome = nullptr;
    QPushButton* btnSalvar = nullptr;
    Dataset* qryListagem = nullptr;
    // Counts clicks on btnSalvar, so a test can prove that a key did not trigger the default
    // button.
    int saved = 0;

protected:
    // The base handler goes first so the template's keys are handled before Esc closes the window.
    // A test that sends Esc must then call destroyLater() before it checks that the window is
    // gone.
    void keyPressEvent(QKeyEvent* event) override
    {
        TfrmModelo::keyPressEvent(event);
        if (event->key() == Qt::Key_Escape)
            close();
    }

private:
    void buildLayout()
    {
        auto* bar = new QHBoxLayout(panel1());
        bar->setContentsMargins(4, 4, 4, 4);
        btnSalvar = new QPushButton(QStringLiteral("Salvar [F5]"), panel1());
        btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
        // As the default button, this is what Enter would press in an ordinary dialog. Without it,
        // the saved == 0 check in enterMovesToTheNextControl would prove little.
        btnSalvar->setDefault(true);
        connect(btnSalvar, &QPushButton::clicked, this, [this] { ++saved; });
        bar->addWidget(btnSalvar);
        bar->addStretch();

        auto* form = new QFormLayout(panel2());
        // The edits are created in the order Código, Nome, and Qt's default tab order follows
        // creation. The Enter tests rely on edtNome coming straight after edtCodigo.
        edtCodigo = new QLineEdit(panel2());
        edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
        edtNome = new QLineEdit(panel2());
        edtNome->setObjectName(QStringLiteral("edtNome"));
        form->addRow(QStringLiteral("Código"), edtCodigo);
        form->addRow(QStringLiteral("Nome"), edtNome);

        // The window is passed along as the owner, and nothing here deletes the dataset. The
        // closing tests watch this one to see that a feature window's own queries are closed, not
        // just the template's.
        qryListagem = new Dataset(Connection::main(), this);
        qryListagem->setObjectName(QStringLiteral("qryListagem"));
        resize(520, 220);
    }
};

// Gives the digest as 64 lowercase hexadecimal digits, the form stored in the checksum setting by
// remoteSupport.
QByteArray sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

} // namespace

// Qt Test runs the private slots in declaration order: initTestCase once, init before each test
// and each data row, cleanupTestCase last. A slot ending in _data supplies the rows for the slot
// of the same name. The database, the settings, the session and the program runner are shared by
// the tests, so a test that changes one of them either puts it back, relies on init to do so, or
// sets its own starting state first.
class TestTemplate : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }
    QString workFolder() { return Settings::workFolder(); }
    // While this file exists in the work folder, a window being created writes no usage row. A
    // marker left behind would make the later usage log tests fail.
    QString markerFile() { return QDir(workFolder()).filePath(QStringLiteral("rotinas.txt")); }

    // The count is limited to the current schema by DATABASE(), so a cadusosis table in another
    // database on the same server does not affect the answer.
    bool usageTableExists()
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES "
                                          "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'cadusosis'"))
                   .toInt()
            > 0;
    }

    // QApplication::focusWidget() is null until one of the program's windows is active, and
    // activation arrives asynchronously from the window system. Tests on focus, keys or highlight
    // therefore wait here before they set the focus.
    void showActive(QWidget* window)
    {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    // Objects released with deleteLater() normally die only when control returns to the event
    // loop, which does not happen in the middle of a test. Delivering the pending deletes by hand
    // lets the QPointer checks that follow see the result at once.
    void destroyLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Owned here, while the session is given only the raw pointer. It must outlive that use, so
    // cleanupTestCase sets the session's company to null before this object is destroyed.
    std::unique_ptr<Dataset> m_company;
    // Each entry is the path alone, or the path, one space and the parameters. init() empties the
    // list, so a test sees just its own starts.
    QStringList m_runs; // programs started through the platform helper
    QString m_site; // the maker's site, a folder here
    QString m_source; // where the remote-support tool is "published" on it for the download tests
    // The same bytes are published on the site, placed in the folder for the "present" rows, and
    // hashed for the "good" checksum. The three must agree for a row that expects the tool to
    // start.
    const QByteArray m_tool = QByteArrayLiteral("ferramenta de suporte aprovada");

private slots:
    void initTestCase()
    {
        // The database comes first because the company row is inserted into it and then read back
        // through m_company, which the session needs before any window is opened.
        test::useFreshDatabase(QStringLiteral("template"));
        QDir().mkpath(workFolder());
        db().execute(QStringLiteral("INSERT INTO cadempresa (codempresa, fantasia, cnpj) VALUES (1, 'LOJA', ?)"),
            { QStringLiteral("12.345.678/0001-90") });
        m_company = std::make_unique<Dataset>();
        m_company->open(QStringLiteral("SELECT * FROM cadempresa WHERE codempresa = ?"), { 1 });
        Session::setCompany(m_company.get());
        // Replaces the real starter, so no program is launched by F3 or F12 during the tests.
        // Returning true makes the calling code see a successful start.
        setProgramRunner([this](const QString& path, const QString& params) {
            m_runs << (params.isEmpty() ? path : path + QLatin1Char(' ') + params);
            return true;
        });

        // The maker's site, with the tool where the program looks for it.
        m_site = QDir(test::testTempDir()).filePath(QStringLiteral("site"));
        // The path below the site comes from Settings, the same source the program uses, so the
        // published file and the requested address stay in step if that path changes.
        m_source = m_site + Settings::remoteSupportPath();
        QDir().mkpath(QFileInfo(m_source).path());
        QFile f(m_source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_tool);
    }

    // Runs before each data row too. It undoes what a row may have left behind, such as the null
    // company of the "no company" row or the branch name that would otherwise end up in the next
    // window's caption.
    void init()
    {
        Session::login().branchName.clear();
        Session::setCompany(m_company.get());
        m_runs.clear();
    }

    void cleanupTestCase()
    {
        setProgramRunner({});
        setConnectivityCheck({});
        Session::setCompany(nullptr);
    }

    // --- text helpers ---

    void cleanText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Each replaced character becomes exactly one space and is not dropped, so the length
        // stays the same: seven characters go in and seven come out.
        QTest::newRow("apostrophe") << "D'ÁVILA"
                                    << "D AVILA";
        QTest::newRow("markup and symbols") << "A#B&C<D>E|F"
                                            << "A B C D E F";
        // Spaces are not merged. In "5¹ §6" the ¹, the real space and the § give three spaces
        // between 5 and 6, and the final " ´" gives two.
        QTest::newRow("ordinals, powers, section, acute") << "1ª 2º 3² 4³ 5¹ §6 ´"
                                                          << "1  2  3  4  5   6  ";
        QTest::newRow("upper A") << "ÀÁÂÃÄ"
                                 << "AAAAA";
        QTest::newRow("upper C E I N") << "ÇÈÉÊËÌÍÎÏÑ"
                                       << "CEEEEIIIIN";
        QTest::newRow("upper O U") << "ÒÓÔÕÖÙÚÛÜ"
                                   << "OOOOOUUUU";
        QTest::newRow("lower a c e") << "àáâãäçèéêë"
                                     << "aaaaaceeee";
        QTest::newRow("lower i n o u") << "ìíîïñòóôõöùúûü"
                                       << "iiiinooooouuuu";
        // Only the listed accented letters lose their accent. Å, Ø and ý are letters with marks as
        // well, yet they pass through unchanged, so a general Unicode decomposition would break
        // this row.
        QTest::newRow("kept as they are") << "ÅÆØÝßåæøý ~^`\"%_"
                                          << "ÅÆØÝßåæøý ~^`\"%_";
        QTest::newRow("caption") << "Relação Contas a Pagar"
                                 << "Relacao Contas a Pagar";
        QTest::newRow("empty") << ""
                               << "";
    }
    void cleanText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The free function and the static member of the template are both checked, because
        // callers may use either and must get the same text.
        QCOMPARE(CleanText(text), expected);
        QCOMPARE(TfrmModelo::CleanText(text), expected);
    }

    void digitsOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cnpj mask") << "00.000.000/0000-00"
                                   << "00000000000000";
        QTest::newRow("cnpj") << "12.345.678/0001-90"
                              << "12345678000190";
        QTest::newRow("cpf") << "123.456.789-09"
                             << "12345678909";
        // Text without a digit gives eleven zeros instead of an empty string. The usage log shows
        // the same value when no company is set.
        QTest::newRow("empty") << ""
                               << "00000000000";
        QTest::newRow("no digit") << "ISENTO"
                                  << "00000000000";
        // Only 0 to 9 count. A test such as QChar::isDigit() would also accept the Arabic digits
        // and return four characters instead of "4".
        QTest::newRow("other scripts' digits are not digits") << "١٢٣ 4"
                                                              << "4";
    }
    void digitsOnly()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(DigitsOnly(text), expected);
    }

    void amountsForSql()
    {
        QCOMPARE(RemoveDots(QStringLiteral("1.234.567,89")), QStringLiteral("1234567,89"));
        QCOMPARE(CommaToPoint(RemoveDots(QStringLiteral("1.234.567,89"))), QStringLiteral("1234567.89"));
        // Every comma is replaced and the result is not checked to be a number, so two commas give
        // two points.
        QCOMPARE(CommaToPoint(QStringLiteral("1,5,2")), QStringLiteral("1.5.2"));
        QCOMPARE(ruleLine(), QString(96, QLatin1Char('-')));
    }

    // --- creation: usage log, caption, status bar ---

    void markerFileStopsTheUsageLog()
    {
        // With the table dropped first, its absence afterwards shows that the marker stops the
        // creation of the table as well as the insert of the row.
        db().execute(QStringLiteral("DROP TABLE IF EXISTS cadusosis"));
        {
            QFile marker(markerFile());
            QVERIFY(marker.open(QIODevice::WriteOnly));
        }
        Session::login().branchName = QStringLiteral("MATRIZ");
        SampleWindow window(QStringLiteral("Relação Contas a Pagar"), QStringLiteral("frmRelContasAPagar"));
        // Removed straight after the window is built and before the other checks. A failing check
        // leaves the test at once, and the marker would then silence the usage log for the tests
        // that follow.
        QVERIFY(QFile::remove(markerFile()));
        QVERIFY(!usageTableExists());
        // The caption still gets its branch.
        QCOMPARE(window.windowTitle(), QStringLiteral("Relação Contas a Pagar - MATRIZ"));
    }

    void usageLog_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("component");
        QTest::addColumn<bool>("hasCompany");
        // title is the caption with " - " and the branch added when there is one. rotina is that
        // whole title after the text clean-up and in capitals, so "Cliente D'Ávila - Filial" is
        // logged as "CLIENTE D AVILA - FILIAL".
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("rotina");
        QTest::addColumn<QString>("cnpj");
        QTest::newRow("branch suffix, accents") << "Relação Contas a Pagar"
                                                << "MATRIZ"
                                                << "frmRelContasAPagar" << true << "Relação Contas a Pagar - MATRIZ"
                                                << "RELACAO CONTAS A PAGAR - MATRIZ"
                                                << "12345678000190";
        QTest::newRow("no branch") << "Cadastro de Clientes"
                                   << ""
                                   << "frmCadCliente2" << true << "Cadastro de Clientes"
                                   << "CADASTRO DE CLIENTES"
                                   << "12345678000190";
        QTest::newRow("apostrophe") << "Cliente D'Ávila"
                                    << "Filial"
                                    << "frmCliente" << true << "Cliente D'Ávila - Filial"
                                    << "CLIENTE D AVILA - FILIAL"
                                    << "12345678000190";
        // Without a company there is no CNPJ to reduce to digits, so the log holds the eleven
        // zeros that DigitsOnly gives for empty text.
        QTest::newRow("no company") << "Nota Fiscal"
                                    << ""
                                    << "frmEntMercadoria" << false << "Nota Fiscal"
                                    << "NOTA FISCAL"
                                    << "00000000000";
    }
    void usageLog()
    {
        QFETCH(QString, caption);
        QFETCH(QString, branch);
        QFETCH(QString, component);
        QFETCH(bool, hasCompany);
        QFETCH(QString, title);
        QFETCH(QString, rotina);
        QFETCH(QString, cnpj);

        // tryExecute is used because the table may not exist yet: the marker test before this one
        // drops it. On later rows the delete matters, as the check for a single row would
        // otherwise find the rows of earlier windows.
        db().tryExecute(QStringLiteral("DELETE FROM cadusosis"));
        Session::login().branchName = branch;
        if (!hasCompany)
            Session::setCompany(nullptr);
        SampleWindow window(caption, component);
        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(window.objectName(), component);

        // The date and time are judged inside the query and come back as 1 or 0. The date is thus
        // compared on the server's own calendar, with no conversion between time zones in the
        // test.
        QSqlQuery q = db().run(QStringLiteral("SELECT rotina, cnpj, nome, data = CURRENT_DATE, hora IS NOT NULL "
                                              "FROM cadusosis"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), rotina);
        QCOMPARE(q.value(1).toString(), cnpj);
        QCOMPARE(q.value(2).toString(), component);
        QCOMPARE(q.value(3).toInt(), 1);
        QCOMPARE(q.value(4).toInt(), 1);
        QVERIFY2(!q.next(), "one row per window");
    }

    void usageTableAsTheProgramCreatesIt()
    {
        // Dropping the table also restarts the numbering, which the later checks on codID 1, 2 and
        // 4 depend on.
        db().execute(QStringLiteral("DROP TABLE IF EXISTS cadusosis"));
        {
            // The window is never shown, so the row must come from its construction. The braces
            // end its life before the next one is opened.
            SampleWindow first;
        }
        {
            SampleWindow second;
        }
        // InnoDB: a Galera cluster replicates InnoDB tables only.
        QCOMPARE(db().scalar(QStringLiteral("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                            "DATABASE() AND TABLE_NAME = 'cadusosis'"))
                     .toString(),
            QStringLiteral("InnoDB"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM cadusosis")).toInt(), 2);
        QCOMPARE(db().scalar(QStringLiteral("SELECT GROUP_CONCAT(codID ORDER BY codID) FROM cadusosis")).toString(),
            QStringLiteral("1,2"));

        // Once the table is there, a window opened sends its row and no change of structure.
        const test::SessionStatements before = test::sessionStatements(db());
        {
            SampleWindow third;
        }
        const test::SessionStatements after = test::sessionStatements(db());
        QCOMPARE(after.structure, before.structure);
        QCOMPARE(after.writes, before.writes + 1);

        // A table of before, without the component's name: the column comes with the next row.
        db().execute(QStringLiteral("ALTER TABLE cadusosis DROP COLUMN nome"));
        {
            SampleWindow fourth(QStringLiteral("Quarta"), QStringLiteral("frmQuarta"));
        }
        // Three windows were logged before this one, so its row is number 4. Finding the name
        // there shows that the missing column was added and that the row was not lost on the way.
        QCOMPARE(db().scalar(QStringLiteral("SELECT nome FROM cadusosis WHERE codID = 4")).toString(),
            QStringLiteral("frmQuarta"));
    }

    void layoutAndStatusBar()
    {
        SampleWindow window;
        // The five design widths add up to 780 pixels, so at 900 there is room for some panels to
        // grow before the layout has to squeeze any.
        window.resize(900, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.panel1()->objectName(), QStringLiteral("Panel1"));
        QCOMPARE(window.panel2()->objectName(), QStringLiteral("Panel2"));
        QCOMPARE(window.statusBar()->objectName(), QStringLiteral("pstatus"));
        QCOMPARE(window.panel1()->height(), 41);
        // Each panel at its design width, or wider when its text needs it: no text is cut.
        const int widths[] = { 80, 150, 250, 200, 100 };
        int x = 0;
        for (int i = 0; i < 5; ++i) {
            auto* panel = window.findChild<QLabel*>(QStringLiteral("panel%1").arg(i));
            // An empty panel keeps its design width. One with text takes the larger value: if
            // panel2, designed at 250, needed 300 for its text, then 300 is expected. Fonts differ
            // between machines, so the wanted width is worked out here and not written as a fixed
            // number.
            const int wanted = panel->text().isEmpty() ? widths[i] : qMax(widths[i], panel->sizeHint().width());
            QCOMPARE(panel->width(), wanted);
            // Each panel must start at or after the end of the one before. Gaps are allowed,
            // overlaps are not.
            QVERIFY(panel->x() >= x);
            x = panel->x() + panel->width();
        }
        QCOMPARE(window.statusText(1), QStringLiteral("12.345.678/0001-90"));
        QCOMPARE(
            window.statusText(2), QStringLiteral("BANCO DE DADOS - LUMARO_TEMPLATE - ") + db().serverName().toUpper());
        window.setStatusText(4, QStringLiteral("F1 - Novo"));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("panel4"))->text(), QStringLiteral("F1 - Novo"));
        QVERIFY(window.findChild<Dataset*>(QStringLiteral("qryEu")));
    }

    // --- showing, keys, highlight, closing ---

    void showInTheFrameAtTopCentre()
    {
        QMdiArea area;
        // The position is worked out from the viewport, not from the area's own width, because the
        // area's frame takes some of the room. The halving is done in whole numbers, as in the
        // expected value below.
        area.resize(1001, 700);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        auto* window = new SampleWindow;
        window->showIn(&area);
        QMdiSubWindow* sub = window->subWindow();
        QVERIFY(sub);
        QCOMPARE(area.subWindowList().size(), 1);
        QCOMPARE(sub->y(), 0);
        QCOMPARE(sub->x(), (area.viewport()->width() - sub->width()) / 2);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());

        // Closing the window from inside (its Esc) frees it and its frame.
        QPointer<SampleWindow> alive(window);
        QPointer<QMdiSubWindow> frame(sub);
        // The key is sent to the edit, not to the window. A line edit does not use Esc, so Qt
        // passes it up to the parent until SampleWindow's handler closes the window.
        QTest::keyClick(window->edtCodigo, Qt::Key_Escape);
        destroyLater();
        QVERIFY(alive.isNull());
        QVERIFY(frame.isNull());
        QVERIFY(area.subWindowList().isEmpty());
    }

    void closingTheFrameFreesTheWindow()
    {
        QMdiArea area;
        area.resize(900, 600);
        area.show();
        auto* window = new SampleWindow;
        window->showIn(&area);
        QPointer<SampleWindow> alive(window);
        window->qryListagem->open(QStringLiteral("SELECT 1 AS x"));
        // Created after the dataset was opened, so the change to open is not recorded and the
        // single signal expected is the one to Inactive. The spy keeps its records after the
        // dataset is destroyed, which is why they can be read last.
        QSignalSpy closed(window->qryListagem, &Dataset::stateChanged);
        window->subWindow()->close();
        destroyLater();
        QVERIFY(alive.isNull());
        QVERIFY(area.subWindowList().isEmpty());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().value<Dataset::State>(), Dataset::State::Inactive);
    }

    void enterMovesToTheNextControl()
    {
        SampleWindow window;
        showActive(&window);
        window.edtCodigo->setFocus();
        QTest::keyClick(window.edtCodigo, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), window.edtNome);
        // The Enter key of the numeric pad has its own key code, apart from Return, and is tested
        // separately. What takes the focus after the last edit is left open: the check only asks
        // that it moved on.
        QTest::keyClick(window.edtNome, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(QApplication::focusWidget() != window.edtNome);
        QCOMPARE(window.saved, 0); // not the dialog's default button
        QVERIFY(window.isVisible());
    }

    void enterInsideTheFrame()
    {
        QMdiArea area;
        area.resize(900, 600);
        showActive(&area);
        auto* window = new SampleWindow;
        window->showIn(&area);
        area.setActiveSubWindow(window->subWindow());
        window->edtCodigo->setFocus();
        // Checked before the key is sent, so a failure to give the focus inside the frame is not
        // mistaken for a failure of Enter.
        QCOMPARE(QApplication::focusWidget(), window->edtCodigo);
        QTest::keyClick(window->edtCodigo, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), window->edtNome);
    }

    void escapeIsLeftToTheFeatureWindow()
    {
        // The plain template is used here, since SampleWindow adds its own closing on Esc and
        // would hide what the base class does.
        TfrmModelo window(QStringLiteral("Sem Esc"), QStringLiteral("frmSemEsc"));
        auto* edit = new QLineEdit(window.panel2());
        showActive(&window);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(window.isVisible());
    }

    void focusedEditIsYellow()
    {
        SampleWindow window;
        // This edit is added even after SampleWindow's constructor has ended. A highlight set up
        // by a single pass over the existing edits during construction would miss it.
        auto* late = new QLineEdit(window.panel2()); // created after the template's creation
        window.panel2()->layout()->addWidget(late);
        showActive(&window);
        const QColor yellow(Qt::yellow), white(Qt::white);
        auto base = [](QLineEdit* e) { return e->palette().color(QPalette::Base); };

        window.edtCodigo->setFocus();
        QCOMPARE(base(window.edtCodigo), yellow);
        QCOMPARE(base(window.edtNome), white);
        QCOMPARE(base(late), white);

        QTest::keyClick(window.edtCodigo, Qt::Key_Return);
        QCOMPARE(base(window.edtCodigo), white);
        QCOMPARE(base(window.edtNome), yellow);

        late->setFocus();
        QCOMPARE(base(window.edtNome), white);
        QCOMPARE(base(late), yellow);
    }

    void closeClosesTheWindowsDatasets()
    {
        auto* window = new SampleWindow;
        // Without an area the window is shown as a top-level window of its own, so this covers
        // closing where there is no MDI frame to go through.
        window->showIn(nullptr);
        QVERIFY(window->isWindow());
        window->qryListagem->open(QStringLiteral("SELECT 1 AS x"));
        // Opens the template's own query, so both it and the feature window's query are open when
        // the window closes.
        window->RunScratchSql(QStringLiteral("SELECT 2 AS y"), QLatin1Char('O'));
        QSignalSpy listagem(window->qryListagem, &Dataset::stateChanged);
        QSignalSpy eu(window->qryEu(), &Dataset::stateChanged);
        QPointer<SampleWindow> alive(window);
        QTest::keyClick(window, Qt::Key_Escape);
        // Counted before destroyLater(), while the window still exists. The datasets must
        // therefore be closed by the closing itself and not merely by their destruction.
        QCOMPARE(listagem.size(), 1);
        QCOMPARE(eu.size(), 1);
        destroyLater();
        QVERIFY(alive.isNull());
    }

    // --- helpers ---

    void scratchSql()
    {
        SampleWindow window;
        db().execute(QStringLiteral("DELETE FROM cadgrupoconta"));
        // The letter selects the action: 'E' runs a statement that returns no rows, and 'O' opens
        // a query in qryEu and leaves it open for reading.
        window.RunScratchSql(
            QStringLiteral("INSERT INTO cadgrupoconta (Descricao) VALUES ('GERAL')"), QLatin1Char('E'));
        window.RunScratchSql(QStringLiteral("SELECT Descricao FROM cadgrupoconta"), QLatin1Char('O'));
        QVERIFY(window.qryEu()->isOpen());
        // The column is selected as "Descricao" and read as "descricao", so field names are
        // matched without regard to case.
        QCOMPARE(window.qryEu()->asString(QStringLiteral("descricao")), QStringLiteral("GERAL"));
        // Another letter only closes.
        window.RunScratchSql(QStringLiteral("DELETE FROM cadgrupoconta"), QLatin1Char('X'));
        QVERIFY(!window.qryEu()->isOpen());
        // The count is still 1, which proves that the DELETE handed over with 'X' was not sent to
        // the server.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM cadgrupoconta")).toInt(), 1);
        QVERIFY_THROWS_EXCEPTION(
            DbError, window.RunScratchSql(QStringLiteral("SELECT * FROM semtabela"), QLatin1Char('O')));
    }

    void twoDecimalFormatForFloatFields()
    {
        SampleWindow window;
        // One column of each kind: a double and a decimal, which must get the two-decimal format,
        // and an integer and a text, which must stay without one. The query is opened before the
        // formatting call because the field types are known only from its result.
        window.qryListagem->open(QStringLiteral("SELECT CAST(1.5 AS DOUBLE) AS valor, 7 AS codigo, 'x' AS nome, "
                                                "CAST(2.25 AS DECIMAL(10,2)) AS preco"));
        window.FormatFloatFieldsTwoDecimals();
        QCOMPARE(TfrmModelo::displayFormat(*window.qryListagem, QStringLiteral("VALOR")), QStringLiteral("0.00"));
        QCOMPARE(TfrmModelo::displayFormat(*window.qryListagem, QStringLiteral("preco")), QStringLiteral("0.00"));
        QCOMPARE(TfrmModelo::displayFormat(*window.qryListagem, QStringLiteral("codigo")), QString());
        QCOMPARE(TfrmModelo::displayFormat(*window.qryListagem, QStringLiteral("nome")), QString());
    }

    void downloadFile()
    {
        const QString target = QDir(test::testTempDir()).filePath(QStringLiteral("baixado.bin"));
        QFile::remove(target);
        QVERIFY(DownloadFile(QUrl::fromLocalFile(m_source).toString(), target));
        QFile got(target);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), m_tool);
        // Closed so that the next open reads the file afresh from the start, and so that this
        // handle does not stand in the way of the failed download being tried on the same target.
        got.close();

        // A failed download leaves the earlier file as it was, and creates none where there was none.
        const QString missing = QUrl::fromLocalFile(m_source + QStringLiteral(".nao")).toString();
        QVERIFY(!DownloadFile(missing, target));
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), m_tool);
        const QString other = QDir(test::testTempDir()).filePath(QStringLiteral("outro.bin"));
        QVERIFY(!DownloadFile(missing, other));
        QVERIFY(!QFile::exists(other));
        // The last two cases fail at opposite ends: here the source is not an address, and in the
        // next line the target folder does not exist. Both must be reported as false.
        QVERIFY(!DownloadFile(QStringLiteral("não é um endereço"), other));
        QVERIFY(!DownloadFile(QUrl::fromLocalFile(m_source).toString(), QStringLiteral("/sem/pasta/x.bin")));
    }

    void platformHelpers()
    {
        // The system's own answers: whatever they are, they come back without throwing.
        setConnectivityCheck({});
        // The answer is ignored because it depends on the machine that runs the test.
        IsInternetConnected();
        TrimMemory();
        QVERIFY(!WindowsDrive().isEmpty());

        // Program and document texts are cut at 1024 characters each.
        RunProgram(QString(2000, QLatin1Char('a')), QString(1500, QLatin1Char('b')));
        QCOMPARE(m_runs.size(), 1);
        // Each text is cut separately, before they are joined, so the record is 1024 + 1 + 1024 =
        // 2049 characters long. A single cut of the joined text would fail here.
        QCOMPARE(m_runs.first(), QString(1024, QLatin1Char('a')) + QLatin1Char(' ') + QString(1024, QLatin1Char('b')));

#ifdef Q_OS_UNIX
        // The system's starter: a program on the PATH starts, a missing one is refused.
        const ProgramRunner recorder = setProgramRunner({});
        const bool started = RunProgram(QStringLiteral("true"), QStringLiteral("--x"));
        const bool missing = RunProgram(QStringLiteral("/nao/existe/programa"));
        // The recorder is put back before the results are checked. A failing QVERIFY returns at
        // once, and the system's starter would then stay in place for the F3 and F12 tests.
        setProgramRunner(recorder);
        QVERIFY(started);
        QVERIFY(!missing);
#endif
    }

    void f3StartsTheCalculator()
    {
        Settings::setValue(QStringLiteral("tools/calculator"), QStringLiteral("calculadora --modo basico"));
        SampleWindow window;
        showActive(&window);
        window.edtCodigo->setFocus();
        QTest::keyClick(window.edtCodigo, Qt::Key_F3);
        // The setting holds program and arguments in one string. The recorder joins path and
        // parameters with a space, so this comparison covers the complete command but not the
        // point where it was split.
        QCOMPARE(m_runs, QStringList { QStringLiteral("calculadora --modo basico") });
    }

    // F12: fetch the remote-support tool when missing; start it only when it checks out.
    void remoteSupport_data()
    {
        QTest::addColumn<bool>("present"); // the tool is already in the folder
        QTest::addColumn<bool>("wantsIt"); // answer to "Deseja baixar…"
        QTest::addColumn<QString>("url"); // "" none, "good", "bad"
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("sha"); // "" none, "good", "bad"
        // The expected messages in the order they must appear, some of them given only as a part
        // of the text. They are both the script for the prompts and the number that must be shown.
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<bool>("fileAfter");

        const QString ask = QStringLiteral("Deseja baixar o programa Ammy Admin?");
        const QString noSha = QStringLiteral("(SHA-256) do programa não está configurada");
        const QString mismatch = QStringLiteral("não confere com a soma de verificação (SHA-256)");
        const QString downloaded = QStringLiteral("Versão baixada com sucesso.\n\nNa pasta:\n")
            + QDir::toNativeSeparators(TfrmModelo::remoteSupportFolder() + QLatin1Char('/'));

        // wantsIt has no effect in the rows where the tool is present, as the download question is
        // not asked there.
        QTest::newRow("present, no checksum")
            << true << false << "good" << true << "" << QStringList { noSha } << false << true;
        QTest::newRow("present, checksum matches")
            << true << false << "good" << true << "good" << QStringList {} << true << true;
        // A tool that does not match is refused but stays in the folder: runs is false and
        // fileAfter is true.
        QTest::newRow("present, checksum differs")
            << true << false << "good" << true << "bad" << QStringList { mismatch } << false << true;
        QTest::newRow("missing, not wanted")
            << false << false << "good" << true << "good" << QStringList { ask } << false << false;
        QTest::newRow("missing, no address")
            << false << true << "" << true << "good" << QStringList { ask, QStringLiteral("não está configurado") }
            << false << false;
        QTest::newRow("missing, offline")
            << false << true << "good" << false << "good"
            << QStringList { ask, QStringLiteral("Não há conectividade com a internet") } << false << false;
        // The failed download adds no prompt beyond the question, and no file may be left behind.
        QTest::newRow("missing, download fails")
            << false << true << "bad" << true << "good" << QStringList { ask } << false << false;
        QTest::newRow("missing, downloaded and approved")
            << false << true << "good" << true << "good" << QStringList { ask, downloaded } << true << true;
        // Downloading does not count as approval. The success message appears, then the start is
        // refused for want of a checksum, and the file stays.
        QTest::newRow("missing, downloaded, no checksum")
            << false << true << "good" << true << "" << QStringList { ask, downloaded, noSha } << false << true;
    }
    void remoteSupport()
    {
        QFETCH(bool, present);
        QFETCH(bool, wantsIt);
        QFETCH(QString, url);
        QFETCH(bool, online);
        QFETCH(QString, sha);
        QFETCH(QStringList, prompts);
        QFETCH(bool, runs);
        QFETCH(bool, fileAfter);

        const QString file = TfrmModelo::remoteSupportFile();
        // Each row starts without the folder, so the tool left by the row before cannot make a
        // "missing" row pass as "present".
        QDir(TfrmModelo::remoteSupportFolder()).removeRecursively();
        if (present) {
            QDir().mkpath(TfrmModelo::remoteSupportFolder());
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(m_tool);
        }
        const QString site = QUrl::fromLocalFile(m_site).toString();
        // The good address ends in a slash on purpose, to check that it is still joined correctly
        // with the path of the tool. The bad one names a neighbouring folder that was never
        // created, so the address is well formed but the download fails.
        Settings::setValue(QStringLiteral("remoteSupport/site"),
            url == QLatin1String("good")      ? site + QLatin1Char('/')
                : url == QLatin1String("bad") ? site + QStringLiteral("-sumiu")
                                              : QString());
        // The bad checksum is a real SHA-256 value of other bytes. It has the right length and
        // form, so the comparison itself must reject it.
        Settings::setValue(QStringLiteral("remoteSupport/sha256"),
            sha == QLatin1String("good")      ? QString::fromLatin1(sha256Hex(m_tool))
                : sha == QLatin1String("bad") ? QString::fromLatin1(sha256Hex("outro programa"))
                                              : QString());
        setConnectivityCheck([online] { return online; });

        ScriptedPrompt prompt;
        for (const QString& text : prompts) {
            // Only the download question takes Yes or No. The other messages just have to be
            // acknowledged.
            if (text.startsWith(QLatin1String("Deseja")))
                prompt.answer(wantsIt ? Prompt::Button::Yes : Prompt::Button::No, text);
            else
                prompt.ok(text);
        }

        SampleWindow window;
        showActive(&window);
        window.edtNome->setFocus();
        QTest::keyClick(window.edtNome, Qt::Key_F12);
        // Reset before the checks, so that a failing one cannot leave the pretended connection
        // state to later tests.
        setConnectivityCheck({});

        // The two checks work together: nothing scripted was left unused, and no more prompts were
        // shown than the row lists.
        QCOMPARE(prompt.pending(), 0);
        QCOMPARE(prompt.shown().size(), prompts.size());
        for (const auto& shown : prompt.shown())
            QCOMPARE(shown.title, QStringLiteral("Atenção"));
        QCOMPARE(m_runs, runs ? QStringList { file } : QStringList {});
        QCOMPARE(QFile::exists(file), fileAfter);
        // The folder was removed at the start, yet it must exist now even in the rows where the
        // download was declined or failed.
        QVERIFY(QFileInfo(TfrmModelo::remoteSupportFolder()).isDir());
        // Hidden files are counted too, so a partial or temporary file left by a download would be
        // noticed.
        QCOMPARE(
            QDir(TfrmModelo::remoteSupportFolder()).entryList(QDir::Files | QDir::Hidden).size(), fileAfter ? 1 : 0);
    }

    void screenshot()
    {
        const QString path = qEnvironmentVariable("LUMARO_SCREENSHOT");
        // Without the variable the test is skipped and not failed, so ordinary runs write no
        // pictures.
        if (path.isEmpty())
            QSKIP("set LUMARO_SCREENSHOT to a PNG path to save the picture");
        Session::login().branchName = QStringLiteral("MATRIZ");
        SampleWindow window(QStringLiteral("Relação Contas a Pagar"), QStringLiteral("frmRelContasAPagar"));
        window.edtCodigo->setText(QStringLiteral("123"));
        window.edtNome->setText(QStringLiteral("FORNECEDOR EXEMPLO LTDA"));
        showActive(&window);
        window.edtCodigo->setFocus();
        QVERIFY(window.grab().save(path));

        QMdiArea area;
        area.resize(900, 380);
        showActive(&area);
        auto* child = new SampleWindow(QStringLiteral("Relação Contas a Pagar"), QStringLiteral("frmRelContasAPagar"));
        child->showIn(&area);
        child->edtNome->setFocus();
        // The second name is derived from the first: "tela.png" gives "tela-mdi.png". The path has
        // to contain ".png", or both pictures would go to the same file.
        QVERIFY(area.grab().save(QString(path).replace(QStringLiteral(".png"), QStringLiteral("-mdi.png"))));
    }
};

// Creates the application object that the widgets need and runs the slots. The moc include after
// it is required because both Q_OBJECT classes are declared in this .cpp and not in a header.
QTEST_MAIN(TestTemplate)
#include "tst_template.moc"
