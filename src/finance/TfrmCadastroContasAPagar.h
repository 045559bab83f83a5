#pragma once

#include "finance/PayablesListTab.h"
#include "payables/TitleEntry.h"
#include "registers/RegisterWidgets.h"
#include "registers/SearchCallers.h"
#include "widgets/TfrmModelo.h"

#include <QColor>
#include <QDate>

#include <functional>

class QTabWidget;

namespace lumaro {

class Dataset;
class FieldBinder;
class GridView;
class PayableDetailsTab;

// "Contas a Pagar": payable titles (rows of `contaspagar`) entered, corrected, deleted and looked
// up, and settled on the spot when they are paid at once. The title being worked on lives in a
// one-row record that reaches the table on Save ("Detalhes", PayableDetailsTab); "Relação"
// (PayablesListTab) lists the titles of suppliers and of employees due in a period.
//
// Settling on Save happens only after the payment-form list was opened (which checks the boxes
// first): a form of type "D" settles the title, an own cheque ("CP") asks first, and with
// `BloqueioPagamentos` a title not released is saved open (payables::settleOnSave). The title
// and its settlement are written together, in one statement.
class TfrmCadastroContasAPagar : public TfrmModelo, public RecordCaller
{
    Q_OBJECT
public:
    enum class State { Idle, Inserting, Editing };
    using StatusFilter = payables::StatusFilter; // "Filtro:"
    using SearchFilter = payables::SearchFilter; // "Filtros:"

    explicit TfrmCadastroContasAPagar(QWidget* parent = nullptr);
    ~TfrmCadastroContasAPagar() override;

    State state() const { return m_state; }
    Dataset* list() const { return m_listTab->list(); }
    PayablesListTab* listTab() const { return m_listTab; }
    Dataset* record() const { return m_record; }
    GridView* grid() const { return m_listTab->grid(); }
    QTabWidget* pages() const { return m_pages; }
    // Whether the payment-form list was opened (its check passed) since the last new title.
    bool paymentFormsOpen() const;

    // --- list ---
    void refilter() { m_listTab->refilter(); }
    void setStatusFilter(StatusFilter filter) { m_listTab->setStatusFilter(filter); }
    void setSearchFilter(SearchFilter filter) { m_listTab->setSearchFilter(filter); }
    void sortOn(int column) { m_listTab->sortOn(column); }
    static QColor rowColor(bool employee, bool paid, const QDate& due, const QDate& today)
    {
        return PayablesListTab::rowColor(employee, paid, due, today);
    }
    // The payment authorization of the selected list row.
    void printAuthorization() { m_listTab->printAuthorization(); }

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

    // --- exits of the code boxes ---
    void leaveSupplierBox();
    void leaveAccountBox();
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
    void bindActions();
    RegisterActions keyActions();
    void setState(State state);
    void loadParameters();
    // After a save or delete that did not go through: the window rests, the title and the list
    // are read again, so the window goes on as usual.
    void recoverTitle();
    // The title was changed or removed by another terminal: said, and read again.
    void changedElsewhere(const QString& message);
    void closeTitle();
    bool isEmployeeTitle() const;
    // Whether Save settles the title: asks about an own cheque; nullopt when it does not.
    std::optional<payables::Settlement> settlementOnSave(bool& notReleased);

    State m_state = State::Idle;
    Dataset* m_record = nullptr;
    FieldBinder* m_binder = nullptr;
    payables::EntryParameters m_parameters;
    bool m_searching = false;
    bool m_closing = false;

    RegisterButtons m_buttons;
    QTabWidget* m_pages = nullptr;
    PayableDetailsTab* m_details = nullptr;
    PayablesListTab* m_listTab = nullptr;
};

} // namespace lumaro
