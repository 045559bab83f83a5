/*
 * Keeps a table's selected row and a dataset's current row equal in both directions, and offers
 * row actions on keys. A selection change moves the dataset while m_syncing blocks the echo, then
 * followDataset reads back where the dataset really stands; a change in the dataset goes straight
 * to followDataset. Row actions collect in m_rowActions, from which the hint and the enabled state
 * are rebuilt when one is added, and the enabled state again when the model's rows change.
 */
#include "widgets/GridView.h"

#include "core/ActionGuard.h"
#include "widgets/GridAccessible.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpression>

namespace lumaro {

GridView::GridView(QWidget* parent)
    : QTableView(parent)
{
    installGridAccessible();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setHighlightSections(false);
    // The corner button (selects every row) is named for a screen reader like any button.
    for (QAbstractButton* corner : findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        corner->setAccessibleName(QStringLiteral("Selecionar tudo"));
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit chosen(index.row());
    });
}

// Copies the two highlight colours of the Active group into the Inactive one. The copy is made
// once, so a different palette set later needs this call again.
void GridView::keepSelectionVisible()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(
        QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);
}

QString GridView::actionName(const QAction* action)
{
    QString name = action->text();
    // Drops an ampersand that no other ampersand follows: "&Editar" becomes "Editar", and "A && B"
    // becomes "A & B" because the first of the pair stays.
    name.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return name.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

namespace {

// A key as the office's keyboards label it.
QString keyName(const QKeySequence& key)
{
    if (key == QKeySequence(Qt::Key_Return) || key == QKeySequence(Qt::Key_Enter))
        return QStringLiteral("Enter");
    if (key == QKeySequence(Qt::Key_Delete))
        return QStringLiteral("Del");
    return key.toString(QKeySequence::NativeText);
}

} // namespace

void GridView::addRowAction(QAction* action, const QList<QKeySequence>& keys)
{
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
    QStringList names;
    for (const QKeySequence& key : keys) {
        const QString name = keyName(key);
        // Return and Enter both read "Enter", so the list Return, Enter, F2 gives "Enter ou F2".
        if (!names.contains(name))
            names << name;
    }
    // Set before updateHint, which joins these tool tips. Both arguments go in one call, so a "%2"
    // inside the action's name is not replaced.
    action->setToolTip(QStringLiteral("%1 (%2)").arg(actionName(action), names.join(QStringLiteral(" ou "))));
    addAction(action);
    m_rowActions << action;
    updateRowActions();
    updateHint();
}

void GridView::setHint(const QString& hint)
{
    m_hint = hint;
    updateHint();
}

void GridView::updateHint()
{
    QStringList lines;
    if (!m_hint.isEmpty())
        lines << m_hint;
    if (!m_rowActions.isEmpty()) {
        QStringList keys;
        for (QAction* action : std::as_const(m_rowActions))
            keys << action->toolTip();
        lines << QStringLiteral("Teclas: %1.").arg(keys.join(QStringLiteral("; ")));
    }
    setToolTip(lines.join(QLatin1Char('\n')));
    setAccessibleDescription(lines.join(QLatin1Char(' ')));
}

void GridView::updateRowActions()
{
    // No model counts as no rows. The row count alone decides, so an enabled state set elsewhere
    // lasts only until the next run of this method.
    const bool rows = model() && model()->rowCount() > 0;
    for (QAction* action : std::as_const(m_rowActions))
        action->setEnabled(rows);
}

void GridView::setDatasetModel(DatasetModel* model)
{
    m_model = model;
    // Replaces the selection model, so the currentRowChanged connection below has to come after
    // it.
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, &GridView::updateRowActions);
    connect(model, &QAbstractItemModel::layoutChanged, this, &GridView::updateRowActions);
    connect(model, &QAbstractItemModel::rowsInserted, this, &GridView::updateRowActions);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &GridView::updateRowActions);
    updateRowActions();
    // Each column at its design width, never narrower than its heading; the last one takes
    // the room left when the grid grows.
    for (int c = 0; c < model->columns().size(); ++c) {
        const int heading = horizontalHeader()->sectionSizeHint(c);
        const int design = model->columns().at(c).width;
        // A design width of 60 under a heading that needs 85 gives 85; a design width of 0 starts
        // from the header's default size instead.
        setColumnWidth(c, std::max(design > 0 ? design : horizontalHeader()->defaultSectionSize(), heading));
    }
    horizontalHeader()->setStretchLastSection(true);
    Dataset* ds = model->dataset();
    connect(ds, &Dataset::currentChanged, this, &GridView::followDataset);
    connect(ds, &Dataset::reset, this, &GridView::followDataset);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (m_syncing || !current.isValid() || !m_model)
            return;
        m_syncing = true;
        guarded([&] { m_model->dataset()->setCurrentRow(current.row()); });
        // Cleared before the next call, because followDataset returns at once while the flag is
        // set.
        m_syncing = false;
        followDataset(); // a refused move (a record that cannot be saved) puts the selection back
    });
    followDataset();
}

void GridView::followDataset()
{
    if (m_syncing || !m_model)
        return;
    m_syncing = true;
    const int row = m_model->dataset()->currentRow();
    // A current row outside the model, such as -1 or rowCount(), has no line to mark, so the
    // selection is cleared instead.
    if (row >= 0 && row < m_model->rowCount()) {
        // The user's column is kept; with no current index column() is -1, which becomes 0.
        const QModelIndex index = m_model->index(row, std::max(0, currentIndex().column()));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clearSelection();
    }
    m_syncing = false;
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    // Accepting the key stops it here; passed on to a TfrmModelo, Enter would move the focus to
    // the next box. Without a current row the table handles it as usual.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit chosen(currentIndex().row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace lumaro
