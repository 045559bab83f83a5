/*
 * Shows the outcome of a batch as a modal window. The constructor lays out the labels, an empty
 * table and the OK button; the caller then adds its rows with addRow and calls show last, because
 * the column widths are measured from the rows present. fileLine turns a file's result into two of
 * the cells.
 */
#include "purchasing/BatchSummary.h"

#include "data/Formats.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace lumaro {

BatchSummaryDialog::BatchSummaryDialog(QWidget* parent, const QString& objectName, const QString& title,
    const QString& totals, const QString& failure, const QString& tableName, const QStringList& headers)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(title);
    m_layout = new QVBoxLayout(this);
    m_totals = new QLabel(totals, this);
    m_totals->setObjectName(QStringLiteral("lblResumo"));
    m_totals->setWordWrap(true);
    m_layout->addWidget(m_totals);
    if (!failure.isEmpty()) {
        auto* stopped = new QLabel(failure, this);
        stopped->setObjectName(QStringLiteral("lblFalha"));
        stopped->setWordWrap(true);
        warn(stopped);
        m_layout->addWidget(stopped);
    }

    m_table = new QTableWidget(0, int(headers.size()), this);
    m_table->setObjectName(QStringLiteral("tblResumo"));
    m_table->setAccessibleName(tableName);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setVisible(false);
    m_table->setWordWrap(true);
    m_layout->addWidget(m_table, 1);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    m_layout->addWidget(m_buttons);
}

void BatchSummaryDialog::addRow(const QStringList& cells, const QString& firstTip)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells.at(column));
        // The tip keeps a long text readable when its cell is too narrow for it.
        item->setToolTip(column == 0 && !firstTip.isEmpty() ? firstTip : cells.at(column));
        m_table->setItem(row, column, item);
    }
}

// Hides QWidget::show and, unlike it, blocks until the window is closed, returning the dialog's
// result code. A column measured at 450 with a limit of 380 becomes 380; one measured at 300 stays
// at 300.
int BatchSummaryDialog::show(const QList<QPair<int, int>>& widest)
{
    m_table->resizeColumnsToContents();
    for (const auto& [column, width] : widest)
        m_table->setColumnWidth(column, std::min(m_table->columnWidth(column), width));
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Row heights come after the width limits, since a narrower column wraps its text into more
    // lines.
    m_table->resizeRowsToContents();
    resize(1280, 460);
    return exec();
}

QPair<QString, QString> BatchSummaryDialog::fileLine(const mailcapture::FileResult& f)
{
    QString status = mailcapture::statusText(f.status);
    status[0] = status[0].toUpper();
    // Only an imported file has a value worth showing; other statuses give their reason. Notes
    // about cut texts follow in both cases, as in "reason — cortado: first; second".
    QString detail = f.status == mailcapture::FileResult::Status::Imported ? formatMoney(f.value) : f.reason;
    if (!f.notes.isEmpty())
        detail += QStringLiteral(" — cortado: %1").arg(f.notes.join(QStringLiteral("; ")));
    return { status, detail };
}

void BatchSummaryDialog::warn(QLabel* label)
{
    label->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold;"));
}

} // namespace lumaro
