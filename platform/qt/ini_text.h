#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The toolkit's INI file form, read and written as text: values are taken as they stand
// (quotes and backslash escapes undone, nothing else interpreted: no lists, no typed values).
// Keys are plain words, as the program's own are.
namespace platform::ini {

// The text of key in the [General] section of contents; nullopt when the key is not there.
std::optional<QString> value(QByteArrayView contents, QByteArrayView key);

// contents with key set to text: the key's line replaced, or added to [General]; every other
// line as it was.
QByteArray withValue(QByteArray contents, QByteArrayView key, const QString &text);

} // namespace platform::ini
