/*
 * Builds the main window from a table of ribbon commands and runs those commands. buildRibbon()
 * files each window command under its class name, a click goes through runCommand() to
 * openWindow(), and m_slots keeps at most one live window per class. The window is also the host
 * of the login dialog, which calls back into it to load the branch's rows, greet the user and show
 * the window. The company and parameter queries belong to this window but are shared through
 * Session, so they are withdrawn there on destruction, and feature windows are deleted before
 * them. Leaving the program goes through requestTermination().
 */
#include "app/TfrmPincipal.h"

#include "finance/TfrmCadastroContasAPagar.h"
#include "finance/TfrmContasAReceber.h"
#include "finance/TfrmControleComissao.h"
#include "finance/TfrmLancParcelas.h"
#include "finance/TfrmManutencaoComissao.h"
#include "finance/TfrmManutencaoTitulos.h"
#include "finance/TfrmRelContasAPagar.h"
#include "finance/TfrmRelContasPagas.h"
#include "finance/TfrmRelContasRecebidas.h"
#include "finance/TfrmRelacaoComissao.h"

#include "purchasing/TfrmEntMercadoria.h"
#include "purchasing/TfrmLancPedidos.h"
#include "purchasing/TfrmRelatorioCompras.h"

#include "app/TfrmCopiaSeguranca.h"

#include "registers/TfrmCadCliente2.h"
#include "registers/TfrmCadastroContaGerencial.h"
#include "registers/TfrmCadastroFornecedores.h"
#include "registers/TfrmGrupoContaGerencial.h"

#include "backup/Backup.h"
#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Platform.h"
#include "core/Prompt.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "widgets/Icons.h"
#include "widgets/StatusPanelRow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace lumaro {

namespace {

// Shared by the message strip, the MDI background and a backup reminder that is not late, so that
// the three read as one surface.
const QColor kFrameGrey(128, 128, 128);

// The tab names are both the titles shown and the keys that group the commands. showMainWindow()
// finds the administration tab by this same text.
const QString kTabOperations = QStringLiteral("OPERAÇÕES");
const QString kTabReports = QStringLiteral("RELATÓRIO");
const QString kTabAdministration = QStringLiteral("ADMINISTRAÇÃO");

QStyle::StandardPixmap fallbackIcon(RibbonCommand::Kind kind)
{
    switch (kind) {
    case RibbonCommand::Kind::LockTerminal:
        return QStyle::SP_DialogResetButton;
    case RibbonCommand::Kind::Exit:
        return QStyle::SP_DialogCloseButton;
    default:
        return QStyle::SP_FileDialogDetailedView;
    }
}

// A large button shows its caption on two lines when it is long, as a ribbon does.
QString buttonText(const QString& caption)
{
    // Up to 12 characters stay on one line: "NOTA FISCAL" has 11.
    if (caption.size() <= 12)
        return caption;
    // The break goes to the space nearest the middle, and of two equally near the first wins.
    // "CONTAS A PAGAR" has 14 characters and middle 7; its spaces at 6 and 8 are both 1 away, so
    // it becomes "CONTAS" over "A PAGAR".
    const int middle = int(caption.size()) / 2;
    int best = -1;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char(' ') && (best < 0 || qAbs(i - middle) < qAbs(best - middle)))
            best = i;
    }
    // A long caption without a space cannot be broken and is returned whole.
    if (best < 0)
        return caption;
    // The line feed takes the place of the space, so the second line does not begin with a blank.
    return caption.left(best) + QLatin1Char('\n') + caption.mid(best + 1);
}

// A child widget does not paint its own Window colour unless its background is filled
// automatically; without that last call only the text colour would show.
void setColours(QWidget* widget, const QColor& background, const QColor& text)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

} // namespace

// The ribbon. A window class is plugged into its command by giving its factory,
// `lumaro::create<TfrmCadCliente2>`, in place of nullptr (and including its header above).
std::vector<RibbonCommand> TfrmPincipal::ribbonCommands()
{
    using K = RibbonCommand::Kind;
    // The order of the rows is the order of tabs, groups and buttons on the screen. The class name
    // is the key for buttons, factories and open windows, so it must be unique and must match the
    // factory beside it. Captions cannot serve as the key: "CONTAS A PAGAR" and "CONTAS A RECEBER"
    // each occur on two tabs.
    const QString principal = QStringLiteral("Principal");
    const QString registers = QStringLiteral("Cadastros");
    const QString logoff = QStringLiteral("Logoff/Sair");
    const QString copies = QStringLiteral("Cópias de Segurança");
    const QString purchases = QStringLiteral("Compras e Comissão");
    const QString payables = QStringLiteral("Relatorios de Contas a Pagar");
    const QString receivables = QStringLiteral("Relatorios Contas a Receber");
    // clang-format off
    return {
        {kTabOperations, principal, QStringLiteral("NOTA FISCAL"), QStringLiteral("TfrmEntMercadoria"), QStringLiteral("document-import"), lumaro::create<TfrmEntMercadoria>},
        {kTabOperations, principal, QStringLiteral("LANÇAMENTO DE PEDIDO"), QStringLiteral("TfrmLancPedidos"), QStringLiteral("view-pim-tasks"), lumaro::create<TfrmLancPedidos>},
        {kTabOperations, principal, QStringLiteral("CONTAS A PAGAR"), QStringLiteral("TfrmCadastroContasAPagar"), QStringLiteral("view-financial-category-expense"), lumaro::create<TfrmCadastroContasAPagar>},
        {kTabOperations, principal, QStringLiteral("CONTAS A RECEBER"), QStringLiteral("TfrmLancParcelas"), QStringLiteral("view-financial-category-income"), lumaro::create<TfrmLancParcelas>},
        {kTabOperations, principal, QStringLiteral("BAIXA COMISSÕES E DUPLICATAS"), QStringLiteral("TfrmControleComissao"), QStringLiteral("view-financial-transfer-reconcile"), lumaro::create<TfrmControleComissao>},
        {kTabOperations, principal, QStringLiteral("MANUTENÇÃO DE COMISSÃO"), QStringLiteral("TfrmManutencaoComissao"), QStringLiteral("document-edit"), lumaro::create<TfrmManutencaoComissao>},
        {kTabOperations, principal, QStringLiteral("MANUTENÇÃO DE TITULOS"), QStringLiteral("TfrmManutencaoTitulos"), QStringLiteral("document-properties"), lumaro::create<TfrmManutencaoTitulos>},
        {kTabOperations, registers, QStringLiteral("CAD. CLIENTE"), QStringLiteral("TfrmCadCliente2"), QStringLiteral("view-pim-contacts"), lumaro::create<TfrmCadCliente2>},
        {kTabOperations, registers, QStringLiteral("CAD. FORNECEDOR"), QStringLiteral("TfrmCadastroFornecedores"), QStringLiteral("package-x-generic"), lumaro::create<TfrmCadastroFornecedores>},
        {kTabOperations, registers, QStringLiteral("GRUPO CONTA GERENCIAL"), QStringLiteral("TfrmGrupoContaGerencial"), QStringLiteral("view-group"), lumaro::create<TfrmGrupoContaGerencial>},
        {kTabOperations, registers, QStringLiteral("CONTA GERÊNCIAL"), QStringLiteral("TfrmCadastroContaGerencial"), QStringLiteral("view-financial-account"), lumaro::create<TfrmCadastroContaGerencial>},
        {kTabOperations, logoff, QStringLiteral("BLOQUEAR TERMINAL"), QString(), QStringLiteral("system-lock-screen"), nullptr, K::LockTerminal},
        {kTabOperations, logoff, QStringLiteral("SAIR"), QString(), QStringLiteral("application-exit"), nullptr, K::Exit},
        {kTabReports, purchases, QStringLiteral("RELATÓRIO DE COMPRAS"), QStringLiteral("TfrmRelatorioCompras"), QStringLiteral("office-chart-bar"), lumaro::create<TfrmRelatorioCompras>},
        {kTabReports, purchases, QStringLiteral("RELATÓRIO DE COMISSÃO"), QStringLiteral("TfrmRelacaoComissao"), QStringLiteral("office-chart-pie"), lumaro::create<TfrmRelacaoComissao>},
        {kTabReports, payables, QStringLiteral("CONTAS A PAGAR"), QStringLiteral("TfrmRelContasAPagar"), QStringLiteral("document-print-preview"), lumaro::create<TfrmRelContasAPagar>},
        {kTabReports, payables, QStringLiteral("CONTAS PAGAS"), QStringLiteral("TfrmRelContasPagas"), QStringLiteral("view-financial-account-closed"), lumaro::create<TfrmRelContasPagas>},
        {kTabReports, receivables, QStringLiteral("CONTAS A RECEBER"), QStringLiteral("TfrmContasAReceber"), QStringLiteral("view-calendar-list"), lumaro::create<TfrmContasAReceber>},
        {kTabReports, receivables, QStringLiteral("CONTAS RECEBIDO"), QStringLiteral("TfrmRelContasRecebidas"), QStringLiteral("view-financial-account-savings"), lumaro::create<TfrmRelContasRecebidas>},
        {kTabAdministration, copies, QStringLiteral("CÓPIAS DE SEGURANÇA"), QStringLiteral("TfrmCopiaSeguranca"), QStringLiteral("document-save-all"), lumaro::create<TfrmCopiaSeguranca>},
    };
    // clang-format on
}

TfrmPincipal::TfrmPincipal(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmPincipal"));
    // The order matters: buildRibbon() fills the tab widget made by buildLayout(), and
    // openSharedQueries() needs the datasets made here. The window is complete before the first
    // query runs, so a failed connection still leaves a usable frame.
    createQueries();
    buildLayout();
    buildRibbon();
    buildStatusBar();
    openSharedQueries();
    applyDefaults();
}

// Session would otherwise keep pointers to datasets that die with this window. Each pointer is
// cleared only if it is still this window's own, so one set by somebody else survives. A slot
// whose window has already gone holds null, and deleting null does nothing.
TfrmPincipal::~TfrmPincipal()
{
    if (Session::company() == m_qryEmpresa)
        Session::setCompany(nullptr);
    if (Session::parameters() == m_qryParametros)
        Session::setParameters(nullptr);
    // Open feature windows go first, while the shared queries they read still exist.
    for (const auto& slot : std::as_const(m_slots))
        delete slot.data();
    m_mdiArea->closeAllSubWindows();
}

void TfrmPincipal::createQueries()
{
    // The datasets are children of the window, which deletes them. Nothing is opened here; this
    // only stores the SQL.
    auto query = [this](const char* name, const QString& sql) {
        auto* ds = new Dataset(Connection::main(), this);
        ds->setObjectName(QString::fromLatin1(name));
        ds->setSql(sql);
        return ds;
    };
    m_qryParametros = query("qryParametros", QStringLiteral("select * from cadparametos"));
    m_qryEmpresa = query("qryEmpresa", QStringLiteral("select * from cadempresa"));
    // These two start without SQL. ReloadBranchData() gives qryPerfil its text, and lockTerminal()
    // empties QueryLogin again before each new login.
    m_queryLogin = query("QueryLogin", QString());
    m_qryPerfil = query("qryPerfil", QString());
    Session::setCompany(m_qryEmpresa);
    Session::setParameters(m_qryParametros);
}

void TfrmPincipal::buildLayout()
{
    // Called before buildRibbon(), which asks for the themed icons.
    useIconTheme();
    setWindowTitle(QStringLiteral("LUMARO MAGAZINE"));
    // With CustomizeWindowHint only the listed buttons appear, so the title bar has no maximise
    // button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFocusPolicy(Qt::ClickFocus);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_ribbon = new QTabWidget(central);
    m_ribbon->setObjectName(QStringLiteral("ribbon"));
    m_ribbon->setDocumentMode(true);
    // The height is not left to the layout; buildRibbon() fixes it once the buttons exist.
    m_ribbon->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_ribbon);

    auto* labels = new QWidget(central);
    labels->setObjectName(QStringLiteral("pnlMensagens"));
    setColours(labels, kFrameGrey, Qt::white);
    auto* labelsLayout = new QVBoxLayout(labels);
    labelsLayout->setContentsMargins(12, 4, 12, 4);
    labelsLayout->setSpacing(2);
    m_greeting = new QLabel(labels);
    m_greeting->setObjectName(QStringLiteral("Label3"));
    m_backup = new QLabel(labels);
    m_backup->setObjectName(QStringLiteral("Label4"));
    // Both labels stay hidden until setGreeting() and setBackupReminder() give them text, so the
    // strip shows no empty lines before a login.
    for (QLabel* l : { m_greeting, m_backup }) {
        setColours(l, kFrameGrey, Qt::white);
        l->hide();
        labelsLayout->addWidget(l);
    }
    layout->addWidget(labels);

    m_mdiArea = new QMdiArea(central);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setBackground(kFrameGrey);
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The stretch of 1 gives all the height left over to the MDI area.
    layout->addWidget(m_mdiArea, 1);

    setCentralWidget(central);
}

// Tabs and groups are made when the first command naming them is met, so the table alone decides
// what exists.
void TfrmPincipal::buildRibbon()
{
    QHash<QString, QWidget*> pages;
    QHash<QString, QWidget*> groups;
    for (const RibbonCommand& command : ribbonCommands()) {
        // This is a reference into the hash, so assigning to page below also stores it. It stays
        // valid because nothing else is inserted into pages during the same pass.
        QWidget*& page = pages[command.tab];
        if (!page) {
            // On a narrow screen the groups scroll sideways instead of widening the window.
            auto* scroll = new QScrollArea(m_ribbon);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            page = new QWidget(scroll);
            auto* row = new QHBoxLayout(page);
            row->setContentsMargins(4, 4, 4, 2);
            row->setSpacing(0);
            // The stretch stays the last item of the row and keeps the groups to the left;
            // addGroup() inserts before it.
            row->addStretch(1);
            scroll->setWidget(page);
            m_ribbon->addTab(scroll, command.tab);
        }
        // The tab is part of the key, so groups with the same name on two tabs stay separate.
        QWidget*& group = groups[command.tab + QLatin1Char('/') + command.group];
        if (!group)
            group = addGroup(page, command.group);
        QToolButton* button = addButton(group, command);
        // Only window commands are registered by class name. Locking and leaving have no class and
        // are handled by their kind.
        if (command.kind == RibbonCommand::Kind::OpenWindow) {
            m_buttons.insert(command.className, button);
            if (command.factory)
                m_factories.insert(command.className, command.factory);
            // A command whose factory is nullptr shows a disabled button until setWindowFactory()
            // supplies one.
            button->setEnabled(bool(command.factory));
        }
    }
    // The tallest page sets the height, so the ribbon does not jump when the tab changes. Room for
    // a horizontal scroll bar is added because on a narrow screen it would otherwise cover the
    // group captions.
    int contentHeight = 0;
    for (QWidget* page : std::as_const(pages))
        contentHeight = qMax(contentHeight, page->sizeHint().height());
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_ribbon->setFixedHeight(m_ribbon->tabBar()->sizeHint().height() + contentHeight + scrollBar + 2);
}

QWidget* TfrmPincipal::addGroup(QWidget* page, const QString& caption)
{
    // The cast relies on buildRibbon() having given the page a QHBoxLayout that ends in a stretch.
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    // A count of 1 is the stretch alone, so the first group gets no line. For the second group the
    // count is 2: the line goes in at 1, the count becomes 3 and the group goes in at 2, still
    // before the stretch.
    if (row->count() > 1) {
        auto* line = new QFrame(page);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        row->insertWidget(row->count() - 1, line);
    }
    auto* group = new QWidget(page);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(2);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    // The button row must stay the first item of the column, since addButton() finds it at index
    // 0.
    column->addLayout(buttons, 1);
    auto* label = new QLabel(caption, group);
    label->setAlignment(Qt::AlignCenter);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(80, 80, 80));
    label->setPalette(p);
    column->addWidget(label);
    row->insertWidget(row->count() - 1, group);
    return group;
}

// The click handler holds its own copy of the command, because the vector it comes from is gone
// once buildRibbon() returns.
QToolButton* TfrmPincipal::addButton(QWidget* group, const RibbonCommand& command)
{
    auto* column = static_cast<QVBoxLayout*>(group->layout());
    auto* buttons = static_cast<QHBoxLayout*>(column->itemAt(0)->layout());
    auto* button = new QToolButton(group);
    switch (command.kind) {
    case RibbonCommand::Kind::LockTerminal:
        button->setObjectName(QStringLiteral("btnLogoff"));
        // Kept because the login later changes this button's caption and hint.
        m_logoff = button;
        break;
    case RibbonCommand::Kind::Exit:
        button->setObjectName(QStringLiteral("btnSair"));
        break;
    case RibbonCommand::Kind::OpenWindow:
        // Drops the four letters "Tfrm": TfrmEntMercadoria gives btnEntMercadoria.
        button->setObjectName(QStringLiteral("btn") + command.className.mid(4));
        break;
    }
    // Keeps the caption in one piece, as the visible text may have a line feed in place of a
    // space.
    button->setProperty("caption", command.caption);
    button->setText(buttonText(command.caption));
    button->setToolTip(command.caption);
    button->setIcon(themeIcon(command.icon, fallbackIcon(command.kind)));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumWidth(qMax(72, button->sizeHint().width())); // captions are never cut
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    buttons->addWidget(button);
    // Queued: the press returns at once, and a question or window the command opens runs its own
    // loop afterwards. A screen reader's Press action would otherwise wait on the question.
    connect(button, &QToolButton::clicked, this, [this, command] { runCommand(command); }, Qt::QueuedConnection);
    return button;
}

void TfrmPincipal::buildStatusBar()
{
    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("pstatus"));
    m_status->setSizeGripEnabled(false);
    const QDateTime now = Session::now();
    // The position of each text is its panel number. setUserPanels() writes to 2 and 3 and the
    // clock to 5 and 7, and the drop order below uses the same numbers, so an inserted or moved
    // entry means changing all of them. statusPanelCount must not exceed the 14 entries here.
    const QStringList texts = {
        QStringLiteral("Lumaro"),
        QStringLiteral("Usuário"),
        QStringLiteral("000000"),
        QStringLiteral("USUÁRIO"),
        QStringLiteral("Data"),
        now.toString(QStringLiteral("dd/MM/yyyy")),
        QStringLiteral("Hora"),
        now.toString(QStringLiteral("hh:mm")),
        QStringLiteral("Versão"),
        QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral("0.1")
                                                         : QCoreApplication::applicationVersion(),
        QStringLiteral("F3 - Calculadora"),
        QStringLiteral("F12 - Suporte Remoto"),
        QStringLiteral("ESC - Sair"),
        QStringLiteral("Sistema de Gerenciamento de Negócio"),
    };
    auto* row = new StatusPanelRow(m_status);
    for (int i = 0; i < statusPanelCount; ++i) {
        QLabel* panel = row->addPanel(texts.at(i));
        panel->setObjectName(QStringLiteral("pstatusPanel%1").arg(i));
        m_panels.push_back(panel);
    }
    // On a narrow screen the product description goes first, then the captions of the user,
    // date, time and version panels, then the Esc hint, the version and the product name.
    row->setDropOrder({ 13, 8, 6, 4, 1, 12, 9, 0 });
    m_status->addWidget(row, 1);
    QFont bold = m_panels[0]->font();
    bold.setBold(true);
    m_panels[0]->setFont(bold);
    setStatusBar(m_status);

    auto* clock = new QTimer(this);
    // Ticking every 30 seconds keeps the shown minute at most about half a minute behind.
    clock->setInterval(30 * 1000);
    connect(clock, &QTimer::timeout, this, [this] {
        const QDateTime now = Session::now();
        m_panels[5]->setText(now.toString(QStringLiteral("dd/MM/yyyy")));
        m_panels[7]->setText(now.toString(QStringLiteral("hh:mm")));
    });
    clock->start();
}

void TfrmPincipal::openSharedQueries()
{
    // The first open connects, and the connection runs the schema upgrade. A server that
    // cannot be reached is reported here; the login meets it again.
    guarded([this] {
        // Both opens share one guard, so an error in the first skips the second and is reported
        // once.
        m_qryEmpresa->open();
        m_qryParametros->open();
    });
}

void TfrmPincipal::applyDefaults()
{
    // Only empty values are filled; a branch or user already in the session is kept.
    if (Session::workingBranchCode().isEmpty())
        Session::setWorkingBranchCode(QStringLiteral("1"));
    if (Session::login().userCode.isEmpty())
        Session::login().userCode = QStringLiteral("0");
    m_ribbon->setCurrentIndex(0);
}

void TfrmPincipal::ReloadBranchData()
{
    // The fallback branch is read from the company query before that query is reopened below,
    // while it still holds the rows of its earlier select.
    if (Session::workingBranchCode().isEmpty())
        Session::setWorkingBranchCode(m_qryEmpresa->asString(QStringLiteral("codempresa")));
    const QString branch = Session::workingBranchCode();
    m_qryPerfil->open(QStringLiteral("SELECT * FROM cadperfil"));
    // From here on the shared parameter and company queries hold only this branch's rows, where
    // the first open had loaded the whole tables. The code is passed as a bound value and not
    // pasted into the SQL.
    m_qryParametros->open(QStringLiteral("SELECT * FROM cadparametos WHERE codfilial=?"), { branch });
    m_qryEmpresa->open(QStringLiteral("SELECT * FROM cadempresa WHERE codempresa=?"), { branch });
}

// --- login ---

bool TfrmPincipal::runLogin()
{
    TLogin login(*this, this);
    // A runner, when set, stands in for the modal dialog and must return a dialog result code just
    // as exec() does.
    const int result = m_loginRunner ? m_loginRunner(login) : login.exec();
    // Accepted alone is not enough: the dialog can also ask for the program to end, and that
    // counts as a failed login.
    return result == QDialog::Accepted && !login.terminationRequested();
}

void TfrmPincipal::lockTerminal()
{
    // Clears the previous user's login query before the dialog opens. Open feature windows are
    // left as they are; a cancelled or refused login ends the program.
    m_queryLogin->close();
    m_queryLogin->setSql(QString());
    if (!runLogin())
        requestTermination();
}

void TfrmPincipal::exitApplication()
{
    if (Prompt::question(QStringLiteral("Lumaro Magazine"), QStringLiteral("Encerrar Aplicação")))
        requestTermination();
}

void TfrmPincipal::requestTermination()
{
    // Set before anything else, because closeEvent() reads it to let the window close without a
    // second question. A terminator, when set, replaces the exit from the event loop.
    m_terminationRequested = true;
    if (m_terminator)
        m_terminator();
    else
        QCoreApplication::exit(0);
}

void TfrmPincipal::keyPressEvent(QKeyEvent* event)
{
    // Esc, F3 and F12 belong to the main window only when no feature window holds the focus:
    // inside one they are that window's (the template handles F3 and F12 there).
    const QWidget* focus = QApplication::focusWidget();
    // The MDI area is not its own ancestor, so with the focus on the empty area, or nowhere, the
    // keys still belong to the main window.
    if (!(focus && m_mdiArea->isAncestorOf(focus))) {
        switch (event->key()) {
        case Qt::Key_Escape:
            event->accept();
            exitApplication();
            return;
        case Qt::Key_F3:
            event->accept();
            StartCalculator();
            return;
        case Qt::Key_F12:
            event->accept();
            guarded([] { startRemoteSupport(); });
            return;
        default:
            break;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void TfrmPincipal::closeEvent(QCloseEvent* event)
{
    // The window's close box asks like "SAIR"; Yes ends the program through
    // requestTermination(), which then lets the window close without asking again.
    if (m_terminationRequested) {
        event->accept();
        return;
    }
    // The close is refused first and the question asked afterwards, so answering no leaves the
    // window open.
    event->ignore();
    exitApplication();
}

// --- ribbon and single-instance slots ---

void TfrmPincipal::runCommand(const RibbonCommand& command)
{
    switch (command.kind) {
    case RibbonCommand::Kind::LockTerminal:
        lockTerminal();
        break;
    case RibbonCommand::Kind::Exit:
        exitApplication();
        break;
    case RibbonCommand::Kind::OpenWindow:
        // An error while a window is being built or loaded is reported by the guard, and the main
        // window goes on.
        guarded([&] { openWindow(command.className); });
        break;
    }
}

void TfrmPincipal::setWindowFactory(const QString& className, WindowFactory factory)
{
    // The new factory serves the next opening; a window already open stays. An empty factory
    // disables the button, and a class without a button is only stored.
    m_factories.insert(className, factory);
    if (QToolButton* button = m_buttons.value(className))
        button->setEnabled(bool(factory));
}

QToolButton* TfrmPincipal::commandButton(const QString& className) const
{
    // Gives null for an unknown class, and also for the lock and exit buttons, which are not
    // registered by class.
    return m_buttons.value(className);
}

TfrmModelo* TfrmPincipal::openWindow(const QString& className)
{
    // The rights are checked at each opening, not only when the button is shown or hidden, so the
    // rule also holds for a call by name.
    if (className == QLatin1String("TfrmCopiaSeguranca") && !TfrmCopiaSeguranca::allowed()) {
        Prompt::message(QStringLiteral("Cópias de Segurança"),
            QStringLiteral("Só o administrador do sistema vê e faz as cópias de segurança."), Prompt::Icon::Warning);
        return nullptr;
    }
    // The slot is a QPointer and turns null by itself when its window is deleted, so the next call
    // builds a new one. A window that was merely hidden still counts as open and is brought back.
    QPointer<TfrmModelo>& slot = m_slots[className];
    if (!slot) {
        const WindowFactory factory = m_factories.value(className);
        if (!factory)
            return nullptr;
        slot = factory(this);
        // The cast gives null for the other window classes, so only the copies window is
        // connected. Its signal updates the reminder at once, without waiting for the next login.
        if (auto* copies = qobject_cast<TfrmCopiaSeguranca*>(slot.data()))
            connect(copies, &TfrmCopiaSeguranca::copiesChanged, this, [this] { guarded([this] { refreshBackupReminder(); }); });
        if (slot)
            slot->showIn(m_mdiArea);
        return slot;
    }
    // Already open: bring it forward.
    if (QMdiSubWindow* sub = slot->subWindow()) {
        // Activating a minimised sub-window would leave it as a title bar, so its normal size is
        // restored first.
        if (sub->isMinimized())
            sub->showNormal();
        m_mdiArea->setActiveSubWindow(sub);
        sub->raise();
    } else {
        // Without a sub-window the form stands as a window of its own and is raised through the
        // window system instead.
        slot->show();
        slot->raise();
        slot->activateWindow();
    }
    return slot;
}

TfrmModelo* TfrmPincipal::openInstance(const QString& className) const
{
    // value() does not add an entry, so asking about a class never opened leaves m_slots
    // unchanged. A window since deleted gives null.
    return m_slots.value(className).data();
}

QLabel* TfrmPincipal::statusPanel(int index) const
{
    // An index outside the panels, negative ones included, gives null, which statusText() turns
    // into an empty string.
    return index >= 0 && index < int(m_panels.size()) ? m_panels[size_t(index)] : nullptr;
}

QString TfrmPincipal::statusText(int index) const
{
    const QLabel* panel = statusPanel(index);
    return panel ? panel->text() : QString();
}

// --- what the login fills ---

void TfrmPincipal::setBackupReminder(const QString& text, bool late)
{
    m_backup->setText(text);
    m_backup->setProperty("late", late);
    QPalette p = m_backup->palette();
    // Both states set colour and weight explicitly, so a late reminder, red and bold, returns to
    // plain grey once a newer verified copy is reported.
    p.setColor(QPalette::Window, late ? QColor(176, 0, 0) : kFrameGrey);
    p.setColor(QPalette::WindowText, Qt::white);
    m_backup->setPalette(p);
    QFont f = m_backup->font();
    f.setBold(late);
    m_backup->setFont(f);
    m_backup->setVisible(true);
}

void TfrmPincipal::setGreeting(const QString& text)
{
    m_greeting->setText(text);
    QFont f = m_greeting->font();
    f.setBold(true);
    f.setPointSize(10);
    m_greeting->setFont(f);
    m_greeting->setVisible(true);
}

void TfrmPincipal::setUserPanels(const QString& userCode, const QString& userName)
{
    m_panels[2]->setText(userCode);
    m_panels[3]->setText(userName);
}

void TfrmPincipal::setLogoffCaption(const QString& caption)
{
    m_logoff->setProperty("caption", caption);
    m_logoff->setText(buttonText(caption));
    // Measured again after the text changes, with the same lower limit of 72 as in addButton(), so
    // that a longer caption is not cut.
    m_logoff->setMinimumWidth(qMax(72, m_logoff->sizeHint().width()));
}

void TfrmPincipal::setLogoffHint(const QString& hint)
{
    m_logoff->setToolTip(hint);
}

void TfrmPincipal::showMainWindow()
{
    // The administration's tab is offered to the administrator only.
    const bool administrator = TfrmCopiaSeguranca::allowed();
    // allowed() reads the profile in the session, so the login state must be filled before this
    // call. Visibility is set in both directions, which lets a change of user at a locked terminal
    // hide the tab or bring it back.
    if (QToolButton* copies = m_buttons.value(QStringLiteral("TfrmCopiaSeguranca")))
        copies->setVisible(administrator);
    for (int tab = 0; tab < m_ribbon->count(); ++tab) {
        // The tab is found by its title because buildRibbon() keeps no index; hidden tabs keep
        // their place and still count in the loop.
        if (m_ribbon->tabText(tab) == kTabAdministration)
            m_ribbon->setTabVisible(tab, administrator);
    }
    showMaximized();
}

void TfrmPincipal::refreshBackupReminder()
{
    // The text and the late flag are worked out from the last verified copy in the register, the
    // session's current time and the number of warning days, which is read from the settings on
    // each call.
    const backup::Reminder reminder = backup::reminder(backup::lastVerifiedCopy(Connection::main()), Session::now(),
        backup::Options::fromSettings().warnDays);
    setBackupReminder(reminder.text, reminder.late);
}

} // namespace lumaro
