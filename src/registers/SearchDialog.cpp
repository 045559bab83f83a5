/*
 * Runs a search window whose list is queried again on each change of the typed text, and passes a
 * chosen row on to a derived class. The constructor builds the top strip, then the grid, and
 * connects signals last because the connections use widgets from both steps. Derived classes
 * supply the query through statement() and the hand-over through deliver(), which search() and
 * choose() call. Enter in the grid and the grid's own chosen signal both end in choose().
 */
#include "registers/SearchDialog.h"

#include "core/ActionGuard.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumaro {

// No search runs during construction: statement() is pure virtual here and the derived part does
// not exist yet. The list stays closed until the text changes or search() is called.
SearchDialog::SearchDialog(const QString& caption, const QString& componentName, const QString& prompt,
    const QList<ColumnSpec>& columns, QWidget* parent)
    : TfrmModelo(caption, componentName, parent)
{
    buildLayout(prompt);
    buildGrid(columns);
    bindActions();
}

void SearchDialog::buildLayout(const QString& prompt)
{
    m_topBar = new QHBoxLayout(panel1());
    m_topBar->setContentsMargins(6, 2, 6, 2);
    m_topBar->setSpacing(10);

    auto* promptAndBox = new QVBoxLayout;
    promptAndBox->setSpacing(1);
    m_prompt = new QLabel(prompt, panel1());
    m_prompt->setObjectName(QStringLiteral("Label1"));
    m_searchBox = new QLineEdit(panel1());
    m_searchBox->setObjectName(QStringLiteral("edtPesquisa"));
    m_searchBox->setMinimumWidth(260);
    FieldBinder::forceCase(m_searchBox, LetterCase::Upper);
    m_prompt->setBuddy(m_searchBox);
    promptAndBox->addWidget(m_prompt);
    promptAndBox->addWidget(m_searchBox);
    promptAndBox->addStretch();
    m_topBar->addLayout(promptAndBox);
    // The position is 1 here, right after the prompt. Each addToTopBar() inserts there and moves
    // it on, so a first filter lands at 1, a second at 2, and the stretch and close button shift
    // right behind them.
    m_filterPosition = m_topBar->count();
    m_topBar->addStretch(1);

    m_closeButton = new QPushButton(QStringLiteral("Sair [ESC]"), panel1());
    m_closeButton->setObjectName(QStringLiteral("btnSair"));
    m_closeButton->setToolTip(QStringLiteral("SAIR [ESC]"));
    // Push buttons in a QDialog are auto-default, so Enter in the search box could otherwise press
    // this one and close the window.
    m_closeButton->setAutoDefault(false);
    m_closeButton->setMinimumHeight(30);
    m_topBar->addWidget(m_closeButton, 0, Qt::AlignVCenter);

    m_searchBox->setFocus();
}

void SearchDialog::buildGrid(const QList<ColumnSpec>& columns)
{
    m_result = new Dataset(Connection::main(), this);
    m_result->setObjectName(QStringLiteral("qryPesquisa"));
    // A short text can match most of a table: the grid gets the rows it can show and more as it
    // scrolls, so a keystroke never waits for the whole table.
    m_result->setFetchWindow(kFetchWindow);

    auto* layout = new QVBoxLayout(panel2());
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new GridView(panel2());
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setAccessibleName(caption());
    m_model = new DatasetModel(m_result, columns, this);
    m_grid->setDatasetModel(m_model);
    m_grid->installEventFilter(this);
    layout->addWidget(m_grid);
}

void SearchDialog::bindActions()
{
    connect(m_searchBox, &QLineEdit::textChanged, this, &SearchDialog::search);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // A row outside the result leaves the current row as it was, but the choice still goes ahead.
    connect(m_grid, &GridView::chosen, this, [this](int row) {
        if (m_result->isOpen() && row >= 0 && row < m_result->recordCount())
            guarded([&] { m_result->setCurrentRow(row); });
        choose();
    });
}

void SearchDialog::addToTopBar(QWidget* widget, int stretch)
{
    m_topBar->insertWidget(m_filterPosition++, widget, stretch);
}

void SearchDialog::sendDownToGrid(QWidget* widget)
{
    m_downToGrid << widget;
    widget->installEventFilter(this);
}

// Example: asked for 640 x 440 while the caption needs 700, the window opens at 700 x 440. The 0
// in the height leaves that minimum to the layout alone.
void SearchDialog::setClientSize(int width, int height)
{
    // Opens at its design size; it may be made larger (the grid takes the room), never smaller
    // than what shows its captions whole.
    setMinimumSize(minimumSizeHint().expandedTo(QSize(captionWidth(), 0)));
    resize(QSize(width, height).expandedTo(minimumSize()));
}

void SearchDialog::search()
{
    // Closed before the new statement is built, so a failure cannot leave rows of the earlier text
    // under the new one.
    m_result->close();
    guarded([&] {
        m_searched = statement(m_searchBox->text());
        search::open(*m_result, m_searched, kFetchWindow);
    });
}

QString SearchDialog::chosenValue(const QString& field) const
{
    if (!m_result->isOpen() || m_result->isEmpty() || m_result->currentRow() < 0)
        return {};
    return m_result->asString(field);
}

void SearchDialog::choose()
{
    // The dialog is accepted only when guarded() reports success; after a failed hand-over it
    // stays open with its list.
    if (guarded([this] { deliver(); }))
        accept();
}

void SearchDialog::keyPressEvent(QKeyEvent* event)
{
    TfrmModelo::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape)
        reject();
}

bool SearchDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_grid && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Also on an empty list: the caller then gets an empty value.
            choose();
            // Returning true ends the event here, so the grid does not handle the same key as
            // well.
            return true;
        }
        if (key->key() == Qt::Key_Down && m_downToGrid.contains(watched)) {
            m_grid->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return TfrmModelo::eventFilter(watched, event);
}

void SearchDialog::done(int result)
{
    // accept() and reject() both pass through done(), so one override covers every ending.
    // deliver() has already read the row by then, because choose() calls it before accept().
    CloseQueries();
    TfrmModelo::done(result);
}

} // namespace lumaro
