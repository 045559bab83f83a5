#pragma once

#include <QByteArray>
#include <cstddef>

namespace lumaro {

// A libcurl transfer's body in memory, refused past `limit` bytes: give `write` as
// CURLOPT_WRITEFUNCTION and the sink as CURLOPT_WRITEDATA. Past the limit the transfer stops
// (curl reports a write error) and `overflow` says why.
struct CurlSink
{
    QByteArray data;
    qint64 limit = 0;
    bool overflow = false;

    static size_t write(char* ptr, size_t size, size_t count, void* user)
    {
        auto* sink = static_cast<CurlSink*>(user);
        const size_t bytes = size * count;
        if (sink->data.size() + qint64(bytes) > sink->limit) {
            sink->overflow = true;
            return 0;
        }
        sink->data.append(ptr, qsizetype(bytes));
        return bytes;
    }
};

} // namespace lumaro
