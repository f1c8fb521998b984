#pragma once

#include "platform/platform.h"
#include "product_facts.h"

#include <QString>

// A window's outer Left, Top, Width and Height in twips, frame included.
class PlacedWindow {
public:
    virtual ~PlacedWindow() = default;
    virtual float left() const = 0;
    virtual float top() const = 0;
    // Each returns false when the window cannot take the value.
    virtual bool setLeft(float twips) = 0;
    virtual bool setTop(float twips) = 0;
    virtual bool setWidth(float twips) = 0;
    virtual bool setHeight(float twips) = 0;
};

struct PlacementDefaults {
    int left, top, width, height;
};

// The per-user store of window placement: keys "<prefix>-Left" and so on, in the section named
// after the running executable, taken anew at every read and write. Numbers are in the default
// region's form, which is the system's unless a program sets another.
class PlacementStore {
public:
    static inline const QString application = QStringLiteral(ZARN_PROGRAM_NAME);

    PlacementStore(platform::SettingsStorage &storage, platform::ExecutableName &executable);

    // Left, Top, Width, Height in this order, each applied before the next is read.
    void restorePlacement(PlacedWindow &window, const QString &prefix,
                          const PlacementDefaults &defaults);
    // Left, then Top.
    void savePosition(const PlacedWindow &window, const QString &prefix);

private:
    QString section();

    platform::SettingsStorage &storage_;
    platform::ExecutableName &executable_;
};
