/*
 * Moves a window's placement between the settings storage and a PlacedWindow, driven by two tables
 * that pair a key's suffix with pointers to members. Restoring covers four measures and throws at
 * the first unusable one, with the earlier ones already applied. Saving covers Left and Top alone,
 * so Width and Height are read here but not written.
 */
#include "settings/placement_store.h"

#include "settings/number_text.h"

#include "platform/error.h"

#include <QFileInfo>
#include <QLocale>

namespace {

struct Measure {
    const char *name;
    int PlacementDefaults::*defaultValue;
    bool (PlacedWindow::*set)(float);
};

constexpr Measure restored[] = {
    {"Left", &PlacementDefaults::left, &PlacedWindow::setLeft},
    {"Top", &PlacementDefaults::top, &PlacedWindow::setTop},
    {"Width", &PlacementDefaults::width, &PlacedWindow::setWidth},
    {"Height", &PlacementDefaults::height, &PlacedWindow::setHeight},
};

struct Position {
    const char *name;
    float (PlacedWindow::*get)() const;
};

constexpr Position saved[] = {
    {"Left", &PlacedWindow::left},
    {"Top", &PlacedWindow::top},
};

// A stored text as a message names it: whole when short, else a prefix a reader can take in
// and its length, so a huge value neither stalls the message nor outgrows the screen.
QString quoted(const QString &text) {
    constexpr qsizetype shown = 64;
    if (text.size() <= shown)
        return QLatin1Char('"') + text + QLatin1Char('"');
    QString prefix = text.left(shown);
    // A cut at 64 UTF-16 units can split a surrogate pair; the stranded first half is dropped,
    // leaving 63.
    if (prefix.back().isHighSurrogate())
        prefix.chop(1);
    return QStringLiteral("\"%1\u2026\" (%2 characters)").arg(prefix).arg(text.size());
}

QString keyOf(const QString &prefix, const char *measure) {
    return prefix + QLatin1Char('-') + QLatin1String(measure);
}

} // namespace

PlacementStore::PlacementStore(platform::SettingsStorage &storage,
                               platform::ExecutableName &executable)
    : storage_(storage), executable_(executable) {}

QString PlacementStore::section() {
    // Only the last suffix goes: "scan.v2.exe" gives "scan.v2". Renaming the executable therefore
    // selects another section.
    return QFileInfo(executable_.fileName()).completeBaseName();
}

void PlacementStore::restorePlacement(PlacedWindow &window, const QString &prefix,
                                      const PlacementDefaults &defaults) {
    for (const Measure &m : restored) {
        const QString key = keyOf(prefix, m.name);
        const QString sec = section();
        // The default is handed to the read, so whatever comes back goes through the same parsing
        // and setter.
        const QString text = storage_.read(application, sec, key, defaults.*m.defaultValue);
        const auto value = numberFromText(text, QLocale());
        // The setter runs inside this expression, and only after a successful parse: "abc" stops
        // at the first case, while "1500" is applied to the window here.
        const char *fault = !value                     ? "is not a number a window can take"
                            : !(window.*m.set)(*value) ? "is outside what the window can take"
                                                       : nullptr;
        if (fault)
            throw platform::Error(
                QStringLiteral("The setting \"%1\" holds %2, which %3.\n\n%4\n\n"
                               "Correct or remove that value, then start the program again.")
                    .arg(key, quoted(text), QString::fromLatin1(fault),
                         storage_.where(application, sec, key)));
    }
}

// The texts follow the default locale, the same one restorePlacement parses with, so the two have
// to change together: 1500.5 is stored as "1500,5" where the decimal separator is a comma.
void PlacementStore::savePosition(const PlacedWindow &window, const QString &prefix) {
    for (const Position &p : saved)
        storage_.write(application, section(), keyOf(prefix, p.name),
                       numberText((window.*p.get)(), QLocale()));
}
