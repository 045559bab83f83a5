#pragma once

#include "registers/RegisterWidgets.h"
#include "registers/SearchCallers.h"
#include "widgets/TfrmModelo.h"

#include <QColor>
#include <QDate>
#include <QVariantList>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace lumaro {

class Dataset;
class DatasetModel;
class DateBox;
class FieldBinder;
class GridView;
class TextReport;

// "Contas a Pagar": payable titles (rows of `contaspagar`) entered, corrected, deleted and looked
// up, and settled on the spot when they are paid at once. The title being worked on lives in a
// one-row record that reaches the table on Save; "Relação" lists the titles of suppliers and of
// employees due in a period, read from the server at every change of its filters.
//
// Settling on Save happens only after the payment-form list was opened (which checks the boxes
// first): a form of type "D" settles the title, an own cheque ("CP") asks first, and with
// `BloqueioPagamentos` a title not released is saved open. The title and its settlement are
// written together, in one statement.
class TfrmCadastroContasAPagar : public TfrmModelo, public RecordCaller
{
    Q_OBJECT
public:
    enum class State { Idle, Inserting, Editing };
    enum class StatusFilter { Open = 0, Paid = 1, All = 2 }; // "Filtro:"
    enum class SearchFilter { Supplier = 0, TradeName = 1, Amount = 2, Entry = 3, Account = 4 }; // "Filtros:"

    explicit TfrmCadastroContasAPagar(QWidget* parent = nullptr);
    ~TfrmCadastroContasAPagar() override;

    State state() const { return m_state; }
    Dataset* list() const { return m_list; }
    Dataset* record() const { return m_record; }
    GridView* grid() const { return m_grid; }
    QTabWidget* pages() const { return m_pages; }
    // Whether the payment-form list was opened (its check passed) since the last new title.
    bool paymentFormsOpen() const { return m_formsOpen; }

    // --- list ---
    void refilter();
    void setStatusFilter(StatusFilter filter);
    void setSearchFilter(SearchFilter filter);
    void sortOn(int column); // a click on a column title
    // The font a list row is drawn with: colour and strike-out (see the list's drawing).
    static QColor rowColor(bool employee, bool paid, const QDate& due, const QDate& today);

    // --- actions ---
    void actionLoad(int row);
    void actionNew();
    void actionEdit();
    void actionSave();
    void actionCancel();
    void actionDelete();
    void actionExit();
    void actionDocumentImage();
    // Mouse pressed on the payment-form list: checks the boxes, then offers the forms.
    bool checkPaymentForm();
    // The payment-form list closed on a choice.
    void choosePaymentForm(int index);
    // The cheques-on-hand dialog closed: the title is saved as Save does, then the window rests.
    void chequesDialogClosed();
    // The payment authorization of the selected list row.
    void printAuthorization();
    void buildAuthorization(TextReport& report, int row) const;

    // --- exits of the boxes ---
    void leaveSupplierBox();
    void leaveAccountBox();
    void leaveDueDate();
    void leaveAmount();
    void leaveIssueDate();
    bool lookUpSupplier(); // shows the name; false when the code is not a supplier's
    bool lookUpAccount();
    void searchSupplier();
    void searchAccount();

    // The search dialogs hand their choice back here ("codfornec", "codconta").
    void setFields(const SearchFields& fields) override;
    void lookUpField(const QString& field) override;

    // Replaces the cheques-on-hand dialog (tests): called instead of showing it modally.
    using ChequesPresenter = std::function<void(TfrmCadastroContasAPagar& owner)>;
    static void setChequesPresenter(ChequesPresenter presenter);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void buildDetails(QWidget* tab);
    void buildList(QWidget* tab);
    void bindActions();
    RegisterActions keyActions();
    void setState(State state);
    void loadBranches();
    void loadParameters();
    void openPaymentForms();
    void closePaymentForms();
    QString paymentFormKind() const; // "D", "CP" or empty
    void paint(const QList<QWidget*>& boxes, bool pending);
    void showPerson(bool employee);
    void refocus(QWidget* box);
    // After a save or delete that did not go through: the window rests, the title and the list
    // are read again, so the window goes on as usual.
    void recoverTitle();
    // The title was changed or removed by another terminal: said, and read again.
    void changedElsewhere(const QString& message);
    bool isEmployeeTitle() const;
    QList<QWidget*> requiredBoxes() const;

    State m_state = State::Idle;
    Dataset* m_list = nullptr;
    Dataset* m_record = nullptr;
    FieldBinder* m_binder = nullptr;
    DatasetModel* m_model = nullptr;
    QString m_blockPayments; // cadparametos.BloqueioPagamentos
    QString m_storage;       // cadparametos.fotos
    bool m_formsOpen = false;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    bool m_searching = false;
    bool m_closing = false;

    RegisterButtons m_buttons;
    QTabWidget* m_pages = nullptr;
    QWidget* m_detailsTab = nullptr;
    QWidget* m_listTab = nullptr;

    // "Detalhes"
    QLabel* m_personCaption = nullptr;
    QLineEdit* m_codFornec = nullptr;
    QPushButton* m_procFornec = nullptr;
    QLineEdit* m_codFunc = nullptr;
    QLabel* m_personName = nullptr;
    DateBox* m_vencimento = nullptr;
    QLabel* m_dateWarning = nullptr;
    QLineEdit* m_valor = nullptr;
    QLineEdit* m_historico = nullptr;
    QLineEdit* m_conta = nullptr;
    QPushButton* m_procConta = nullptr;
    QLabel* m_contaName = nullptr;
    QLineEdit* m_numNota = nullptr;
    DateBox* m_emissao = nullptr;
    QLineEdit* m_duplicata = nullptr;
    QCheckBox* m_nfe = nullptr;
    QComboBox* m_moeda = nullptr;
    QComboBox* m_filial = nullptr;
    QLineEdit* m_barras = nullptr;
    QCheckBox* m_docRecebido = nullptr;
    QPushButton* m_imagem = nullptr;
    QLabel* m_foto = nullptr;
    QLabel* m_storageLabel = nullptr;
    QList<QWidget*> m_inputs;

    // "Relação"
    QButtonGroup* m_status = nullptr;
    DateBox* m_from = nullptr;
    DateBox* m_to = nullptr;
    QCheckBox* m_allDates = nullptr;
    QLineEdit* m_search = nullptr;
    QButtonGroup* m_searchFilter = nullptr;
    QLabel* m_count = nullptr;
    GridView* m_grid = nullptr;
};

} // namespace lumaro
