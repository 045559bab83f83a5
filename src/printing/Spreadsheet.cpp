/*
 * Writes an .xlsx file through libxlsxwriter. The constructor builds the workbook, its formats and
 * the header row, addRow() adds text cells below, and save() writes the file and ends the object's
 * use. Library error codes pass through check(), which turns them into an Error naming the file
 * and the reason in words. The workbook pointer doubles as the state: null means that nothing is
 * left to add to, save or free.
 */
#include "printing/Spreadsheet.h"

#include "data/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <xlsxwriter.h>

namespace lumaro {

namespace {

constexpr auto kTextFormat = "@";

bool folderExists(const QString& path)
{
    return QFileInfo(QFileInfo(path).absolutePath()).isDir();
}

// Why the file could not be created, as far as can be told afterwards.
QString creationFailure(const QString& path)
{
    if (!folderExists(path))
        return QStringLiteral("a pasta não existe");
    if (QFileInfo(path).isDir())
        return QStringLiteral("já existe uma pasta com esse nome");
    return QStringLiteral("o arquivo está aberto em outro programa ou a pasta não permite gravar");
}

} // namespace

XlsxSheet::XlsxSheet(const QString& path, const QList<SheetColumn>& columns)
    : m_path(path)
{
    // Found missing before any row is gathered, rather than at save().
    if (!folderExists(path))
        fail(QStringLiteral("a pasta não existe"));
    // Columns are numbered from 0 to LXW_COL_MAX - 1, so exactly LXW_COL_MAX of them still fit.
    if (columns.size() > LXW_COL_MAX)
        fail(QStringLiteral("o Excel não comporta mais de 16.384 colunas"));

    lxw_workbook_options options {};
    m_workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!m_workbook)
        check(LXW_ERROR_MEMORY_MALLOC_FAILED);
    m_sheet = workbook_add_worksheet(m_workbook, "Planilha1");
    m_text = workbook_add_format(m_workbook);
    lxw_format* header = workbook_add_format(m_workbook);
    // The destructor does not run when a constructor throws, so the workbook is freed by hand here
    // and in the catch block below.
    if (!m_sheet || !m_text || !header) {
        lxw_workbook_free(m_workbook);
        m_workbook = nullptr;
        check(LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    format_set_num_format(m_text, kTextFormat);
    format_set_num_format(header, kTextFormat);
    format_set_font_name(header, "Verdana");
    format_set_font_size(header, 10);
    format_set_bold(header);
    format_set_italic(header);
    format_set_font_color(header, LXW_COLOR_YELLOW);
    format_set_pattern(header, LXW_PATTERN_SOLID);
    format_set_bg_color(header, LXW_COLOR_BLACK); // plain 0x000000 would mean "no colour"

    try {
        for (int c = 0; c < columns.size(); ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            check(worksheet_set_column(m_sheet, col, col, columns[c].width, m_text));
            check(worksheet_write_string(m_sheet, 0, col, columns[c].heading.toUtf8().constData(), header));
        }
    } catch (...) {
        lxw_workbook_free(m_workbook);
        m_workbook = nullptr;
        throw;
    }
}

XlsxSheet::~XlsxSheet()
{
    // Frees without writing anything.
    if (m_workbook)
        lxw_workbook_free(m_workbook);
}

void XlsxSheet::addRow(const QStringList& cells)
{
    if (!m_workbook)
        throw std::logic_error("XlsxSheet::addRow after save");
    // Row 0 is the header, so data row n sits at index n. The last index is 1,048,575, which
    // leaves room for that many data rows.
    if (m_rows + 1 >= LXW_ROW_MAX)
        fail(QStringLiteral("o Excel não comporta mais de 1.048.576 linhas"));
    if (cells.size() > LXW_COL_MAX)
        fail(QStringLiteral("o Excel não comporta mais de 16.384 colunas"));
    const auto row = static_cast<lxw_row_t>(m_rows + 1);
    for (int c = 0; c < cells.size(); ++c)
        check(worksheet_write_string(m_sheet, row, static_cast<lxw_col_t>(c), cells[c].toUtf8().constData(), m_text));
    // Counted after the last cell is written, so rows() leaves out a row that failed halfway.
    ++m_rows;
}

void XlsxSheet::save()
{
    if (!m_workbook)
        throw std::logic_error("XlsxSheet::save called twice");
    // workbook_close frees the workbook whatever its outcome.
    const lxw_error error = workbook_close(m_workbook);
    // Cleared before anything can throw, or the destructor would free the workbook a second time.
    m_workbook = nullptr;
    m_sheet = nullptr;
    m_text = nullptr;
    // The library reports one code for several causes, so creationFailure() looks at the path to
    // tell them apart.
    if (error == LXW_ERROR_CREATING_XLSX_FILE)
        fail(creationFailure(m_path));
    check(error);
}

void XlsxSheet::fail(const QString& reason) const
{
    throw Error(
        QStringLiteral("Não foi possível gravar a planilha \"%1\": %2.").arg(QDir::toNativeSeparators(m_path), reason));
}

void XlsxSheet::check(int error) const
{
    // fail() does not return, so its cases need no break.
    switch (error) {
    case LXW_NO_ERROR:
        return;
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        fail(QStringLiteral("memória insuficiente"));
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        fail(QStringLiteral("não foi possível usar um arquivo temporário"));
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        fail(QStringLiteral("um texto passa de 32.767 caracteres, o máximo de uma célula do Excel"));
    default:
        fail(QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(error))));
    }
}

} // namespace lumaro
