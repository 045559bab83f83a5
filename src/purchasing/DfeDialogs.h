#pragma once

#include "dfe/DfeDownload.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumaro {

class Dataset;
class DatasetModel;
class GridView;

// What the goods entry shows around a download from the national distribution of NF-e.

// The whole of "Baixar XML [F5]": the settings read, the wait of an earlier answer told (and the
// summaries' window opened, where a key can still be asked), otherwise the download with its
// progress and then its summary. The commission percentage is asked once, when the first NF-e
// comes. `key` asks that one invoice instead (consChNFe). Returns what the run did.
dfe::Run downloadInvoices(QWidget* parent, const nfeimport::Options& options, const QString& key = {});

// The download with a progress dialog ("Baixar XML"): the NSU asked, the answers and documents
// received; "Cancelar" stops before the next answer.
dfe::Run runDfeDownload(QWidget* parent, dfe::DistributionClient& client, const dfe::ServiceSettings& settings,
    const dfe::Options& options, const QString& key = {});

// "Resumo do Download de XML": the counts (and why the run stopped, if it did), then one line per
// document (NSU, situation, key, entry, supplier or emitter, value or reason, where it was kept).
// "Resumos Recebidos" opens the summaries' window.
void showDfeSummary(QWidget* parent, const dfe::Run& run, const std::function<void()>& openSummaries);

// "Resumos de NF-e Recebidos": the summaries the distribution handed (emitter, CNPJ, number,
// value, date, key, situation, entered or not) and the query of one access key.
class DfeSummariesDialog : public QDialog
{
    Q_OBJECT
public:
    // `askKey` brings the invoice of a key in (the download by key, with its progress and summary).
    DfeSummariesDialog(const dfe::ServiceSettings& settings, std::function<void(const QString&)> askKey,
        QWidget* parent = nullptr);

    void reload();
    GridView* grid() const { return m_grid; }
    QLineEdit* keyBox() const { return m_key; }

private:
    dfe::ServiceSettings m_settings;
    std::function<void(const QString&)> m_askKey;
    QLabel* m_state = nullptr;
    QLineEdit* m_key = nullptr;
    QPushButton* m_ask = nullptr;
    Dataset* m_summaries = nullptr;
    DatasetModel* m_model = nullptr;
    GridView* m_grid = nullptr;
};

} // namespace lumaro
