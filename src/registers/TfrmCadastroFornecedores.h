#pragma once

#include "registers/RegisterWidgets.h"
#include "registers/SearchCallers.h"

#include "widgets/TfrmModelo.h"

#include <QVariantList>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace lumaro {

class Dataset;
class DatasetModel;
class FieldBinder;
class GridView;
class SupplierHistoryTab;

// Register of suppliers. "Listagem" lists the suppliers whose chosen column ("Filtro:") begins
// with the typed text, read from the server at each keystroke; the supplier on "Dados" and
// "Extras" lives in a one-row record copy that reaches the table on Save. Each action sets the
// buttons and the inputs itself. The municipality search writes into the record copy through
// the RecordCaller interface.
class TfrmCadastroFornecedores : public TfrmModelo, public RecordCaller
{
    Q_OBJECT
public:
    enum class Filter { Fantasia, RazaoSocial, Cnpj, Cpf };
    // 1 after Novo, 2 after Editar (the duplicate checks leave the supplier's own row out).
    enum EntryMode { NoEntry = 0, Entering = 1, Editing = 2 };
    // Rows of the list read at a time (a few screens of the grid).
    static constexpr int kListWindow = 200;

    explicit TfrmCadastroFornecedores(QWidget* parent = nullptr);
    ~TfrmCadastroFornecedores() override;

    Dataset* list() const { return m_list; }
    Dataset* record() const { return m_record; }
    FieldBinder* binder() const { return m_binder; }
    QTabWidget* pages() const { return m_pages; }
    SupplierHistoryTab* history() const { return m_history; }
    QLineEdit* searchBox() const { return m_search; }
    GridView* grid() const { return m_grid; }
    QProgressBar* progressBar() const { return m_progress; }
    QLineEdit* cnpjBox() const { return m_cnpj; }
    int entryMode() const { return m_entryMode; }
    // The boxes and choices that follow the enabled state of the record's inputs.
    QList<QWidget*> inputs() const { return m_inputs; }

    void setFilter(Filter filter);
    Filter filter() const { return m_filter; }
    // The suppliers of the current filter whose column begins with the text.
    void listSearch();

    void actionLoad(int row);
    void actionNew();
    void actionEdit();
    void actionSave();
    void actionCancel();
    void actionDelete();
    void actionExit();
    void actionCopyToCustomers();
    void actionExport();

    // The exit checks, as leaving each box runs them.
    void leaveName();
    void leaveCnpj();
    void leaveCpf();
    void lookUpMunicipality();

    // The municipality search hands the chosen municipality back here.
    void setFields(const SearchFields& fields) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void buildData();
    void buildExtras();
    void buildList();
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
    void applyNewDefaults(Dataset& record);
    void fillStreetKinds();
    bool duplicateFound(const QString& column, const QString& text);
    bool refuseDuplicates();
    void openCnpjLookup();
    void refocus(QWidget* box);
    void focusMoved(QWidget* from, QWidget* to);

    Dataset* m_list = nullptr;
    Dataset* m_record = nullptr;
    FieldBinder* m_binder = nullptr;
    DatasetModel* m_model = nullptr;
    QVariantList m_listParams; // of the list's statement
    Filter m_filter = Filter::Fantasia;
    int m_entryMode = NoEntry;

    RegisterButtons m_buttons;
    QTabWidget* m_pages = nullptr;
    QWidget* m_dados = nullptr;
    QWidget* m_extras = nullptr;
    QWidget* m_listTab = nullptr;
    SupplierHistoryTab* m_history = nullptr;

    QLabel* m_searchLabel = nullptr;
    QLineEdit* m_search = nullptr;
    QButtonGroup* m_filterGroup = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_export = nullptr;
    QProgressBar* m_progress = nullptr;
    GridView* m_grid = nullptr;

    QLineEdit* m_cnpj = nullptr;
    QLineEdit* m_cpf = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_municipality = nullptr;
    QLineEdit* m_deliveryDays = nullptr;
    QComboBox* m_streetKind = nullptr;
    QComboBox* m_districtKind = nullptr;
    QPushButton* m_copyToCustomers = nullptr;
    QList<QWidget*> m_inputs;
    bool m_closing = false;
    bool m_checking = false;
    QMetaObject::Connection m_focusWatch;
};

} // namespace lumaro
