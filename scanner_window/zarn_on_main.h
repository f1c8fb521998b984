#pragma once

#include "heartbeat/heartbeat_countdown.h"
#include "heartbeat/numlock_double_tap.h"
#include "platform/platform.h"
#include "scanner_window/scanner_sequencer.h"
#include "scanner_window/topmost_keeper.h"
#include "ui/colour_patch.h"
#include "ui/tool_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <memory>

// The main window: title strip, the panel with its seven lamps, the "Auto-Beat" countdown and
// the About button. Loading it starts everything; closing it ends the program.
class ZARN_ON_MAIN : public QWidget {
public:
    static inline const QString caption = QStringLiteral("             ZARN-ON-V2");
    static constexpr PlacementDefaults defaults{1000, 1000, 2295, 1725};

    explicit ZARN_ON_MAIN(platform::Platform &platform);
    ~ZARN_ON_MAIN() override;

    void load();

    // Controls, in stacking order from the bottom; the button comes before the box, as it
    // does in the tab order.
    ColourPatch *ZARN_BACKGROUND_LABEL;
    QLabel *VANTREL_TITLE;
    std::array<ColourPatch *, ScannerSequencer::lampCount> ZARN_LABEL;
    QLabel *HEARTBEAT_TIMER_LABEL;
    QPushButton *ABOUT_BUTTON;
    QLineEdit *HEARTBEAT_COUNTDOWN_TEXTBOX;

    std::array<std::unique_ptr<IntervalTimer>, ScannerSequencer::stepCount> ZARN_RED_TIMER;
    std::unique_ptr<IntervalTimer> AlwaysOnTopTimer;
    std::unique_ptr<IntervalTimer> HEARTBEAT_TIMER;
    std::unique_ptr<IntervalTimer> NUMLOCK_TIMER_1;
    std::unique_ptr<IntervalTimer> NUMLOCK_TIMER_2;

    PlacedWindow &placement() { return frame_.placement(); }
    HeartbeatCountdown &heartbeat() { return heartbeat_; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void unload();
    std::vector<IntervalTimer *> timers() const;

    platform::Platform &platform_;
    ToolWindow frame_;
    ScannerSequencer sequencer_;
    TopmostKeeper keeper_;
    HeartbeatCountdown heartbeat_;
    NumLockDoubleTap doubleTap_;
};
