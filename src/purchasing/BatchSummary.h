#pragma once

#include "mailbox/MailCapture.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QDialogButtonBox;
class QLabel;
class QTableWidget;
class QVBoxLayout;

namespace lumaro {

// The summary of a batch of invoices brought in (from the mailbox, from the tax authority): the
// run's counts, why it stopped (in red), a read-only table of one row per file, and OK.
class BatchSummaryDialog : public QDialog
{
public:
    BatchSummaryDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& totals,
        const QString& failure, const QString& tableName, const QStringList& headers);

    QLabel* totals() const { return m_totals; }
    QDialogButtonBox* buttons() const { return m_buttons; }
    // A row; each cell's text is its tip too, but the first cell's when `firstTip` is given.
    void addRow(const QStringList& cells, const QString& firstTip = {});
    // Columns sized to their texts, those given no wider than their width (longer texts wrap),
    // and the dialog's size for the office's screen; then shown.
    int show(const QList<QPair<int, int>>& widest);

    // A file's situation ("Importada") and its value, or the reason, with the texts cut to fit.
    static QPair<QString, QString> fileLine(const mailcapture::FileResult& file);
    static void warn(QLabel* label);

private:
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_totals = nullptr;
    QTableWidget* m_table = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

} // namespace lumaro
