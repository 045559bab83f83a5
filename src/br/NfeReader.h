#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace lumaro::br {

// Reading of NF-e XML files (the published Brazilian electronic invoice layout, 2.00 to 4.00;
// older 1.10 files read as well). Only the values the goods entry import uses are kept. Member
// names are the element names of the layout. Texts are kept as written in the file (trimmed);
// codes with meaningful leading zeros (CEP, cMun, cPais, fone, CNPJ, CPF) stay texts.

// enderEmit / enderDest.
struct NfeAddress
{
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    QString cMun;
    QString xMun;
    QString UF;
    QString CEP;
    QString cPais;
    QString xPais = QStringLiteral("BRASIL"); // "BRASIL" when the element is absent
    QString fone;
};

// emit / dest. Exactly one of CNPJ, CPF (or idEstrangeiro for a foreign recipient) is filled.
struct NfeParty
{
    QString CNPJ;
    QString CPF;
    QString idEstrangeiro;
    QString xNome;
    QString xFant; // emit only
    QString IE;
    QString email; // dest only
    NfeAddress address;

    // The CNPJ, else the CPF, as written in the file; empty when the party has neither.
    QString document() const { return CNPJ.isEmpty() ? CPF : CNPJ; }
};

// total/ICMSTot. Absent values read as 0.
struct NfeTotals
{
    double vBC = 0;
    double vICMS = 0;
    double vBCST = 0;
    double vST = 0;
    double vProd = 0;
    double vFrete = 0;
    double vSeg = 0;
    double vDesc = 0;
    double vII = 0;
    double vIPI = 0;
    double vPIS = 0;
    double vCOFINS = 0;
    double vOutro = 0;
    double vNF = 0;
};

// cobr/dup.
struct NfeDuplicata
{
    QString nDup;
    QDate dVenc;
    double vDup = 0;
};

struct NfeDocument
{
    QString chaveNFe; // the 44 characters of infNFe/@Id after the leading "NFe"
    QString versao; // infNFe/@versao
    // ide
    int mod = 0;
    int serie = 0;
    int nNF = 0;
    QString natOp;
    // Issue date and time: date() and time() are the issuer's clock as written in dhEmi, the
    // offset is the one written there (UTC when none is). Layouts before 3.00 carry only the
    // date (dEmi): the time is then 00:00 UTC.
    QDateTime dhEmi;
    NfeParty emitter; // emit
    NfeParty recipient; // dest
    bool hasRecipient = false; // false for an NFC-e without dest: recipient then holds empty texts
    NfeTotals total;
    QList<NfeDuplicata> duplicatas; // in file order; empty without cobr
    QString infCpl; // infAdic/infCpl
};

// Every NF-e of the data in document order: a bare NFe, one inside nfeProc, or several inside
// a batch (enviNFe). Throws lumaro::Error (message in Portuguese) when the data is not well-formed
// XML, declares a DTD, holds no NF-e, or an NF-e lacks infNFe or carries an unreadable value.
QList<NfeDocument> readNfeDocuments(const QByteArray& xml);
QList<NfeDocument> readNfeFile(const QString& path);

// The first NF-e of the data or file; same errors.
NfeDocument readNfe(const QByteArray& xml);
NfeDocument readNfe(const QString& path);

} // namespace lumaro::br
