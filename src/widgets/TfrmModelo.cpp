#include "widgets/TfrmModelo.h"

#include "br/Documents.h"
#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "core/Settings.h"
#include "core/UsageLog.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "widgets/FocusBack.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScreen>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTextEdit>
#include <QToolTip>
#include <QVBoxLayout>

#include <utility>

namespace lumaro {

namespace {

const char* const kDisplayFormats = "lumaroDisplayFormats";
constexpr int kPanel1Height = 41;
constexpr int kStatusWidths[TfrmModelo::statusPanelCount] = { 80, 150, 250, 200, 100 };
constexpr int kHintDelayMs = 100;
constexpr int kHintDisplayMs = 7000;

// Hints show after 100 ms.
class HintStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(
        StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return kHintDelayMs;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// The five status-bar panels side by side, each at its design width or as wide as its text
// when that is longer: a text is never cut. In a window narrower than all of them, the empty
// panels at the end are what the window's edge cuts.
class StatusPanels : public QWidget
{
public:
    StatusPanels(QLabel* (&labels)[TfrmModelo::statusPanelCount], QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        for (int i = 0; i < TfrmModelo::statusPanelCount; ++i) {
            auto* label = new QLabel(this);
            label->setObjectName(QStringLiteral("panel%1").arg(i));
            label->setFrameShape(QFrame::StyledPanel);
            label->setContentsMargins(3, 0, 3, 0);
            labels[i] = label;
            m_labels[i] = label;
        }
        relayout();
    }
    // Places the panels again after a text changed.
    void relayout()
    {
        int x = 0;
        m_width = 0;
        m_textEdge = 0;
        for (int i = 0; i < TfrmModelo::statusPanelCount; ++i) {
            QLabel* label = m_labels[i];
            const int width = qMax(kStatusWidths[i], label->text().isEmpty() ? 0 : label->sizeHint().width());
            label->setGeometry(x, 0, width, height());
            if (!label->text().isEmpty())
                m_textEdge = x + width;
            x += width + kGap;
        }
        m_width = x - kGap;
        updateGeometry();
    }
    QSize sizeHint() const override { return { m_width, fontMetrics().height() + 6 }; }
    QSize minimumSizeHint() const override { return { m_textEdge, sizeHint().height() }; }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    static constexpr int kGap = 2;
    QLabel* m_labels[TfrmModelo::statusPanelCount] = {};
    int m_width = 0;
    int m_textEdge = 0;
};

// Hints stay 7 seconds unless a widget asks for its own time.
class HintDuration : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->toolTipDuration() < 0)
                widget->setToolTipDuration(kHintDisplayMs);
        }
        return false;
    }
};

// Edit boxes the template paints: line edits of their own, not the editor inside a spin or combo box.
bool isEditBox(const QWidget* widget)
{
    if (!qobject_cast<const QLineEdit*>(widget))
        return false;
    const QWidget* owner = widget->parentWidget();
    return !qobject_cast<const QAbstractSpinBox*>(owner) && !qobject_cast<const QComboBox*>(owner);
}

void paintEdit(QLineEdit* edit, const QColor& color)
{
    QPalette palette = edit->palette();
    if (palette.color(QPalette::Base) == color)
        return;
    palette.setColor(QPalette::Base, color);
    edit->setPalette(palette);
}

QString companyCnpj()
{
    const Dataset* company = Session::company();
    if (!company || !company->isOpen() || company->isEmpty() || !company->hasField(QStringLiteral("cnpj")))
        return {};
    return company->asString(QStringLiteral("cnpj"));
}

} // namespace

TfrmModelo::TfrmModelo(const QString& caption, const QString& componentName, QWidget* parent)
    : QDialog(parent,
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint)
    , m_componentName(componentName)
    , m_caption(caption)
{
    setObjectName(componentName);
    setWindowTitle(caption);
    buildLayout();
    addBranchToCaption();
    writeUsageLog();
    watchEditFocus();
    applyProcessWideSettings();
    fillStatusBar();
}

TfrmModelo::~TfrmModelo()
{
    // Children going away move the focus; this window no longer listens.
    disconnect(m_focusWatch);
}

void TfrmModelo::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* panel1 = new QFrame(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFrameShape(QFrame::StyledPanel);
    panel1->setFixedHeight(kPanel1Height);
    m_panel1 = panel1;

    auto* panel2 = new QFrame(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    panel2->setFrameShape(QFrame::StyledPanel);
    m_panel2 = panel2;

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("pstatus"));
    m_status->setSizeGripEnabled(false);
    m_status->addWidget(new StatusPanels(m_statusPanels, m_status), 1);
    m_status->setMinimumHeight(m_status->sizeHint().height());

    layout->addWidget(m_panel1);
    layout->addWidget(m_panel2, 1);
    layout->addWidget(m_status);

    m_qryEu = new Dataset(Connection::main(), this);
    m_qryEu->setObjectName(QStringLiteral("qryEu"));
}

void TfrmModelo::addBranchToCaption()
{
    const QString branch = Session::login().branchName;
    if (!branch.isEmpty())
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + branch);
}

void TfrmModelo::writeUsageLog()
{
    lumaro::writeUsageLog(Connection::main(), windowTitle(), companyCnpj(), m_componentName);
}

void TfrmModelo::watchEditFocus()
{
    // Repainted whenever the focus enters or leaves an edit box of the window, so no box
    // keeps the highlight after it was left.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const bool entered = now && isEditBox(now) && isAncestorOf(now);
        const bool left = old && isEditBox(old) && isAncestorOf(old);
        if (entered || left)
            HighlightFocusedEdit();
    });
}

void TfrmModelo::applyProcessWideSettings()
{
    QPalette hints = QToolTip::palette();
    hints.setColor(QPalette::ToolTipBase, QColor(Qt::yellow));
    hints.setColor(QPalette::ToolTipText, QColor(Qt::black));
    QToolTip::setPalette(hints);

    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    QStyle* current = QApplication::style();
    if (QStyle* base = QStyleFactory::create(current ? current->name() : QString()))
        QApplication::setStyle(new HintStyle(base));
    qApp->installEventFilter(new HintDuration(qApp));
}

void TfrmModelo::fillStatusBar()
{
    setStatusText(1, companyCnpj());
    const Connection& db = Connection::main();
    setStatusText(2,
        QStringLiteral("BANCO DE DADOS - ") + db.databaseName().toUpper() + QStringLiteral(" - ")
            + db.serverName().toUpper());
}

void TfrmModelo::setStatusText(int panel, const QString& text)
{
    if (panel >= 0 && panel < statusPanelCount) {
        m_statusPanels[panel]->setText(text);
        static_cast<StatusPanels*>(m_statusPanels[panel]->parentWidget())->relayout();
    }
}

QString TfrmModelo::statusText(int panel) const
{
    return panel >= 0 && panel < statusPanelCount ? m_statusPanels[panel]->text() : QString();
}

// --- showing ---

void TfrmModelo::showIn(QMdiArea* area)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (!testAttribute(Qt::WA_Resized))
        adjustSize();
    // The window may grow (grids and long boxes take the room) but never shrinks below what
    // shows every caption whole: its layout's minimum and its title.
    setMinimumSize(minimumSizeHint().expandedTo(QSize(captionWidth(), 0)));
    resize(size().expandedTo(minimumSize()));
    if (area) {
        m_subWindow = area->addSubWindow(this,
            Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
        m_subWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_subWindow->installEventFilter(this);
        m_subWindow->setOption(QMdiSubWindow::RubberBandMove, false);
        const QSize content = size();
        m_subWindow->show();
        // The frame's border and title bar around the window.
        const QSize decoration = (m_subWindow->size() - size()).expandedTo(QSize(0, 0));
        QSize wanted = content + decoration;
        // Opened inside the frame: no taller or wider than its visible area, when that leaves
        // room for everything the window shows.
        const QSize room = area->viewport()->size();
        if (area->isVisible()) {
            const QSize least = minimumSize() + decoration;
            wanted = wanted.boundedTo(room).expandedTo(least);
        }
        m_subWindow->resize(wanted);
        placeAtTopCentre();
    }
    show();
}

int TfrmModelo::captionWidth() const
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int title = QFontMetrics(font).horizontalAdvance(windowTitle());
    const int bar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // The icon at the left and the minimise, maximise and close buttons at the right.
    return title + 4 * bar + 24;
}

void TfrmModelo::showEvent(QShowEvent* event)
{
    if (isModal() && !m_opener) {
        QWidget* now = QApplication::focusWidget();
        if (now && !isAncestorOf(now))
            m_opener = now;
    }
    QDialog::showEvent(event);
    if (!m_placed) {
        m_placed = true;
        placeAtTopCentre();
        // The first box of the window takes the keys typed at once.
        if (!isTypingBox(focusWidget()) || !isAncestorOf(focusWidget()))
            focusFirstBox();
    }
}

void TfrmModelo::done(int result)
{
    const QPointer<QWidget> opener = std::exchange(m_opener, nullptr);
    QDialog::done(result);
    if (opener)
        giveKeysBack(opener.data());
}

bool TfrmModelo::isTypingBox(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget))
        return isEditBox(widget);
    return qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

namespace {
    bool canTakeFocus(const QWidget* widget, const QWidget* window)
    {
        return widget->isEnabled() && widget->isVisibleTo(window) && (widget->focusPolicy() & Qt::TabFocus)
            && !(qobject_cast<const QLineEdit*>(widget) && static_cast<const QLineEdit*>(widget)->isReadOnly());
    }
} // namespace

// The next box after `from` in the window's focus chain (the order Tab follows) that lies in
// the container and can take the focus now.
QWidget* TfrmModelo::nextBox(QWidget* from, const QWidget* container) const
{
    QWidget* w = from;
    for (int guard = 0; guard < 10000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == from)
            break;
        if (w != this && container->isAncestorOf(w) && isTypingBox(w) && canTakeFocus(w, this))
            return w;
    }
    return nullptr;
}

QWidget* TfrmModelo::firstBox(QWidget* container) const
{
    auto* self = const_cast<TfrmModelo*>(this);
    return nextBox(self, container ? container : self);
}

void TfrmModelo::focusFirstBox(QWidget* container)
{
    if (QWidget* box = firstBox(container))
        box->setFocus(Qt::OtherFocusReason);
}

void TfrmModelo::focusNextBox()
{
    // Enter walks the boxes in focus order; buttons, radio buttons and check boxes are left to
    // Tab and the mouse, so letters typed after Enter always land in a box.
    QWidget* from = focusWidget();
    if (!from || !isAncestorOf(from)) {
        focusFirstBox();
        return;
    }
    if (QWidget* box = nextBox(from, this))
        box->setFocus(Qt::TabFocusReason);
    else
        focusNextChild();
}

void TfrmModelo::placeAtTopCentre()
{
    if (m_subWindow && m_subWindow->mdiArea()) {
        const int frameWidth = m_subWindow->mdiArea()->viewport()->width();
        m_subWindow->move((frameWidth - m_subWindow->width()) / 2, 0);
    } else if (isWindow()) {
        const QScreen* s = screen();
        const QRect available = s ? s->availableGeometry() : QRect(0, 0, width(), height());
        move(available.x() + (available.width() - frameGeometry().width()) / 2, available.y());
    }
}

// --- keys and closing ---

void TfrmModelo::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        focusNextBox();
        break;
    case Qt::Key_F3:
        StartCalculator();
        break;
    case Qt::Key_F12:
        guarded([this] { startRemoteSupport(); });
        break;
    case Qt::Key_Escape:
        // Not QDialog's reject: each window decides what Esc does.
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TfrmModelo::closeEvent(QCloseEvent* event)
{
    CloseQueries();
    CloseTables();
    QDialog::closeEvent(event);
    // Closed from inside (a Sair button, Esc): the frame's sub-window goes with it.
    if (event->isAccepted() && m_subWindow && !m_frameClosing)
        m_subWindow->close();
    m_frameClosing = false;
}

bool TfrmModelo::eventFilter(QObject* watched, QEvent* event)
{
    // The frame's sub-window is closing: it closes this window first. The sub-window is this
    // window's parent, and the two are compared as plain QObject pointers: the sub-window still
    // sends events (a child removed) while it is being destroyed, when it is no longer a
    // QMdiSubWindow, so m_subWindow is never read as one here (isNull() does not cast).
    if (event->type() == QEvent::Close && !m_subWindow.isNull() && watched == parent())
        m_frameClosing = true;
    return QDialog::eventFilter(watched, event);
}

// --- remote support ---

QString TfrmModelo::remoteSupportFolder()
{
    return lumaro::remoteSupportFolder();
}

QString TfrmModelo::remoteSupportFile()
{
    return lumaro::remoteSupportFile();
}

void TfrmModelo::startRemoteSupport()
{
    lumaro::startRemoteSupport();
}

// --- helpers ---

void TfrmModelo::FormatFloatFieldsTwoDecimals()
{
    const auto datasets = findChildren<Dataset*>();
    for (Dataset* dataset : datasets) {
        QVariantMap formats = dataset->property(kDisplayFormats).toMap();
        for (const QString& field : dataset->fieldNames()) {
            const int type = dataset->fieldType(field).id();
            if (type == QMetaType::Double || type == QMetaType::Float)
                formats.insert(field.toLower(), QStringLiteral("0.00"));
        }
        dataset->setProperty(kDisplayFormats, formats);
    }
}

QString TfrmModelo::displayFormat(const Dataset& dataset, const QString& field)
{
    return dataset.property(kDisplayFormats).toMap().value(field.toLower()).toString();
}

void TfrmModelo::RunScratchSql(const QString& sql, QChar mode)
{
    m_qryEu->close();
    m_qryEu->setSql(sql);
    if (mode == QLatin1Char('O'))
        m_qryEu->open();
    else if (mode == QLatin1Char('E'))
        Connection::main().execute(sql);
}

void TfrmModelo::CloseQueries()
{
    const auto datasets = findChildren<Dataset*>();
    for (Dataset* dataset : datasets) {
        if (dataset->isOpen())
            dataset->close();
    }
}

void TfrmModelo::CloseTables()
{
    // The windows keep no separate table components: every Dataset was closed with the queries.
    CloseQueries();
}

QColor TfrmModelo::focusedEditColor()
{
    return QColor(Qt::yellow);
}

QColor TfrmModelo::editColor()
{
    return QColor(Qt::white);
}

void TfrmModelo::HighlightFocusedEdit()
{
    const auto edits = findChildren<QLineEdit*>();
    for (QLineEdit* edit : edits) {
        if (isEditBox(edit))
            paintEdit(edit, edit->hasFocus() ? focusedEditColor() : editColor());
    }
}

} // namespace lumaro
