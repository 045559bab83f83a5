#include "registers/TfrmCadCliente2.h"

#include "br/Documents.h"
#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "parties/NameSearch.h"
#include "registers/RegisterWidgets.h"
#include "widgets/Captions.h"
#include "widgets/DatasetModel.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace lumaro {

namespace {

const QString kTitle = QStringLiteral("Cadastro de Cliente");
const QString kRecordSql = QStringLiteral("select * from cadcliente where codcli = ?");

// The reference checks of Delete, in the order they run.
struct Reference
{
    const char* sql;
    const char* message;
};
const Reference kReferences[] = {
    { "select * from pedido where CODCLI = ?",
        "Não posso excluir esse cliente pelo fato de existirem pedidos de vendas no código dele." },
    { "select * from contasreceber where codcli = ?",
        "Não posso excluir esse cliente pelo fato de existirem contas a receber no código dele." },
    { "select * from nfsaidas where codcli = ?",
        "Não posso excluir esse cliente pelo fato de existirem notas fiscais no código dele." },
    { "select * from cadpedidos where fk_cliente = ?",
        "Não posso excluir esse cliente pelo fato de existirem comandas no código dele." },
};

// The typing positions of a mask: "000.000.000-00;_" has 11 (digits), ">NN.NNN.NNN/NNNN-00;_"
// 14 (letters or digits, then two digits); 0 without a mask. Case switches and escapes take none.
int maskPositions(const QString& mask)
{
    const QString body = mask.section(QLatin1Char(';'), 0, 0);
    int positions = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c == u'\\')
            ++i; // the next character is a literal
        else if (QStringLiteral("AaNnXx90Dd#HhBb").contains(c))
            ++positions;
    }
    return positions;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The characters of a CPF or CNPJ typed in the box: digits, and letters too when a CNPJ is
// meant (the alphanumeric CNPJ); the mask's literals and blanks do not count.
int documentCharacters(const QString& text, bool letters)
{
    return int(std::count_if(
        text.begin(), text.end(), [letters](QChar c) { return isAsciiDigit(c) || (letters && isAsciiLetter(c)); }));
}

// What a stored or typed document is by its characters alone: 11 digits a CPF, 14 characters
// with numeric check digits a CNPJ (letters allowed in the first twelve).
enum class DocumentKind { Other, Person, Company };

DocumentKind kindOf(const QString& text)
{
    const QString chars = br::cnpjCharacters(text);
    if (chars.size() == 11 && std::all_of(chars.begin(), chars.end(), isAsciiDigit))
        return DocumentKind::Person;
    if (chars.size() == 14 && isAsciiDigit(chars.at(12)) && isAsciiDigit(chars.at(13)))
        return DocumentKind::Company;
    return DocumentKind::Other;
}

} // namespace

QString TfrmCadCliente2::personMask()
{
    return QStringLiteral("000.000.000-00;_");
}

QString TfrmCadCliente2::companyMask()
{
    // The first twelve characters are letters or digits (letters turned to upper case as typed);
    // the two check digits are digits.
    return QStringLiteral(">nn.nnn.nnn/nnnn-00;_");
}

bool TfrmCadCliente2::takesLetters() const
{
    return m_cnpj->inputMask() != personMask();
}

TfrmCadCliente2::TfrmCadCliente2(QWidget* parent)
    : TfrmModelo(QStringLiteral("Cadastro de Clientes"), QStringLiteral("frmCadCliente2"), parent)
{
    m_list = new Dataset(Connection::main(), this);
    m_list->setObjectName(QStringLiteral("qryListagem"));
    m_record = new Dataset(Connection::main(), this);
    m_record->setObjectName(QStringLiteral("qryCliente"));
    m_record->setUpdateTable(QStringLiteral("cadcliente"), QStringLiteral("codcli"));
    m_record->setSql(kRecordSql, { 0 }); // no customer yet: not opened until one is loaded or started
    m_binder = new FieldBinder(m_record, this);

    buildLayout();
    bindActions();
    openList();
    resize(930, 470);
}

// --- layout ---

void TfrmCadCliente2::buildLayout()
{
    m_buttons = registerButtonBar(panel1());
    auto* client = new QVBoxLayout(panel2());
    client->setContentsMargins(2, 2, 2, 2);
    m_pages = new QTabWidget(panel2());
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_details = new QWidget;
    m_details->setObjectName(QStringLiteral("tabDetalhes"));
    m_listTab = new QWidget;
    m_listTab->setObjectName(QStringLiteral("tabListagem"));
    m_pages->addTab(m_details, QStringLiteral("Detalhes"));
    m_pages->addTab(m_listTab, QStringLiteral("Listagem"));
    client->addWidget(m_pages);
    buildDetails();
    buildList();
}

void TfrmCadCliente2::buildDetails()
{
    QWidget* tab = m_details;
    auto* grid = new QGridLayout(tab);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);
    auto label = [&](const QString& text, QWidget* box, int row, int column) {
        grid->addWidget(captionFor(text, box, tab), row, column, Qt::AlignRight | Qt::AlignVCenter);
    };
    auto text = [&](const char* name, const QString& field, int width) {
        auto* edit = new QLineEdit(tab);
        edit->setObjectName(QLatin1String(name));
        if (width > 0)
            edit->setFixedWidth(width);
        else
            edit->setMinimumWidth(160);
        m_binder->bind(edit, field, LetterCase::Upper);
        return edit;
    };

    m_codigo = keyLabel(tab, QStringLiteral("lblCodCli"));
    m_binder->bind(m_codigo, QStringLiteral("codcli"));
    label(QStringLiteral("Código:"), m_codigo, 0, 0);
    grid->addWidget(m_codigo, 0, 1);

    // The CPF/CNPJ box is tied to the record by hand: its mask decides what may be stored.
    m_cnpj = new QLineEdit(tab);
    m_cnpj->setObjectName(QStringLiteral("edtCnpj"));
    // Wide enough for a CNPJ of wide letters.
    holdWholeText(m_cnpj, widest::cnpj);
    m_cnpj->setFixedWidth(std::max(150, m_cnpj->minimumWidth()));
    m_cnpj->installEventFilter(this);
    label(QStringLiteral("CPF/CNPJ"), m_cnpj, 0, 2);
    grid->addWidget(m_cnpj, 0, 3);

    m_nascimento = new DateBox(tab);
    m_nascimento->setObjectName(QStringLiteral("edtDtNascimento"));
    m_binder->bind(m_nascimento, QStringLiteral("dtnascimento"));
    label(QStringLiteral("Dt. Nascimento:"), m_nascimento, 1, 0);
    grid->addWidget(m_nascimento, 1, 1, Qt::AlignLeft);

    auto* sexo = new QGroupBox(tab);
    sexo->setObjectName(QStringLiteral("rgSexo"));
    auto* sexoLayout = new QHBoxLayout(sexo);
    sexoLayout->setContentsMargins(6, 2, 6, 2);
    m_sexo = new QButtonGroup(sexo);
    auto* masculino = new QRadioButton(QStringLiteral("MASCULINO"), sexo);
    masculino->setObjectName(QStringLiteral("rgSexoMasculino"));
    auto* feminino = new QRadioButton(QStringLiteral("FEMININO"), sexo);
    feminino->setObjectName(QStringLiteral("rgSexoFeminino"));
    m_sexo->addButton(masculino, 0);
    m_sexo->addButton(feminino, 1);
    sexoLayout->addWidget(masculino);
    sexoLayout->addWidget(feminino);
    m_binder->bind(m_sexo, QStringLiteral("sexo"), { QStringLiteral("MASCULINO"), QStringLiteral("FEMININO") });
    label(QStringLiteral("Sexo:"), sexo, 1, 2);
    grid->addWidget(sexo, 1, 3, 1, 2, Qt::AlignLeft);

    // The upper-case boxes: caption, box and field, where they stand (a width of 0 grows).
    struct Box
    {
        const char* caption;
        const char* name;
        const char* field;
        int width, row, column, span;
    };
    const Box boxes[] = {
        { "Cliente:", "edtCliente", "cliente", 0, 2, 0, 4 },
        { "Endereço:", "edtEndereco", "endereco", 0, 3, 0, 2 },
        { "Número", "edtNumero", "numero", 80, 3, 3, 1 },
        { "Complemento:", "edtComplemento", "complemento", 0, 4, 0, 2 },
        { "Bairro:", "edtBairro", "bairro", 0, 4, 3, 1 },
        { "Cidade:", "edtCidade", "cidade", 0, 5, 0, 2 },
        { "UF", "edtUF", "uf", 40, 5, 3, 1 },
        { "Profissão:", "edtProfissao", "profissao", 0, 6, 0, 2 },
        { "Empresa:", "edtEmpresa", "Empresa", 0, 6, 3, 1 },
    };
    QList<QWidget*> typed;
    for (const Box& b : boxes) {
        QLineEdit* edit = text(b.name, QString::fromUtf8(b.field), b.width);
        label(QString::fromUtf8(b.caption), edit, b.row, b.column);
        grid->addWidget(edit, b.row, b.column + 1, 1, b.span, b.width > 0 ? Qt::AlignLeft : Qt::Alignment());
        typed << edit;
    }
    m_cliente = static_cast<QLineEdit*>(typed.first());
    auto* telefone = new QLineEdit(tab);
    telefone->setObjectName(QStringLiteral("edtTel1"));
    holdWholeText(telefone, widest::phone);
    telefone->setFixedWidth(std::max(150, telefone->minimumWidth()));
    m_binder->bind(telefone, QStringLiteral("tel1"));
    label(QStringLiteral("Telefone:"), telefone, 7, 0);
    grid->addWidget(telefone, 7, 1);
    grid->setRowStretch(8, 1);

    // Tab follows the form as it reads; Enter walks the same order but skips the Sexo buttons.
    const QList<QWidget*> order = QList<QWidget*>{ m_cnpj, m_nascimento, masculino, feminino } + typed
        + QList<QWidget*>{ telefone };
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

void TfrmCadCliente2::buildList()
{
    auto* layout = new QVBoxLayout(m_listTab);
    m_search = new QLineEdit(m_listTab);
    m_search->setObjectName(QStringLiteral("edtBusca"));
    auto* caption = captionFor(QStringLiteral("Digite no nome do cliente:"), m_search, m_listTab);
    caption->setObjectName(QStringLiteral("Label1"));
    FieldBinder::forceCase(m_search, LetterCase::Upper);
    m_grid = new GridView(m_listTab);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setAccessibleName(QStringLiteral("Clientes"));
    m_grid->verticalHeader()->setVisible(true); // row indicator
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_model = new DatasetModel(m_list,
        { { QStringLiteral("Código"), QStringLiteral("codcli"), 68, Format::Integer },
            { QStringLiteral("Cliente"), QStringLiteral("cliente"), 217 },
            { QStringLiteral("Telefone"), QStringLiteral("tel1") },
            { QStringLiteral("Endereço"), QStringLiteral("endereco"), 140 },
            { QStringLiteral("Bairro"), QStringLiteral("bairro"), 138 },
            { QStringLiteral("Cidade"), QStringLiteral("cidade") }, { QStringLiteral("UF"), QStringLiteral("uf") } },
        this);
    m_grid->setDatasetModel(m_model);
    layout->addWidget(caption);
    layout->addWidget(m_search);
    layout->addWidget(m_grid, 1);
}

void TfrmCadCliente2::bindActions()
{
    connectRegisterButtons(m_buttons, this, actions());
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { guarded([&] { search(text); }); });
    connect(m_grid, &GridView::chosen, this, [this](int row) { guarded([&] { actionLoad(row); }); });

    // The CPF/CNPJ box follows the record copy like the bound boxes do.
    connect(m_record, &Dataset::currentChanged, this, [this] { showDocument(); });
    connect(m_record, &Dataset::stateChanged, this, [this] { showDocument(); });
    connect(m_record, &Dataset::reset, this, [this] { showDocument(); });
    connect(m_record, &Dataset::fieldChanged, this, [this](const QString& field) {
        if (field.compare(QStringLiteral("cnpj"), Qt::CaseInsensitive) == 0)
            showDocument();
    });
    connect(m_cnpj, &QLineEdit::textEdited, this, [this](const QString& text) { takeDocument(text); });
}

void TfrmCadCliente2::openList()
{
    search(m_search->text());
    m_pages->setCurrentWidget(m_listTab);
}

// --- the CPF/CNPJ box ---

void TfrmCadCliente2::showDocument()
{
    if (m_showingDocument)
        return;
    m_showingDocument = true;
    m_cnpj->setText(m_record->isOpen() && m_record->hasField(QStringLiteral("cnpj"))
            ? m_record->asString(QStringLiteral("cnpj"))
            : QString());
    if (documentCharacters(m_cnpj->text(), takesLetters()) == 0)
        m_cnpj->setCursorPosition(0); // typing starts at the first position of the mask
    m_showingDocument = false;
}

// What is typed reaches the record only as a whole CPF/CNPJ (with the mask's literals) or as
// an empty box; a partly typed number stays in the box until it is completed or refused.
void TfrmCadCliente2::takeDocument(const QString& text)
{
    if (!m_record->isOpen() || (!m_record->isEditing() && m_record->isEmpty())) {
        showDocument(); // nothing to write into
        return;
    }
    const int positions = maskPositions(m_cnpj->inputMask());
    const int typed = documentCharacters(text, takesLetters());
    m_showingDocument = true;
    guarded([&] {
        if (!m_record->isEditing())
            m_record->edit();
        if (positions == 0)
            m_record->setValue(
                QStringLiteral("cnpj"), text.trimmed().isEmpty() ? QVariant() : QVariant(text.toUpper()));
        else if (typed == 0)
            m_record->setValue(QStringLiteral("cnpj"), QVariant());
        else if (typed == positions)
            m_record->setValue(QStringLiteral("cnpj"), text.toUpper());
    });
    m_showingDocument = false;
}

void TfrmCadCliente2::requireWholeDocument() const
{
    const int positions = maskPositions(m_cnpj->inputMask());
    const int typed = documentCharacters(m_cnpj->text(), takesLetters());
    if (positions > 0 && typed > 0 && typed < positions)
        throw Error(takesLetters()
                ? QStringLiteral("CPF/CNPJ incompleto: digite todos os caracteres ou deixe o campo vazio.")
                : QStringLiteral("CPF/CNPJ incompleto: digite todos os números ou deixe o campo vazio."));
}

// A stored CPF takes the person's mask, a stored CNPJ (all digits or alphanumeric) the company's;
// a number of another form is shown as stored, without a mask.
void TfrmCadCliente2::maskFor(const QString& document)
{
    switch (kindOf(document)) {
    case DocumentKind::Person:
        m_cnpj->setInputMask(personMask());
        break;
    case DocumentKind::Company:
        m_cnpj->setInputMask(companyMask());
        break;
    case DocumentKind::Other:
        if (!document.trimmed().isEmpty())
            m_cnpj->setInputMask(QString());
        break;
    }
    showDocument();
}

void TfrmCadCliente2::askPersonOrCompany()
{
    const bool person = Prompt::question(kTitle, QStringLiteral("Pessoa Física?"));
    m_cnpj->setInputMask(person ? personMask() : companyMask());
    showDocument();
    m_cnpj->setFocus();
}

bool TfrmCadCliente2::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving a partly typed CPF/CNPJ is refused: the focus goes back into the box.
    if (watched == m_cnpj && event->type() == QEvent::FocusOut && !m_closing) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
            && (!guarded([this] { requireWholeDocument(); }) || mendCheckDigits()))
            QMetaObject::invokeMethod(m_cnpj, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    }
    return TfrmModelo::eventFilter(watched, event);
}

// A whole CPF or CNPJ whose check digits are wrong is questioned as the supplier register
// questions it: Yes goes back into the box to mend it (true), No empties it.
bool TfrmCadCliente2::mendCheckDigits()
{
    const QString text = m_cnpj->text();
    const QString mask = m_cnpj->inputMask();
    // The mask says what is meant; a box without one is judged by what it holds.
    DocumentKind kind = DocumentKind::Other;
    if (mask == personMask())
        kind = documentCharacters(text, false) == maskPositions(mask) ? DocumentKind::Person : DocumentKind::Other;
    else if (mask == companyMask())
        kind = documentCharacters(text, true) == maskPositions(mask) ? DocumentKind::Company : DocumentKind::Other;
    else
        kind = kindOf(text);
    if (kind == DocumentKind::Other)
        return false;
    const bool person = kind == DocumentKind::Person;
    if (person ? br::isValidCpf(text) : br::isValidCnpj(text))
        return false;
    const QString question = person ? QStringLiteral("O CPF informado está incorreto. Deseja corrigi-lo agora?")
                                    : QStringLiteral("O CNPJ informado está incorreto. Deseja corrigi-lo agora?");
    if (Prompt::question(QStringLiteral("Atenção"), question))
        return true;
    guarded([this] {
        if (m_record->isEditing())
            m_record->setValue(QStringLiteral("cnpj"), QVariant());
    });
    showDocument();
    return false;
}

// --- actions ---

// The list reads the server a window at a time as the grid scrolls (years of customers are never
// held whole): every customer in code order, or those whose name holds the typed text, through
// the search index of names, in name order.
void TfrmCadCliente2::search(const QString& text)
{
    constexpr int kListWindow = 200;
    if (text.isEmpty()) {
        m_list->close();
        m_list->setFetchWindow(kListWindow, { QStringLiteral("codcli") });
        m_list->open(QStringLiteral("select * from cadcliente order by codcli"));
        return;
    }
    search::open(*m_list, search::customersContaining(Connection::main(), search::CustomerColumn::Cliente, text),
        kListWindow);
}

void TfrmCadCliente2::actionLoad(int row)
{
    const QVariant code = m_list->value(row, QStringLiteral("codcli"));
    m_record->close();
    m_record->open(kRecordSql, { code });
    maskFor(m_record->asString(QStringLiteral("cnpj")));
    m_pages->setCurrentWidget(m_details);
    focusFirstBox(m_details);
}

void TfrmCadCliente2::actionNew()
{
    if (m_record->isEditing()) {
        // A changed record is saved first (with every check of Save); an untouched one is dropped.
        if (m_record->isModified())
            actionSave();
        else
            m_record->cancel();
        if (m_record->isEditing())
            return; // the save was refused or declined
    }
    m_record->open();
    m_record->append();
    m_record->setValue(QStringLiteral("sexo"), QStringLiteral("FEMININO"));
    m_record->setValue(QStringLiteral("tipovenda"), QStringLiteral("V"));
    m_pages->setCurrentWidget(m_details);
    askPersonOrCompany();
}

void TfrmCadCliente2::actionEdit()
{
    m_record->edit();
    m_pages->setCurrentWidget(m_details);
    if (m_record->asString(QStringLiteral("cnpj")).isEmpty())
        askPersonOrCompany();
    else
        m_cnpj->setFocus(Qt::OtherFocusReason);
}

void TfrmCadCliente2::stamp()
{
    const LoginState& login = Session::login();
    m_record->setValue(QStringLiteral("dtultalteracao"), Session::now().date());
    m_record->setValue(QStringLiteral("usualteracao"), login.userName);
    m_record->setValue(
        QStringLiteral("codfilial"), login.branchCode.isEmpty() ? QVariant() : QVariant(login.branchCode));
    m_record->setValue(QStringLiteral("importado"), QStringLiteral("N"));
}

void TfrmCadCliente2::write()
{
    m_record->post(); // a failure of the server leaves the row in the record copy
    rereadList(m_record->value(QStringLiteral("codcli")));
}

// The list is read again after a save or a delete, so it shows the customers as they are;
// the search stays, and so does the current row (the saved customer, when given and among the
// rows read).
void TfrmCadCliente2::rereadList(const QVariant& code)
{
    search(m_search->text());
    if (code.isValid() && !code.isNull())
        m_list->locate(QStringLiteral("codcli"), code);
}

void TfrmCadCliente2::actionSave()
{
    requireWholeDocument();
    m_binder->commitPending();
    // A customer is known by name everywhere: one without it cannot be saved.
    if (m_record->isEditing())
        requireFilled(*m_record, QStringLiteral("cliente"), m_cliente);
    const QString document = m_record->asString(QStringLiteral("cnpj")).trimmed();
    if (document.isEmpty()) {
        if (!Prompt::question(kTitle, QStringLiteral("Salvar sem CPF/CNPJ?")))
            return;
        stamp();
        write();
        return;
    }
    stamp();
    const QVariant own = m_record->value(QStringLiteral("codcli"));
    QSqlQuery found
        = Connection::main().run(QStringLiteral("select codcli from cadcliente where cnpj = ?"), { document });
    while (found.next()) {
        if (own.isNull() || found.value(0).toLongLong() != own.toLongLong()) {
            Prompt::information(kTitle, QStringLiteral("Já existe um cadastro com esse CPF/CNPJ!"));
            return;
        }
    }
    write();
}

void TfrmCadCliente2::actionCancel()
{
    m_record->cancel();
}

void TfrmCadCliente2::actionDelete()
{
    if (!Prompt::question(
            QStringLiteral("Atenção"), QStringLiteral("Tem certeza que deseja excluir esse cliente?"), false))
        return;
    const QVariant code = m_record->value(QStringLiteral("codcli"));
    for (const Reference& reference : kReferences) {
        QSqlQuery found = Connection::main().run(QString::fromUtf8(reference.sql), { code });
        if (found.next()) {
            Prompt::error(QStringLiteral("Atenção"), QString::fromUtf8(reference.message));
            return;
        }
    }
    m_record->remove();
    // The deleted customer does not stay on "Detalhes" nor on the list.
    m_record->close();
    rereadList({});
}

void TfrmCadCliente2::actionExit()
{
    m_closing = true;
    m_record->close();
    close();
}

// --- keys and closing ---

void TfrmCadCliente2::keyPressEvent(QKeyEvent* event)
{
    TfrmModelo::keyPressEvent(event);
    runRegisterKey(event->key(), actions());
}

RegisterActions TfrmCadCliente2::actions()
{
    return registerActions(this);
}

void TfrmCadCliente2::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    TfrmModelo::closeEvent(event);
}

} // namespace lumaro
