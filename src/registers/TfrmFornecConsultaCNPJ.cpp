/*
 * Looks up a company by CNPJ and copies the answer into the supplier record that the register has
 * open for editing. query() is the centre: it checks the preconditions, runs the lookup on a
 * worker inside a nested event loop, then passes the result to fillSupplier(), which writes
 * through the register's record(). Failures travel as thrown Error objects, so the button and the
 * Enter key both call query() through guarded(). Because the nested loop still delivers events,
 * m_busy is shared by the exit paths and query() itself to keep the window open and refuse a
 * second lookup until the first returns.
 */
#include "registers/TfrmFornecConsultaCNPJ.h"

#include "br/Documents.h"
#include "core/ActionGuard.h"
#include "core/Prompt.h"
#include "core/Settings.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "registers/RegisterWidgets.h"
#include "registers/TfrmCadastroFornecedores.h"
#include "widgets/Captions.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace lumaro {

namespace {

// The box's mask: twelve letters or digits (letters in upper case as typed), two check digits;
// the literals are kept with the text.
const QString kCnpjMask = QStringLiteral(">nn.nnn.nnn/nnnn-00;_");

// Keys that serviceByKey() does not recognise are skipped, so the "none configured" sentence
// appears for an empty list and also for a list of unknown keys only.
QString servicesLine()
{
    QStringList names;
    for (const QString& key : Settings::cnpjLookup().services) {
        if (const auto service = br::CnpjLookup::serviceByKey(key))
            names << br::CnpjLookup::serviceName(*service);
    }
    return names.isEmpty() ? QStringLiteral("Nenhum serviço de consulta configurado.")
                           : QStringLiteral("Consulta em: %1.").arg(names.join(QStringLiteral(", ")));
}

} // namespace

TfrmFornecConsultaCNPJ::TfrmFornecConsultaCNPJ(TfrmCadastroFornecedores& suppliers, QWidget* parent)
    : TfrmModelo(QStringLiteral("CONSULTA CNPJ"), QStringLiteral("frmFornecConsultaCNPJ"), parent)
    , m_suppliers(suppliers)
{
    // The order matters: bindActions() connects and filters widgets that buildLayout() creates.
    buildLayout();
    bindActions();
    // Opening: the supplier's CNPJ, in its usual form when it has one.
    const QString cnpj = suppliers.cnpjBox()->text().trimmed();
    // A number that fails the check goes in as typed, so that it can be corrected here.
    edtCnpj->setText(br::isValidCnpj(cnpj) ? br::formatCnpj(cnpj) : cnpj);
    edtCnpj->setFocus();
    setMinimumSize(minimumSizeHint().expandedTo(QSize(captionWidth(), 0)));
    // The design size gives way to the minimum: were the minimum 700 wide, the window would open
    // at 700 and not at 639.
    resize(QSize(designWidth, designHeight).expandedTo(minimumSize()));
}

void TfrmFornecConsultaCNPJ::buildLayout()
{
    auto* bar = new QHBoxLayout(panel1());
    bar->setContentsMargins(6, 2, 6, 2);
    bar->addStretch(1);
    btnSair = barButton(panel1(), QStringLiteral("Sai&r [ESC]"), "btnSair", 6);
    btnSair->setToolTip(QStringLiteral("SAIR [ESC]"));
    bar->addWidget(btnSair, 0, Qt::AlignVCenter);

    auto* client = new QVBoxLayout(panel2());
    client->setContentsMargins(8, 8, 8, 8);
    auto* frame = new QFrame(panel2());
    frame->setObjectName(QStringLiteral("Panel3"));
    frame->setFrameShape(QFrame::StyledPanel);
    client->addWidget(frame);

    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);

    edtCnpj = new QLineEdit(frame);
    edtCnpj->setObjectName(QStringLiteral("edtCnpj"));
    edtCnpj->setInputMask(kCnpjMask);
    QFont large = edtCnpj->font();
    large.setPointSize(large.pointSize() + 8);
    large.setBold(true);
    edtCnpj->setFont(large);
    // As wide as a CNPJ, however large the window is made.
    holdWholeText(edtCnpj, widest::cnpj);
    // Minimum and maximum width become equal, so extra window width goes to the stretching column
    // 2 of the grid.
    edtCnpj->setFixedWidth(edtCnpj->minimumWidth());
    QLabel* caption = captionFor(QStringLiteral("Digite o CNPJ:"), edtCnpj, frame);
    caption->setObjectName(QStringLiteral("Label1"));

    btnConsultar = new QPushButton(QStringLiteral("C&onsultar"), frame);
    btnConsultar->setObjectName(QStringLiteral("btnConsultar"));
    // Without auto-default, Enter pressed elsewhere in the dialog does not start a lookup;
    // eventFilter() handles Enter in the CNPJ box.
    btnConsultar->setAutoDefault(false);
    btnConsultar->setMinimumHeight(edtCnpj->sizeHint().height());
    btnConsultar->setMinimumWidth(qMax(110, btnConsultar->sizeHint().width()));

    chkRemoverEspacos = new QCheckBox(QStringLiteral("Remover espaços duplos dos dados retornados"), frame);
    chkRemoverEspacos->setObjectName(QStringLiteral("chkRemoverEspacos"));
    chkRemoverEspacos->setChecked(true);

    lblServicos = new QLabel(servicesLine(), frame);
    lblServicos->setObjectName(QStringLiteral("lblServicos"));
    lblServicos->setWordWrap(true);
    QPalette quiet = lblServicos->palette();
    quiet.setColor(QPalette::WindowText, quiet.color(QPalette::PlaceholderText));
    lblServicos->setPalette(quiet);

    // The captcha, for a service that asks one (hidden otherwise).
    imgCaptcha = new QLabel(frame);
    imgCaptcha->setObjectName(QStringLiteral("imgCaptcha"));
    edtCaptcha = new QLineEdit(frame);
    edtCaptcha->setObjectName(QStringLiteral("edtCaptcha"));
    lblCaptcha = captionFor(QStringLiteral("Digite o Captcha"), edtCaptcha, frame);
    lblCaptcha->setObjectName(QStringLiteral("lblCaptcha"));
    lnkAtualizarCaptcha = new QPushButton(QStringLiteral("Atualizar Captcha"), frame);
    lnkAtualizarCaptcha->setObjectName(QStringLiteral("lnkAtualizarCaptcha"));
    lnkAtualizarCaptcha->setFlat(true);
    lnkAtualizarCaptcha->setCursor(Qt::PointingHandCursor);
    QPalette link = lnkAtualizarCaptcha->palette();
    link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
    lnkAtualizarCaptcha->setPalette(link);
    // Hidden explicitly, because showsCaptcha() reads this state: query() asks for captcha text
    // only after setCaptcha() has shown the box.
    for (QWidget* w : { static_cast<QWidget*>(imgCaptcha), static_cast<QWidget*>(edtCaptcha),
             static_cast<QWidget*>(lblCaptcha), static_cast<QWidget*>(lnkAtualizarCaptcha) })
        w->hide();

    grid->addWidget(caption, 0, 0, 1, 3);
    grid->addWidget(edtCnpj, 1, 0);
    grid->addWidget(btnConsultar, 1, 1);
    grid->addWidget(chkRemoverEspacos, 2, 0, 1, 3);
    grid->addWidget(imgCaptcha, 3, 0, 1, 3);
    grid->addWidget(lblCaptcha, 4, 0);
    grid->addWidget(lnkAtualizarCaptcha, 4, 1);
    grid->addWidget(edtCaptcha, 5, 0);
    grid->addWidget(lblServicos, 6, 0, 1, 3);
    // Row 7 holds no widget and takes the spare height, which keeps the other rows together at the
    // top.
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(2, 1);
}

void TfrmFornecConsultaCNPJ::bindActions()
{
    connect(btnSair, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            reject();
    });
    // query() throws on failure, and an exception must not escape from a slot into Qt's event
    // loop.
    connect(btnConsultar, &QPushButton::clicked, this, [this] { guarded([this] { query(); }); });
    connect(lnkAtualizarCaptcha, &QPushButton::clicked, this, [this] {
        guarded([this] {
            // setCaptcha() accepts an empty function, and calling an empty std::function would
            // throw. The typed text is cleared either way.
            if (m_refreshCaptcha)
                imgCaptcha->setPixmap(QPixmap::fromImage(m_refreshCaptcha()));
            edtCaptcha->clear();
            edtCaptcha->setFocus();
        });
    });
    edtCnpj->installEventFilter(this);
}

// Calls must come in pairs, true then false: Qt stacks override cursors, so an unmatched call
// would leave the wait cursor on or remove one set elsewhere.
void TfrmFornecConsultaCNPJ::setBusy(bool busy)
{
    m_busy = busy;
    for (QWidget* w : { static_cast<QWidget*>(btnSair), static_cast<QWidget*>(btnConsultar),
             static_cast<QWidget*>(edtCnpj), static_cast<QWidget*>(chkRemoverEspacos), static_cast<QWidget*>(edtCaptcha),
             static_cast<QWidget*>(lnkAtualizarCaptcha) })
        w->setEnabled(!busy);
    lblServicos->setText(busy ? QStringLiteral("Consultando o CNPJ...") : servicesLine());
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfrmFornecConsultaCNPJ::query()
{
    // The nested loop below keeps delivering events, so a second call could arrive while the first
    // is still waiting.
    if (m_busy)
        return;
    // Tested before the lookup so that nobody waits for an answer that has nowhere to go.
    if (!m_suppliers.record()->isEditing())
        throw Error(QStringLiteral("Clique em Novo ou Editar no cadastro de fornecedores antes de consultar o CNPJ."));
    if (showsCaptcha() && edtCaptcha->text().trimmed().isEmpty()) {
        edtCaptcha->setFocus();
        throw Error(QStringLiteral("É necessário digitar o captcha."));
    }
    // The options are built anew from the settings for each lookup; the check box then decides
    // about double spaces for this one only.
    br::CnpjLookup::Options options = br::CnpjLookup::Options::fromSettings(Settings::cnpjLookup());
    options.removeDoubleSpaces = chkRemoverEspacos->isChecked();

    br::CnpjLookupResult result;
    {
        setBusy(true);
        // The guard ends the busy state however the block is left, including by an exception from
        // result(). The block closes before any error, message or accept(), so those run with the
        // controls enabled and the normal cursor back.
        const auto idle = qScopeGuard([this] { setBusy(false); });
        QFutureWatcher<br::CnpjLookupResult> watcher;
        QEventLoop loop;
        // Connected before setFuture(), so the finished signal cannot be missed.
        connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        const QFuture<br::CnpjLookupResult> future = br::CnpjLookup::lookUpAsync(edtCnpj->text(), options);
        watcher.setFuture(future);
        // A worker that finishes between this test and exec() does no harm: the watcher's signal
        // arrives as an event on this thread, so the loop still receives it and quits.
        if (!future.isFinished())
            loop.exec(); // the window keeps painting while the worker waits for the services
        result = future.result();
    }
    if (!result.ok) {
        // Disabling the box during the lookup took the focus away from it; it is given back for a
        // correction.
        edtCnpj->setFocus();
        throw Error(result.error);
    }
    // If this throws, the message and accept() are skipped and the dialog stays open.
    fillSupplier(result.data);
    Prompt::information(QStringLiteral("Informação"), result.data.origin());
    accept();
}

void TfrmFornecConsultaCNPJ::setCaptcha(const QImage& picture, std::function<QImage()> refresh)
{
    m_refreshCaptcha = std::move(refresh);
    imgCaptcha->setPixmap(QPixmap::fromImage(picture));
    edtCaptcha->clear();
    for (QWidget* w : { static_cast<QWidget*>(imgCaptcha), static_cast<QWidget*>(edtCaptcha),
             static_cast<QWidget*>(lblCaptcha), static_cast<QWidget*>(lnkAtualizarCaptcha) })
        w->show();
    // The rows just shown need more height, so the minimum is worked out again.
    setMinimumSize(minimumSizeHint().expandedTo(QSize(captionWidth(), 0)));
}

bool TfrmFornecConsultaCNPJ::showsCaptcha() const
{
    // isVisibleTo() ignores whether the dialog itself is on screen, so a captcha set before the
    // window opens already counts.
    return edtCaptcha->isVisibleTo(this);
}

QString TfrmFornecConsultaCNPJ::captchaText() const
{
    return edtCaptcha->text().trimmed();
}

// For "12345-678", left(2) gives "12" and mid(2, 8) gives the remaining "345-678", which makes
// "12.345-678". Eight digits without the hyphen do not match and come back unchanged, as does an
// empty text.
QString TfrmFornecConsultaCNPJ::storedCep(const QString& cep)
{
    static const QRegularExpression usual(QStringLiteral("^\\d{5}-\\d{3}$"));
    if (!usual.match(cep).hasMatch())
        return cep;
    return cep.left(2) + QLatin1Char('.') + cep.mid(2, 8);
}

// The values go into the record copy, whose boxes show them; each one cut to its column.
void TfrmFornecConsultaCNPJ::fillSupplier(const br::CompanyData& data)
{
    Dataset* record = m_suppliers.record();
    // Tested again because events ran during the lookup, and the record may have left the editing
    // state since query() looked.
    if (!record->isEditing())
        throw Error(QStringLiteral("Clique em Novo ou Editar no cadastro de fornecedores antes de consultar o CNPJ."));
    // Upper-casing comes before the cut to the column width, since it can lengthen a text: "ß"
    // becomes "SS".
    const struct
    {
        const char* field;
        QString value;
        int width;
    } columns[] = {
        { "fornecedor", data.razaoSocial.toUpper(), 90 },
        { "fantasia", data.fantasia.toUpper(), 90 },
        { "endereco", data.endereco.toUpper(), 100 },
        { "numero", data.numero.toUpper(), 60 },
        { "complemento", data.complemento.toUpper(), 60 },
        { "cep", storedCep(data.cep), 12 },
        { "bairro", data.bairro.toUpper(), 60 },
        { "cidade", data.cidade.toUpper(), 60 },
        { "uf", data.uf.toUpper(), 2 },
    };
    // An empty answer is written as null, so it replaces whatever the supplier had in that column.
    for (const auto& column : columns)
        record->setValue(QString::fromLatin1(column.field),
            column.value.isEmpty() ? QVariant() : QVariant(column.value.left(column.width)));

    // The municipality of that name in that state; none found leaves the code as it was.
    QSqlQuery found = Connection::main().run(
        QStringLiteral("select id,iduf,ucase(nome) nome,codpais,uf,pais,cepmu from u_nfe_municipios "
                       "where ucase(nome)=? and uf=?"),
        { record->asString(QStringLiteral("cidade")), record->asString(QStringLiteral("uf")) });
    // Only the first match is used. The search values were read back from the record after the
    // cut, so a city name longer than 60 characters is looked up by its first 60.
    if (found.next())
        record->setValue(QStringLiteral("codmunicipio"), found.value(QStringLiteral("id")).toInt());
}

void TfrmFornecConsultaCNPJ::keyPressEvent(QKeyEvent* event)
{
    TfrmModelo::keyPressEvent(event);
    // Escape follows the same rule as btnSair: it does nothing while a lookup runs.
    if (event->key() == Qt::Key_Escape && !m_busy)
        reject();
}

bool TfrmFornecConsultaCNPJ::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the CNPJ box asks at once.
    if (watched == edtCnpj && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the keypad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded([this] { query(); });
            // Returning true stops the key here, so neither the box nor the dialog handles it a
            // second time.
            return true;
        }
    }
    return TfrmModelo::eventFilter(watched, event);
}

void TfrmFornecConsultaCNPJ::closeEvent(QCloseEvent* event)
{
    // Until the worker answers, query() is still on the stack and will use this window's members
    // when its loop ends, so the close is refused.
    if (m_busy) {
        event->ignore(); // the answer, or the time limit, comes first
        return;
    }
    TfrmModelo::closeEvent(event);
}

} // namespace lumaro
