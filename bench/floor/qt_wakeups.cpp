// The toolkit's cost of waking alone: a minimal Qt Widgets window, with the program's toolkit
// settings, that wakes when the program does (each step 100 ms after the previous one ran, and
// once a second) on a timer file descriptor as the program's timers do, and draws nothing then.

#include "toolkit_settings.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <algorithm>
#include <ctime>
#include <sys/timerfd.h>

namespace {

constexpr long long stepNs = 100'000'000, secondNs = 1'000'000'000;

long long now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * secondNs + t.tv_nsec;
}

} // namespace

int main(int argc, char **argv) {
    useProgramToolkitSettings();
    QApplication app(argc, argv);

    QWidget window(nullptr, Qt::Tool);
    window.setWindowTitle(QStringLiteral("ZARN-ON-V2 (Qt wake-ups)"));
    window.resize(145, 91);

    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    long long nextStep = now() + stepNs, nextSecond = now() + secondNs;
    const auto arm = [&] {
        const long long at = std::min(nextStep, nextSecond);
        itimerspec when{};
        when.it_value = {time_t(at / secondNs), long(at % secondNs)};
        timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr);
    };
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        const long long t = now();
        if (t >= nextStep)
            nextStep = t + stepNs; // the next interval starts when this step ran
        if (t >= nextSecond)
            nextSecond += secondNs;
        arm();
    });
    arm();
    window.show();
    return app.exec();
}
