/*
 * Lays out the supplier's main data on one grid and binds each box to a field of the record
 * through the FieldBinder. Local helpers create, name, bind and place the boxes, so the rest of
 * the constructor reads as a table of the form. Two lists grow along the way: one becomes the Tab
 * key order at the end, the other is what inputs() returns. The code label and the display-only
 * boxes go into neither list.
 */
#include "registers/SupplierDataTab.h"

#include "registers/RegisterWidgets.h"
#include "widgets/Captions.h"
#include "widgets/FieldBinder.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace lumaro {

SupplierDataTab::SupplierDataTab(FieldBinder* binder, QWidget* parent)
    : QWidget(parent)
    , m_binder(binder)
{
    setObjectName(QStringLiteral("tabDados"));
    QWidget* tab = this;
    auto* grid = new QGridLayout(tab);
    // Captions sit in the even columns and boxes in the odd ones, so only the four box columns
    // share the spare width.
    for (int column : { 1, 3, 5, 7 })
        grid->setColumnStretch(column, 1);
    // The box goes one column to the right of its caption, and span counts the box's columns only.
    // With column 0 and span 7 the box covers columns 1 to 7; "Endereço" with span 5 ends at
    // column 5, leaving 6 and 7 for "Número".
    auto place = [&](const QString& caption, QWidget* box, int row, int column, int span = 1) {
        grid->addWidget(captionFor(caption, box, tab), row, column, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(box, row, column + 1, 1, span);
    };
    QList<QWidget*> order;
    // Each call also appends the box to the tab order and to m_inputs, so the order of the calls
    // below is the order in which Tab visits the boxes. Moving a line changes keyboard navigation
    // even if its grid position stays the same.
    auto box = [&](const char* name, const char* field, int maxLength, LetterCase letterCase = LetterCase::Normal,
                   Format format = Format::Text) {
        auto* edit = new QLineEdit(tab);
        edit->setObjectName(QLatin1String(name));
        m_binder->bind(edit, QString::fromLatin1(field), letterCase, maxLength, format);
        order << edit;
        m_inputs << edit;
        return edit;
    };
    // Shown only: set by the municipality look-up, the municipality search or the CNPJ lookup.
    auto shown = [&](const char* name, const char* field) {
        // Left out of both lists on purpose: without a focus policy neither Tab nor a click enters
        // the box, and enabling the inputs does not touch it.
        auto* edit = new QLineEdit(tab);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        m_binder->bind(edit, QString::fromLatin1(field));
        return edit;
    };
    const LetterCase upper = LetterCase::Upper;

    QLabel* code = keyLabel(tab, QStringLiteral("lblCodFornec"));
    m_binder->bind(code, QStringLiteral("codfornec"));
    place(QStringLiteral("Código:"), code, 0, 0);
    m_cnpj = box("edtCnpj", "cgc", 18, upper);
    place(QStringLiteral("CNPJ:"), m_cnpj, 0, 2);
    place(QStringLiteral("Inscrição Estadual:"), box("edtIE", "ie", 20), 0, 4);
    m_cpf = box("edtCpf", "cpf", 14);
    place(QStringLiteral("CPF:"), m_cpf, 0, 6);
    holdWholeText(m_cnpj, widest::cnpj);
    holdWholeText(m_cpf, widest::cpf);
    place(QStringLiteral("Nome Fantasia:"), box("edtFantasia", "fantasia", 90, upper), 1, 0, 7);
    m_name = box("edtFornecedor", "fornecedor", 90, upper);
    place(QStringLiteral("Razão Social do Fornecedor:"), m_name, 2, 0, 7);
    place(QStringLiteral("Endereço:"), box("edtEndereco", "endereco", 100, upper), 3, 0, 5);
    place(QStringLiteral("Número:"), box("edtNumero", "numero", 60, upper), 3, 6);
    place(QStringLiteral("Bairro:"), box("edtBairro", "bairro", 60, upper), 4, 0);
    m_municipality = box("edtCodMunicipio", "codmunicipio", 7, upper, Format::Integer);
    place(QStringLiteral("Cód. Municipio:"), m_municipality, 4, 2);
    place(QStringLiteral("Cidade:"), shown("edtCidade", "cidade"), 4, 4);
    place(QStringLiteral("UF"), shown("edtUF", "uf"), 4, 6);
    place(QStringLiteral("CEP:"), box("edtCep", "cep", 12), 5, 0);
    place(QStringLiteral("Telefone 1"), box("edtTel1", "tel1", 20), 5, 2);
    place(QStringLiteral("Telefone 2"), box("edtTel2", "tel2", 20), 5, 4);
    place(QStringLiteral("Fax:"), box("edtTel3", "tel3", 20), 5, 6);
    place(QStringLiteral("Contato:"), box("edtContato", "contato", 60, upper), 6, 0, 3);
    place(QStringLiteral("Tel.Contato:"), box("edtTelContato", "telcontato", 20), 6, 4);
    // These look-ups rely on the object names given to box() above. findChild() returns null for a
    // name that does not match, so a renamed box has to be renamed here too.
    holdWholeText(tab->findChild<QLineEdit*>(QStringLiteral("edtCep")), widest::cep);
    for (const char* phone : { "edtTel1", "edtTel2", "edtTel3", "edtTelContato" })
        holdWholeText(tab->findChild<QLineEdit*>(QLatin1String(phone)), widest::phone);
    place(QStringLiteral("E-mail:"), box("edtEmail", "email", 100, LetterCase::Lower), 6, 6);
    m_deliveryDays = box("edtDiasEntrega", "diasentregamercadoria", 6, LetterCase::Normal, Format::Integer);
    place(QStringLiteral("Prazo de Entrega de Mercadorias:"), m_deliveryDays, 7, 0);
    place(QStringLiteral("SUFRAMA:"), box("edtSuframa", "suframa", 20, upper), 7, 2);
    QLineEdit* cei = box("edtCei", "cei", 20, upper);
    cei->setToolTip(QStringLiteral("Número de Inscrição no Cadastro Específico do INSS"));
    place(QStringLiteral("CEI:"), cei, 7, 4);
    place(QStringLiteral("Insc. Substituição:"), box("edtIESt", "ie_st", 20, upper), 8, 0);
    place(QStringLiteral("Insc. Municipal:"), box("edtInscMunicipal", "insc_municipal", 20, upper), 8, 2);
    place(QStringLiteral("NIT:"), box("edtNit", "nit", 20, upper), 8, 4);
    // Placed after row 8 although it belongs to row 7; being display-only, it has no effect on the
    // tab order.
    place(QStringLiteral("Cód. País:"), shown("edtCodPais", "codpais"), 7, 6);

    QButtonGroup* active = nullptr;
    QGroupBox* activeBox = yesNoGroup(tab, QStringLiteral("Ativo:"), QStringLiteral("rgAtivo"), &active);
    // The values are listed by button id: id 0 ("Sim") goes with S, id 1 ("Não") with N.
    m_binder->bind(active, QStringLiteral("ativo"), { QStringLiteral("S"), QStringLiteral("N") });
    grid->addWidget(activeBox, 9, 0, 1, 2);
    // The group box stands for its buttons here, because disabling a widget in Qt disables its
    // children. The tab order needs the radio buttons themselves, which take the focus.
    m_inputs << activeBox;
    for (QAbstractButton* button : active->buttons())
        order << button;

    auto* kindBox = new QGroupBox(QStringLiteral("Classificação:"), tab);
    kindBox->setObjectName(QStringLiteral("rgClassificacao"));
    auto* kindLayout = new QHBoxLayout(kindBox);
    kindLayout->setContentsMargins(6, 2, 6, 2);
    auto* kinds = new QButtonGroup(kindBox);
    const char* const kindCaptions[] = { "Mercadoria", "Serviços", "Diversos" };
    // The index serves as caption position, button id and object name suffix, and it must also
    // match the value list bound below: "Serviços" is button 1 and goes with the second value, S.
    // Reordering the captions alone would change what a choice means.
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(kindCaptions[i]), kindBox);
        button->setObjectName(QStringLiteral("rgClassificacao%1").arg(i));
        kinds->addButton(button, i);
        kindLayout->addWidget(button);
        order << button;
    }
    m_binder->bind(
        kinds, QStringLiteral("Classificacao"), { QStringLiteral("M"), QStringLiteral("S"), QStringLiteral("D") });
    grid->addWidget(kindBox, 9, 2, 1, 3);
    m_inputs << kindBox;

    m_copyToCustomers = new QPushButton(QStringLiteral("Tranformar em Cliente"), tab);
    m_copyToCustomers->setObjectName(QStringLiteral("btnTransformarCliente"));
    grid->addWidget(m_copyToCustomers, 9, 5, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
    // The button takes part in the tab order but not in m_inputs, so its enabled state does not
    // follow the inputs; the owner reaches it through copyToCustomersButton().
    order << m_copyToCustomers;

    place(QStringLiteral("Tipo de Material:"), box("edtTipoMaterial", "TipoMaterial", 50, upper), 10, 0, 3);
    // The empty row 11 takes the spare height and keeps the form together at the top.
    grid->setRowStretch(11, 1);

    // Each call links one box to the one before it, so the chain has to be built from front to
    // back. Starting at 1 gives every entry a predecessor.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

} // namespace lumaro
