/*
 * Builds the main window and ties its timers to the objects that do the work: the lamp sweep, the
 * topmost keeper, the countdown and the Num Lock double tap. The constructor creates controls and
 * timers and connects the handlers; load then restores the placement and sets the timers up, so it
 * has to follow construction. Closing finishes what the double tap has pending, saves the position
 * and disables the timers.
 */
#include "scanner_window/zarn_on_main.h"

#include "about_window/zarn_on_about.h"
#include "ui/cached_panel_style.h"
#include "ui/controls.h"

#include <QCloseEvent>
#include <QShowEvent>

namespace {

QLabel *autoBeatLabel(QWidget *parent) {
    auto *l = place(new QLabel(QStringLiteral("Auto-Beat"), parent), "HEARTBEAT_TIMER_LABEL",
                    twipsRect(120, 720, 855, 255));
    l->setFont(boldArial(8.25));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

std::unique_ptr<IntervalTimer> timer(platform::TimerFactory &timers, const QString &name,
                                     bool enabled = true) {
    return timers.createTimer(name, enabled);
}

// The results are borrowed: the unique_ptr array keeps ownership. The sequencer holds such
// pointers, and ZARN_RED_TIMER is declared before it, so the timers are destroyed after it.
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
        // Lamps are 255 twips wide but start 240 apart, so neighbours overlap by 15: lamp 1 spans
        // 240 to 495 and lamp 2 starts at 480. Lamp 7 ends at 1935, inside the panel's right edge
        // at 2055.
        result[k - 1]->setGeometry(twipsRect(240 * k, 360, 255, 135));
    }
    return result;
}

} // namespace

// Members are initialised in the order of their declaration, and the arguments rely on it:
// controls and timers have to exist before the sequencer, keeper, countdown and double tap that
// take references to them. Moving a declaration in the header can break this.
ZARN_ON_MAIN::ZARN_ON_MAIN(platform::Platform &platform)
    : QWidget(nullptr, toolWindowFlags),
      ZARN_BACKGROUND_LABEL(place(new ColourPatch(QString(), colours::black, this),
                                  "ZARN_BACKGROUND_LABEL", twipsRect(120, 240, 1935, 375))),
      VANTREL_TITLE(captionLabel(this, "VANTREL_TITLE", QStringLiteral("VANTREL"),
                                 twipsRect(120, 0, 1935, 255), 8.25)),
      ZARN_LABEL(lamps(this)), HEARTBEAT_TIMER_LABEL(autoBeatLabel(this)),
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
      platform_(platform), frame_(*this, platform, "ZARN_ON_MAIN", caption, QStringLiteral("MAIN")),
      sequencer_(ZARN_LABEL, pointers(ZARN_RED_TIMER)),
      keeper_(*AlwaysOnTopTimer, platform.module1,
              [this] { return platform_.module1.hWnd(*this); }),
      heartbeat_(*HEARTBEAT_TIMER, *HEARTBEAT_COUNTDOWN_TEXTBOX, *ZARN_BACKGROUND_LABEL,
                 *NUMLOCK_TIMER_1),
      doubleTap_(*NUMLOCK_TIMER_1, *NUMLOCK_TIMER_2, *ZARN_BACKGROUND_LABEL, platform.shell) {
    // The toolkit clears this on tool windows; closing the main window ends the program.
    setAttribute(Qt::WA_QuitOnClose);
    ZARN_BACKGROUND_LABEL->carry(ZARN_LABEL, &platform.windows);

    HEARTBEAT_COUNTDOWN_TEXTBOX->setStyle(new CachedPanelStyle(this));
    HEARTBEAT_COUNTDOWN_TEXTBOX->setFont(boldArial(9.75));
    HEARTBEAT_COUNTDOWN_TEXTBOX->setAlignment(Qt::AlignCenter);
    HEARTBEAT_COUNTDOWN_TEXTBOX->setReadOnly(true);
    greenOnBlack(HEARTBEAT_COUNTDOWN_TEXTBOX, QPalette::Base, QPalette::Text);
    // The window is not shown yet, so this only marks the button as the one to get the keyboard;
    // showEvent asks for the activation that makes it take effect.
    ABOUT_BUTTON->setFocus();
    // What a screen reader says of the controls whose texts do not name them.
    HEARTBEAT_TIMER_LABEL->setBuddy(HEARTBEAT_COUNTDOWN_TEXTBOX);
    HEARTBEAT_COUNTDOWN_TEXTBOX->setAccessibleName(HEARTBEAT_TIMER_LABEL->text());
    ZARN_BACKGROUND_LABEL->setAccessibleName(QStringLiteral("Lamp sweep"));
    ZARN_BACKGROUND_LABEL->setAccessibleDescription(
        QStringLiteral("A red light sweeps along seven lamps, one step every 100 ms. The panel "
                       "turns cyan when the Auto-Beat countdown restarts, green at the first of "
                       "its two Num Lock taps and black again at the second."));
    // Where the desktop keeps the program from its work, the panel says so.
    ZARN_BACKGROUND_LABEL->setToolTip(platform.limitation.text());
    // The text set above is a snapshot; the signal brings later changes. With the panel as
    // receiver, the connection ends when the panel is destroyed.
    connect(&platform.limitation, &platform::Limitation::changed, ZARN_BACKGROUND_LABEL,
            &QWidget::setToolTip);

    // k is captured by value, as the loop variable is gone by the time a timer fires. Capturing
    // this is sound because the window owns the timers.
    for (int k = 1; k <= ScannerSequencer::stepCount; ++k)
        ZARN_RED_TIMER[k - 1]->onTimer([this, k] { sequencer_.step(k); });
    AlwaysOnTopTimer->onTimer([this] { keeper_.tick(); });
    HEARTBEAT_TIMER->onTimer([this] { heartbeat_.tick(); });
    NUMLOCK_TIMER_1->onTimer([this] { doubleTap_.firstTap(); });
    NUMLOCK_TIMER_2->onTimer([this] { doubleTap_.secondTap(); });
    // Waits in the modal About window until it has closed.
    connect(ABOUT_BUTTON, &QPushButton::clicked, this,
            [this] { ZARN_ON_ABOUT::open(platform_, *this); });
}

// Destruction does not call unload; only closeEvent does.
ZARN_ON_MAIN::~ZARN_ON_MAIN() = default;

// The placement comes first because an unusable stored value throws, and the load then ends before
// a timer has been set up.
void ZARN_ON_MAIN::load() {
    frame_.restorePlacement(defaults);
    keeper_.setUp();
    sequencer_.setUpTimers();
    doubleTap_.setUp();
    heartbeat_.setUp();
    // The lamps are created red, so without this the whole row would stay lit until the steps had
    // passed over it.
    sequencer_.darkenLamps();
}

// closeEvent disables the timers next, NUMLOCK_TIMER_2 among them, so a second tap still
// outstanding could no longer come from its timer and has to be dealt with here.
void ZARN_ON_MAIN::unload() {
    doubleTap_.finishPending();
    frame_.savePosition();
}

// A timer added to the window has to be added here too, or closeEvent leaves it enabled.
std::vector<IntervalTimer *> ZARN_ON_MAIN::timers() const {
    std::vector<IntervalTimer *> all;
    for (const auto &t : ZARN_RED_TIMER)
        all.push_back(t.get());
    // The list holds addresses because a unique_ptr cannot be copied into it.
    for (const auto *t : {&AlwaysOnTopTimer, &HEARTBEAT_TIMER, &NUMLOCK_TIMER_1, &NUMLOCK_TIMER_2})
        all.push_back(t->get());
    return all;
}

void ZARN_ON_MAIN::showEvent(QShowEvent *event) {
    // Spontaneous show events come from the window system, as on a restore, and are no reason to
    // take the keyboard from another program.
    if (event->spontaneous())
        return;
    // Managers give no focus to a new tool window of their own accord; the program starts
    // with the keyboard on its About button.
    activateWindow();
}

void ZARN_ON_MAIN::closeEvent(QCloseEvent *event) {
    unload();
    // The window's timers go with it.
    for (IntervalTimer *t : timers())
        t->setEnabled(false);
    event->accept();
}

// setWindowState brings about another WindowStateChange, but by then the minimised bit is clear,
// so the undoing does not repeat. The other state bits, such as maximised, are kept.
void ZARN_ON_MAIN::changeEvent(QEvent *event) {
    // Without a taskbar button a minimised window could only be found again through the window
    // manager's menus, and the window has no minimise button of its own: a minimise is undone.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    QWidget::changeEvent(event);
}
