/*
 * Samples the lamp row, then checks the samples against a ring of 16 steps. Most rows occur at two
 * places in the ring, so the check carries every position that still fits and drops those a later
 * row rules out. It reports a fault once no position is left, a step is too short, or the median
 * period is off.
 */
#include "support/sweep.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <optional>

namespace x11test {

QString ringRow(int step) {
    // The lamp lit at each step, 0 for none: up from 1 to 7, dark, back down to 1, dark. The step
    // must be 1 to 16, as it indexes the table unchecked.
    static const int lit[16] = {1, 2, 3, 4, 5, 6, 7, 0, 7, 6, 5, 4, 3, 2, 1, 0};
    QString row(7, '.');
    if (lit[step - 1])
        row[lit[step - 1] - 1] = 'R';
    return row;
}

int changes(const std::vector<RowSample> &samples) {
    int count = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        count += samples[i].row != samples[i - 1].row;
    return count;
}

std::vector<RowSample> sampleRows(const std::function<QString()> &read, qint64 ms, int count) {
    QElapsedTimer clock;
    clock.start();
    std::vector<RowSample> samples;
    // A count of 0 sets no limit on changes, so only the time ends the loop.
    while (clock.elapsed() < ms && (!count || changes(samples) < count)) {
        const qint64 from = clock.elapsed();
        const QString row = read();
        samples.push_back({{from, clock.elapsed()}, row});
        QTest::qWait(3);
    }
    return samples;
}

QString sweepFault(const std::vector<RowSample> &samples, bool timed) {
    constexpr qint64 closeTogether = 20, drawnLate = 40;
    if (samples.empty())
        return QStringLiteral("no samples");
    // The steps of the ring (0 ... 15) the row seen could be at.
    std::vector<int> at;
    // Lamp 3 fits positions 2 (going up) and 12 (going down); if lamp 4 comes next, only 3
    // remains.
    for (int k = 0; k < 16; ++k)
        if (ringRow(k + 1) == samples.front().row)
            at.push_back(k);
    std::optional<Span> lastChange;
    std::vector<qint64> periods;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const RowSample &a = samples[i - 1], &b = samples[i];
        if (a.row == b.row)
            continue;
        const Span change = changedBetween(a.at, b.at);
        // The span's width is how far apart the two samples lie. At 150 ms, a timed check allows
        // 150 / 60 + 1 = 3 steps; an untimed one allows a full turn.
        const bool close = change.to - change.from < closeTogether;
        // Seen close together, the next step; else as many as the gap could hold.
        const int most = close   ? 1
                         : timed ? int((change.to - change.from) / (100 - drawnLate)) + 1
                                 : 16;
        std::vector<int> next;
        for (int k : at)
            for (int n = 1; n <= most; ++n)
                if (const int step = (k + n) % 16;
                    ringRow(step + 1) == b.row &&
                    std::find(next.begin(), next.end(), step) == next.end())
                    next.push_back(step);
        if (next.empty())
            return QStringLiteral("%1 to %2 at %3 ms").arg(a.row, b.row).arg(change.from);
        at = next;
        if (timed && close && lastChange) {
            const Span step = interval(*lastChange, change);
            // Judged by the longest the step can have been. Changes in [100, 106] and [150, 155]
            // are 44 to 55 ms apart, under 60 even at best, so that is a fault.
            if (step.to < 100 - drawnLate)
                return QStringLiteral("a step of %1 ms at %2 ms").arg(step.to).arg(change.from);
            periods.push_back((step.from + step.to) / 2);
        }
        // A change seen across a gap clears this, so no period is measured from a moment known
        // only loosely.
        lastChange = close ? std::optional<Span>(change) : std::nullopt;
    }
    // Too few steps seen whole to tell a period by: an observer that late vouches for none.
    if (!timed || periods.size() < 5)
        return {};
    std::sort(periods.begin(), periods.end());
    const qint64 median = periods[periods.size() / 2];
    // Medians from 97 to 103 ms pass; a few late steps among many don't shift the median much.
    if (std::abs(median - 100) > 3)
        return QStringLiteral("a median step of %1 ms").arg(median);
    return {};
}

QString rows(const std::vector<RowSample> &samples) {
    QStringList seen;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (i == 0 || samples[i].row != samples[i - 1].row)
            seen << QStringLiteral("%1@%2").arg(samples[i].row).arg(samples[i].at.from);
    return seen.join(' ');
}

} // namespace x11test
