#pragma once

#include "data/Dataset.h"
#include "data/Formats.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace lumaro {

class DateBox;

enum class LetterCase { Normal, Upper, Lower };

// Ties edit boxes to the fields of a Dataset's current record: the boxes show the record
// and follow it as the current row changes; typing into a box (or any program setting its
// text, such as a screen reader) starts editing the record (when auto-edit is on) and writes
// the value into it. Name and address boxes force upper case; maximum lengths limit what can
// be typed; boxes of whole numbers take digits only.
//
// What is typed goes through the data layer's rule for the field (amounts the Brazilian way,
// dates dd/mm/yyyy; money with at most two decimals, not negative unless the box may be;
// percentages from 0 to 100 with up to four decimals). Text the rule refuses never reaches the record: while typing nothing is
// said (a lone sign is on its way to a number); when the box is left the refusal is shown and
// the focus goes back into the box, and commitPending() refuses it before a save.
class FieldBinder : public QObject
{
    Q_OBJECT
public:
    explicit FieldBinder(Dataset* dataset, QObject* parent = nullptr);

    void setAutoEdit(bool on) { m_autoEdit = on; }

    void bind(QLineEdit* edit, const QString& field, LetterCase letterCase = LetterCase::Normal, int maxLength = 0,
              Format format = Format::Text);
    void bind(QPlainTextEdit* edit, const QString& field, LetterCase letterCase = LetterCase::Normal,
              int maxLength = 0);
    void bind(DateBox* edit, const QString& field);
    void bind(QCheckBox* box, const QString& field, const QString& checked = QStringLiteral("S"),
              const QString& unchecked = QStringLiteral("N"));
    // A radio group: the button with id i stands for values[i].
    void bind(QButtonGroup* group, const QString& field, const QStringList& values);
    // A label that only shows the field (keys, looked-up names).
    void bind(QLabel* label, const QString& field, Format format = Format::Text);
    // A combo box whose items carry the stored values as item data (or, without data, the texts).
    void bind(QComboBox* combo, const QString& field);

    // A box of Format::Money refuses a negative amount unless it is said here that it may hold one.
    void setMayBeNegative(QLineEdit* edit, bool may = true);

    // Shows the current record in every bound box.
    void refresh();

    // Call before saving: takes what is still being typed and throws the refusal of the first
    // box whose text the record could not take (the focus goes to that box).
    void commitPending();
    // The boxes tied to fields, in the order they were bound.
    QList<QWidget*> boundWidgets() const;
    // The field a box is tied to (empty for a box not bound here), and the record's dataset.
    QString fieldOf(const QWidget* box) const;
    Dataset* dataset() const { return m_dataset; }

    // Forces the case of what is typed into a line edit (also used for unbound edits).
    static void forceCase(QLineEdit* edit, LetterCase letterCase);

private:
    struct Binding
    {
        QPointer<QWidget> widget;
        QString field;
        std::function<void()> show; // record -> widget
    };
    void write(QWidget* source, const QString& field, const QVariant& value);
    void take(QLineEdit* edit, const QString& field, const QVariant& value);
    void leave(QWidget* box);
    void refreshField(const QString& field);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<Dataset> m_dataset;
    std::vector<Binding> m_bindings;
    bool m_autoEdit = true;
    bool m_updating = false;
    QWidget* m_writing = nullptr;
    QHash<QWidget*, QString> m_refused; // box -> why its text was refused
    QHash<QWidget*, Format> m_numberBoxes; // the boxes of money and of percentages
    QSet<QWidget*> m_mayBeNegative;
    QSet<QWidget*> m_refocusing;
};

} // namespace lumaro
