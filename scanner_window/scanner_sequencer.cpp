/*
 * Plays the sweep from a constant table: step k writes the one or two lamp colours of its row,
 * then hands over to the next timer in the ring, so setUpTimers has to leave timer 1 alone enabled
 * before the first step.
 */
#include "scanner_window/scanner_sequencer.h"

namespace {

struct LampWrite {
    int lamp; // 1 ... 7
    Colour colour;
};

struct Step {
    std::array<LampWrite, 2> writes;
    // Rows with a single write leave the second entry zeroed, and lamp 0 would index before the
    // array, so only the first count entries may be read.
    int count;
};

constexpr Colour lit = colours::red;
constexpr Colour dark = colours::black;

// Row k is step k + 1: out to lamp 7, dark for a step, back to lamp 1, dark for a step.
constexpr std::array<Step, ScannerSequencer::stepCount> steps{{
    {{{{1, lit}}}, 1},
    {{{{1, dark}, {2, lit}}}, 2},
    {{{{2, dark}, {3, lit}}}, 2},
    {{{{3, dark}, {4, lit}}}, 2},
    {{{{4, dark}, {5, lit}}}, 2},
    {{{{5, dark}, {6, lit}}}, 2},
    {{{{6, dark}, {7, lit}}}, 2},
    {{{{7, dark}}}, 1},
    {{{{7, lit}}}, 1},
    {{{{6, lit}, {7, dark}}}, 2},
    {{{{5, lit}, {6, dark}}}, 2},
    {{{{4, lit}, {5, dark}}}, 2},
    {{{{3, lit}, {4, dark}}}, 2},
    {{{{2, lit}, {3, dark}}}, 2},
    {{{{1, lit}, {2, dark}}}, 2},
    {{{{1, dark}}}, 1},
}};

} // namespace

ScannerSequencer::ScannerSequencer(const Lamps &lamps, const Timers &timers)
    : lamps_(lamps), timers_(timers) {}

void ScannerSequencer::setUpTimers() {
    for (int k = 1; k <= stepCount; ++k) {
        timers_[k - 1]->setEnabled(k == 1);
        timers_[k - 1]->setInterval(100);
    }
}

void ScannerSequencer::darkenLamps() {
    for (ColourPatch *lamp : lamps_)
        lamp->setBackColor(dark);
}

void ScannerSequencer::step(int k) {
    const Step &s = steps[k - 1];
    for (int i = 0; i < s.count; ++i)
        lamps_[s.writes[i].lamp - 1]->setBackColor(s.writes[i].colour);
    // k % 16 is the zero-based slot of the following step: after step 3 it is 3, timer 4's slot,
    // and after step 16 it wraps to 0.
    timers_[k % stepCount]->setEnabled(true);
    timers_[k - 1]->setEnabled(false);
}
