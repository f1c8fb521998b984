#include "settings/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Some regions' minus carries direction marks (U+200E, U+200F, U+061C) that the toolkit's own
// reader refuses; the sign without them reads back under every region.
QString bareNegativeSign(const QLocale &locale) {
    QString sign = locale.negativeSign();
    sign.remove(QChar(0x200E)).remove(QChar(0x200F)).remove(QChar(0x061C));
    return sign;
}

} // namespace

QString numberText(float value, const QLocale &locale) {
    if (value == 0)
        value = 0; // no "-0"
    // The shortest fixed form that reads back as the same float.
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text;
    for (const char *c = buffer; c != end; ++c) {
        if (*c == '-')
            text += bareNegativeSign(locale);
        else if (*c == '.')
            text += locale.decimalPoint();
        else
            text += QLatin1Char(*c);
    }
    return text;
}

std::optional<float> numberFromText(const QString &text, const QLocale &locale) {
    QLocale strict = locale;
    strict.setNumberOptions(QLocale::RejectGroupSeparator);
    // Files written before the marks were left out read as well.
    const QString readable = QString(text).replace(locale.negativeSign(), bareNegativeSign(locale));
    bool ok = false;
    const double value = strict.toDouble(readable, &ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return float(value);
}
