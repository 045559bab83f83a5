/*
 * Edits management accounts on top of RegisterForm, which gets the table, key, list columns and
 * delete question through setUpRegister. The constructor creates the group dataset, builds the
 * detail fields and loads the group names before that call, since the list's "Grupo" column and
 * the label beside the group code both go through groupName. Names come from a hash filled once at
 * opening, while checkRecord asks the database itself whether the group exists. applyModeRule
 * refreshes the group label from the current record.
 */
#include "registers/TfrmCadastroContaGerencial.h"

#include "data/Dataset.h"
#include "registers/RegisterWidgets.h"
#include "widgets/Captions.h"
#include "widgets/FieldBinder.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace lumaro {

TfrmCadastroContaGerencial::TfrmCadastroContaGerencial(QWidget* parent)
    : RegisterForm(QStringLiteral("Cadastro de Conta Gerencial"), QStringLiteral("frmCadastroContaGerencial"), parent)
{
    m_groups = new Dataset(Connection::main(), this);
    m_groups->setObjectName(QStringLiteral("qryGrupo"));
    buildDetails();
    loadGroups();
    // Computes the "Grupo" column for a row from its codgrupoconta. It reads the hash filled by
    // loadGroups, so painting the list costs no query per row.
    auto nomeGrupo = [this](const Dataset& ds, int row) {
        return QVariant(groupName(ds.value(row, QStringLiteral("codgrupoconta"))));
    };
    // The values are matched by position, so their order must follow the members of the register's
    // description.
    setUpRegister({
        QStringLiteral("select * from cadcontagerencial"),
        QStringLiteral("cadcontagerencial"),
        QStringLiteral("codconta"),
        QStringLiteral("Busca de Conta Gerêncial"),
        QStringLiteral("descricao"),
        { { QStringLiteral("Código"), QStringLiteral("codconta"), 60, Format::Integer },
            { QStringLiteral("Cód. Grupo Conta"), QStringLiteral("codgrupoconta"), 115, Format::Integer },
            { QStringLiteral("Grupo"), QStringLiteral("NomeGrupo"), 170, Format::Text, {}, nomeGrupo },
            { QStringLiteral("Descrição"), QStringLiteral("descricao"), 300 } },
        QStringLiteral("Excluir Registro?"),
        QStringLiteral("Cadastro de Conta Gerencial"),
        true,
    });
    resize(720, 420);
}

void TfrmCadastroContaGerencial::buildDetails()
{
    QWidget* tab = detailsTab();
    auto* grid = new QGridLayout(tab);
    grid->setColumnStretch(3, 1);
    // Row 3 lies below the three rows in use and takes the spare height, which keeps the fields
    // together at the top.
    grid->setRowStretch(3, 1);

    m_codigo = keyLabel(tab, QStringLiteral("lblCodConta"));
    grid->addWidget(captionFor(QStringLiteral("Código"), m_codigo, tab), 0, 0);
    grid->addWidget(m_codigo, 0, 1);
    binder()->bind(m_codigo, QStringLiteral("codconta"));

    // yesNoGroup fills m_despesa and m_fixa through the pointers, so both calls must precede the
    // bind calls that use them.
    auto* despesa = yesNoGroup(tab, QStringLiteral("Despesa"), QStringLiteral("rgDespesa"), &m_despesa);
    auto* fixa = yesNoGroup(tab, QStringLiteral("Fixa"), QStringLiteral("rgFixa"), &m_fixa);
    auto* flags = new QHBoxLayout;
    flags->addWidget(despesa);
    flags->addWidget(fixa);
    flags->addStretch(1);
    grid->addLayout(flags, 0, 2, 1, 2);
    binder()->bind(m_despesa, QStringLiteral("despesa"), { QStringLiteral("S"), QStringLiteral("N") });
    binder()->bind(m_fixa, QStringLiteral("Fixa"), { QStringLiteral("S"), QStringLiteral("N") });

    m_codGrupo = new QLineEdit(tab);
    m_codGrupo->setObjectName(QStringLiteral("edtCodGrupoConta"));
    m_codGrupo->setFixedWidth(87);
    m_nomeGrupo = keyLabel(tab, QStringLiteral("lblNomeGrupo"));
    grid->addWidget(captionFor(QStringLiteral("Cód. Grupo Conta"), m_codGrupo, tab), 1, 0);
    grid->addWidget(m_codGrupo, 1, 1);
    grid->addWidget(m_nomeGrupo, 1, 2, 1, 2);
    binder()->bind(m_codGrupo, QStringLiteral("codgrupoconta"), LetterCase::Normal, 0, Format::Integer);

    m_descricao = new QLineEdit(tab);
    m_descricao->setObjectName(QStringLiteral("edtDescricao"));
    m_descricao->setMinimumWidth(300);
    grid->addWidget(captionFor(QStringLiteral("Descrição"), m_descricao, tab), 2, 0);
    grid->addWidget(m_descricao, 2, 1, 1, 3);
    binder()->bind(m_descricao, QStringLiteral("descricao"), LetterCase::Upper, 50);

    // Focus order on the detail tab.
    const QList<QAbstractButton*> fixaButtons = m_fixa->buttons();
    // The focus goes to "Fixa" before "Despesa", the reverse of their places on screen.
    const QList<QAbstractButton*> despesaButtons = m_despesa->buttons();
    setTabOrder(m_codGrupo, m_descricao);
    setTabOrder(m_descricao, fixaButtons.first());
    setTabOrder(fixaButtons.first(), despesaButtons.first());
}

void TfrmCadastroContaGerencial::loadGroups()
{
    // Codes become qint64 keys, and the first row wins if two share a code. The hash is a
    // snapshot: a group added to the table later has no name here until the form is created again.
    m_groups->open(QStringLiteral("select * from cadgrupoconta"));
    for (int row = 0; row < m_groups->recordCount(); ++row) {
        const QVariant code = m_groups->value(row, QStringLiteral("CodGrupoConta"));
        if (!m_groupNames.contains(code.toLongLong()))
            m_groupNames.insert(code.toLongLong(), m_groups->value(row, QStringLiteral("Descricao")).toString());
    }
}

QString TfrmCadastroContaGerencial::groupName(const QVariant& groupCode) const
{
    // A null code would convert to 0 and could match a group numbered 0, so it is answered first.
    // A code without an entry also gives an empty text.
    if (groupCode.isNull() || !groupCode.isValid())
        return {};
    return m_groupNames.value(groupCode.toLongLong());
}

void TfrmCadastroContaGerencial::checkRecord()
{
    requireFilled(*list(), QStringLiteral("codgrupoconta"), m_codGrupo);
    const QVariant group = list()->value(QStringLiteral("codgrupoconta"));
    // The table is asked instead of m_groupNames, so a group added or deleted since opening is
    // judged as it stands now. A count of 0 refuses the record.
    const bool exists = Connection::main()
                            .scalar(QStringLiteral("select count(*) from cadgrupoconta where CodGrupoConta = ?"),
                                { group })
                            .toLongLong()
        > 0;
    if (!exists) {
        // The focus moves before the throw, because nothing after the throw runs.
        m_codGrupo->setFocus(Qt::OtherFocusReason);
        throw Error(QStringLiteral("O grupo de conta %1 (campo \"Cód. Grupo Conta\") não está cadastrado.")
                        .arg(group.toLongLong()));
    }
}

void TfrmCadastroContaGerencial::applyModeRule()
{
    // The label is bound to no field, so it is derived again here from the record's group code.
    // The pointer test covers a call made before buildDetails has created the label, and a closed
    // list gives an empty text.
    RegisterForm::applyModeRule();
    if (m_nomeGrupo)
        m_nomeGrupo->setText(list()->isOpen() ? groupName(list()->value(QStringLiteral("codgrupoconta"))) : QString());
}

} // namespace lumaro
