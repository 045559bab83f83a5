/*
 * Keeps a report as text runs and pictures on a grid of lines and columns, and draws it on a
 * painter, a paged device or a PDF. After open(), the print calls collect the current page, which
 * newPage() and close() encode into the page store; runs() reads pages back and, once the report
 * is closed, finishes their text. gridToPaper() and the font table serve both the painter and the
 * direct PDF writer, so the two share one layout. exportPdf() tries the direct writer first and
 * falls back on the painter.
 */
#include "printing/TextReport.h"

#include "data/Errors.h"
#include "printing/PageCodec.h"
#include "printing/PageStore.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>

namespace lumaro {

using namespace pagecodec;

namespace {

// Drawing happens in "dots" of 1/1200 inch inside the grid: fine enough for integer font
// pixel sizes, independent of the device.
constexpr double kDotsPerInch = 1200.0;
// Despite the name, this stands for the total number of pages. The total is unknown while pages
// are being printed, so runs() puts it in after close().
const QString kPageToken = QStringLiteral("&page&");

// One font per pitch and weight, sized so that a character advances exactly 1/p inch and the
// letters fit the line height: narrow pitches are smaller letters, wide pitches are letters of
// the line's height stretched sideways.
struct StyleFont
{
    QFont font;
    double scaleX = 1.0; // horizontal stretch applied with the painter
};

class FontTable
{
public:
    explicit FontTable(const PageSetup& setup)
    {
        const double lineDots = kDotsPerInch / setup.linesPerInch;
        for (Pitch p : { Pitch::Expanded, Pitch::Cpi10, Pitch::Cpi12, Pitch::Cpi17, Pitch::Cpi20 }) {
            for (bool bold : { false, true }) {
                const double cpi = TextReport::pitchCpi(p, setup.defaultPitch);
                const double advance = kDotsPerInch / cpi;
                QFont f = baseFont(bold);
                const double emForPitch = advance / advanceRatio();
                // Letters are at most 1.12 line heights in size. At 6 lines per inch a line is 200
                // dots and the limit 224. Pitch 12 advances 100 dots and, at 0.6 per em, needs
                // 167, which fits. Pitch 5 advances 240 and would need 400, so it gets 224 and is
                // stretched.
                const double em = std::min(emForPitch, lineDots * 1.12);
                f.setPixelSize(std::max(1, int(std::lround(em))));
                // Measured after rounding to whole pixels, so the stretch also takes up the
                // rounding error. For pitch 5 it is 240 / 134.4, about 1.79.
                const double actual = QFontMetricsF(f).horizontalAdvance(QLatin1Char('M'));
                m_fonts[index(p, bold)] = StyleFont { f, actual > 0 ? advance / actual : 1.0 };
            }
        }
    }
    const StyleFont& get(TextStyle style, int defaultPitch) const
    {
        Pitch p = style.pitch;
        if (p == Pitch::Default) {
            // A style without a pitch of its own takes the report's. A default pitch that has no
            // font gets the 12-pitch one.
            p = defaultPitch == 5 ? Pitch::Expanded : Pitch(defaultPitch);
            if (!validPitch(p) || p == Pitch::Default)
                p = Pitch::Cpi12;
        }
        return m_fonts[index(p, style.bold)];
    }

private:
    static QFont baseFont(bool bold)
    {
        QFont f(QStringLiteral("Liberation Mono"));
        f.setStyleHint(QFont::TypeWriter, QFont::PreferOutline);
        f.setFixedPitch(true);
        f.setKerning(false);
        f.setHintingPreference(QFont::PreferNoHinting);
        f.setBold(bold);
        return f;
    }
    // Advance of one character per pixel of em size (0.6 for Liberation Mono).
    static double advanceRatio()
    {
        static const double ratio = [] {
            QFont f = baseFont(false);
            f.setPixelSize(1000);
            const double a = QFontMetricsF(f).horizontalAdvance(QLatin1Char('M')) / 1000.0;
            return a > 0.1 ? a : 0.6;
        }();
        return ratio;
    }
    // Two slots per pitch, regular then bold. The constructor fills them from the five real
    // pitches; Default shares the slot of Cpi12.
    static int index(Pitch p, bool bold)
    {
        int i = 0;
        switch (p) {
        case Pitch::Expanded:
            i = 0;
            break;
        case Pitch::Cpi10:
            i = 1;
            break;
        case Pitch::Default:
        case Pitch::Cpi12:
            i = 2;
            break;
        case Pitch::Cpi17:
            i = 3;
            break;
        case Pitch::Cpi20:
            i = 4;
            break;
        }
        return i * 2 + (bold ? 1 : 0);
    }
    std::array<StyleFont, 10> m_fonts;
};

// The fonts of a line spacing and default pitch, made once (fonts are used on the GUI thread only).
const FontTable& fontsFor(const PageSetup& setup)
{
    // The key holds just the two setup values that the FontTable constructor reads; if it comes to
    // read another, that one belongs in the key too. Entries are not removed, so the returned
    // reference stays valid.
    static std::map<std::pair<int, int>, std::unique_ptr<FontTable>> cache;
    auto& slot = cache[{ setup.linesPerInch, setup.defaultPitch }];
    if (!slot)
        slot = std::make_unique<FontTable>(setup);
    return *slot;
}

// Maps the grid (in dots from the grid's top-left corner) onto the sheet.
QTransform gridToPaper(const PageSetup& setup, const QSizeF& paperMm, const QRectF& paper)
{
    const double unitsPerMm = paper.width() / paperMm.width();
    const double availW = (paperMm.width() - setup.marginLeft - setup.marginRight) * unitsPerMm;
    const double availH = (paperMm.height() - setup.marginTop - setup.marginBottom) * unitsPerMm;
    const double unitsPerInch = unitsPerMm * 25.4;
    const double gridW = double(setup.columns) / setup.defaultPitch * unitsPerInch;
    const double gridH = double(setup.linesPerPage) / setup.linesPerInch * unitsPerInch;
    double scale = 1.0;
    // The grid shrinks to fit but is not enlarged. With 10 mm margins on upright A4, 80 columns at
    // pitch 10 are 203.2 mm against 190 available, a factor of 0.935; 66 lines at 6 per inch are
    // 279.4 mm against 277, a factor of 0.991. The smaller one serves both directions, so letters
    // keep their shape.
    if (setup.shrinkToFit && gridW > 0 && gridH > 0)
        scale = std::min({ 1.0, availW / gridW, availH / gridH });
    // Margins wider than the sheet make the space negative; the floor keeps the grid from flipping
    // over or vanishing.
    scale = std::max(scale, 0.01);
    QTransform t;
    // The margins are applied before the scale, so they keep their size when the grid shrinks.
    t.translate(paper.left() + setup.marginLeft * unitsPerMm, paper.top() + setup.marginTop * unitsPerMm);
    t.scale(scale * unitsPerInch / kDotsPerInch, scale * unitsPerInch / kDotsPerInch);
    return t;
}

} // namespace

// One number for the whole program, handed out by reference so that callers can change it in
// place. It starts at 6 and is not tied to a report object.
int& reportLine()
{
    static int line = 6;
    return line;
}

PageSetup PageSetup::listReport(const QString& title)
{
    PageSetup s;
    s.title = title;
    return s;
}

PageSetup PageSetup::document(const QString& title, int linesPerPage)
{
    PageSetup s;
    s.title = title;
    s.linesPerPage = linesPerPage;
    s.linesPerInch = 6;
    s.marginLeft = s.marginRight = s.marginTop = s.marginBottom = 10;
    s.setupButton = true;
    return s;
}

TextReport::TextReport(const PageSetup& setup)
    : m_setup(setup)
{ }

TextReport::~TextReport() = default;

void TextReport::setSetup(const PageSetup& setup)
{
    // Lines per inch and default pitch are divisors in the layout code, and a page needs at least
    // one cell. The old setup stays when the new one is refused.
    if (setup.linesPerPage < 1 || setup.columns < 1 || setup.linesPerInch < 1 || setup.defaultPitch < 1)
        throw Error(QStringLiteral("Configuração de página inválida para o relatório \"%1\".").arg(setup.title));
    m_setup = setup;
}

void TextReport::sendMail()
{
    if (m_sendMail)
        m_sendMail(*this);
}

void TextReport::open()
{
    if (m_state == State::Open)
        throw Error(QStringLiteral("O relatório \"%1\" já está aberto.").arg(m_setup.title));
    // Pages of an earlier run are dropped. The state is set before the handler is called, because
    // requireOpen() would otherwise refuse what the handler prints on page 1.
    clearPages();
    m_pageCount = 1;
    m_state = State::Open;
    if (m_newPage)
        m_newPage(*this, 1);
}

void TextReport::clearPages()
{
    m_current.clear();
    m_store = std::make_unique<PageStore>(m_pageMemoryLimit >= 0 ? m_pageMemoryLimit : PageStore::kDefaultMemoryLimit);
    m_images.clear();
    m_pageCount = 0;
    // Page numbers start at 1, so 0 marks the cache as empty.
    m_cachedPage = 0;
    m_cached.clear();
    m_finishOnRead = false;
    m_plainOutput = false;
    m_outsideEncoding = false;
    m_outsideEncodingPlain = false;
}

void TextReport::requireOpen() const
{
    if (m_state != State::Open)
        throw Error(QStringLiteral("O relatório \"%1\" não está aberto.").arg(m_setup.title));
}

void TextReport::requireFinished() const
{
    if (m_state != State::Closed || m_pageCount == 0)
        throw Error(QStringLiteral("O relatório \"%1\" ainda não foi concluído.").arg(m_setup.title));
}

void TextReport::add(int line, int column, TextRun::Align align, TextStyle style, const QString& text)
{
    requireOpen();
    // Positions are checked at the moment of printing, so the error reaches the code that gave the
    // wrong one. pageText() and writeTextPdf() index by line without checking again.
    if (line < 1 || line > m_setup.linesPerPage)
        throw Error(QStringLiteral("Posição fora da página do relatório: linha %1 (as linhas vão de 1 a %2).")
                        .arg(line)
                        .arg(m_setup.linesPerPage));
    if (column < 1 || column > m_setup.columns)
        throw Error(QStringLiteral("Posição fora da página do relatório: coluna %1 (as colunas vão de 1 a %2).")
                        .arg(column)
                        .arg(m_setup.columns));
    if (!validPitch(style.pitch))
        throw Error(QStringLiteral("Tamanho de letra inválido no relatório: %1 caracteres por polegada.")
                        .arg(int(style.pitch)));
    TextRun run { line, column, align, style, visibleText(text) };
    // Notes whether the direct PDF writer can carry the report: the first flag is for the text as
    // printed, the second for the text without accents. Once the second is set, the first is too,
    // and there is nothing more to learn.
    if (!m_outsideEncodingPlain && !fitsPdfEncoding(run.text)) {
        m_outsideEncoding = true;
        if (!fitsPdfEncoding(plainLetters(run.text)))
            m_outsideEncodingPlain = true;
    }
    m_current.append(std::move(run));
}

void TextReport::print(int line, int column, const QString& text)
{
    add(line, column, TextRun::Align::Left, TextStyle {}, text);
}

void TextReport::print(int line, int column, TextStyle style, const QString& text)
{
    add(line, column, TextRun::Align::Left, style, text);
}

void TextReport::printCentred(int line, int column, TextStyle style, const QString& text)
{
    add(line, column, TextRun::Align::Centre, style, text);
}

void TextReport::printRight(int line, int column, TextStyle style, const QString& text)
{
    add(line, column, TextRun::Align::Right, style, text);
}

void TextReport::drawImage(int line, int column, int lines, int columns, const QImage& image)
{
    requireOpen();
    if (line < 1 || lines < 1 || line + lines - 1 > m_setup.linesPerPage || column < 1 || columns < 1
        || column + columns - 1 > m_setup.columns)
        throw Error(QStringLiteral("Figura fora da página do relatório: linhas %1 a %2, colunas %3 a %4.")
                        .arg(line)
                        .arg(line + lines - 1)
                        .arg(column)
                        .arg(column + columns - 1));
    if (image.isNull())
        return;
    m_images[m_pageCount].append(ReportImage { line, column, lines, columns, image });
}

QList<ReportImage> TextReport::images(int page) const
{
    return m_images.value(page);
}

void TextReport::storeCurrentPage()
{
    // Page n lands at index n - 1 of the store, which runs() counts on, so pages must be stored
    // once and in order.
    QByteArray bytes;
    encodeRuns(m_current, bytes);
    m_store->append(bytes);
    m_current.clear();
}

void TextReport::newPage()
{
    requireOpen();
    // Stored before the handler starts printing, or the new page's heading would end up on the old
    // one.
    storeCurrentPage();
    ++m_pageCount;
    if (m_newPage)
        m_newPage(*this, m_pageCount);
}

void TextReport::close()
{
    requireOpen();
    storeCurrentPage();
    // From here on runs() fills in the page total and, if asked, removes accents. The accent
    // setting is copied at this moment, so changing it later does not alter the page texts of a
    // closed report.
    m_finishOnRead = true;
    m_plainOutput = m_withoutAccents;
    // A page cached while the report was open still holds the raw token, so it has to be read
    // again.
    m_cachedPage = 0;
    m_state = State::Closed;
}

void TextReport::abort()
{
    clearPages();
    m_state = State::Idle;
}

bool TextReport::pagesOnDisk() const
{
    return m_store && m_store->onDisk();
}

void TextReport::setWithoutAccents(bool on)
{
    m_withoutAccents = on;
}

QString TextReport::plainLetters(const QString& text)
{
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text;
    // Decomposing splits letters from their accents, which are then dropped: "ação" becomes
    // "acao". Letters that do not decompose, such as "ø", stay as they are. The final composing
    // joins what is left in pieces, such as Korean syllables.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            result += c;
    }
    return result.normalized(QString::NormalizationForm_C);
}

QList<TextRun> TextReport::runs(int page) const
{
    if (page < 1 || page > m_pageCount)
        throw Error(QStringLiteral("O relatório \"%1\" não tem a página %2.").arg(m_setup.title).arg(page));
    // The page being printed is not in the store yet.
    if (m_state == State::Open && page == m_pageCount)
        return m_current;
    if (page != m_cachedPage) {
        QList<TextRun> list = decodeRuns(m_store->read(page - 1));
        if (m_finishOnRead) {
            const QString total = QString::number(m_pageCount);
            // The token is replaced on reading, so alignment works on the final text: in a report
            // of 12 pages, a right-aligned "1 / &page&" is measured as "1 / 12".
            for (TextRun& run : list) {
                if (run.text.contains(kPageToken))
                    run.text.replace(kPageToken, total);
                if (m_plainOutput)
                    run.text = plainLetters(run.text);
            }
        }
        m_cached = std::move(list);
        m_cachedPage = page;
    }
    return m_cached;
}

double TextReport::pitchCpi(Pitch pitch, int defaultPitch)
{
    return pitch == Pitch::Default ? double(defaultPitch) : double(int(pitch));
}

double TextReport::runWidth(const TextRun& run) const
{
    // Width in grid columns, not characters: 34 letters at 17 per inch on a 10-pitch grid take 34
    // * 10 / 17 = 20 columns.
    return run.text.size() * m_setup.defaultPitch / pitchCpi(run.style.pitch, m_setup.defaultPitch);
}

double TextReport::runStart(const TextRun& run) const
{
    const double width = runWidth(run);
    // The result counts columns from 0. With a width of 5 at column 20, Left starts at 19, Right
    // at 15 so that it ends with column 20, and Centre at 17 so that its middle, 19.5, is that of
    // column 20. Right and centred texts too wide for the room on their left start at the edge.
    switch (run.align) {
    case TextRun::Align::Left:
        return run.column - 1;
    case TextRun::Align::Centre:
        return std::max(0.0, run.column - 0.5 - width / 2.0);
    case TextRun::Align::Right:
        return std::max(0.0, run.column - width);
    }
    return run.column - 1;
}

QStringList TextReport::pageText(int page) const
{
    const QList<TextRun> list = runs(page);
    const int columns = m_setup.columns;
    QStringList lines(m_setup.linesPerPage, QString(columns, QLatin1Char(' ')));
    for (const TextRun& run : list) {
        // One character takes one cell here whatever its pitch, unlike in runStart(). Later runs
        // overwrite earlier ones, and what passes the right edge is cut. Centring 4 characters at
        // column 10 gives 7.5, rounded down to index 7.
        const int n = int(run.text.size());
        int start = run.column - 1;
        if (run.align == TextRun::Align::Right)
            start = run.column - n;
        else if (run.align == TextRun::Align::Centre)
            start = int(std::floor(run.column - 0.5 - n / 2.0));
        start = std::max(0, start);
        QString& line = lines[run.line - 1];
        for (int i = 0; i < n && start + i < columns; ++i)
            line[start + i] = run.text.at(i);
    }
    return lines;
}

QSizeF TextReport::paperSizeMm() const
{
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    return m_setup.orientation == QPageLayout::Landscape ? a4.transposed() : a4;
}

void TextReport::renderPage(QPainter& painter, int page, const QRectF& paper) const
{
    paintPage(painter, page, paper, paperSizeMm());
}

void TextReport::paintPage(QPainter& painter, int page, const QRectF& paper, const QSizeF& paperMm) const
{
    const QList<TextRun> list = runs(page);
    const FontTable& fonts = fontsFor(m_setup);
    const double colDots = kDotsPerInch / m_setup.defaultPitch;
    const double lineDots = kDotsPerInch / m_setup.linesPerInch;
    // The baseline lies 78 percent down the line, leaving the rest for descenders. writeTextPdf()
    // has the same factor, and the two must stay equal for both outputs to match.
    const double baseline = lineDots * 0.78;

    painter.save();
    // Combined with the transform the painter already has, so a caller's zoom or offset stays in
    // force.
    painter.setTransform(gridToPaper(m_setup, paperMm, paper), true);
    for (const ReportImage& picture : images(page)) {
        const QRectF box((picture.column - 1) * colDots, (picture.line - 1) * lineDots, picture.columns * colDots,
            picture.lines * lineDots);
        // The picture keeps its proportions and is centred in its box, which may leave empty
        // strips on two sides.
        QSizeF size = QSizeF(picture.image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture.image);
        painter.restore();
    }
    painter.setPen(Qt::black);
    for (const TextRun& run : list) {
        if (run.text.isEmpty())
            continue;
        const StyleFont& sf = fonts.get(run.style, m_setup.defaultPitch);
        // Colour, stretch and position are undone after the run, so the next one starts from black
        // and the plain grid.
        painter.save();
        painter.translate(runStart(run) * colDots, (run.line - 1) * lineDots + baseline);
        painter.scale(sf.scaleX, 1.0);
        painter.setFont(sf.font);
        if (run.style.colour.isValid())
            painter.setPen(run.style.colour);
        painter.drawText(QPointF(0, 0), run.text);
        painter.restore();
    }
    painter.restore();
}

QRectF TextReport::runRect(const TextRun& run, const QRectF& paper, int fromChar, int chars) const
{
    const double colDots = kDotsPerInch / m_setup.defaultPitch;
    const double lineDots = kDotsPerInch / m_setup.linesPerInch;
    const int n = int(run.text.size());
    fromChar = std::clamp(fromChar, 0, n);
    // A negative count means up to the end of the text, and a range that runs past the end is cut
    // there.
    if (chars < 0 || fromChar + chars > n)
        chars = n - fromChar;
    const double charCols = double(m_setup.defaultPitch) / pitchCpi(run.style.pitch, m_setup.defaultPitch);
    const QRectF dots((runStart(run) + fromChar * charCols) * colDots, (run.line - 1) * lineDots,
        chars * charCols * colDots, lineDots);
    return gridToPaper(m_setup, paperSizeMm(), paper).mapRect(dots);
}

void TextReport::render(QPagedPaintDevice& device, int fromPage, int toPage) const
{
    requireFinished();
    // A start below 1 means page 1, and an end below 1 or past the last page means the last, so 0
    // and 0 give the whole report.
    if (fromPage < 1)
        fromPage = 1;
    if (toPage < 1 || toPage > pageCount())
        toPage = pageCount();
    QPainter painter;
    if (!painter.begin(&device))
        throw Error(QStringLiteral("Não foi possível iniciar a impressão do relatório \"%1\".").arg(m_setup.title));
    // The sheet as the device has it (a PDF's A4 is 595 x 842 points, a hair under 210 x 297 mm).
    const QRect full = device.pageLayout().fullRectPixels(device.logicalDpiX());
    const QRectF paper(0, 0, full.width(), full.height());
    const QRectF points = device.pageLayout().fullRect(QPageLayout::Point);
    const QSizeF paperMm(points.width() * 25.4 / 72.0, points.height() * 25.4 / 72.0);
    for (int page = fromPage; page <= toPage; ++page) {
        if (page > fromPage)
            device.newPage();
        paintPage(painter, page, paper, paperMm);
    }
    painter.end();
}

namespace {

// A text in the PDF's standard single-byte encoding (WinAnsi, which is Latin-1 from 0xA0 up and
// ASCII below 0x80), as a PDF string; false when a character has no place in it.
bool pdfString(const QString& text, QByteArray& out)
{
    // On false the buffer already holds part of the string, so the caller must drop it.
    // Parentheses and the backslash have a meaning inside a PDF string and are escaped.
    out += '(';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u > 0xff)
            return false;
        if (u == '(' || u == ')' || u == '\\')
            out += '\\';
        out += char(u);
    }
    out += ')';
    return true;
}

// Number in a content stream: at most three decimals, no exponent.
QByteArray pdfNumber(double value)
{
    // Trailing zeros go, then a bare point: 12.500 becomes 12.5 and 3.000 becomes 3. Looking for
    // the point protects the zeros of whole numbers such as 100. A tiny negative rounds to -0.000
    // and ends as 0.
    QByteArray n = QByteArray::number(value, 'f', 3);
    while (n.contains('.') && (n.endsWith('0') || n.endsWith('.')))
        n.chop(1);
    return n == "-0" ? QByteArray("0") : n;
}

} // namespace

bool TextReport::needsPainter() const
{
    // The direct writer draws no pictures. Which flag counts depends on the text that runs() will
    // return, with or without accents.
    if (!m_images.isEmpty())
        return true;
    return m_finishOnRead && m_plainOutput ? m_outsideEncodingPlain : m_outsideEncoding;
}

namespace {

// Writes a PDF's objects to a file as they come, keeping only where each one starts. Objects
// may come in any order; the cross-reference table lists them by number at the end.
class PdfFile
{
public:
    PdfFile(const QString& path, int objects)
        : m_file(path)
        , m_offsets(objects, -1)
    {
        if (!m_file.open(QIODevice::WriteOnly))
            fail();
    }
    void write(const QByteArray& bytes)
    {
        // m_size counts the bytes written and serves as the offset of whatever comes next, so
        // nothing may bypass this method.
        if (m_file.write(bytes) != bytes.size())
            fail();
        m_size += bytes.size();
    }
    void object(int number, const QByteArray& body)
    {
        m_offsets[number - 1] = m_size;
        write(QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n");
    }
    void finish(int root, int info)
    {
        // Taken before the table is written, because startxref must point to the table's first
        // byte.
        const qint64 xref = m_size;
        // Object 0, the head of the free list, is counted too: 11 objects give a size of 12.
        const QByteArray count = QByteArray::number(m_offsets.size() + 1);
        QByteArray table = "xref\n0 " + count + "\n0000000000 65535 f \n";
        for (qint64 offset : std::as_const(m_offsets)) {
            // A table line must be exactly 20 bytes, the space before the line break included,
            // because readers find an entry by its position. Offset 17 becomes 0000000017.
            table += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
            if (table.size() > 64 * 1024) {
                write(table);
                table.clear();
            }
        }
        table += "trailer\n<< /Size " + count + " /Root " + QByteArray::number(root) + " 0 R /Info "
            + QByteArray::number(info) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        write(table);
        // QSaveFile writes to a temporary file and puts it in place here, so a failure before this
        // leaves an earlier file of that name as it was.
        if (!m_file.commit())
            fail();
    }
    void cancel() { m_file.cancelWriting(); }

private:
    [[noreturn]] void fail()
    {
        const QString reason = m_file.errorString();
        m_file.cancelWriting();
        throw Error(QStringLiteral("Não foi possível gravar o arquivo PDF \"%1\": %2").arg(m_file.fileName(), reason));
    }
    QSaveFile m_file;
    QList<qint64> m_offsets; // of objects 1..n
    qint64 m_size = 0;
};

} // namespace

// The text pages written straight as PDF, in the PDF's own Courier (the standard monospaced face,
// which every reader has): each text is one string placed and stretched to its grid position, so
// a page is a few kilobytes written in a blink. Each page is written to the file as soon as it is
// made, so the PDF of a million rows needs no more memory than that of a page. Pages with
// pictures, or a text that the standard encoding cannot carry, go through the painter instead.
bool TextReport::writeTextPdf(const QString& path) const
{
    if (needsPainter())
        return false;
    // The sheet in whole points, as PDF writers give A4 (595 x 842), and in millimetres from them.
    QSizeF paperPt = QSizeF(QPageSize(QPageSize::A4).sizePoints());
    if (m_setup.orientation == QPageLayout::Landscape)
        paperPt.transpose();
    const QSizeF paperMm(paperPt.width() * 25.4 / 72.0, paperPt.height() * 25.4 / 72.0);
    // The grid in points, as the painter's transform has it (y downwards from the sheet's top).
    const QTransform grid = gridToPaper(m_setup, paperMm, QRectF(QPointF(0, 0), paperPt));
    const FontTable& fonts = fontsFor(m_setup);
    const double colDots = kDotsPerInch / m_setup.defaultPitch;
    const double lineDots = kDotsPerInch / m_setup.linesPerInch;
    const double baseline = lineDots * 0.78;

    // 1 catalog, 2 pages, 3 and 4 the fonts, 5 the information, then per page its page and content.
    const int firstPage = 6;
    // With 3 pages this makes 11 objects: page 1 is 6 and 7, page 2 is 8 and 9, page 3 is 10 and
    // 11.
    PdfFile out(path, firstPage - 1 + 2 * pageCount());
    out.write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    out.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    out.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
    out.object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold /Encoding /WinAnsiEncoding >>");
    // The title in the same encoding; a letter it cannot carry becomes "?".
    QString titleText = m_withoutAccents ? plainLetters(m_setup.title) : m_setup.title;
    for (QChar& c : titleText) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u > 0xff)
            c = QLatin1Char('?');
    }
    QByteArray title;
    // The result can be ignored: the loop above has replaced what pdfString() would refuse.
    pdfString(titleText, title);
    out.object(5, "<< /Title " + title + " /Creator (Lumaro) /Producer (Lumaro) >>");

    // The numbers of a text's place and size, written as each first comes: a text's size and
    // stretch follow from its style, its height on the sheet from its line and (the grid being
    // only scaled and moved) its place across from where it starts.
    const bool straight = grid.type() <= QTransform::TxScale;
    QHash<int, QByteArray> sizeOfStyle; // "/F1 1 Tf <across> 0 0 <em> "
    // The key is a computed double and matches when runs start at exactly the same place; a miss
    // costs one more conversion and nothing else.
    QHash<double, QByteArray> across; // grid column -> "<x> "
    QList<QByteArray> down(m_setup.linesPerPage + 1); // line -> "<y> Tm "
    const auto placeOf = [&](const TextRun& run) {
        const QPointF at = grid.map(QPointF(runStart(run) * colDots, (run.line - 1) * lineDots + baseline));
        // PDF counts y upwards from the bottom of the sheet, the grid downwards from its top,
        // hence the subtraction.
        return pdfNumber(at.x()) + ' ' + pdfNumber(paperPt.height() - at.y()) + " Tm ";
    };

    QByteArray content;
    content.reserve(64 * 1024);
    for (int page = 1; page <= pageCount(); ++page) {
        content.truncate(0); // keeps its room for the next page
        content += "BT\n";
        // Colour does not carry over from one PDF page to the next, so the stream and this
        // variable both start at black. After that a colour is written just when it changes.
        QColor colour(Qt::black);
        content += "0 g\n";
        const QList<TextRun> list = runs(page);
        for (const TextRun& run : list) {
            if (run.text.isEmpty())
                continue;
            const StyleFont& sf = fonts.get(run.style, m_setup.defaultPitch);
            const QColor wanted = run.style.colour.isValid() ? run.style.colour : QColor(Qt::black);
            if (wanted != colour) {
                colour = wanted;
                content += pdfNumber(colour.redF()) + ' ' + pdfNumber(colour.greenF()) + ' ' + pdfNumber(colour.blueF())
                    + " rg\n";
            }
            const int styleKey = int(run.style.pitch) * 2 + (run.style.bold ? 1 : 0);
            auto size = sizeOfStyle.constFind(styleKey);
            if (size == sizeOfStyle.constEnd()) {
                // The letters' size in points and their sideways stretch, as the painter draws them.
                const double em = sf.font.pixelSize() * grid.m22();
                // Courier advances 0.6 of its size: the width that makes one letter one pitch step.
                const double charCols = double(m_setup.defaultPitch) / pitchCpi(run.style.pitch, m_setup.defaultPitch);
                // For pitch 12 on a 12-pitch grid this is 100 * 0.06 / 0.6 = 10, and a letter then
                // advances 0.6 * 10 = 6 points, one twelfth of an inch.
                const double stretch = charCols * colDots * grid.m11() / 0.6;
                size = sizeOfStyle.insert(styleKey,
                    QByteArray(run.style.bold ? "/F2 1 Tf " : "/F1 1 Tf ") + pdfNumber(stretch) + " 0 0 "
                        + pdfNumber(em) + ' ');
            }
            content += *size;
            if (straight) {
                const double start = runStart(run);
                auto x = across.constFind(start);
                if (x == across.constEnd())
                    x = across.insert(start, pdfNumber(grid.map(QPointF(start * colDots, 0)).x()) + ' ');
                QByteArray& y = down[run.line];
                if (y.isEmpty())
                    y = pdfNumber(paperPt.height() - grid.map(QPointF(0, (run.line - 1) * lineDots + baseline)).y())
                        + " Tm ";
                content += *x;
                content += y;
            } else {
                content += placeOf(run);
            }
            if (!pdfString(run.text, content)) {
                // needsPainter() said every letter fits: never here, but never a broken file either.
                out.cancel();
                return false;
            }
            content += " Tj\n";
        }
        content += "ET\n";
        const int self = firstPage + (page - 1) * 2;
        // The page names its content object before that one is written, which the cross-reference
        // table allows. Its size is inherited from the MediaBox of object 2.
        out.object(self,
            "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents "
                + QByteArray::number(self + 1) + " 0 R >>");
        // zlib's stream without Qt's four-byte length in front.
        const QByteArray packed = qCompress(content, 6).mid(4);
        out.object(self + 1,
            "<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed
                + "\nendstream");
    }
    QByteArray kids;
    kids.reserve(pageCount() * 10);
    for (int page = 0; page < pageCount(); ++page)
        kids += QByteArray::number(firstPage + page * 2) + " 0 R ";
    // Written last, though the pages already refer to it as their parent.
    out.object(2,
        "<< /Type /Pages /Count " + QByteArray::number(pageCount()) + " /Kids [" + kids + "] /MediaBox [0 0 "
            + pdfNumber(paperPt.width()) + ' ' + pdfNumber(paperPt.height()) + "] >>");
    out.finish(1, 5);
    return true;
}

void TextReport::exportPdf(const QString& path) const
{
    requireFinished();
    // False means that the report needs the painter and that no file was put in place; a failure
    // to write throws instead.
    if (writeTextPdf(path))
        return;
    {
        // Opened first to get the system's reason when the path cannot be written. The scope
        // closes the file before QPdfWriter opens the same path.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            throw Error(
                QStringLiteral("Não foi possível gravar o arquivo PDF \"%1\": %2").arg(path, probe.errorString()));
    }
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setTitle(m_setup.title);
    writer.setCreator(QStringLiteral("Lumaro"));
    // The device gets no margins of its own, because gridToPaper() applies the report's.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), m_setup.orientation, QMarginsF(0, 0, 0, 0)));
    render(writer);
}

} // namespace lumaro
