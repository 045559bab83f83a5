/*
 * Keeps encoded pages end to end, first in a byte array and, once the limit would be passed, in a
 * temporary file. m_starts and m_end describe the same offsets in both places, so moving to the
 * file changes neither. After the move the store stays on file until clear.
 */
#include "printing/PageStore.h"

#include "data/Errors.h"

#include <QDir>
#include <QTemporaryFile>

namespace lumaro {

namespace {

Error storeError(const QString& reason)
{
    return Error(
        QStringLiteral("Não foi possível guardar as páginas do relatório no arquivo temporário: %1").arg(reason));
}

} // namespace

PageStore::PageStore(qint64 memoryLimit)
    : m_memoryLimit(memoryLimit)
{ }

// Defined here because the header only declares QTemporaryFile, and unique_ptr needs the full type
// to delete it.
PageStore::~PageStore() = default;

void PageStore::clear()
{
    m_memory = QByteArray();
    m_file.reset();
    m_end = 0;
    m_starts.clear();
}

void PageStore::moveToFile()
{
    auto file
        = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("lumaro-paginas-XXXXXX")));
    if (!file->open())
        throw storeError(file->errorString());
    if (file->write(m_memory) != m_memory.size())
        throw storeError(file->errorString());
    // The file is taken over only after the whole write succeeded; on an error the pages are still
    // in memory and the local file object is destroyed.
    m_file = std::move(file);
    m_memory = QByteArray();
}

void PageStore::append(const QByteArray& page)
{
    // A page that fills the limit exactly still stays in memory.
    if (!m_file && m_end + page.size() > m_memoryLimit)
        moveToFile();
    m_starts.append(m_end);
    if (m_file) {
        // A read may have moved the position: pages always go at the end.
        if (m_file->pos() != m_end && !m_file->seek(m_end))
            throw storeError(m_file->errorString());
        if (m_file->write(page) != page.size())
            throw storeError(m_file->errorString());
    } else {
        m_memory.append(page);
    }
    m_end += page.size();
}

QByteArray PageStore::read(int index) const
{
    if (index < 0 || index >= m_starts.size())
        return {};
    const qint64 start = m_starts.at(index);
    // A page ends where the next begins, the last one at m_end: pages of 100 and 50 bytes start at
    // 0 and 100, and page 1 is bytes 100 to 150.
    const qint64 end = index + 1 < m_starts.size() ? m_starts.at(index + 1) : m_end;
    if (!m_file)
        return m_memory.mid(start, end - start);
    QByteArray page(end - start, Qt::Uninitialized);
    // Written pages may still sit in the file's buffer: reading goes through the same device.
    if (!m_file->seek(start) || m_file->read(page.data(), page.size()) != page.size())
        throw Error(QStringLiteral("Não foi possível ler as páginas do relatório do arquivo temporário: %1")
                        .arg(m_file->errorString()));
    return page;
}

} // namespace lumaro
