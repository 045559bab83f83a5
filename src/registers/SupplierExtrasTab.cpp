/*
 * Builds a tab with two drop-down lists and two account codes, all bound to the supplier record.
 * The bairro kinds are filled once from a fixed array, while the street kinds come from a database
 * table and are read by fillStreetKinds(), which the event filter calls when the mouse is pressed
 * on that box. Only the two lists are returned by inputs(), which is what leaves the account codes
 * out of the register's enabling and disabling.
 */
#include "registers/SupplierExtrasTab.h"

#include "core/ActionGuard.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "widgets/Captions.h"
#include "widgets/FieldBinder.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>

namespace lumaro {

namespace {

// The bairro kinds; entry n (from 1) is stored as n.
const char* const kDistrictKinds[]
    = { "BAIRRO", "BOSQUE", "CHÁCARA", "CONJUNTO", "DESMEMBRAMENTO", "DISTIRITO", "FAVELA", "FAZENDA", "GLEBA", "HORTO",
          "JARDIM", "LOTEAMENTO", "NÚCLEO", "PARQUE", "RESIDENCIAL", "SÍTIO", "TROPICAL", "VILA", "ZONA" };

} // namespace

SupplierExtrasTab::SupplierExtrasTab(FieldBinder* binder, QWidget* parent)
    : QWidget(parent)
    , m_binder(binder)
{
    setObjectName(QStringLiteral("tabExtras"));
    QWidget* tab = this;
    auto* grid = new QGridLayout(tab);
    grid->setColumnStretch(2, 1);

    m_streetKind = new QComboBox(tab);
    m_streetKind->setObjectName(QStringLiteral("cbTipoLogradouro"));
    m_streetKind->setMinimumWidth(220);
    m_streetKind->installEventFilter(this); // the list is read again when the mouse opens it
    m_binder->bind(m_streetKind, QStringLiteral("TipoLogradouro"));
    grid->addWidget(captionFor(QStringLiteral("Tp. Logradouro:"), m_streetKind, tab), 0, 0, Qt::AlignRight);
    grid->addWidget(m_streetKind, 0, 1);

    m_districtKind = new QComboBox(tab);
    m_districtKind->setObjectName(QStringLiteral("cbTipoBairro"));
    // The item data is the position plus one: "BAIRRO" carries 1 and "ZONA", the last, 19. New
    // kinds belong at the end of the array, since an insertion in the middle would shift the
    // numbers of all that follow.
    for (int i = 0; i < int(std::size(kDistrictKinds)); ++i)
        m_districtKind->addItem(QString::fromUtf8(kDistrictKinds[i]), i + 1);
    m_binder->bind(m_districtKind, QStringLiteral("TipoBairro"));
    grid->addWidget(captionFor(QStringLiteral("Tp. de Bairro:"), m_districtKind, tab), 1, 0, Qt::AlignRight);
    grid->addWidget(m_districtKind, 1, 1);

    // The two account codes stay editable whatever the window's state.
    auto account = [&](const char* name, const char* field, const QString& caption, int row) {
        auto* edit = new QLineEdit(tab);
        edit->setObjectName(QLatin1String(name));
        m_binder->bind(edit, QString::fromLatin1(field), LetterCase::Normal, 9, Format::Integer);
        grid->addWidget(captionFor(caption, edit, tab), row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
    };
    account("edtCodContaPrestador", "CodContaPrestador", QStringLiteral("Cod. Conta Remetente/Prestador:"), 2);
    account("edtCodContaTomador", "CodContaTomador", QStringLiteral("Cod. Conta Destinatário/Tomador:"), 3);
    grid->setRowStretch(4, 1);
}

SupplierExtrasTab::~SupplierExtrasTab()
{
    // The list box is a child and is deleted only later, by the QWidget destructor. Taking the
    // filter off now stops its events from reaching this object once its own part is gone.
    m_streetKind->removeEventFilter(this);
}

QList<QWidget*> SupplierExtrasTab::inputs() const
{
    return { m_streetKind, m_districtKind };
}

void SupplierExtrasTab::fillStreetKinds()
{
    // Read before clear(), which drops the items together with their data.
    const QVariant current = m_streetKind->currentData();
    // Clearing and refilling move the current index; with signals blocked until the function
    // returns, this is not reported as a choice by the user.
    QSignalBlocker quiet(m_streetKind);
    m_streetKind->clear();
    QSqlQuery kinds = Connection::main().run(QStringLiteral("select * from TipoLogradouro order by Logradouro"));
    while (kinds.next())
        m_streetKind->addItem(
            kinds.value(QStringLiteral("Logradouro")).toString(), kinds.value(QStringLiteral("CodLogradouro")));
    // The choice shown is the record's, as before the list was read.
    const Dataset* record = m_binder->dataset();
    // The record's value counts when it has a row or is being edited, which includes an edit in a
    // set that is still empty. Otherwise the choice saved above is kept.
    const QVariant shown = (record->isOpen() && !record->isEmpty()) || record->isEditing()
        ? record->value(QStringLiteral("TipoLogradouro"))
        : current;
    // findData() gives -1 for a code that is not in the list, and index -1 shows the box without a
    // choice.
    m_streetKind->setCurrentIndex(m_streetKind->findData(shown));
}

bool SupplierExtrasTab::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the press before the box does, so the list is fresh when it drops down. The
    // event is then passed on, otherwise the box would not open.
    if (watched == m_streetKind && event->type() == QEvent::MouseButtonPress && m_streetKind->isEnabled())
        guarded([this] { fillStreetKinds(); });
    return QWidget::eventFilter(watched, event);
}

} // namespace lumaro
