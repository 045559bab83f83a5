/*
 * Sets up a supplier search dialog on SearchDialog, which gets the titles and grid columns through
 * its constructor. The typed text is turned into a statement by a shared helper, and the chosen
 * row's code is handed back through the caller.
 */
#include "registers/TfrmPesquisaFornecedores.h"

#include "data/Connection.h"

#include <QLineEdit>

namespace lumaro {

namespace {

QList<ColumnSpec> gridColumns()
{
    return {
        { QStringLiteral("CÓDIGO"), QStringLiteral("codfornec"), 70, Format::Integer },
        { QStringLiteral("FORNECEDOR"), QStringLiteral("fornecedor"), 300 },
        { QStringLiteral("FANTASIA"), QStringLiteral("fantasia"), 300 },
    };
}

} // namespace

TfrmPesquisaFornecedores::TfrmPesquisaFornecedores(RecordCaller& caller, QWidget* parent)
    : SearchDialog(QStringLiteral("Pesquisa de Fornecedor"), QStringLiteral("frmPesquisaFornecedores"),
        QStringLiteral("Digite o nome do fornecedor:"), gridColumns(), parent)
    , m_caller(caller)
{
    sendDownToGrid(searchBox());
    setClientSize(705, 530);
}

SearchDialog::Statement TfrmPesquisaFornecedores::statement(const QString& text) const
{
    // Only what the grid shows and the choice delivers: a short text can match most of the table.
    return search::suppliersNamed(Connection::main(), text);
}

void TfrmPesquisaFornecedores::deliver()
{
    const QString field = QStringLiteral("codfornec");
    // The look-up receives the field name and not the code, so the field has to be filled before
    // it runs.
    m_caller.setFields({ { field, chosenValue(field) } });
    m_caller.lookUpField(field);
}

} // namespace lumaro
