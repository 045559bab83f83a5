#pragma once

#include <QByteArray>
#include <QList>
#include <memory>

class QTemporaryFile;

namespace lumaro {

// The finished pages of a report, each an encoded block, kept in order and read back one at a
// time. Small reports stay in memory; past `memoryLimit` bytes every page moves to a temporary
// file (removed with the store), so a report of a million rows costs the same memory as one of
// a thousand. Only the start of each page is kept per page.
class PageStore
{
public:
    static constexpr qint64 kDefaultMemoryLimit = 4 * 1024 * 1024;

    explicit PageStore(qint64 memoryLimit = kDefaultMemoryLimit);
    ~PageStore();
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    // Adds a page at the end. Throws when the temporary file cannot be written.
    void append(const QByteArray& page);
    // The page at `index` (from 0) as it was appended.
    QByteArray read(int index) const;
    int size() const { return int(m_starts.size()); }
    // Whether the pages live in a temporary file.
    bool onDisk() const { return bool(m_file); }
    void clear();

private:
    void moveToFile();

    qint64 m_memoryLimit;
    QByteArray m_memory;
    std::unique_ptr<QTemporaryFile> m_file;
    qint64 m_end = 0; // bytes written so far (in memory or in the file)
    QList<qint64> m_starts;
};

} // namespace lumaro
