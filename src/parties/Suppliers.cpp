#include "parties/Suppliers.h"

#include "data/Connection.h"
#include "data/Errors.h"

namespace lumaro::suppliers {

Removal remove(Connection& connection, const QVariant& code)
{
    Transaction transaction(connection);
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
    connection.execute(QStringLiteral("delete from cadfornec where codfornec = ?"), { code });
    transaction.commit();
    return Removal::Removed;
}

void hold(Connection& connection, const QVariant& code)
{
    if (code.isNull() || !code.isValid() || code.toLongLong() == 0)
        return;
    if (!connection.scalar(QStringLiteral("select codfornec from cadfornec where codfornec = ? lock in share mode"), { code })
             .isValid())
        throw Error(QStringLiteral("O fornecedor %1 não existe mais: foi excluído em outro terminal.").arg(code.toString()));
}

} // namespace lumaro::suppliers
