#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <utility>

namespace lumaro {

class Connection;
class DbError;
struct LoginState;

// What a purchase entry writes, without any window: the entry's header in `nfentradas`, its
// instalment titles (`contaspagar`, tipo 'A') each with its commission title (tipo 'C'), the
// postings of a saved entry on the products, and the removal of a cancelled entry. Every value
// reaches the server bound; every write of several rows is one transaction.
namespace purchase {

// The commission of an instalment: value and percentage each taken to four decimals, the product
// to four decimals (halves to the even neighbour), then to cents (halves away from zero), as the
// "0.00" display shows it. 1234.56 at 3 % gives 37.04.
double commission(double value, double percent);
// An amount as it is written: rounded to cents.
double cents(double value);
// The commission a title carries (VlComissao): an instalment title's is its value at the
// percentage; a commission title's is its value, whatever the percentage says.
double titleCommission(const QString& type, double value, double percent);

// The purchase account (`cadparametos.contcompramercadoria` of the first parameter row) when it
// names an existing management account; null otherwise.
QVariant purchaseAccount(Connection& connection);

// The company's CNPJ (`cadempresa.cnpj` of the first company row).
QString companyCnpj(Connection& connection);
// The CNPJ of the company whose entries move no stock or quota (setting purchases/exemptCnpj), and
// whether entries of this company move them.
QString exemptCompanyCnpj();
bool entriesPostStock(Connection& connection);

// Columns of an entry's header and their values, in the order they are written. The column names
// are the program's own, never a text from outside.
using HeaderValues = QList<std::pair<QString, QVariant>>;

// The header of a new entry with its starting values (type "AB", zero totals, today's dates, the
// user and branch of the login), and `values` over them (a column of both takes the value of
// `values`), in one insert; returns its `numtransent`.
qint64 createHeader(Connection& connection, const QVariant& account, const LoginState& login, const QDateTime& now,
    const HeaderValues& values = {});

// An instalment title and the values its commission title copies.
struct Instalment
{
    qint64 entry = 0;     // numtransent: the purchase entry the title belongs to (0: none)
    QVariant supplier;    // codfornec
    QVariant customer;    // codcli
    QVariant invoice;     // numnota
    QDate issued;         // the invoice's issue date (dtemissaonf)
    QDate due;            // dtvencimento
    double value = 0;     // valor
    double percent = 0;   // PercComissao
    QVariant commission;  // VlComissao; computed from value and percent when null
    QString history;      // historico
    QVariant account;     // codconta
};
// The values a new instalment title starts with in the goods entry's editor (its columns by name):
// the entry, supplier, customer, invoice, issue and due dates, account and user of the login,
// value 0, type 'A', "REF. NF. " and the invoice number as history.
QVariantMap newInstalmentValues(const Instalment& instalment, const LoginState& login, const QDate& today);

// Titles to be written together, in one statement (a statement the more for every
// kTitlesPerStatement titles): instalment titles each with its commission title, and commission
// titles on an invoice's total. The caller holds the supplier in its transaction first
// (suppliers::hold, or the lock of duplicateInvoice), so that it is not removed meanwhile.
class NewTitles
{
public:
    NewTitles(const LoginState& login, const QDate& today);
    // The instalment title and its commission title, as writeInstalment writes them.
    void addInstalment(const Instalment& instalment);
    // The commission title of an invoice written by the import (one per imported invoice): the
    // instalment's commission (or its value and percentage) and history, the login's branch.
    void addInvoiceCommission(const Instalment& instalment);
    qsizetype size() const { return m_rows.size(); }
    // Writes them in the order they were added; returns their keys (coddebito) in that order.
    QList<qint64> write(Connection& connection) const;

    static constexpr int kColumns = 19;
    // The server takes at most 65,535 values in a statement.
    static constexpr int kTitlesPerStatement = 65535 / kColumns;

private:
    void add(const Instalment& i, const QString& type, double value, const QString& history, double commission,
        const QVariant& branch, const QVariant& received);

    QList<QVariantList> m_rows;
    QVariant m_userCode;
    QVariant m_userName;
    QVariant m_branch;
    QDate m_today;
};

struct WrittenTitles
{
    qint64 instalment = 0;
    qint64 commission = 0;
};
// Writes a new instalment title and its commission title together, or neither.
WrittenTitles writeInstalment(
    Connection& connection, const Instalment& instalment, const LoginState& login, const QDate& today);

// Whether another entry holds the same invoice: same number, series, supplier and type. Inside a
// transaction the supplier's row is locked first and the look-up reads what is committed, so two
// terminals saving the same invoice at once are told apart: the second waits for the first and
// sees its entry. The lock is held until the transaction ends (it holds the supplier for the
// titles written after it); lock and look-up are one statement.
bool duplicateInvoice(Connection& connection, qint64 entry, const QVariant& invoice, const QVariant& supplier,
                      const QString& series, const QString& type);

// Whether a statement was refused because another entry already holds the invoice's access key.
bool isDuplicateKey(const DbError& error);
inline const QString kAlreadyEntered = QStringLiteral("Esta nota já foi lançada no sistema anteriormente.");

// The instalment and commission titles an entry wrote, locked until the caller's transaction ends:
// the titles that name the entry and, for titles written before titles named their entry, the
// invoice titles (with a customer) of its supplier and number, when this is the oldest entry of
// that number and no entry of another series holds it.
struct EntryTitle
{
    qint64 key = 0; // coddebito
    QString type;   // 'A' instalment, 'C' commission
    QDate due;
    double value = 0;
    QString history;
    bool settled = false; // paid, its commission received, or marked settled
    // "Duplicata  10/04/2026  500,00  REF. NF. 1234"
    QString line() const;
};
QList<EntryTitle> titlesOf(Connection& connection, qint64 entry);

// The postings of a saved entry: the quota of its resale products ('A' and 'AB'), their stock,
// last purchase date and export flag ('B' and 'AB'), and the entry's update stamp. Run inside the
// caller's transaction.
void post(Connection& connection, qint64 entry, const LoginState& login);
// Takes back what post() moved: the entry's quantities out of the quota and the stock.
void reverse(Connection& connection, qint64 entry);

// Removes one title of an entry being entered (the grids' "Excluir"); false when it is no longer
// there (another terminal removed it).
bool removeEntryTitle(Connection& connection, qint64 entry, qint64 title);

// Removes an entry being entered that the user cancelled: its items, header and NF-e items, and
// the titles it wrote, in one transaction.
void cancel(Connection& connection, qint64 entry);

// Removes an earlier entry that a new one of the same invoice replaces, inside the caller's
// transaction: its postings taken back (when entries post them), its items, NF-e items, header
// and every title it wrote. An earlier entry with a settled title is kept: Error names them.
void replaceEarlier(Connection& connection, qint64 earlier, bool posted);

// What the saving of an entry being entered completes, inside the caller's transaction, after the
// header's values were written: the earlier entry it replaces goes and the new one takes the
// invoice's access key; the duplicate check; the postings. Returns false, having written
// nothing of its own, when another entry holds the invoice.
struct Completion
{
    qint64 entry = 0;
    qint64 replacing = 0; // the earlier entry the user chose to replace (0: none)
    QString key;          // the access key to give the entry when it replaces the earlier one
    bool postStock = true;
};
bool completeSave(Connection& connection, const Completion& completion, const LoginState& login);

// The removal of an entered purchase (the purchases report's "Excluir Lançamento"). A settled title
// of the entry stops everything ("settled" names them). Otherwise, in one transaction: the stock
// and quota postings of its save are taken back (when `postedStock`), then its items, NF-e items,
// header and titles go. `removed` is false when the entry was no longer there (deleted elsewhere).
struct Removal
{
    bool removed = false;
    int titles = 0;      // titles removed with it
    QStringList settled; // "Duplicata  10/04/2026  500,00  REF. NF. 1234"
};
Removal removeEntry(Connection& connection, qint64 entry, bool postedStock);

} // namespace purchase
} // namespace lumaro
