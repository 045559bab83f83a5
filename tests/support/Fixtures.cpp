/*
 * Builds inputs shared by tests: a connection settings file, invoice and cancellation XML, and
 * rows for the commission report. The functions keep no state between them and can be called in
 * any order. The XML builders only return bytes, while the other two write to the settings file or
 * the database. To cancel a numbered invoice, pass cancellationEvent the key numberedInvoice wrote
 * into it, since that key is not returned separately.
 */
#include "Fixtures.h"

#include "core/Settings.h"

#include <QSettings>
#include <QStringList>

namespace lumaro::test {

void writeConnectionSettings(const ConnectionSettings& server)
{
    QSettings ini(Settings::configPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("database/host"), server.host);
    ini.setValue(QStringLiteral("database/port"), server.port);
    ini.setValue(QStringLiteral("database/name"), server.database);
    ini.setValue(QStringLiteral("database/user"), server.user);
    ini.setValue(QStringLiteral("database/password"), server.password);
    ini.setValue(QStringLiteral("database/socket"), server.socket);
    // Flushes the values before returning, so that a process started afterwards reads them from
    // the file.
    ini.sync();
}

QByteArray numberedInvoice(const QByteArray& sample, int number)
{
    QByteArray data = sample;
    // The 27 fixed characters and the number padded to 17 digits keep the 44 of the sample's key;
    // 7 ends in sixteen zeros and a 7.
    const QByteArray key = QStringLiteral("351501620132940001435500100%1").arg(number, 17, 10, QLatin1Char('0')).toLatin1();
    data.replace(kThreeDupsKey.toLatin1(), key);
    // Matches the exact text of invoice 1, so a sample with another number would keep its own.
    data.replace("<nNF>1</nNF>", QByteArray("<nNF>") + QByteArray::number(number) + "</nNF>");
    return data;
}

QByteArray cancellationEvent(const QString& key)
{
    // The key fills the chNFe of both halves, the event and its retEvento, so the two name the
    // same invoice.
    return QStringLiteral(
        "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><evento versao=\"1.00\">"
        "<infEvento Id=\"ID110111%101\"><cOrgao>35</cOrgao><tpAmb>1</tpAmb><CNPJ>62013294000143</CNPJ>"
        "<chNFe>%1</chNFe><dhEvento>2015-01-15T10:00:00-02:00</dhEvento><tpEvento>110111</tpEvento>"
        "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
        "<descEvento>Cancelamento</descEvento><nProt>135150000000001</nProt><xJust>Nota emitida em duplicidade</xJust>"
        "</detEvento></infEvento></evento><retEvento versao=\"1.00\"><infEvento><tpAmb>1</tpAmb><cStat>135</cStat>"
        "<chNFe>%1</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><nProt>135150000000002</nProt>"
        "</infEvento></retEvento></procEventoNFe>")
        .arg(key)
        .toUtf8();
}

void insertCommissionTitles(Connection& c)
{
    c.execute(QStringLiteral("INSERT INTO cadcliente (codcli, cliente) VALUES (1, 'ANA MARIA MODAS'), "
                             "(2, 'JOSE CALCADOS'), (3, 'LOJA DA ANA'), (4, 'D''ÁVILA MODAS'), (5, 'BAZAR CENTRAL')"));
    c.execute(QStringLiteral("INSERT INTO cadfornec (codfornec, fornecedor, email) VALUES "
                             "(10, 'CONFECCOES SERRA', 'Vendas@Serra.com.br'), (20, 'MALHAS SUL', NULL)"));
    // Invoice 100 of two suppliers: each commission title belongs to its own supplier's entry.
    c.execute(QStringLiteral("INSERT INTO nfentradas (numtransent, numnota, codfornec, codcli, tipo) VALUES "
                             "(1, 100, 10, 1, 'AB'), (2, 100, 20, 2, 'AB'), (3, 200, 10, 3, 'AB'), (4, 300, 20, 4, 'AB'), "
                             "(5, 400, 20, 5, 'AB')"));
    // Titles carry supplier and invoice number but no numtransent. A null dtpgtocomiss is a
    // commission not yet received: invoice 200 has one instalment of each kind. The last row
    // repeats the first one's invoice and 20.00 as type A, so a total that ignored tipo would
    // count it twice.
    c.execute(QStringLiteral(
        "INSERT INTO contaspagar (tipo, codfornec, codcli, numnota, dtlancamento, dtvencimento, dtpgtocomiss, valor, "
        "VlComissao) VALUES "
        "('C', 10, 1, 100, '2026-02-20', '2026-03-05', '2026-03-10', 1000, 20.00),"
        "('C', 20, 2, 100, '2026-02-20', '2026-03-06', NULL, 775, 15.50),"
        "('C', 10, 3, 200, '2026-02-25', '2026-03-15', '2026-03-16', 362.5, 7.25),"
        "('C', 10, 3, 200, '2026-02-25', '2026-04-02', NULL, 155, 3.10),"
        "('C', 10, 1, 999, '2026-02-25', '2026-03-07', NULL, 5000, 99.99)," // no entry: never listed
        "('C', 20, 2, 100, '2026-01-02', '2026-01-20', '2026-01-25', 220, 4.40),"
        "('C', 20, 4, 300, '2026-03-01', '2026-03-12', '2026-03-13', 500, 10.00),"
        "('A', 10, 1, 100, '2026-02-20', '2026-03-05', NULL, 1000, 20.00)"));
    // A year earlier, 84 received commissions of one invoice: a report of two pages.
    QStringList many;
    // Due days run from 2 to 28 and back to 1, three times over, so each date is valid in June.
    // Odd rows hold 1.25 and even ones 2.50, 157.50 in all.
    for (int i = 1; i <= 84; ++i)
        many << QStringLiteral("('C', 20, 5, 400, '2025-05-02', '2025-06-%1', '2025-06-28', 100, %2)")
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(i % 2 ? QStringLiteral("1.25") : QStringLiteral("2.50"));
    c.execute(QStringLiteral("INSERT INTO contaspagar (tipo, codfornec, codcli, numnota, dtlancamento, "
                             "dtvencimento, dtpgtocomiss, valor, VlComissao) VALUES ")
        + many.join(QLatin1Char(',')));
}

} // namespace lumaro::test
