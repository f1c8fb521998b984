/*
 * Gathers limitation texts from kept texts, followed desktops and parts: a new text goes to tell_
 * first, then show() rebuilds the whole list, one text a line.
 */
#include "platform/shared/limitations.h"

namespace platform {

void Limitations::keep(const QString &text) {
    tell_(text);
    kept_ << text;
    show();
}

void Limitations::follow(Desktop &desktop) {
    if (!desktop.limitation().isEmpty())
        tell_(desktop.limitation());
    desktops_.push_back(&desktop);
    desktop.onLimitation([this](const QString &said) {
        if (!said.isEmpty())
            tell_(said);
        show();
    });
    show();
}

std::function<void(const QString &)> Limitations::part() {
    parts_.emplace_back();
    // Captures an index, not a reference: a later part() can grow parts_ and move its strings.
    return [this, part = parts_.size() - 1](const QString &said) {
        if (said == parts_[part])
            return;
        parts_[part] = said;
        if (!said.isEmpty())
            tell_(said);
        show();
    };
}

void Limitations::show() {
    QStringList now = kept_;
    for (const Desktop *desktop : desktops_)
        if (!desktop->limitation().isEmpty())
            now << desktop->limitation();
    for (const QString &said : parts_)
        if (!said.isEmpty())
            now << said;
    const QString text = now.join(QLatin1Char('\n'));
    // Assigned only when different, so a change that leaves the joined text alone does not touch
    // shown_.
    if (text != shown_.text())
        shown_ = text;
}

} // namespace platform
