#include "printing/TextReport.h"

#include "data/Errors.h"
#include "printing/PageStore.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

namespace {

// Drawing happens in "dots" of 1/1200 inch inside the grid: fine enough for integer font
// pixel sizes, independent of the device.
constexpr double kDotsPerInch = 1200.0;
const QString kPageToken = QStringLiteral("&page&");
const QString kFileFormat = QStringLiteral("lumaro-text-report");

bool validPitch(Pitch pitch)
{
    switch (pitch) {
    case Pitch::Default:
    case Pitch::Expanded:
    case Pitch::Cpi10:
    case Pitch::Cpi12:
    case Pitch::Cpi17:
    case Pitch::Cpi20:
        return true;
    }
    return false;
}

QString visibleText(const QString& text)
{
    QString t = text;
    for (QChar& c : t) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return t;
}

// Whether the PDF's standard single-byte encoding (WinAnsi: ASCII, and Latin-1 from 0xA0 up)
// carries every letter of a text.
bool fitsPdfEncoding(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u > 0xff)
            return false;
    }
    return true;
}

// A page's texts as the store keeps them, run after run: line and column (16 bits each), one byte
// of alignment, bold, colour and letter width, one byte of pitch, the colour when there is one
// (four 16-bit channels), the text's length (7 bits a byte) and its letters, one byte each when
// they are all Latin-1 (nearly always), else two.
enum RunFlags : quint8 { kAlignMask = 0x03, kBold = 0x04, kColour = 0x08, kWide = 0x10 };

void putU16(QByteArray& out, quint32 v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

void encodeRuns(const QList<TextRun>& runs, QByteArray& out)
{
    out.reserve(runs.size() * 24);
    for (const TextRun& run : runs) {
        putU16(out, quint32(run.line));
        putU16(out, quint32(run.column));
        bool latin1 = true;
        for (const QChar c : run.text) {
            if (c.unicode() > 0xff) {
                latin1 = false;
                break;
            }
        }
        quint8 flags = quint8(int(run.align)) & kAlignMask;
        if (run.style.bold)
            flags |= kBold;
        if (run.style.colour.isValid())
            flags |= kColour;
        if (!latin1)
            flags |= kWide;
        out += char(flags);
        out += char(quint8(int(run.style.pitch)));
        if (run.style.colour.isValid()) {
            const QRgba64 c = run.style.colour.rgba64();
            for (quint16 channel : { c.red(), c.green(), c.blue(), c.alpha() })
                putU16(out, channel);
        }
        quint32 n = quint32(run.text.size());
        do {
            out += char((n & 0x7f) | (n > 0x7f ? 0x80 : 0));
            n >>= 7;
        } while (n);
        if (latin1) {
            const qsizetype at = out.size();
            out.resize(at + run.text.size());
            char* p = out.data() + at;
            for (const QChar c : run.text)
                *p++ = char(c.unicode());
        } else {
            for (const QChar c : run.text)
                putU16(out, c.unicode());
        }
    }
}

QList<TextRun> decodeRuns(const QByteArray& bytes)
{
    QList<TextRun> runs;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const uchar* end = p + bytes.size();
    const auto u16 = [&p] {
        const quint16 v = quint16(p[0] | (p[1] << 8));
        p += 2;
        return v;
    };
    const auto broken = [] { return Error(QStringLiteral("As páginas guardadas do relatório estão danificadas.")); };
    while (p < end) {
        if (end - p < 6)
            throw broken();
        TextRun run;
        run.line = u16();
        run.column = u16();
        const quint8 flags = *p++;
        run.style.pitch = Pitch(*p++);
        run.align = TextRun::Align(flags & kAlignMask);
        run.style.bold = flags & kBold;
        if (flags & kColour) {
            if (end - p < 8)
                throw broken();
            const quint16 r = u16(), g = u16(), b = u16(), a = u16();
            run.style.colour = QColor::fromRgba64(r, g, b, a);
        }
        quint32 n = 0;
        for (int shift = 0;; shift += 7) {
            if (p >= end || shift > 28)
                throw broken();
            const uchar byte = *p++;
            n |= quint32(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                break;
        }
        const qint64 size = (flags & kWide) ? qint64(n) * 2 : qint64(n);
        if (end - p < size)
            throw broken();
        if (flags & kWide) {
            run.text.resize(n);
            for (quint32 i = 0; i < n; ++i)
                run.text[i] = QChar(u16());
        } else {
            run.text = QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(n));
            p += n;
        }
        runs.append(std::move(run));
    }
    return runs;
}

QString alignName(TextRun::Align a)
{
    switch (a) {
    case TextRun::Align::Left:
        return QStringLiteral("L");
    case TextRun::Align::Centre:
        return QStringLiteral("C");
    case TextRun::Align::Right:
        return QStringLiteral("R");
    }
    return QStringLiteral("L");
}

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
                const double em = std::min(emForPitch, lineDots * 1.12);
                f.setPixelSize(std::max(1, int(std::lround(em))));
                const double actual = QFontMetricsF(f).horizontalAdvance(QLatin1Char('M'));
                m_fonts[index(p, bold)] = StyleFont { f, actual > 0 ? advance / actual : 1.0 };
            }
        }
    }
    const StyleFont& get(TextStyle style, int defaultPitch) const
    {
        Pitch p = style.pitch;
        if (p == Pitch::Default) {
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
    if (setup.shrinkToFit && gridW > 0 && gridH > 0)
        scale = std::min({ 1.0, availW / gridW, availH / gridH });
    scale = std::max(scale, 0.01);
    QTransform t;
    t.translate(paper.left() + setup.marginLeft * unitsPerMm, paper.top() + setup.marginTop * unitsPerMm);
    t.scale(scale * unitsPerInch / kDotsPerInch, scale * unitsPerInch / kDotsPerInch);
    return t;
}

} // namespace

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
    QByteArray bytes;
    encodeRuns(m_current, bytes);
    m_store->append(bytes);
    m_current.clear();
}

void TextReport::newPage()
{
    requireOpen();
    storeCurrentPage();
    ++m_pageCount;
    if (m_pageDone)
        m_pageDone(m_pageCount - 1);
    if (m_newPage)
        m_newPage(*this, m_pageCount);
}

void TextReport::close()
{
    requireOpen();
    storeCurrentPage();
    m_finishOnRead = true;
    m_plainOutput = m_withoutAccents;
    m_cachedPage = 0;
    m_state = State::Closed;
    if (m_pageDone)
        m_pageDone(m_pageCount);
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
    if (m_state == State::Open && page == m_pageCount)
        return m_current;
    if (page != m_cachedPage) {
        QList<TextRun> list = decodeRuns(m_store->read(page - 1));
        if (m_finishOnRead) {
            const QString total = QString::number(m_pageCount);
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
    return run.text.size() * m_setup.defaultPitch / pitchCpi(run.style.pitch, m_setup.defaultPitch);
}

double TextReport::runStart(const TextRun& run) const
{
    const double width = runWidth(run);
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
    const double baseline = lineDots * 0.78;

    painter.save();
    painter.setTransform(gridToPaper(m_setup, paperMm, paper), true);
    for (const ReportImage& picture : images(page)) {
        const QRectF box((picture.column - 1) * colDots, (picture.line - 1) * lineDots, picture.columns * colDots,
            picture.lines * lineDots);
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
    QByteArray n = QByteArray::number(value, 'f', 3);
    while (n.contains('.') && (n.endsWith('0') || n.endsWith('.')))
        n.chop(1);
    return n == "-0" ? QByteArray("0") : n;
}

} // namespace

bool TextReport::needsPainter() const
{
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
            const qint64 xref = m_size;
            const QByteArray count = QByteArray::number(m_offsets.size() + 1);
            QByteArray table = "xref\n0 " + count + "\n0000000000 65535 f \n";
            for (qint64 offset : std::as_const(m_offsets)) {
                table += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
                if (table.size() > 64 * 1024) {
                    write(table);
                    table.clear();
                }
            }
            table += "trailer\n<< /Size " + count + " /Root " + QByteArray::number(root) + " 0 R /Info "
                + QByteArray::number(info) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
            write(table);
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
    pdfString(titleText, title);
    out.object(5, "<< /Title " + title + " /Creator (Lumaro) /Producer (Lumaro) >>");

    // The numbers of a text's place and size, written as each first comes: a text's size and
    // stretch follow from its style, its height on the sheet from its line and (the grid being
    // only scaled and moved) its place across from where it starts.
    const bool straight = grid.type() <= QTransform::TxScale;
    QHash<int, QByteArray> sizeOfStyle; // "/F1 1 Tf <across> 0 0 <em> "
    QHash<double, QByteArray> across; // grid column -> "<x> "
    QList<QByteArray> down(m_setup.linesPerPage + 1); // line -> "<y> Tm "
    const auto placeOf = [&](const TextRun& run) {
        const QPointF at = grid.map(QPointF(runStart(run) * colDots, (run.line - 1) * lineDots + baseline));
        return pdfNumber(at.x()) + ' ' + pdfNumber(paperPt.height() - at.y()) + " Tm ";
    };

    QByteArray content;
    content.reserve(64 * 1024);
    for (int page = 1; page <= pageCount(); ++page) {
        content.truncate(0); // keeps its room for the next page
        content += "BT\n";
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
                const double charCols
                    = double(m_setup.defaultPitch) / pitchCpi(run.style.pitch, m_setup.defaultPitch);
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
    out.object(2, "<< /Type /Pages /Count " + QByteArray::number(pageCount()) + " /Kids [" + kids + "] /MediaBox [0 0 "
        + pdfNumber(paperPt.width()) + ' ' + pdfNumber(paperPt.height()) + "] >>");
    out.finish(1, 5);
    return true;
}

void TextReport::exportPdf(const QString& path) const
{
    requireFinished();
    if (writeTextPdf(path))
        return;
    {
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            throw Error(
                QStringLiteral("Não foi possível gravar o arquivo PDF \"%1\": %2").arg(path, probe.errorString()));
    }
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setTitle(m_setup.title);
    writer.setCreator(QStringLiteral("Lumaro"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), m_setup.orientation, QMarginsF(0, 0, 0, 0)));
    render(writer);
}

void TextReport::save(const QString& path) const
{
    requireFinished();
    QJsonObject setup {
        { QStringLiteral("title"), m_setup.title },
        { QStringLiteral("linesPerPage"), m_setup.linesPerPage },
        { QStringLiteral("columns"), m_setup.columns },
        { QStringLiteral("linesPerInch"), m_setup.linesPerInch },
        { QStringLiteral("defaultPitch"), m_setup.defaultPitch },
        { QStringLiteral("margins"),
            QJsonArray { m_setup.marginLeft, m_setup.marginRight, m_setup.marginTop, m_setup.marginBottom } },
        { QStringLiteral("landscape"), m_setup.orientation == QPageLayout::Landscape },
        { QStringLiteral("shrinkToFit"), m_setup.shrinkToFit },
    };
    QSaveFile file(path);
    const auto fail = [&] {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Error(QStringLiteral("Não foi possível gravar o relatório \"%1\": %2").arg(path, reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw fail();
    const auto write = [&](const QByteArray& bytes) {
        if (file.write(bytes) != bytes.size())
            throw fail();
    };
    // One compact JSON object, its keys in the order QJsonObject writes them; the pages are
    // written one by one as they are read from the store.
    write("{\"format\":" + QJsonDocument(QJsonArray { kFileFormat }).toJson(QJsonDocument::Compact).mid(1).chopped(1)
        + ",\"pages\":[");
    for (int p = 1; p <= pageCount(); ++p) {
        QJsonArray runs;
        const QList<TextRun> list = this->runs(p);
        for (const TextRun& r : list) {
            QJsonObject run { { QStringLiteral("l"), r.line }, { QStringLiteral("c"), r.column },
                { QStringLiteral("a"), alignName(r.align) }, { QStringLiteral("p"), int(r.style.pitch) },
                { QStringLiteral("b"), r.style.bold }, { QStringLiteral("t"), r.text } };
            if (r.style.colour.isValid())
                run.insert(QStringLiteral("k"), r.style.colour.name());
            runs.append(run);
        }
        write((p > 1 ? QByteArray(",") : QByteArray()) + QJsonDocument(runs).toJson(QJsonDocument::Compact));
    }
    write("]");
    if (!m_images.isEmpty()) {
        QJsonArray pictures; // per page, the pictures as PNG
        for (int p = 1; p <= pageCount(); ++p) {
            QJsonArray onPage;
            for (const ReportImage& g : images(p)) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                g.image.save(&buffer, "PNG");
                onPage.append(QJsonObject { { QStringLiteral("l"), g.line }, { QStringLiteral("c"), g.column },
                    { QStringLiteral("h"), g.lines }, { QStringLiteral("w"), g.columns },
                    { QStringLiteral("png"), QString::fromLatin1(png.toBase64()) } });
            }
            pictures.append(onPage);
        }
        write(",\"pictures\":" + QJsonDocument(pictures).toJson(QJsonDocument::Compact));
    }
    write(",\"setup\":" + QJsonDocument(setup).toJson(QJsonDocument::Compact) + ",\"version\":1}");
    if (!file.commit())
        throw fail();
}

namespace {

    // Reads a saved report's JSON from a file a piece at a time: the top object's members whole,
    // except the pages, which are handed over one by one, so a report of any length loads in the
    // memory of one page. Any fault of the text throws `invalid`.
    class ReportFileReader
    {
    public:
        ReportFileReader(QIODevice& device, std::function<Error()> invalid)
            : m_device(device)
            , m_invalid(std::move(invalid))
        {
        }

        // Calls `member` with each member's name and its value's JSON text, and `page` with the
        // JSON text of each element of "pages".
        void read(const std::function<void(const QString& name, const QByteArray& value)>& member,
            const std::function<void(const QByteArray& page)>& page)
        {
            expect('{');
            if (peekSkippingSpace() == '}') {
                get();
            } else {
                for (;;) {
                    const QString name = parseString(rawValue());
                    expect(':');
                    if (name == QLatin1String("pages") && peekSkippingSpace() == '[') {
                        if (m_sawPages)
                            throw m_invalid();
                        m_sawPages = true;
                        get();
                        if (peekSkippingSpace() == ']') {
                            get();
                        } else {
                            for (;;) {
                                page(rawValue());
                                const char c = nextNonSpace();
                                if (c == ']')
                                    break;
                                if (c != ',')
                                    throw m_invalid();
                            }
                        }
                    } else {
                        member(name, rawValue());
                    }
                    const char c = nextNonSpace();
                    if (c == '}')
                        break;
                    if (c != ',')
                        throw m_invalid();
                }
            }
            if (peekSkippingSpace() != 0) // only blanks may follow
                throw m_invalid();
        }

    private:
        // 0 at the end of the file.
        char peek()
        {
            if (m_at >= m_buffer.size()) {
                m_buffer = m_device.read(64 * 1024);
                m_at = 0;
                if (m_buffer.isEmpty())
                    return 0;
            }
            return m_buffer.at(m_at);
        }
        char get()
        {
            const char c = peek();
            if (c == 0)
                throw m_invalid();
            ++m_at;
            return c;
        }
        char peekSkippingSpace()
        {
            for (;;) {
                const char c = peek();
                if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                    return c;
                ++m_at;
            }
        }
        char nextNonSpace()
        {
            peekSkippingSpace();
            return get();
        }
        void expect(char wanted)
        {
            if (nextNonSpace() != wanted)
                throw m_invalid();
        }
        // One value as it is written: a string, an object or an array whole, or a word or number.
        QByteArray rawValue()
        {
            QByteArray out;
            const char first = peekSkippingSpace();
            if (first == 0)
                throw m_invalid();
            int depth = 0;
            bool inString = false;
            for (;;) {
                const char c = peek();
                if (c == 0)
                    throw m_invalid();
                if (inString) {
                    ++m_at;
                    out += c;
                    if (c == '\\') {
                        out += get();
                    } else if (c == '"') {
                        inString = false;
                        if (depth == 0)
                            return out;
                    }
                    continue;
                }
                if (depth == 0 && !out.isEmpty() && first != '"' && first != '{' && first != '[') {
                    // a word or a number ends where a separator begins
                    if (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\n' || c == '\r' || c == '\t')
                        return out;
                }
                ++m_at;
                out += c;
                if (c == '"') {
                    inString = true;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    if (--depth < 0)
                        throw m_invalid();
                    if (depth == 0)
                        return out;
                }
                if (out.size() > 256 * 1024 * 1024) // no member of a report is that long
                    throw m_invalid();
            }
        }
        QString parseString(const QByteArray& raw)
        {
            const QJsonValue v = parseValue(raw);
            if (!v.isString())
                throw m_invalid();
            return v.toString();
        }

    public:
        // A value's JSON text read as a value (any kind).
        QJsonValue parseValue(const QByteArray& raw) const
        {
            QJsonParseError error {};
            const QJsonDocument doc = QJsonDocument::fromJson('[' + raw + ']', &error);
            if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
                throw m_invalid();
            return doc.array().first();
        }

    private:
        QIODevice& m_device;
        std::function<Error()> m_invalid;
        QByteArray m_buffer;
        qsizetype m_at = 0;
        bool m_sawPages = false;
    };

} // namespace

void TextReport::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Não foi possível abrir o relatório \"%1\": %2").arg(path, file.errorString()));
    const auto invalid
        = [&path] { return Error(QStringLiteral("O arquivo \"%1\" não é um relatório do Lumaro.").arg(path)); };

    // The pages go straight into a store of their own as they are read; the report changes only
    // once the whole file has been read and found sound.
    auto store = std::make_unique<PageStore>(
        m_pageMemoryLimit >= 0 ? m_pageMemoryLimit : PageStore::kDefaultMemoryLimit);
    QJsonObject root;
    int maxLine = 0;
    int maxColumn = 0;
    bool outsideEncoding = false;
    ReportFileReader reader(file, invalid);
    QByteArray encoded;
    reader.read([&](const QString& name, const QByteArray& value) { root.insert(name, reader.parseValue(value)); },
        [&](const QByteArray& raw) {
            QList<TextRun> page;
            for (const QJsonValue& v : reader.parseValue(raw).toArray()) {
                const QJsonObject o = v.toObject();
                TextRun r;
                r.line = o.value(QStringLiteral("l")).toInt();
                r.column = o.value(QStringLiteral("c")).toInt();
                const QString a = o.value(QStringLiteral("a")).toString();
                r.align = a == QLatin1String("R") ? TextRun::Align::Right
                    : a == QLatin1String("C")     ? TextRun::Align::Centre
                                                  : TextRun::Align::Left;
                r.style.pitch = Pitch(o.value(QStringLiteral("p")).toInt());
                r.style.bold = o.value(QStringLiteral("b")).toBool();
                if (const QString colour = o.value(QStringLiteral("k")).toString(); !colour.isEmpty())
                    r.style.colour = QColor::fromString(colour);
                r.text = visibleText(o.value(QStringLiteral("t")).toString());
                // Lines and columns are checked against the page set-up, which comes after the pages.
                if (r.line < 1 || r.column < 1 || !validPitch(r.style.pitch))
                    throw invalid();
                maxLine = std::max(maxLine, r.line);
                maxColumn = std::max(maxColumn, r.column);
                if (!outsideEncoding && !fitsPdfEncoding(r.text))
                    outsideEncoding = true;
                page.append(r);
            }
            encoded.truncate(0);
            encodeRuns(page, encoded);
            store->append(encoded);
        });
    if (root.value(QStringLiteral("format")).toString() != kFileFormat)
        throw invalid();

    const QJsonObject s = root.value(QStringLiteral("setup")).toObject();
    PageSetup setup = m_setup;
    setup.title = s.value(QStringLiteral("title")).toString();
    setup.linesPerPage = s.value(QStringLiteral("linesPerPage")).toInt();
    setup.columns = s.value(QStringLiteral("columns")).toInt();
    setup.linesPerInch = s.value(QStringLiteral("linesPerInch")).toInt();
    setup.defaultPitch = s.value(QStringLiteral("defaultPitch")).toInt();
    const QJsonArray margins = s.value(QStringLiteral("margins")).toArray();
    if (margins.size() == 4) {
        setup.marginLeft = margins[0].toDouble();
        setup.marginRight = margins[1].toDouble();
        setup.marginTop = margins[2].toDouble();
        setup.marginBottom = margins[3].toDouble();
    }
    setup.orientation = s.value(QStringLiteral("landscape")).toBool() ? QPageLayout::Landscape : QPageLayout::Portrait;
    setup.shrinkToFit = s.value(QStringLiteral("shrinkToFit")).toBool(true);
    if (setup.linesPerPage < 1 || setup.linesPerPage > 1000 || setup.columns < 1 || setup.columns > 1000
        || setup.linesPerInch < 1 || setup.defaultPitch < 1)
        throw invalid();

    const int pageCount = store->size();
    if (pageCount == 0 || maxLine > setup.linesPerPage || maxColumn > setup.columns)
        throw invalid();
    QList<QList<ReportImage>> images(pageCount);
    const QJsonArray pictures = root.value(QStringLiteral("pictures")).toArray();
    for (qsizetype p = 0; p < pictures.size() && p < pageCount; ++p) {
        for (const QJsonValue& v : pictures.at(p).toArray()) {
            const QJsonObject o = v.toObject();
            ReportImage g;
            g.line = o.value(QStringLiteral("l")).toInt();
            g.column = o.value(QStringLiteral("c")).toInt();
            g.lines = o.value(QStringLiteral("h")).toInt();
            g.columns = o.value(QStringLiteral("w")).toInt();
            if (g.line < 1 || g.lines < 1 || g.line + g.lines - 1 > setup.linesPerPage || g.column < 1
                || g.columns < 1 || g.column + g.columns - 1 > setup.columns
                || !g.image.loadFromData(QByteArray::fromBase64(o.value(QStringLiteral("png")).toString().toLatin1()),
                    "PNG"))
                throw invalid();
            images[p].append(g);
        }
    }
    m_setup = setup;
    clearPages();
    m_store = std::move(store);
    m_pageCount = pageCount;
    m_outsideEncoding = m_outsideEncodingPlain = outsideEncoding;
    for (qsizetype p = 0; p < images.size(); ++p) {
        if (!images.at(p).isEmpty())
            m_images.insert(int(p) + 1, images.at(p));
    }
    m_state = State::Closed;
}

} // namespace lumaro
