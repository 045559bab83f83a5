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

// total/ICMSTot. Absent values read as 0; vNF is required.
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
    // offset is the one written there (required from layout 3.10 on; UTC when an older file
    // writes none). Layouts before 3.00 carry only the date (dEmi): the time is then 00:00 UTC.
    QDateTime dhEmi;
    NfeParty emitter; // emit
    NfeParty recipient; // dest
    bool hasRecipient = false; // false for an NFC-e without dest: recipient then holds empty texts
    NfeTotals total;
    QList<NfeDuplicata> duplicatas; // in file order; empty without cobr
    QString infCpl; // infAdic/infCpl
    // The authorisation beside the NF-e in nfeProc (protNFe/infProt): its status (100 authorised,
    // 101/151 cancelled, ...) and protocol number; 0 and empty for an NF-e without protNFe.
    int cStat = 0;
    QString nProt;
    // True when the file itself shows the NF-e cancelled: protNFe with status 101, 151 or 155, or
    // a registered cancellation event (retEvento, also inside retEnvEvento) for this key appended
    // to nfeProc. A cancellation kept in a separate event file is read by readNfeEvents.
    bool cancelled = false;
};

// An NF-e event (procEventoNFe: the event with its registration; a bare evento; the events of an
// envEvento request). Member names are the element names of infEvento.
struct NfeEvent
{
    QString chNFe; // the access key of the NF-e the event refers to
    QString tpEvento; // "110111" cancellation, "110110" correction letter, ...
    int nSeqEvento = 0;
    QDateTime dhEvento; // with the offset written in the file
    QString xJust; // detEvento/xJust: the reason of a cancellation; empty for other events
    // retEvento/infEvento: the registration protocol (nProt) and status (cStat: 135, 136 or 155 for
    // a registered event). Empty and 0 when the file holds the event without its registration.
    QString protocol;
    int cStat = 0;

    // A cancellation (110111) or a cancellation by substitution (110112, NFC-e).
    bool isCancellation() const { return tpEvento == QLatin1String("110111") || tpEvento == QLatin1String("110112"); }
    // Registered by the tax authority: 135 (registered and linked), 136 (registered, not linked)
    // or 155 (cancellation registered out of time). A rejection carries a protocol too.
    bool isRegistered() const { return !protocol.isEmpty() && (cStat == 135 || cStat == 136 || cStat == 155); }
    // Why the event changes nothing, when it is not registered: "(o arquivo não tem o protocolo)".
    QString unregisteredReason() const
    {
        return protocol.isEmpty() ? QStringLiteral("o arquivo não tem o protocolo")
                                  : QStringLiteral("a SEFAZ respondeu com a situação %1").arg(cStat);
    }
};

// A summary the national distribution of documents hands a party of an NF-e in place of the
// document itself: resNFe (an NF-e in which the company takes part, while it has not the whole
// XML) or resEvento (an event of such an NF-e). Member names are the element names of the layout.
struct NfeSummary
{
    enum class Kind { Invoice, Event };
    Kind kind = Kind::Invoice;
    QString chNFe;
    QString CNPJ; // the emitter's (resNFe) or the event author's (resEvento)
    QString CPF;
    QString xNome; // resNFe
    QString IE;
    QDateTime dhEmi;
    int tpNF = 0;  // 0 entry, 1 exit
    double vNF = 0;
    QDateTime dhRecbto;
    QString nProt;
    int cSitNFe = 0; // 1 authorised, 2 denied, 3 cancelled
    // resEvento
    QString tpEvento;
    int nSeqEvento = 0;
    QString xEvento;
    QDateTime dhEvento;

    QString document() const { return CNPJ.isEmpty() ? CPF : CNPJ; }
    // "Autorizada", "Denegada", "Cancelada"; for an event its description.
    QString situation() const;
};

// The summary of the data (resNFe or resEvento at the root). Throws lumaro::Error as the
// readers above do, and when the data holds no summary, or a summary lacks chNFe or carries a
// key, an amount or a date out of the layout's form.
NfeSummary readNfeSummary(const QByteArray& xml);

// What an XML file holds, told without throwing: NF-e invoices (a bare NFe, nfeProc, a batch,
// also when an invoice is unreadable), NF-e events, or anything else (CT-e, other documents,
// data that is not XML at all).
enum class NfeFileKind { Invoices, Events, Other };

// Files larger than this are refused before they are parsed; a real NF-e is a few hundred kB at most.
inline constexpr qint64 kNfeMaxFileSize = 20 * 1024 * 1024;

// The layout's limits: duplicatas (cobr/dup) of one NF-e, NF-e of one batch (enviNFe). A file
// beyond them is refused rather than read into thousands of titles.
inline constexpr int kNfeMaxDuplicatas = 120;
inline constexpr int kNfeMaxDocuments = 50;

// Every NF-e of the data in document order: a bare NFe, one inside nfeProc, or several inside
// a batch (enviNFe). Throws lumaro::Error (message in Portuguese) when the data is empty, larger
// than kNfeMaxFileSize, not well-formed XML, declares a DTD, holds no NF-e (an event, a CT-e) or more than
// kNfeMaxDocuments, an NF-e has more than kNfeMaxDuplicatas duplicatas, or
// an NF-e lacks a required group or element (infNFe, ide, nNF, dhEmi/dEmi, emit with its CNPJ or
// CPF and xNome, total/ICMSTot with vNF, dVenc and vDup of each dup) or carries a value that is not
// in the layout's form (amounts with a point and at most two decimals, dates AAAA-MM-DD, dhEmi
// AAAA-MM-DDThh:mm:ss with its offset). The file versions also refuse a file over the size limit
// before reading it.
QList<NfeDocument> readNfeDocuments(const QByteArray& xml);
QList<NfeDocument> readNfeFile(const QString& path);

// The first NF-e of the data or file; same errors.
NfeDocument readNfe(const QByteArray& xml);
NfeDocument readNfe(const QString& path);

// Every event of the data in document order. Throws lumaro::Error as readNfeDocuments does, when
// the data holds no event, or an event lacks infEvento, chNFe, tpEvento, nSeqEvento or dhEvento
// or carries one of them out of the layout's form.
QList<NfeEvent> readNfeEvents(const QByteArray& xml);
QList<NfeEvent> readNfeEventFile(const QString& path);

// Never throws; the readers above tell what is wrong with data of any kind.
NfeFileKind nfeFileKind(const QByteArray& xml);

} // namespace lumaro::br
