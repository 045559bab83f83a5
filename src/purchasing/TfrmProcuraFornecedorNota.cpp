#include "purchasing/TfrmProcuraFornecedorNota.h"

#include "core/ActionGuard.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/LikePattern.h"
#include "widgets/GridView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace lumaro {

namespace {

struct FilterDesign
{
    const char* title;
    const char* objectName;
    // The typed text is the one parameter of each; the rows come in the order of the chosen
    // column and then the code, so that the windows read one after another (each after the last
    // row read) neither repeat nor skip a supplier. Only what the grid shows and the choice
    // delivers is read. (The CNPJ's statement is the search service's: see statement().)
    const char* rows;
    const char* orderColumn;
    const char* count; // how many rows there are, from the column's index, reading no more than the limit
    const char* prompt;
    int boxWidth;
};

const FilterDesign kFilters[] = {
    { "CNPJ", "rbCnpj", nullptr, "cgc", nullptr, "Digite um CNPJ para a pesquisa", 113 },
    { "RAZÃO SOCIAL", "rbRazaoSocial",
        "select codfornec, cgc, fornecedor, fantasia from cadfornec where fornecedor like ? "
        "order by fornecedor, codfornec",
        "fornecedor", "select count(*) from (select 1 from cadfornec where fornecedor like ? limit ?) found",
        "Digite uma RAZÃO SOCIAL para a pesquisa", 369 },
    { "FANTASIA", "rbFantasia",
        "select codfornec, cgc, fornecedor, fantasia from cadfornec where fantasia like ? "
        "order by fantasia, codfornec",
        "fantasia", "select count(*) from (select 1 from cadfornec where fantasia like ? limit ?) found",
        "Digite um NOME FANTASIA para a pesquisa", 369 },
};

QList<ColumnSpec> gridColumns()
{
    return {
        { QStringLiteral("CNPJ"), QStringLiteral("cgc"), 113 },
        { QStringLiteral("CÓDIGO"), QStringLiteral("codfornec"), 59, Format::Integer },
        { QStringLiteral("RAZÃO SOCIAL"), QStringLiteral("fornecedor"), 300 },
        { QStringLiteral("FANTASIA"), QStringLiteral("fantasia"), 300 },
    };
}

} // namespace

TfrmProcuraFornecedorNota::TfrmProcuraFornecedorNota(CodeBoxCaller& caller, QWidget* parent)
    : SearchDialog(QStringLiteral("Procura Fornecedor"), QStringLiteral("frmProcuraFornecedorNota"),
        QStringLiteral("Selecione um dos filtros ao lado para executar a pesquisa:"), gridColumns(), parent)
    , m_caller(caller)
{
    buildFilter();
    buildCounter();
    const int widened = fitCnpjColumn();
    bindKeys();
    // The design size, wider by what the CNPJ column took, so that every column shows whole.
    setClientSize(781 + widened, 554);
    search();
}

void TfrmProcuraFornecedorNota::buildFilter()
{
    m_prompt = findChild<QLabel*>(QStringLiteral("Label1"));
    m_nameValidator = const_cast<QValidator*>(searchBox()->validator()); // upper case as typed
    // Under the mask the validator sees the text as shown: typed characters, the mask's
    // literals and "_" where nothing was typed. Letters outside A-Z (accented) are refused.
    m_cnpjValidator
        = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z_./-]*")), searchBox());

    m_filterGroup = new QGroupBox(QStringLiteral("Filtros"), panel1());
    m_filterGroup->setObjectName(QStringLiteral("rgFiltros"));
    auto* row = new QHBoxLayout(m_filterGroup);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(14);
    m_filter = new QButtonGroup(this);
    for (int id = Cnpj; id <= Fantasia; ++id) {
        auto* button = new QRadioButton(QString::fromUtf8(kFilters[id].title), m_filterGroup);
        button->setObjectName(QString::fromLatin1(kFilters[id].objectName));
        m_filter->addButton(button, id);
        row->addWidget(button);
    }
    addToTopBar(m_filterGroup);
    panel1()->setFixedHeight(64);

    m_filter->button(RazaoSocial)->setChecked(true);
    fitBox(RazaoSocial);
    // A click chooses, also on the filter already chosen.
    // A choice made any way (a click, the Space key, a screen reader's Toggle) takes effect; a
    // click on the filter already chosen searches again.
    connect(m_filter, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !m_choosing) {
            m_toggled = true;
            chooseFilter(Filter(id));
        }
    });
    connect(m_filter, &QButtonGroup::idClicked, this, [this](int id) {
        if (!std::exchange(m_toggled, false))
            chooseFilter(Filter(id));
    });
}

void TfrmProcuraFornecedorNota::buildCounter()
{
    // Under the box, in the prompt's column.
    auto* column = qobject_cast<QVBoxLayout*>(topBar()->itemAt(0)->layout());
    m_counter = new QLabel(panel1());
    m_counter->setObjectName(QStringLiteral("lblQuantidade"));
    column->insertWidget(column->indexOf(searchBox()) + 1, m_counter);
    connect(searchResult(), &Dataset::reset, this, &TfrmProcuraFornecedorNota::showCount);
    showCount();
}

int TfrmProcuraFornecedorNota::fitCnpjColumn()
{
    // Never narrower than designed, and wide enough for a formatted CNPJ.
    const int designed = grid()->columnWidth(0);
    const int whole = grid()->fontMetrics().horizontalAdvance(QStringLiteral("00.000.000/0000-00")) + 12;
    grid()->setColumnWidth(0, std::max(designed, whole));
    return grid()->columnWidth(0) - designed;
}

void TfrmProcuraFornecedorNota::bindKeys()
{
    // Down arrow anywhere but in the grid goes to the grid.
    sendDownToGrid(searchBox());
    for (QAbstractButton* button : m_filter->buttons())
        sendDownToGrid(button);
    sendDownToGrid(closeButton());
}

QString TfrmProcuraFornecedorNota::cnpjMask()
{
    return QStringLiteral(">NN.NNN.NNN/NNNN-00;_");
}

TfrmProcuraFornecedorNota::Filter TfrmProcuraFornecedorNota::filter() const
{
    const int id = m_filter ? m_filter->checkedId() : -1;
    return id >= Cnpj && id <= Fantasia ? Filter(id) : RazaoSocial;
}

void TfrmProcuraFornecedorNota::fitBox(Filter filter)
{
    QLineEdit* box = searchBox();
    const bool cnpj = filter == Cnpj;
    const QString mask = cnpj ? cnpjMask() : QString();
    if (box->inputMask() != mask) {
        // A name does not fit a CNPJ's mask nor the other way round: the box starts empty.
        const QSignalBlocker quiet(box);
        box->clear();
        box->setValidator(cnpj ? m_cnpjValidator : m_nameValidator);
        box->setInputMask(mask);
        box->clear();
    }
    int width = kFilters[filter].boxWidth;
    if (cnpj) {
        // A whole CNPJ of wide letters stays in sight.
        const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
        width = std::max(
            width, box->fontMetrics().horizontalAdvance(QStringLiteral("WW.WWW.WWW/WWWW-00")) + 2 * frame + 8);
    }
    box->setMinimumWidth(0);
    box->setFixedWidth(width);
}

void TfrmProcuraFornecedorNota::chooseFilter(Filter filter)
{
    m_choosing = true;
    m_filter->button(filter)->setChecked(true);
    m_choosing = false;
    fitBox(filter);
    m_prompt->setText(QString::fromUtf8(kFilters[filter].prompt));
    searchBox()->setFocus(Qt::OtherFocusReason);
    search();
}

QString TfrmProcuraFornecedorNota::cnpjPattern(const QString& maskedText)
{
    QString pattern;
    for (const QChar c : maskedText) {
        if (c == u'.' || c == u'/' || c == u'-')
            continue; // the mask's literals: the column is compared without them
        if (c == u'_')
            pattern += c; // a position not typed yet
        else
            pattern += LikePattern::escape(QStringView(&c, 1));
    }
    return pattern + u'%';
}

// The rows of the typed text (see kFilters).
SearchDialog::Statement TfrmProcuraFornecedorNota::statement(const QString& text) const
{
    if (filter() == Cnpj) {
        // Formatted or not, a stored CNPJ is compared by its characters alone; the characters
        // typed before the first position left open find it in the search index.
        const QString shown = searchBox()->displayText();
        QString typed;
        for (const QChar c : shown) {
            if (c == u'_')
                break;
            if (c != u'.' && c != u'/' && c != u'-')
                typed += c;
        }
        return search::suppliersByCnpj(searchResult()->connection(), cnpjPattern(shown), typed);
    }
    const QString pattern = LikePattern::beginningWith(text);
    return { QString::fromLatin1(kFilters[filter()].rows), { pattern },
        { QString::fromLatin1(kFilters[filter()].orderColumn), QStringLiteral("codfornec") },
        QString::fromLatin1(kFilters[filter()].count), { pattern } };
}

// How many suppliers the text finds, counted by the server (the grid holds only the rows read so
// far) no further than kCountLimit, once per search.
void TfrmProcuraFornecedorNota::showCount()
{
    if (!searchResult()->isOpen()) {
        m_counter->setText(QStringLiteral("QUANTIDADE: 00"));
        return;
    }
    const Statement& rows = searchedStatement();
    qint64 count = searchResult()->recordCount();
    if (rows.sql == m_countedSql && rows.params == m_countedParams)
        count = m_counted; // the same search read again: the server's count is still the one made
    else if (searchResult()->canFetchMore()) {
        guarded([&] {
            count = search::countAtMost(searchResult()->connection(), rows, kCountLimit);
            m_countedSql = rows.sql;
            m_countedParams = rows.params;
            m_counted = count;
        });
    }
    m_counter->setText(count > kCountLimit
            ? QStringLiteral("QUANTIDADE: mais de %1").arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(kCountLimit))
            : QStringLiteral("QUANTIDADE: %1").arg(count, 2, 10, QLatin1Char('0')));
}

void TfrmProcuraFornecedorNota::deliver()
{
    const QString code = chosenValue(QStringLiteral("codfornec"));
    if (code.isEmpty())
        return; // an empty list offers nothing to choose (see eventFilter)
    const QString box = QStringLiteral("codfornec");
    m_caller.setCode(box, code);
    m_caller.lookUpCode(box);
}

bool TfrmProcuraFornecedorNota::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Enter on an empty list chooses nothing: the picker stays open.
        if (enter && watched == grid() && (!searchResult()->isOpen() || searchResult()->isEmpty()))
            return true;
        // Enter in the box searches again; the template then moves to the next control. (Not on
        // returnPressed: a box with a mask sends it only when the whole CNPJ is typed.)
        if (enter && watched == searchBox())
            search();
    }
    return SearchDialog::eventFilter(watched, event);
}

} // namespace lumaro
