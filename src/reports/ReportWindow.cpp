/*
 * Supplies the shared parts of a report window and takes the chosen period and search text to a
 * grid, a total and a printed report. A derived window makes its widgets first and binds the
 * actions afterwards, because binding uses the pointers those steps set. By default a changed date
 * or search text ends in reload, and openList remembers the statement it opens. Printing runs that
 * statement again through listedRows, so the report does not depend on how far the grid has
 * scrolled.
 */
#include "reports/ReportWindow.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "printing/TextReport.h"
#include "reports/ReportMail.h"
#include "reports/ReportPreview.h"
#include "widgets/BarButton.h"
#include "widgets/Captions.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>

#include <algorithm>
#include <limits>

namespace lumaro {

ReportWindow::ReportWindow(
    const QString& caption, const QString& componentName, const QString& listName, QWidget* parent)
    : TfrmModelo(caption, componentName, parent)
{
    // The dataset is a child of the window, and openList reopens this same object each time, so
    // the model built on it in makeGrid keeps its source.
    m_list = new Dataset(Connection::main(), this);
    m_list->setObjectName(listName);
}

ReportWindow::~ReportWindow() = default;

// --- the parts ---

void ReportWindow::buildButtonBar(int margin, bool closeHint)
{
    // The strip may already have a horizontal row. It is then extended and keeps its own margins,
    // since `margin` applies only to a row made here.
    auto* bar = qobject_cast<QHBoxLayout*>(panel1()->layout());
    if (!bar) {
        bar = new QHBoxLayout(panel1());
        bar->setContentsMargins(4, margin, 4, margin);
    }
    m_print = barButton(panel1(), QStringLiteral("Imprimir [F3]"), "btnImprimir", 7);
    m_close = barButton(panel1(), QStringLiteral("Sair [ESC]"), "btnSair", 6);
    if (closeHint)
        m_close->setToolTip(QStringLiteral("SAIR [ESC]"));
    bar->addWidget(m_print);
    bar->addStretch(1);
    bar->addWidget(m_close);
}

// Creates the boxes without placing them, so it must run before fillPeriodRow and
// bindReportActions. With the caption "Emissão", an empty second box is reported as "Emissão:
// fim".
void ReportWindow::makePeriod(const QString& caption, QWidget* parent)
{
    m_from = new DateBox(parent);
    m_from->setObjectName(QStringLiteral("dtpInicio"));
    m_to = new DateBox(parent);
    m_to->setObjectName(QStringLiteral("dtpFim"));
    m_from->setAccessibleName(caption + QStringLiteral(": início"));
    m_to->setAccessibleName(caption + QStringLiteral(": fim"));
}

void ReportWindow::fillPeriodRow(QHBoxLayout* row, QWidget* parent)
{
    auto* a = new QLabel(QStringLiteral("a"), parent);
    a->setBuddy(m_to); // the box keeps its own name
    row->addWidget(m_from);
    row->addWidget(a);
    row->addWidget(m_to);
}

void ReportWindow::makeSearch(QWidget* parent, int minimumWidth)
{
    m_search = new QLineEdit(parent);
    m_search->setObjectName(QStringLiteral("edtBusca"));
    m_search->setMaxLength(150);
    m_search->setMinimumWidth(minimumWidth);
    FieldBinder::forceCase(m_search, LetterCase::Upper);
}

void ReportWindow::makeTotal(QWidget* parent, int minimumWidth)
{
    m_total = new QLabel(formatMoney(0), parent);
    m_total->setObjectName(QStringLiteral("lblTotal"));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_total->setMinimumWidth(minimumWidth);
    QFont bold = m_total->font();
    bold.setBold(true);
    m_total->setFont(bold);
}

void ReportWindow::makeGrid(QWidget* parent, const QString& objectName, const QList<ColumnSpec>& columns)
{
    m_grid = new GridView(parent);
    m_grid->setObjectName(objectName);
    m_grid->setAccessibleName(caption());
    m_grid->setDatasetModel(new DatasetModel(m_list, columns, m_grid));
}

// Captions go into grid row 0 and boxes into row 1, one column per cell. The box must not be null
// even when `row` is set, as it supplies the caption's parent and buddy. The layout is returned
// without a parent for the caller to install.
QGridLayout* ReportWindow::filterRow(const QList<FilterCell>& cells, int spacing)
{
    auto* filters = new QGridLayout;
    filters->setHorizontalSpacing(spacing);
    filters->setVerticalSpacing(2);
    for (int column = 0; column < cells.size(); ++column) {
        const FilterCell& cell = cells.at(column);
        auto* caption = new QLabel(cell.caption, cell.box->parentWidget());
        caption->setBuddy(cell.box);
        if (cell.box->accessibleName().isEmpty())
            cell.box->setAccessibleName(captionText(cell.caption));
        filters->addWidget(caption, 0, column);
        if (cell.row)
            filters->addLayout(cell.row, 1, column);
        else
            filters->addWidget(cell.box, 1, column);
    }
    return filters;
}

// Needs the buttons, the period and the search box to exist. The lambdas call virtual methods, so
// an override of printList, periodChanged or searchChanged takes effect without a new connection.
void ReportWindow::bindReportActions()
{
    connect(m_print, &QPushButton::clicked, this, [this] { guarded([this] { printList(); }); });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_from, &DateBox::dateChanged, this, [this] { guarded([this] { periodChanged(); }); });
    connect(m_to, &DateBox::dateChanged, this, [this] { guarded([this] { periodChanged(); }); });
    connect(m_search, &QLineEdit::textChanged, this,
        [this](const QString& text) { guarded([this, text] { searchChanged(text); }); });
    setTabOrder(m_from, m_to);
    setTabOrder(m_to, m_search);
}

void ReportWindow::openCurrentMonth()
{
    const QDate today = Session::now().date();
    m_from->setDate(QDate(today.year(), today.month(), 1));
    m_to->setDate(today);
    guarded([this] { reload(); });
}

void ReportWindow::fitColumns(int minimumWidth, int height, const QList<ColumnSpec>& columns)
{
    int width = 0;
    for (const ColumnSpec& c : columns)
        width += c.width;
    // With a minimum of 600, columns adding up to 900 give 948 pixels and columns adding up to
    // 1400 give 1340. The minimum must not exceed 1340, or the bounds contradict each other.
    resize(qBound(minimumWidth, width + 48, 1340), height);
}

// --- what the window does ---

void ReportWindow::periodChanged()
{
    reload();
}

void ReportWindow::searchChanged(const QString&)
{
    reload();
}

void ReportWindow::printKey()
{
    printList();
}

void ReportWindow::printList()
{
    takeTypedDates();
    previewListReport();
}

// --- helpers ---

QString ReportWindow::totalText() const
{
    return m_total->text();
}

QString ReportWindow::periodLine() const
{
    return m_from->text() + QStringLiteral(" a ") + m_to->text();
}

void ReportWindow::showTotal(double value)
{
    m_total->setText(formatMoney(value));
}

void ReportWindow::requirePeriod()
{
    // The start is checked first, so it is the one named when both boxes are empty. Closing the
    // list before the throw keeps rows of an earlier period from standing beside an empty date.
    for (DateBox* box : { m_from, m_to }) {
        if (!box->date().isValid()) {
            m_list->close();
            showTotal(0);
            throw Error(QStringLiteral("Informe a data do campo \"%1\".").arg(box->accessibleName()));
        }
    }
}

void ReportWindow::takeTypedDates()
{
    for (DateBox* box : { m_from, m_to }) {
        if (box->hasPendingText()) {
            try {
                box->commit();
            } catch (const Error& e) {
                box->setFocus(Qt::OtherFocusReason);
                throw Error(QStringLiteral("%1: %2").arg(box->accessibleName(), e.message()));
            }
        }
    }
}

void ReportWindow::openList(const QString& sql, const QVariantList& params, const QStringList& orderColumns)
{
    // The statement and its parameters are kept because listedRows needs them later for the report
    // and its count. The fetch window is set before the open that uses it.
    m_list->close();
    m_listSql = sql;
    m_listParams = params;
    m_list->setFetchWindow(kListWindow, orderColumns);
    m_list->open(sql, params);
}

ListRows ReportWindow::listedRows()
{
    // Below this the pages are laid out in the blink of an eye.
    constexpr qint64 kProgressFrom = 5000;
    if (!m_list->isOpen())
        return {};
    Connection& connection = m_list->connection();
    ListRows rows = ListRows::query(connection, m_listSql, m_listParams);
    if (!statusBar())
        return rows;
    // The grid holds the whole list when the server had no more to give; else the server counts it.
    const qint64 count
        = m_list->canFetchMore() ? countRows(connection, m_listSql, m_listParams) : qint64(m_list->recordCount());
    // A list of 120 rows is whole in the grid's window of 200, so its record count serves and no
    // bar appears. A list of 12000 is counted by the server and gets a bar from 0 to 12000.
    if (count < kProgressFrom)
        return rows;
    if (!m_progress) {
        m_progress = new QProgressBar(statusBar());
        m_progress->setObjectName(QStringLiteral("pbRelatorio"));
        m_progress->setAccessibleName(QStringLiteral("Progresso do relatório"));
        m_progress->setFormat(QStringLiteral("Relatório: %v de %m linhas"));
        m_progress->setMinimumWidth(220);
        statusBar()->addPermanentWidget(m_progress);
    }
    // QProgressBar works in int, so a larger count is cut to the int maximum. The callback below
    // limits `done` to the bar's maximum for the same reason.
    m_progress->setRange(0, int(std::min<qint64>(count, std::numeric_limits<int>::max())));
    m_progress->setValue(0);
    m_progress->setVisible(true);
    // Gets the bar painted before the rows start coming. User input is excluded so that a key or
    // click cannot start another action from inside this one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // While the rows come, the connection is the report's: no event is handled (a timer or the
    // grid reading more would run a statement in the middle of the result), the bar is only
    // painted again.
    QPointer<QProgressBar> bar = m_progress;
    rows.progress = [bar](qint64 done) {
        if (!bar)
            return;
        bar->setValue(int(std::min<qint64>(done, bar->maximum())));
        bar->repaint();
    };
    return rows;
}

void ReportWindow::previewListReport()
{
    TextReport report(PageSetup::listReport(reportTitle()));
    {
        // Hides the bar on leaving the block, also when buildListReport throws, and in any case
        // before the preview opens.
        const auto hide = qScopeGuard([this] {
            if (m_progress)
                m_progress->setVisible(false);
        });
        buildListReport(report);
    }
    // The mail handler must be in place before the preview, which offers e-mail only when the
    // report handles it.
    installReportMail(report, this);
    showPreview(report, this);
}

void ReportWindow::keyPressEvent(QKeyEvent* event)
{
    TfrmModelo::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_F3:
        event->accept();
        // F3 goes through printKey and the button through printList, so a derived window can
        // change one without the other.
        guarded([this] { printKey(); });
        break;
    case Qt::Key_Escape:
        event->accept();
        close();
        break;
    default:
        break;
    }
}

} // namespace lumaro
