#pragma once

#include "registers/RegisterWidgets.h"
#include "registers/SearchCallers.h"
#include "registers/SupplierListTab.h"

#include "widgets/TfrmModelo.h"

class QLineEdit;
class QProgressBar;
class QTabWidget;

namespace lumaro {

class Dataset;
class FieldBinder;
class GridView;
class SupplierDataTab;
class SupplierExtrasTab;
class SupplierHistoryTab;

// Register of suppliers. "Listagem" (SupplierListTab) lists the suppliers whose chosen column
// begins with the typed text; the supplier on "Dados" and "Extras" lives in a one-row record copy
// that reaches the table on Save; "Lançamentos" (SupplierHistoryTab) shows the loaded supplier's
// payables. Each action sets the buttons and the inputs itself. The municipality search writes
// into the record copy through the RecordCaller interface.
class TfrmCadastroFornecedores : public TfrmModelo, public RecordCaller
{
    Q_OBJECT
public:
    using Filter = SupplierListTab::Filter;
    // 1 after Novo, 2 after Editar (the duplicate checks leave the supplier's own row out).
    enum EntryMode { NoEntry = 0, Entering = 1, Editing = 2 };
    static constexpr int kListWindow = SupplierListTab::kListWindow;

    explicit TfrmCadastroFornecedores(QWidget* parent = nullptr);
    ~TfrmCadastroFornecedores() override;

    Dataset* list() const { return m_listTab->list(); }
    Dataset* record() const { return m_record; }
    FieldBinder* binder() const { return m_binder; }
    QTabWidget* pages() const { return m_pages; }
    SupplierHistoryTab* history() const { return m_history; }
    QLineEdit* searchBox() const { return m_listTab->searchBox(); }
    GridView* grid() const { return m_listTab->grid(); }
    QProgressBar* progressBar() const { return m_listTab->progressBar(); }
    QLineEdit* cnpjBox() const;
    int entryMode() const { return m_entryMode; }
    // The boxes and choices that follow the enabled state of the record's inputs.
    QList<QWidget*> inputs() const;

    void setFilter(Filter filter) { m_listTab->setFilter(filter); }
    Filter filter() const { return m_listTab->filter(); }
    // The suppliers of the current filter whose column begins with the text.
    void listSearch() { m_listTab->listSearch(); }

    void actionLoad(int row);
    void actionNew();
    void actionEdit();
    void actionSave();
    void actionCancel();
    void actionDelete();
    void actionExit();
    void actionCopyToCustomers();
    void actionExport() { m_listTab->exportSheet(); }

    // The exit checks, as leaving each box runs them.
    void leaveName();
    void leaveCnpj();
    void leaveCpf();
    void lookUpMunicipality();

    // The municipality search hands the chosen municipality back here.
    void setFields(const SearchFields& fields) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void bindActions();
    RegisterActions actions();
    RegisterActions keyActions();

    struct ButtonState
    {
        int novo, editar, salvar, cancelar, excluir, sair; // 1 on, 0 off, -1 unchanged
    };
    void setButtons(const ButtonState& state);
    void setInputsEnabled(bool enabled);
    void showDetails();
    // Whether another supplier holds the number typed in the box: said, and Save disabled.
    bool refuseDuplicate(QLineEdit* box);
    void openCnpjLookup();
    void focusMoved(QWidget* from, QWidget* to);

    Dataset* m_record = nullptr;
    FieldBinder* m_binder = nullptr;
    int m_entryMode = NoEntry;

    RegisterButtons m_buttons;
    QTabWidget* m_pages = nullptr;
    SupplierDataTab* m_dados = nullptr;
    SupplierExtrasTab* m_extras = nullptr;
    SupplierHistoryTab* m_history = nullptr;
    SupplierListTab* m_listTab = nullptr;

    bool m_closing = false;
    bool m_checking = false;
    QMetaObject::Connection m_focusWatch;
};

} // namespace lumaro
