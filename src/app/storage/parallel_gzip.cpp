#include "app/storage/parallel_gzip.h"

#include <QDateTime>
#include <QIODevice>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <zlib.h>

namespace {

// Large enough that the work per block dwarfs the hand-over, small enough to keep every core busy
// on a vault of a few megabytes.
constexpr qsizetype block_size = 1024 * 1024;
constexpr qsizetype window_size = 32 * 1024;

// Raw deflate of one block, primed with the 32 KB before it so matches reach back across the cut as
// they would in one stream. A block that is not the last ends with a sync flush (byte-aligned, no
// final bit), so the blocks concatenate into one valid deflate stream.
GzipBlock deflate_block(const QByteArray &input, const QByteArray &dictionary, int level, bool last)
{
    GzipBlock b;
    b.length = input.size();
    b.crc = crc32(0L, reinterpret_cast<const Bytef *>(input.constData()), uInt(input.size()));
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return b;
    if (!dictionary.isEmpty())
        deflateSetDictionary(&z, reinterpret_cast<const Bytef *>(dictionary.constData()), uInt(dictionary.size()));
    b.deflated.resize(qsizetype(deflateBound(&z, uLong(input.size()))) + 64);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    z.avail_in = uInt(input.size());
    int status = Z_OK;
    do {
        if (z.total_out == uLong(b.deflated.size()))
            b.deflated.resize(b.deflated.size() * 2);
        z.next_out = reinterpret_cast<Bytef *>(b.deflated.data()) + z.total_out;
        z.avail_out = uInt(b.deflated.size() - qsizetype(z.total_out));
        status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    } while (status == Z_OK && (z.avail_out == 0 || (last && status != Z_STREAM_END)));
    b.deflated.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    b.ok = last ? status == Z_STREAM_END : status == Z_OK;
    return b;
}

QByteArray gzip_header(int level)
{
    QByteArray h(10, '\0');
    h[0] = char(0x1f);
    h[1] = char(0x8b);
    h[2] = 8; // deflate
    qToLittleEndian(quint32(QDateTime::currentSecsSinceEpoch()), h.data() + 4);
    h[8] = level == 9 ? 2 : level == 1 ? 4 : 0; // "maximum compression" / "fastest"
    h[9] = 3;                                    // Unix
    return h;
}

} // namespace

ParallelGzip::ParallelGzip(QIODevice &out, int level) : _out(out), _level(level)
{
    _pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    _block.reserve(block_size);
    _crc = crc32(0L, nullptr, 0);
}

ParallelGzip::~ParallelGzip()
{
    _pool.waitForDone();
}

bool ParallelGzip::write(const char *data, size_t length)
{
    if (!_header_written) {
        _header_written = true;
        if (!_write_out(gzip_header(_level)))
            return false;
    }
    while (length > 0) {
        const size_t n = std::min(length, size_t(block_size - _block.size()));
        _block.append(data, qsizetype(n));
        data += n;
        length -= n;
        if (_block.size() == block_size) {
            _submit(false);
            // Bounded memory: wait for the oldest block once every thread has two queued.
            while (_pending.size() > size_t(2 * _pool.maxThreadCount()))
                if (!_write_oldest())
                    return false;
        }
    }
    return true;
}

bool ParallelGzip::finish()
{
    if (!write(nullptr, 0))
        return false;
    _submit(true);
    while (!_pending.empty())
        if (!_write_oldest())
            return false;
    QByteArray trailer(8, '\0');
    qToLittleEndian(quint32(_crc), trailer.data());
    qToLittleEndian(quint32(_total & 0xffffffffu), trailer.data() + 4);
    return _write_out(trailer);
}

QString ParallelGzip::error() const
{
    return _error;
}

void ParallelGzip::_submit(bool last)
{
    QByteArray input = std::move(_block);
    const QByteArray dictionary = _previous_tail;
    _previous_tail = input.right(window_size);
    auto task = std::make_shared<std::packaged_task<GzipBlock()>>(
        [input = std::move(input), dictionary, level = _level, last] {
            return deflate_block(input, dictionary, level, last);
        });
    _block = QByteArray();
    _block.reserve(block_size);
    _pending.push_back(task->get_future());
    _pool.start([task] { (*task)(); });
}

bool ParallelGzip::_write_oldest()
{
    const GzipBlock b = _pending.front().get();
    _pending.pop_front();
    if (!b.ok) {
        _error = QStringLiteral("falló la compresión gzip");
        return false;
    }
    _crc = crc32_combine(_crc, b.crc, b.length);
    _total += quint64(b.length);
    return _write_out(b.deflated);
}

bool ParallelGzip::_write_out(const QByteArray &bytes)
{
    if (_out.write(bytes) != bytes.size()) {
        _error = _out.errorString();
        return false;
    }
    return true;
}
