#pragma once

#include <QMargins>
#include <QWidget>
#include <functional>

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

// Outer placement of a top-level widget. The client size is the outer size less the frame the
// window manager gives; a measure set and not since moved reads back exactly as it was set.
class WindowPlacement : public PlacedWindow {
public:
    WindowPlacement(QWidget &window, std::function<QMargins()> frame);

    float left() const override;
    float top() const override;
    bool setLeft(float twips) override;
    bool setTop(float twips) override;
    bool setWidth(float twips) override;
    bool setHeight(float twips) override;

private:
    bool set(float &measure, float twips, bool fits);
    void apply();

    QWidget &window_;
    std::function<QMargins()> frame_;
    float left_, top_, width_, height_;
};
