/*
 * Serialises output and the optional sink behind one mutex, so lines from different threads never
 * interleave.
 */
#include "app/utils/diagnostics.h"

#include <QMutex>
#include <QMutexLocker>
#include <cstdio>

namespace {
QMutex &diag_mutex()
{
    static QMutex mutex;
    return mutex;
}
DiagSink &diag_sink()
{
    static DiagSink sink;
    return sink;
}
} // namespace

void diag(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    QMutexLocker lock(&diag_mutex());
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    // The non-recursive mutex is still held here, so a sink must not call diag or set_diag_sink:
    // it would deadlock.
    if (diag_sink())
        diag_sink()(line);
}

void set_diag_sink(DiagSink sink)
{
    QMutexLocker lock(&diag_mutex());
    diag_sink() = std::move(sink);
}
