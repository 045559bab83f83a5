#include "core/SchemaUpgrade.h"

#include "data/Connection.h"

namespace lumaro {

void runSchemaUpgrade(Connection& connection) noexcept
{
    static const char* const statements[] = {
        "alter table pedidocompra add faturamento varchar(50)",
        "ALTER TABLE pedidocompra CHANGE trimeste trimeste VARCHAR(50)",
        "alter table pedidocompra add numpedido bigint default 0",
        "alter table pedidocompra add cliente varchar(50)",
        "alter table pedidocompra add cidade varchar(50)",
        "alter table pedidocompra add pecas float",
        "alter table pedidocompra add desconto varchar(50)",
        "alter table pedidocompra add comiss float",
        // purchase entries whose invoice the issuer cancelled ('S')
        "alter table nfentradas add if not exists cancelada char(1) null",
        // the import finds an invoice entered before by its access key
        "create index if not exists ix_nfentradas_chave on nfentradas (ChaveNFe)",
        // the supplier search reads names in order from the index alone and stops at its window
        "create index if not exists ix_cadfornec_nomes on cadfornec (fornecedor, fantasia)",
    };
    for (const char* sql : statements)
        connection.tryExecute(QString::fromLatin1(sql));
}

} // namespace lumaro
