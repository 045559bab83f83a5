/*
 * Wraps a mailbox capture in two windows: a progress dialog that lives while the capture runs, and
 * a summary table built from its result. The capture reports through two hooks, which run pending
 * events so that the dialog is repainted and a click on its cancel button is noticed. The returned
 * run carries the outcome of the messages and their files; the summary only reads it, so the two
 * functions share no other state.
 */
#include "purchasing/MailCaptureDialogs.h"

#include "core/LoginState.h"
#include "data/Connection.h"
#include "data/Formats.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lumaro {

mailcapture::Run runMailCapture(QWidget* parent, const MailboxSettings& settings, const nfeimport::Options& options,
    bool postStock)
{
    // The range 0 to 0 shows a busy bar, since the number of messages is not known until the first
    // progress call.
    QProgressDialog progress(QStringLiteral("Lendo a caixa postal %1...").arg(settings.where()), QStringLiteral("Cancelar"),
        0, 0, parent);
    progress.setObjectName(QStringLiteral("dlgProgressoEmails"));
    progress.setWindowTitle(QStringLiteral("Importar E-mails"));
    progress.setWindowModality(Qt::WindowModal);
    // Without this, Qt would hold the dialog back for its default delay while the mailbox is being
    // contacted.
    progress.setMinimumDuration(0);
    progress.setMinimumWidth(460);
    progress.setValue(0);
    // Lets the dialog be drawn before the capture takes over the thread.
    QCoreApplication::processEvents();
    mailcapture::Hooks hooks;
    // The index counts from 0: for the first of 5 messages the text says 1 of 5 while the bar
    // stands at 0, so the bar shows messages finished. Returning false is how the cancel button
    // reaches the capture. Both hooks refer to the local dialog and must not be called after this
    // function returns.
    hooks.progress = [&progress](int index, int total) {
        if (progress.maximum() != total)
            progress.setMaximum(total);
        progress.setLabelText(QStringLiteral("Importando a mensagem %1 de %2").arg(index + 1).arg(total));
        progress.setValue(index);
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    hooks.done = [&progress](const mailcapture::MessageResult& message) {
        progress.setLabelText(QStringLiteral("%1: %2").arg(message.label(), mailcapture::describeDestination(message)));
        QCoreApplication::processEvents();
    };
    const mailcapture::Run run
        = mailcapture::capture(Connection::main(), settings, options, Session::login(), postStock, hooks);
    // The bar is filled also when the run ended before its last message.
    progress.setValue(progress.maximum());
    return run;
}

void showMailSummary(QWidget* parent, const mailcapture::Run& run)
{
    QDialog summary(parent);
    summary.setObjectName(QStringLiteral("dlgResumoEmails"));
    summary.setWindowTitle(QStringLiteral("Resumo da Importação de E-mails"));
    auto* layout = new QVBoxLayout(&summary);

    // A stop by the user and a failure are told separately, so a run that has both shows both.
    QString said = run.summary();
    if (run.stopped)
        said += QStringLiteral(" Importação interrompida pelo usuário.");
    auto* totals = new QLabel(said, &summary);
    totals->setObjectName(QStringLiteral("lblResumo"));
    totals->setWordWrap(true);
    layout->addWidget(totals);
    if (!run.failure.isEmpty()) {
        auto* failure = new QLabel(QStringLiteral("A importação parou: %1").arg(run.failure), &summary);
        failure->setObjectName(QStringLiteral("lblFalha"));
        failure->setWordWrap(true);
        failure->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold;"));
        layout->addWidget(failure);
    }

    auto* table = new QTableWidget(0, 7, &summary);
    table->setObjectName(QStringLiteral("tblResumo"));
    table->setAccessibleName(QStringLiteral("Mensagens e arquivos importados"));
    table->setHorizontalHeaderLabels({ QStringLiteral("Mensagem"), QStringLiteral("Arquivo"), QStringLiteral("Situação"),
        QStringLiteral("Entrada"), QStringLiteral("Fornecedor"), QStringLiteral("Valor / Motivo"), QStringLiteral("Destino") });
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->setWordWrap(true);
    // Columns are narrowed later, so each cell repeats its text as a tip; the first column carries
    // the message's description instead. The table owns the items once they are set.
    auto addRow = [table](const QStringList& cells, const QString& messageTip) {
        const int row = table->rowCount();
        table->insertRow(row);
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells.at(column));
            item->setToolTip(column == 0 ? messageTip : cells.at(column));
            table->setItem(row, column, item);
        }
    };
    // Each message gives one row per refusal and one per file, or a single row when it has
    // neither. Two refusals and three files make five rows.
    for (const mailcapture::MessageResult& m : run.messages) {
        // The subject and the sender in the grid; the whole description (date, UID) on its tip.
        QString label = m.subject.isEmpty() ? QStringLiteral("(sem assunto)") : m.subject;
        if (!m.from.isEmpty())
            label += QStringLiteral(" — ") + m.from;
        const QString tip = m.label() + QStringLiteral(": ") + mailcapture::describeDestination(m);
        const QString destination = m.destination == mailcapture::MessageResult::Destination::Left
            ? QStringLiteral("mantida na caixa")
            : m.moved ? m.folder
                      : QStringLiteral("não movida (lida de novo na próxima vez)");
        for (const QString& reason : m.refused)
            addRow({ label, QString(), QStringLiteral("Recusado"), QString(), QString(), reason, destination }, tip);
        for (const mailcapture::FileResult& f : m.files) {
            QString status = mailcapture::statusText(f.status);
            status[0] = status[0].toUpper();
            // An imported file shows its value, any other its reason; notes on shortened texts
            // follow either one.
            QString detail = f.status == mailcapture::FileResult::Status::Imported ? formatMoney(f.value) : f.reason;
            if (!f.notes.isEmpty())
                detail += QStringLiteral(" — cortado: %1").arg(f.notes.join(QStringLiteral("; ")));
            addRow({ label, f.name, status, f.entry ? QString::number(f.entry) : QString(), f.supplier, detail, destination },
                tip);
        }
        if (m.refused.isEmpty() && m.files.isEmpty())
            addRow({ label, QString(), QStringLiteral("Sem XML de NF-e"), QString(), QString(), QString(), destination }, tip);
    }
    // Long texts wrap inside their columns: the whole line fits the office's screen.
    table->resizeColumnsToContents();
    // These are upper limits: in column 5 a fitted width of 500 becomes 330, while 120 stays 120.
    // Columns 2 and 3 keep their fitted width, and the last may still grow to fill the table.
    const QList<QPair<int, int>> widest { { 0, 260 }, { 1, 180 }, { 4, 200 }, { 5, 330 }, { 6, 150 } };
    for (const auto& [column, width] : widest)
        table->setColumnWidth(column, std::min(table->columnWidth(column), width));
    table->horizontalHeader()->setStretchLastSection(true);
    // Row heights depend on where the text wraps, so they are fitted after the widths are settled.
    table->resizeRowsToContents();
    layout->addWidget(table, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &summary);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &summary, &QDialog::accept);
    layout->addWidget(buttons);
    summary.resize(1280, 460);
    summary.exec();
}

} // namespace lumaro
