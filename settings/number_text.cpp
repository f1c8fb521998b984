#include "settings/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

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
            text += locale.negativeSign();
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
    bool ok = false;
    const double value = strict.toDouble(text, &ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return float(value);
}
