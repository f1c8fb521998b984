#include "scanner_window/zarn_on_main.h"

#include "app/twips.h"

#include <QCloseEvent>
#include <QShowEvent>

namespace {

template <typename Control> Control *place(Control *control, const char *name, QRect twips) {
    control->setObjectName(QLatin1String(name));
    control->setGeometry(twips);
    return control;
}

QLabel *label(QWidget *parent, const char *name, const QString &caption, QRect geometry) {
    auto *l = place(new QLabel(caption, parent), name, geometry);
    l->setFont(boldArial(8.25));
    return l;
}

void colourise(QWidget *control, QPalette::ColorRole back, QPalette::ColorRole text) {
    QPalette palette = control->palette();
    palette.setColor(back, colours::black.toQColor());
    palette.setColor(text, colours::green.toQColor());
    control->setPalette(palette);
    control->setAutoFillBackground(true);
}

std::unique_ptr<IntervalTimer> timer(platform::TimerFactory &timers, const QString &name,
                                     bool enabled = true) {
    return timers.createTimer(name, enabled);
}

template <typename T, std::size_t N>
std::array<T *, N> pointers(std::array<std::unique_ptr<T>, N> &a) {
    std::array<T *, N> result;
    for (std::size_t i = 0; i < N; ++i)
        result[i] = a[i].get();
    return result;
}

std::array<std::unique_ptr<IntervalTimer>, ScannerSequencer::stepCount>
stepTimers(platform::TimerFactory &timers) {
    std::array<std::unique_ptr<IntervalTimer>, ScannerSequencer::stepCount> result;
    for (int k = 1; k <= ScannerSequencer::stepCount; ++k)
        result[k - 1] = timer(timers, QStringLiteral("ZARN_RED_TIMER_%1").arg(k));
    return result;
}

std::array<ColourPatch *, ScannerSequencer::lampCount> lamps(QWidget *parent) {
    std::array<ColourPatch *, ScannerSequencer::lampCount> result;
    for (int k = 1; k <= ScannerSequencer::lampCount; ++k) {
        result[k - 1] =
            new ColourPatch(QStringLiteral("ZARN_LABEL_%1").arg(k), colours::red, parent);
        result[k - 1]->setGeometry(twipsRect(240 * k, 360, 255, 135));
    }
    return result;
}

} // namespace

ZARN_ON_MAIN::ZARN_ON_MAIN(platform::Platform &platform)
    : QWidget(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ZARN_BACKGROUND_LABEL(place(new ColourPatch(QString(), colours::black, this),
                                  "ZARN_BACKGROUND_LABEL", twipsRect(120, 240, 1935, 375))),
      VANTREL_TITLE(
          label(this, "VANTREL_TITLE", QStringLiteral("VANTREL"), twipsRect(120, 0, 1935, 255))),
      ZARN_LABEL(lamps(this)),
      HEARTBEAT_TIMER_LABEL(label(this, "HEARTBEAT_TIMER_LABEL", QStringLiteral("Auto-Beat"),
                                  twipsRect(120, 720, 855, 255))),
      ABOUT_BUTTON(place(new QPushButton(QStringLiteral("About"), this), "ABOUT_BUTTON",
                         twipsRect(1200, 720, 855, 495))),
      HEARTBEAT_COUNTDOWN_TEXTBOX(place(new QLineEdit(QStringLiteral("--:--:--"), this),
                                        "HEARTBEAT_COUNTDOWN_TEXTBOX",
                                        twipsRect(120, 960, 975, 315))),
      ZARN_RED_TIMER(stepTimers(platform.timers)),
      AlwaysOnTopTimer(timer(platform.timers, QStringLiteral("AlwaysOnTopTimer"))),
      HEARTBEAT_TIMER(timer(platform.timers, QStringLiteral("HEARTBEAT_TIMER"))),
      NUMLOCK_TIMER_1(timer(platform.timers, QStringLiteral("NUMLOCK_TIMER_1"), false)),
      NUMLOCK_TIMER_2(timer(platform.timers, QStringLiteral("NUMLOCK_TIMER_2"), false)),
      platform_(platform), store_(platform.settings, platform.executable),
      placement_(*this, [this] { return platform_.windows.frameExtents(*this); }),
      sequencer_(ZARN_LABEL, pointers(ZARN_RED_TIMER)),
      keeper_(*AlwaysOnTopTimer, platform.module1,
              [this] { return platform_.windows.handle(*this); }),
      heartbeat_(*HEARTBEAT_TIMER, *HEARTBEAT_COUNTDOWN_TEXTBOX, *ZARN_BACKGROUND_LABEL,
                 *NUMLOCK_TIMER_1),
      doubleTap_(*NUMLOCK_TIMER_1, *NUMLOCK_TIMER_2, *ZARN_BACKGROUND_LABEL, platform.shell) {
    setObjectName(QStringLiteral("ZARN_ON_MAIN"));
    setWindowTitle(caption);
    setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    // The toolkit clears this on tool windows; closing the main window ends the program.
    setAttribute(Qt::WA_QuitOnClose);

    VANTREL_TITLE->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    VANTREL_TITLE->setLineWidth(1);
    VANTREL_TITLE->setAlignment(Qt::AlignCenter);
    colourise(VANTREL_TITLE, QPalette::Window, QPalette::WindowText);
    HEARTBEAT_TIMER_LABEL->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    HEARTBEAT_COUNTDOWN_TEXTBOX->setFont(boldArial(9.75));
    HEARTBEAT_COUNTDOWN_TEXTBOX->setAlignment(Qt::AlignCenter);
    HEARTBEAT_COUNTDOWN_TEXTBOX->setReadOnly(true);
    colourise(HEARTBEAT_COUNTDOWN_TEXTBOX, QPalette::Base, QPalette::Text);
    ABOUT_BUTTON->setFocus();

    for (int k = 1; k <= ScannerSequencer::stepCount; ++k)
        ZARN_RED_TIMER[k - 1]->onTimer([this, k] { sequencer_.step(k); });
    AlwaysOnTopTimer->onTimer([this] { keeper_.tick(); });
    HEARTBEAT_TIMER->onTimer([this] { heartbeat_.tick(); });
    NUMLOCK_TIMER_1->onTimer([this] { doubleTap_.firstTap(); });
    NUMLOCK_TIMER_2->onTimer([this] { doubleTap_.secondTap(); });
}

ZARN_ON_MAIN::~ZARN_ON_MAIN() = default;

void ZARN_ON_MAIN::load() {
    store_.restorePlacement(placement_, QStringLiteral("MAIN"), defaults);
    keeper_.setUp();
    sequencer_.setUpTimers();
    doubleTap_.setUp();
    heartbeat_.setUp();
    sequencer_.darkenLamps();
}

void ZARN_ON_MAIN::unload() {
    doubleTap_.finishPending();
    store_.savePosition(placement_, QStringLiteral("MAIN"));
}

std::vector<IntervalTimer *> ZARN_ON_MAIN::timers() const {
    std::vector<IntervalTimer *> all;
    for (const auto &t : ZARN_RED_TIMER)
        all.push_back(t.get());
    for (const auto *t : {&AlwaysOnTopTimer, &HEARTBEAT_TIMER, &NUMLOCK_TIMER_1, &NUMLOCK_TIMER_2})
        all.push_back(t->get());
    return all;
}

void ZARN_ON_MAIN::showEvent(QShowEvent *event) {
    if (!event->spontaneous())
        platform_.windows.prepareToolWindow(*this);
}

void ZARN_ON_MAIN::closeEvent(QCloseEvent *event) {
    unload();
    // The window's timers go with it.
    for (IntervalTimer *t : timers())
        t->setEnabled(false);
    event->accept();
}
