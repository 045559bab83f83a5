#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace lumaro {

struct SheetColumn
{
    QString heading;
    double width = 10; // in Excel character units (the width Excel shows for the column)
};

// An .xlsx workbook with one sheet ("Planilha1"): a header row styled as the office's exports
// (Verdana 10, bold italic, yellow letters on a black background), then rows of cells always
// stored as text, so "01234" or "12.ABC.345/01DE-35" come back as typed. The columns are text
// formatted ("@") too, so what a user types into them later stays text.
//
// Nothing is written until save(); a sheet destroyed without save() leaves no file.
class XlsxSheet
{
public:
    // Throws Error when the file's folder does not exist.
    XlsxSheet(const QString& path, const QList<SheetColumn>& columns);
    ~XlsxSheet();
    XlsxSheet(const XlsxSheet&) = delete;
    XlsxSheet& operator=(const XlsxSheet&) = delete;

    // The next row (the second of the sheet, then on), one text cell per entry. Throws Error
    // past Excel's last row or for a text longer than a cell holds (32,767 characters); the
    // row may then be half written, so the sheet is to be dropped unsaved.
    void addRow(const QStringList& cells);
    // Rows added, the header not counted.
    int rows() const { return m_rows; }

    // Writes the file (replacing one of the same name). Throws Error naming the file when it
    // cannot be written. The sheet takes no rows after this.
    void save();

    QString path() const { return m_path; }

private:
    [[noreturn]] void fail(const QString& reason) const;
    void check(int error) const;

    QString m_path;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_text = nullptr;
    int m_rows = 0;
};

} // namespace lumaro
