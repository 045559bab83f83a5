/*
 * Prepares a finished report for mailing and opens the e-mail window. The export writes a PDF and
 * records path, subject and recipient in three program-wide strings, so a new export replaces what
 * the previous one left there.
 */
#include "reports/ReportMail.h"

#include "core/Settings.h"
#include "data/Errors.h"
#include "printing/TextReport.h"
#include "reports/TfrmEnvioEmail.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>

namespace lumaro {

QString& mailAttachmentPath()
{
    static QString path;
    return path;
}

QString& mailSubject()
{
    static QString subject;
    return subject;
}

QString& mailRecipient()
{
    static QString recipient;
    return recipient;
}

QString reportFileName(const QString& title)
{
    QString name = title;
    for (QChar& c : name) {
        if (c.unicode() < 32 || QStringLiteral("<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    }
    // Handles mixed endings such as "Vendas. ." by removing one character at a time.
    while (!name.isEmpty() && (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))))
        name.chop(1);
    name = name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("relatorio");
    // Matches a device name with or without an extension, in either case: "con.txt" becomes
    // "_con.txt", while "Contas" stays.
    static const QRegularExpression device(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"), QRegularExpression::CaseInsensitiveOption);
    if (device.match(name).hasMatch())
        name.prepend(QLatin1Char('_'));
    return name;
}

QString exportReportForMail(const TextReport& report)
{
    const QString folder = Settings::workFolder();
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(QDir::toNativeSeparators(folder)));
    const QString path = QDir(folder).filePath(reportFileName(report.title()) + QStringLiteral(".pdf"));
    // The shared strings change after the export, so an exception here leaves them as they were.
    report.exportPdf(path);
    mailAttachmentPath() = path;
    mailSubject() = report.title();
    mailRecipient().clear();
    return path;
}

void sendReportByMail(const TextReport& report, QWidget* reportWindow, const QString& recipient)
{
    exportReportForMail(report);
    // Must follow the export, which clears the recipient.
    mailRecipient() = recipient;
    // Deleted here when it closes (or with the report window, should that go first).
    QPointer<TfrmEnvioEmail> window = new TfrmEnvioEmail(reportWindow);
    window->exec();
    // The pointer is null if the report window has already destroyed its child, and deleting null
    // does nothing.
    delete window.data();
}

void installReportMail(TextReport& report, QWidget* reportWindow, const QString& recipient)
{
    // The handler may be called after the window is gone; the guarded pointer then yields null
    // instead of a dangling address.
    QPointer<QWidget> owner(reportWindow);
    report.setSendMailHandler([owner, recipient](TextReport& r) { sendReportByMail(r, owner.data(), recipient); });
}

} // namespace lumaro
