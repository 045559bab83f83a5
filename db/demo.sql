-- Lumaro - demonstration data
--
-- Loaded after schema.sql and the municipality table, in a session where
-- the variable @password_key holds the password key of the program (the
-- same four-digit number the login uses), as text.
-- Users: ADMIN / lumaro (profile ADMINISTRADOR), MARIA / maria (VENDAS).
-- CNPJ and CPF numbers below are made up but carry valid check digits.

SET NAMES utf8mb4;

-- company and its parameters ------------------------------------------------

INSERT INTO cadempresa (codempresa, fantasia, Apelido, cnpj, endereco, numero, bairro, cidade, uf, cep, email, telefone, telefone2, regrecolhimento) VALUES
  (1, 'LUMARO MAGAZINE', 'MATRIZ', '95.425.550/0001-69', 'AVENIDA AFONSO PENA', '1500', 'CENTRO', 'BELO HORIZONTE', 'MG', '30130-005', 'contato@lumaro.com.br', '(31)3222-1000', '(31)98877-1000', 'SIMPLES NACIONAL');

-- management account groups and accounts (codes fixed so the parameters can refer to them)
INSERT INTO cadgrupoconta (CodGrupoConta, Descricao) VALUES
  (1, 'DESP. ADMINISTRATIVA'),
  (2, 'DESPESAS COM PESSOAL'),
  (3, 'COMPRAS'),
  (4, 'RECEITAS'),
  (5, 'IMPOSTOS');

INSERT INTO cadcontagerencial (codconta, codgrupoconta, descricao, despesa, Fixa, CodContaN4, Publica) VALUES
  (1, 1, 'ALUGUEL', 'S', 'S', '3.1.01.001', 'N'),
  (2, 1, 'ENERGIA ELETRICA', 'S', 'S', '3.1.01.002', 'N'),
  (3, 1, 'TELEFONE E INTERNET', 'S', 'S', '3.1.01.003', 'N'),
  (4, 1, 'MATERIAL DE ESCRITORIO', 'S', 'N', '3.1.01.004', 'N'),
  (5, 2, 'SALARIOS', 'S', 'S', '3.1.02.001', 'N'),
  (6, 2, 'VALE TRANSPORTE', 'S', 'S', '3.1.02.002', 'N'),
  (7, 3, 'COMPRA DE MERCADORIAS', 'S', 'N', '3.1.03.001', 'N'),
  (8, 3, 'FRETES SOBRE COMPRAS', 'S', 'N', '3.1.03.002', 'N'),
  (9, 4, 'COMISSOES SOBRE VENDAS', 'N', 'N', '4.1.01.001', 'N'),
  (10, 4, 'RECEBIMENTO DE CLIENTES', 'N', 'N', '4.1.01.002', 'N'),
  (11, 5, 'SIMPLES NACIONAL', 'S', 'N', '3.1.04.001', 'N');

INSERT INTO cadparametos (codfilial, codempresa, ultbackup, fotos, contcompramercadoria, BloqueioPagamentos,
    SMTPMail, POPMail, PortaEmail, UsernameEmail, PasswordEmail, HostEmail, SSLEmail, TLSEmail,
    metavolume, GeraEstoque, MostraSite, UsaMontagemNova, PedFabril, usaprogramadepontos, OpGerCarne, permitevenderqqpreco,
    contacomissao, contavale, contaadmcartao, contajurospagos, contajurosrecebidos, contadescontosconcedidos, contaadiantfornec, containadimplencia,
    codcli_empresa, CFOPNFConsolidada) VALUES
  (1, 1, NOW() - INTERVAL 2 DAY, 'documentos', 7, 'N',
    'smtp.exemplo.com.br', 'pop.exemplo.com.br', '587', 'relatorios@exemplo.com.br', '', 'relatorios@exemplo.com.br', 'D', 'E',
    0, 'S', 'N', 'N', 'N', 'N', 'N', 'N',
    9, 5, 0, 0, 0, 0, 0, 0,
    0, 5102);

INSERT INTO paramgerais (codparam, GravaNotaComDiferenca) VALUES (1, 'N');

-- profiles, users and employees ----------------------------------------------

INSERT INTO cadperfil (codperfil, descricao, mensagensfinanc, AlteraCompra, AlteraJuros, EstornaPedido, CadastraCliente, CadastraFornecedor, LancaContasPagar, BaixaTitulos, ExcluiTitulos) VALUES
  (1, 'ADMINISTRADOR', 'S', 'S', 'S', 'S', 'S', 'S', 'S', 'S', 'S'),
  (2, 'VENDAS',        'N', 'N', 'N', 'N', 'S', 'S', 'S', 'N', 'N');

INSERT INTO cadperfil2 (codperfil2, AlteraContrato, CancelaAbastecimento, CancelaSangria, RecebeTitPeloCaixa, AlteraVencimento, ImprimeRelatorios, EnviaEmail, ImportaXML) VALUES
  (1, 'S', 'S', 'S', 'S', 'S', 'S', 'S', 'S'),
  (2, 'N', 'N', 'N', 'S', 'N', 'S', 'S', 'N');

INSERT INTO cadfunc (codfunc, nome, apelido) VALUES
  (1, 'JOSE CARLOS DE SOUZA', 'ZE CARLOS'),
  (2, 'MARIA APARECIDA LIMA', 'MARIA'),
  (3, 'ANA PAULA FERREIRA', NULL);

INSERT INTO cadusuario (codusur, login, senha, perfil, codcaixa, codfunc, status) VALUES
  (1, 'ADMIN', AES_ENCRYPT('lumaro', @password_key), 1, 1, 1, 'S'),
  (2, 'MARIA', AES_ENCRYPT('maria', @password_key), 2, 2, 2, 'S');

INSERT INTO cadusurfilial (codusur, codfilial) VALUES (1, 1);

-- payment forms, banks, own cheques, street kinds -----------------------------

INSERT INTO cadmoeda (codmoeda, moeda, tipo) VALUES
  (1, 'DINHEIRO', 'D'),
  (2, 'PIX', 'D'),
  (3, 'CHEQUE PROPRIO', 'CP'),
  (4, 'BOLETO BANCARIO', 'PR'),
  (5, 'CARTEIRA', 'PR');

INSERT INTO bancos (codbanco, banco) VALUES
  (1, 'BANCO DO BRASIL'),
  (33, 'SANTANDER'),
  (104, 'CAIXA ECONOMICA FEDERAL'),
  (237, 'BRADESCO'),
  (341, 'ITAU UNIBANCO');

INSERT INTO cadchequeproprio (NumCheque, CodBanco, DtEmissaoTalao, DtPagamento) VALUES
  ('000101', 1, CURDATE() - INTERVAL 40 DAY, CURDATE() - INTERVAL 20 DAY),
  ('000102', 1, CURDATE() - INTERVAL 40 DAY, NULL),
  ('000103', 1, CURDATE() - INTERVAL 40 DAY, NULL),
  ('850021', 341, CURDATE() - INTERVAL 15 DAY, NULL),
  ('850022', 341, CURDATE() - INTERVAL 15 DAY, NULL);

INSERT INTO tipologradouro (CodLogradouro, Logradouro) VALUES
  (7, 'ALAMEDA'),
  (35, 'AVENIDA'),
  (52, 'ESTRADA'),
  (75, 'LARGO'),
  (88, 'PRACA'),
  (95, 'RODOVIA'),
  (100, 'RUA'),
  (112, 'TRAVESSA'),
  (117, 'VIELA');

-- suppliers ----------------------------------------------------------------------

INSERT INTO cadfornec (codfornec, fornecedor, fantasia, cgc, cpf, ie, endereco, numero, complemento, bairro, cidade, uf, cep,
    TipoLogradouro, TipoBairro, codmunicipio, codpais, pais, tel1, tel2, tel3, contato, telcontato, email,
    diasentregamercadoria, prazoentrega, ativo, Classificacao, TipoMaterial) VALUES
  (1, 'CONFECCOES SERRA AZUL LTDA', 'SERRA AZUL', '34.910.654/0001-74', NULL, '0012345670081', 'RUA DOS TECELOES', '245', 'GALPAO 2', 'DISTRITO INDUSTRIAL', 'DIVINOPOLIS', 'MG', '35.500-970',
    100, 1, 3122306, 1058, 'BRASIL', '(37)3221-4500', '(37)3221-4501', '(37)3221-4599', 'ROBERTO ALVES', '(37)99912-3344', 'vendas@serraazul.com.br',
    30, '0', 'S', 'M', 'CONFECCAO FEMININA'),
  (2, 'MALHARIA VALE DO ITAJAI LTDA', 'MALHAS VALE', '91.210.350/0001-38', NULL, '255123458', 'RUA XV DE NOVEMBRO', '1780', NULL, 'CENTRO', 'BLUMENAU', 'SC', '89.010-001',
    100, 1, 4202404, 1058, 'BRASIL', '(47)3322-8100', NULL, NULL, 'CLAUDIA SCHMIDT', '(47)99155-2020', 'comercial@malhasvale.com.br',
    20, '0', 'S', 'M', 'MALHAS'),
  (3, 'TEXTIL SANTA HELENA S/A', 'SANTA HELENA', '34.466.379/0001-41', NULL, '165432109118', 'AVENIDA BRASIL', '3200', NULL, 'JARDIM SAO PAULO', 'AMERICANA', 'SP', '13.468-000',
    35, 1, 3501608, 1058, 'BRASIL', '(19)3461-7000', '(19)3461-7001', NULL, 'PAULO MENEZES', '(19)98123-4455', 'pedidos@santahelena.ind.br',
    45, '0', 'S', 'M', 'TECIDOS'),
  (4, 'CALCADOS PASSO FIRME LTDA', 'PASSO FIRME', '56.309.454/0001-01', NULL, '4561238900045', 'AVENIDA GOVERNADOR MAGALHAES PINTO', '910', NULL, 'SAO GERALDO', 'NOVA SERRANA', 'MG', '35.520-000',
    35, 1, 3145208, 1058, 'BRASIL', '(37)3226-1200', NULL, NULL, 'MARCOS VIEIRA', '(37)99801-7788', 'vendas@passofirme.com.br',
    25, '0', 'S', 'M', 'CALCADOS'),
  (5, 'JEANS NORDESTE INDUSTRIA E COMERCIO LTDA', 'NORDESTE JEANS', '63.382.606/0001-59', NULL, '061234567', 'AVENIDA SANTOS DUMONT', '2456', 'SALA 804', 'ALDEOTA', 'FORTALEZA', 'CE', '60.150-161',
    35, 1, 2304400, 1058, 'BRASIL', '(85)3244-9000', NULL, NULL, 'FRANCISCA OLIVEIRA', '(85)98877-6655', 'atendimento@nordestejeans.com.br',
    40, '0', 'S', 'M', 'JEANS'),
  (6, 'LINGERIE BELLE FLEUR LTDA', 'BELLE FLEUR', '05.865.167/0001-39', NULL, '78123456', 'RUA GENERAL OSORIO', '88', NULL, 'CENTRO', 'NOVA FRIBURGO', 'RJ', '28.625-630',
    100, 1, 3303401, 1058, 'BRASIL', '(22)2522-3100', NULL, NULL, 'SIMONE KLEIN', '(22)99745-1200', 'contato@bellefleur.com.br',
    30, '0', 'S', 'M', 'MODA INTIMA'),
  (7, 'TRANSPORTADORA RAPIDO MINEIRO LTDA', 'RAPIDO MINEIRO', '50.199.204/0001-71', NULL, '0023456780012', 'RODOVIA BR 040', 'KM 688', NULL, 'JARDIM CANADA', 'CONTAGEM', 'MG', '32.150-240',
    95, 1, 3118601, 1058, 'BRASIL', '(31)3394-5500', NULL, NULL, 'EDSON RAMOS', '(31)99660-4411', 'coleta@rapidomineiro.com.br',
    0, '0', 'S', 'S', 'FRETES');

-- customers (shops and persons) -----------------------------------------------

INSERT INTO cadcliente (codcli, cliente, fantasia, Apelido, cnpj, cpf, ie, endereco, numero, complemento, bairro, cidade, uf, cep,
    codmunicipio, codpais, pais, tel1, tel2, contato, sexo, dtnascimento, profissao, Empresa,
    tipovenda, codfilial, dtultalteracao, usualteracao, importado) VALUES
  (1, 'BOUTIQUE FLOR DE LIS MODAS LTDA', 'FLOR DE LIS', 'FLOR DE LIS', '53.805.803/0001-80', NULL, '0623456780011', 'RUA HALFELD', '414', 'LOJA 3', 'CENTRO', 'JUIZ DE FORA', 'MG', '36010-002',
    3136702, 1058, 'BRASIL', '(32)3215-4040', '(32)98844-1010', 'LUCIANA PRADO', 'FEMININO', NULL, NULL, NULL,
    'V', 1, CURDATE(), 'ADMIN', 'N'),
  (2, 'MODAS ESTRELA DO NORTE LTDA', 'ESTRELA DO NORTE', 'ESTRELA', '35.586.082/0001-82', NULL, '4331234560029', 'AVENIDA CORONEL PRATES', '376', NULL, 'CENTRO', 'MONTES CLAROS', 'MG', '39400-104',
    3143302, 1058, 'BRASIL', '(38)3221-7788', NULL, 'RENATA DIAS', 'FEMININO', NULL, NULL, NULL,
    'V', 1, CURDATE(), 'ADMIN', 'N'),
  (3, 'CASA DAS MEIAS UBERLANDIA LTDA', 'CASA DAS MEIAS', 'CASA DAS MEIAS', '14.409.749/0001-00', NULL, '7021234560077', 'AVENIDA AFONSO PENA', '1120', NULL, 'CENTRO', 'UBERLANDIA', 'MG', '38400-128',
    3170206, 1058, 'BRASIL', '(34)3235-1200', NULL, 'SERGIO NUNES', 'MASCULINO', NULL, NULL, NULL,
    'V', 1, CURDATE(), 'ADMIN', 'N'),
  (4, 'MAGAZINE PRIMAVERA GOIANIA LTDA', 'PRIMAVERA', 'PRIMAVERA', '92.135.577/0001-29', NULL, '104567890', 'RUA 44', '560', 'GALERIA 12', 'SETOR NORTE FERROVIARIO', 'GOIANIA', 'GO', '74063-010',
    5208707, 1058, 'BRASIL', '(62)3212-6600', NULL, 'ADRIANA COSTA', 'FEMININO', NULL, NULL, NULL,
    'V', 1, CURDATE(), 'ADMIN', 'N'),
  (5, 'ANA CLAUDIA MARTINS', NULL, 'ANA CLAUDIA', '601.432.796-70', '601.432.796-70', NULL, 'RUA DOS INCONFIDENTES', '85', 'APTO 302', 'FUNCIONARIOS', 'BELO HORIZONTE', 'MG', '30140-120',
    3106200, 1058, 'BRASIL', '(31)99734-5566', NULL, NULL, 'FEMININO', '1984-03-12', 'REPRESENTANTE COMERCIAL', NULL,
    'V', 1, CURDATE(), 'ADMIN', 'N'),
  (6, 'CARLOS EDUARDO PEREIRA', NULL, 'CADU', '224.908.075-52', '224.908.075-52', NULL, 'AVENIDA SETE DE SETEMBRO', '1020', NULL, 'CENTRO', 'DIVINOPOLIS', 'MG', '35500-011',
    3122306, 1058, 'BRASIL', '(37)99122-3300', NULL, NULL, 'MASCULINO', '1979-11-25', 'COMERCIANTE', 'BAZAR PEREIRA',
    'V', 1, CURDATE(), 'ADMIN', 'N'),
  (7, 'JULIANA SOARES ROCHA', NULL, 'JULIANA', '165.614.053-58', '165.614.053-58', NULL, 'RUA MARECHAL DEODORO', '233', NULL, 'CENTRO', 'CURITIBA', 'PR', '80010-010',
    4106902, 1058, 'BRASIL', '(41)99988-1122', NULL, NULL, 'FEMININO', '1991-07-04', 'EMPRESARIA', 'JU MODAS',
    'V', 1, CURDATE(), 'ADMIN', 'N');

-- products -----------------------------------------------------------------------

INSERT INTO cadprod (codprod, descricao, Referencia, codfabricante, ean13, revenda, materiaprima, qtestoque, quota, custocont, prvenda, dtultcompra, importadopdv, codsecao, codfornec) VALUES
  (1, 'VESTIDO MIDI VISCOSE ESTAMPADO', 'SA-1020', '1020', '7895641906971', 'S', 'N', 12, 0, 89.90, 179.90, CURDATE() - INTERVAL 30 DAY, 'N', 1, 1),
  (2, 'BLUSA TRICOT GOLA ALTA', 'MV-3301', '3301', '7898443682142', 'S', 'N', 20, 0, 54.50, 109.00, CURDATE() - INTERVAL 30 DAY, 'N', 1, 2),
  (3, 'CALCA JEANS SKINNY FEMININA', 'NJ-7750', '7750', '7894832665369', 'S', 'N', 15, 0, 72.00, 149.90, CURDATE() - INTERVAL 12 DAY, 'N', 1, 5),
  (4, 'SANDALIA SALTO BLOCO COURO', 'PF-0450', '0450', '7897030159258', 'S', 'N', 8, 0, 64.80, 139.90, CURDATE() - INTERVAL 12 DAY, 'N', 1, 4),
  (5, 'CONJUNTO LINGERIE RENDA', 'BF-2210', '2210', '7899538768093', 'S', 'N', 25, 0, 38.70, 79.90, CURDATE() - INTERVAL 5 DAY, 'N', 1, 6);

-- orders of the collection log (original columns only, the rest is added by the program)
INSERT INTO pedidocompra (numped, valor, trimeste, dtpedido) VALUES
  (1, 4580.00, 'INVERNO 2025', CURDATE() - INTERVAL 60 DAY),
  (2, 7215.50, 'INVERNO 2025', CURDATE() - INTERVAL 45 DAY),
  (3, 3890.00, 'VERAO 2026', CURDATE() - INTERVAL 10 DAY);

-- open payable titles ------------------------------------------------------------

INSERT INTO contaspagar (coddebito, tipo, codfornec, codfunc, codcli, codconta, numnota, dtemissaonf, Duplicata, historico,
    dtlancamento, dtvencimento, valor, vljuros, vldesconto, PercComissao, VlComissao, moeda, CodFilial,
    DocRecebido, liberado, quitado, codusur, CodUsuario, nomeusur, Usuario) VALUES
  (1, 'A', 7, NULL, NULL, 8, 8841, CURDATE() - INTERVAL 6 DAY, NULL, 'FRETE MOSTRUARIO COLECAO VERAO',
    CURDATE() - INTERVAL 5 DAY, CURDATE() + INTERVAL 10 DAY, 380.00, 0, 0, NULL, NULL, 4, 1,
    'S', 'S', 'N', 1, 1, 'ADMIN', 'ADMIN'),
  (2, 'A', 5, NULL, 1, 7, 12345, CURDATE() - INTERVAL 12 DAY, '12345/1', 'DUPLICATA 12345/001',
    CURDATE() - INTERVAL 12 DAY, CURDATE() + INTERVAL 18 DAY, 1234.56, 0, 0, 5, 61.73, 4, 1,
    'S', 'S', 'N', 1, 1, 'ADMIN', 'ADMIN'),
  (3, 'A', 5, NULL, 1, 7, 12345, CURDATE() - INTERVAL 12 DAY, '12345/2', 'DUPLICATA 12345/002',
    CURDATE() - INTERVAL 12 DAY, CURDATE() + INTERVAL 48 DAY, 1234.56, 0, 0, 5, 61.73, 4, 1,
    'S', 'S', 'N', 1, 1, 'ADMIN', 'ADMIN'),
  (4, 'A', NULL, 3, NULL, 5, NULL, NULL, NULL, 'ADIANTAMENTO SALARIAL',
    CURDATE() - INTERVAL 3 DAY, CURDATE() - INTERVAL 1 DAY, 600.00, 0, 0, NULL, NULL, 1, 1,
    'S', 'S', 'N', 1, 1, 'ADMIN', 'ADMIN');

-- purchase entries of two invoices and their commission titles (one received) ------------

INSERT INTO nfentradas (numtransent, numnota, serie, Modelo, codfornec, codcli, codconta, CodFilial, tipo,
    EspecieDocumento, dtentrada, DtEntradaEstado, dtemissao, vlitens, vltotalnf, vltotalnfger, usurent) VALUES
  (1, 12345, '1', '55', 5, 1, 7, 1, 'AB', 'NFE', CURDATE() - INTERVAL 12 DAY, CURDATE() - INTERVAL 12 DAY,
    CURDATE() - INTERVAL 13 DAY, 2469.12, 2469.12, 2469.12, 'ADMIN'),
  (2, 11870, '1', '55', 5, 1, 7, 1, 'AB', 'NFE', CURDATE() - INTERVAL 40 DAY, CURDATE() - INTERVAL 40 DAY,
    CURDATE() - INTERVAL 41 DAY, 1800.00, 1800.00, 1800.00, 'ADMIN');

INSERT INTO contaspagar (coddebito, tipo, codfornec, codcli, codconta, numnota, dtemissaonf, historico,
    dtlancamento, dtvencimento, dtpagamento, dtpgtocomiss, valor, PercComissao, VlComissao, CodFilial,
    codusur, CodUsuario, nomeusur, Usuario) VALUES
  (5, 'C', 5, 1, 7, 12345, CURDATE() - INTERVAL 13 DAY, 'COMISSÃO REF:12345', CURDATE() - INTERVAL 12 DAY,
    CURDATE() + INTERVAL 18 DAY, NULL, NULL, 61.73, 5, 61.73, 1, 1, 1, 'ADMIN', 'ADMIN'),
  (6, 'C', 5, 1, 7, 12345, CURDATE() - INTERVAL 13 DAY, 'COMISSÃO REF:12345', CURDATE() - INTERVAL 12 DAY,
    CURDATE() + INTERVAL 48 DAY, NULL, NULL, 61.73, 5, 61.73, 1, 1, 1, 'ADMIN', 'ADMIN'),
  (7, 'C', 5, 1, 7, 11870, CURDATE() - INTERVAL 41 DAY, 'COMISSÃO REF:11870', CURDATE() - INTERVAL 40 DAY,
    CURDATE() - INTERVAL 10 DAY, CURDATE() - INTERVAL 8 DAY, CURDATE() - INTERVAL 8 DAY, 90.00, 5, 90.00, 1,
    1, 1, 'ADMIN', 'ADMIN');

-- receivable instalments -----------------------------------------------------------

INSERT INTO contasreceber (codrec, numped, codcli, codconta, historico, dtfaturamento, dtvencimento, dtquitacao, vlliq,
    Usuario, CodUsuario, CodFilial, Avulso, moeda, moedaorig, parcela, numerodocumento, autorizacao, cxencerrado) VALUES
  (1, 0, 2, 9, 'COMISSAO COLECAO INVERNO 2025', CURDATE() - INTERVAL 20 DAY, CURDATE() + INTERVAL 10 DAY, NULL, 850.00,
    'ADMIN', 1, 1, 'S', 4, 4, 1, '00000000000', '00000000000', CURDATE() - INTERVAL 20 DAY),
  (2, 0, 2, 9, 'COMISSAO COLECAO INVERNO 2025', CURDATE() - INTERVAL 20 DAY, CURDATE() + INTERVAL 40 DAY, NULL, 850.00,
    'ADMIN', 1, 1, 'S', 4, 4, 2, '00000000000', '00000000000', CURDATE() - INTERVAL 20 DAY);
