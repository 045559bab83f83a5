/*
 * Keeps widgets and the current record of a Dataset in step. Each bind() stores a closure that
 * shows the field and, for editable widgets, connects the change signal to write() or, for line
 * edits, to take(). Binding does not fill the widget; the next refresh does. While m_updating is
 * set, the signals of widgets being filled write nothing back, and m_writing names the widget that
 * a refresh must leave alone. Refused text of a line edit is remembered in m_refused, to be
 * reported by leave() or thrown by commitPending().
 */
#include "widgets/FieldBinder.h"

#include "core/ActionGuard.h"
#include "widgets/DateBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QFocusEvent>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QValidator>

namespace lumaro {

namespace {

    // Changes the case by rewriting the input in place, which the line edit then adopts; it
    // rejects nothing.
    class CaseValidator : public QValidator
    {
    public:
        CaseValidator(LetterCase letterCase, QObject* parent)
            : QValidator(parent)
            , m_case(letterCase)
        {
        }
        State validate(QString& input, int&) const override
        {
            // Any case but Upper is lowered here, Normal included, which is why forceCase()
            // installs no validator for Normal.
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
    // These three can change the whole record, so every box is shown again; a change of one field
    // touches only the boxes bound to it.
    connect(dataset, &Dataset::currentChanged, this, &FieldBinder::refresh);
    connect(dataset, &Dataset::stateChanged, this, &FieldBinder::refresh);
    connect(dataset, &Dataset::reset, this, &FieldBinder::refresh);
    connect(dataset, &Dataset::fieldChanged, this, &FieldBinder::refreshField);
}

void FieldBinder::forceCase(QLineEdit* edit, LetterCase letterCase)
{
    if (letterCase != LetterCase::Normal)
        edit->setValidator(new CaseValidator(letterCase, edit));
}

// Used by the widgets other than line edits: a failure is handled by guarded() at once instead of
// being remembered for when the box is left.
void FieldBinder::write(QWidget* source, const QString& field, const QVariant& value)
{
    if (m_updating || !m_dataset)
        return;
    Dataset& ds = *m_dataset;
    // A record already being edited can be written even if the dataset has no rows yet. Otherwise
    // there must be a row, and auto-edit must be on to start editing it.
    if (!ds.isOpen() || (!ds.isEditing() && (ds.isEmpty() || !m_autoEdit))) {
        refresh(); // nothing to write into: the box goes back to the record
        return;
    }
    // Starting the edit or setting the value can set off a refresh. Without this mark it could put
    // the old value back into the widget before the new one is stored.
    m_writing = source;
    guarded([&] {
        if (!ds.isEditing())
            ds.edit();
        ds.setValue(field, value);
    });
    m_writing = nullptr;
}

void FieldBinder::refresh()
{
    if (m_updating)
        return;
    // show() sets off the widgets' own change signals; their handlers return while this is set,
    // and so does a nested refresh.
    m_updating = true;
    for (const Binding& b : m_bindings) {
        if (b.widget && b.widget != m_writing) {
            // The refused text is about to be replaced by the record's value, so its refusal no
            // longer applies.
            m_refused.remove(b.widget);
            b.show();
        }
    }
    m_updating = false;
}

void FieldBinder::refreshField(const QString& field)
{
    if (m_updating)
        return;
    m_updating = true;
    for (const Binding& b : m_bindings) {
        // Several boxes may be bound to one field: the one being written from is skipped while the
        // others follow it.
        if (b.widget && b.widget != m_writing && b.field.compare(field, Qt::CaseInsensitive) == 0) {
            m_refused.remove(b.widget);
            b.show();
        }
    }
    m_updating = false;
}

void FieldBinder::bind(QLineEdit* edit, const QString& field, LetterCase letterCase, int maxLength, Format format)
{
    forceCase(edit, letterCase);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    // A line edit holds one validator, so this one replaces any case validator set above. It lets
    // an empty text or a lone sign through, which take() then has to judge.
    if (format == Format::Integer) // digits and a sign only
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?[0-9]*")), edit));
    if (format == Format::Money || format == Format::Decimal2 || format == Format::Integer || format == Format::Percent)
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Membership here makes take() apply the money or percentage rule. Decimal2 and Integer boxes
    // are only aligned; their text goes to the record as typed.
    if (format == Format::Money || format == Format::Percent)
        m_numberBoxes.insert(edit, format);
    Dataset* ds = m_dataset;
    m_bindings.push_back({edit, field, [=] {
                              const QVariant v = ds && ds->isOpen() && ds->hasField(field) ? ds->value(field) : QVariant();
                              // Without a length of its own, the box takes what its column holds.
                              if (maxLength <= 0 && ds && ds->isOpen()) {
                                  // Looked up when the record is shown, because the dataset may
                                  // still be closed at binding time. The limit is only ever
                                  // lowered: a column of 40 brings a box with room for more down
                                  // to 40.
                                  if (const int size = ds->textSize(field); size > 0 && edit->maxLength() > size)
                                      edit->setMaxLength(size);
                              }
                              edit->setText(formatValue(v, format));
                          }});
    // Every change of the text, typed or set by a program, goes to the record.
    connect(edit, &QLineEdit::textChanged, this, [=, this](const QString& text) {
        if (m_updating || m_writing == edit)
            return;
        take(edit, field, applyCase(text, letterCase));
    });
    // Enter counts as leaving the box, so a refusal is reported even if the focus stays where it
    // is.
    connect(edit, &QLineEdit::returnPressed, this, [this, edit] { leave(edit); });
    edit->installEventFilter(this);
}

void FieldBinder::setMayBeNegative(QLineEdit* edit, bool may)
{
    // take() looks this up at each change, so it may be set before or after bind(). Text already
    // in the box is judged again only at its next change.
    if (may)
        m_mayBeNegative.insert(edit);
    else
        m_mayBeNegative.remove(edit);
}

// Runs at each change of the text. A DatasetError is therefore stored in m_refused rather than
// shown, since half-typed text is often refused on its way to a good value.
void FieldBinder::take(QLineEdit* edit, const QString& field, const QVariant& value)
{
    if (!m_dataset)
        return;
    Dataset& ds = *m_dataset;
    if (!ds.isOpen() || (!ds.isEditing() && (ds.isEmpty() || !m_autoEdit))) {
        refresh(); // nothing to write into: the box goes back to the record
        return;
    }
    m_writing = edit;
    guarded([&] {
        if (!ds.isEditing())
            ds.edit();
        // The message names the box as its caption shows it, when it has one.
        QString caption = edit->accessibleName();
        // A caption of "Valor:" appears in the message as "Valor".
        if (caption.endsWith(QLatin1Char(':')))
            caption.chop(1);
        bool ruled = false; // refused by the rule of money or percentages, which says why
        try {
            QVariant taken = value;
            // Money and percentages follow their rule; a refused text never reaches the record
            // (neither rounded, nor as nothing, nor as 0). A text that is no number at all is
            // refused by the record itself, below.
            if (const auto number = m_numberBoxes.constFind(edit);
                number != m_numberBoxes.constEnd() && !value.toString().trimmed().isEmpty()) {
                QString why;
                // There are three outcomes: an amount replaces the text, a reason refuses it here,
                // and neither of them passes the text on unchanged for the record to judge.
                const std::optional<double> amount = *number == Format::Percent
                    ? parsePercent(value.toString(), &why)
                    : parseMoney(value.toString(),
                          m_mayBeNegative.contains(edit) ? Sign::MayBeNegative : Sign::NotNegative, &why);
                if (amount) {
                    taken = *amount;
                } else if (!why.isEmpty()) {
                    // This message already names the box and the reason, so the handler below
                    // stores it as it is. A refusal by the record itself is reworded around the
                    // caption, if there is one.
                    ruled = true;
                    throw DatasetError(invalidValueText(edit->text(), caption.isEmpty() ? field : caption, why));
                }
            }
            // Must come before the removal below: if the record refuses, the exception skips that
            // line and the refusal stays on file.
            ds.setValue(field, taken);
            m_refused.remove(edit);
        } catch (const DatasetError& refusal) {
            // Not a value for the field (yet): the record keeps what it had.
            m_refused.insert(edit, caption.isEmpty() || ruled ? refusal.message() : invalidValueText(edit->text(), caption));
        }
    });
    m_writing = nullptr;
}

// The box is left: a refused text is said now and the focus goes back into the box; a taken
// value is shown again in its format.
void FieldBinder::leave(QWidget* box)
{
    // Until the focus is back in the box, further calls are ignored. Enter followed by the loss of
    // focus thus gives one message, not two.
    if (m_refocusing.contains(box))
        return;
    const auto refused = m_refused.constFind(box);
    if (refused == m_refused.constEnd()) {
        for (const Binding& b : m_bindings) {
            if (b.widget == box) {
                // Reads the value back from the record, so the box shows it in its display format
                // instead of as typed.
                refreshField(b.field);
                break;
            }
        }
        return;
    }
    // Marked before the message appears, because showing it may move the focus and lead back into
    // this method.
    m_refocusing.insert(box);
    showError(*refused);
    QPointer<QWidget> target(box);
    // The focus is set from the event loop, once the focus change in progress has finished. The
    // box may be gone by then: target tells, while the raw pointer serves only as a key.
    QTimer::singleShot(0, this, [this, target, box] {
        m_refocusing.remove(box);
        if (!target)
            return;
        target->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(target.data()))
            edit->selectAll();
    });
}

bool FieldBinder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // Only line edits get this filter in bind(), so the watched object is a widget. The event
        // is passed on in any case, as the box needs it too.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A pop-up or another window taking the focus is not leaving the box.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            leave(static_cast<QWidget*>(watched));
    }
    return QObject::eventFilter(watched, event);
}

void FieldBinder::commitPending()
{
    for (const Binding& b : m_bindings) {
        // A date box reads its text only when it is left or Enter is pressed, and a save may start
        // before that. commit() then reaches the record through dateChanged and write().
        if (auto* date = qobject_cast<DateBox*>(b.widget.data()); date && date->hasPendingText()) {
            try {
                date->commit();
            } catch (...) {
                date->setFocus(Qt::OtherFocusReason);
                throw;
            }
        }
        // Refusals are checked in binding order, so the first box with one gets the focus and ends
        // the save; later boxes are not looked at.
        const auto refused = m_refused.constFind(b.widget.data());
        if (b.widget && refused != m_refused.constEnd()) {
            b.widget->setFocus(Qt::OtherFocusReason);
            if (auto* edit = qobject_cast<QLineEdit*>(b.widget.data()))
                edit->selectAll();
            throw DatasetError(*refused);
        }
    }
}

QList<QWidget*> FieldBinder::boundWidgets() const
{
    QList<QWidget*> widgets;
    for (const Binding& b : m_bindings) {
        // A widget bound to two fields is listed once. A button group appears as its first button,
        // and widgets already destroyed are left out.
        if (b.widget && !widgets.contains(b.widget.data()))
            widgets << b.widget.data();
    }
    return widgets;
}

QString FieldBinder::fieldOf(const QWidget* box) const
{
    for (const Binding& b : m_bindings) {
        // For a widget bound more than once, the field bound first is the answer. Of a button
        // group, only the first button is known here.
        if (b.widget == box)
            return b.field;
    }
    return {};
}

void FieldBinder::bind(QPlainTextEdit* edit, const QString& field, LetterCase letterCase, int maxLength)
{
    Dataset* ds = m_dataset;
    m_bindings.push_back({edit, field, [=] {
                              const QVariant v = ds && ds->isOpen() && ds->hasField(field) ? ds->value(field) : QVariant();
                              edit->setPlainText(v.toString());
                          }});
    connect(edit, &QPlainTextEdit::textChanged, this, [=, this] {
        if (m_updating)
            return;
        QString text = applyCase(edit->toPlainText(), letterCase);
        // Without a length of its own, the box takes what its column holds.
        const int limit = maxLength > 0 ? maxLength : (ds && ds->isOpen() ? ds->textSize(field) : 0);
        // A plain text edit has no maximum length of its own, so the limit is applied after the
        // fact. The cut is at the end: typing in the middle of a full text drops its last
        // character.
        if (limit > 0 && text.size() > limit)
            text.truncate(limit);
        if (text != edit->toPlainText()) {
            // Setting the text would otherwise call this handler again from within itself.
            const QSignalBlocker block(edit);
            const int pos = edit->textCursor().position();
            edit->setPlainText(text);
            QTextCursor c = edit->textCursor();
            // setPlainText() moves the cursor to the start, so it is put back, within the new
            // length: with a limit of 10, an eleventh character leaves it at 11 and it returns to
            // 10.
            c.setPosition(std::min(pos, int(text.size())));
            edit->setTextCursor(c);
        }
        write(edit, field, text);
    });
}

void FieldBinder::bind(DateBox* edit, const QString& field)
{
    Dataset* ds = m_dataset;
    m_bindings.push_back({edit, field, [=] {
                              const QVariant v = ds && ds->isOpen() && ds->hasField(field) ? ds->value(field) : QVariant();
                              // The time of day is dropped for a field that holds one. A null
                              // value gives an invalid date, which empties the box.
                              edit->setDate(v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate());
                          }});
    connect(edit, &DateBox::dateChanged, this, [=, this](const QDate& date) {
        // An emptied box stores a null value rather than an invalid date.
        write(edit, field, date.isValid() ? QVariant(date) : QVariant());
    });
}

void FieldBinder::bind(QCheckBox* box, const QString& field, const QString& checked, const QString& unchecked)
{
    Dataset* ds = m_dataset;
    m_bindings.push_back({box, field, [=] {
                              const QVariant v = ds && ds->isOpen() && ds->hasField(field) ? ds->value(field) : QVariant();
                              // Only the checked value ticks the box, in either case: with the
                              // defaults "s" and "S" do, while "N", a null or anything else leaves
                              // it clear.
                              box->setChecked(v.toString().compare(checked, Qt::CaseInsensitive) == 0);
                          }});
    // clicked comes from the user and not from setChecked(), so a program that ticks the box
    // writes nothing to the record.
    connect(box, &QCheckBox::clicked, this, [=, this](bool on) { write(box, field, on ? checked : unchecked); });
}

void FieldBinder::bind(QButtonGroup* group, const QString& field, const QStringList& values)
{
    Dataset* ds = m_dataset;
    // The first button stands for the group in m_bindings and m_writing, so the buttons must be
    // added before binding. A group without any is never refreshed.
    QWidget* anchor = group->buttons().isEmpty() ? nullptr : group->buttons().first();
    m_bindings.push_back({anchor, field, [=] {
                              const QVariant v = ds && ds->isOpen() && ds->hasField(field) ? ds->value(field) : QVariant();
                              const qsizetype id = values.indexOf(v.toString().trimmed());
                              // An exclusive group does not let its checked button be cleared.
                              // With values A and B, a record holding B checks id 1, while an
                              // unknown value gives -1 and must leave every button clear.
                              group->setExclusive(false);
                              for (QAbstractButton* b : group->buttons())
                                  b->setChecked(group->id(b) == id);
                              group->setExclusive(true);
                          }});
    connect(group, &QButtonGroup::idClicked, this, [=, this](int id) {
        // Ids assigned by Qt are negative and have no place in values, so buttons need ids counted
        // from 0.
        if (id >= 0 && id < values.size())
            write(anchor, field, values.at(id));
    });
}

void FieldBinder::bind(QLabel* label, const QString& field, Format format)
{
    Dataset* ds = m_dataset;
    // Nothing is connected, so a label follows the record but never writes to it.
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
                              // Item data is tried first and the item text second. A null or an
                              // unknown value selects nothing.
                              int i = v.isNull() ? -1 : combo->findData(v);
                              if (i < 0 && !v.isNull())
                                  i = combo->findText(v.toString());
                              combo->setCurrentIndex(i);
                          }});
    // activated comes from a choice by the user, not from setCurrentIndex(). An item without data
    // stores its text, matching the second lookup above.
    connect(combo, &QComboBox::activated, this, [=, this](int index) {
        const QVariant data = combo->itemData(index);
        write(combo, field, data.isValid() ? data : QVariant(combo->itemText(index)));
    });
}

} // namespace lumaro
