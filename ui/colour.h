#pragma once

#include <QColor>
#include <cstdint>

// A colour as the windows store it: 0x00BBGGRR, red in the lowest byte.
struct Colour {
    std::uint32_t bgr = 0;

    friend constexpr bool operator==(Colour, Colour) = default;
    QColor toQColor() const { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
};

namespace colours {
inline constexpr Colour black{0x00000000};
inline constexpr Colour red{0x000000FF};
inline constexpr Colour green{0x0000FF00};
inline constexpr Colour cyan{0x00FFFF00};
} // namespace colours
