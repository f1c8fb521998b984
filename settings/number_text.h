#pragma once

#include <QLocale>
#include <QString>
#include <optional>

// The stored form of a measure: plain decimal digits in the regional format, no grouping, the
// regional separator only when there is a fraction, never an exponent; the regional minus
// without direction marks.
QString numberText(float value, const QLocale &locale);

// The measure a stored text gives, or nothing when it is no number a float can hold.
std::optional<float> numberFromText(const QString &text, const QLocale &locale);
