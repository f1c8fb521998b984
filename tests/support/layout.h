/* Where the main window's controls stand, in client twips (15 to a pixel at 96 dpi): the one
 * list the tests and the benchmarks' own programs look at. Plain C, for the Xlib floor too;
 * bench/run.py reads its rectangles as written here, "name = {left, top, width, height}". */
#ifndef ZARN_LAYOUT_H
#define ZARN_LAYOUT_H

enum { zarnTwipsPerPixel = 15, zarnLampCount = 7 };

struct ZarnTwips {
    int left, top, width, height;
};

static const struct ZarnTwips zarnTitleStrip = {120, 0, 1935, 255};
static const struct ZarnTwips zarnPanel = {120, 240, 1935, 375};
/* Lamp k (1 ... 7) stands at left 240 k; the row spans the first lamp's left to the last's
 * right. */
static const struct ZarnTwips zarnLamp1 = {240, 360, 255, 135};
static const int zarnLampPitch = 240;
static const struct ZarnTwips zarnLampRow = {240, 360, 1695, 135};
static const struct ZarnTwips zarnAutoBeatLabel = {120, 720, 855, 255};
static const struct ZarnTwips zarnAboutButton = {1200, 720, 855, 495};
static const struct ZarnTwips zarnCountdownBox = {120, 960, 975, 315};

#endif
