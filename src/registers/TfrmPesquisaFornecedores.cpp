#include "registers/TfrmPesquisaFornecedores.h"

#include "data/LikePattern.h"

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
    const QString pattern = LikePattern::containing(text);
    // Only what the grid shows and the choice delivers: a short text can match most of the table.
    return { QStringLiteral("select codfornec, fornecedor, fantasia from cadfornec\nwhere ( fornecedor like ? OR "
                            "fantasia like ?) order by fornecedor, fantasia, codfornec"),
        { pattern, pattern } };
}

void TfrmPesquisaFornecedores::deliver()
{
    const QString field = QStringLiteral("codfornec");
    m_caller.setFields({ { field, chosenValue(field) } });
    m_caller.lookUpField(field);
}

} // namespace lumaro
