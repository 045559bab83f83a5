#pragma once

#include "dfe/DfeDownload.h"
#include "mailbox/MailCapture.h"
#include "purchases/NfeImport.h"
#include "purchasing/EntryTitles.h"
#include "purchases/NfeReader.h"
#include "registers/SearchCallers.h"
#include "widgets/TfrmModelo.h"

#include <QList>
#include <QVariant>
#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace lumaro {

class Dataset;
class ElidedLabel;
class DateBox;
class DatasetModel;
class FieldBinder;
class GridView;

// Goods entry: one purchase invoice a supplier issued to a customer of the store, with its
// duplicatas as instalment titles and the commission the store earns on each. The entry's header
// row exists from NewEntry on; instalment titles are written with their commission titles as they
// are saved; SaveEntry writes the header's values and posts quota and stock in one transaction;
// CancelEntry removes what this entry wrote. The operations are public so the NF-e import can
// drive them; the window keeps its state in members, never in its buttons.
class TfrmEntMercadoria : public TfrmModelo, public CodeBoxCaller
{
    Q_OBJECT
public:
    explicit TfrmEntMercadoria(QWidget* parent = nullptr);
    ~TfrmEntMercadoria() override;

    // --- state ---
    qint64 entryNumber() const { return m_entry; }
    bool isEntryOpen() const { return m_entry > 0; }
    Dataset* header() const { return m_header; }
    Dataset* title() const { return m_titles->title(); }
    Dataset* instalments() const { return m_titles->instalments(); }
    Dataset* commissions() const { return m_titles->commissions(); }
    Dataset* customer() const { return m_customer; }
    Dataset* supplier() const { return m_supplier; }
    GridView* instalmentGrid() const { return m_titles->instalmentGrid(); }
    GridView* commissionGrid() const { return m_titles->commissionGrid(); }
    double instalmentTotal() const { return m_titles->total(); }
    // The titles this entry wrote (removed again by CancelEntry).
    QList<qint64> writtenTitles() const { return m_titles->written(); }
    // The branch written to the entry at save: "1" at opening, "0" after an import.
    QString entryBranch() const { return m_entryBranch; }
    void setEntryBranch(const QString& branch) { m_entryBranch = branch; }
    // The entry's customer (the import finds or creates it).
    void setCustomer(const QVariant& code);

    // --- operations ---
    void NewEntry();
    void SaveEntry();
    // Asks first; false when the user said No (the entry stays open).
    bool CancelEntry();
    void ExitWindow();
    void SearchSupplier();
    void LeaveSupplierBox();
    void NewInstalment();
    void SaveInstalment();
    void CancelInstalment() { m_titles->cancel(); }
    void LeaveCommissionPercent() { m_titles->leavePercent(); }
    // The earlier entry of the same invoice that this one replaces when it is saved (0: none).
    qint64 replacingEntry() const { return m_replacing; }
    void EditInstalment();
    void DeleteInstalment() { m_titles->remove(false); }
    void EditCommission();
    void DeleteCommission() { m_titles->remove(true); }

    // "Importar XML [F6]": asks for an NF-e file and imports it into a new entry.
    void ImportXml();
    // Imports the documents of one file into the open entry (opening one when idle): asks about
    // an earlier entry of the invoice and the commission percentage, then writes everything in one
    // transaction. False when nothing was imported.
    bool importDocuments(const QList<br::NfeDocument>& documents);
    // Several files: each its own entry, imported and saved, with one commission percentage and
    // one answer about earlier entries for the whole batch; a progress dialog whose Cancel stops
    // between files; then the summary of what became of each file.
    void importBatch(const QStringList& paths);
    // What became of each file of the last batch.
    QList<nfeimport::FileOutcome> lastBatch() const { return m_lastBatch; }

    // "Importar E-mails [F7]": the office mailbox read and its invoices imported as a batch (the
    // commission percentage from mailbox/percent or asked), with its progress and summary.
    void CaptureMail();
    // What became of each message of the last capture.
    const mailcapture::Run& lastCapture() const { return m_lastCapture; }

    // "Baixar XML [F5]" (shown only with the office's certificate configured, dfe/certificate):
    // the NF-e and events of the office's CNPJ downloaded from the national distribution and
    // imported as a batch, with its progress and summary. An open entry is cancelled first (asked).
    void DownloadXml();
    const dfe::Run& lastDownload() const { return m_lastDownload; }

    // The issuer's cancellation events: each registered cancellation of an imported invoice
    // offers to cancel its entry.
    void applyCancellations(const QList<br::NfeEvent>& events);

    // The supplier picker hands the chosen supplier back here.
    void setCode(const QString& box, const QString& code) override;
    void lookUpCode(const QString& box) override;

    // What "Importar XML [F6]" runs; the button is enabled only once it is set.
    void setImporter(std::function<void()> importer);

    // The exempt company: with this CNPJ a save writes the header only (setting purchases/exemptCnpj).
    static QString exemptCompanyCnpj();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void buildTopPanel();
    void buildEditor(QWidget* area);
    void bindActions();
    void setIdle();
    void setEntryOpen();
    void restoreHeader(const QVariantMap& values);
    QVariant customerCode() const;
    // What a title takes from the entry's header.
    EntryTitles::Entry titleEntry() const;
    bool run(QPushButton* button, void (TfrmEntMercadoria::*operation)());
    // The download button's hint: what it does and, after "no document", when it may ask again.
    void updateDownloadHint();

    Dataset* m_header = nullptr;      // tblNFEnt
    Dataset* m_customer = nullptr;    // tblCliente
    Dataset* m_supplier = nullptr;    // qryFornecedor
    FieldBinder* m_headerBinder = nullptr;
    EntryTitles* m_titles = nullptr;

    qint64 m_entry = 0;
    QVariant m_account; // contcompramercadoria, when it names an existing account
    QString m_entryBranch = QStringLiteral("1");
    qint64 m_replacing = 0;
    QString m_replacingKey;
    bool m_closing = false;
    std::function<void()> m_importer;
    QList<nfeimport::FileOutcome> m_lastBatch;
    mailcapture::Run m_lastCapture;
    dfe::Run m_lastDownload;
    bool m_downloads = false; // a certificate is configured: "Baixar XML [F5]" downloads

    QPushButton* m_novo = nullptr;
    QPushButton* m_salvar = nullptr;
    QPushButton* m_cancelar = nullptr;
    QPushButton* m_importar = nullptr;
    QPushButton* m_capturar = nullptr;
    QPushButton* m_sair = nullptr;
    QPushButton* m_baixar = nullptr;
    QPushButton* m_pesquisar = nullptr;
    QLineEdit* m_codFornec = nullptr;
    ElidedLabel* m_supplierName = nullptr;

    QPushButton* m_novaParcela = nullptr;
    QPushButton* m_salvarParcela = nullptr;
    QPushButton* m_cancelarParcela = nullptr;
    DateBox* m_vencimento = nullptr;
    QLineEdit* m_valor = nullptr;
    QLineEdit* m_percentual = nullptr;
    QLineEdit* m_vlComissao = nullptr;
    QLineEdit* m_historico = nullptr;
    QLabel* m_cliente = nullptr;
    QLabel* m_cidade = nullptr;
    QLabel* m_telefone = nullptr;
    QLabel* m_valorCompra = nullptr;
    QLabel* m_somaParcelas = nullptr;
};

} // namespace lumaro
