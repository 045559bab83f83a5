/*
 * Shows a frameless login dialog and takes the user from the typed name and password to the main
 * window. Enter only moves the focus; leaving the password box queues performOk, which lets one
 * runOk at a time go through guarded. runOk checks the user, fills the login state, settles the
 * branch, shows the main window and accepts the dialog. These steps share the host's loginQuery,
 * which must stay on the row findUser found until chooseBranch has ended. A refused user does not
 * break this path: only m_terminationRequested is set.
 */
#include "app/TLogin.h"

#include "backup/Backup.h"

#include "widgets/Captions.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "core/Settings.h"
#include "core/UserLogin.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "widgets/FieldBinder.h"
#include "widgets/Icons.h"

#include <QDesktopServices>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>

namespace lumaro {

namespace {

const QColor kNavy(0, 0, 128);
const QColor kHoverBlue(64, 144, 255);

// Changes one role in a copy of the widget's palette, so its other colours stay. A QLabel draws
// its text with WindowText.
void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    widget->setPalette(p);
}

// Base is the background a line edit paints behind its text; eventFilter swaps it to mark the box
// that has the focus.
void setBaseColour(QLineEdit* edit, const QColor& colour)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, colour);
    edit->setPalette(p);
}

} // namespace

// Without a frame the window system draws no title bar or border, so buildLayout adds a title
// label and paintEvent draws the outline.
TLogin::TLogin(LoginHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_host(host)
{
    setObjectName(QStringLiteral("Login"));
    setWindowTitle(QStringLiteral("Login do Sistema"));
    buildLayout();
    bindActions();
}

// Noon already counts as afternoon, and 18:00:00 exactly is still afternoon because the second
// test is strict. So 11:59 gives "Bom dia ", 12:00 and 18:00 give "Boa tarde ", and 18:01 gives
// "Boa noite ".
QString TLogin::greeting(const QTime& time, const QString& userName)
{
    QString text = time < QTime(12, 0) ? QStringLiteral("Bom dia ") : QStringLiteral("Boa tarde ");
    if (time > QTime(18, 0))
        text = QStringLiteral("Boa noite ");
    return text + userName + QStringLiteral(" !!!");
}

void TLogin::buildLayout()
{
    // Every control below has a fixed position and no layout moves it, so the window must not be
    // resized.
    setFixedSize(clientWidth, clientHeight);
    // About 86% opaque: the desktop shows through a little, where the platform supports it.
    setWindowOpacity(220.0 / 255.0);
    setAutoFillBackground(false);

    // Makes a label owned by the dialog, at a fixed place, with white text to stand out on the
    // dark gradient.
    auto label = [this](const QString& name, const QString& text, const QRect& geometry, int pointSize, bool bold) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setGeometry(geometry);
        QFont f = l->font();
        f.setPointSize(pointSize);
        f.setBold(bold);
        l->setFont(f);
        setTextColour(l, Qt::white);
        return l;
    };

    m_title = label(
        QStringLiteral("lblTitulo"), QStringLiteral("Login do Sistema"), QRect(0, 8, clientWidth, 26), 13, true);
    m_title->setAlignment(Qt::AlignCenter);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("imgLogin"));
    m_picture->setGeometry(18, 46, 72, 72);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setPixmap(themeIcon(QStringLiteral("system-users"), QStyle::SP_DialogApplyButton).pixmap(64, 64));

    m_userLabel = label(QStringLiteral("lblUsuario"), QStringLiteral("Usuário:"), QRect(100, 48, 76, 26), 10, true);
    m_passwordLabel = label(QStringLiteral("lblSenha"), QStringLiteral("Senha:"), QRect(100, 86, 76, 26), 10, true);

    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("edtUsuario"));
    m_user->setGeometry(178, 46, 196, 28);
    m_user->setMaxLength(maxUserLength);
    FieldBinder::forceCase(m_user, LetterCase::Upper);
    QFont mono(QStringLiteral("Liberation Mono"));
    // If the named font is not installed, the hint makes Qt look for another typewriter-like one.
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    mono.setPointSize(11);
    mono.setBold(true);
    m_user->setFont(mono);
    m_user->setToolTip(QStringLiteral("Digite seu nome de login"));

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("edtSenha"));
    m_password->setGeometry(178, 84, 196, 28);
    m_password->setMaxLength(maxPasswordLength);
    m_password->setEchoMode(QLineEdit::Password);
    FieldBinder::forceCase(m_password, LetterCase::Lower);
    m_password->setToolTip(QStringLiteral("Digete a sua senha (máximo de 7 dígitos"));
    for (QLineEdit* edit : { m_user, m_password })
        setBaseColour(edit, Qt::white);
    tieCaption(m_userLabel, m_user);
    tieCaption(m_passwordLabel, m_password);

    m_site = label(QStringLiteral("lblSite"),
        Settings::value(QStringLiteral("maker/site"), QStringLiteral("www.exemplo.com.br")), QRect(14, 138, 200, 22), 9,
        false);
    m_site->setCursor(Qt::PointingHandCursor);
    m_phone = label(QStringLiteral("lblFone"),
        Settings::value(QStringLiteral("maker/phone"), QStringLiteral("(00) 0000-0000")), QRect(214, 138, 164, 22), 9,
        false);
    m_phone->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // OK and Cancel lie below the visible area: OK is reached by leaving the password box,
    // Cancel by Esc.
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setGeometry(178, clientHeight + 30, 90, 26);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancelar"));
    m_cancel->setGeometry(284, clientHeight + 30, 90, 26);
    // Push buttons inside a QDialog are auto-default from the start and would take Enter as a
    // click. Switched off, Enter reaches keyPressEvent and stays a step to the next control.
    for (QPushButton* b : { m_ok, m_cancel }) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // Enter follows this order too, through focusNextChild. The control after the password must be
    // able to take the focus, or Enter there would not leave the box and start the login.
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, m_ok);
    setTabOrder(m_ok, m_cancel);
}

void TLogin::bindActions()
{
    // eventFilter starts the login from the password box's FocusOut, so without this filter
    // leaving the box would do nothing.
    for (QWidget* w : { static_cast<QWidget*>(m_user), static_cast<QWidget*>(m_password) })
        w->installEventFilter(this);
    m_site->installEventFilter(this);
    connect(m_ok, &QPushButton::clicked, this, &TLogin::performOk);
    connect(m_cancel, &QPushButton::clicked, this, &TLogin::reject);
}

void TLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreOnScreen();
}

// Uses the whole screen, panels included, and adds the screen's own origin for desktops with
// several. On a 1920-wide screen starting at x = 1920, a 400-wide dialog goes to 1920 + (1920 -
// 400) / 2 = 2680.
void TLogin::centreOnScreen()
{
    QScreen* s = screen();
    if (!s)
        return;
    const QRect area = s->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void TLogin::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    // Runs from a blue of about 192 at the top, through 128 at 35% of the height, to about 80 at
    // the bottom.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, kNavy.lighter(150));
    gradient.setColorAt(0.35, kNavy);
    gradient.setColorAt(1, kNavy.darker(160));
    painter.fillRect(rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 70));
    painter.drawLine(14, 38, width() - 14, 38);
    painter.drawLine(14, 130, width() - 14, 130);
    painter.setPen(QColor(255, 255, 255, 110));
    // A one-pixel outline covers one pixel more than the rectangle's width and height, so without
    // the -1 its right and bottom edges would fall outside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TLogin::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // Happens at each activation, not just the first: coming back from another program also puts
    // the cursor in the user box.
    if (event->type() == QEvent::WindowActivate)
        m_user->setFocus(Qt::OtherFocusReason);
    return handled;
}

bool TLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_site) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            const bool over = event->type() == QEvent::Enter;
            QFont f = m_site->font();
            f.setUnderline(over);
            m_site->setFont(f);
            setTextColour(m_site, over ? kHoverBlue : QColor(Qt::white));
        } else if (event->type() == QEvent::MouseButtonRelease) {
            openWebSite();
        }
        // The base class's answer is passed on rather than true, so the label still gets the
        // events looked at here.
        return QDialog::eventFilter(watched, event);
    }

    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Only a move of the focus inside the dialog counts, not the dialog losing or
        // regaining the active state.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A popup, such as the box's context menu, also takes the focus for a while; counting it
        // would start a login in the middle of an edit.
        const bool windowChange = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        if (!windowChange) {
            const bool in = event->type() == QEvent::FocusIn;
            setBaseColour(edit, in ? QColor(Qt::yellow) : QColor(Qt::white));
            // Any move out of the password box counts, also back to the user box. The flag joins
            // several departures into one call while that call is still waiting.
            if (!in && edit == m_password && !m_okQueued) {
                // OK runs once the focus has settled on its new control.
                m_okQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        // Cleared before the call, so leaving the box again after a failed attempt
                        // can queue a new one. With the dialog as context, Qt drops the call if
                        // the dialog is destroyed first.
                        m_okQueued = false;
                        performOk();
                    },
                    Qt::QueuedConnection);
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLogin::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Line edits leave Enter unhandled, so it arrives here. From the user box it goes to the
        // password; from the password to OK, and that loss of focus is what logs in.
        focusNextChild();
        event->accept();
        return;
    case Qt::Key_Escape:
        event->accept();
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TLogin::openWebSite()
{
    const QString site = m_site->text().trimmed();
    // fromUserInput adds the scheme to a bare host name, which openUrl would otherwise not take as
    // a web address.
    if (!site.isEmpty())
        QDesktopServices::openUrl(QUrl::fromUserInput(site));
}

void TLogin::performOk()
{
    // A call that comes while runOk is under way is dropped, and so is a queued one that finds the
    // dialog already hidden, for instance after Esc.
    if (m_busy || !isVisible())
        return;
    m_busy = true;
    guarded([this] { runOk(); });
    m_busy = false;
}

// An error thrown at any step leaves through guarded before accept is reached, so the dialog stays
// open for another attempt.
void TLogin::runOk()
{
    GrantAllRightsToProfile1();

    Dataset& parameters = m_host.parametersQuery();
    parameters.open();
    parameters.refresh();
    // The register the copies write (lumaro backup), read here: the newest copy restored and
    // found equal to its figures.
    const backup::Reminder reminder = backup::reminder(backup::lastVerifiedCopy(Connection::main()), Session::now(),
        backup::Options::fromSettings().warnDays);
    // Set before the user is checked, so a failed attempt has updated the reminder too.
    m_host.setBackupReminder(reminder.text, reminder.late);

    // The boxes already force these cases; repeating it here fixes what findUser receives,
    // whatever the boxes hold.
    const QString userName = m_user->text().toUpper();
    const QString password = m_password->text().toLower();
    if (!findUser(userName, password)) {
        Prompt::message(QStringLiteral("Informação"),
            QStringLiteral("Senha ou login errado. Solicite a chave de desbloqueio do sistema."),
            Prompt::Icon::Warning);
        // The user name is kept for correction. Nothing has been written to the login state by
        // this attempt yet.
        m_password->clear();
        m_user->setFocus(Qt::OtherFocusReason);
        return;
    }

    // The order matters: chooseBranch looks up the branches by the userCode held in the login
    // state filled here.
    fillLoginState(userName);
    showUser(userName);
    chooseBranch();

    m_host.showMainWindow();
    accept();
}

void TLogin::GrantAllRightsToProfile1()
{
    userlogin::grantAllRightsToProfile1(Connection::main());
}

bool TLogin::findUser(const QString& userName, const QString& password)
{
    return userlogin::find(m_host.loginQuery(), userName, password);
}

void TLogin::fillLoginState(const QString& userName)
{
    userlogin::fill(m_host.loginQuery(), userName, Session::login());
}

void TLogin::showUser(const QString& userName)
{
    m_host.setLogoffCaption(QStringLiteral("LogOff de ") + userName);
    const qint64 code = m_host.loginQuery().asInt64(QStringLiteral("codusur"));
    // Code 42 is shown as 00042; a code of more than five digits is shown whole, since padding
    // does not cut.
    m_host.setUserPanels(QString::number(code).rightJustified(5, QLatin1Char('0')), userName);
    m_host.setGreeting(greeting(Session::now().time(), userName));
}

bool TLogin::userBlocked() const
{
    return userlogin::blocked(m_host.loginQuery());
}

// Only tells the user and records the refusal. runOk still goes on to showMainWindow and accept,
// so the flag has to be acted on outside this method.
void TLogin::refuseBlockedUser()
{
    Prompt::message(QStringLiteral("Login não autorizado"),
        QStringLiteral("Você está cadastrado no sistema, mas, não ") + QStringLiteral("\n")
            + QStringLiteral("possui autorização para usá-lo neste momento. ") + QStringLiteral("\n\n")
            + QStringLiteral("Consulte o administrador do sistema."),
        Prompt::Icon::Error);
    m_terminationRequested = true;
}

void TLogin::chooseBranch()
{
    Connection& db = Connection::main();
    LoginState& s = Session::login();
    Dataset companies(db);
    companies.open(QStringLiteral("select codempresa, ifnull(Apelido, fantasia) nome from cadempresa"));
    // The first company read is the starting choice. It stands unless the user turns out to have
    // exactly one branch below.
    s.branchCode = companies.asString(QStringLiteral("codempresa"));
    s.branchName = companies.asString(QStringLiteral("nome"));
    if (companies.recordCount() <= 1) {
        // A blocked user stays out with one company too.
        if (userBlocked())
            refuseBlockedUser();
        // With one company or none, the host's parameter and company queries are left as they are,
        // ReloadBranchData is not called, and the caption set by showUser stays.
        return;
    }

    // Several companies: the user works for the branch of its only branch row.
    Dataset branches(db);
    // Grouping counts companies, not rows: two rows for the same branch give a recordCount of 1.
    // The left join keeps a branch row that matches no company, so a codfilial of 0 can still be
    // seen below.
    branches.open(
        QStringLiteral("select cadusurfilial.*, cadempresa.codempresa, ifnull(cadempresa.apelido, "
                       "cadempresa.fantasia) as nome, cadempresa.cnpj FROM cadusurfilial left join cadempresa "
                       "on cadempresa.codempresa = cadusurfilial.codfilial where cadusurfilial.codusur=? "
                       "group by cadempresa.codempresa"),
        { s.userCode });
    // Zero marks a row without a real branch. After giveFirstBranch the rows are read again, since
    // the test below needs the stored value; if it is still 0, the user is told and termination is
    // requested.
    if (branches.asString(QStringLiteral("codfilial")) == QLatin1String("0")) {
        userlogin::giveFirstBranch(db, s.userCode);
        branches.refresh();
        branches.first();
    }
    Dataset& parameters = m_host.parametersQuery();
    Dataset& company = m_host.companyQuery();
    if (branches.recordCount() == 1) {
        s.branchCode = branches.asString(QStringLiteral("codfilial"));
        s.branchName = branches.asString(QStringLiteral("nome"));
        if (s.branchCode == QLatin1String("0")) {
            Prompt::message(QStringLiteral("Atenção!"),
                QStringLiteral(
                    "Seu usuário não tem acesso a nenhuma filial da empresa, solicite a liberação ao administrador!"),
                Prompt::Icon::Information);
            m_terminationRequested = true;
        }
        // Both host queries move to the chosen branch before ReloadBranchData runs. With no branch
        // or several, they keep the rows they had.
        parameters.open(QStringLiteral("select * from cadparametos where codempresa=?"), { s.branchCode });
        company.open(QStringLiteral("select * from cadempresa where codempresa=?"), { s.branchCode });
    }

    m_host.ReloadBranchData();

    const Dataset& user = m_host.loginQuery();
    if (userBlocked()) {
        refuseBlockedUser(); // the main window closes: the program ends
    } else {
        // Replaces the caption from showUser, this time with the login as stored in the user's
        // row.
        const QString logoff = QStringLiteral("Logoff de: ") + user.asString(QStringLiteral("login"));
        m_host.setLogoffCaption(logoff);
        m_host.setLogoffHint(logoff);
    }

    // Reached only with several companies, and then for a refused user as well.
    userlogin::fillMissingCompanyCnpj(db);
}

} // namespace lumaro
