/*
 * Deletes suppliers, keeps a supplier in place while another row is being written for it, and
 * copies one into the customer table. remove() and hold() work as a pair through row locks on
 * cadfornec: the first takes an exclusive lock, the second a shared one, so neither gets past the
 * other until a transaction ends. copyToCustomers() stands apart and opens no transaction of its
 * own.
 */
#include "parties/Suppliers.h"

#include "br/Documents.h"
#include "data/Connection.h"
#include "data/Errors.h"

namespace lumaro::suppliers {

Removal remove(Connection& connection, const QVariant& code)
{
    Transaction transaction(connection);
    // The exclusive lock comes before the reference checks; taken after them, a title could be
    // added between check and delete.
    if (!connection.scalar(QStringLiteral("select codfornec from cadfornec where codfornec = ? for update"), { code })
             .isValid())
        return Removal::Gone;
    // Locking reads: what another terminal committed while this one waited for the row counts.
    if (connection.scalar(QStringLiteral("select 1 from contaspagar where codfornec = ? limit 1 lock in share mode"),
                      { code })
            .isValid())
        return Removal::HasPayables;
    if (connection.scalar(QStringLiteral("select 1 from nfentradas where codfornec = ? limit 1 lock in share mode"),
                      { code })
            .isValid())
        return Removal::HasEntries;
    // Reached only with the supplier's row locked and both reference checks empty.
    connection.execute(QStringLiteral("delete from cadfornec where codfornec = ?"), { code });
    transaction.commit();
    return Removal::Removed;
}

void hold(Connection& connection, const QVariant& code)
{
    // Text that is not a number converts to 0 and so also counts as naming no supplier.
    if (code.isNull() || !code.isValid() || code.toLongLong() == 0)
        return;
    // Shared, so several terminals can hold one supplier at once while remove() waits. The lock
    // ends with the transaction, so the caller must have one open.
    if (!connection.scalar(QStringLiteral("select codfornec from cadfornec where codfornec = ? lock in share mode"), { code })
             .isValid())
        throw Error(QStringLiteral("O fornecedor %1 não existe mais: foi excluído em outro terminal.").arg(code.toString()));
}

bool copyToCustomers(Connection& connection, const std::function<QString(const char*)>& text,
                     const QVariant& municipality)
{
    const QString cnpj = text("cgc").trimmed();
    const QString cpf = text("cpf").trimmed();
    bool exists = false;
    // The CPF is looked at only when the CNPJ is blank. Each number is searched for both as held
    // and formatted, since customers may be stored either way.
    if (!cnpj.isEmpty())
        exists = connection.scalar(QStringLiteral("select 1 from cadcliente where cnpj in (?, ?) limit 1"),
                               { cnpj, br::formatCnpj(cnpj) })
                     .isValid();
    else if (!cpf.isEmpty())
        exists = connection
                     .scalar(QStringLiteral("select 1 from cadcliente where cnpj in (?, ?) or cpf in (?, ?) limit 1"),
                         { cpf, br::formatCpf(cpf), cpf, br::formatCpf(cpf) })
                     .isValid();
    if (exists)
        return false;
    // The values go bound, so names keep their quotes, ampersands and accents as typed.
    connection.execute(
        QStringLiteral("insert into cadcliente set cliente=?, endereco=?, bairro=?, cidade=?, uf=?, cep=?, "
                       "cpf=?, tel1=?, tel2=?, tel3=?, cnpj=?, contato=?, fantasia=?, codmunicipio=?, ie=?, "
                       "numero=?"),
        { text("fornecedor"), text("endereco"), text("bairro"), text("cidade"), text("uf"), text("cep"), text("cpf"),
            text("tel1"), text("tel2"), text("tel3"), text("cgc"), text("contato"), text("fantasia"),
            municipality.isNull() ? QVariant() : municipality, text("ie"), text("numero").left(8) });
    return true;
}

} // namespace lumaro::suppliers
