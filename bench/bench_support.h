#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cstdio>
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

// The longest gap between two turns of the event loop, seen by a 1 ms precise timer.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        connect(&_timer, &QTimer::timeout, this, [this] {
            const double now = double(_clock.nsecsElapsed()) / 1e6;
            _longest = std::max(_longest, now - _last);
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
        return std::max(_longest, double(_clock.nsecsElapsed()) / 1e6 - _last);
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    double _last = 0;
    double _longest = 0;
};
