#pragma once

#include "platform/platform.h"
#include "settings/placement_store.h"
#include "ui/placement.h"

#include <QObject>
#include <QWidget>

// A sizable tool window with a close button and no minimise or maximise.
inline constexpr Qt::WindowFlags toolWindowFlags =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// What both windows are beyond their controls: named, captioned, the application icon, no
// taskbar button, and a placement kept in the store under the window's prefix. The window
// itself is made with toolWindowFlags.
class ToolWindow : public QObject {
public:
    ToolWindow(QWidget &window, platform::Platform &platform, const char *name,
               const QString &caption, QString prefix);
    ~ToolWindow() override;

    void restorePlacement(const PlacementDefaults &defaults);
    void savePosition();
    PlacedWindow &placement() { return placement_; }

protected:
    // Readies the native window for the manager before each show of our own.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &window_;
    platform::WindowSystem &windows_;
    QString prefix_;
    PlacementStore store_;
    WindowPlacement placement_;
};
