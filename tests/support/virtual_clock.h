#pragma once

#include "platform/platform.h"

#include <QStringList>
#include <vector>

// What the fakes saw, in order: timer writes ("ZARN_RED_TIMER_1.Enabled=true"), settings
// reads and writes, and whatever a test adds.
struct Journal {
    QStringList entries;
    void add(const QString &entry) { entries << entry; }
};

// Virtual time for the window's timers: advance() fires due timers in time order, one at a
// time, so minutes of behaviour run in milliseconds.
class VirtualClock : public platform::TimerFactory {
public:
    explicit VirtualClock(Journal *journal = nullptr) : journal_(journal) {}

    std::unique_ptr<IntervalTimer> createTimer(const QString &name, bool enabled) override;

    qint64 now() const { return now_; }
    // Fires every timer that falls due within the next ms milliseconds.
    void advance(qint64 ms);
    // The message loop is busy for ms milliseconds: time passes and nothing fires.
    void stall(qint64 ms) { now_ += ms; }

    struct Firing {
        QString timer;
        qint64 at;
    };
    const std::vector<Firing> &firings() const { return firings_; }
    void clearFirings() { firings_.clear(); }

private:
    friend class VirtualTimer;
    Journal *journal_;
    qint64 now_ = 0;
    quint64 sequence_ = 0;
    std::vector<class VirtualTimer *> timers_;
    std::vector<Firing> firings_;
};
