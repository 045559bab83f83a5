/*
 * Runs a mailbox capture behind a modal progress dialog and turns its result into a table. The
 * capture gets two callbacks: one reports the position and answers whether to go on, the other
 * shows what became of a message. Both work on a dialog that lives on the stack for the length of
 * the call. The run returned from there is what the summary function lays out, row by row, for the
 * user.
 */
#include "purchasing/MailCaptureDialogs.h"

#include "core/LoginState.h"
#include "data/Connection.h"
#include "data/Formats.h"
#include "purchasing/BatchSummary.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace lumaro {

mailcapture::Run runMailCapture(QWidget* parent, const MailboxSettings& settings, const nfeimport::Options& options,
    bool postStock)
{
    // The range 0 to 0 shows a busy bar, because the number of messages is not known until the
    // capture first reports it.
    QProgressDialog progress(QStringLiteral("Lendo a caixa postal %1...").arg(settings.where()), QStringLiteral("Cancelar"),
        0, 0, parent);
    progress.setObjectName(QStringLiteral("dlgProgressoEmails"));
    progress.setWindowTitle(QStringLiteral("Importar E-mails"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setMinimumWidth(460);
    progress.setValue(0);
    QCoreApplication::processEvents();
    mailcapture::Hooks hooks;
    hooks.progress = [&progress](int index, int total) {
        // The total replaces the busy range at the first report. With index 0 of 3 the label reads
        // "1 de 3" while the bar stands at 0, since the bar counts the messages already passed.
        if (progress.maximum() != total)
            progress.setMaximum(total);
        progress.setLabelText(QStringLiteral("Importando a mensagem %1 de %2").arg(index + 1).arg(total));
        progress.setValue(index);
        QCoreApplication::processEvents();
        // The events are processed just before this, so a click on "Cancelar" is already in the
        // flag when it is read; false asks the capture to stop.
        return !progress.wasCanceled();
    };
    // This hook returns nothing and cannot stop the run: a cancel made here stays in the dialog's
    // flag until the next progress report reads it.
    hooks.done = [&progress](const mailcapture::MessageResult& message) {
        progress.setLabelText(QStringLiteral("%1: %2").arg(message.label(), mailcapture::describeDestination(message)));
        QCoreApplication::processEvents();
    };
    // The hooks hold a reference to the local dialog, so they must not be called once this
    // function has returned.
    const mailcapture::Run run
        = mailcapture::capture(Connection::main(), settings, options, Session::login(), postStock, hooks);
    progress.setValue(progress.maximum());
    return run;
}

void showMailSummary(QWidget* parent, const mailcapture::Run& run)
{
    QString said = run.summary();
    // A stop by the user is added to the counts, while a failure is passed as a text of its own,
    // empty when there was none.
    if (run.stopped)
        said += QStringLiteral(" Importação interrompida pelo usuário.");
    BatchSummaryDialog summary(parent, QStringLiteral("dlgResumoEmails"), QStringLiteral("Resumo da Importação de E-mails"),
        said, run.failure.isEmpty() ? QString() : QStringLiteral("A importação parou: %1").arg(run.failure),
        QStringLiteral("Mensagens e arquivos importados"),
        { QStringLiteral("Mensagem"), QStringLiteral("Arquivo"), QStringLiteral("Situação"), QStringLiteral("Entrada"),
            QStringLiteral("Fornecedor"), QStringLiteral("Valor / Motivo"), QStringLiteral("Destino") });
    for (const mailcapture::MessageResult& m : run.messages) {
        // The subject and the sender in the grid; the whole description (date, UID) on its tip.
        QString label = m.subject.isEmpty() ? QStringLiteral("(sem assunto)") : m.subject;
        if (!m.from.isEmpty())
            label += QStringLiteral(" — ") + m.from;
        const QString tip = m.label() + QStringLiteral(": ") + mailcapture::describeDestination(m);
        // Three cases: left in the mailbox on purpose, moved (the folder is named), or meant to
        // move and still there.
        const QString destination = m.destination == mailcapture::MessageResult::Destination::Left
            ? QStringLiteral("mantida na caixa")
            : m.moved ? m.folder
                      : QStringLiteral("não movida (lida de novo na próxima vez)");
        for (const QString& reason : m.refused)
            summary.addRow({ label, QString(), QStringLiteral("Recusado"), QString(), QString(), reason, destination }, tip);
        // A message gives one row per refusal and one per file: 1 refusal and 2 files make 3 rows
        // with the same label, destination and tip.
        for (const mailcapture::FileResult& f : m.files) {
            const auto [status, detail] = BatchSummaryDialog::fileLine(f);
            summary.addRow(
                { label, f.name, status, f.entry ? QString::number(f.entry) : QString(), f.supplier, detail, destination }, tip);
        }
        // A message that gave neither refusals nor files still gets one row, so it does not vanish
        // from the summary.
        if (m.refused.isEmpty() && m.files.isEmpty())
            summary.addRow(
                { label, QString(), QStringLiteral("Sem XML de NF-e"), QString(), QString(), QString(), destination }, tip);
    }
    // Long texts wrap inside their columns: the whole line fits the office's screen.
    summary.show({ { 0, 260 }, { 1, 180 }, { 4, 200 }, { 5, 330 }, { 6, 150 } });
}

} // namespace lumaro
