#pragma once

// The lamps' sweep as a test sees it from outside: the row sampled with the times around each
// sample, and judged only where those times vouch for what happened.

#include "support/span.h"

#include <QString>
#include <functional>
#include <vector>

namespace x11test {

// The row of the sweep's step 1 ... 16: 'R' the lit lamp, '.' the dark ones.
QString ringRow(int step);

// The lamp row as the screen held it at some moment of at.
struct RowSample {
    Span at;
    QString row;
};

int changes(const std::vector<RowSample> &samples);

// The row read until ms have passed, or count changes were seen.
std::vector<RowSample> sampleRows(const std::function<QString()> &read, qint64 ms, int count = 0);

// What is wrong with the sweep the samples show, or nothing. A late observer leaves gaps
// between its samples, and only changes seen between samples close together are timed: each
// goes to the next step of the ring, no step seen whole is shorter than a period, less a lamp
// drawn late, and the median one is a period. A program held up by a stall is late once and
// goes on; one whose steps are out of order, skipped, short or slow is caught. Untimed, only
// the order is judged; the median only from five steps seen whole.
QString sweepFault(const std::vector<RowSample> &samples, bool timed = true);

// The rows seen, each with the time it was first seen, for a failure's message.
QString rows(const std::vector<RowSample> &samples);

} // namespace x11test
