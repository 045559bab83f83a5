/*
 * Lays out a panel for typing one title and ties its boxes to two records through the binders
 * handed in: the due date, amounts and history go to the title's binder, the purchase value label
 * to the header's. The constructor does the building; afterwards the owner reaches the buttons,
 * boxes and labels through the getters. The customer, city, telephone and sum labels are bound to
 * nothing here, so their text has to be set from outside, and so do the buttons' actions.
 */
#include "purchasing/InstalmentEditor.h"

#include "widgets/Captions.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumaro {

// Both binders must be valid, as they are used while the panel is being built.
InstalmentEditor::InstalmentEditor(FieldBinder* titleBinder, FieldBinder* headerBinder, QWidget* parent)
    : QWidget(parent)
{
    QWidget* editor = this;
    setObjectName(QStringLiteral("pnlParcela"));
    auto* grid = new QGridLayout(editor);
    grid->setContentsMargins(0, 0, 0, 0);

    auto* buttons = new QVBoxLayout;
    m_newButton = new QPushButton(QStringLiteral("&Nova Parcela"), editor);
    m_newButton->setObjectName(QStringLiteral("btnNovaParcela"));
    m_saveButton = new QPushButton(QStringLiteral("&Salvar"), editor);
    m_saveButton->setObjectName(QStringLiteral("btnSalvarParcela"));
    m_cancelButton = new QPushButton(QStringLiteral("&Cancelar"), editor);
    m_cancelButton->setObjectName(QStringLiteral("btnCancelarParcela"));
    for (QPushButton* b : { m_newButton, m_saveButton, m_cancelButton })
        buttons->addWidget(b);
    buttons->addStretch(1);
    // Spans four rows: the boxes take rows 0 to 2, and row 3 holds only the sum at the right.
    grid->addLayout(buttons, 0, 0, 4, 1);

    m_due = new DateBox(editor);
    m_due->setObjectName(QStringLiteral("dtpVencimento"));
    titleBinder->bind(m_due, QStringLiteral("dtvencimento"));
    auto amount = [&](const char* name, const char* field, Format format) {
        auto* edit = new QLineEdit(editor);
        edit->setObjectName(QLatin1String(name));
        edit->setMinimumWidth(100);
        titleBinder->bind(edit, QString::fromLatin1(field), LetterCase::Normal, 0, format);
        return edit;
    };
    // Amounts in cents and not negative, the percentage 0 to 100: the data layer's rule.
    m_value = amount("edtValor", "valor", Format::Money);
    m_percent = amount("edtPercComissao", "PercComissao", Format::Percent);
    m_commission = amount("edtVlComissao", "VlComissao", Format::Money);
    m_history = new QLineEdit(editor);
    m_history->setObjectName(QStringLiteral("edtHistorico"));
    titleBinder->bind(m_history, QStringLiteral("historico"), LetterCase::Upper, 300);

    // The caption goes in the given column and the box in the next. For the history, column 1 with
    // span 3 puts the caption in column 1 and the box across columns 2 to 4, as wide as both box
    // columns above it.
    auto place = [&](const QString& caption, QWidget* box, int row, int column, int span = 1) {
        grid->addWidget(captionFor(caption, box, editor), row, column, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(box, row, column + 1, 1, span);
    };
    place(QStringLiteral("Vencimento:"), m_due, 0, 1);
    place(QStringLiteral("Valor:"), m_value, 0, 3);
    place(QStringLiteral("% Comissão:"), m_percent, 1, 1);
    place(QStringLiteral("Vl. Comissão:"), m_commission, 1, 3);
    place(QStringLiteral("Histórico:"), m_history, 2, 1, 3);

    // The entry's customer, purchase value and the sum of its titles.
    auto shown = [&](const char* name) {
        auto* label = new QLabel(editor);
        label->setObjectName(QLatin1String(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    m_customer = shown("lblCliente");
    m_city = shown("lblCidade");
    m_phone = shown("lblTelefone");
    m_purchaseValue = shown("lblValorCompra");
    m_sum = shown("lblSomaParcelas");
    QFont bold = m_sum->font();
    bold.setBold(true);
    m_purchaseValue->setFont(bold);
    m_sum->setFont(bold);
    headerBinder->bind(m_purchaseValue, QStringLiteral("vltotalnf"), Format::Money);
    auto info = [&](const QString& caption, QLabel* value, int row) {
        auto* label = new QLabel(caption, editor);
        value->setAccessibleDescription(captionText(caption)); // read as what it shows
        grid->addWidget(label, row, 5, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, row, 6);
    };
    info(QStringLiteral("Cliente:"), m_customer, 0);
    auto* place2 = new QHBoxLayout;
    place2->addWidget(m_city, 1);
    place2->addWidget(m_phone);
    // Row 1 has no caption of its own: city and telephone share the value cell under the customer,
    // and the city takes the spare width.
    grid->addLayout(place2, 1, 6);
    info(QStringLiteral("Valor da Compra"), m_purchaseValue, 2);
    info(QStringLiteral("Soma das Parcelas:"), m_sum, 3);
    // Extra width is shared 1:1:2 between the two box columns and the value column; buttons and
    // captions keep their natural width.
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);
    grid->setColumnStretch(6, 2);

    setTabOrder(m_due, m_value);
    setTabOrder(m_value, m_percent);
    setTabOrder(m_percent, m_commission);
    setTabOrder(m_commission, m_history);
}

} // namespace lumaro
