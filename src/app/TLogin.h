#pragma once

#include <QDialog>
#include <QTime>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumaro {

class Dataset;

// What the login needs from the main window: its shared queries, the places where the
// logged-in user is shown, the branch reload, and the window itself.
class LoginHost
{
public:
    virtual ~LoginHost() = default;

    virtual Dataset& parametersQuery() = 0; // qryParametros
    virtual Dataset& companyQuery() = 0; // qryEmpresa
    virtual Dataset& loginQuery() = 0; // QueryLogin
    virtual void ReloadBranchData() = 0;

    // Label4, made visible: the age of the last verified copy of the database, red when late.
    virtual void setBackupReminder(const QString& text, bool late) = 0;
    virtual void setGreeting(const QString& text) = 0; // Label3, bold, 10 points, visible
    virtual void setUserPanels(const QString& userCode, const QString& userName) = 0; // status panels 2 and 3
    virtual void setLogoffCaption(const QString& caption) = 0;
    virtual void setLogoffHint(const QString& hint) = 0;
    virtual void showMainWindow() = 0;
};

// The login dialog: checks a user name and password against cadusuario, fills the login
// state, loads the branch's parameter and company rows into the main window, greets the
// user and shows the main window.
//
// Borderless, always on top, navy. OK runs when the focus leaves the password box; Esc
// cancels. The dialog never ends the program itself: a cancelled login returns Rejected,
// and a login that finds the user may not work (no branch, not authorised) sets
// terminationRequested(); the caller ends the program in both cases.
class TLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TLogin(LoginHost& host, QWidget* parent = nullptr);

    bool terminationRequested() const { return m_terminationRequested; }

    // "Bom dia ", "Boa tarde " or "Boa noite " + user + " !!!" for the time of day.
    static QString greeting(const QTime& time, const QString& userName);

    static constexpr int clientWidth = 393;
    static constexpr int clientHeight = 173;
    static constexpr int maxUserLength = 15;
    static constexpr int maxPasswordLength = 7;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildLayout();
    void bindActions();
    void centreOnScreen();

    // OK, run when the password box loses the focus.
    void performOk();
    void runOk();
    void GrantAllRightsToProfile1();
    bool findUser(const QString& userName, const QString& password);
    void fillLoginState(const QString& userName);
    void showUser(const QString& userName);
    void chooseBranch();
    bool userBlocked() const;
    void refuseBlockedUser();
    void openWebSite();

    LoginHost& m_host;
    QLabel* m_title = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_userLabel = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_site = nullptr;
    QLabel* m_phone = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_busy = false;
    bool m_okQueued = false;
    bool m_terminationRequested = false;
};

} // namespace lumaro
