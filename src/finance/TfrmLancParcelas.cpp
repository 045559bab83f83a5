/*
 * Entry form for a run of receivable instalments, moving between an idle state and an entering
 * state that setEntering switches. New fills in starting values and opens the boxes. Leaving the
 * customer or account box looks its code up, and a code not found opens a search dialog that hands
 * its pick back through setCode and lookUpCode. Save reads and checks the boxes into one
 * InstalmentRun, asks for confirmation, passes the run to writeRun and goes back to idle. A check
 * that fails throws an Error, which ends the command before anything is written.
 */
#include "finance/TfrmLancParcelas.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "data/Connection.h"
#include "receivables/InstalmentRun.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "registers/RegisterWidgets.h"
#include "registers/TfrmProcCli9.h"
#include "registers/TfrmProcContaG.h"
#include "widgets/Captions.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/Icons.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lumaro {

namespace {

    const QString kCaption = QStringLiteral("Gerador de Parcelas Contas a Receber");
    const QString kAttention = QStringLiteral("Atenção");

    // The box's caption as the messages name it: without the colon.
    QString boxName(const QWidget* box)
    {
        // Takes the accessible name, so a box needs one to be named in a message. "Valor:" comes
        // out as "Valor", while "COMANDA", which has no colon, stays as it is.
        QString name = box->accessibleName();
        if (name.endsWith(QLatin1Char(':')))
            name.chop(1);
        return name;
    }

    // Refuses what a box holds: the message names the box and the focus goes into it.
    [[noreturn]] void refuse(QWidget* box, const QString& message)
    {
        // The focus must move before the throw, since nothing after the throw runs.
        box->setFocus(Qt::OtherFocusReason);
        // In a line edit the old text is selected, so typing replaces it. Any other kind of widget
        // gets the focus alone.
        if (auto* edit = qobject_cast<QLineEdit*>(box))
            edit->selectAll();
        throw Error(message);
    }

    [[noreturn]] void refuseValue(QLineEdit* box)
    {
        // Both values go into one arg() call, which fills the two places at once. With chained
        // calls, a "%2" typed by the user would itself be taken for a place to fill.
        refuse(box, QStringLiteral("'%1' não é um valor válido para o campo \"%2\".").arg(box->text(), boxName(box)));
    }

    qint64 wholeNumber(QLineEdit* box)
    {
        // Spaces around the number are tolerated. refuseValue does not return, so the value is
        // known to be there when it is dereferenced below.
        const std::optional<qint64> value = parseInteger(box->text().trimmed());
        if (!value)
            refuseValue(box);
        return *value;
    }

    QDate takenDate(DateBox* box, bool required)
    {
        // commit() takes over what was typed and may throw an Error of its own. That error is
        // raised again through refuse, so that the message starts with the box's name and the
        // focus lands in it.
        try {
            box->commit();
        } catch (const Error& e) {
            refuse(box, QStringLiteral("%1: %2").arg(boxName(box), e.message()));
        }
        // A box without a valid date passes when the date is optional, and the caller then
        // receives an invalid QDate.
        if (required && !box->date().isValid())
            refuse(box, QStringLiteral("Informe a data do campo \"%1\".").arg(boxName(box)));
        return box->date();
    }

} // namespace

TfrmLancParcelas::TfrmLancParcelas(QWidget* parent)
    : TfrmModelo(kCaption, QStringLiteral("frmLancParcelas"), parent)
{
    // The order matters: bindActions connects buttons and watches boxes that the two build methods
    // create, loadLists fills combo boxes made by buildLayout, and setEntering walks the m_inputs
    // list that buildLayout fills.
    buildButtons();
    buildLayout();
    bindActions();
    const QDate today = Session::now().date();
    m_emissao->setDate(today);
    m_vencimento->setDate(today);
    guarded([this] { loadLists(); });
    setEntering(false);
    // The form opens at least 760 wide, and wider if the layout asks for it.
    resize(sizeHint().expandedTo(QSize(760, 0)));
    focusFirstBox();
}

TfrmLancParcelas::~TfrmLancParcelas()
{
    // Children going away move the focus: the boxes are no longer watched.
    for (QLineEdit* box : { m_codCli, m_conta })
        box->removeEventFilter(this);
}

void TfrmLancParcelas::buildButtons()
{
    // A widget can have only one layout, so a bar already on the panel is reused and a new one is
    // made only when there is none.
    auto* bar = qobject_cast<QHBoxLayout*>(panel1()->layout());
    if (!bar) {
        bar = new QHBoxLayout(panel1());
        bar->setContentsMargins(4, 3, 4, 3);
        bar->setSpacing(4);
    }
    m_novo = barButton(panel1(), QStringLiteral("&Novo [F1]"), "btnNovo", 0);
    m_salvar = barButton(panel1(), QStringLiteral("&Salvar [F5]"), "btnSalvar", 2);
    m_cancelar = barButton(panel1(), QStringLiteral("&Cancelar [F6]"), "btnCancelar", 3);
    m_sair = barButton(panel1(), QStringLiteral("Sair [ESC]"), "btnSair", 6);
    m_sair->setToolTip(QStringLiteral("SAIR [ESC]"));
    bar->addWidget(m_novo);
    bar->addWidget(m_salvar);
    bar->addWidget(m_cancelar);
    // The stretch takes the free width and so pushes Sair to the right end, away from the entry
    // commands.
    bar->addStretch(1);
    bar->addWidget(m_sair);
}

void TfrmLancParcelas::buildLayout()
{
    QWidget* area = panel2();
    auto* outer = new QVBoxLayout(area);
    outer->setContentsMargins(8, 8, 8, 8);
    // Four columns: captions in 0 and 2, boxes in 1 and 3, with the spare width shared by the box
    // columns. A row that needs the full width spans columns 1 to 3.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    outer->addLayout(grid);
    outer->addStretch(1);

    // A maxLength of 0 leaves the line edit's own default limit in place.
    auto edit = [area](const char* name, int width, int maxLength = 0) {
        auto* box = new QLineEdit(area);
        box->setObjectName(QLatin1String(name));
        box->setMinimumWidth(width);
        if (maxLength > 0)
            box->setMaxLength(maxLength);
        return box;
    };
    auto searchButton = [area](const char* name, const QString& tip) {
        auto* button = new QPushButton(templateIcon(5), QString(), area);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setFocusPolicy(Qt::NoFocus); // a click does not leave the code box first
        return button;
    };
    auto nameLabel = [area](const char* name) {
        auto* label = new QLabel(area);
        label->setObjectName(QLatin1String(name));
        label->setMinimumWidth(200);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        return label;
    };
    // A box with what goes beside it, in one cell.
    auto boxRow = [](std::initializer_list<QWidget*> widgets, int stretchAt = -1) {
        // stretchAt is the index of the widget that takes the spare width. For { code, button,
        // name } with 2, the name label grows. With the default of -1 a stretch is added at the
        // end, which keeps the widgets at their minimum size on the left.
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        int i = 0;
        for (QWidget* w : widgets)
            row->addWidget(w, i++ == stretchAt ? 1 : 0);
        if (stretchAt < 0)
            row->addStretch(1);
        return row;
    };

    int row = 0;
    // Customer and account: code, search button, and what the look-up found.
    m_codCli = edit("edtCodCli", 80, 11);
    m_procCli = searchButton("btnProcCli", QStringLiteral("Procura Cliente"));
    m_cliente = nameLabel("lblCliente");
    m_fantasia = nameLabel("lblFantasia");
    grid->addWidget(captionFor(QStringLiteral("Código Cliente:"), m_codCli, area), row, 0);
    grid->addLayout(boxRow({ m_codCli, m_procCli, m_cliente }, 2), row, 1, 1, 3);
    ++row;
    grid->addLayout(boxRow({ m_fantasia }, 0), row, 1, 1, 3);
    ++row;
    m_conta = edit("edtConta", 80, 11);
    m_procConta = searchButton("btnProcConta", QStringLiteral("Procura Conta Gerencial"));
    m_descricao = nameLabel("lblConta");
    grid->addWidget(captionFor(QStringLiteral("Conta Gerencial:"), m_conta, area), row, 0);
    grid->addLayout(boxRow({ m_conta, m_procConta, m_descricao }, 2), row, 1, 1, 3);
    ++row;

    // The run: amount of each instalment, how many, spacing.
    m_valor = edit("edtValor", 110, 20);
    m_valor->setAlignment(Qt::AlignRight);
    // Tells the user that the amount is that of one instalment, not of the run: 100,00 with 3
    // instalments makes 300,00 in all.
    auto* daParcela = new QLabel(QStringLiteral("(DA PARCELA)"), area);
    grid->addWidget(captionFor(QStringLiteral("Valor:"), m_valor, area), row, 0);
    grid->addLayout(boxRow({ m_valor, daParcela }), row, 1);
    m_parcela = edit("edtParcela", 60, 6);
    m_parcela->setAlignment(Qt::AlignRight);
    grid->addWidget(captionFor(QStringLiteral("Parcelas:"), m_parcela, area), row, 2);
    grid->addLayout(boxRow({ m_parcela }), row, 3);
    ++row;

    m_dias = edit("edtDias", 60, 6);
    m_dias->setAlignment(Qt::AlignRight);
    grid->addWidget(captionFor(QStringLiteral("Dias:"), m_dias, area), row, 0);
    grid->addLayout(boxRow({ m_dias }), row, 1);
    auto* tipo = new QGroupBox(area);
    tipo->setObjectName(QStringLiteral("RadioGroup1"));
    tipo->setFlat(true);
    auto* tipoLayout = new QHBoxLayout(tipo);
    tipoLayout->setContentsMargins(0, 0, 0, 0);
    m_tipo = new QButtonGroup(this);
    auto* dias = new QRadioButton(QStringLiteral("Incluir Dias"), tipo);
    dias->setObjectName(QStringLiteral("rbIncluirDias"));
    auto* mes = new QRadioButton(QStringLiteral("Incluir Mês"), tipo);
    mes->setObjectName(QStringLiteral("rbIncluirMes"));
    // The button ids are the Spacing values themselves, which is what lets spacing() compare
    // checkedId() with Days.
    m_tipo->addButton(dias, Days);
    m_tipo->addButton(mes, Months);
    mes->setChecked(true);
    tipoLayout->addWidget(dias);
    tipoLayout->addWidget(mes);
    tipoLayout->addStretch(1);
    grid->addWidget(captionFor(QStringLiteral("Tipo:"), tipo, area), row, 2);
    grid->addWidget(tipo, row, 3);
    ++row;

    m_historico = edit("edtHistorico", 300, 300);
    grid->addWidget(captionFor(QStringLiteral("Histórico:"), m_historico, area), row, 0);
    grid->addWidget(m_historico, row, 1, 1, 3);
    ++row;

    m_emissao = new DateBox(area);
    m_emissao->setObjectName(QStringLiteral("edtDtEmissao"));
    grid->addWidget(captionFor(QStringLiteral("Emissão:"), m_emissao, area), row, 0);
    grid->addLayout(boxRow({ m_emissao }), row, 1);
    m_vencimento = new DateBox(area);
    m_vencimento->setObjectName(QStringLiteral("edtVencimento"));
    grid->addWidget(captionFor(QStringLiteral("1º Vencimento:"), m_vencimento, area), row, 2);
    grid->addLayout(boxRow({ m_vencimento }), row, 3);
    ++row;

    m_filial = new QComboBox(area);
    m_filial->setObjectName(QStringLiteral("lcbFilial"));
    m_filial->setMinimumWidth(200);
    grid->addWidget(captionFor(QStringLiteral("Filial:"), m_filial, area), row, 0);
    grid->addWidget(m_filial, row, 1);
    m_moeda = new QComboBox(area);
    m_moeda->setObjectName(QStringLiteral("dbMoeda"));
    m_moeda->setMinimumWidth(180);
    grid->addWidget(captionFor(QStringLiteral("Forma de Pagamento:"), m_moeda, area), row, 2);
    grid->addWidget(m_moeda, row, 3);
    ++row;

    m_cv = edit("edtCv", 160, 30);
    grid->addWidget(captionFor(QStringLiteral("DOC/CV (Cartão de Crédito)"), m_cv, area), row, 0);
    grid->addLayout(boxRow({ m_cv }), row, 1);
    m_autorizacao = edit("edtAutorizacao", 160, 30);
    grid->addWidget(captionFor(QStringLiteral("Autorização (Cartão de Crédito)"), m_autorizacao, area), row, 2);
    grid->addLayout(boxRow({ m_autorizacao }), row, 3);
    ++row;

    m_comanda = edit("edtComanda", 100, 20);
    grid->addWidget(captionFor(QStringLiteral("COMANDA"), m_comanda, area), row, 0);
    grid->addLayout(boxRow({ m_comanda }), row, 1);

    // The widgets setEntering switches on and off. The group box stands for its two radio buttons,
    // because disabling a parent widget disables its children.
    m_inputs = { m_codCli, m_procCli, m_conta, m_procConta, m_valor, m_parcela, m_dias, tipo, m_historico, m_emissao,
        m_filial, m_moeda, m_cv, m_autorizacao, m_comanda };
    // The tab order names the radio buttons one by one and leaves out the search buttons, which
    // take no focus. setTabOrder links neighbours, so the pairs have to be set from first to last.
    const QList<QWidget*> order = { m_codCli, m_conta, m_valor, m_parcela, m_dias, dias, mes, m_historico, m_emissao,
        m_vencimento, m_filial, m_moeda, m_cv, m_autorizacao, m_comanda };
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    // The account is preset here and not in actionNew, so a code typed for one run is still there
    // for the next.
    m_conta->setText(QStringLiteral("1"));
}

// Fills both combo boxes, with the code as item data and the name as text. readRun takes the codes
// from there.
void TfrmLancParcelas::loadLists()
{
    Connection& db = Connection::main();
    m_filial->clear();
    QSqlQuery branches = db.run(QStringLiteral("select codempresa, fantasia from cadempresa order by codempresa"));
    while (branches.next())
        m_filial->addItem(branches.value(1).toString(), branches.value(0));
    // Branch 1 is preselected, or else the first one. With no branches at all the combo box stays
    // without a current item, its currentData() is invalid, and readRun refuses the run.
    const int branch = m_filial->findData(1);
    m_filial->setCurrentIndex(branch >= 0 ? branch : 0);

    m_moeda->clear();
    int firstPr = -1;
    QSqlQuery forms = db.run(QStringLiteral("select codmoeda, moeda, tipo from cadmoeda order by moeda"));
    while (forms.next()) {
        // Remembers the first form, in name order, whose type is "PR". count() is read before
        // addItem, so it equals the index the item is about to get: with two items already in the
        // list, the third gets index 2.
        if (firstPr < 0 && forms.value(2).toString().trimmed() == QLatin1String("PR"))
            firstPr = m_moeda->count();
        m_moeda->addItem(forms.value(1).toString(), forms.value(0));
    }
    m_moeda->setCurrentIndex(firstPr >= 0 ? firstPr : 0);
}

void TfrmLancParcelas::bindActions()
{
    // Each command runs inside guarded, as the checks and the database calls below it report
    // failure by throwing.
    connect(m_novo, &QPushButton::clicked, this, [this] { guarded([this] { actionNew(); }); });
    connect(m_salvar, &QPushButton::clicked, this, [this] { guarded([this] { actionSave(); }); });
    connect(m_cancelar, &QPushButton::clicked, this, [this] { guarded([this] { actionCancel(); }); });
    connect(m_sair, &QPushButton::clicked, this, [this] { guarded([this] { actionExit(); }); });
    connect(m_procCli, &QPushButton::clicked, this, [this] { guarded([this] { searchCustomer(); }); });
    connect(m_procConta, &QPushButton::clicked, this, [this] { guarded([this] { searchAccount(); }); });
    // Only these two boxes are watched. eventFilter turns their loss of focus into a look-up.
    m_codCli->installEventFilter(this);
    m_conta->installEventFilter(this);
}

TfrmLancParcelas::Spacing TfrmLancParcelas::spacing() const
{
    // Anything other than the days button counts as Months, which is also the choice checked at
    // the start.
    return m_tipo->checkedId() == Days ? Days : Months;
}

void TfrmLancParcelas::setEntering(bool entering)
{
    // The flag is set before the widgets change. Disabling the box that has the focus makes it
    // lose it, and eventFilter must by then see that entry is over, or cancelling could start a
    // look-up and open a search dialog.
    m_entering = entering;
    m_novo->setEnabled(!entering);
    m_sair->setEnabled(!entering);
    m_salvar->setEnabled(entering);
    m_cancelar->setEnabled(entering);
    for (QWidget* input : m_inputs)
        input->setEnabled(entering);
}

QList<QDate> TfrmLancParcelas::dueDates(const QDate& first, int count, Spacing spacing, int days)
{
    QList<QDate> dates;
    // Each date is counted from the first one. From 31 January of a leap year, three monthly dates
    // are 31 January, 29 February and 31 March; stepping from date to date would give 29 March
    // instead. With 30 days, 10 January is followed by 9 February and 10 March. A count of 0 gives
    // an empty list.
    for (int i = 0; i < count; ++i)
        dates << (spacing == Months ? first.addMonths(i) : first.addDays(qint64(i) * days));
    return dates;
}

// --- commands ---

void TfrmLancParcelas::actionNew()
{
    // The boxes have to be enabled first, because a disabled widget cannot take the focus given to
    // the customer box at the end.
    setEntering(true);
    m_codCli->setText(QStringLiteral("0"));
    m_historico->setText(QStringLiteral("0"));
    m_cv->setText(QStringLiteral("0"));
    m_autorizacao->setText(QStringLiteral("0"));
    m_comanda->setText(QStringLiteral("0"));
    m_valor->setText(QStringLiteral("0,00"));
    m_dias->setText(QStringLiteral("30"));
    m_parcela->setText(QStringLiteral("1"));
    m_vencimento->setDate(Session::now().date());
    // The account's description is blanked although its code is kept. It shows again at the next
    // look-up, on leaving the account box or on saving.
    for (QLabel* label : { m_cliente, m_fantasia, m_descricao })
        label->clear();
    m_codCli->setFocus(Qt::OtherFocusReason);
    m_codCli->selectAll();
}

void TfrmLancParcelas::actionCancel()
{
    setEntering(false);
    focusFirstBox();
}

void TfrmLancParcelas::actionExit()
{
    close();
}

// Checks the boxes one after another and stops at the first that fails, so the user sees one
// message at a time, with the focus in the box concerned.
receivables::InstalmentRun TfrmLancParcelas::readRun()
{
    receivables::InstalmentRun run;
    run.customer = wholeNumber(m_codCli);
    // The look-up is repeated here even if the box was already left. The user may have closed the
    // search dialog without a pick, or pressed F5 with the focus still in the box, which does not
    // trigger the focus look-up.
    if (!lookUpCustomer())
        refuse(m_codCli, QStringLiteral("O cliente %1 não está cadastrado (campo \"%2\").").arg(run.customer).arg(boxName(m_codCli)));
    run.account = wholeNumber(m_conta);
    if (!lookUpAccount())
        refuse(m_conta,
            QStringLiteral("A conta gerencial %1 não está cadastrada (campo \"%2\").").arg(run.account).arg(boxName(m_conta)));

    // Money: at most two decimals, never negative (a receivable instalment is owed to the shop).
    QString why;
    // On failure parseMoney gives its reason in why, which goes into the message beside the typed
    // text and the box's name.
    const std::optional<double> amount = parseMoney(m_valor->text().trimmed(), Sign::NotNegative, &why);
    if (!amount)
        refuse(m_valor, invalidValueText(m_valor->text(), boxName(m_valor), why));
    run.amount = *amount;

    run.count = wholeNumber(m_parcela);
    // Zero passes here and is dealt with by actionSave, which tells the user that nothing was
    // launched.
    if (run.count < 0)
        refuse(m_parcela, QStringLiteral("O campo \"%1\" não aceita um número negativo.").arg(boxName(m_parcela)));
    int days = 0;
    // The days box is read only when spacing by days. With monthly spacing whatever it holds is
    // not examined, and days stays 0, which dueDates then does not use.
    if (spacing() == Days) {
        const qint64 typed = wholeNumber(m_dias);
        if (typed < 1 || typed > 3650)
            refuse(m_dias, QStringLiteral("O campo \"%1\" deve ter de 1 a 3650 dias.").arg(boxName(m_dias)));
        // The range check above makes the narrowing to int lossless.
        days = int(typed);
    }
    takenDate(m_emissao, false);
    const QDate first = takenDate(m_vencimento, true);
    // This limit has to come before dueDates: it bounds the number of dates built and keeps the
    // cast to int lossless. 1000 is accepted, 1001 is refused.
    if (run.count > 1000)
        refuse(m_parcela, QStringLiteral("O campo \"%1\" aceita até 1000 parcelas.").arg(boxName(m_parcela)));
    run.dueDates = dueDates(first, int(run.count), spacing(), days);

    run.history = m_historico->text();
    run.branch = m_filial->currentData();
    // An invalid QVariant means that no item is selected, as with an empty list.
    if (!run.branch.isValid())
        refuse(m_filial, QStringLiteral("Escolha a filial (campo \"%1\").").arg(boxName(m_filial)));
    run.currency = m_moeda->currentData();
    if (!run.currency.isValid())
        refuse(m_moeda, QStringLiteral("Escolha a forma de pagamento (campo \"%1\").").arg(boxName(m_moeda)));
    run.document = DigitsOnly(m_cv->text());
    run.authorization = DigitsOnly(m_autorizacao->text());
    return run;
}

void TfrmLancParcelas::actionSave()
{
    if (m_valor->text() == QLatin1String("0")) {
        Prompt::error(kAttention, QStringLiteral("Não existe um valor válido para o(s) lançamento(s)."));
        return;
    }
    // readRun throws on a bad box, so from here on the run has been checked in full. The question
    // below is put to the user only then.
    const receivables::InstalmentRun run = readRun();
    // An empty run ends here without a question or a write, and the form stays in entry so that
    // the count can be corrected.
    if (run.count == 0) {
        Prompt::warning(kAttention, QStringLiteral("Nenhuma parcela foi lançada: o número de parcelas é 0."));
        return;
    }
    if (!Prompt::question(kAttention, QStringLiteral("Deseja processar as parcelas agora?")))
        return;
    // If the write throws, the success message and actionCancel are skipped: the form stays in
    // entry with everything typed still in place, ready for another try.
    receivables::writeRun(Connection::main(), run, Session::login());
    Prompt::information(QStringLiteral("Informação"), QStringLiteral("Lançamentos feitos com sucesso."));
    // Used here as the way back to idle; it does not undo the run just written.
    actionCancel();
}

// --- look-ups and searches ---

bool TfrmLancParcelas::lookUpCustomer()
{
    // An emptied box is set to "0" and then looked up like any other code.
    if (m_codCli->text().trimmed().isEmpty())
        m_codCli->setText(QStringLiteral("0"));
    const std::optional<qint64> code = parseInteger(m_codCli->text().trimmed());
    std::optional<QVariantList> row;
    // Text that is not a whole number skips the query and counts as not found. The labels are set
    // in either case, so the name of an earlier customer does not stay beside a code it does not
    // belong to.
    if (code)
        row = Connection::main().firstRow(
            QStringLiteral("select cliente, fantasia from cadcliente where codcli = ?"), { *code });
    m_cliente->setText(row ? row->at(0).toString() : QString());
    m_fantasia->setText(row ? row->at(1).toString() : QString());
    return row.has_value();
}

bool TfrmLancParcelas::lookUpAccount()
{
    // Works as lookUpCustomer does, with a single description to show.
    if (m_conta->text().trimmed().isEmpty())
        m_conta->setText(QStringLiteral("0"));
    const std::optional<qint64> code = parseInteger(m_conta->text().trimmed());
    std::optional<QVariantList> row;
    if (code)
        row = Connection::main().firstRow(
            QStringLiteral("select descricao from cadcontagerencial where codconta = ?"), { *code });
    m_descricao->setText(row ? row->at(0).toString() : QString());
    return row.has_value();
}

void TfrmLancParcelas::leaveCustomerBox()
{
    // After New the box holds "0", so leaving it untouched opens the search unless a customer 0
    // exists. Closing the search without a pick does not hold the user in the box; readRun checks
    // the code again on saving.
    if (!lookUpCustomer())
        searchCustomer();
}

void TfrmLancParcelas::leaveAccountBox()
{
    if (!lookUpAccount())
        searchAccount();
}

void TfrmLancParcelas::searchCustomer()
{
    if (m_searching)
        return;
    // Set before the dialog exists, because opening it takes the focus from the form. While the
    // flag is on, eventFilter ignores the code boxes and a second search returns at once.
    m_searching = true;
    TfrmProcCli9 dialog(*this, this);
    // exec() blocks until the dialog closes. A pick arrives during that time through setCode and
    // lookUpCode, and the flag is cleared only afterwards.
    dialog.exec();
    m_searching = false;
}

void TfrmLancParcelas::searchAccount()
{
    if (m_searching)
        return;
    m_searching = true;
    TfrmProcContaG dialog(*this, this);
    dialog.exec();
    m_searching = false;
}

void TfrmLancParcelas::setCode(const QString& box, const QString& code)
{
    // Only writes the text; the names beside the code change when lookUpCode is called. A box name
    // other than these two is ignored.
    if (box == QLatin1String("codcli"))
        m_codCli->setText(code);
    else if (box == QLatin1String("codconta"))
        m_conta->setText(code);
}

void TfrmLancParcelas::lookUpCode(const QString& box)
{
    // The dialog's pick: the look-up shows what was found (the dialog is still open, so a code
    // not found opens no second one).
    if (box == QLatin1String("codcli"))
        lookUpCustomer();
    else if (box == QLatin1String("codconta"))
        lookUpAccount();
}

// --- keys and focus ---

void TfrmLancParcelas::keyPressEvent(QKeyEvent* event)
{
    TfrmModelo::keyPressEvent(event);
    // A command runs from its key only when its button could be clicked.
    auto run = [event](QPushButton* button) {
        // The key counts as handled even when the button is disabled and nothing runs. click()
        // goes through the button's connected signal, so key and mouse take the same guarded path.
        event->accept();
        if (button->isEnabled())
            button->click();
    };
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        guarded([this] { actionExit(); });
        break;
    case Qt::Key_F1:
        run(m_novo);
        break;
    case Qt::Key_F5:
        run(m_salvar);
        break;
    case Qt::Key_F6:
        run(m_cancelar);
        break;
    default:
        break;
    }
}

bool TfrmLancParcelas::eventFilter(QObject* watched, QEvent* event)
{
    // Setting a code or moving the focus outside entry starts no look-up, nor does a focus change
    // caused by an open search dialog.
    if (event->type() == QEvent::FocusOut && m_entering && !m_searching
        && (watched == m_codCli || watched == m_conta)) {
        // The cast is valid because the event type was tested above.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Only leaving the box for another control: not a window or menu taking the focus.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible()
            && m_cancelar->isEnabled()) {
            if (watched == m_codCli)
                guarded([this] { leaveCustomerBox(); });
            else
                guarded([this] { leaveAccountBox(); });
        }
    }
    // The event is passed on in every case, so the box still handles its own loss of focus after
    // the look-up.
    return TfrmModelo::eventFilter(watched, event);
}

} // namespace lumaro
