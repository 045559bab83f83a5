/*
 * Lists the `contaspagar` titles of one type over a launch period and lets the user correct or
 * delete one of them at a time. The constructor's setting chooses the type, the captions and
 * whether the percentage is edited. Choosing a grid row puts the dataset in edit mode and opens a
 * panel of bound boxes, and the visible panel is itself the editing state. Saving checks the
 * boxes, then hands the listed and the wanted values to the `commissions` functions; the dataset's
 * own edit is always cancelled, not posted. After a save, a delete or a refused write the list is
 * read again and the same title is looked for.
 */
#include "finance/TitleMaintenance.h"

#include "commissions/CommissionTitles.h"
#include "core/ActionGuard.h"
#include "core/Prompt.h"
#include "data/Dataset.h"
#include "data/Formats.h"
#include "finance/PeriodPicker.h"
#include "registers/RegisterWidgets.h"
#include "widgets/Captions.h"
#include "widgets/DatasetModel.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/Icons.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace lumaro {

namespace {

// The inner joins leave out a title whose customer or supplier code has no matching row. Both ends
// of the period are included. The order must stay the same as the key columns given to
// setFetchWindow() in reload(); `coddebito` there separates titles launched on the same day.
const QString kListSql = QStringLiteral(
    "select contaspagar.dtlancamento, contaspagar.dtvencimento, contaspagar.dtpagamento,"
    " contaspagar.coddebito, contaspagar.valor, contaspagar.historico, contaspagar.numnota, contaspagar.codcli,"
    " cadcliente.cliente, contaspagar.codfornec, cadfornec.fornecedor, contaspagar.PercComissao from contaspagar "
    "inner join cadcliente on contaspagar.codcli = cadcliente.codcli "
    "inner join cadfornec on contaspagar.codfornec = cadfornec.codfornec "
    "where contaspagar.tipo = ? "
    "and contaspagar.dtlancamento between ? and ? "
    "order by contaspagar.dtlancamento, contaspagar.coddebito");
// Years of titles in a long period are never held whole: the grid reads the next rows as it scrolls.
constexpr int kListWindow = 200;

const QString kDtLancamento = QStringLiteral("dtlancamento");
const QString kDtVencimento = QStringLiteral("dtvencimento");
const QString kDtPagamento = QStringLiteral("dtpagamento");
const QString kValor = QStringLiteral("valor");
// Selected for both kinds of title, because listedValues() and actionSave() read it even when the
// panel has no percentage box.
const QString kPercComissao = QStringLiteral("PercComissao");
const QString kCodDebito = QStringLiteral("coddebito");

} // namespace

// The order of the build calls matters: the binder needs the dataset, the edit panel is added to
// the layout that buildList() creates, and reload() needs both the period picker and the panel,
// whose visibility it tests.
TitleMaintenance::TitleMaintenance(const Setting& setting, QWidget* parent)
    : TfrmModelo(setting.caption, setting.componentName, parent)
    , m_setting(setting)
{
    m_list = new Dataset(Connection::main(), this);
    m_list->setObjectName(QStringLiteral("qryListagem"));
    // The key keeps the current title when the list is read again; nothing is posted through it.
    m_list->setUpdateTable(QStringLiteral("contaspagar"), kCodDebito);
    m_binder = new FieldBinder(m_list, this);
    // Editing starts only through the explicit edit() in chooseRow(), which also records whether
    // the title was paid.
    m_binder->setAutoEdit(false);

    buildTopPanel();
    buildList();
    buildEditPanel();
    bindActions();
    reload();
    resize(1200, 520);
}

TitleMaintenance::~TitleMaintenance() = default;

void TitleMaintenance::buildTopPanel()
{
    auto* bar = new QHBoxLayout(panel1());
    bar->setContentsMargins(6, 3, 4, 3);
    m_period = new PeriodPicker(QStringLiteral("dtpInicial"), QStringLiteral("dtpFinal"), panel1());
    bar->addWidget(m_period);
    bar->addStretch(1);
    m_btnSair = new QPushButton(templateIcon(6), QStringLiteral("Sair [ESC]"), panel1());
    m_btnSair->setObjectName(QStringLiteral("btnSair"));
    m_btnSair->setToolTip(QStringLiteral("SAIR [ESC]"));
    // Without a focus policy the button is skipped by Tab, and a click on it leaves the focus
    // where it was.
    m_btnSair->setFocusPolicy(Qt::NoFocus);
    fitCaption(m_btnSair);
    bar->addWidget(m_btnSair);
}

void TitleMaintenance::buildList()
{
    auto* client = new QVBoxLayout(panel2());
    client->setContentsMargins(2, 2, 2, 2);
    m_grid = new GridView(panel2());
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setAccessibleName(m_setting.tipo == QLatin1String("C") ? QStringLiteral("Comissões") : QStringLiteral("Títulos"));
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->setMinimumHeight(150); // a few rows above the edit panel, even in the smallest window
    m_grid->keepSelectionVisible();
    m_model = new DatasetModel(m_list,
        { { QStringLiteral("LANÇAMENTO"), kDtLancamento, 80, Format::Date },
            { QStringLiteral("VENCIMENTO"), kDtVencimento, 80, Format::Date },
            { QStringLiteral("PAGAMENTO"), kDtPagamento, 80, Format::Date },
            { QStringLiteral("NOTA"), QStringLiteral("numnota"), 60, Format::Integer },
            { QStringLiteral("CÓD. CLI."), QStringLiteral("codcli"), 65, Format::Integer },
            { QStringLiteral("CLIENTE"), QStringLiteral("cliente"), 180 },
            { QStringLiteral("CÓD. FORNEC."), QStringLiteral("codfornec"), 90, Format::Integer },
            { QStringLiteral("FORNECEDOR"), QStringLiteral("fornecedor"), 180 },
            { QStringLiteral("VALOR"), kValor, 90, Format::Money },
            { QStringLiteral("HISTÓRICO"), QStringLiteral("historico"), 200 } },
        this);
    m_grid->setDatasetModel(m_model);
    client->addWidget(m_grid, 1);
}

// Boxes take one grid column each, caption in row 0 and box in row 1, with `column` counting on
// through the lambdas. With the percentage box the boxes fill columns 0 to 4, the stretch is
// column 5 and the buttons are 6 and 7; without it each of these last three moves one to the left.
void TitleMaintenance::buildEditPanel()
{
    m_panel = new QFrame(panel2());
    m_panel->setObjectName(QStringLiteral("pnlEdicao"));
    m_panel->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(m_panel);
    int column = 0;
    auto place = [&](const QString& caption, QWidget* box) {
        grid->addWidget(captionFor(caption, box, m_panel), 0, column);
        grid->addWidget(box, 1, column, Qt::AlignLeft);
        ++column;
    };
    auto dateBox = [&](const char* name, const QString& caption, const QString& field) {
        auto* box = new DateBox(m_panel);
        box->setObjectName(QLatin1String(name));
        place(caption, box);
        m_binder->bind(box, field);
        return box;
    };
    auto amountBox = [&](const char* name, const QString& caption, const QString& field, Format format) {
        auto* box = new QLineEdit(m_panel);
        box->setObjectName(QLatin1String(name));
        box->setFixedWidth(110);
        place(caption, box);
        m_binder->bind(box, field, LetterCase::Normal, 0, format);
        return box;
    };
    m_dtLancamento = dateBox("dtpLancamento", QStringLiteral("Data de Lançamento"), kDtLancamento);
    m_dtVencimento = dateBox("dtpVencimento", QStringLiteral("Data de Vencimento"), kDtVencimento);
    m_dtPagamento = dateBox("dtpPagamento", QStringLiteral("Data de Pagamento"), kDtPagamento);
    m_valor = amountBox("edtValor", QStringLiteral("Valor"), kValor, Format::Money);
    // Without the percentage `m_percentual` stays null, so whatever walks over the boxes has to
    // test it first.
    if (m_setting.withPercent)
        m_percentual = amountBox("edtPercComissao", QStringLiteral("Percentual Comissão"), kPercComissao, Format::Percent);
    // An empty column that takes the spare width and so keeps the two buttons at the right edge.
    grid->setColumnStretch(column++, 1);

    m_btnExcluir = new QPushButton(templateIcon(4), QStringLiteral("Excluir [F8]"), m_panel);
    m_btnExcluir->setObjectName(QStringLiteral("btnExcluir"));
    fitCaption(m_btnExcluir);
    m_btnSalvar = new QPushButton(templateIcon(6), QStringLiteral("Sair [ESC]"), m_panel);
    m_btnSalvar->setObjectName(QStringLiteral("btnSairEdicao"));
    m_btnSalvar->setToolTip(QStringLiteral("Salva as alterações e fecha a edição"));
    fitCaption(m_btnSalvar);
    grid->addWidget(m_btnExcluir, 1, column++);
    grid->addWidget(m_btnSalvar, 1, column++);

    QList<QWidget*> order = { m_dtLancamento, m_dtVencimento, m_dtPagamento, m_valor };
    if (m_percentual)
        order << m_percentual;
    order << m_btnSalvar << m_btnExcluir;
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    panel2()->layout()->addWidget(m_panel);
    m_panel->hide();
}

// checkPanel() reports a refusal by throwing, and Qt does not support exceptions that leave a
// slot, so the actions run inside guarded().
void TitleMaintenance::bindActions()
{
    connect(m_period, &PeriodPicker::changed, this, [this] { guarded([this] { reload(); }); });
    connect(m_grid, &GridView::chosen, this, [this](int row) { guarded([this, row] { chooseRow(row); }); });
    connect(m_btnSalvar, &QPushButton::clicked, this, [this] { guarded([this] { actionSave(); }); });
    connect(m_btnExcluir, &QPushButton::clicked, this, [this] { guarded([this] { actionDelete(); }); });
    connect(m_btnSair, &QPushButton::clicked, this, [this] { close(); });
}

QWidget* TitleMaintenance::editPanel() const
{
    return m_panel;
}

bool TitleMaintenance::isEditing() const
{
    // Asks about visibility relative to this window, so the answer does not depend on the window
    // itself being on screen. That matters in the constructor, where reload() asks before the
    // window is shown.
    return m_panel->isVisibleTo(this);
}

QSize TitleMaintenance::minimumSizeHint() const
{
    // Room for the edit panel too, which opens over the same window.
    QSize least = TfrmModelo::minimumSizeHint();
    // The panel is null until buildEditPanel() has run. Once it is visible nothing is added here,
    // since the layout then counts it already.
    if (m_panel && !m_panel->isVisibleTo(this)) {
        const QSize panel = m_panel->minimumSizeHint();
        // The frame of panel2() plus the 2 pixels of layout margin on each side set in
        // buildList().
        const int margins = panel2()->width() - panel2()->contentsRect().width() + 4;
        // The panel sits below the grid, so widths compete while heights add up. With a least size
        // of 700 x 300, a panel of 900 x 90, margins of 6 and a spacing of 6, the result is 906 x
        // 396.
        least.setWidth(std::max(least.width(), panel.width() + margins));
        least.setHeight(least.height() + panel.height() + panel2()->layout()->spacing());
    }
    return least;
}

QString TitleMaintenance::doneTitle()
{
    return QStringLiteral("Manutenção de Comissão");
}

QString TitleMaintenance::changedElsewhereText()
{
    return QStringLiteral("Este título foi alterado ou excluído em outro terminal. A lista será recarregada.");
}

void TitleMaintenance::reload()
{
    // The open edit belongs to the rows about to be closed, so it is dropped first; unsaved
    // changes are lost.
    if (isEditing())
        closePanel();
    const QVariantMap period = m_period->params();
    m_list->close();
    // These columns follow the statement's `order by`, so that each further window continues where
    // the last one ended.
    m_list->setFetchWindow(kListWindow, { kDtLancamento, kCodDebito });
    m_list->setSql(
        kListSql, { m_setting.tipo, period.value(QStringLiteral("dt1")), period.value(QStringLiteral("dt2")) });
    m_list->open();
}

// Reads the list again and returns to the title that was current. The title is found by key, not
// by row number, because a corrected launch date or a deletion shifts the rows.
void TitleMaintenance::rereadList()
{
    const int row = m_list->currentRow();
    const QVariant title = row >= 0 ? m_list->value(row, kCodDebito) : QVariant();
    m_list->refresh();
    // A refreshed list may hold fewer rows than before, so it is read on until the old row number
    // is covered. With row 450 and windows of 200 rows, it goes from 200 to 400 to 600 and stops.
    // With no current row (-1) nothing more is read.
    while (m_list->canFetchMore() && m_list->recordCount() <= row)
        m_list->fetchMore();
    if (title.isValid())
        m_list->locate(kCodDebito, title);
}

void TitleMaintenance::chooseRow(int row)
{
    if (isEditing() || !m_list->isOpen() || row < 0 || row >= m_list->recordCount())
        return;
    m_list->setCurrentRow(row);
    // Taken from the row just made current and before editing starts, so clearing the payment box
    // later does not turn a paid title into an open one.
    m_chosenPaid = !m_list->isNull(kDtPagamento);
    m_list->edit();
    openPanel();
}

void TitleMaintenance::openPanel()
{
    m_binder->refresh();
    // A title listed without payment date is saved without one: its box only shows that.
    m_dtPagamento->setEnabled(m_chosenPaid);
    m_dtPagamento->setToolTip(m_chosenPaid
            ? QString()
            : QStringLiteral("Título em aberto: a baixa é feita no Controle de Comissão e Duplicata"));
    m_panel->show();
    // With the grid and the top panel disabled, neither the current row nor the period can be
    // changed by the user under the open edit.
    m_grid->setEnabled(false);
    panel1()->setEnabled(false);
    m_dtLancamento->setFocus(Qt::OtherFocusReason);
}

// Also ends a successful save: the new values went to the table through correctTitle(), so
// cancelling the dataset's edit loses nothing, and rereadList() then brings them in.
void TitleMaintenance::closePanel()
{
    if (m_list->isEditing())
        m_list->cancel();
    m_panel->hide();
    panel1()->setEnabled(true);
    // Must come before setFocus(), which a disabled widget ignores.
    m_grid->setEnabled(true);
    m_grid->setFocus(Qt::OtherFocusReason);
}

// Refuses, naming the box, what the title cannot be saved with; the focus goes to that box.
void TitleMaintenance::checkPanel()
{
    // Does not return: the throw ends checkPanel() and actionSave() before anything is written,
    // and the panel stays open with the faulty text selected.
    const auto refuse = [](QWidget* box, const QString& why) {
        box->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(box))
            edit->selectAll();
        throw Error(why);
    };
    // Typed dates not yet taken by their box are committed here, so a bad one is reported under
    // that box's name. The payment box of an open title is disabled and skipped.
    for (DateBox* box : { m_dtLancamento, m_dtVencimento, m_dtPagamento }) {
        if (!box->isEnabled() || !box->hasPendingText())
            continue;
        try {
            box->commit();
        } catch (const Error& e) {
            refuse(box, QStringLiteral("%1: %2").arg(box->accessibleName(), e.message()));
        }
    }
    for (QLineEdit* box : { m_valor, m_percentual }) {
        if (!box)
            continue;
        const QString typed = box->text().trimmed();
        QString why;
        // Empty text passes here and is left to requireFilled() below. Amounts may not be
        // negative.
        if (!typed.isEmpty()
            && !(box == m_percentual ? parsePercent(typed, &why) : parseMoney(typed, Sign::NotNegative, &why)))
            refuse(box, invalidValueText(typed, box->accessibleName(), why));
    }
    // Moves what is still only in the boxes into the record. The requireFilled() checks read the
    // record, so they have to come after it.
    m_binder->commitPending();
    requireFilled(*m_list, kDtLancamento, m_dtLancamento);
    requireFilled(*m_list, kDtVencimento, m_dtVencimento);
    if (m_chosenPaid)
        requireFilled(*m_list, kDtPagamento, m_dtPagamento);
    requireFilled(*m_list, kValor, m_valor);
    if (m_percentual)
        requireFilled(*m_list, kPercComissao, m_percentual);
}

// The values as the list shows them, read by row number, as opposed to the edited ones
// actionSave() reads without a row. They tell the write which state of the title the user was
// looking at.
commissions::TitleValues TitleMaintenance::listedValues() const
{
    const int row = m_list->currentRow();
    return { m_list->value(row, kDtLancamento), m_list->value(row, kDtVencimento), m_list->value(row, kDtPagamento),
        m_list->value(row, kValor), m_list->value(row, kPercComissao) };
}

void TitleMaintenance::changedElsewhere()
{
    closePanel();
    Prompt::warning(m_setting.caption, changedElsewhereText());
    rereadList();
}

// A false result from correctTitle() is taken to mean that the title was changed or removed
// elsewhere: the typed values are dropped and the list is read again.
void TitleMaintenance::actionSave()
{
    if (!isEditing())
        return;
    checkPanel();
    const Dataset& title = *m_list;
    const commissions::TitleValues wanted { title.value(kDtLancamento), title.value(kDtVencimento),
        title.value(kDtPagamento), title.value(kValor), title.value(kPercComissao) };
    if (!commissions::correctTitle(Connection::main(), title.value(kCodDebito).toLongLong(), listedValues(), wanted,
            m_setting.withPercent)) {
        changedElsewhere();
        return;
    }
    Prompt::information(doneTitle(), QStringLiteral("Alteração Feita com Sucesso"));
    closePanel();
    rereadList();
}

void TitleMaintenance::actionDelete()
{
    if (!isEditing())
        return;
    if (!Prompt::question(m_setting.caption, QStringLiteral("Deseja excluir este título?"), false))
        return;
    // The key and the listed values identify the title; anything typed in the panel plays no part
    // in the deletion.
    if (!commissions::deleteTitle(Connection::main(), m_list->value(kCodDebito).toLongLong(), listedValues(),
            m_setting.withPercent)) {
        changedElsewhere();
        return;
    }
    Prompt::information(doneTitle(), QStringLiteral("Excluido com Sucesso"));
    closePanel();
    rereadList();
}

void TitleMaintenance::keyPressEvent(QKeyEvent* event)
{
    TfrmModelo::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Escape:
        // Goes through closeEvent(), as the exit button does, so an edit still open is cancelled
        // there.
        close();
        break;
    case Qt::Key_F8:
        // Outside the panel F8 does nothing, so a title has to be opened before it can be deleted.
        if (isEditing())
            guarded([this] { actionDelete(); });
        break;
    default:
        break;
    }
}

void TitleMaintenance::closeEvent(QCloseEvent* event)
{
    // Esc closes without saving what the edit panel shows.
    if (m_list->isEditing())
        m_list->cancel();
    TfrmModelo::closeEvent(event);
}

} // namespace lumaro
