#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPainter;
class QPagedPaintDevice;
class QJsonObject;

namespace lumaro {

class PageStore;

// Characters per inch of a text style. Default is the report's default pitch (12 cpi);
// Expanded prints wide letters at 5 cpi.
enum class Pitch { Default = 0, Expanded = 5, Cpi10 = 10, Cpi12 = 12, Cpi17 = 17, Cpi20 = 20 };

struct TextStyle
{
    Pitch pitch = Pitch::Default;
    bool bold = false;
    QColor colour = {}; // invalid: the letter colour (black)

    static TextStyle plain(Pitch pitch = Pitch::Default) { return { pitch, false }; }
    static TextStyle strong(Pitch pitch = Pitch::Default) { return { pitch, true }; }
    TextStyle in(const QColor& c) const { return { pitch, bold, c }; }
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// How a report sits on the paper (A4; a printer may be given another sheet). Margins are in millimetres.
struct PageSetup
{
    QString title; // report title: preview caption, default PDF name
    int linesPerPage = 88; // 88 list reports, 66 documents, 33 payment authorization
    int columns = 96; // grid width at the default pitch
    int linesPerInch = 8; // 8 or 6
    int defaultPitch = 12; // characters per inch of a grid column
    double marginLeft = 5, marginRight = 5, marginTop = 5, marginBottom = 5; // mm
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    bool shrinkToFit = true; // scale the grid down (never up) to fit inside the margins
    int copies = 1;
    bool preview = true; // the window shows the preview after closing the report
    bool setupButton = false; // the preview offers the printer set-up button

    // The list reports: 88 lines at 8 lpi, margins 5 mm.
    static PageSetup listReport(const QString& title);
    // The single-document prints: 66 (or 33) lines at 6 lpi, margins 10 mm, set-up shown.
    static PageSetup document(const QString& title, int linesPerPage = 66);
};

// One text printed on a page. `column` is the anchor the caller gave: where a left-aligned
// text starts, where a right-aligned text ends, the column a centred text is centred on.
struct TextRun
{
    enum class Align { Left, Centre, Right };
    int line = 1;
    int column = 1;
    Align align = Align::Left;
    TextStyle style;
    QString text;
};

// A picture on a page (a chart), drawn into the box of `lines` lines from `line` and `columns`
// grid columns from `column`, scaled to fit with its proportions kept, centred in the box.
struct ReportImage
{
    int line = 1;
    int column = 1;
    int lines = 1;
    int columns = 1;
    QImage image;
};

// The character-grid report: pages of `linesPerPage` lines by `columns` columns at the default
// pitch, filled by print calls, then rendered to paper, PDF or the preview.
//
// A text at another pitch starts at its grid position and takes the width of its own pitch:
// n characters at p cpi are n*12/p grid columns wide (with the default pitch of 12). Centred
// and right-aligned texts are placed by that width, never starting left of column 1. Texts are
// never cut; they run over whatever follows them on paper.
//
// The text dump (pageText) shows each page as `linesPerPage` strings of exactly `columns`
// characters, one character per column, with every text written as it would print at the default
// pitch and with the same anchor: a left-aligned text from its column, a right-aligned text ending
// at its column, a centred text centred on its column (an even number of letters puts the first
// letter of the second half on it). Pitch and bold are not shown (runs() has
// them; runStart()/runWidth() give the place on paper). Texts are written in print order, so a
// later text overwrites the columns it covers, and whatever passes column 96 is clipped.
// (A proportional dump of 17 and 20 cpi text would have to drop up to 40 % of the letters,
// "DT. LANCAMENTO" becoming "D. LNCMETO"; anchored texts keep every letter and every amount whole.)
//
// Only the page being filled is held as runs. A page is encoded compactly when the next one
// starts (a few bytes per text) and kept in a PageStore, which moves to a temporary file once
// the report grows past a few megabytes; pages are decoded one at a time when they are read,
// shown, printed or written to PDF, with the page total and the accents finished as they are
// read. So a report of a million rows holds the memory of a few pages, and the PDF is written
// page by page straight to its file.
class TextReport
{
public:
    using NewPageHandler = std::function<void(TextReport& report, int page)>;
    using SendMailHandler = std::function<void(TextReport& report)>;

    explicit TextReport(const PageSetup& setup = PageSetup::listReport({}));
    ~TextReport();
    TextReport(const TextReport&) = delete;
    TextReport& operator=(const TextReport&) = delete;

    const PageSetup& setup() const { return m_setup; }
    void setSetup(const PageSetup& setup);
    QString title() const { return m_setup.title; }

    // The page-header writer, called with page 1 by open() and with each new page number.
    void setNewPageHandler(NewPageHandler handler) { m_newPage = std::move(handler); }
    const NewPageHandler& newPageHandler() const { return m_newPage; }
    // Reports that can be mailed set this; the preview's e-mail button raises it.
    void setSendMailHandler(SendMailHandler handler) { m_sendMail = std::move(handler); }
    bool handlesSendMail() const { return bool(m_sendMail); }
    void sendMail();

    // --- building ---
    // Starts page 1 (discarding any earlier report) and calls the new-page handler with 1.
    void open();
    void print(int line, int column, const QString& text);
    void print(int line, int column, TextStyle style, const QString& text);
    void printCentred(int line, int column, TextStyle style, const QString& text);
    void printRight(int line, int column, TextStyle style, const QString& text);
    void drawImage(int line, int column, int lines, int columns, const QImage& image);
    // Ends the page and starts the next one, calling the new-page handler with its number.
    void newPage();
    // Finishes the report: every "&page&" becomes the page total. Showing the preview is the
    // caller's next step (showPreview in reports/ReportPreview.h).
    void close();
    // Drops a report left open by a failed print command, so the next one can open.
    void abort();
    // Accented letters print as their plain letters. The setting in force when the report is
    // closed applies to the whole report, so every page reads alike (the list reports switch it
    // on after open() has printed the first header). It stays, across reports, until switched off.
    void setWithoutAccents(bool on);
    bool withoutAccents() const { return m_withoutAccents; }

    bool isOpen() const { return m_state == State::Open; }
    bool isFinished() const { return m_state == State::Closed; }
    int currentPage() const { return m_pageCount; }

    // --- reading ---
    int pageCount() const { return m_pageCount; }
    // The texts of a page (from 1), decoded from the store (the page being filled as it is).
    QList<TextRun> runs(int page) const;
    QList<ReportImage> images(int page) const;
    QStringList pageText(int page) const;
    // Where a run sits on paper, in grid columns from the left edge of the grid (0 = column 1's
    // left edge), and how many grid columns wide it is.
    double runStart(const TextRun& run) const;
    double runWidth(const TextRun& run) const;
    static double pitchCpi(Pitch pitch, int defaultPitch);
    // The box of `chars` characters of a run from `fromChar` (all by default) on a sheet whose
    // whole area is `paper`, in the same coordinates; the preview highlights found text with it.
    QRectF runRect(const TextRun& run, const QRectF& paper, int fromChar = 0, int chars = -1) const;

    // --- output ---
    // Paints one page on a sheet whose whole area is `paper` in the painter's coordinates.
    void renderPage(QPainter& painter, int page, const QRectF& paper) const;
    // Paints pages [fromPage, toPage] (0 = all) on a paged device whose painter origin is the
    // corner of the sheet (QPdfWriter without margins, QPrinter with full page), on the device's
    // paper (A4 for the PDF; the printer's choice when printing), shrunk to fit as set up.
    void render(QPagedPaintDevice& device, int fromPage = 0, int toPage = 0) const;
    // Writes the finished report as a PDF file, one page per report page, page by page.
    void exportPdf(const QString& path) const;
    // Whether the finished pages were moved to a temporary file (a long report).
    bool pagesOnDisk() const;
    // How many bytes of encoded pages stay in memory before they move to a temporary file; taken
    // by the next open() (the default suits every report; tests make it small).
    void setPageMemoryLimit(qint64 bytes) { m_pageMemoryLimit = bytes; }
    // The report in the preview's file format, and back.
    void save(const QString& path) const;
    void load(const QString& path); // replaces the contents with a finished report

    // Accented letters as their plain letters: "AÇÃO" -> "ACAO".
    static QString plainLetters(const QString& text);
    // The sheet size in millimetres for the setup's orientation.
    QSizeF paperSizeMm() const;

private:
    enum class State { Idle, Open, Closed };
    void add(int line, int column, TextRun::Align align, TextStyle style, const QString& text);
    void clearPages();
    // Encodes the page being filled into the store.
    void storeCurrentPage();
    // Whether the PDF needs the painter: a picture, or a letter outside the PDF's standard encoding.
    bool needsPainter() const;
    void paintPage(QPainter& painter, int page, const QRectF& paper, const QSizeF& paperMm) const;
    // Writes the report as a PDF of text alone; false (nothing written) when it needs the painter.
    bool writeTextPdf(const QString& path) const;
    void requireOpen() const;
    void requireFinished() const;

    PageSetup m_setup;
    State m_state = State::Idle;
    int m_pageCount = 0;
    QList<TextRun> m_current; // the page being filled (the last one)
    std::unique_ptr<PageStore> m_store; // the pages before it (all of them once closed)
    qint64 m_pageMemoryLimit = -1; // -1: the store's default
    QMap<int, QList<ReportImage>> m_images; // by page, only pages with pictures
    // How the stored texts are finished as they are read: after close(), "&page&" becomes the
    // page total and, when the report closed without accents, letters lose them. A loaded report
    // is read as saved.
    bool m_finishOnRead = false;
    bool m_plainOutput = false;
    // A text outside the PDF's standard encoding as printed, and once without accents.
    bool m_outsideEncoding = false;
    bool m_outsideEncodingPlain = false;
    mutable int m_cachedPage = 0; // the last page decoded, kept for the next read of it
    mutable QList<TextRun> m_cached;
    bool m_withoutAccents = false;
    NewPageHandler m_newPage;
    SendMailHandler m_sendMail;
};

// The process-wide line counter of the reports: the grid line of the next detail line.
// One counter serves every report; a report sets it before use.
int& reportLine();

} // namespace lumaro
