/*
 * Searches municipalities by the start of their name and copies the chosen row into the supplier
 * being edited. A first search runs while the dialog is built, and the choice is delivered as one
 * set of fields.
 */
#include "registers/TfrmProcMunicipiosFornec.h"

#include "core/TextUtils.h"
#include "data/LikePattern.h"

#include <QPushButton>

namespace lumaro {

namespace {

QList<ColumnSpec> gridColumns()
{
    return {
        { QStringLiteral("Código"), QStringLiteral("id"), 0, Format::Integer },
        { QStringLiteral("Cód. UF"), QStringLiteral("iduf"), 0, Format::Integer },
        { QStringLiteral("Município"), QStringLiteral("nome"), 300 },
        { QStringLiteral("UF"), QStringLiteral("uf"), 33 },
    };
}

} // namespace

TfrmProcMunicipiosFornec::TfrmProcMunicipiosFornec(RecordCaller& caller, QWidget* parent)
    : SearchDialog(QStringLiteral("Município"), QStringLiteral("frmProcMunicipiosFornec"),
        QStringLiteral("Digite o nome do Município do Fornecedor:"), gridColumns(), parent)
    , m_caller(caller)
{
    closeButton()->setText(QStringLiteral("Sair"));
    closeButton()->setToolTip(QString());
    closeButton()->setFlat(true);
    setClientSize(templateWidth, templateHeight);
    search();
}

SearchDialog::Statement TfrmProcMunicipiosFornec::statement(const QString& text) const
{
    // deliver() also reads codpais and pais, which are not grid columns, so a narrower select must
    // keep them. The id settles the order of municipalities that share a name.
    return { QStringLiteral("select * from u_nfe_municipios where nome like ? order by nome, id"),
        { LikePattern::beginningWith(text) }, { QStringLiteral("nome"), QStringLiteral("id") } };
}

void TfrmProcMunicipiosFornec::deliver()
{
    // The names differ between the two sides: the row's nome goes to cidade and its id to
    // codmunicipio.
    m_caller.setFields({
        { QStringLiteral("cidade"), CleanText(chosenValue(QStringLiteral("nome"))).toUpper() },
        { QStringLiteral("codpais"), chosenValue(QStringLiteral("codpais")) },
        { QStringLiteral("uf"), chosenValue(QStringLiteral("uf")) },
        { QStringLiteral("pais"), chosenValue(QStringLiteral("pais")) },
        { QStringLiteral("codmunicipio"), chosenValue(QStringLiteral("id")) },
    });
}

} // namespace lumaro
