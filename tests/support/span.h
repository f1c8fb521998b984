#pragma once

// What an observer outside the program can vouch for about when something happened: the test
// clock read before and after each sample, so a late or stalled observer widens the span
// instead of moving the moment. A span's judgement is "could it be", never "it was".

#include <QtGlobal>

namespace x11test {

// A moment known to lie in [from, to], in the test clock's milliseconds.
struct Span {
    qint64 from = 0;
    qint64 to = 0;
};

// A change seen between two samples happened after the one before began and before the one
// after ended.
inline Span changedBetween(Span before, Span after) {
    return {before.from, after.to};
}

// The time from a to b.
inline Span interval(Span a, Span b) {
    return {b.from - a.to, b.to - a.from};
}

// Whether the moment could lie in [low, high].
inline bool allowsWithin(Span s, qint64 low, qint64 high) {
    return s.from <= high && s.to >= low;
}

// Whether the span allows value, give or take tolerance.
inline bool allows(Span s, qint64 value, qint64 tolerance) {
    return allowsWithin(s, value - tolerance, value + tolerance);
}

} // namespace x11test
