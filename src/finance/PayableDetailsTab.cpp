/*
 * Builds the details page of a payable title and handles what happens when its boxes are left.
 * Most boxes are tied to dataset fields through the shared FieldBinder, while names found by code,
 * the storage folder and the warning are plain labels set by methods here. Lookups and the payment
 * check work on the text in the boxes, so they see what is typed. The tab keeps no record of its
 * own: the owner calls its methods to switch between supplier and employee, enable inputs, mark
 * required boxes and reload branches.
 */
#include "finance/PayableDetailsTab.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "finance/PaymentFormBox.h"
#include "payables/TitleEntry.h"
#include "registers/RegisterWidgets.h"
#include "widgets/Captions.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/FocusBack.h"
#include "widgets/Icons.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>

namespace lumaro {

namespace {

const QString kAttention = QStringLiteral("Atenção");

} // namespace

// The binder is kept as a pointer and used again by loadBranches(), so it must stay alive as long
// as the tab can be used.
PayableDetailsTab::PayableDetailsTab(FieldBinder* binder, QWidget* parent)
    : QWidget(parent)
    , m_binder(binder)
{
    setObjectName(QStringLiteral("tabDetalhes"));
    build();
}

// The combo is a child widget, destroyed in the base destructor after this class's own part is
// gone. Removing the filter first stops its events from coming here during that time.
PayableDetailsTab::~PayableDetailsTab()
{
    m_filial->removeEventFilter(this);
}

// Fills the grid from top to bottom, with r as the current row: each block places its widgets and
// then advances r, so a new block can be put in between without renumbering the rest. Boxes are
// created before their captions, because captionFor() takes the box it belongs to.
void PayableDetailsTab::build()
{
    QWidget* tab = this;
    auto* grid = new QGridLayout(tab);
    grid->setColumnStretch(3, 1);
    auto edit = [tab](const char* name, int width) {
        auto* box = new QLineEdit(tab);
        box->setObjectName(QLatin1String(name));
        box->setMinimumWidth(width);
        return box;
    };
    auto searchButton = [tab](const char* name, const QString& tip) {
        auto* button = new QPushButton(templateIcon(5), QString(), tab);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setFocusPolicy(Qt::NoFocus); // a click does not leave the code box first
        return button;
    };
    auto shown = [tab](const char* name) {
        auto* label = new QLabel(tab);
        label->setObjectName(QLatin1String(name));
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        return label;
    };
    // Lays widgets side by side. stretchAt is the zero-based index of the one that takes the spare
    // width: 3 in the supplier row picks m_personName. When it is negative, an empty stretch at
    // the end keeps the widgets together on the left.
    auto row = [](std::initializer_list<QWidget*> widgets, int stretchAt = -1) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        int i = 0;
        for (QWidget* w : widgets)
            line->addWidget(w, i++ == stretchAt ? 1 : 0);
        if (stretchAt < 0)
            line->addStretch(1);
        return line;
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;

    // Who entered the title and when: shown only.
    QLabel* code = keyLabel(tab, QStringLiteral("lblCodDebito"));
    m_binder->bind(code, QStringLiteral("coddebito"));
    QLabel* entered = shown("lblDtLancamento");
    m_binder->bind(entered, QStringLiteral("dtlancamento"), Format::Date);
    QLabel* user = shown("lblUsuario");
    m_binder->bind(user, QStringLiteral("Usuario"));
    QLabel* userCode = shown("lblCodUsuario");
    m_binder->bind(userCode, QStringLiteral("CodUsuario"));
    int r = 0;
    grid->addWidget(captionFor(QStringLiteral("Código Lançamento:"), code, tab), r, 0, right);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(code);
    first->addSpacing(20);
    first->addWidget(captionFor(QStringLiteral("Data Lançamento:"), entered, tab));
    first->addWidget(entered);
    first->addSpacing(20);
    first->addWidget(captionFor(QStringLiteral("Usuário:"), user, tab));
    first->addWidget(user);
    first->addSpacing(10);
    first->addWidget(captionFor(QStringLiteral("Cód.:"), userCode, tab));
    first->addWidget(userCode);
    first->addStretch(1);
    grid->addLayout(first, r, 1, 1, 3);
    ++r;

    // The supplier (or, for an employee's title, the employee, shown only).
    m_codFornec = edit("edtCodFornec", 90);
    m_binder->bind(m_codFornec, QStringLiteral("codfornec"), LetterCase::Normal, 18, Format::Integer);
    m_codFunc = edit("edtCodFunc", 90);
    m_codFunc->setReadOnly(true);
    m_codFunc->setFocusPolicy(Qt::NoFocus);
    m_codFunc->setAccessibleName(QStringLiteral("Funcionário"));
    m_binder->bind(m_codFunc, QStringLiteral("codfunc"));
    // The employee code shares the row with the supplier code, and showPerson() decides which of
    // the two is seen.
    m_codFunc->hide();
    m_procFornec = searchButton("btnProcFornec", QStringLiteral("Procura Fornecedor"));
    // Not bound to a field: lookUpSupplier() or setPersonName() fills it, for suppliers and
    // employees alike.
    m_personName = shown("lblFornecedor");
    m_personName->setMinimumWidth(260);
    m_personCaption = captionFor(QStringLiteral("Fornecedor:"), m_codFornec, tab);
    m_personCaption->setObjectName(QStringLiteral("lblNomeFornecedor"));
    grid->addWidget(m_personCaption, r, 0, right);
    grid->addLayout(row({ m_codFornec, m_codFunc, m_procFornec, m_personName }, 3), r, 1, 1, 3);
    ++r;

    m_vencimento = new DateBox(tab);
    m_vencimento->setObjectName(QStringLiteral("edtDtVencimento"));
    m_binder->bind(m_vencimento, QStringLiteral("dtvencimento"));
    m_dateWarning = new QLabel(QStringLiteral("Data Menor que Atual"), tab);
    m_dateWarning->setObjectName(QStringLiteral("lblDataMenor"));
    m_dateWarning->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    m_dateWarning->hide();
    grid->addWidget(captionFor(QStringLiteral("Dt. Vencimento:"), m_vencimento, tab), r, 0, right);
    grid->addLayout(row({ m_vencimento, m_dateWarning }), r, 1);
    m_valor = edit("edtValor", 120);
    m_valor->setAlignment(Qt::AlignRight);
    m_binder->bind(m_valor, QStringLiteral("valor"), LetterCase::Normal, 20, Format::Money);
    grid->addWidget(captionFor(QStringLiteral("Valor:"), m_valor, tab), r, 2, right);
    grid->addLayout(row({ m_valor }), r, 3);
    ++r;

    m_historico = edit("edtHistorico", 400);
    m_binder->bind(m_historico, QStringLiteral("historico"), LetterCase::Upper, 300);
    grid->addWidget(captionFor(QStringLiteral("Histórico:"), m_historico, tab), r, 0, right);
    grid->addWidget(m_historico, r, 1, 1, 3);
    ++r;

    m_conta = edit("edtCodConta", 90);
    m_binder->bind(m_conta, QStringLiteral("codconta"), LetterCase::Upper, 9, Format::Integer);
    m_procConta = searchButton("btnProcConta", QStringLiteral("Procura Conta Gerencial"));
    // Filled by lookUpAccount(), not by the binder.
    m_contaName = shown("lblConta");
    m_contaName->setMinimumWidth(260);
    grid->addWidget(captionFor(QStringLiteral("Conta Gerencial:"), m_conta, tab), r, 0, right);
    grid->addLayout(row({ m_conta, m_procConta, m_contaName }, 2), r, 1, 1, 3);
    ++r;

    // The invoice the title pays.
    auto* invoice = new QGroupBox(QStringLiteral("Nota Fiscal"), tab);
    invoice->setObjectName(QStringLiteral("pnlNota"));
    auto* invoiceLayout = new QHBoxLayout(invoice);
    m_numNota = edit("edtNumNota", 90);
    m_binder->bind(m_numNota, QStringLiteral("numnota"), LetterCase::Normal, 9, Format::Integer);
    m_emissao = new DateBox(invoice);
    m_emissao->setObjectName(QStringLiteral("edtDtEmissao"));
    m_binder->bind(m_emissao, QStringLiteral("dtemissaonf"));
    m_duplicata = edit("edtDuplicata", 120);
    m_binder->bind(m_duplicata, QStringLiteral("Duplicata"), LetterCase::Upper, 30);
    m_nfe = new QCheckBox(QStringLiteral("Nota Fiscal Eletrônica"), invoice);
    m_nfe->setObjectName(QStringLiteral("chkNFe"));
    for (auto [caption, box] : { std::pair<const char*, QWidget*> { "Nº Nota", m_numNota },
             { "Dt. Emissão", m_emissao }, { "Duplicata", m_duplicata } }) {
        // edit() made its boxes children of the tab, so they move into the group here; the date
        // box already has this parent.
        box->setParent(invoice);
        invoiceLayout->addWidget(captionFor(QString::fromUtf8(caption), box, invoice));
        invoiceLayout->addWidget(box);
        invoiceLayout->addSpacing(10);
    }
    invoiceLayout->addWidget(m_nfe);
    invoiceLayout->addStretch(1);
    grid->addWidget(invoice, r, 0, 1, 4);
    ++r;

    // How and from where it is paid.
    m_forms = new PaymentFormBox(m_binder, tab);
    m_filial = new QComboBox(tab);
    m_filial->setObjectName(QStringLiteral("dblFilial"));
    m_filial->setMinimumWidth(220);
    m_filial->installEventFilter(this); // the list is read again when the mouse opens it
    // The combo has no items yet. loadBranches() adds them with the branch code as item data, and
    // uses this same field to choose the current one.
    m_binder->bind(m_filial, QStringLiteral("CodFilial"));
    auto* branchBox = new QGroupBox(QStringLiteral("Filial:"), tab);
    auto* branchLayout = new QHBoxLayout(branchBox);
    m_filial->setParent(branchBox);
    m_filial->setAccessibleName(branchBox->title());
    branchLayout->addWidget(m_filial);
    branchLayout->addStretch(1);
    m_docRecebido = new QCheckBox(QStringLiteral("&Documento Recebido"), tab);
    m_docRecebido->setObjectName(QStringLiteral("chkDocRecebido"));
    m_binder->bind(m_docRecebido, QStringLiteral("DocRecebido"));
    auto* payment = new QHBoxLayout;
    payment->addWidget(m_forms, 1);
    payment->addWidget(branchBox, 1);
    payment->addWidget(m_docRecebido);
    grid->addLayout(payment, r, 0, 1, 4);
    ++r;

    m_barras = edit("edtBarras", 400);
    m_binder->bind(m_barras, QStringLiteral("Barras"), LetterCase::Upper, 60);
    grid->addWidget(captionFor(QStringLiteral("Barras:"), m_barras, tab), r, 0, right);
    grid->addWidget(m_barras, r, 1, 1, 3);
    ++r;

    m_imagem = new QPushButton(QStringLiteral("Imagem do Documento"), tab);
    m_imagem->setObjectName(QStringLiteral("btnImagem"));
    m_imagem->setToolTip(QStringLiteral("Aqui você pode inserir uma imagem de um boleto, por exemplo."));
    m_foto = shown("lblFoto");
    m_binder->bind(m_foto, QStringLiteral("foto"));
    // Unlike the photo label above, this one has no field behind it; setStorage() writes it.
    m_storageLabel = shown("lblArmazenamento");
    auto* image = new QHBoxLayout;
    image->addWidget(m_imagem);
    image->addSpacing(10);
    image->addWidget(m_foto, 1);
    grid->addLayout(image, r, 1, 1, 3);
    ++r;
    grid->addWidget(captionFor(QStringLiteral("Armazenamento do Documento:"), m_storageLabel, tab), r, 0, right);
    grid->addWidget(m_storageLabel, r, 1, 1, 3);
    ++r;
    // The empty row after the last one takes the spare height, which keeps the rows above packed
    // at the top.
    grid->setRowStretch(r, 1);

    // The widgets setInputsEnabled() switches. m_nfe, m_forms and m_barras are not among them, so
    // that call leaves their own enabled state as it was.
    m_inputs = { m_codFornec, m_vencimento, m_valor, m_historico, m_conta, m_emissao, m_numNota, m_duplicata,
        m_docRecebido, m_filial, m_procFornec, m_procConta, m_imagem };
    // Tab order follows the screen, not the order of creation: the invoice number comes before the
    // issue date.
    const QList<QWidget*> order = { m_codFornec, m_vencimento, m_valor, m_historico, m_conta, m_numNota, m_emissao,
        m_duplicata, m_nfe, m_forms->list(), m_filial, m_docRecebido, m_barras, m_imagem };
    // Each call places one widget right after the one before it, so the pairs have to be chained
    // from first to last.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

// The boxes with something to do once their content is complete: the two codes have a lookup here,
// and the two dates and the amount have a leave method. The history box is required too but has
// neither, so it is not returned.
QList<QWidget*> PayableDetailsTab::exitBoxes() const
{
    return { m_codFornec, m_conta, m_vencimento, m_valor, m_emissao };
}

// Covers the search and image buttons as well as the boxes, so a locked page cannot be changed
// through a search.
void PayableDetailsTab::setInputsEnabled(bool enabled)
{
    for (QWidget* input : std::as_const(m_inputs))
        input->setEnabled(enabled);
}

// Marks or clears the same five boxes whose texts checkPaymentForm() passes on; a new required box
// belongs in both.
void PayableDetailsTab::paintRequired(bool pending)
{
    for (QWidget* box : { static_cast<QWidget*>(m_codFornec), static_cast<QWidget*>(m_vencimento),
             static_cast<QWidget*>(m_valor), static_cast<QWidget*>(m_historico), static_cast<QWidget*>(m_conta) })
        paint(box, pending);
}

// Changes just the background role and keeps the rest of the box's palette. When nothing is
// pending, the colour comes from the application's palette for that kind of widget, so it follows
// the current style.
void PayableDetailsTab::paint(QWidget* box, bool pending)
{
    QPalette palette = box->palette();
    // aqua: a box that must be filled
    palette.setColor(QPalette::Base, pending ? QColor(0, 255, 255) : QApplication::palette(box).color(QPalette::Base));
    box->setPalette(palette);
}

// Swaps the supplier boxes for the read-only employee code and ties the caption to whichever is
// visible. The name label is shared and keeps its text, so the caller has to set the name that
// fits the new mode.
void PayableDetailsTab::showPerson(bool employee)
{
    m_personCaption->setText(employee ? QStringLiteral("Funcionário") : QStringLiteral("Fornecedor:"));
    tieCaption(m_personCaption, employee ? static_cast<QWidget*>(m_codFunc) : m_codFornec);
    m_codFornec->setVisible(!employee);
    m_procFornec->setVisible(!employee);
    m_codFunc->setVisible(employee);
}

// Replaces the text alone; the caption stays tied to the box chosen by showPerson(), and the next
// call of that method overwrites it.
void PayableDetailsTab::setPersonCaption(const QString& caption)
{
    m_personCaption->setText(caption);
}

void PayableDetailsTab::setPersonName(const QString& name)
{
    m_personName->setText(name);
}

// Looks up the code as typed, whether or not it has reached the dataset. An unknown code blanks
// the name, so the name of an earlier supplier does not stay beside it, and the result tells the
// caller.
bool PayableDetailsTab::lookUpSupplier()
{
    const std::optional<QString> name = payables::supplierName(Connection::main(), m_codFornec->text());
    m_personName->setText(name.value_or(QString()));
    return name.has_value();
}

// Works as lookUpSupplier() does, for the managerial account.
bool PayableDetailsTab::lookUpAccount()
{
    const std::optional<QString> name = payables::accountName(Connection::main(), m_conta->text());
    m_contaName->setText(name.value_or(QString()));
    return name.has_value();
}

void PayableDetailsTab::clearNames()
{
    m_personName->clear();
    m_contaName->clear();
}

void PayableDetailsTab::hideDateWarning()
{
    m_dateWarning->hide();
}

// Reads the branches again and restores a selection. The binder must already have a dataset, since
// its state decides which branch is chosen.
void PayableDetailsTab::loadBranches()
{
    // Has to be read before clear(), which drops the items and their data.
    const QVariant current = m_filial->currentData();
    // Clearing, filling and selecting each change the current index; blocked until the method
    // returns, these changes are not reported as if the user had picked a branch.
    QSignalBlocker quiet(m_filial);
    m_filial->clear();
    QSqlQuery branches
        = Connection::main().run(QStringLiteral("select codempresa, fantasia from cadempresa order by codempresa"));
    while (branches.next())
        m_filial->addItem(branches.value(1).toString(), branches.value(0));
    const Dataset* record = m_binder->dataset();
    // True while a record is being edited or inserted, or when an open dataset has a row to show.
    const bool shown = record->isEditing() || (record->isOpen() && !record->isEmpty());
    // The record's branch wins. Without a record, the earlier selection is kept, and if there was
    // none, as on the first load, branch 1 is chosen.
    const QVariant wanted
        = shown ? record->value(QStringLiteral("CodFilial")) : (current.isValid() ? current : QVariant(1));
    // findData() gives -1 for a code that is not in the list, which leaves the combo with nothing
    // selected.
    m_filial->setCurrentIndex(m_filial->findData(wanted));
}

void PayableDetailsTab::setStorage(const QString& folder)
{
    m_storageLabel->setText(folder);
}

// --- exits ---

void PayableDetailsTab::leaveDueDate()
{
    m_vencimento->commit(); // what is typed, taken as leaving the box takes it
    const QDate due = m_vencimento->date();
    // A due date in the past warns but does not hold the user here: yesterday shows the label,
    // today does not. A blank or invalid date takes the other branch and hides a warning left from
    // before.
    if (due.isValid() && due < Session::now().date()) {
        QApplication::beep();
        m_dateWarning->show();
        QApplication::beep();
    } else {
        m_dateWarning->hide();
    }
    // Resets the whole palette, which removes the colour paint() gave a required box, even if the
    // box is still blank.
    m_vencimento->setPalette(QApplication::palette(m_vencimento));
}

// Clears the required colour first, whatever the outcome, then asks for the focus back when no
// amount was given.
void PayableDetailsTab::leaveAmount()
{
    m_valor->setPalette(QApplication::palette(m_valor));
    const QString text = m_valor->text().trimmed();
    // Compares text and does not parse a number: blanks and a lone "0" are turned back.
    if (text.isEmpty() || text == QLatin1String("0")) {
        Prompt::information(kAttention, QStringLiteral("Por favor, digite um valor real válido."));
        focusBackLater(m_valor);
    }
}

// Stricter than the due date: an issue date after today brings a message and returns the focus.
// Today is accepted, and so is an empty box, whose date is not valid.
void PayableDetailsTab::leaveIssueDate()
{
    m_emissao->setPalette(QApplication::palette(m_emissao));
    // Commits the typed text first, so that date() does not return the value from before the edit.
    m_emissao->commit();
    const QDate issued = m_emissao->date();
    if (issued.isValid() && issued > Session::now().date()) {
        Prompt::message(kAttention, QStringLiteral("Foi digitada uma data maior que a atual, por favor, corrija"),
            Prompt::Icon::None, Prompt::Button::Ok);
        focusBackLater(m_emissao);
    }
}

// Payment forms are offered once the required data has no problem; otherwise the problem is shown
// and the forms are withdrawn. The return value lets the caller stop at that point.
bool PayableDetailsTab::checkPaymentForm(bool employeeTitle)
{
    // The values are matched by position and five of them are texts, so two in the wrong order
    // would still compile: due date, amount, supplier, account, history, then the employee flag.
    const QString problem = payables::paymentFormProblem({ m_vencimento->text(), m_valor->text(), m_codFornec->text(),
        m_conta->text(), m_historico->text(), employeeTitle });
    if (!problem.isEmpty()) {
        Prompt::warning(kAttention, problem);
        m_forms->withdraw();
        return false;
    }
    m_forms->offer();
    return true;
}

// A filter runs before the combo handles the press, so the list is fresh when it drops down;
// opening it by keyboard does not pass through here. A disabled combo is not reloaded.
bool PayableDetailsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_filial && event->type() == QEvent::MouseButtonPress && m_filial->isEnabled())
        guarded([this] { loadBranches(); });
    // The base returns false, so the press goes on to the combo and opens it as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace lumaro
