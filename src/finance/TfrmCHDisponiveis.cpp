#include "finance/TfrmCHDisponiveis.h"

#include "core/ActionGuard.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "registers/RegisterWidgets.h"
#include "widgets/Captions.h"
#include "widgets/DatasetModel.h"
#include "widgets/GridView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumaro {

namespace {

    // %1 takes an optional extra condition from reloadCheques(), and so must stay ahead of the
    // order by. The inner join leaves out cheques whose bank has no row in bancos.
    const QString kChequesSql = QStringLiteral(
        "select cadchequeproprio.codcheque, cadchequeproprio.NumCheque, cadchequeproprio.CodBanco, "
        "cadchequeproprio.DtEmissaoTalao, bancos.banco from cadchequeproprio "
        "inner join bancos on bancos.codbanco = cadchequeproprio.CodBanco "
        "where cadchequeproprio.DtPagamento is null%1 order by bancos.banco, cadchequeproprio.NumCheque");

} // namespace

TfrmCHDisponiveis::TfrmCHDisponiveis(std::function<void()> onExit, QWidget* parent)
    : TfrmModelo(QStringLiteral("Relação de Cheques Disponíveis"), QStringLiteral("frmCHDisponiveis"), parent)
    , m_onExit(std::move(onExit))
{
    setModal(true);
    auto* bar = new QHBoxLayout(panel1());
    bar->setContentsMargins(6, 3, 4, 3);
    m_banks = new QComboBox(panel1());
    m_banks->setObjectName(QStringLiteral("dblBanco"));
    m_banks->setMinimumWidth(220);
    m_banks->installEventFilter(this);
    bar->addWidget(captionFor(QStringLiteral("Selecione o banco do cheque:"), m_banks, panel1()));
    bar->addWidget(m_banks);
    m_bankName = new QLabel(panel1());
    m_bankName->setObjectName(QStringLiteral("lblBanco"));
    QFont bold = m_bankName->font();
    bold.setBold(true);
    m_bankName->setFont(bold);
    m_bankName->setMinimumWidth(120);
    bar->addWidget(m_bankName);
    m_all = new QCheckBox(QStringLiteral("Listar Todos"), panel1());
    m_all->setObjectName(QStringLiteral("chkTodos"));
    bar->addWidget(m_all);
    bar->addStretch(1);
    m_sair = barButton(panel1(), QStringLiteral("Sair"), "btnSair", 6);
    bar->addWidget(m_sair);

    auto* client = new QVBoxLayout(panel2());
    client->setContentsMargins(2, 2, 2, 2);
    m_cheques = new Dataset(Connection::main(), this);
    m_cheques->setObjectName(QStringLiteral("qryCheques"));
    m_grid = new GridView(panel2());
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setAccessibleName(QStringLiteral("Cheques"));
    m_grid->setShowGrid(true);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_model = new DatasetModel(m_cheques,
        { { QStringLiteral("Nº Cheque"), QStringLiteral("NumCheque"), 100 },
            { QStringLiteral("Banco"), QStringLiteral("banco"), 260 },
            { QStringLiteral("Dt. EmissãoTalão"), QStringLiteral("DtEmissaoTalao"), 120, Format::Date },
            { QStringLiteral("Cod. Banco"), QStringLiteral("CodBanco"), 80, Format::Integer } },
        this);
    m_grid->setDatasetModel(m_model);
    client->addWidget(m_grid, 1);

    connect(m_all, &QCheckBox::clicked, this, [this] { guarded([this] { reloadCheques(); }); });
    connect(m_banks, &QComboBox::activated, this, [this] { guarded([this] { reloadCheques(); }); });
    connect(m_sair, &QPushButton::clicked, this, [this] { close(); });

    // Opening: every bank's cheques. The bank list is read now too, so clearing "Listar Todos"
    // always has a bank to show.
    m_all->setChecked(true);
    // setChecked() does not emit clicked, so the first reading has to be asked for here.
    guarded([this] {
        reloadBanks();
        reloadCheques();
    });
    resize(sizeHint().expandedTo(QSize(700, 400)));
}

// Offers only banks with at least one unpaid cheque. The chosen code is taken before the list is
// cleared and looked up afterwards: if bank 3 is still there it stays chosen, if it has gone the
// first bank is taken, and with no banks the index is -1.
void TfrmCHDisponiveis::reloadBanks()
{
    const QVariant current = m_banks->currentData();
    QSignalBlocker quiet(m_banks);
    m_banks->clear();
    QSqlQuery banks = Connection::main().run(QStringLiteral(
        "select codbanco, banco from bancos where codbanco in (select distinct cadchequeproprio.CodBanco "
        "from cadchequeproprio where cadchequeproprio.DtPagamento is null) order by banco"));
    while (banks.next())
        m_banks->addItem(banks.value(1).toString(), banks.value(0));
    const int kept = m_banks->findData(current);
    m_banks->setCurrentIndex(kept >= 0 ? kept : (m_banks->count() > 0 ? 0 : -1));
}

void TfrmCHDisponiveis::reloadCheques()
{
    QString condition;
    QVariantList params;
    if (m_all->isChecked()) {
        // Disabling the box also keeps eventFilter() from rereading the banks while all of them
        // are listed.
        m_banks->setEnabled(false);
        m_bankName->setText(QStringLiteral("TODOS"));
    } else {
        m_banks->setEnabled(true);
        m_bankName->setText(m_banks->currentText());
        // The code is bound as a parameter, not written into the text. With no bank chosen a null
        // is bound, and in SQL an equality with null is not true for any row.
        condition = QStringLiteral(" and cadchequeproprio.CodBanco = ?");
        // No bank with cheques available: an empty list.
        params << (m_banks->currentIndex() >= 0 ? m_banks->currentData() : QVariant());
    }
    m_cheques->close();
    m_cheques->open(kChequesSql.arg(condition), params);
}

void TfrmCHDisponiveis::done(int result)
{
    if (!m_exited) {
        // Set before the callback runs, so a done() reached from inside it, or a second one later,
        // does not call it again. The callback runs while the window has yet to finish closing.
        m_exited = true;
        if (m_onExit)
            m_onExit();
    }
    TfrmModelo::done(result);
}

void TfrmCHDisponiveis::keyPressEvent(QKeyEvent* event)
{
    // If the base class closes on Escape as well, m_exited still keeps the callback to one call.
    TfrmModelo::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape)
        close();
}

// The banks are reread before the combo box handles the press, and the event is then passed on, so
// the list opens with the fresh rows.
bool TfrmCHDisponiveis::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_banks && event->type() == QEvent::MouseButtonPress && m_banks->isEnabled())
        guarded([this] { reloadBanks(); });
    return TfrmModelo::eventFilter(watched, event);
}

} // namespace lumaro
