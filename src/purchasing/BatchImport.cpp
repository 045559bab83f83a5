/*
 * Imports a list of invoice files one after another behind a modal progress dialog, then shows
 * what became of them in a table. runBatchImport() gives one outcome for each file it reached, in
 * the order of the paths, and showBatchSummary() takes that list together with the number of files
 * chosen. A cancelled batch is recognised only by the list being shorter than that number. Neither
 * function keeps anything between calls.
 */
#include "purchasing/BatchImport.h"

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
    // Zero shows the dialog at once. With Qt's default wait, a short batch could end before it
    // ever appeared.
    progress.setMinimumDuration(0);
    QList<nfeimport::FileOutcome> outcomes;
    for (int i = 0; i < paths.size(); ++i) {
        // Tested between files, so a file is never abandoned halfway. If Cancel is clicked while
        // events run for the third of five files, that file is still imported and the loop ends on
        // the next turn with three outcomes.
        if (progress.wasCanceled())
            break;
        progress.setLabelText(QStringLiteral("Importando %1 (%2 de %3)")
                                  .arg(QFileInfo(paths.at(i)).fileName())
                                  .arg(i + 1)
                                  .arg(paths.size()));
        progress.setValue(i);
        // The import below holds this thread, so the new label is painted and a click on Cancel is
        // taken before it begins.
        QCoreApplication::processEvents();
        outcomes << nfeimport::importFileAsEntry(
            Connection::main(), paths.at(i), options, Session::login(), Session::now(), postStock);
    }
    // Reaching the maximum makes QProgressDialog reset and, by default, hide itself. The loop
    // alone stops at size - 1.
    progress.setValue(int(paths.size()));
    return outcomes;
}

void showBatchSummary(QWidget* parent, const QList<nfeimport::FileOutcome>& outcomes, int chosen)
{
    QDialog summary(parent);
    summary.setObjectName(QStringLiteral("dlgResumoImportacao"));
    summary.setWindowTitle(QStringLiteral("Resumo da Importação"));
    auto* layout = new QVBoxLayout(&summary);
    // Indexed by the number behind Status and read below as imported, already present and refused.
    // The enumerators must keep the values 0, 1 and 2 in that order, and a new one needs a larger
    // array and its own text.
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
        const QStringList cells{ QFileInfo(o.path).fileName(), status, o.entry ? QString::number(o.entry) : QString(),
            o.supplier, o.status == nfeimport::FileOutcome::Status::Imported ? formatMoney(o.value) : o.reason };
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    // With 10 files chosen and 7 outcomes, %4 becomes the note on 3 files not processed; with
    // equal numbers it is empty.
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

} // namespace lumaro
