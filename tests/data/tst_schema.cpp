// The database the program expects: every table and column it reads or writes exists
// (names in any letter case), keys the server assigns are auto-increments, and the
// order table reaches its current shape through the upgrade run on connect.
#include "TestDb.h"

#include "core/SchemaUpgrade.h"
#include "data/Connection.h"

#include <QSet>
#include <QSqlQuery>
#include <QTest>

using namespace lumaro;

namespace {

// One row of the expected schema. Both names may be written in any letter case, because the checks
// lower them before comparing.
struct TableColumns
{
    // Kept as a plain C string because QTest::newRow takes one for its row tag; the test converts
    // it to QString separately for the data column.
    const char* table;
    QStringList columns;
};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. A table missing from this list is not checked by everyTableHasItsColumns, so a
// statement that starts using a new table or column needs an entry here.
const QList<TableColumns>& expectedTables()
{
    static const QList<TableColumns> tables{
        {"cadempresa", {"codempresa", "fantasia", "Apelido", "cnpj", "endereco", "numero", "bairro", "cidade", "email",
                        "telefone", "telefone2", "regrecolhimento"}},
        {"cadparametos",
         {"codfilial", "codempresa", "ultbackup", "fotos", "contcompramercadoria", "BloqueioPagamentos", "SMTPMail",
          "POPMail", "PortaEmail", "UsernameEmail", "PasswordEmail", "HostEmail", "SSLEmail", "TLSEmail", "metavolume",
          "GeraEstoque", "MostraSite", "UsaMontagemNova", "PedFabril", "usaprogramadepontos", "OpGerCarne",
          "permitevenderqqpreco", "contacomissao", "contavale", "contaadmcartao", "contajurospagos",
          "contajurosrecebidos", "contadescontosconcedidos", "contaadiantfornec", "containadimplencia",
          "codcli_empresa", "CFOPNFConsolidada"}},
        {"paramgerais", {"GravaNotaComDiferenca"}},
        {"cadusuario", {"codusur", "login", "senha", "perfil", "codcaixa", "codfunc", "status"}},
        {"cadperfil", {"codperfil"}},
        {"cadperfil2", {"codperfil2"}},
        {"cadusurfilial", {"codusur", "codfilial"}},
        {"cadcliente", {"codcli", "cliente", "fantasia", "cnpj", "cpf", "ie", "endereco", "numero", "complemento",
                        "bairro", "cidade", "uf", "cep", "codmunicipio", "codpais", "pais", "tel1", "tel2", "tel3",
                        "contato", "sexo", "dtnascimento", "profissao", "Empresa", "tipovenda", "codfilial",
                        "dtultalteracao", "usualteracao", "importado"}},
        {"cadfornec", {"codfornec", "fornecedor", "fantasia", "cgc", "cpf", "ie", "ie_st", "insc_municipal", "suframa",
                       "cei", "nit", "endereco", "numero", "complemento", "bairro", "cidade", "uf", "cep",
                       "TipoLogradouro", "TipoBairro", "codmunicipio", "codpais", "pais", "tel1", "tel2", "tel3",
                       "contato", "telcontato", "email", "diasentregamercadoria", "prazoentrega", "ativo",
                       "Classificacao", "TipoMaterial", "CodContaPrestador", "CodContaTomador"}},
        {"TipoLogradouro", {"CodLogradouro", "Logradouro"}},
        {"u_nfe_municipios", {"id", "iduf", "nome", "uf", "codpais", "pais", "cepmu"}},
        {"cadgrupoconta", {"CodGrupoConta", "Descricao", "pktemp"}},
        {"cadcontagerencial", {"codconta", "codgrupoconta", "descricao", "despesa", "Fixa", "CodContaN4", "Publica",
                               "pktemp", "SerieHistorico", "GrauHistorico", "codgrupocontaPK"}},
        {"cadfunc", {"codfunc", "nome", "apelido"}},
        {"bancos", {"codbanco", "banco"}},
        {"cadmoeda", {"codmoeda", "moeda", "tipo"}},
        {"contaspagar",
         {"coddebito", "tipo", "codfornec", "codfunc", "codcli", "codconta", "numnota", "dtemissaonf", "Duplicata",
          "Barras", "historico", "dtlancamento", "dtvencimento", "dtpagamento", "dtpgtocomiss", "valor", "vlpago",
          "vljuros", "vldesconto", "PercComissao", "VlComissao", "moeda", "CodFilial", "DocRecebido", "liberado",
          "quitado", "codusurbaixa", "codbanco", "codusur", "CodUsuario", "nomeusur", "Usuario", "foto"}},
        {"contasreceber", {"codrec", "numped", "codcli", "codconta", "historico", "dtfaturamento", "dtvencimento",
                           "dtquitacao", "vlliq", "Usuario", "CodUsuario", "CodFilial", "Avulso", "moeda", "moedaorig",
                           "parcela", "numerodocumento", "autorizacao", "cxencerrado"}},
        {"cadchequeproprio", {"NumCheque", "CodBanco", "DtEmissaoTalao", "DtPagamento"}},
        {"nfentradas",
         {"numtransent", "numnota", "serie", "Modelo", "ChaveNFe", "EspecieDocumento", "tipo", "codfornec", "codcli",
          "codconta", "CodFilial", "cfop", "dtemissao", "dtentrada", "DtEntradaEstado", "HrEntrada", "vlitens",
          "vltotalnf", "vltotalnfger", "vldesconto", "vlfrete", "vlseguro", "vloutras", "VlFreteCT", "bsicms",
          "aliqicms", "vlicms", "bs_st", "vl_st", "VlStRecolher", "VlAntecipadoREcolher", "VlOutrasICMS",
          "VlIsentasICMS", "bsipi", "vlipi", "VlOutrasIPI", "VlIsentasIPI", "vlBasePIS", "vlPis", "vlBaseCofins",
          "vlCofins", "tipo_pgto", "tipofrete", "ObsComplementar", "codusurent", "usurent", "dtatualizacao",
          "usuratualizacao", "codusuratualizacao"}},
        {"nfentradasITENS", {"numtransent", "numnota", "codprod", "qtent", "prcompra", "vldesc", "bsicms", "vlicms",
                             "bs_st", "vlst", "vlipi", "VlDesp", "vlfreteent", "VlFreteCT", "vlseguro", "vltotalnf"}},
        {"itensnfe", {"numtransent"}},
        {"cadprod", {"codprod", "descricao", "Referencia", "codfabricante", "ean13", "revenda", "materiaprima",
                     "qtestoque", "quota", "custocont", "dtultcompra", "importadopdv", "codsecao", "codfornec"}},
        {"pedidocompra", {"numped", "numpedido", "faturamento", "cliente", "cidade", "pecas", "valor", "desconto",
                          "comiss", "trimeste", "dtpedido"}},
        {"pedido", {"CODCLI"}},
        {"nfsaidas", {"codcli"}},
        {"cadpedidos", {"fk_cliente"}},
    };
    return tables;
}

// Returns the column names in lower case, so callers must look them up in lower case too. The
// table name is lowered before the query: "nfentradasITENS" is searched as "nfentradasitens". An
// unknown table raises no error but gives an empty set, which callers use as the test for a table
// that does not exist.
QSet<QString> columnsOf(const QString& table)
{
    QSet<QString> names;
    QSqlQuery q = Connection::main().run(
        QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = DATABASE() "
                       "AND table_name = ?"),
        {table.toLower()});
    while (q.next())
        names.insert(q.value(0).toString().toLower());
    return names;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they all work on the one database
// made in initTestCase. The upgrade test has to stay first: it needs the order table in its old
// shape, and the column check after it expects the upgraded one.
class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::useFreshDatabase(QStringLiteral("schema")); }

    // Proves the change in two halves: the listed columns are absent first, then the upgrade runs
    // through the connect hook and its results are read back. Without the first half, a schema
    // script that already had the new columns would let the test pass with an upgrade that does
    // nothing.
    void oldOrderTableIsUpgradedOnConnect()
    {
        Connection& db = Connection::main();
        const QSet<QString> before = columnsOf(QStringLiteral("pedidocompra"));
        for (const char* added : {"faturamento", "numpedido", "cliente", "cidade", "pecas", "desconto", "comiss"})
            QVERIFY2(!before.contains(QLatin1String(added)), added);

        // A new connection runs the upgrade before its first statement returns.
        db.close();
        // Set while the connection is closed, since the hook runs only when a connection is made.
        // On an open one the statement below would run without any upgrade.
        db.setAfterConnect(runSchemaUpgrade);
        // This statement reads no table; it is there to make the closed connection open again, and
        // with it the hook run.
        QVERIFY(db.scalar(QStringLiteral("SELECT 1")).isValid());
        // The main connection is shared by the later tests, so the hook is taken off again. The
        // connection itself stays open and the upgraded table stays in place.
        db.setAfterConnect({});
        // The version is recorded: the next connection reads it and changes nothing.
        QCOMPARE(db.scalar(QStringLiteral("SELECT version FROM schemaversion WHERE id = 1")).toInt(),
                 currentSchemaVersion());

        QCOMPARE(db.scalar(QStringLiteral("SELECT column_type FROM information_schema.columns WHERE table_schema = "
                                          "DATABASE() AND table_name = 'pedidocompra' AND column_name = 'trimeste'"))
                     .toString(),
                 QStringLiteral("varchar(50)"));
        // The server reports a default as text, hence the comparison with the string "0" and not
        // with a number. A column added without this default would fail here.
        QCOMPARE(db.scalar(QStringLiteral("SELECT column_default FROM information_schema.columns WHERE table_schema = "
                                          "DATABASE() AND table_name = 'pedidocompra' AND column_name = 'numpedido'"))
                     .toString(),
                 QStringLiteral("0"));
    }

    // One row per table, tagged with its name, so a failure names the table and the remaining
    // tables are still checked.
    void everyTableHasItsColumns_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        for (const TableColumns& t : expectedTables())
            QTest::newRow(t.table) << QString::fromLatin1(t.table) << t.columns;
    }
    void everyTableHasItsColumns()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        // An empty set is reported first as a missing table; otherwise the message would list
        // every column as lacking and hide the real cause.
        const QSet<QString> present = columnsOf(table);
        QVERIFY2(!present.isEmpty(), qPrintable(table + " does not exist"));
        // Missing columns are collected before the check, so one run reports them all and not just
        // the first.
        QStringList missing;
        for (const QString& c : columns) {
            if (!present.contains(c.toLower()))
                missing << c;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(table + " lacks " + missing.join(", ")));
        // Statements write table names in any case.
        QVERIFY(Connection::main().tryExecute(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(table.toUpper())));
    }

    void rightsFlagsAreOneCharacterColumns()
    {
        // Names from both profile tables go into one set, so a right passes when either table has
        // it. The filter on the type name keeps out a right declared as varchar, which is then
        // reported as missing.
        QSet<QString> flags;
        QSqlQuery q = Connection::main().run(QStringLiteral(
            "SELECT column_name FROM information_schema.columns WHERE table_schema = DATABASE() "
            "AND table_name IN ('cadperfil', 'cadperfil2') AND data_type = 'char'"));
        while (q.next())
            flags.insert(q.value(0).toString().toLower());
        for (const char* right : {"mensagensfinanc", "alteracompra", "alterajuros", "estornapedido", "alteracontrato",
                                  "cancelaabastecimento", "cancelasangria", "recebetitpelocaixa"})
            QVERIFY2(flags.contains(QLatin1String(right)), right);
    }

    void serverAssignedKeysAreAutoIncrements_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        // Pairs of table and key column; k[0] also serves as the row tag, so a table can appear
        // only once without giving two rows the same name.
        const char* const keys[][2] = {{"cadcliente", "codcli"},         {"cadfornec", "codfornec"},
                                       {"cadgrupoconta", "codgrupoconta"}, {"cadcontagerencial", "codconta"},
                                       {"contaspagar", "coddebito"},      {"contasreceber", "codrec"},
                                       {"nfentradas", "numtransent"},     {"pedidocompra", "numped"}};
        for (const auto& k : keys)
            QTest::newRow(k[0]) << QString::fromLatin1(k[0]) << QString::fromLatin1(k[1]);
    }
    void serverAssignedKeysAreAutoIncrements()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        // The extra column can hold several attributes, so the text is searched and not compared
        // whole. If the table or the key column does not exist, the result is an empty text and
        // the check fails as well.
        const QString extra = Connection::main()
                                  .scalar(QStringLiteral("SELECT extra FROM information_schema.columns WHERE "
                                                         "table_schema = DATABASE() AND table_name = ? AND column_name = ?"),
                                          {table, key})
                                  .toString();
        QVERIFY2(extra.contains(QStringLiteral("auto_increment")), qPrintable(table + "." + key + ": " + extra));
    }

    // Every table has an explicit primary key (a cluster replicates only such tables), after the
    // upgrade too; and the check does find a table without one.
    void everyTableHasAPrimaryKey()
    {
        Connection& db = Connection::main();
        // Called directly, without reconnecting. After the first test the database is already
        // upgraded, so this also shows that a second run goes through without an error.
        runSchemaUpgrade(db);
        // The left join keeps a table with no matching constraint as a row of nulls, and the null
        // test then picks just those rows. The 'PRIMARY KEY' condition must stay in the ON clause:
        // moved to WHERE, it would contradict the null test and the query would return nothing.
        // Views are left out by the table type, as they have no keys.
        const QString withoutKey = QStringLiteral(
            "select t.table_name from information_schema.tables t "
            "left join information_schema.table_constraints c on c.table_schema = t.table_schema "
            "and c.table_name = t.table_name and c.constraint_type = 'PRIMARY KEY' "
            "where t.table_schema = database() and t.table_type = 'BASE TABLE' and c.constraint_name is null "
            "order by t.table_name");
        auto tables = [&] {
            QStringList names;
            QSqlQuery q = db.run(withoutKey);
            while (q.next())
                names << q.value(0).toString();
            return names;
        };
        // Guards against an empty pass: in a database with no tables the query below would find
        // nothing missing either.
        QVERIFY(db.scalar(QStringLiteral("select count(*) from information_schema.tables where table_schema = database()")).toInt() > 20);
        const QStringList missing = tables();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("tables without a primary key: ") + missing.join(QStringLiteral(", "))));
        db.execute(QStringLiteral("create table sem_chave (x int)"));
        const QStringList found = tables();
        // Dropped before the result is compared, because a failing QCOMPARE leaves the function at
        // once and the table would remain for the later tests.
        db.execute(QStringLiteral("drop table sem_chave"));
        // The exact list is expected: the check above found no table without a key, so the new one
        // must be the only name.
        QCOMPARE(found, QStringList { QStringLiteral("sem_chave") });
    }

    // No columns means no table here: neither the schema nor the upgrade that has run by now may
    // create cadusosis.
    void usageLogTableIsLeftToTheProgram()
    {
        QVERIFY(columnsOf(QStringLiteral("cadusosis")).isEmpty());
    }

    void municipalityTableLoads()
    {
        test::loadMunicipalities(Connection::main());
        // An exact count, so rows lost in loading and rows loaded twice both fail.
        QCOMPARE(Connection::main().scalar(QStringLiteral("SELECT COUNT(*) FROM u_nfe_municipios")).toInt(), 5571);
        // This name has an accented letter and an apostrophe, so it comes back intact only if both
        // the character set and the quoting were right during the load.
        QCOMPARE(Connection::main()
                     .scalar(QStringLiteral("SELECT nome FROM u_nfe_municipios WHERE id = 3545803"))
                     .toString(),
                 QStringLiteral("Santa Bárbara d'Oeste"));
    }
};

// Runs with a QCoreApplication, so no display is needed. The include after it is required because
// the class with Q_OBJECT is declared in a .cpp file, and its generated code has to be compiled
// here.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
