#include "finance/AccountReportWindow.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "printing/TextReport.h"
#include "registers/RegisterWidgets.h"
#include "reports/ReportMail.h"
#include "reports/ReportPreview.h"
#include "widgets/Captions.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/Icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumaro {

AccountReportWindow::AccountReportWindow(const AccountReportKind& kind, QWidget* parent)
    : TfrmModelo(kind.caption, kind.componentName, parent)
    , m_kind(kind)
{
    m_list = new Dataset(Connection::main(), this);
    m_list->setObjectName(QStringLiteral("qryContas"));
    buildLayout();
    bindActions();
    const QDate today = Session::now().date();
    m_from->setDate(QDate(today.year(), today.month(), 1));
    m_to->setDate(today);
    guarded([this] { reload(); });
    // Wide enough for every column of the grid, on a 1366-pixel screen at most.
    int columns = 0;
    for (const ColumnSpec& c : m_kind.grid)
        columns += c.width;
    resize(qBound(980, columns + 48, 1340), 560);
    focusFirstBox();
}

AccountReportWindow::~AccountReportWindow() = default;

void AccountReportWindow::buildLayout()
{
    auto* bar = qobject_cast<QHBoxLayout*>(panel1()->layout());
    if (!bar) {
        bar = new QHBoxLayout(panel1());
        bar->setContentsMargins(4, 3, 4, 3);
    }
    m_print = barButton(panel1(), QStringLiteral("Imprimir [F3]"), "btnImprimir", 7);
    m_close = barButton(panel1(), QStringLiteral("Sair [ESC]"), "btnSair", 6);
    m_close->setToolTip(QStringLiteral("SAIR [ESC]"));
    bar->addWidget(m_print);
    bar->addStretch(1);
    bar->addWidget(m_close);

    auto* layout = new QVBoxLayout(panel2());
    layout->setContentsMargins(6, 6, 6, 6);

    // Captions over their boxes: the period, the customer search, the total.
    auto* filters = new QGridLayout;
    filters->setHorizontalSpacing(8);
    filters->setVerticalSpacing(2);
    m_from = new DateBox(panel2());
    m_from->setObjectName(QStringLiteral("dtpInicio"));
    m_to = new DateBox(panel2());
    m_to->setObjectName(QStringLiteral("dtpFim"));
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(m_from);
    auto* a = new QLabel(QStringLiteral("a"), panel2());
    tieCaption(a, m_to);
    periodRow->addWidget(a);
    periodRow->addWidget(m_to);
    filters->addWidget(captionFor(m_kind.periodLabel, m_from, panel2()), 0, 0);
    filters->addLayout(periodRow, 1, 0);
    // The boxes are named by the period and their end, for the messages about them.
    m_from->setAccessibleName(m_kind.periodLabel + QStringLiteral(": início"));
    m_to->setAccessibleName(m_kind.periodLabel + QStringLiteral(": fim"));

    m_search = new QLineEdit(panel2());
    m_search->setObjectName(QStringLiteral("edtBusca"));
    m_search->setMaxLength(150);
    m_search->setMinimumWidth(260);
    FieldBinder::forceCase(m_search, LetterCase::Upper);
    filters->addWidget(captionFor(QStringLiteral("Busca de Cliente"), m_search, panel2()), 0, 1);
    filters->addWidget(m_search, 1, 1);

    m_total = new QLabel(QStringLiteral("0,00"), panel2());
    m_total->setObjectName(QStringLiteral("lblTotal"));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_total->setMinimumWidth(130);
    m_total->setFrameShape(QFrame::StyledPanel);
    QFont bold = m_total->font();
    bold.setBold(true);
    m_total->setFont(bold);
    filters->addWidget(captionFor(QStringLiteral("Total"), m_total, panel2()), 0, 2);
    filters->addWidget(m_total, 1, 2);
    filters->setColumnStretch(1, 1);
    layout->addLayout(filters);

    m_grid = new GridView(panel2());
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setDatasetModel(new DatasetModel(m_list, m_kind.grid, m_grid));
    layout->addWidget(m_grid, 1);

    setTabOrder(m_from, m_to);
    setTabOrder(m_to, m_search);
    setTabOrder(m_search, m_grid);
}

void AccountReportWindow::bindActions()
{
    connect(m_print, &QPushButton::clicked, this, [this] { guarded([this] { printList(); }); });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_from, &DateBox::dateChanged, this, [this] { guarded([this] { reload(); }); });
    connect(m_to, &DateBox::dateChanged, this, [this] { guarded([this] { reload(); }); });
    connect(m_search, &QLineEdit::textChanged, this, [this] { guarded([this] { reload(); }); });
}

QString AccountReportWindow::totalText() const
{
    return m_total->text();
}

QString AccountReportWindow::periodLine() const
{
    return m_from->text() + QStringLiteral(" a ") + m_to->text();
}

void AccountReportWindow::reload()
{
    for (DateBox* box : { m_from, m_to }) {
        if (!box->date().isValid()) {
            m_list->close();
            m_total->setText(formatMoney(0));
            throw Error(QStringLiteral("Informe a data do campo \"%1\".").arg(box->accessibleName()));
        }
    }
    const QDate from = m_from->date();
    const QDate to = m_to->date();
    const QString search = m_search->text();
    const accounts::Statement list = accounts::listStatement(m_kind.report, from, to, search);
    const accounts::Statement total = accounts::totalStatement(m_kind.report, from, to, search);
    m_list->close();
    m_list->open(list.sql, list.params);
    m_total->setText(formatMoney(Connection::main().scalar(total.sql, total.params).toDouble()));
}

void AccountReportWindow::buildListReport(TextReport& report)
{
    accounts::print(report, m_kind.report, windowTitle(), periodLine(), ListRows::of(*m_list));
}

void AccountReportWindow::printList()
{
    // A date typed but not yet taken is taken first: the list and the period line agree.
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
    TextReport report(PageSetup::listReport(m_kind.report.title));
    buildListReport(report);
    installReportMail(report, this);
    showPreview(report, this);
}

void AccountReportWindow::keyPressEvent(QKeyEvent* event)
{
    TfrmModelo::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_F3:
        event->accept();
        guarded([this] { printList(); });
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
