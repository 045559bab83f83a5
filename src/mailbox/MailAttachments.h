#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace lumaro::mailattachments {

// An NF-e or event XML found in a message: an attachment (or a file of a zip attachment), told
// by its content, whatever its name.
struct XmlFile
{
    QString name;     // the attachment's name, decoded; "notas.zip/nfe1.xml" for a file of a zip
    QByteArray data;
};

// What a message holds for the import.
struct Contents
{
    QString subject;
    QString from;
    QDateTime date;
    QList<XmlFile> files;
    // Attachments that could have held invoices and were refused unread (a zip bomb, a path that
    // climbs out of its folder, a damaged zip): the message is refused with these reasons.
    QStringList refused;
};

// Takes a message apart (GMime): every part is looked at, inside forwarded messages too; base64
// and quoted-printable bodies decoded, names decoded from RFC 2047 and RFC 2231. A part is an
// XML of the import when its content is an NF-e or an event of the tax authority's layout (the
// reader then says whether it is sound); a zip is opened (libzip) and its files looked at the
// same way. PDFs (the printed invoice) and every other attachment are passed over.
Contents read(const QByteArray& message);

// Limits on a zip attachment: a file bigger than the NF-e limit, more than this in all, or more
// than this many files, and the zip is refused without being inflated further.
inline constexpr qint64 kZipMaxTotalBytes = 200 * 1024 * 1024;
inline constexpr int kZipMaxFiles = 2000;

// Whether the bytes are an XML of the import (an NF-e, a batch of them, or events).
bool isNfeXml(const QByteArray& data);

} // namespace lumaro::mailattachments
