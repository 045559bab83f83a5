#pragma once

#include "data/Dataset.h"
#include "payables/PayableTitles.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace lumaro {

class Connection;
class Dataset;
struct LoginState;

// The rules of the payables entry ("Contas a Pagar"): which titles its list holds, what a new
// title starts with, what a title cannot be saved without, which payment forms it offers and
// when saving settles the title on the spot. The window asks and shows; these decide.
namespace payables {

// --- the list ---

enum class StatusFilter { Open = 0, Paid = 1, All = 2 }; // "Filtro:"
enum class SearchFilter { Supplier = 0, TradeName = 1, Amount = 2, Entry = 3, Account = 4 }; // "Filtros:"

// The columns the list is read in the order of (a click on a column title); the entry code
// (`coddebito`) follows each of them, so that the order is unique.
enum class ListOrder { Due, Entry, Entered, Code, Name, Amount };

struct ListFilter
{
    StatusFilter status = StatusFilter::Open;
    SearchFilter search = SearchFilter::Supplier;
    QString text; // the search box; empty looks for nothing in particular
    QDate from, to; // due dates, both ends included
    bool allDates = false; // the period is left out
    ListOrder order = ListOrder::Due;
    bool descending = false;
};

struct Statement
{
    QString sql;
    QVariantList params;
};

// The list as two statements read side by side (Dataset::setParts), a window at a time after
// the last row read: the titles of suppliers and those of employees.
struct ListStatement
{
    QList<Dataset::Part> parts;
    QStringList orderColumns;
    bool descending = false;
};

// The titles of suppliers and those of employees (`Tipo2` 'F' and 'V'; an employee's code and
// nickname, or name, under `codfornec` and `fornecedor`), by due date unless another order is
// asked. The text is a bound value: a name is looked for anywhere in the supplier's name (or
// trade name) and in the employee's; an amount is typed the Brazilian way or with a point; an
// entry or account code is a whole number (anything else finds nothing). A name found in few
// suppliers is looked up in the register's search index first (`connection` counts them), so
// that a keystroke reads their titles alone instead of every title of the period.
ListStatement listStatement(Connection& connection, const ListFilter& filter);

// Opens the list on the statement, `window` rows at a time.
void openList(Dataset& list, const ListStatement& statement, int window);

// The titles the list holds, counted no further than kListCountLimit + 1, and for no longer
// than `budgetMs` (0: as long as it takes): a count that would read more of the titles than that
// allows (a text found in a few of years of titles) gives nothing.
constexpr qint64 kListCountLimit = 10000;
constexpr int kListCountBudgetMs = 10;
std::optional<qint64> countListed(Connection& connection, const ListStatement& statement, int budgetMs = kListCountBudgetMs);
// The count over the list: "Quantidade: 05", "Quantidade: 123", "Quantidade: mais de 10.000";
// without a count, "Quantidade: mais de <the rows read>".
QString countText(const std::optional<qint64>& count, int read = 0);

// --- a new title ---

struct EntryParameters
{
    bool blockPayments = false; // cadparametos.BloqueioPagamentos 'S': titles wait to be released
    QString storage; // cadparametos.fotos: where documents are kept
};
EntryParameters readEntryParameters(Connection& connection);

// The values a new title starts with, in `record` just appended: entered today by the logged
// user, type 'A', branch 1, document received, no interest nor discount, and released for
// payment unless payments must be released first.
void applyNewTitleDefaults(
    Dataset& record, const LoginState& login, const EntryParameters& parameters, const QDate& today);

// --- the checks of Save ---

// Whether the typed supplier code (its digits) names a supplier.
bool supplierExists(Connection& connection, const QString& typedCode);
// Whether the goods of that invoice number have been entered.
bool invoiceEntered(Connection& connection, const QVariant& invoiceNumber);
// Whether the title lacks a value it cannot go without: the supplier (not for an employee's
// title), the due date, a non-zero amount, the history or the account.
bool lacksRequired(const Dataset& record, bool employeeTitle);

// --- payment forms ---

struct PaymentForm
{
    QVariant code; // cadmoeda.codmoeda
    QString name;
    QString kind; // "D" (settled at once) or "CP" (own cheque)
};
// The forms a payable is paid with, by name.
QList<PaymentForm> paymentForms(Connection& connection);

// The boxes of the title as typed, checked before the payment forms are offered.
struct TypedTitle
{
    QString due, amount, supplier, account, history;
    bool employeeTitle = false;
};
// The message of the first box that does not allow choosing how the title is paid, or an empty
// text when the forms may be offered.
QString paymentFormProblem(const TypedTitle& title);

// What Save does about settling, once the title passed its checks.
enum class SettleOnSave {
    No, // no form chosen since the title was begun, or none that settles
    Settle, // a form of kind "D"
    AskFirst, // an own cheque: the user says whether the title is settled
    NotReleased, // payments must be released first and this title is not: saved open, and said
};
SettleOnSave settleOnSave(
    bool formsOffered, const QString& formKind, const EntryParameters& parameters, const QString& released);
// The settlement of a title paid today at the logged user's cash register, of the amount typed.
Settlement settlementByLogin(const LoginState& login, const QDate& today, const QVariant& amount);

// --- names shown beside the codes ---

std::optional<QString> supplierName(Connection& connection, const QString& typedCode);
std::optional<QString> accountName(Connection& connection, const QString& typedCode);
QString employeeName(Connection& connection, const QVariant& code); // nickname, else name

} // namespace payables
} // namespace lumaro
