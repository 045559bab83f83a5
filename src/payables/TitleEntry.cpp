#include "payables/TitleEntry.h"

#include "core/LoginState.h"
#include "core/TextUtils.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "data/LikePattern.h"
#include "parties/NameSearch.h"

#include <QLocale>
#include <QSqlQuery>
#include <cmath>

namespace lumaro::payables {

namespace {

// The two parts of the list: the titles of suppliers and those of employees.
const QString kSupplierPart = QStringLiteral(
    "select contaspagar.coddebito, contaspagar.dtpagamento, contaspagar.dtlancamento, contaspagar.dtvencimento, "
    "contaspagar.codfornec, cadfornec.fornecedor, contaspagar.vldesconto, contaspagar.vljuros, contaspagar.valor, "
    "'F' as Tipo2 from contaspagar%3 %2 cadfornec on cadfornec.codfornec = contaspagar.codfornec "
    "where %1");
const QString kEmployeePart = QStringLiteral(
    "select contaspagar.coddebito, contaspagar.dtpagamento, contaspagar.dtlancamento, contaspagar.dtvencimento, "
    "contaspagar.codfunc as codfornec, ifnull(cadfunc.apelido, cadfunc.nome) as fornecedor, contaspagar.vldesconto, "
    "contaspagar.vljuros, contaspagar.valor, 'V' as Tipo2 from contaspagar%2 "
    "inner join cadfunc on cadfunc.codfunc = contaspagar.codfunc where %1");

// The number typed in a search box for an exact filter: an amount the Brazilian way
// ("10,5", "1.234,56") or with a decimal point ("10.5").
std::optional<double> typedAmount(const QString& text)
{
    if (const std::optional<double> amount = parseAmount(text))
        return amount;
    bool ok = false;
    const double value = CommaToPoint(text).toDouble(&ok);
    if (ok && std::isfinite(value))
        return value;
    return std::nullopt;
}

// Gives a null value for text that is not a whole number. Bound to "= ?" it matches no row, since
// in SQL nothing equals NULL; that is how a mistyped code yields an empty list.
QVariant typedCode(const QString& text)
{
    const std::optional<qint64> code = parseInteger(text.trimmed());
    return code ? QVariant(*code) : QVariant();
}

} // namespace

namespace {

// The result's column each order reads by, the entry code after it.
QStringList orderColumns(ListOrder order)
{
    const QString key = QStringLiteral("coddebito");
    switch (order) {
    case ListOrder::Entry:
        return { key };
    case ListOrder::Entered:
        return { QStringLiteral("dtlancamento"), key };
    case ListOrder::Code:
        return { QStringLiteral("codfornec"), key };
    case ListOrder::Name:
        return { QStringLiteral("fornecedor"), key };
    case ListOrder::Amount:
        return { QStringLiteral("valor"), key };
    case ListOrder::Due:
        break;
    }
    return { QStringLiteral("dtvencimento"), key };
}

// The suppliers' search index holds a name's pieces under its field (1 the company name, 2 the
// trade name) and a name's first piece under the field plus 10. A text found in fewer than this
// many pieces is looked up there first: each supplier has years of titles, all of them read and
// sorted then, where a text found in more suppliers fills a window soon enough among the titles
// read in their order.
constexpr int kIndexedMost = 1000;

QString indexedFields(SearchFilter search)
{
    return search == SearchFilter::Supplier ? QStringLiteral("1, 11") : QStringLiteral("2, 12");
}

// The rarest piece of the text in the index, when it is rare enough to look the suppliers up by it.
std::optional<QString> rarePiece(Connection& connection, SearchFilter search, const QString& text)
{
    const QString count = QStringLiteral("select count(*) from (select 1 from cadfornec_busca where trecho like ? and campo in (%1) "
                                         "limit ?) found")
                              .arg(indexedFields(search));
    std::optional<QString> rarest;
    qint64 fewest = kIndexedMost;
    for (const QString& piece : search::lookupPieces(text)) {
        const QString pattern = LikePattern::beginningWith(piece);
        const qint64 found = connection.scalar(count, { pattern, kIndexedMost }).toLongLong();
        if (found < fewest) {
            fewest = found;
            rarest = pattern;
        }
    }
    return rarest;
}

} // namespace

ListStatement listStatement(Connection& connection, const ListFilter& filter)
{
    QString condition;
    QVariantList params;
    if (!filter.allDates) {
        condition = QStringLiteral("contaspagar.dtvencimento between ? and ?");
        params << filter.from << filter.to;
    } else {
        condition = QStringLiteral("1 = 1");
    }
    QString supplierCondition = condition;
    QString employeeCondition = condition;
    bool indexed = false; // the suppliers looked up in the search index first
    QVariantList supplierParams = params;
    QVariantList employeeParams = params;
    const QString& text = filter.text;
    if (!text.isEmpty()) {
        const auto both = [&](const QString& sql, const QVariant& value) {
            supplierCondition += sql;
            employeeCondition += sql;
            supplierParams << value;
            employeeParams << value;
        };
        switch (filter.search) {
        case SearchFilter::Supplier:
        case SearchFilter::TradeName:
            if (const std::optional<QString> piece = rarePiece(connection, filter.search, text)) {
                indexed = true;
                supplierCondition += QStringLiteral(" and contaspagar.codfornec in (select b.codfornec from cadfornec_busca b "
                                                    "where b.trecho like ? and b.campo in (%1))")
                                         .arg(indexedFields(filter.search));
                supplierParams << *piece;
            }
            supplierCondition += filter.search == SearchFilter::Supplier
                ? QStringLiteral(" and cadfornec.fornecedor like ?")
                : QStringLiteral(" and cadfornec.fantasia like ?");
            supplierParams << LikePattern::containing(text);
            employeeCondition += QStringLiteral(" and ifnull(cadfunc.apelido, cadfunc.nome) like ?");
            employeeParams << LikePattern::containing(text);
            break;
        case SearchFilter::Amount: {
            const std::optional<double> amount = typedAmount(text);
            both(QStringLiteral(" and contaspagar.valor = ?"), amount ? QVariant(*amount) : QVariant());
            break;
        }
        case SearchFilter::Entry:
            both(QStringLiteral(" and contaspagar.coddebito = ?"), typedCode(text));
            break;
        case SearchFilter::Account:
            both(QStringLiteral(" and contaspagar.codconta = ?"), typedCode(text));
            break;
        }
    }
    QString status;
    if (filter.status == StatusFilter::Open)
        status = QStringLiteral(" and contaspagar.dtpagamento is null");
    else if (filter.status == StatusFilter::Paid)
        status = QStringLiteral(" and contaspagar.dtpagamento is not null");
    ListStatement statement;
    // The titles are read in their order and their suppliers joined to them, unless the suppliers
    // were found first: left to itself, the server may read every supplier whose name holds a
    // common text and sort all of their titles, where the first window fills in a few hundred.
    // Entry codes grow with time: in their order the titles of a period of due dates around today
    // come after years of others, so the period is read through its own index and sorted.
    const QString hint = filter.order == ListOrder::Entry && !filter.descending && !filter.allDates
        ? QStringLiteral(" ignore index for order by (primary)")
        : QString();
    statement.parts = { { kSupplierPart.arg(supplierCondition + status,
                              indexed ? QStringLiteral("inner join") : QStringLiteral("straight_join"), hint),
                            supplierParams },
        { kEmployeePart.arg(employeeCondition + status, hint), employeeParams } };
    statement.orderColumns = orderColumns(filter.order);
    statement.descending = filter.descending;
    return statement;
}

void openList(Dataset& list, const ListStatement& statement, int window)
{
    list.close();
    list.setFetchWindow(window, statement.orderColumns, statement.descending);
    list.setParts(statement.parts);
    list.open();
}

std::optional<qint64> countListed(Connection& connection, const ListStatement& statement, int budgetMs)
{
    // Each part counted no further than the limit: the sum says "more" just as well. The parts are
    // this file's own text (every typed value is among their bound parameters), and the budget a
    // number of the program's.
    QStringList counts;
    QVariantList params;
    for (const Dataset::Part& part : statement.parts) {
        counts << QStringLiteral("(select count(*) from (%1 limit ?) p)").arg(part.sql);
        params << part.params << kListCountLimit + 1;
    }
    QString sql = QStringLiteral("select ") + counts.join(QStringLiteral(" + "));
    if (budgetMs > 0)
        sql = QStringLiteral("set statement max_statement_time = %1 for ").arg(double(budgetMs) / 1000, 0, 'f', 3) + sql;
    try {
        return qMin(kListCountLimit + 1, connection.scalar(sql, params).toLongLong());
    } catch (const DbError& error) {
        if (error.nativeCode() == QLatin1String("1969")) // max_statement_time exceeded
            return std::nullopt;
        throw;
    }
}

QString countText(const std::optional<qint64>& count, int read)
{
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    if (!count)
        return QStringLiteral("Quantidade: mais de ") + brazil.toString(read);
    if (*count > kListCountLimit)
        return QStringLiteral("Quantidade: mais de ") + brazil.toString(kListCountLimit);
    return QStringLiteral("Quantidade: %1").arg(*count, 2, 10, QLatin1Char('0'));
}

EntryParameters readEntryParameters(Connection& connection)
{
    // With several branches, the settings of the lowest codfilial apply.
    const std::optional<QVariantList> row = connection.firstRow(
        QStringLiteral("select BloqueioPagamentos, fotos from cadparametos order by codfilial limit 1"),
        QVariantList {});
    // Without a settings row the defaults hold: payments are not blocked and the storage text is
    // empty.
    if (!row)
        return {};
    return { row->at(0).toString().trimmed() == QLatin1String("S"), row->at(1).toString() };
}

void applyNewTitleDefaults(
    Dataset& record, const LoginState& login, const EntryParameters& parameters, const QDate& today)
{
    const std::optional<qint64> userCode = parseInteger(login.userCode.trimmed());
    // settleOnSave() later refuses to settle on the strength of this 'N', as long as payments are
    // blocked.
    record.setValue(QStringLiteral("liberado"), parameters.blockPayments ? QStringLiteral("N") : QStringLiteral("S"));
    record.setValue(QStringLiteral("dtlancamento"), today);
    record.setValue(QStringLiteral("vljuros"), 0);
    record.setValue(QStringLiteral("vldesconto"), 0);
    record.setValue(QStringLiteral("Usuario"), login.userName);
    // A login code that is not a number is stored as null, not as 0.
    record.setValue(QStringLiteral("CodUsuario"), userCode ? QVariant(*userCode) : QVariant());
    record.setValue(QStringLiteral("tipo"), QStringLiteral("A"));
    record.setValue(QStringLiteral("CodFilial"), 1);
    record.setValue(QStringLiteral("DocRecebido"), QStringLiteral("S"));
}

bool supplierExists(Connection& connection, const QString& typedCode)
{
    // Anything but digits is dropped first, so "12-3" is looked up as 123. Text without digits
    // fails the conversion and returns false without a query.
    bool ok = false;
    const qint64 code = DigitsOnly(typedCode).toLongLong(&ok);
    return ok && connection.firstRow(QStringLiteral("select 1 from cadfornec where codfornec = ?"), { code });
}

bool invoiceEntered(Connection& connection, const QVariant& invoiceNumber)
{
    return connection.firstRow(QStringLiteral("select 1 from nfentradas where numnota = ? limit 1"), { invoiceNumber })
        .has_value();
}

bool lacksRequired(const Dataset& record, bool employeeTitle)
{
    const QVariant supplier = record.value(QStringLiteral("codfornec"));
    // An employee's title skips only the supplier test. An amount of zero counts as missing, and
    // so does a history made of spaces.
    return (!employeeTitle && (supplier.isNull() || supplier.toLongLong() == 0))
        || record.isNull(QStringLiteral("dtvencimento")) || record.isNull(QStringLiteral("valor"))
        || record.asDouble(QStringLiteral("valor")) == 0.0
        || record.asString(QStringLiteral("historico")).trimmed().isEmpty()
        || record.isNull(QStringLiteral("codconta"));
}

QList<PaymentForm> paymentForms(Connection& connection)
{
    QList<PaymentForm> forms;
    QSqlQuery rows = connection.run(
        QStringLiteral("select codmoeda, moeda, tipo from cadmoeda where tipo in ('CP', 'D') order by moeda"));
    // The kind is trimmed because settleOnSave() compares it exactly with "D" and "CP".
    while (rows.next())
        forms.append({ rows.value(0), rows.value(1).toString(), rows.value(2).toString().trimmed() });
    return forms;
}

QString paymentFormProblem(const TypedTitle& title)
{
    // Works on the text of the boxes, before any conversion, so a lone "0" counts as no code.
    const auto emptyOrZero
        = [](const QString& text) { return text.trimmed().isEmpty() || text.trimmed() == QLatin1String("0"); };
    const struct
    {
        bool failed;
        const char* message;
    } checks[] = {
        { title.due.trimmed().size() < 5, "Por favor, informe uma data para pagamento." },
        { title.amount.trimmed().isEmpty() || title.amount == QLatin1String("0"),
            "Por favor, informe um valor para o pagamento." },
        { !title.employeeTitle && emptyOrZero(title.supplier), "Por favor, informe um fornecedor para o pagamento." },
        { emptyOrZero(title.account), "Por favor, informe uma conta para o pagamento." },
        { title.history.trimmed().size() < 5, "Por favor, informe um histórico para o pagamento." },
    };
    // The order of the table is the order of the messages: with both date and account blank, only
    // the date is reported. A due date needs at least five characters, so "1/5" is refused and
    // "01/05" passes.
    for (const auto& check : checks) {
        if (check.failed)
            return QString::fromUtf8(check.message);
    }
    return {};
}

SettleOnSave settleOnSave(
    bool formsOffered, const QString& formKind, const EntryParameters& parameters, const QString& released)
{
    if (!formsOffered)
        return SettleOnSave::No;
    // Tested before the kind of form, so an unreleased title is not settled by any of them. With
    // payments blocked, "N" and form "D" give NotReleased, while "S" and "D" give Settle. When
    // payments are not blocked, "N" has no effect.
    if (parameters.blockPayments && released == QLatin1String("N"))
        return SettleOnSave::NotReleased;
    if (formKind == QLatin1String("D"))
        return SettleOnSave::Settle;
    if (formKind == QLatin1String("CP"))
        return SettleOnSave::AskFirst;
    // Other kinds, and an empty one when no form was picked, save the title open.
    return SettleOnSave::No;
}

Settlement settlementByLogin(const LoginState& login, const QDate& today, const QVariant& amount)
{
    // A code that is not a number becomes null, and settlementColumns() then leaves that column of
    // the title as it was.
    const std::optional<qint64> userCode = parseInteger(login.userCode.trimmed());
    const std::optional<qint64> cashRegister = parseInteger(login.cashRegisterCode.trimmed());
    return { today, userCode ? QVariant(*userCode) : QVariant(), cashRegister ? QVariant(*cashRegister) : QVariant(),
        amount, true };
}

std::optional<QString> supplierName(Connection& connection, const QString& typedCode)
{
    const std::optional<qint64> code = parseInteger(typedCode.trimmed());
    // Text that is not a number gives the same nullopt as an unknown code, without asking the
    // server.
    if (!code)
        return std::nullopt;
    const std::optional<QVariantList> row
        = connection.firstRow(QStringLiteral("select fornecedor from cadfornec where codfornec = ?"), { *code });
    return row ? std::optional<QString>(row->at(0).toString()) : std::nullopt;
}

std::optional<QString> accountName(Connection& connection, const QString& typedCode)
{
    const std::optional<qint64> code = parseInteger(typedCode.trimmed());
    if (!code)
        return std::nullopt;
    const std::optional<QVariantList> row
        = connection.firstRow(QStringLiteral("select descricao from cadcontagerencial where codconta = ?"), { *code });
    return row ? std::optional<QString>(row->at(0).toString()) : std::nullopt;
}

QString employeeName(Connection& connection, const QVariant& code)
{
    const std::optional<QVariantList> row
        = connection.firstRow(QStringLiteral("select ifnull(apelido, nome) from cadfunc where codfunc = ?"), { code });
    // An unknown employee gives an empty text, where supplierName() and accountName() give
    // nullopt.
    return row ? row->at(0).toString() : QString();
}

} // namespace lumaro::payables
