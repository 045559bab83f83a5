/*
 * Copies the result of a caller's query into an xlsx file, row by row in the calling thread. One
 * column table drives both the headings and the cells, and events are processed between batches of
 * rows so the bar can repaint.
 */
#include "registers/SupplierSheetExport.h"

#include "core/Platform.h"
#include "core/Prompt.h"
#include "core/Settings.h"
#include "data/Connection.h"
#include "printing/Spreadsheet.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSqlQuery>

namespace lumaro {

namespace {

// The sheet's columns: heading, width and the supplier's column, in sheet order.
struct ExportColumn
{
    const char* heading;
    double width;
    const char* field;
};
// Each field must be a column of the caller's statement, since cells are looked up by name.
// Headings are read as Latin-1, so plain ASCII is expected here.
const ExportColumn kExportColumns[] = {
    { "CNPJ", 12, "cgc" },
    { "CPF", 12, "cpf" },
    { "CLIENTE", 42, "fornecedor" },
    { "FANTASIA", 42, "fantasia" },
    { "ENDERECO", 42, "endereco" },
    { "NUMERO", 12, "numero" },
    { "BAIRRO", 20, "bairro" },
    { "CIDADE", 12, "cidade" },
    { "UF", 12, "uf" },
    { "CEP", 12, "cep" },
    { "TEL1", 12, "tel1" },
    { "TEL2", 12, "tel2" },
    { "TEL3", 12, "tel3" },
};

} // namespace

void exportSupplierSheet(const QString& listSql, const QVariantList& listParams, QProgressBar* progress)
{
    QString path = Prompt::saveFile(QStringLiteral("Exportar fornecedores"),
        QDir(Settings::workFolder()).filePath(QStringLiteral("fornecedores.xlsx")),
        QStringLiteral("Planilhas do Excel (*.xlsx)"));
    if (path.isEmpty())
        return;
    // "lista" becomes "lista.xlsx", while "LISTA.XLSX" stays as typed.
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");

    QList<SheetColumn> columns;
    for (const ExportColumn& column : kExportColumns)
        columns.append({ QString::fromLatin1(column.heading), column.width });
    XlsxSheet sheet(path, columns);

    // The list's own statement, read again: the sheet holds the suppliers as they are now.
    QSqlQuery rows = Connection::main().run(listSql, listParams);
    // QSqlQuery::size() is -1 when the driver cannot tell the size. The maximum is at least 1
    // because a range of 0 to 0 turns the bar into a busy indicator.
    const int total = rows.size() > 0 ? rows.size() : 0;
    progress->setRange(0, qMax(total, 1));
    progress->setValue(0);
    progress->setVisible(true);
    // Hides the bar on every way out, exceptions included.
    const auto hide = qScopeGuard([progress] { progress->setVisible(false); });
    // User input is held back so that a second click on the export button cannot start another
    // export inside this one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (rows.next()) {
        QStringList cells;
        for (const ExportColumn& column : kExportColumns)
            cells << rows.value(QString::fromLatin1(column.field)).toString();
        sheet.addRow(cells);
        progress->setValue(sheet.rows());
        if (sheet.rows() % 200 == 0)
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    sheet.save();
    if (!lumaro::RunProgram(path))
        Prompt::information(
            QStringLiteral("Atenção"), QStringLiteral("Planilha gravada em %1.").arg(QDir::toNativeSeparators(path)));
}

} // namespace lumaro
