/*
 * Shows a report page by page in a dialog with zoom, text search, printing, saving, loading, PDF
 * export and mail. The dialog keeps the report it was opened with and may switch to one loaded
 * from a file; its commands work on the one currently shown. Page and zoom changes meet in
 * updateState(), which refreshes labels and buttons and passes the page to the paper widget.
 * showPreview() is the entry point and chooses between an installed presenter, direct printing and
 * this dialog.
 */
#include "reports/ReportPreview.h"

#include "core/ActionGuard.h"
#include "core/Prompt.h"
#include "core/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace lumaro {

namespace {

// Must stay in ascending order: zoomBy() takes the first larger step from the front or the first
// smaller one from the back.
const int kZoomSteps[] = { 25, 50, 75, 100, 125, 150, 200, 300, 400 };
// These limits apply to setZoomPercent(), so fitting the width may give a zoom below the smallest
// step.
constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 400;

// Holds the replacement for the preview dialog, empty until setPreviewPresenter() installs one. A
// static inside a function is created at first use, whatever the start-up order of other files.
PreviewPresenter& presenter()
{
    static PreviewPresenter p;
    return p;
}

QString withSuffix(const QString& path, const QString& suffix)
{
    // "vendas" becomes "vendas.pdf"; a path that already has a suffix, whichever it is, is kept.
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + suffix : path;
}

QString suggestedPath(const TextReport& report, const QString& suffix)
{
    QString name = report.title().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Relatorio");
    // Characters that would split the path or be refused by Windows become "_", so "Contas 01/02"
    // is offered as "Contas 01_02".
    name.replace(QRegularExpression(QStringLiteral(R"([\\/:*?"<>|])")), QStringLiteral("_"));
    return QDir(Settings::workFolder()).filePath(name + QLatin1Char('.') + suffix);
}

void configurePrinter(QPrinter& printer, const TextReport& report)
{
    // Full page puts the painter's origin at the corner of the paper instead of inside the
    // printer's margins.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(report.setup().orientation);
    printer.setDocName(report.title());
    // A copy count of zero or less in the setup still prints one copy.
    printer.setCopyCount(std::max(1, report.setup().copies));
}

} // namespace

// One sheet of paper with the page drawn on it, at the preview's zoom.
class ReportPageView : public QWidget
{
public:
    explicit ReportPageView(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("pagina"));
        // Qt then leaves the background unpainted, so paintEvent() has to cover the whole widget
        // itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Keeps a plain pointer to the report without owning it. The widget's size follows from paper
    // and zoom, and the enclosing scroll area scrolls over it.
    void display(const TextReport* report, int page, int zoom)
    {
        m_report = report;
        m_page = page;
        const double pxPerMm = logicalDpiX() / 25.4 * zoom / 100.0;
        const QSizeF mm = report->paperSizeMm();
        // Adding 0.5 rounds to the nearest pixel: at 96 dpi and 100%, A4 is 793.7 by 1122.5 pixels
        // and becomes 794 by 1123.
        setFixedSize(int(mm.width() * pxPerMm + 0.5), int(mm.height() * pxPerMm + 0.5));
        update();
    }
    // The run is an index into the runs of the page on display, and from and chars select
    // characters inside it; a run of -1 removes the highlight.
    void setHighlight(int run, int from, int chars)
    {
        m_hlRun = run;
        m_hlFrom = from;
        m_hlChars = chars;
        update();
    }
    // Computed from the widget's current size, so display() must have set page and zoom first. The
    // result is null when the run does not exist on this page.
    QRect highlightRect() const
    {
        if (!m_report || m_hlRun < 0 || m_hlRun >= m_report->runs(m_page).size())
            return {};
        return m_report->runRect(m_report->runs(m_page).at(m_hlRun), rect(), m_hlFrom, m_hlChars).toAlignedRect();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.fillRect(rect(), Qt::white);
        // Without a report or with a page out of range, the sheet stays blank white.
        if (!m_report || m_page < 1 || m_page > m_report->pageCount())
            return;
        // Painted before the page so that the text lies on top of the yellow, which reaches one
        // pixel past the match on either side.
        const QRect hl = highlightRect();
        if (!hl.isNull())
            painter.fillRect(hl.adjusted(-1, 0, 1, 0), QColor(255, 230, 0));
        m_report->renderPage(painter, m_page, QRectF(rect()));
    }

private:
    const TextReport* m_report = nullptr;
    int m_page = 1;
    int m_hlRun = -1;
    int m_hlFrom = 0;
    int m_hlChars = 0;
};

TfrmPreview::TfrmPreview(TextReport& report, QWidget* parent)
    : QDialog(parent)
    , m_report(report)
    , m_shown(&report)
{
    setObjectName(QStringLiteral("TfrmPreview"));
    // The order matters: the actions connect to buttons made by the layout, and showReport() sets
    // the state of both buttons and page widget.
    buildLayout();
    bindActions();
    showReport(&m_report);
}

TfrmPreview::~TfrmPreview() = default;

// Appends to whichever row m_bar points at, so the calls in buildLayout() fix the order on screen.
QToolButton* TfrmPreview::addButton(const QString& name, const QString& text, const QString& icon)
{
    auto* b = new QToolButton(m_toolBar);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(text);
    b->setAutoRaise(true);
    // An icon theme may lack the name; the button then shows its text alone.
    const QIcon i = QIcon::fromTheme(icon);
    if (!i.isNull()) {
        b->setIcon(i);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    m_bar->addWidget(b);
    return b;
}

void TfrmPreview::buildLayout()
{
    // As large as a page wants, but inside the screen's free area (an office screen is
    // 1366x768), with room for the window's frame.
    QSize size(1180, 860);
    // Width and height are limited separately: a free area of 1366x728 allows 1350x680, so the
    // window opens at 1180x680. Without a screen the wanted size stands.
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        size = size.boundedTo(QSize(free.width() - 16, free.height() - 48));
    }
    resize(size);
    setSizeGripEnabled(true);

    // Two rows, so the bar fits an office screen: the report's commands, then finding, zoom
    // and pages.
    m_toolBar = new QWidget(this);
    auto* rows = new QVBoxLayout(m_toolBar);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(0);
    auto* commands = new QHBoxLayout;
    commands->setSpacing(2);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    rows->addLayout(commands);
    rows->addLayout(bar);
    // Buttons go to the upper row from here until m_bar is switched to the lower one.
    m_bar = commands;

    btnImprimir
        = addButton(QStringLiteral("btnImprimir"), QStringLiteral("Imprimir"), QStringLiteral("document-print"));
    btnConfigurar = addButton(
        QStringLiteral("btnConfigurar"), QStringLiteral("Configurar"), QStringLiteral("document-print-preview"));
    btnSalvar = addButton(QStringLiteral("btnSalvar"), QStringLiteral("Salvar"), QStringLiteral("document-save"));
    btnAbrir = addButton(QStringLiteral("btnAbrir"), QStringLiteral("Abrir"), QStringLiteral("document-open"));
    btnPdf = addButton(QStringLiteral("btnPdf"), QStringLiteral("PDF"), QStringLiteral("application-pdf"));
    btnEmail = addButton(QStringLiteral("btnEmail"), QStringLiteral("E-mail"), QStringLiteral("mail-send"));
    commands->addStretch(1);
    btnFechar = addButton(QStringLiteral("btnFechar"), QStringLiteral("Fechar"), QStringLiteral("window-close"));
    m_bar = bar;

    edtProcurar = new QLineEdit(m_toolBar);
    edtProcurar->setObjectName(QStringLiteral("edtProcurar"));
    edtProcurar->setPlaceholderText(QStringLiteral("Texto a procurar"));
    edtProcurar->setAccessibleName(QStringLiteral("Texto a procurar"));
    edtProcurar->setMinimumWidth(140);
    edtProcurar->setMaximumWidth(200);
    bar->addWidget(edtProcurar);
    btnProcurar = addButton(QStringLiteral("btnProcurar"), QStringLiteral("Procurar"), QStringLiteral("edit-find"));
    bar->addSpacing(12);

    btnZoomMenos = addButton(QStringLiteral("btnZoomMenos"), QStringLiteral("Reduzir"), QStringLiteral("zoom-out"));
    lblZoom = new QLabel(m_toolBar);
    lblZoom->setObjectName(QStringLiteral("lblZoom"));
    lblZoom->setMinimumWidth(40);
    lblZoom->setAlignment(Qt::AlignCenter);
    bar->addWidget(lblZoom);
    btnZoomMais = addButton(QStringLiteral("btnZoomMais"), QStringLiteral("Ampliar"), QStringLiteral("zoom-in"));
    btnLargura = addButton(QStringLiteral("btnLargura"), QStringLiteral("Largura"), QStringLiteral("zoom-fit-width"));
    bar->addSpacing(12);

    btnPrimeira = addButton(QStringLiteral("btnPrimeira"), QStringLiteral("Primeira"), QStringLiteral("go-first"));
    btnAnterior = addButton(QStringLiteral("btnAnterior"), QStringLiteral("Anterior"), QStringLiteral("go-previous"));
    lblPagina = new QLabel(m_toolBar);
    lblPagina->setObjectName(QStringLiteral("lblPagina"));
    lblPagina->setAlignment(Qt::AlignCenter);
    lblPagina->setMinimumWidth(110);
    bar->addWidget(lblPagina);
    btnProxima = addButton(QStringLiteral("btnProxima"), QStringLiteral("Próxima"), QStringLiteral("go-next"));
    btnUltima = addButton(QStringLiteral("btnUltima"), QStringLiteral("Última"), QStringLiteral("go-last"));
    bar->addStretch(1);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrPaginas"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // The page widget keeps the fixed size set by display(); a resizable one would be stretched to
    // the viewport.
    m_scroll->setWidgetResizable(false);
    m_view = new ReportPageView(m_scroll);
    m_scroll->setWidget(m_view);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_scroll, 1);
}

// Paging, zoom and closing are called directly, while the commands for printing, files, mail and
// searching go through guarded().
void TfrmPreview::bindActions()
{
    connect(btnPrimeira, &QToolButton::clicked, this, [this] { goToPage(1); });
    connect(btnAnterior, &QToolButton::clicked, this, [this] { goToPage(m_page - 1); });
    connect(btnProxima, &QToolButton::clicked, this, [this] { goToPage(m_page + 1); });
    connect(btnUltima, &QToolButton::clicked, this, [this] { goToPage(pageCount()); });
    connect(btnZoomMais, &QToolButton::clicked, this, [this] { zoomBy(+1); });
    connect(btnZoomMenos, &QToolButton::clicked, this, [this] { zoomBy(-1); });
    connect(btnLargura, &QToolButton::clicked, this, [this] { fitWidth(); });
    connect(btnImprimir, &QToolButton::clicked, this, [this] { guarded([this] { printReport(); }); });
    connect(btnConfigurar, &QToolButton::clicked, this, [this] { guarded([this] { printerSetup(); }); });
    connect(btnSalvar, &QToolButton::clicked, this, [this] { guarded([this] { saveReport(); }); });
    connect(btnAbrir, &QToolButton::clicked, this, [this] { guarded([this] { loadReport(); }); });
    connect(btnProcurar, &QToolButton::clicked, this, [this] { guarded([this] { searchClicked(); }); });
    connect(edtProcurar, &QLineEdit::returnPressed, this, [this] { guarded([this] { searchClicked(); }); });
    connect(btnPdf, &QToolButton::clicked, this, [this] { guarded([this] { exportPdf(); }); });
    connect(btnEmail, &QToolButton::clicked, this, [this] { guarded([this] { sendMail(); }); });
    connect(btnFechar, &QToolButton::clicked, this, &QDialog::accept);
}

// Used for the first report and again after loading another. Forgetting the last match and its
// highlight is necessary because page and run numbers belong to the previous report.
void TfrmPreview::showReport(TextReport* report)
{
    m_shown = report;
    m_foundPage = 0;
    m_foundRun = -1;
    m_foundPos = -1;
    m_view->setHighlight(-1, 0, 0);
    setWindowTitle(report->title());
    btnConfigurar->setVisible(report->setup().setupButton);
    // Mail sends the report the window built; a report loaded from a file has no one to mail it.
    btnEmail->setVisible(report == &m_report && report->handlesSendMail());
    m_page = 1;
    updateState();
}

// Brings labels, buttons and page widget into line with m_page and m_zoom; code that changes
// either one calls this afterwards.
void TfrmPreview::updateState()
{
    const int n = pageCount();
    // The inner max keeps the upper bound from falling below 1 when the report has no pages, since
    // clamp() needs ordered bounds.
    m_page = std::clamp(m_page, 1, std::max(1, n));
    lblPagina->setText(QStringLiteral("Página %1 de %2").arg(m_page).arg(n));
    lblZoom->setText(QStringLiteral("%1%").arg(m_zoom));
    btnPrimeira->setEnabled(m_page > 1);
    btnAnterior->setEnabled(m_page > 1);
    btnProxima->setEnabled(m_page < n);
    btnUltima->setEnabled(m_page < n);
    btnZoomMenos->setEnabled(m_zoom > kMinZoom);
    btnZoomMais->setEnabled(m_zoom < kMaxZoom);
    if (n > 0)
        m_view->display(m_shown, m_page, m_zoom);
}

int TfrmPreview::zoomPercent() const
{
    return m_zoom;
}

// Ignores pages out of range, which lets buttons and keys pass m_page plus or minus one unchecked.
// The position of the last match is kept, so repeating the same search goes on from that match and
// not from the page turned to.
void TfrmPreview::goToPage(int page)
{
    if (page < 1 || page > pageCount() || page == m_page)
        return;
    m_page = page;
    // The highlighted run is an index within the old page and would mark unrelated text on the new
    // one.
    m_view->setHighlight(-1, 0, 0);
    updateState();
    m_scroll->verticalScrollBar()->setValue(0);
}

void TfrmPreview::setZoomPercent(int percent)
{
    m_zoom = std::clamp(percent, kMinZoom, kMaxZoom);
    updateState();
}

// Moves to the next step from any zoom, including those set by fitWidth(): from 146% it goes up to
// 150% or down to 125%. Beyond the last step nothing changes.
void TfrmPreview::zoomBy(int step)
{
    if (step > 0) {
        for (int z : kZoomSteps) {
            if (z > m_zoom)
                return setZoomPercent(z);
        }
    } else {
        for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it) {
            if (*it < m_zoom)
                return setZoomPercent(*it);
        }
    }
}

void TfrmPreview::fitWidth()
{
    const double pxPerMm = logicalDpiX() / 25.4;
    const double paperPx = m_shown->paperSizeMm().width() * pxPerMm;
    // Leaves 16 pixels free. At 96 dpi a viewport of 1180 pixels offers 1164, and A4 at 100% takes
    // 793.7, which gives 146% after the fraction is cut off.
    const int available = m_scroll->viewport()->width() - 16;
    if (paperPx > 0 && available > 0)
        setZoomPercent(int(available * 100.0 / paperPx));
}

// Finds the next match, ignoring case, and wraps from the last page to the first. Matching works
// inside single runs, so text divided between two runs is not found.
bool TfrmPreview::findText(const QString& text)
{
    if (text.isEmpty() || pageCount() == 0)
        return false;
    // A different text drops the old match and starts at the current page; a change of case alone
    // counts as the same search.
    if (text.compare(m_foundText, Qt::CaseInsensitive) != 0) {
        m_foundText = text;
        m_foundPage = 0;
    }
    // Start just after the last match (or at the start of the current page).
    int page = m_foundPage > 0 ? m_foundPage : m_page;
    int run = m_foundPage > 0 ? m_foundRun : 0;
    // Going on one character further, not one match, also finds overlaps: "aa" in "aaa" matches at
    // 0 and then at 1.
    int from = m_foundPage > 0 ? m_foundPos + 1 : 0;
    const int n = pageCount();
    // Runs n + 1 times to visit the starting page twice, the second time from its top, for matches
    // before the starting point. With 3 pages and a start on 2, the order is 2, 3, 1, 2.
    for (int visited = 0; visited <= n; ++visited) {
        const QList<TextRun>& runs = m_shown->runs(page);
        // The offset holds for the first run examined; later runs are searched from their
        // beginning.
        for (; run < runs.size(); ++run, from = 0) {
            const int pos = int(runs.at(run).text.indexOf(text, from, Qt::CaseInsensitive));
            if (pos >= 0) {
                m_foundPage = page;
                m_foundRun = run;
                m_foundPos = pos;
                m_page = page;
                // Must come before the highlight is measured, because it puts the found page into
                // the widget that highlightRect() reads.
                updateState();
                m_view->setHighlight(run, pos, int(text.size()));
                const QRect r = m_view->highlightRect();
                m_scroll->ensureVisible(r.center().x(), r.center().y(), 50, 100);
                return true;
            }
        }
        // Page numbers start at 1, so with 3 pages this goes 1, 2, 3 and back to 1.
        page = page % n + 1;
        run = 0;
        from = 0;
    }
    // With the match forgotten, the next search for this text begins at the current page.
    m_foundPage = 0;
    m_view->setHighlight(-1, 0, 0);
    return false;
}

void TfrmPreview::searchClicked()
{
    const QString text = edtProcurar->text();
    // Trimming serves this check alone; blanks around a real search text are part of what is
    // searched.
    if (text.trimmed().isEmpty()) {
        edtProcurar->setFocus();
        return;
    }
    if (!findText(text))
        Prompt::information(QStringLiteral("Procurar"), QStringLiteral("Texto não encontrado: \"%1\".").arg(text));
}

// Created at first use and then kept, so choices made in printerSetup() still hold when
// printReport() runs.
QPrinter& TfrmPreview::printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        configurePrinter(*m_printer, *m_shown);
    }
    return *m_printer;
}

void TfrmPreview::printReport()
{
    // The printer may have been created while another report was shown, so the job name is set
    // anew.
    printer().setDocName(m_shown->title());
    printWithDialog(*m_shown, this, &printer());
}

void TfrmPreview::printerSetup()
{
    QPageSetupDialog dialog(&printer(), this);
    dialog.exec();
}

void TfrmPreview::saveReport()
{
    const QString path = Prompt::saveFile(QStringLiteral("Salvar relatório"),
        suggestedPath(*m_shown, QStringLiteral("lrp")), QStringLiteral("Relatórios do Lumaro (*.lrp)"));
    // An empty path ends the command before anything is written.
    if (path.isEmpty())
        return;
    m_shown->save(withSuffix(path, QStringLiteral("lrp")));
}

void TfrmPreview::loadReport()
{
    const QString path = Prompt::openFile(
        QStringLiteral("Abrir relatório"), Settings::workFolder(), QStringLiteral("Relatórios do Lumaro (*.lrp)"));
    if (path.isEmpty())
        return;
    // Loads into a separate object first; if load() throws, the report on screen stays in place.
    auto loaded = std::make_unique<TextReport>();
    loaded->load(path);
    // Replacing m_loaded destroys a report loaded earlier, which m_shown may still point to, so
    // showReport() must follow directly.
    m_loaded = std::move(loaded);
    showReport(m_loaded.get());
}

void TfrmPreview::exportPdf()
{
    const QString path = Prompt::saveFile(QStringLiteral("Exportar PDF"),
        suggestedPath(*m_shown, QStringLiteral("pdf")), QStringLiteral("Arquivos PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    m_shown->exportPdf(withSuffix(path, QStringLiteral("pdf")));
}

void TfrmPreview::sendMail()
{
    // Repeats the condition under which showReport() makes the mail button visible.
    if (m_shown == &m_report && m_report.handlesSendMail())
        m_report.sendMail();
}

// A return consumes the key, while a break passes it on to QDialog, which for example closes on
// Escape. Home, End, plus and minus act on the preview unless the search box has the focus, where
// they are needed for editing.
void TfrmPreview::keyPressEvent(QKeyEvent* event)
{
    const bool inSearch = edtProcurar->hasFocus();
    switch (event->key()) {
    case Qt::Key_PageDown:
        goToPage(m_page + 1);
        return;
    case Qt::Key_PageUp:
        goToPage(m_page - 1);
        return;
    case Qt::Key_Home:
        if (!inSearch) {
            goToPage(1);
            return;
        }
        break;
    case Qt::Key_End:
        if (!inSearch) {
            goToPage(pageCount());
            return;
        }
        break;
    case Qt::Key_Plus:
        if (!inSearch) {
            zoomBy(+1);
            return;
        }
        break;
    case Qt::Key_Minus:
        if (!inSearch) {
            zoomBy(-1);
            return;
        }
        break;
    case Qt::Key_F:
        if (event->modifiers() & Qt::ControlModifier) {
            edtProcurar->setFocus();
            edtProcurar->selectAll();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (inSearch)
            return; // the search box handles it; the dialog must not close
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void printWithDialog(const TextReport& report, QWidget* parent, QPrinter* printer)
{
    // Owns the printer made here when the caller passes none; it has to live until render() has
    // finished.
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        configurePrinter(*own, report);
        printer = own.get();
    }
    QPrintDialog dialog(printer, parent);
    dialog.setWindowTitle(QStringLiteral("Imprimir %1").arg(report.title()));
    dialog.setMinMax(1, report.pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Both stay 0 unless the user chose a page range in the dialog.
    int from = 0;
    int to = 0;
    if (printer->printRange() == QPrinter::PageRange) {
        from = printer->fromPage();
        to = printer->toPage();
    }
    // Set again because a printer passed in may have been through the page setup dialog since it
    // was configured.
    printer->setFullPage(true);
    report.render(*printer, from, to);
}

// Hands back the previous presenter so that a caller can reinstall it later; an empty one brings
// the normal behaviour back.
PreviewPresenter setPreviewPresenter(PreviewPresenter p)
{
    PreviewPresenter previous = std::move(presenter());
    presenter() = std::move(p);
    return previous;
}

void showPreview(TextReport& report, QWidget* parent)
{
    // Checked first, so an installed presenter also receives reports whose setup asks for no
    // preview.
    if (presenter()) {
        presenter()(report, parent);
        return;
    }
    if (!report.setup().preview) {
        printWithDialog(report, parent);
        return;
    }
    // The dialog refers to the report without copying it, and exec() blocks until it closes, so
    // the report must live that long.
    TfrmPreview preview(report, parent);
    preview.exec();
}

} // namespace lumaro
