#pragma once

#include "app/TLogin.h"

#include <QMdiSubWindow> // TfrmModelo::subWindow() needs the complete type

#include "widgets/TfrmModelo.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <vector>

class QLabel;
class QMdiArea;
class QStatusBar;
class QTabWidget;
class QToolButton;

namespace lumaro {

class Dataset;

// Creates a feature window owned by the main window (not yet shown).
using WindowFactory = std::function<TfrmModelo*(QWidget* owner)>;

// The factory of a window class whose constructor takes the owner: `create<TfrmCadCliente2>`.
template<class Window> TfrmModelo* create(QWidget* owner)
{
    return new Window(owner);
}

// One button of the ribbon.
struct RibbonCommand
{
    enum class Kind { OpenWindow, LockTerminal, Exit };
    QString tab;
    QString group;
    QString caption; // also the button's hint
    QString className; // window class it opens; keys its single-instance slot
    QString icon; // icon theme name
    WindowFactory factory; // null while the window class does not exist: the button stays disabled
    Kind kind = Kind::OpenWindow;
};

// The main window: the frame of the feature windows, the ribbon that opens them (one
// single-instance slot per window class), the shared queries on parameters, company,
// profiles and the logged-in user, the greeting and backup labels and the status bar.
class TfrmPincipal
    : public QMainWindow
    , public LoginHost
{
    Q_OBJECT
public:
    explicit TfrmPincipal(QWidget* parent = nullptr);
    ~TfrmPincipal() override;

    // --- the shared queries ---
    Dataset& qryParametros() const { return *m_qryParametros; }
    Dataset& qryEmpresa() const { return *m_qryEmpresa; }
    Dataset& QueryLogin() const { return *m_queryLogin; }
    Dataset& qryPerfil() const { return *m_qryPerfil; }

    // Reloads the profiles and the parameter and company rows of the working branch.
    void ReloadBranchData() override;

    // --- login ---
    // Shows a login dialog modally over the main window. False when the program must end
    // (cancelled, or the user may not work).
    bool runLogin();
    // "BLOQUEAR TERMINAL": a new login over the running window; cancelling it ends the program.
    void lockTerminal();
    // "SAIR", Esc and the close box: asks "Encerrar Aplicação" and ends the program on Yes.
    void exitApplication();

    // How a login dialog is run (default: exec()); tests drive the dialog instead.
    using LoginRunner = std::function<int(TLogin& login)>;
    void setLoginRunner(LoginRunner runner) { m_loginRunner = std::move(runner); }
    // How the program ends (default: leave the event loop); tests record the request instead.
    void setTerminator(std::function<void()> terminator) { m_terminator = std::move(terminator); }
    void requestTermination();
    bool terminationRequested() const { return m_terminationRequested; }

    // --- ribbon and single-instance slots ---
    static std::vector<RibbonCommand> ribbonCommands();
    // Plugs a window class into its ribbon command and enables the button.
    void setWindowFactory(const QString& className, WindowFactory factory);
    QToolButton* commandButton(const QString& className) const;
    // Opens the window of the class: creates it when its slot is empty, otherwise brings
    // the open one forward. Returns the instance (null when it could not be created).
    TfrmModelo* openWindow(const QString& className);
    // The open instance of the class, or null.
    TfrmModelo* openInstance(const QString& className) const;
    template<class Window> Window* openInstance() const
    {
        for (const auto& slot : m_slots) {
            if (auto* w = qobject_cast<Window*>(slot.data()))
                return w;
        }
        return nullptr;
    }

    QMdiArea* mdiArea() const { return m_mdiArea; }
    QTabWidget* ribbon() const { return m_ribbon; }
    static constexpr int statusPanelCount = 14;
    QLabel* statusPanel(int index) const;
    QString statusText(int index) const;

    // --- LoginHost ---
    Dataset& parametersQuery() override { return *m_qryParametros; }
    Dataset& companyQuery() override { return *m_qryEmpresa; }
    Dataset& loginQuery() override { return *m_queryLogin; }
    void setBackupReminder(const QString& text, bool late) override;
    // Reads the register of copies again and says the age of the last verified copy.
    void refreshBackupReminder();
    void setGreeting(const QString& text) override;
    void setUserPanels(const QString& userCode, const QString& userName) override;
    void setLogoffCaption(const QString& caption) override;
    void setLogoffHint(const QString& hint) override;
    void showMainWindow() override;

protected:
    // Esc asks to end the program, F3 starts the calculator, F12 the remote support, unless
    // a feature window holds the focus.
    void keyPressEvent(QKeyEvent* event) override;
    // The close box asks "Encerrar Aplicação" like "SAIR"; the program's own end does not ask.
    void closeEvent(QCloseEvent* event) override;

private:
    void createQueries();
    void buildLayout();
    void buildRibbon();
    void buildStatusBar();
    void openSharedQueries();
    void applyDefaults();
    QWidget* addGroup(QWidget* page, const QString& caption);
    QToolButton* addButton(QWidget* group, const RibbonCommand& command);
    void runCommand(const RibbonCommand& command);

    Dataset* m_qryParametros = nullptr;
    Dataset* m_qryEmpresa = nullptr;
    Dataset* m_queryLogin = nullptr;
    Dataset* m_qryPerfil = nullptr;

    QTabWidget* m_ribbon = nullptr;
    QMdiArea* m_mdiArea = nullptr;
    QLabel* m_greeting = nullptr; // Label3
    QLabel* m_backup = nullptr; // Label4
    QToolButton* m_logoff = nullptr;
    QStatusBar* m_status = nullptr;
    std::vector<QLabel*> m_panels;

    QHash<QString, WindowFactory> m_factories;
    QHash<QString, QToolButton*> m_buttons;
    QHash<QString, QPointer<TfrmModelo>> m_slots;

    LoginRunner m_loginRunner;
    std::function<void()> m_terminator;
    bool m_terminationRequested = false;
};

} // namespace lumaro
