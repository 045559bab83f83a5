#pragma once

#include <QByteArray>
#include <QString>

namespace lumaro::dfe {

// What a document of the distribution is, by the schema it names ("procNFe_v4.00.xsd").
enum class SchemaKind {
    Invoice,        // procNFe: the NF-e with its authorisation
    Event,          // procEventoNFe: an event with its registration
    InvoiceSummary, // resNFe
    EventSummary,   // resEvento
    Other,
};
SchemaKind schemaKind(const QString& schema);

// The largest document taken out of a docZip: an NF-e is a few hundred kB; past this the data is
// refused as a compression bomb, without being inflated further.
inline constexpr qint64 kMaxDocumentBytes = 20 * 1024 * 1024;

// A docZip's content (base64 of gzip, or of a zlib stream) as the XML it holds. Throws Error (in
// Portuguese) when the base64 is malformed, the compressed data is damaged or inflates past the
// limit.
QByteArray unpack(const QByteArray& content, qint64 limit = kMaxDocumentBytes);

// An access key whose 44 characters are checked: the layout's characters (digits; letters in the
// CNPJ of the alphanumeric CNPJ), year and month of issue, and the check digit (module 11).
bool isCheckedKey(const QString& key);

// Where each document is kept under the work folder, built from checked values only (the key,
// the event's type and sequence, the NSU); an empty text when a value does not pass its check.
//   NFe/AAAA-MM/CHAVE-procNFe.xml                    (AAAA-MM: the month of issue in the key)
//   NFe/AAAA-MM/CHAVE-110111-01-procEventoNFe.xml
//   NFe/AAAA-MM/CHAVE-resNFe.xml
//   NFe/AAAA-MM/CHAVE-110111-01-resEvento.xml
//   NFe/recusados/NSU-000000000000123.b64           (a document refused: its content as received)
//   NFe/recusados/NSU-000000000000123.xml           (an XML the reader refused)
//   NFe/outros/NSU-000000000000123.xml              (a document of another schema)
QString invoicePath(const QString& key);
QString eventPath(const QString& key, const QString& tpEvento, int nSeqEvento);
QString summaryPath(const QString& key);
QString eventSummaryPath(const QString& key, const QString& tpEvento, int nSeqEvento);
QString refusedPath(const QString& nsu, bool xml);
QString otherPath(const QString& nsu);

// Writes the data to the path under the folder, creating the folders (a whole file or none).
// Throws Error when it cannot be written.
void keep(const QString& folder, const QString& relative, const QByteArray& data);

} // namespace lumaro::dfe
