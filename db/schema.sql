-- Lumaro - database structure (MariaDB 10.11, lower_case_table_names=1)
--
-- Load into an empty database created with CHARACTER SET utf8mb4:
--   mariadb beleza < db/schema.sql
-- Every table the program reads or writes is created here, except the usage
-- log cadusosis, which the program creates itself on first use, and the
-- tables of its schema upgrade (schemaversion, upgradesteps), which its first
-- connection creates as it brings the database up to its version: among other
-- steps it widens pedidocompra (faturamento, numpedido, cliente, cidade, pecas,
-- desconto, comiss), so pedidocompra is created in its original, narrower shape.
--
-- Conventions: codes are integers, yes/no flags are CHAR(1) holding S or N,
-- money and percentages are DOUBLE, dates are DATE. Table names are written
-- in lower case, column names as the program writes them.

SET NAMES utf8mb4;

-- ---------------------------------------------------------------------------
-- Application shell
-- ---------------------------------------------------------------------------

-- companies (branches) of the store
CREATE TABLE cadempresa (
  codempresa      INT NOT NULL,
  fantasia        VARCHAR(100) NULL,
  Apelido         VARCHAR(50) NULL,
  cnpj            VARCHAR(20) NULL,
  endereco        VARCHAR(100) NULL,
  numero          VARCHAR(20) NULL,
  bairro          VARCHAR(60) NULL,
  cidade          VARCHAR(60) NULL,
  uf              VARCHAR(2) NULL,
  cep             VARCHAR(12) NULL,
  email           VARCHAR(100) NULL,
  telefone        VARCHAR(20) NULL,
  telefone2       VARCHAR(20) NULL,
  regrecolhimento VARCHAR(30) NULL,
  PRIMARY KEY (codempresa)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- parameter row of a branch (one row per branch)
CREATE TABLE cadparametos (
  codfilial                INT NOT NULL,
  codempresa               INT NULL,
  ultbackup                DATETIME NULL,
  fotos                    VARCHAR(60) NULL,
  contcompramercadoria     INT NULL,
  BloqueioPagamentos       CHAR(1) NULL,
  -- outgoing mail settings
  SMTPMail                 VARCHAR(100) NULL,
  POPMail                  VARCHAR(100) NULL,
  PortaEmail               VARCHAR(10) NULL,
  UsernameEmail            VARCHAR(100) NULL,
  PasswordEmail            VARCHAR(100) NULL,
  HostEmail                VARCHAR(100) NULL,
  SSLEmail                 CHAR(1) NULL,
  TLSEmail                 CHAR(1) NULL,
  -- further parameters kept for the other modules of the store
  metavolume               DOUBLE NULL,
  GeraEstoque              CHAR(1) NULL,
  MostraSite               CHAR(1) NULL,
  UsaMontagemNova          CHAR(1) NULL,
  PedFabril                CHAR(1) NULL,
  usaprogramadepontos      CHAR(1) NULL,
  OpGerCarne               CHAR(1) NULL,
  permitevenderqqpreco     CHAR(1) NULL,
  contacomissao            INT NULL,
  contavale                INT NULL,
  contaadmcartao           INT NULL,
  contajurospagos          INT NULL,
  contajurosrecebidos      INT NULL,
  contadescontosconcedidos INT NULL,
  contaadiantfornec        INT NULL,
  containadimplencia       INT NULL,
  codcli_empresa           INT NULL,
  CFOPNFConsolidada        INT NULL,
  PRIMARY KEY (codfilial),
  KEY ix_cadparametos_empresa (codempresa)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- general parameters (one row)
CREATE TABLE paramgerais (
  codparam              INT NOT NULL,
  GravaNotaComDiferenca CHAR(1) NULL DEFAULT 'N',
  PRIMARY KEY (codparam)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- users. senha holds AES_ENCRYPT of the lower-case password
-- (older rows may still hold the plain password).
-- No column name here may repeat one of cadperfil or cadperfil2: the login
-- reads the three tables joined with select * and takes the columns by name.
CREATE TABLE cadusuario (
  codusur  INT NOT NULL AUTO_INCREMENT,
  login    VARCHAR(15) NOT NULL,
  senha    VARBINARY(64) NULL,
  perfil   INT NULL,
  codcaixa INT NULL,
  codfunc  INT NULL,
  status   CHAR(1) NULL DEFAULT 'S',
  PRIMARY KEY (codusur),
  UNIQUE KEY ux_cadusuario_login (login)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- profiles and their rights. Every CHAR column is a one-letter right flag
-- (S/N): the login sets all of them to S for profile 1, so descriptive
-- columns must not be CHAR.
CREATE TABLE cadperfil (
  codperfil          INT NOT NULL,
  descricao          VARCHAR(50) NULL,
  mensagensfinanc    CHAR(1) NULL DEFAULT 'N',
  AlteraCompra       CHAR(1) NULL DEFAULT 'N',
  AlteraJuros        CHAR(1) NULL DEFAULT 'N',
  EstornaPedido      CHAR(1) NULL DEFAULT 'N',
  CadastraCliente    CHAR(1) NULL DEFAULT 'N',
  CadastraFornecedor CHAR(1) NULL DEFAULT 'N',
  LancaContasPagar   CHAR(1) NULL DEFAULT 'N',
  BaixaTitulos       CHAR(1) NULL DEFAULT 'N',
  ExcluiTitulos      CHAR(1) NULL DEFAULT 'N',
  PRIMARY KEY (codperfil)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- continuation of cadperfil (codperfil2 = the codperfil it extends)
CREATE TABLE cadperfil2 (
  codperfil2           INT NOT NULL,
  AlteraContrato       CHAR(1) NULL DEFAULT 'N',
  CancelaAbastecimento CHAR(1) NULL DEFAULT 'N',
  CancelaSangria       CHAR(1) NULL DEFAULT 'N',
  RecebeTitPeloCaixa   CHAR(1) NULL DEFAULT 'N',
  AlteraVencimento     CHAR(1) NULL DEFAULT 'N',
  ImprimeRelatorios    CHAR(1) NULL DEFAULT 'N',
  EnviaEmail           CHAR(1) NULL DEFAULT 'N',
  ImportaXML           CHAR(1) NULL DEFAULT 'N',
  PRIMARY KEY (codperfil2)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- branches a user may work for (codfilial 0 = none).
-- Not unique on (codusur, codfilial): the login may add (user, 1) again.
CREATE TABLE cadusurfilial (
  codusurfilial INT NOT NULL AUTO_INCREMENT,
  codusur       INT NOT NULL,
  codfilial     INT NOT NULL DEFAULT 0,
  PRIMARY KEY (codusurfilial),
  KEY ix_cadusurfilial_usur (codusur)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---------------------------------------------------------------------------
-- Registers
-- ---------------------------------------------------------------------------

-- customers. cnpj holds the CNPJ of a company or the CPF of a person,
-- formatted (00.000.000/0000-00 or 000.000.000-00)
CREATE TABLE cadcliente (
  codcli         INT NOT NULL AUTO_INCREMENT,
  cliente        VARCHAR(150) NULL,
  fantasia       VARCHAR(100) NULL,
  Apelido        VARCHAR(60) NULL,
  cnpj           VARCHAR(20) NULL,
  cpf            VARCHAR(20) NULL,
  ie             VARCHAR(20) NULL,
  endereco       VARCHAR(100) NULL,
  numero         VARCHAR(60) NULL,
  complemento    VARCHAR(60) NULL,
  bairro         VARCHAR(60) NULL,
  cidade         VARCHAR(60) NULL,
  uf             VARCHAR(2) NULL,
  cep            VARCHAR(12) NULL,
  codmunicipio   INT NULL,
  codpais        INT NULL,
  pais           VARCHAR(20) NULL,
  tel1           VARCHAR(20) NULL,
  tel2           VARCHAR(20) NULL,
  tel3           VARCHAR(20) NULL,
  contato        VARCHAR(60) NULL,
  sexo           VARCHAR(10) NULL,
  dtnascimento   DATE NULL,
  profissao      VARCHAR(60) NULL,
  Empresa        VARCHAR(100) NULL,
  tipovenda      CHAR(1) NULL,
  codfilial      INT NULL,
  dtultalteracao DATE NULL,
  usualteracao   VARCHAR(30) NULL,
  importado      CHAR(1) NULL,
  PRIMARY KEY (codcli),
  KEY ix_cadcliente_cliente (cliente),
  KEY ix_cadcliente_cnpj (cnpj),
  KEY ix_cadcliente_cpf (cpf)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- suppliers. cgc holds the formatted CNPJ, cpf the CPF of a person supplier
CREATE TABLE cadfornec (
  codfornec             INT NOT NULL AUTO_INCREMENT,
  fornecedor            VARCHAR(90) NULL,
  fantasia              VARCHAR(90) NULL,
  cgc                   VARCHAR(20) NULL,
  cpf                   VARCHAR(20) NULL,
  ie                    VARCHAR(20) NULL,
  ie_st                 VARCHAR(20) NULL,
  insc_municipal        VARCHAR(20) NULL,
  suframa               VARCHAR(20) NULL,
  cei                   VARCHAR(20) NULL,
  nit                   VARCHAR(20) NULL,
  endereco              VARCHAR(100) NULL,
  numero                VARCHAR(60) NULL,
  complemento           VARCHAR(60) NULL,
  bairro                VARCHAR(60) NULL,
  cidade                VARCHAR(60) NULL,
  uf                    VARCHAR(2) NULL,
  cep                   VARCHAR(12) NULL,
  TipoLogradouro        INT NULL,
  TipoBairro            INT NULL,
  codmunicipio          INT NULL,
  codpais               INT NULL,
  pais                  VARCHAR(20) NULL,
  tel1                  VARCHAR(20) NULL,
  tel2                  VARCHAR(20) NULL,
  tel3                  VARCHAR(20) NULL,
  contato               VARCHAR(60) NULL,
  telcontato            VARCHAR(20) NULL,
  email                 VARCHAR(100) NULL,
  diasentregamercadoria INT NULL,
  prazoentrega          VARCHAR(20) NULL,
  ativo                 CHAR(1) NULL,
  Classificacao         CHAR(1) NULL,
  TipoMaterial          VARCHAR(50) NULL,
  CodContaPrestador     INT NULL,
  CodContaTomador       INT NULL,
  PRIMARY KEY (codfornec),
  KEY ix_cadfornec_fornecedor (fornecedor),
  KEY ix_cadfornec_nomes (fornecedor, fantasia),
  KEY ix_cadfornec_fantasia (fantasia),
  KEY ix_cadfornec_cgc (cgc),
  KEY ix_cadfornec_cpf (cpf)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- kinds of street (AVENIDA is 35)
CREATE TABLE tipologradouro (
  CodLogradouro INT NOT NULL,
  Logradouro    VARCHAR(50) NULL,
  PRIMARY KEY (CodLogradouro),
  KEY ix_tipologradouro_nome (Logradouro)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- municipalities of the NF-e tables (IBGE codes), loaded from municipios.csv
CREATE TABLE u_nfe_municipios (
  id      INT NOT NULL,
  iduf    INT NULL,
  nome    VARCHAR(55) NULL,
  uf      VARCHAR(2) NULL,
  codpais INT NULL,
  pais    VARCHAR(20) NULL,
  cepmu   VARCHAR(10) NULL,
  PRIMARY KEY (id),
  KEY ix_u_nfe_municipios_nome (nome)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- groups of management accounts
CREATE TABLE cadgrupoconta (
  CodGrupoConta INT NOT NULL AUTO_INCREMENT,
  Descricao     VARCHAR(20) NULL,
  pktemp        VARCHAR(15) NULL,
  PRIMARY KEY (CodGrupoConta)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- management accounts
CREATE TABLE cadcontagerencial (
  codconta        INT NOT NULL AUTO_INCREMENT,
  codgrupoconta   INT NULL,
  descricao       VARCHAR(50) NULL,
  despesa         CHAR(1) NULL,
  Fixa            CHAR(1) NULL,
  CodContaN4      VARCHAR(30) NULL,
  Publica         CHAR(1) NULL,
  pktemp          VARCHAR(15) NULL,
  SerieHistorico  INT NULL,
  GrauHistorico   INT NULL,
  codgrupocontaPK VARCHAR(50) NULL,
  PRIMARY KEY (codconta),
  KEY ix_cadcontagerencial_grupo (codgrupoconta),
  KEY ix_cadcontagerencial_descricao (descricao)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- employees
CREATE TABLE cadfunc (
  codfunc INT NOT NULL AUTO_INCREMENT,
  nome    VARCHAR(100) NULL,
  apelido VARCHAR(30) NULL,
  PRIMARY KEY (codfunc)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- banks (codbanco = the clearing code of the bank)
CREATE TABLE bancos (
  codbanco INT NOT NULL,
  banco    VARCHAR(60) NULL,
  PRIMARY KEY (codbanco)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- payment forms. tipo: CP own cheque, D settled when saved,
-- PR default form of receivables
CREATE TABLE cadmoeda (
  codmoeda INT NOT NULL AUTO_INCREMENT,
  moeda    VARCHAR(40) NULL,
  tipo     VARCHAR(2) NULL,
  PRIMARY KEY (codmoeda)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---------------------------------------------------------------------------
-- Finance
-- ---------------------------------------------------------------------------

-- payable titles: ordinary titles and instalment (duplicata) titles have
-- tipo A (or B), commission titles tipo C. A title is open while
-- dtpagamento is NULL.
CREATE TABLE contaspagar (
  coddebito    BIGINT NOT NULL AUTO_INCREMENT,
  tipo         CHAR(1) NULL,
  codfornec    BIGINT NULL,
  codfunc      INT NULL,
  codcli       INT NULL,
  codconta     INT NULL,
  numnota      INT NULL,
  dtemissaonf  DATE NULL,
  Duplicata    VARCHAR(30) NULL,
  Barras       VARCHAR(60) NULL,
  historico    VARCHAR(300) NULL,
  dtlancamento DATE NULL,
  dtvencimento DATE NULL,
  dtpagamento  DATE NULL,
  dtpgtocomiss DATE NULL,
  valor        DOUBLE NULL,
  vlpago       DOUBLE NULL,
  vljuros      DOUBLE NULL,
  vldesconto   DOUBLE NULL,
  PercComissao DOUBLE NULL,
  VlComissao   DOUBLE NULL,
  moeda        INT NULL,
  CodFilial    INT NULL,
  DocRecebido  CHAR(1) NULL,
  liberado     CHAR(1) NULL,
  quitado      CHAR(1) NULL DEFAULT 'N',
  codusurbaixa INT NULL,
  codbanco     INT NULL,
  codusur      INT NULL,
  CodUsuario   INT NULL,
  nomeusur     VARCHAR(30) NULL,
  Usuario      VARCHAR(30) NULL,
  foto         VARCHAR(150) NULL,
  numtransent  BIGINT NULL,
  PRIMARY KEY (coddebito),
  KEY ix_contaspagar_tipo_lanc (tipo, dtlancamento),
  KEY ix_contaspagar_lanc (dtlancamento),
  KEY ix_contaspagar_fornec (codfornec),
  KEY ix_contaspagar_func (codfunc),
  KEY ix_contaspagar_cli (codcli),
  KEY ix_contaspagar_venc (dtvencimento),
  KEY ix_contaspagar_valor (valor),
  KEY ix_contaspagar_nota (numnota),
  KEY ix_contaspagar_entrada (numtransent)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- receivable instalments. A row is open while dtquitacao is NULL.
CREATE TABLE contasreceber (
  codrec          BIGINT NOT NULL AUTO_INCREMENT,
  numped          INT NULL DEFAULT 0,
  codcli          INT NULL,
  codconta        INT NULL,
  historico       VARCHAR(300) NULL,
  dtfaturamento   DATE NULL,
  dtvencimento    DATE NULL,
  dtquitacao      DATE NULL,
  vlliq           DOUBLE NULL,
  Usuario         VARCHAR(30) NULL,
  CodUsuario      INT NULL,
  CodFilial       INT NULL,
  Avulso          CHAR(1) NULL,
  moeda           INT NULL,
  moedaorig       INT NULL,
  parcela         INT NULL,
  numerodocumento VARCHAR(30) NULL,
  autorizacao     VARCHAR(30) NULL,
  cxencerrado     DATE NULL,
  PRIMARY KEY (codrec),
  KEY ix_contasreceber_cli (codcli),
  KEY ix_contasreceber_venc (dtvencimento),
  KEY ix_contasreceber_fat (dtfaturamento)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- own cheques of the store. Available while DtPagamento is NULL.
CREATE TABLE cadchequeproprio (
  codcheque      INT NOT NULL AUTO_INCREMENT,
  NumCheque      VARCHAR(20) NULL,
  CodBanco       INT NULL,
  DtEmissaoTalao DATE NULL,
  DtPagamento    DATE NULL,
  PRIMARY KEY (codcheque),
  KEY ix_cadchequeproprio_banco (CodBanco)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---------------------------------------------------------------------------
-- Purchasing and stock
-- ---------------------------------------------------------------------------

-- purchase entries, one row per purchase invoice.
-- tipo: A feeds the product quota, B the stock, AB both.
CREATE TABLE nfentradas (
  numtransent          INT NOT NULL AUTO_INCREMENT,
  numnota              INT NULL,
  serie                VARCHAR(5) NULL,
  Modelo               INT NULL,
  ChaveNFe             VARCHAR(44) NULL,
  EspecieDocumento     VARCHAR(10) NULL,
  tipo                 VARCHAR(2) NULL,
  codfornec            INT NULL,
  codcli               INT NULL,
  codconta             INT NULL,
  CodFilial            INT NULL,
  cfop                 VARCHAR(5) NULL,
  dtemissao            DATE NULL,
  dtentrada            DATE NULL,
  DtEntradaEstado      DATE NULL,
  HrEntrada            DATETIME NULL,
  vlitens              DOUBLE NULL,
  vltotalnf            DOUBLE NULL,
  vltotalnfger         DOUBLE NULL,
  vldesconto           DOUBLE NULL,
  vlfrete              DOUBLE NULL,
  vlseguro             DOUBLE NULL,
  vloutras             DOUBLE NULL,
  VlFreteCT            DOUBLE NULL,
  bsicms               DOUBLE NULL,
  aliqicms             DOUBLE NULL,
  vlicms               DOUBLE NULL,
  bs_st                DOUBLE NULL,
  vl_st                DOUBLE NULL,
  VlStRecolher         DOUBLE NULL,
  VlAntecipadoREcolher DOUBLE NULL,
  VlOutrasICMS         DOUBLE NULL,
  VlIsentasICMS        DOUBLE NULL,
  bsipi                DOUBLE NULL,
  vlipi                DOUBLE NULL,
  VlOutrasIPI          DOUBLE NULL,
  VlIsentasIPI         DOUBLE NULL,
  vlBasePIS            DOUBLE NULL,
  vlPis                DOUBLE NULL,
  vlBaseCofins         DOUBLE NULL,
  vlCofins             DOUBLE NULL,
  tipo_pgto            INT NULL,
  tipofrete            INT NULL,
  ObsComplementar      VARCHAR(5000) NULL,
  codusurent           INT NULL,
  usurent              VARCHAR(30) NULL,
  dtatualizacao        DATE NULL,
  usuratualizacao      VARCHAR(30) NULL,
  codusuratualizacao   VARCHAR(10) NULL,
  PRIMARY KEY (numtransent),
  KEY ix_nfentradas_nota (codfornec, numnota, serie),
  KEY ix_nfentradas_numnota (numnota),
  UNIQUE KEY ux_nfentradas_chave (ChaveNFe),
  KEY ix_nfentradas_entrada (dtentrada),
  KEY ix_nfentradas_cli (codcli)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- items of a purchase entry (stock and quota postings act on them)
CREATE TABLE nfentradasitens (
  coditem     INT NOT NULL AUTO_INCREMENT,
  numtransent INT NULL,
  numnota     INT NULL,
  codprod     INT NULL,
  qtent       DOUBLE NULL,
  prcompra    DOUBLE NULL,
  vldesc      DOUBLE NULL,
  bsicms      DOUBLE NULL,
  vlicms      DOUBLE NULL,
  bs_st       DOUBLE NULL,
  vlst        DOUBLE NULL,
  vlipi       DOUBLE NULL,
  VlDesp      DOUBLE NULL,
  vlfreteent  DOUBLE NULL,
  VlFreteCT   DOUBLE NULL,
  vlseguro    DOUBLE NULL,
  vltotalnf   DOUBLE NULL,
  PRIMARY KEY (coditem),
  KEY ix_nfentradasitens_trans (numtransent),
  KEY ix_nfentradasitens_prod (codprod)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- NF-e items attached to a purchase entry
CREATE TABLE itensnfe (
  coditemnfe  INT NOT NULL AUTO_INCREMENT,
  numtransent INT NULL,
  nitem       INT NULL,
  codprod     INT NULL,
  cprod       VARCHAR(60) NULL,
  ean         VARCHAR(14) NULL,
  xprod       VARCHAR(120) NULL,
  ncm         VARCHAR(8) NULL,
  cfop        VARCHAR(5) NULL,
  ucom        VARCHAR(6) NULL,
  qcom        DOUBLE NULL,
  vuncom      DOUBLE NULL,
  vprod       DOUBLE NULL,
  vdesc       DOUBLE NULL,
  PRIMARY KEY (coditemnfe),
  KEY ix_itensnfe_trans (numtransent)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- products. Only revenda = S products are listed and posted.
CREATE TABLE cadprod (
  codprod       INT NOT NULL AUTO_INCREMENT,
  descricao     VARCHAR(120) NULL,
  Referencia    VARCHAR(30) NULL,
  codfabricante VARCHAR(30) NULL,
  ean13         VARCHAR(14) NULL,
  revenda       CHAR(1) NULL,
  materiaprima  CHAR(1) NULL,
  qtestoque     DOUBLE NULL DEFAULT 0,
  quota         DOUBLE NULL DEFAULT 0,
  custocont     DOUBLE NULL,
  prvenda       DOUBLE NULL,
  dtultcompra   DATE NULL,
  importadopdv  CHAR(1) NULL,
  codsecao      INT NULL,
  codfornec     INT NULL,
  PRIMARY KEY (codprod),
  KEY ix_cadprod_descricao (descricao),
  KEY ix_cadprod_fabricante (codfabricante)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- orders taken per collection. Original shape: the program adds
-- faturamento, numpedido, cliente, cidade, pecas, desconto and comiss and
-- widens trimeste to VARCHAR(50) at its first connection (the schema upgrade).
CREATE TABLE pedidocompra (
  numped   BIGINT NOT NULL AUTO_INCREMENT,
  valor    DOUBLE NULL,
  trimeste VARCHAR(20) NULL,
  dtpedido DATE NULL,
  PRIMARY KEY (numped),
  KEY ix_pedidocompra_dtpedido (dtpedido)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---------------------------------------------------------------------------
-- Tables of other modules, consulted before a customer is deleted
-- ---------------------------------------------------------------------------

-- sales orders
CREATE TABLE pedido (
  numped   INT NOT NULL AUTO_INCREMENT,
  CODCLI   INT NULL,
  dtpedido DATE NULL,
  valor    DOUBLE NULL,
  PRIMARY KEY (numped),
  KEY ix_pedido_cli (CODCLI)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- outgoing invoices
CREATE TABLE nfsaidas (
  numtransvenda INT NOT NULL AUTO_INCREMENT,
  codcli        INT NULL,
  numnota       INT NULL,
  serie         VARCHAR(5) NULL,
  dtsaida       DATE NULL,
  vltotal       DOUBLE NULL,
  PRIMARY KEY (numtransvenda),
  KEY ix_nfsaidas_cli (codcli)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- order tabs (comandas)
CREATE TABLE cadpedidos (
  codpedido  INT NOT NULL AUTO_INCREMENT,
  fk_cliente INT NULL,
  dtabertura DATE NULL,
  PRIMARY KEY (codpedido),
  KEY ix_cadpedidos_cli (fk_cliente)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- the copies of the database (lumaro backup): one row per copy made, checked and kept in the
-- copies' folder, with the outcome of its last verification (restored into a throw-away
-- database and compared with the figures inside the copy). The main window reads the newest
-- verified one; the retention rule removes the rows of the copies it removes.
CREATE TABLE copiaseguranca (
  codcopia     INT NOT NULL AUTO_INCREMENT,
  arquivo      VARCHAR(200) NOT NULL,
  pasta        VARCHAR(500) NULL,
  feitaem      DATETIME NOT NULL,
  bytes        BIGINT NOT NULL,
  sha256       CHAR(64) NOT NULL,
  tabelas      INT NOT NULL,
  linhas       BIGINT NOT NULL,
  verificada   CHAR(1) NOT NULL DEFAULT 'N',
  verificadaem DATETIME NULL,
  verificacao  VARCHAR(500) NULL,
  PRIMARY KEY (codcopia),
  UNIQUE KEY ux_copiaseguranca_arquivo (arquivo),
  KEY ix_copiaseguranca_verificada (verificada, feitaem)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- the national distribution of NF-e documents (lumaro download-invoices, "Baixar XML [F5]"): per
-- CNPJ and environment the last NSU received, the highest the service knows, when it may be
-- asked again (after "no document" or a refused consumption), and which terminal is downloading
-- now (its claim lapses at baixandoate), so that every terminal goes on where another stopped
-- and two never download the same range at once.
CREATE TABLE dfeconsulta (
  cnpj            VARCHAR(14) NOT NULL,
  ambiente        TINYINT NOT NULL,
  ultnsu          CHAR(15) NOT NULL DEFAULT '000000000000000',
  maxnsu          CHAR(15) NULL,
  proximaconsulta DATETIME NULL,
  ultimasituacao  VARCHAR(600) NULL,
  sessao          VARCHAR(40) NULL,
  terminal        VARCHAR(120) NULL,
  baixandodesde   DATETIME NULL,
  baixandoate     DATETIME NULL,
  atualizadoem    DATETIME NULL,
  PRIMARY KEY (cnpj, ambiente)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- the summaries the distribution hands in place of an NF-e (resNFe, tipo 'N') or of its event
-- (resEvento, 'E'), one row per NSU; never entered as invoices.
CREATE TABLE dferesumo (
  coddferesumo BIGINT NOT NULL AUTO_INCREMENT,
  cnpj         VARCHAR(14) NOT NULL,
  ambiente     TINYINT NOT NULL,
  nsu          CHAR(15) NOT NULL,
  tipo         CHAR(1) NOT NULL,
  chnfe        CHAR(44) NOT NULL,
  cnpjemitente VARCHAR(14) NULL,
  emitente     VARCHAR(60) NULL,
  ie           VARCHAR(20) NULL,
  numero       BIGINT NULL,
  serie        INT NULL,
  valor        DECIMAL(15,2) NULL,
  dtemissao    DATETIME NULL,
  situacao     VARCHAR(60) NULL,
  tpevento     CHAR(6) NULL,
  nseqevento   INT NULL,
  nprot        VARCHAR(20) NULL,
  arquivo      VARCHAR(200) NULL,
  recebidoem   DATETIME NOT NULL,
  PRIMARY KEY (coddferesumo),
  UNIQUE KEY ux_dferesumo_nsu (cnpj, ambiente, nsu),
  KEY ix_dferesumo_chave (chnfe),
  KEY ix_dferesumo_recebido (recebidoem)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
