/*
 * Carries the conversation with the user around an invoice import: the batch with its progress and
 * summary, the commission percentage, and the cancellation of entries whose invoice the issuer
 * cancelled. The work on the data is left to nfeimport over Connection::main(), while the
 * functions here ask, pass the answers on and report the results. They share no state; the
 * outcomes of runBatchImport() are meant for showBatchSummary(), which compares their number with
 * the files chosen to tell whether the batch was cut short.
 */
#include "purchasing/EntryImportDialogs.h"

#include "core/Prompt.h"

#include "core/LoginState.h"
#include "data/Connection.h"
#include "data/Formats.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lumaro {

QList<nfeimport::FileOutcome> runBatchImport(QWidget* parent, const QStringList& paths, const nfeimport::Options& options,
                                             bool postStock)
{
    QProgressDialog progress(QStringLiteral("Importando as notas..."), QStringLiteral("Cancelar"), 0, int(paths.size()), parent);
    progress.setObjectName(QStringLiteral("dlgProgressoImportacao"));
    progress.setWindowTitle(QStringLiteral("Importar XML"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    QList<nfeimport::FileOutcome> outcomes;
    for (int i = 0; i < paths.size(); ++i) {
        // Cancel takes effect here, before the next file starts. Files already imported stay
        // imported and their outcomes are returned.
        if (progress.wasCanceled())
            break;
        progress.setLabelText(QStringLiteral("Importando %1 (%2 de %3)")
                                  .arg(QFileInfo(paths.at(i)).fileName())
                                  .arg(i + 1)
                                  .arg(paths.size()));
        // The bar counts finished files: while the first of four is imported it stands at 0,
        // during the last at 3, and the call after the loop brings it to 4.
        progress.setValue(i);
        QCoreApplication::processEvents();
        // Session::now() is read again for each file, so a long batch does not give every entry
        // the time at which it began.
        outcomes << nfeimport::importFileAsEntry(
            Connection::main(), paths.at(i), options, Session::login(), Session::now(), postStock);
    }
    progress.setValue(int(paths.size()));
    return outcomes;
}

void showBatchSummary(QWidget* parent, const QList<nfeimport::FileOutcome>& outcomes, int chosen)
{
    // The dialog lives on the stack and owns the layout, table, label and buttons made below, so
    // they are all destroyed when the function returns after exec().
    QDialog summary(parent);
    summary.setObjectName(QStringLiteral("dlgResumoImportacao"));
    summary.setWindowTitle(QStringLiteral("Resumo da Importação"));
    auto* layout = new QVBoxLayout(&summary);
    // The positions are the integer values of Status: 0 imported, 1 already present, 2 refused.
    // Reordering the enumeration would put the counts under the wrong words in the totals line.
    int counts[3] = {};
    auto* table = new QTableWidget(int(outcomes.size()), 5, &summary);
    table->setObjectName(QStringLiteral("tblResumo"));
    table->setHorizontalHeaderLabels({ QStringLiteral("Arquivo"), QStringLiteral("Situação"), QStringLiteral("Entrada"),
        QStringLiteral("Fornecedor"), QStringLiteral("Valor / Motivo") });
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int row = 0; row < outcomes.size(); ++row) {
        const nfeimport::FileOutcome& o = outcomes.at(row);
        ++counts[int(o.status)];
        const QString status = o.status == nfeimport::FileOutcome::Status::Imported ? QStringLiteral("Importada")
            : o.status == nfeimport::FileOutcome::Status::AlreadyPresent        ? QStringLiteral("Já lançada")
                                                                                : QStringLiteral("Recusada");
        // An imported file with texts cut to fit the registers says so after its value.
        const QString imported = o.notes.isEmpty()
            ? formatMoney(o.value)
            : QStringLiteral("%1 — cortado: %2").arg(formatMoney(o.value), o.notes.join(QStringLiteral("; ")));
        // An entry number of 0 means there is no entry and leaves the cell blank. The last cell
        // depends on the status: the value, with any cut texts, for an imported file, and the
        // reason for the others.
        const QStringList cells{ QFileInfo(o.path).fileName(), status, o.entry ? QString::number(o.entry) : QString(),
            o.supplier, o.status == nfeimport::FileOutcome::Status::Imported ? imported : o.reason };
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells.at(column));
            // The notes are joined into one line in the cell, which can run past its width, so the
            // tooltip gives them one to a line. It depends on the notes alone, not on the status.
            if (column == cells.size() - 1 && !o.notes.isEmpty())
                item->setToolTip(o.notes.join(u'\n'));
            table->setItem(row, column, item);
        }
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    // The missing files are the difference between the two numbers: 12 chosen and 9 outcomes add a
    // note on 3 not processed. Without a difference %4 is replaced by an empty text and the
    // sentence just ends.
    auto* totals = new QLabel(QStringLiteral("%1 importada(s), %2 já lançada(s), %3 recusada(s)%4.")
                                  .arg(counts[0])
                                  .arg(counts[1])
                                  .arg(counts[2])
                                  .arg(outcomes.size() < chosen
                                          ? QStringLiteral("; %1 não processada(s) (importação cancelada)").arg(chosen - outcomes.size())
                                          : QString()),
        &summary);
    totals->setObjectName(QStringLiteral("lblResumo"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &summary);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &summary, &QDialog::accept);
    layout->addWidget(totals);
    layout->addWidget(table, 1);
    layout->addWidget(buttons);
    summary.resize(900, 420);
    summary.exec();
}


namespace {
const QString kAttention = QStringLiteral("Atenção");
} // namespace

double askCommissionPercent()
{
    // There are two ways out: Cancel, or a text that parsePercent() accepts. Because Cancel
    // returns 0, the caller cannot tell it from a percentage of 0.
    for (;;) {
        const std::optional<QString> typed
            = Prompt::input(QStringLiteral("Percentual da Comissão?"), QStringLiteral("Comissão"));
        if (!typed)
            return 0; // Cancel: no commission
        if (const std::optional<double> percent = nfeimport::parsePercent(*typed))
            return *percent;
        Prompt::warning(kAttention, QStringLiteral("'%1' não é um percentual válido. Digite, por exemplo, 2 ou 2,5.")
                                        .arg(typed->trimmed()));
    }
}

void applyCancellationEvents(const QList<br::NfeEvent>& events)
{
    using Kind = nfeimport::EventOutcome::Kind;
    // Handed to applyCancellations(), which uses it to ask about an entry. Only an explicit Yes
    // returns true, and No is the default button, so pressing Enter by habit leaves the entry and
    // its titles alone.
    const auto confirm = [](const nfeimport::KeyedEntry& entry) {
        return Prompt::message(kAttention,
                   QStringLiteral("A NF-e %1 foi cancelada pelo emitente. Deseja cancelar a entrada %2 e excluir os "
                                  "títulos em aberto dela?")
                       .arg(entry.invoice.toString())
                       .arg(entry.entry),
                   Prompt::Icon::Question, Prompt::Button::Yes | Prompt::Button::No, Prompt::Button::No)
            == Prompt::Button::Yes;
    };
    // Each event is said as it is applied: the question of the next one comes after.
    bool any = false;
    for (const br::NfeEvent& event : events) {
        // The events are passed one at a time, in a list of one, so the results of this event are
        // shown before the next is looked at. An event that gives no outcome shows nothing and
        // leaves `any` false.
        for (const nfeimport::EventOutcome& o : nfeimport::applyCancellations(Connection::main(), { event }, confirm)) {
            any = true;
            switch (o.kind) {
            case Kind::NotRegistered:
                // Both texts go into a single arg() call, so a percent sign followed by a digit
                // inside the first is not taken as a place for the second.
                Prompt::warning(kAttention, QStringLiteral("O cancelamento da NF-e de chave %1 não foi registrado pela "
                                                           "SEFAZ (%2); nada foi alterado.")
                                                .arg(o.event.chNFe, o.event.unregisteredReason()));
                break;
            case Kind::NotEntered:
                Prompt::information(QStringLiteral("Informação"),
                    QStringLiteral("A NF-e de chave %1 não foi lançada; não há entrada para cancelar.").arg(o.event.chNFe));
                break;
            case Kind::AlreadyCancelled:
                Prompt::information(QStringLiteral("Informação"),
                    QStringLiteral("A entrada %1 (NF-e %2) já está cancelada.").arg(o.entry.entry).arg(o.entry.invoice.toString()));
                break;
            // The user has just answered No, so there is nothing to tell. The event still counts
            // as found, which keeps the closing message away.
            case Kind::Declined:
                break;
            case Kind::Cancelled: {
                QString text = QStringLiteral("Entrada %1 cancelada: %2 título(s) em aberto excluído(s).")
                                   .arg(o.entry.entry)
                                   .arg(o.done.removed);
                // Titles already paid are not removed with the entry, so they are listed for the
                // user to deal with.
                if (!o.done.settled.isEmpty())
                    text += QStringLiteral("\n\nTítulos já baixados, mantidos:\n") + o.done.settled.join(QLatin1Char('\n'));
                Prompt::information(QStringLiteral("Informação"), text);
                break;
            }
            }
        }
    }
    // Covers both an empty list and a list in which no event produced an outcome.
    if (!any)
        Prompt::information(QStringLiteral("Informação"), QStringLiteral("O arquivo não tem evento de cancelamento de NF-e."));
}

} // namespace lumaro
