/*
 * Writes and settles the rows of contaspagar so that a change made at another terminal is noticed
 * and not overwritten. A title edited on screen goes through a Dataset: openTitle() loads it,
 * saveTitle() or deleteTitle() writes it, and a row that no longer matches what was read becomes a
 * TitleChangedError. settleTitle() needs no Dataset and settles by key under a row lock. Both ways
 * of settling take their columns from settlementColumns(), so they write the same set.
 */
#include "payables/PayableTitles.h"

#include "data/Dataset.h"
#include "parties/Suppliers.h"

namespace lumaro::payables {

namespace {

const QString kTitleSql = QStringLiteral("select * from contaspagar where coddebito = ?");
const QString kPaymentDate = QStringLiteral("dtpagamento");

} // namespace

QString changedElsewhereText()
{
    return QStringLiteral(
        "Este título foi alterado ou excluído em outro terminal desde que foi lido; nada foi gravado. "
        "Os dados serão lidos novamente.");
}

QList<QPair<QString, QVariant>> settlementColumns(const QString& tipo, const Settlement& settlement)
{
    // The payment date is in the list unconditionally, as it is what closes a title. For example,
    // kind " c " with a date and markSettled gives dtpagamento, dtpgtocomiss and quitado, while
    // null values add no column.
    QList<QPair<QString, QVariant>> columns { { kPaymentDate, settlement.date } };
    if (tipo.trimmed().compare(QLatin1String("C"), Qt::CaseInsensitive) == 0)
        columns.append({ QStringLiteral("dtpgtocomiss"), settlement.date });
    if (!settlement.userCode.isNull())
        columns.append({ QStringLiteral("codusurbaixa"), settlement.userCode });
    if (!settlement.cashRegister.isNull())
        columns.append({ QStringLiteral("codbanco"), settlement.cashRegister });
    if (!settlement.amountPaid.isNull())
        columns.append({ QStringLiteral("vlpago"), settlement.amountPaid });
    if (settlement.markSettled)
        columns.append({ QStringLiteral("quitado"), QStringLiteral("S") });
    return columns;
}

void openTitle(Dataset& record, const QVariant& key)
{
    record.setUpdateTable(QStringLiteral("contaspagar"), QStringLiteral("coddebito"));
    record.setCompareOnUpdate(true);
    record.close();
    record.open(kTitleSql, { key.isNull() ? QVariant(0) : key });
}

std::optional<bool> isSettled(Connection& connection, const QVariant& key)
{
    // ifnull keeps the expression from being NULL when quitado is, so an existing row yields 0 or
    // 1 and nullopt is left to mean no row.
    const std::optional<QVariantList> row = connection.firstRow(
        QStringLiteral(
            "select ifnull(quitado, 'N') = 'S' or dtpagamento is not null from contaspagar where coddebito = ?"),
        { key });
    if (!row)
        return std::nullopt;
    return row->at(0).toInt() != 0;
}

void saveTitle(Dataset& record, const std::optional<Settlement>& settlement)
{
    if (!record.isEditing())
        return;
    // What was typed, to be given back when the title could not be written.
    const bool inserting = record.state() == Dataset::State::Insert;
    // Copied before the settlement is applied below, so putting these values back also drops the
    // settlement.
    QVariantMap typed;
    for (const QString& field : record.fieldNames())
        typed.insert(field, record.value(field));
    QList<QPair<QString, QVariant>> before;
    if (settlement) {
        Settlement s = *settlement;
        // The server's date is used so that the terminal's clock does not decide the day of
        // payment.
        if (!s.date.isValid())
            s.date = record.connection().scalar(QStringLiteral("select current_date")).toDate();
        for (const auto& [field, value] : settlementColumns(record.asString(QStringLiteral("tipo")), s)) {
            // The old value has to be noted before setValue() replaces it; keepTyped() restores
            // from this list.
            before.append({ field, record.value(field) });
            record.setValue(field, value);
        }
    }
    // Not written: the title stays as typed, without the settlement. When the row was sent but
    // its transaction then undone (the server refused the commit: on a cluster, another node's
    // change of the same row), the record is read again and the typed values put back into it.
    const auto keepTyped = [&] {
        if (record.isEditing()) {
            for (const auto& [field, value] : before)
                record.setValue(field, value);
            return;
        }
        // The record is no longer being edited, so it is rebuilt: an empty one for a new title, or
        // the row as the server has it now for an existing one.
        openTitle(record, inserting ? QVariant() : typed.value(QStringLiteral("coddebito")));
        if (inserting)
            record.append();
        else if (!record.isEmpty())
            record.edit();
        else
            return; // removed meanwhile
        for (auto it = typed.constBegin(); it != typed.constEnd(); ++it) {
            // A new title's key stays as append() left it.
            if (inserting && it.key().compare(QStringLiteral("coddebito"), Qt::CaseInsensitive) == 0)
                continue;
            if (record.value(it.key()) != it.value())
                record.setValue(it.key(), it.value());
        }
    };
    try {
        // The supplier is held until the title is written: it cannot be removed meanwhile.
        Transaction transaction(record.connection());
        // Must come before post() and inside the same transaction, or the lock would not cover the
        // write. A title without a supplier code, such as an employee's, passes straight through.
        suppliers::hold(record.connection(), record.value(QStringLiteral("codfornec")));
        record.post();
        transaction.commit();
    } catch (const ChangedElsewhereError&) {
        keepTyped();
        throw TitleChangedError(changedElsewhereText());
    } catch (...) {
        try {
            keepTyped();
        } catch (...) {
            // The first failure is the one to tell.
        }
        // Once the inner handler has ended, the exception being handled is again the first one, so
        // this rethrows that and not a failure of keepTyped().
        throw;
    }
    // What the table holds now (its defaults too), so a later change compares with it.
    openTitle(record, record.value(QStringLiteral("coddebito")));
}

void deleteTitle(Dataset& record)
{
    if (record.isEditing())
        record.cancel();
    if (!record.isOpen() || record.isEmpty())
        return;
    // Only the changed-elsewhere error is translated; other errors reach the caller as they are.
    try {
        record.remove();
    } catch (const ChangedElsewhereError&) {
        throw TitleChangedError(changedElsewhereText());
    }
}

bool settleTitle(Connection& connection, qint64 key, const Settlement& settlement, const QString& onlyKind)
{
    Transaction transaction(connection);
    // Locks the row while reading it, so two terminals settling the same title take turns: the
    // second finds dtpagamento filled, gets no row and returns false. The server's date comes
    // along in the same query.
    const std::optional<QVariantList> open = connection.firstRow(
        QStringLiteral(
            "select tipo, current_date from contaspagar where coddebito = ? and dtpagamento is null for update"),
        { key });
    if (!open)
        return false;
    const QString tipo = open->at(0).toString().trimmed();
    if (!onlyKind.isEmpty() && tipo.compare(onlyKind, Qt::CaseInsensitive) != 0)
        return false;
    Settlement s = settlement;
    if (!s.date.isValid())
        s.date = open->at(1).toDate();
    QStringList sets;
    QVariantList params;
    // Column names come from the fixed literals of settlementColumns() and only values are bound.
    // A commission title with a default settlement gives "dtpagamento = ?, dtpgtocomiss = ?" with
    // the date twice; the key is added last because its placeholder stands in the where clause.
    for (const auto& [field, value] : settlementColumns(tipo, s)) {
        sets << field + QStringLiteral(" = ?");
        params << value;
    }
    params << key;
    const qint64 settled
        = connection.execute(QStringLiteral("update contaspagar set %1 where coddebito = ? and dtpagamento is null")
                                 .arg(sets.join(QStringLiteral(", "))),
            params);
    transaction.commit();
    return settled > 0;
}

} // namespace lumaro::payables
