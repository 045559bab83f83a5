#pragma once

#include <QString>

class QWidget;

namespace lumaro {

class TextReport;

// What a report's send-mail step hands to the e-mail window: the exported file and the subject.
// One pair serves the whole program; the e-mail window reads it.
QString& mailAttachmentPath();
QString& mailSubject();
// The address the message goes to, when the report knows it (a supplier's statement); the
// export below clears it, the report that knows the address sets it after.
QString& mailRecipient();

// A report title as a file name that every system accepts: path separators and the characters
// Windows refuses (< > : " / \ | ? * and control characters) become "_", trailing dots and
// blanks go, a device name (CON, PRN, AUX, NUL, COM1..9, LPT1..9) gets a "_" in front; an empty
// result is "relatorio". Accents are kept.
QString reportFileName(const QString& title);

// Steps 1 to 3 of sending a report: makes sure the work folder exists, writes the finished report
// there as "<title>.pdf" and sets the mail attachment path and subject. Returns the file path.
QString exportReportForMail(const TextReport& report);

// The whole send-mail step: exports as above, then shows the e-mail window modally over the
// report window and deletes it when it closes.
void sendReportByMail(const TextReport& report, QWidget* reportWindow, const QString& recipient = QString());

// Makes the report's e-mail button (in the preview) run sendReportByMail over the report window.
void installReportMail(TextReport& report, QWidget* reportWindow, const QString& recipient = QString());

} // namespace lumaro
