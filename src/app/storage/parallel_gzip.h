#pragma once

#include <QByteArray>
#include <QString>
#include <QThreadPool>
#include <deque>
#include <future>

class QIODevice;

// One block deflated on a worker, with what the trailer needs.
struct GzipBlock {
    QByteArray deflated;
    unsigned long crc = 0;
    qsizetype length = 0;
    bool ok = false;
};

// A gzip stream compressed on several threads: the input is cut into blocks that are deflated in
// parallel (each primed with the 32 KB before it) and stitched into one ordinary gzip member, with
// the CRC combined from the blocks' CRCs. Readers see one plain stream at the usual ratio; a large
// backup no longer waits on one core.
class ParallelGzip {
public:
    ParallelGzip(QIODevice &out, int level);
    ~ParallelGzip();
    ParallelGzip(const ParallelGzip &) = delete;
    ParallelGzip &operator=(const ParallelGzip &) = delete;

    // Both return false when the output cannot be written (they are called from the archive
    // library's C callbacks, which an exception must not cross); error() then says why.
    bool write(const char *data, size_t length);
    bool finish();
    QString error() const;

private:
    void _submit(bool last);
    bool _write_oldest();
    bool _write_out(const QByteArray &bytes);

    QIODevice &_out;
    int _level;
    bool _header_written = false;
    QByteArray _block;
    QByteArray _previous_tail;
    unsigned long _crc = 0;
    quint64 _total = 0;
    QThreadPool _pool;
    std::deque<std::future<GzipBlock>> _pending;
    QString _error;
};
