/*
 * Searches management accounts by description, starting with a search as soon as the dialog is
 * built. The typed text goes into a LIKE pattern bound to the statement, and the chosen account's
 * code is put into the caller's box before its look-up runs.
 */
#include "registers/TfrmProcContaG.h"

#include "data/LikePattern.h"

#include <QLineEdit>

namespace lumaro {

namespace {

QList<ColumnSpec> gridColumns()
{
    return {
        { QStringLiteral("Código"), QStringLiteral("codconta"), 0, Format::Integer },
        { QStringLiteral("Descrição"), QStringLiteral("descricao"), 260 },
        { QStringLiteral("Despesa"), QStringLiteral("despesa") },
        { QStringLiteral("Conta Contábil"), QStringLiteral("CodContaN4") },
    };
}

} // namespace

TfrmProcContaG::TfrmProcContaG(CodeBoxCaller& caller, QWidget* parent)
    : SearchDialog(QStringLiteral("Procura Conta Gerencial"), QStringLiteral("frmProcContaG"),
        QStringLiteral("Digite a Descrição da Conta Gerencial:"), gridColumns(), parent)
    , m_caller(caller)
{
    bindKeys();
    setClientSize(templateWidth, templateHeight);
    search();
}

void TfrmProcContaG::bindKeys()
{
    sendDownToGrid(searchBox());
    // Enter in the search box searches again; the template then moves to the next control.
    connect(searchBox(), &QLineEdit::returnPressed, this, &SearchDialog::search);
}

SearchDialog::Statement TfrmProcContaG::statement(const QString& text) const
{
    // The code as second sort key gives accounts with equal descriptions a fixed order. The
    // columns listed at the end repeat the "order by" and must change together with it.
    return { QStringLiteral("select * from cadcontagerencial  where descricao like ? order by descricao, codconta"),
        { LikePattern::containing(text) }, { QStringLiteral("descricao"), QStringLiteral("codconta") } };
}

void TfrmProcContaG::deliver()
{
    const QString box = QStringLiteral("codconta");
    m_caller.setCode(box, chosenValue(QStringLiteral("codconta")));
    m_caller.lookUpCode(box);
}

} // namespace lumaro
