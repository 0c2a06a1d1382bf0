#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

// Runs f `runs` times and returns the median wall time in milliseconds.
template <class F> double median_ms(int runs, F &&f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Medians of two variants measured in alternation, A B A B, so that drift of the machine (other
// jobs, the page cache, the CPU clock) falls on both alike; with the spread (min..max) of each.
struct Comparison {
    double a_median = 0, a_min = 0, a_max = 0;
    double b_median = 0, b_min = 0, b_max = 0;
};

template <class A, class B> Comparison alternate_ms(int pairs, A &&a, B &&b)
{
    std::vector<double> ta, tb;
    const auto time = [](auto &f) {
        QElapsedTimer t;
        t.start();
        f();
        return double(t.nsecsElapsed()) / 1e6;
    };
    for (int i = 0; i < pairs; ++i) {
        ta.push_back(time(a));
        tb.push_back(time(b));
    }
    std::sort(ta.begin(), ta.end());
    std::sort(tb.begin(), tb.end());
    return {ta[ta.size() / 2], ta.front(), ta.back(), tb[tb.size() / 2], tb.front(), tb.back()};
}

inline void report_comparison(const QString &a_name, const QString &b_name, const Comparison &c)
{
    std::printf("%-60s median %9.2f ms  (spread %.2f .. %.2f)\n", qPrintable(a_name), c.a_median, c.a_min, c.a_max);
    std::printf("%-60s median %9.2f ms  (spread %.2f .. %.2f)\n", qPrintable(b_name), c.b_median, c.b_min, c.b_max);
    std::printf("ratio %s / %s: %.3g\n", qPrintable(a_name.section(',', 0, 0)), qPrintable(b_name.section(',', 0, 0)),
                c.a_median / c.b_median);
    std::fflush(stdout);
}

inline void report(const QString &what, double ms)
{
    std::printf("%-60s median %9.2f ms\n", qPrintable(what), ms);
    std::fflush(stdout);
}

// The longest gap between two turns of the event loop, seen by a 1 ms precise timer. The figure so
// far can be read from another thread, for a turn that has not ended yet.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        connect(&_timer, &QTimer::timeout, this, [this] {
            const double now = double(_clock.nsecsElapsed()) / 1e6;
            _longest = std::max(_longest.load(), now - _last.load());
            _last = now;
        });
    }
    void start()
    {
        _clock.start();
        _last = 0;
        _longest = 0;
        _timer.start();
    }
    double stop()
    {
        _timer.stop();
        return longest_so_far();
    }
    double longest_so_far() const
    {
        return std::max(_longest.load(), double(_clock.nsecsElapsed()) / 1e6 - _last.load());
    }
    // Its ticks are the meter's own work, not the program's: idle waits leave them out.
    QObject *ticker() { return &_timer; }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    std::atomic<double> _last = 0;
    std::atomic<double> _longest = 0;
};

// ---- paired figures ----------------------------------------------------------------------------

inline double median_of(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The 10th and 90th percentiles (nearest rank), the spread printed beside a median.
inline std::pair<double, double> spread_of(std::vector<double> v)
{
    if (v.empty())
        return {0, 0};
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
    return {at(0.1), at(0.9)};
}

// Two sides of a comparison measured in turns, A B A B, so that drift of the machine (another
// build, the page cache, the CPU clock) falls on both alike; the ratio is taken pair by pair.
struct Pairs {
    std::vector<double> a, b;
    void add(double x, double y) { a.push_back(x), b.push_back(y); }
    std::vector<double> ratios() const
    {
        std::vector<double> r;
        for (size_t i = 0; i < a.size(); ++i)
            r.push_back(b[i] > 0 ? a[i] / b[i] : 0);
        return r;
    }
    // "what: A median [p10-p90] unit, B median [...], ratio median [p10-p90], n pairs"
    void print(const QString &what, const char *a_name, const char *b_name, const char *unit = "ms") const
    {
        const auto [a_lo, a_hi] = spread_of(a);
        const auto [b_lo, b_hi] = spread_of(b);
        const auto [r_lo, r_hi] = spread_of(ratios());
        std::printf("%s\n    %-10s median %9.2f %s  [p10 %.2f, p90 %.2f]\n    %-10s median %9.2f %s  [p10 %.2f, "
                    "p90 %.2f]\n    ratio      median %9.2fx    [p10 %.2f, p90 %.2f]  (%zu pairs, A B A B)\n",
                    qPrintable(what), a_name, median_of(a), unit, a_lo, a_hi, b_name, median_of(b), unit, b_lo,
                    b_hi, median_of(ratios()), r_lo, r_hi, a.size());
        std::fflush(stdout);
    }
};

// ---- idle --------------------------------------------------------------------------------------

// An application that notes when it last finished handling an event (timers, queued calls, paints,
// input: everything the GUI thread does goes through notify). Idle means that for a quiet spell no
// event was handled at all; the benchmarks' own polling and stall meters do not count.
class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool result = QApplication::notify(receiver, event);
        if (!_ignored.contains(receiver))
            _last_busy = _clock.nsecsElapsed();
        return result;
    }
    void ignore(QObject *receiver) { _ignored.insert(receiver); }
    // Objects whose running timers (their own QTimer children) count as work still to come: the
    // program is not idle while one of them will fire, however far off.
    void watch(QObject *root) { _watched.insert(root); }
    void stop_watching(QObject *root) { _watched.remove(root); }
    bool timer_pending() const
    {
        for (const QObject *root : _watched)
            for (const QTimer *timer : root->findChildren<QTimer *>())
                if (timer->isActive() && !_ignored.contains(const_cast<QTimer *>(timer)))
                    return true;
        return false;
    }
    void stop_ignoring(QObject *receiver) { _ignored.remove(receiver); }
    double now_ms() const { return double(_clock.nsecsElapsed()) / 1e6; }
    double last_busy_ms() const { return double(_last_busy) / 1e6; }
    void mark_busy() { _last_busy = _clock.nsecsElapsed(); }

    static BenchApplication *get() { return static_cast<BenchApplication *>(QCoreApplication::instance()); }

private:
    QElapsedTimer _clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    qint64 _last_busy = 0;
    QSet<QObject *> _ignored;
    QSet<QObject *> _watched;
};

// Runs the event loop until nothing has happened for `quiet_ms` and no watched timer is running;
// returns when the last event before that quiet spell ended, on BenchApplication's clock.
// With `give_up_ms`, returns -1 instead once that long has passed without such a spell (Qt lays a
// note of many megabytes out in the background for minutes, in steps that leave the window free).
inline double run_until_quiet(double quiet_ms = 60, double give_up_ms = 0)
{
    BenchApplication *app = BenchApplication::get();
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(2);
    app->ignore(&poll);
    poll.start();
    const double start = app->now_ms();
    bool gave_up = false;
    while (app->now_ms() - app->last_busy_ms() < quiet_ms || app->timer_pending()) {
        if (give_up_ms > 0 && app->now_ms() - start > give_up_ms) {
            gave_up = true;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    poll.stop();
    app->stop_ignoring(&poll);
    return gave_up ? -1 : app->last_busy_ms();
}

// Time from `action` to the end of the last event it caused before 60 ms of quiet.
inline double to_idle_ms(const std::function<void()> &action)
{
    BenchApplication *app = BenchApplication::get();
    const double start = app->now_ms();
    action();
    app->mark_busy(); // the action itself is work, even if it posted nothing
    return run_until_quiet() - start;
}

// Resident memory of this process, in MiB: now (VmRSS) and the peak so far (VmHWM).
inline std::pair<double, double> memory_mib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    double rss = 0, peak = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                rss = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
            else if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        }
    }
    return {rss, peak};
}
