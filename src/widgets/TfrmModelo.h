#pragma once

#include "core/Platform.h"
#include "core/TextUtils.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QMdiArea;
#include <QMdiSubWindow>
class QStatusBar;

namespace lumaro {

class Dataset;

// The window every feature window inherits: a 41-pixel strip of buttons and filters on top
// (Panel1), the client area below it (Panel2) and the status bar pstatus with the company and
// the database. Creating one appends its caption to the usage log, adds the branch to the
// caption and sets the process-wide date and hint settings. Enter moves to the next control,
// F3 starts the calculator, F12 fetches and starts the remote-support tool. Closing it closes
// every Dataset the window owns (Dataset children of the window).
//
// A feature window shown with showIn() is deleted when closed. A window used as a modal dialog
// (exec()) belongs to whoever created it.
//
// Derived windows call the base first in their own keyPressEvent and closeEvent, then add their
// own behaviour. Esc does nothing here: each window decides what it does.
class TfrmModelo : public QDialog
{
    Q_OBJECT
public:
    // The caption as designed ("Relação Contas a Pagar") and the component name ("frmRelContasAPagar").
    TfrmModelo(const QString& caption, const QString& componentName, QWidget* parent = nullptr);
    ~TfrmModelo() override;

    QString componentName() const { return m_componentName; }
    // The window's caption as given, without the branch the title adds.
    QString caption() const { return m_caption; }

    QWidget* panel1() const { return m_panel1; }
    QWidget* panel2() const { return m_panel2; }
    QStatusBar* statusBar() const { return m_status; }
    static constexpr int statusPanelCount = 5;
    void setStatusText(int panel, const QString& text);
    QString statusText(int panel) const;

    // Shows the window, not modal, as a child of the main window's frame, at the top and centred
    // horizontally; with a null frame, as a top-level window. The window is deleted when closed.
    void showIn(QMdiArea* area);
    // The first box (a line edit, date, number, list or text box) of the container in the
    // window's focus order that can take the focus now; the whole window by default.
    QWidget* firstBox(QWidget* container = nullptr) const;
    void focusFirstBox(QWidget* container = nullptr);
    // Enter's move: the next box in focus order.
    void focusNextBox();
    // Whether the widget is a box one types into.
    static bool isTypingBox(const QWidget* widget);
    // The width the frame's title bar needs to show the caption whole.
    int captionWidth() const;

    // The frame's sub-window holding this window, when shown in a frame.
    QMdiSubWindow* subWindow() const { return m_subWindow; }

    // --- helpers for the feature windows ---

    // Gives every floating-point field of the window's Datasets the display format "0.00";
    // read it back with displayFormat().
    void FormatFloatFieldsTwoDecimals();
    static QString displayFormat(const Dataset& dataset, const QString& field);

    // Closes qryEu and sets its statement; mode 'O' opens it (read the rows from qryEu()),
    // 'E' executes it, any other letter does nothing more. Errors of the server are thrown.
    void RunScratchSql(const QString& sql, QChar mode);
    Dataset* qryEu() const { return m_qryEu; }

    // Close every Dataset owned by the window.
    void CloseQueries();
    void CloseTables();

    // Paints each edit box of the window yellow when it has the focus, white otherwise. Runs
    // whenever an edit box of the window receives the focus.
    void HighlightFocusedEdit();
    static QColor focusedEditColor();
    static QColor editColor();

    static QString CleanText(const QString& text) { return lumaro::CleanText(text); }
    static QString DigitsOnly(const QString& text) { return lumaro::DigitsOnly(text); }
    static QString RemoveDots(const QString& text) { return lumaro::RemoveDots(text); }
    static QString CommaToPoint(const QString& text) { return lumaro::CommaToPoint(text); }
    static bool IsInternetConnected() { return lumaro::IsInternetConnected(); }
    static bool DownloadFile(const QString& url, const QString& path) { return lumaro::DownloadFile(url, path); }
    static void RunProgram(const QString& path, const QString& params = {}) { lumaro::RunProgram(path, params); }
    static QString WindowsDrive() { return lumaro::WindowsDrive(); }
    static void TrimMemory() { lumaro::TrimMemory(); }

    // The remote-support tool's folder and file under the work folder.
    static QString remoteSupportFolder();
    static QString remoteSupportFile();

protected:
    // Enter acts as Tab; F3 starts the calculator; F12 the remote support.
    void keyPressEvent(QKeyEvent* event) override;
    // CloseQueries, then CloseTables.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A modal dialog of the template (a search, the CNPJ lookup) gives the keys back to the
    // window that opened it.
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The F12 command: fetch the remote-support tool when missing, start it when it checks out.
    void startRemoteSupport();

private:
    void buildLayout();
    QWidget* nextBox(QWidget* from, const QWidget* container) const;
    void placeAtTopCentre();
    void addBranchToCaption();
    void writeUsageLog();
    void watchEditFocus();
    void applyProcessWideSettings();
    void fillStatusBar();

    QString m_componentName;
    QString m_caption;
    QPointer<QWidget> m_opener; // where the keys were when the window opened modal
    QWidget* m_panel1 = nullptr;
    QWidget* m_panel2 = nullptr;
    QStatusBar* m_status = nullptr;
    QLabel* m_statusPanels[statusPanelCount] = {};
    Dataset* m_qryEu = nullptr;
    QPointer<QMdiSubWindow> m_subWindow;
    bool m_placed = false;
    bool m_frameClosing = false;
    QMetaObject::Connection m_focusWatch;
};

} // namespace lumaro
