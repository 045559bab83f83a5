/*
 * Ties widgets to the fields of one Dataset, in both directions. Each bind() stores in m_bindings
 * a function that shows the field and, except for labels, connects the widget's change signal to
 * write(). Dataset signals come back through refresh() or refreshField(), which run those
 * functions. Two members keep the directions apart: m_updating is true while boxes are being
 * filled, and m_writing names the box whose input is being stored. bind() itself fills nothing, so
 * a box bound after the dataset has opened stays as it is until the next dataset signal or
 * refresh.
 */
#include "data/FieldBinder.h"

#include "shell/ActionGuard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QValidator>

namespace lumaro {

namespace {

    // A QDateEdit has to hold some date, so this one stands for "no date" on the way in and on the
    // way out. A field that really holds 30/12/1899 therefore looks blank.
    const QDate kEmptyDate(1899, 12, 30);

    class CaseValidator : public QValidator
    {
    public:
        CaseValidator(LetterCase letterCase, QObject* parent)
            : QValidator(parent)
            , m_case(letterCase)
        {
        }
        // Accepts any text but rewrites it in place, so the line edit already shows the converted
        // letters when textEdited is emitted.
        State validate(QString& input, int&) const override
        {
            input = m_case == LetterCase::Upper ? input.toUpper() : input.toLower();
            return Acceptable;
        }

    private:
        LetterCase m_case;
    };

    QString applyCase(const QString& text, LetterCase letterCase)
    {
        switch (letterCase) {
        case LetterCase::Upper:
            return text.toUpper();
        case LetterCase::Lower:
            return text.toLower();
        case LetterCase::Normal:
            break;
        }
        return text;
    }

} // namespace

FieldBinder::FieldBinder(Dataset* dataset, QObject* parent)
    : QObject(parent)
    , m_dataset(dataset)
{
    connect(dataset, &Dataset::currentChanged, this, &FieldBinder::refresh);
    connect(dataset, &Dataset::stateChanged, this, &FieldBinder::refresh);
    connect(dataset, &Dataset::reset, this, &FieldBinder::refresh);
    connect(dataset, &Dataset::fieldChanged, this, &FieldBinder::refreshField);
}

void FieldBinder::forceCase(QLineEdit* edit, LetterCase letterCase)
{
    // Normal installs nothing, so a validator the edit already has stays. The new one is a child
    // of the edit and is deleted with it.
    if (letterCase != LetterCase::Normal)
        edit->setValidator(new CaseValidator(letterCase, edit));
}

void FieldBinder::write(QWidget* source, const QString& field, const QVariant& value)
{
    // Filling a date or plain text box emits the same signal as typing does; without this test a
    // refresh would write the record's own values back into it.
    if (m_updating || !m_dataset)
        return;
    Dataset& ds = *m_dataset;
    // Input is taken if the dataset is already in editing state, or if it has a current row and
    // m_autoEdit lets typing start the edit.
    if (!ds.isOpen() || (!ds.isEditing() && (ds.isEmpty() || !m_autoEdit))) {
        refresh(); // nothing to write into: the box goes back to the record
        return;
    }
    // Must be set before edit() and setValue(), whose signals can lead back to refresh(). Typing 5
    // into a money box stores 5; showing it at once would turn the text into "5,00" under the
    // person's cursor.
    m_writing = source;
    guarded([&] {
        if (!ds.isEditing())
            ds.edit();
        ds.setValue(field, value);
    });
    // From here on a refresh reaches this box again.
    m_writing = nullptr;
}

void FieldBinder::refresh()
{
    if (m_updating)
        return;
    // Also stops a nested refresh: a signal that arrives while the boxes are being filled returns
    // at the test above.
    m_updating = true;
    for (const Binding& b : m_bindings) {
        // The widget is null for a button group bound without buttons; such a binding is never
        // shown.
        if (b.widget && b.widget != m_writing)
            b.show();
    }
    m_updating = false;
}

void FieldBinder::refreshField(const QString& field)
{
    if (m_updating)
        return;
    m_updating = true;
    for (const Binding& b : m_bindings) {
        if (b.widget && b.widget != m_writing && b.field.compare(field, Qt::CaseInsensitive) == 0)
            b.show();
    }
    m_updating = false;
}

void FieldBinder::bind(QLineEdit* edit, const QString& field, LetterCase letterCase, int maxLength, Format format)
{
    forceCase(edit, letterCase);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    const bool amount = format == Format::Money || format == Format::Decimal2;
    if (amount)
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Dataset* ds = m_dataset;
    m_bindings.push_back({edit, field, [=] {
                              const QVariant v = ds && ds->isOpen() && ds->hasField(field) ? ds->value(field) : QVariant();
                              edit->setText(formatValue(v, format));
                          }});
    // textEdited comes from the person's typing only, not from the setText() above.
    connect(edit, &QLineEdit::textEdited, this, [=, this](const QString& text) {
        QVariant value;
        if (amount) {
            // A text that is no amount, such as "12a" or "1.23", stores a null value. The typed
            // text stays visible until the box is left; then refreshField() shows what the field
            // holds, here an empty box.
            const auto parsed = parseAmount(text);
            value = parsed ? QVariant(*parsed) : QVariant();
        } else {
            value = applyCase(text, letterCase);
        }
        write(edit, field, value);
    });
    // A formatted amount is shown again in its format when the box is left.
    if (amount)
        connect(edit, &QLineEdit::editingFinished, this, [this, field] { refreshField(field); });
}

void FieldBinder::bind(QPlainTextEdit* edit, const QString& field, LetterCase letterCase, int maxLength)
{
    Dataset* ds = m_dataset;
    m_bindings.push_back({edit, field, [=] {
                              const QVariant v = ds && ds->isOpen() && ds->hasField(field) ? ds->value(field) : QVariant();
                              edit->setPlainText(v.toString());
                          }});
    connect(edit, &QPlainTextEdit::textChanged, this, [=, this] {
        // textChanged is emitted for setPlainText() too, so a refresh has to be turned away before
        // the text is altered below.
        if (m_updating)
            return;
        QString text = applyCase(edit->toPlainText(), letterCase);
        // QPlainTextEdit has no maximum length of its own, so the limit is applied here, after the
        // case change. What is cut is the end of the whole text, even when the typing was in the
        // middle.
        if (maxLength > 0 && text.size() > maxLength)
            text.truncate(maxLength);
        if (text != edit->toPlainText()) {
            // Without the blocker, setPlainText() would emit textChanged and enter this handler
            // again.
            const QSignalBlocker block(edit);
            const int pos = edit->textCursor().position();
            edit->setPlainText(text);
            QTextCursor c = edit->textCursor();
            // setPlainText() sends the cursor to the start. It goes back to where it was, or to
            // the end if the text became shorter than that.
            c.setPosition(std::min(pos, int(text.size())));
            edit->setTextCursor(c);
        }
        write(edit, field, text);
    });
}

void FieldBinder::bind(QDateEdit* edit, const QString& field)
{
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edit->setCalendarPopup(true);
    edit->setMinimumDate(kEmptyDate);
    // Shown in place of the minimum date, which is why kEmptyDate is the minimum. It is a space
    // because Qt takes an empty text as "no special value".
    edit->setSpecialValueText(QStringLiteral(" "));
    Dataset* ds = m_dataset;
    m_bindings.push_back({edit, field, [=] {
                              const QVariant v = ds && ds->isOpen() && ds->hasField(field) ? ds->value(field) : QVariant();
                              const QDate d = v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
                              edit->setDate(d.isValid() ? d : kEmptyDate);
                          }});
    connect(edit, &QDateEdit::dateChanged, this, [=, this](const QDate& date) {
        write(edit, field, date == kEmptyDate ? QVariant() : QVariant(date));
    });
}

void FieldBinder::bind(QCheckBox* box, const QString& field, const QString& checked, const QString& unchecked)
{
    Dataset* ds = m_dataset;
    m_bindings.push_back({box, field, [=] {
                              const QVariant v = ds && ds->isOpen() && ds->hasField(field) ? ds->value(field) : QVariant();
                              // Only the checked text, in either case, ticks the box; a null or
                              // unknown value shows unticked.
                              box->setChecked(v.toString().compare(checked, Qt::CaseInsensitive) == 0);
                          }});
    connect(box, &QCheckBox::clicked, this, [=, this](bool on) { write(box, field, on ? checked : unchecked); });
}

void FieldBinder::bind(QButtonGroup* group, const QString& field, const QStringList& values)
{
    Dataset* ds = m_dataset;
    // The first button stands for the whole group in m_bindings and m_writing.
    QWidget* anchor = group->buttons().isEmpty() ? nullptr : group->buttons().first();
    m_bindings.push_back({anchor, field, [=] {
                              const QVariant v = ds && ds->isOpen() && ds->hasField(field) ? ds->value(field) : QVariant();
                              // Button ids are positions in values: with values {"A", "B"}, a
                              // field holding "B" checks the button with id 1. The ids must be set
                              // to match when the group is built.
                              const qsizetype id = values.indexOf(v.toString().trimmed());
                              // An exclusive group does not let its checked button be unchecked.
                              // Lifting the rule for a moment lets a value outside the list leave
                              // no button checked.
                              group->setExclusive(false);
                              for (QAbstractButton* b : group->buttons())
                                  b->setChecked(group->id(b) == id);
                              group->setExclusive(true);
                          }});
    connect(group, &QButtonGroup::idClicked, this, [=, this](int id) {
        if (id >= 0 && id < values.size())
            write(anchor, field, values.at(id));
    });
}

void FieldBinder::bind(QLabel* label, const QString& field, Format format)
{
    Dataset* ds = m_dataset;
    m_bindings.push_back({label, field, [=] {
                              const QVariant v = ds && ds->isOpen() && ds->hasField(field) ? ds->value(field) : QVariant();
                              label->setText(formatValue(v, format));
                          }});
}

void FieldBinder::bind(QComboBox* combo, const QString& field)
{
    Dataset* ds = m_dataset;
    m_bindings.push_back({combo, field, [=] {
                              const QVariant v = ds && ds->isOpen() && ds->hasField(field) ? ds->value(field) : QVariant();
                              // The item's data is tried first, then its visible text; a null or
                              // unknown value gives -1, which selects nothing.
                              int i = v.isNull() ? -1 : combo->findData(v);
                              if (i < 0 && !v.isNull())
                                  i = combo->findText(v.toString());
                              combo->setCurrentIndex(i);
                          }});
    // activated is emitted for a choice made by the person, not for setCurrentIndex().
    connect(combo, &QComboBox::activated, this, [=, this](int index) {
        const QVariant data = combo->itemData(index);
        // Mirrors the lookup above: an item added without data is stored by its text.
        write(combo, field, data.isValid() ? data : QVariant(combo->itemText(index)));
    });
}

} // namespace lumaro
