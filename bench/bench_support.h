#pragma once

#include <QElapsedTimer>
#include <QString>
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

inline void report(const QString &what, double ms)
{
    std::printf("%-60s median %9.2f ms\n", qPrintable(what), ms);
    std::fflush(stdout);
}
