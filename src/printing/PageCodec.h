#pragma once

#include "printing/TextReport.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The pieces of a report's texts shared by the report, its page store and its file: the checks
// and clean-up of a text as printed, and a page's texts encoded for the store.
namespace lumaro::pagecodec {

bool validPitch(Pitch pitch);
// Control characters become blanks.
QString visibleText(const QString& text);
// Whether the PDF's standard single-byte encoding (WinAnsi: ASCII, and Latin-1 from 0xA0 up)
// carries every letter of a text.
bool fitsPdfEncoding(const QString& text);

// A page's texts as the store keeps them, run after run: line and column (16 bits each), one byte
// of alignment, bold, colour and letter width, one byte of pitch, the colour when there is one
// (four 16-bit channels), the text's length (7 bits a byte) and its letters, one byte each when
// they are all Latin-1 (nearly always), else two. Appends to `out`.
void encodeRuns(const QList<TextRun>& runs, QByteArray& out);
// Throws when the bytes are not a page encodeRuns wrote.
QList<TextRun> decodeRuns(const QByteArray& bytes);

} // namespace lumaro::pagecodec
