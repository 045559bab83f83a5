#include "purchases/NfeImport.h"

#include "br/Documents.h"
#include "core/LoginState.h"
#include "core/TextUtils.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Formats.h"
#include "parties/Suppliers.h"
#include "purchases/PurchaseEntryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

namespace lumaro::nfeimport {

namespace {

QString digits(const QString& text)
{
    QString result;
    for (QChar c : text) {
        if (c.isDigit())
            result += c;
    }
    return result;
}

QVariant text(const QString& value)
{
    return value.isEmpty() ? QVariant() : QVariant(value);
}

QVariant integer(const QString& value)
{
    bool ok = false;
    const qint64 number = value.trimmed().toLongLong(&ok);
    return ok ? QVariant(number) : QVariant();
}

QString cleanUpper(const QString& value)
{
    return CleanText(value).toUpper();
}

// Texts of the file written to columns that may be shorter than the layout allows: a text that
// does not fit is cut to the column's size, and each cut becomes a line the import shows, so that
// nothing is lost without a word and the server never refuses the file for it.
class Fitter
{
public:
    Fitter(Connection& connection, QStringList& notes)
        : m_connection(connection)
        , m_notes(notes)
    { }

    // The value as the column holds it; null for an empty text.
    QVariant operator()(const QString& table, const QString& column, const QString& value, const QString& what)
    {
        return text(cut(table, column, value, what));
    }

    QString cut(const QString& table, const QString& column, const QString& value, const QString& what)
    {
        const int size = m_connection.textColumnSize(table, column);
        if (size <= 0 || value.size() <= size)
            return value;
        qsizetype kept = size;
        if (value.at(kept - 1).isHighSurrogate())
            --kept; // never half a character
        QString cutOff = value.mid(kept);
        if (cutOff.size() > 60)
            cutOff = cutOff.left(57) + QStringLiteral("...");
        m_notes << QStringLiteral("%1 tinha %2 caracteres e foi cortado em %3 (%4.%5); ficou de fora: \"%6\"")
                       .arg(what)
                       .arg(value.size())
                       .arg(kept)
                       .arg(table, column, cutOff);
        return value.left(kept);
    }

private:
    Connection& m_connection;
    QStringList& m_notes;
};

} // namespace

QString customerDocument(const br::NfeParty& recipient)
{
    if (!recipient.CNPJ.isEmpty()) {
        const QString formatted = br::formatCnpj(recipient.CNPJ);
        return formatted.isEmpty() ? recipient.CNPJ : formatted;
    }
    const QString cpf = digits(recipient.CPF);
    return br::formatCpf(cpf.isEmpty() ? QStringLiteral("00000000000") : cpf);
}

QString supplierDocument(const br::NfeParty& emitter)
{
    if (!emitter.CNPJ.isEmpty()) {
        const QString formatted = br::formatCnpj(emitter.CNPJ);
        return formatted.isEmpty() ? emitter.CNPJ : formatted;
    }
    const QString formatted = br::formatCpf(emitter.CPF);
    return formatted.isEmpty() ? emitter.CPF : formatted;
}

QString telephone(const QString& fone)
{
    const QString d = digits(fone);
    if (d.size() < 10)
        return d;
    const int local = int(d.size()) - 2; // 8 or 9 digits after the area code
    return QStringLiteral("(%1)%2-%3").arg(d.left(2), d.mid(2, local - 4), d.right(4));
}

QString cep(const QString& value)
{
    QString d = digits(value);
    if (d.isEmpty())
        return {};
    d = d.rightJustified(8, QLatin1Char('0'));
    return QStringLiteral("%1.%2-%3").arg(d.left(2), d.mid(2, 3), d.mid(5, 3));
}

std::optional<double> parsePercent(const QString& typed)
{
    QString t = typed.trimmed();
    if (t.endsWith(QLatin1Char('%')))
        t.chop(1);
    t = t.trimmed();
    if (t.isEmpty())
        return 0.0;
    static const QRegularExpression form(QStringLiteral("^\\d{1,3}([.,]\\d{1,4})?$"));
    if (!form.match(t).hasMatch())
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const double percent = t.toDouble();
    if (percent > 100)
        return std::nullopt;
    return percent;
}

namespace {

// An earlier entry of the invoice: by access key first (the same invoice whatever number, series
// or supplier was typed), then the same supplier, number and series; each half on its own index.
const QString kEarlierSql
    = QStringLiteral("select numtransent, numnota, dtentrada, DtEntradaEstado from ("
                     "(select 0 as rank_, numtransent, numnota, dtentrada, DtEntradaEstado from nfentradas "
                     "where ChaveNFe = ? and ChaveNFe <> '' and numtransent <> ? order by numtransent limit 1) "
                     "union all "
                     "(select 1, e.numtransent, e.numnota, e.dtentrada, e.DtEntradaEstado from nfentradas e "
                     "join cadfornec f on f.codfornec = e.codfornec "
                     "where f.cgc in (?, ?) and e.numnota = ? and e.serie = ? and e.numtransent <> ? "
                     "order by e.numtransent limit 1)) found order by rank_ limit 1");

QVariantList earlierParams(const br::NfeDocument& document, qint64 currentEntry)
{
    const QString supplier = supplierDocument(document.emitter);
    return { document.chaveNFe, currentEntry, supplier, br::cnpjCharacters(supplier), document.nNF,
        QString::number(document.serie), currentEntry };
}

std::optional<Earlier> earlierOf(
    const QVariant& entry, const QVariant& invoice, const QVariant& entryDate, const QVariant& stateEntryDate)
{
    if (entry.isNull() || !entry.isValid())
        return std::nullopt;
    Earlier earlier;
    earlier.entry = entry.toLongLong();
    earlier.invoice = invoice;
    earlier.entryDate = entryDate.toDate();
    earlier.stateEntryDate = stateEntryDate.toDate();
    return earlier;
}

// What the import reads before it writes, in one statement: the customer of the recipient's
// document, the supplier of the emitter's (and whether its trade name is too short to use) and,
// when asked, the earlier entry of the invoice.
struct Found
{
    bool earlierLookedUp = false;
    std::optional<Earlier> earlier;
    QVariant customer; // codcli, null when the recipient is new
    QVariant supplier; // codfornec, null when the emitter is new
    bool shortTradeName = false;
};

Found lookUp(Connection& connection, const br::NfeDocument& document, qint64 currentEntry, bool withEarlier)
{
    const QString customer = customerDocument(document.recipient);
    const QString supplier = supplierDocument(document.emitter);
    // A supplier without a usable trade name (under 3 bytes, as the server counts) gets the first
    // 50 characters of its name.
    static const QString parties = QStringLiteral(
        "left join (select codcli from cadcliente where cnpj in (?, ?) limit 1) c on 1 = 1 "
        "left join (select codfornec, coalesce(length(trim(fantasia)), 0) < 3 as short_ from cadfornec "
        "where cgc in (?, ?) limit 1) s on 1 = 1");
    static const QString withEarlierSql
        = QStringLiteral(
              "select e.numtransent, e.numnota, e.dtentrada, e.DtEntradaEstado, c.codcli, s.codfornec, s.short_ "
              "from (select 1 as one_) o left join (")
        + kEarlierSql + QStringLiteral(") e on 1 = 1 ") + parties;
    static const QString partiesSql
        = QStringLiteral("select null, null, null, null, c.codcli, s.codfornec, s.short_ from (select 1 as one_) o ")
        + parties;
    QVariantList params = withEarlier ? earlierParams(document, currentEntry) : QVariantList();
    params << customer << br::cnpjCharacters(customer) << supplier << br::cnpjCharacters(supplier);
    const std::optional<QVariantList> row = connection.firstRow(withEarlier ? withEarlierSql : partiesSql, params);
    Found found;
    found.earlierLookedUp = withEarlier;
    if (!row)
        return found; // the outer row is always there; nothing found otherwise
    found.earlier = earlierOf(row->at(0), row->at(1), row->at(2), row->at(3));
    found.customer = row->at(4);
    found.supplier = row->at(5);
    found.shortTradeName = row->at(6).toBool();
    if (found.customer.isNull())
        found.customer = QVariant();
    if (found.supplier.isNull())
        found.supplier = QVariant();
    return found;
}

} // namespace

std::optional<Earlier> findEarlier(Connection& connection, const br::NfeDocument& document, qint64 currentEntry)
{
    const std::optional<QVariantList> found = connection.firstRow(kEarlierSql, earlierParams(document, currentEntry));
    return found ? earlierOf(found->at(0), found->at(1), found->at(2), found->at(3)) : std::nullopt;
}

namespace {

QVariant importCustomer(Connection& connection, const br::NfeParty& recipient, const QVariant& code, Fitter& fit)
{
    const QString document = customerDocument(recipient);
    const br::NfeAddress& a = recipient.address;
    const QString t = QStringLiteral("cadcliente");
    const QVariantList values{ document, fit(t, QStringLiteral("cliente"), recipient.xNome, QStringLiteral("O nome do destinatário")),
        fit(t, QStringLiteral("ie"), recipient.IE, QStringLiteral("A inscrição estadual do destinatário")),
        fit(t, QStringLiteral("endereco"), a.xLgr, QStringLiteral("O logradouro do destinatário")),
        fit(t, QStringLiteral("numero"), a.nro, QStringLiteral("O número do endereço do destinatário")),
        fit(t, QStringLiteral("complemento"), a.xCpl, QStringLiteral("O complemento do endereço do destinatário")),
        fit(t, QStringLiteral("bairro"), a.xBairro, QStringLiteral("O bairro do destinatário")), integer(a.cMun),
        fit(t, QStringLiteral("cidade"), a.xMun, QStringLiteral("O município do destinatário")), text(a.UF),
        text(cep(a.CEP)), integer(a.cPais),
        fit(t, QStringLiteral("pais"), a.xPais.isEmpty() ? QStringLiteral("BRASIL") : a.xPais,
            QStringLiteral("O país do destinatário")),
        fit(t, QStringLiteral("tel1"), a.fone, QStringLiteral("O telefone do destinatário")) };
    const QString columns = QStringLiteral("cnpj = ?, cliente = ?, ie = ?, endereco = ?, numero = ?, complemento = ?, "
                                           "bairro = ?, codmunicipio = ?, cidade = ?, uf = ?, cep = ?, codpais = ?, "
                                           "pais = ?, tel1 = ?");
    if (code.isValid()) {
        connection.execute(QStringLiteral("update cadcliente set ") + columns + QStringLiteral(" where codcli = ?"),
            values + QVariantList{ code });
        return code;
    }
    return connection.insert(QStringLiteral("insert into cadcliente set ") + columns, values);
}

// The supplier found (its trade name made usable when it is not) or created.
QVariant importSupplier(
    Connection& connection, const br::NfeParty& emitter, const Found& found, bool& created, Fitter& fit)
{
    created = !found.supplier.isValid();
    if (!created) {
        if (found.shortTradeName)
            connection.execute(
                QStringLiteral("update cadfornec set fantasia = left(fornecedor, 50) where codfornec = ?"),
                { found.supplier });
        return found.supplier;
    }
    const QString document = supplierDocument(emitter);
    const br::NfeAddress& a = emitter.address;
    const QString t = QStringLiteral("cadfornec");
    const QString name = fit.cut(t, QStringLiteral("fornecedor"), cleanUpper(emitter.xNome), QStringLiteral("O nome do emitente"));
    // The trade name is the register's short name: the first 50 characters, by design, not a loss.
    QString tradeName = cleanUpper(emitter.xFant.left(50));
    if (tradeName.trimmed().toUtf8().size() < 3)
        tradeName = name.left(50);
    // The street and bairro kinds of a new supplier of the register: AVENIDA (35) and BAIRRO (1).
    return connection.insert(
        QStringLiteral("insert into cadfornec (cgc, ie, fornecedor, fantasia, endereco, numero, complemento, "
                       "bairro, cidade, uf, codpais, tel1, cep, codmunicipio, TipoLogradouro, TipoBairro) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 35, 1)"),
        { document, fit(t, QStringLiteral("ie"), emitter.IE, QStringLiteral("A inscrição estadual do emitente")), name,
            tradeName, fit(t, QStringLiteral("endereco"), cleanUpper(a.xLgr), QStringLiteral("O logradouro do emitente")),
            fit.cut(t, QStringLiteral("numero"), CleanText(a.nro), QStringLiteral("O número do endereço do emitente")),
            fit(t, QStringLiteral("complemento"), a.xCpl, QStringLiteral("O complemento do endereço do emitente")),
            fit.cut(t, QStringLiteral("bairro"), cleanUpper(a.xBairro), QStringLiteral("O bairro do emitente")),
            fit.cut(t, QStringLiteral("cidade"), cleanUpper(a.xMun), QStringLiteral("O município do emitente")),
            text(a.UF), integer(a.cPais),
            fit(t, QStringLiteral("tel1"), telephone(a.fone), QStringLiteral("O telefone do emitente")),
            text(cep(a.CEP)), integer(a.cMun) });
}

// What Save writes on the header, when the import saves the entry as well (a batch file).
struct Saving
{
    bool stamp = false; // the update stamp of the postings
    const LoginState* login = nullptr;
};

// The header's values from the invoice (and, for a saved entry, what Save writes).
purchase::HeaderValues headerValues(const br::NfeDocument& d, const QVariant& supplier, const QVariant& customer,
    bool withKey, const QDate& entryDate, const QDate& stateEntryDate, const QDate& today, const Saving* saving,
    Fitter& fit)
{
    const br::NfeTotals& t = d.total;
    purchase::HeaderValues values { { QStringLiteral("codfornec"), supplier }, { QStringLiteral("numnota"), d.nNF },
        { QStringLiteral("dtemissao"), d.dhEmi.isValid() ? QVariant(d.dhEmi.date()) : QVariant() },
        { QStringLiteral("Modelo"), d.mod }, { QStringLiteral("serie"), QString::number(d.serie) },
        { QStringLiteral("ChaveNFe"), withKey ? text(d.chaveNFe) : QVariant() }, { QStringLiteral("vlitens"), t.vProd },
        { QStringLiteral("vltotalnf"), t.vNF }, { QStringLiteral("vltotalnfger"), t.vNF },
        { QStringLiteral("vlfrete"), t.vFrete }, { QStringLiteral("vloutras"), t.vOutro },
        { QStringLiteral("vldesconto"), t.vDesc }, { QStringLiteral("vl_st"), t.vST },
        { QStringLiteral("bs_st"), t.vBCST }, { QStringLiteral("vlseguro"), t.vSeg },
        { QStringLiteral("vlipi"), t.vIPI }, { QStringLiteral("vlPis"), t.vPIS },
        { QStringLiteral("vlCofins"), t.vCOFINS },
        { QStringLiteral("ObsComplementar"),
            fit(QStringLiteral("nfentradas"), QStringLiteral("ObsComplementar"), d.infCpl,
                QStringLiteral("As informações complementares (infCpl) da NF-e %1").arg(d.nNF)) },
        { QStringLiteral("dtentrada"), entryDate }, { QStringLiteral("DtEntradaEstado"), stateEntryDate },
        { QStringLiteral("dtatualizacao"), today }, { QStringLiteral("EspecieDocumento"), QStringLiteral("NFE") } };
    if (saving) {
        values.append({ QStringLiteral("codcli"), customer });
        values.append({ QStringLiteral("CodFilial"), 0 });
        if (saving->stamp) { // dtatualizacao is set above
            values.append({ QStringLiteral("usuratualizacao"),
                saving->login->userName.isEmpty() ? QVariant() : QVariant(saving->login->userName) });
            values.append({ QStringLiteral("codusuratualizacao"),
                saving->login->userCode.isEmpty() ? QVariant() : QVariant(saving->login->userCode) });
        }
    }
    return values;
}

// The header written: a new entry inserted with every value at once, an open one updated.
qint64 writeHeader(Connection& connection, qint64 entry, const purchase::HeaderValues& values, const Options& options,
    const LoginState& login, const QDateTime& now)
{
    try {
        if (entry == 0)
            return purchase::createHeader(connection, options.account, login, now, values);
        QString sql = QStringLiteral("update nfentradas set ");
        QVariantList params;
        for (qsizetype i = 0; i < values.size(); ++i) {
            sql += (i ? QStringLiteral(", ") : QString()) + values.at(i).first + QStringLiteral(" = ?");
            params << values.at(i).second;
        }
        connection.execute(sql + QStringLiteral(" where numtransent = ?"), params << entry);
        return entry;
    } catch (const DbError& error) {
        // Another terminal entered the same invoice a moment ago.
        if (purchase::isDuplicateKey(error))
            throw Error(purchase::kAlreadyEntered);
        throw;
    }
}

// Imports the documents into the entry (0: a new entry, saved as the import writes it), in one
// transaction, with what the look-up found.
Result importWith(Connection& connection, qint64 entry, const QList<br::NfeDocument>& documents, const Found& found,
    const Options& options, const LoginState& login, const QDateTime& now, const Saving* saving = nullptr)
{
    if (documents.isEmpty())
        throw Error(QStringLiteral("O arquivo não tem nenhuma NF-e."));
    const QDate today = now.date();
    const br::NfeDocument& first = documents.first();
    // A state is two letters; anything else is not an address the registers can hold.
    static const QRegularExpression state(QStringLiteral("^[A-Za-z]{2}$"));
    for (const auto& [party, who] : { std::pair{ &first.emitter, "do emitente" }, std::pair{ &first.recipient, "do destinatário" } }) {
        if (!party->address.UF.isEmpty() && !state.match(party->address.UF).hasMatch())
            throw Error(QStringLiteral("A NF-e %1 tem uma UF inválida no endereço %2: \"%3\".")
                            .arg(first.nNF)
                            .arg(QLatin1String(who), party->address.UF));
    }
    Result result;
    Fitter fit(connection, result.notes);
    Transaction transaction(connection);
    result.customer = importCustomer(connection, first.recipient, found.customer, fit);
    result.supplier = importSupplier(connection, first.emitter, found, result.supplierCreated, fit);
    result.earlier = found.earlier;
    QDate entryDate = today;
    QDate stateEntryDate = today;
    // The access key stays with the earlier entry until that one is gone: now, or when the new
    // entry is saved (the window asks the save to replace it).
    bool withKey = !result.earlier;
    if (result.earlier && options.replaceEarlier) {
        if (result.earlier->entryDate.isValid())
            entryDate = result.earlier->entryDate;
        if (result.earlier->stateEntryDate.isValid())
            stateEntryDate = result.earlier->stateEntryDate;
        if (!options.replaceAtSave) {
            purchase::replaceEarlier(connection, result.earlier->entry, options.postsStock);
            withKey = true;
        }
    }
    result.key = first.chaveNFe;
    // The supplier is held until the end (not removed while its titles are written). A saved
    // entry holds it as its save does, and is refused when another entry holds the invoice (typed
    // at another terminal a moment ago).
    if (saving) {
        if (purchase::duplicateInvoice(
                connection, entry, first.nNF, result.supplier, QString::number(first.serie), QStringLiteral("AB")))
            throw Error(purchase::kAlreadyEntered);
    } else {
        suppliers::hold(connection, result.supplier);
    }
    entry = writeHeader(connection, entry,
        headerValues(first, result.supplier, result.customer, withKey, entryDate, stateEntryDate, today, saving, fit),
        options, login, now);
    result.entry = entry;

    // Every duplicata of every document: an instalment title and its commission title; then the
    // commission title on the invoice's total. All of them in one statement.
    purchase::NewTitles titles(login, today);
    const QDate issued = first.dhEmi.isValid() ? first.dhEmi.date() : QDate();
    for (const br::NfeDocument& document : documents) {
        purchase::Instalment instalment;
        instalment.entry = entry;
        instalment.supplier = result.supplier;
        instalment.customer = result.customer;
        instalment.invoice = first.nNF;
        instalment.issued = issued;
        instalment.percent = options.percent;
        instalment.account = options.account;
        QDate lastDue = today;
        for (const br::NfeDuplicata& dup : document.duplicatas) {
            instalment.due = dup.dVenc;
            instalment.value = dup.vDup;
            instalment.commission = QVariant();
            instalment.history = fit.cut(QStringLiteral("contaspagar"), QStringLiteral("historico"),
                QStringLiteral("DUPLICATA ") + dup.nDup, QStringLiteral("O histórico da duplicata %1").arg(dup.nDup));
            titles.addInstalment(instalment);
            ++result.duplicatas;
            if (dup.dVenc.isValid())
                lastDue = dup.dVenc;
        }
        // Each invoice of the file earns its commission on its own total.
        instalment.due = lastDue;
        instalment.value = document.total.vNF;
        instalment.commission = purchase::cents(options.percent / 100.0 * document.total.vNF);
        instalment.history = QStringLiteral("COMISSÃO REF:%1, DO VALOR DA NOTA").arg(document.nNF);
        titles.addInvoiceCommission(instalment);
    }
    result.titles = titles.write(connection);
    transaction.commit();
    return result;
}

} // namespace

Result importInto(Connection& connection, qint64 entry, const QList<br::NfeDocument>& documents,
    const std::optional<Earlier>& earlier, const Options& options, const LoginState& login, const QDate& today)
{
    if (documents.isEmpty())
        throw Error(QStringLiteral("O arquivo não tem nenhuma NF-e."));
    Transaction transaction(connection);
    Found found = lookUp(connection, documents.first(), entry, false);
    found.earlier = earlier;
    Result result = importWith(connection, entry, documents, found, options, login, QDateTime(today, QTime(0, 0)));
    transaction.commit();
    return result;
}

QStringList filesToImport(const QStringList& chosen)
{
    QStringList files;
    for (const QString& path : chosen) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            files << path;
            continue;
        }
        QDir folder(path);
        const QFileInfoList found = folder.entryInfoList(
            { QStringLiteral("*.xml") }, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase); // any case
        for (const QFileInfo& file : found)
            files << file.absoluteFilePath();
    }
    files.removeDuplicates();
    return files;
}

namespace {

// One file of a batch, whatever it was read from: `read` gives its documents (or throws why not).
FileOutcome importAsEntry(Connection& connection, const QString& path,
    const std::function<QList<br::NfeDocument>()>& read, const Options& options, const LoginState& login,
    const QDateTime& now, bool postStock)
{
    FileOutcome outcome;
    outcome.path = path;
    try {
        const QList<br::NfeDocument> documents = read();
        if (documents.isEmpty())
            throw Error(QStringLiteral("O arquivo não tem nenhuma NF-e."));
        const br::NfeDocument& first = documents.first();
        for (const br::NfeDocument& document : documents) {
            if (document.cancelled)
                throw Error(QStringLiteral("A NF-e %1 deste arquivo está cancelada.").arg(document.nNF));
        }
        outcome.value = first.total.vNF;
        outcome.supplier = cleanUpper(first.emitter.xNome);
        Transaction transaction(connection);
        const Found found = lookUp(connection, first, 0, true);
        if (found.earlier && !options.replaceEarlier) {
            outcome.status = FileOutcome::Status::AlreadyPresent;
            outcome.entry = found.earlier->entry;
            outcome.reason
                = QStringLiteral("NF-e %1 já lançada na entrada %2.").arg(first.nNF).arg(found.earlier->entry);
            return outcome; // nothing was written
        }
        // Saved as "Salvar [F3]" saves it, in the header's one insert: the customer, and the
        // postings' stamp. An imported entry has no items, so no product quantity moves.
        Saving saving;
        saving.stamp = postStock;
        saving.login = &login;
        const Result result = importWith(connection, 0, documents, found, options, login, now, &saving);
        transaction.commit();
        outcome.status = FileOutcome::Status::Imported;
        outcome.entry = result.entry;
        outcome.notes = result.notes;
    } catch (const DbError& error) {
        outcome.status = FileOutcome::Status::Refused;
        outcome.reason = error.message();
        outcome.serverCode = error.nativeCode();
    } catch (const Error& error) {
        if (error.message() == purchase::kAlreadyEntered) {
            // Entered by another terminal between the look-up and the write.
            outcome.status = FileOutcome::Status::AlreadyPresent;
            outcome.reason = error.message();
            return outcome;
        }
        outcome.status = FileOutcome::Status::Refused;
        outcome.reason = error.message();
    }
    return outcome;
}

} // namespace

FileOutcome importFileAsEntry(Connection& connection, const QString& path, const Options& options,
                              const LoginState& login, const QDateTime& now, bool postStock)
{
    return importAsEntry(connection, path, [&path] { return br::readNfeFile(path); }, options, login, now, postStock);
}

FileOutcome importXmlAsEntry(Connection& connection, const QString& name, const QByteArray& xml,
    const Options& options, const LoginState& login, const QDateTime& now, bool postStock)
{
    return importAsEntry(connection, name, [&xml] { return br::readNfeDocuments(xml); }, options, login, now, postStock);
}

std::optional<KeyedEntry> entryOfKey(Connection& connection, const QString& key)
{
    if (key.isEmpty())
        return std::nullopt;
    QSqlQuery found = connection.run(QStringLiteral("select numtransent, numnota, codfornec, cancelada from nfentradas "
                                                    "where ChaveNFe = ? order by numtransent desc limit 1"),
        { key });
    if (!found.next())
        return std::nullopt;
    KeyedEntry entry;
    entry.entry = found.value(0).toLongLong();
    entry.invoice = found.value(1);
    entry.supplier = found.value(2);
    entry.cancelled = found.value(3).toString() == QLatin1String("S");
    return entry;
}

Cancellation cancelInvoice(Connection& connection, const KeyedEntry& entry)
{
    Cancellation result;
    Transaction transaction(connection);
    const QList<purchase::EntryTitle> titles = purchase::titlesOf(connection, entry.entry);
    // The open titles go in one statement: an entry of 50 invoices of 120 duplicatas has 12,050
    // titles, far under the 65,535 values the server takes in a statement.
    QString open;
    QVariantList keys;
    for (const purchase::EntryTitle& title : titles) {
        if (title.settled) {
            result.settled << QStringLiteral("%1  %2  %3")
                                  .arg(formatDate(title.due), formatMoney(title.value), title.history);
            continue;
        }
        open += keys.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        keys << title.key;
    }
    if (!keys.isEmpty())
        result.removed = int(connection.execute(
            QStringLiteral("delete from contaspagar where coddebito in (") + open + QLatin1Char(')'), keys));
    connection.execute(QStringLiteral("update nfentradas set cancelada = 'S' where numtransent = ?"), { entry.entry });
    transaction.commit();
    return result;
}

QList<EventOutcome> applyCancellations(Connection& connection, const QList<br::NfeEvent>& events,
                                       const std::function<bool(const KeyedEntry&)>& confirm)
{
    QList<EventOutcome> outcomes;
    for (const br::NfeEvent& event : events) {
        if (!event.isCancellation())
            continue;
        EventOutcome outcome;
        outcome.event = event;
        if (!event.isRegistered()) {
            outcome.kind = EventOutcome::Kind::NotRegistered;
        } else if (const std::optional<KeyedEntry> entry = entryOfKey(connection, event.chNFe); !entry) {
            outcome.kind = EventOutcome::Kind::NotEntered;
        } else {
            outcome.entry = *entry;
            if (entry->cancelled)
                outcome.kind = EventOutcome::Kind::AlreadyCancelled;
            else if (confirm && !confirm(*entry))
                outcome.kind = EventOutcome::Kind::Declined;
            else {
                outcome.done = cancelInvoice(connection, *entry);
                outcome.kind = EventOutcome::Kind::Cancelled;
            }
        }
        outcomes << outcome;
    }
    return outcomes;
}

} // namespace lumaro::nfeimport
