#include "platform/qt/ini_text.h"

#include <cstring>

namespace platform::ini {
namespace {

// Control characters the form writes as a letter after a backslash, and their letters.
constexpr char controls[] = "\a\b\f\n\r\t\v";
constexpr char letters[] = "abfnrtv";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

int digitValue(char c, int base) {
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : base;
    return d < base ? d : -1;
}

// Where a key stands in [General]. Lines before the first section header belong to it, and
// a later line of the same key wins, as the toolkit reads the form.
struct Place {
    qsizetype line = -1, value = -1, end = -1; // the key's line; end before any '\r'
    qsizetype generalEnd = -1;                 // after the last header or key line of [General]
};

// A UTF-8 byte-order mark before the first line: not part of its key, and kept.
qsizetype textStart(QByteArrayView contents) {
    return contents.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

Place find(QByteArrayView contents, QByteArrayView key) {
    Place place;
    bool general = true;
    for (qsizetype begin = textStart(contents); begin < contents.size();) {
        qsizetype end = contents.indexOf('\n', begin);
        if (end < 0)
            end = contents.size();
        const QByteArrayView line = contents.sliced(begin, end - begin);
        const QByteArrayView trimmed = line.trimmed();
        const qsizetype equals = line.indexOf('=');
        if (trimmed.startsWith('[')) {
            const qsizetype close = trimmed.indexOf(']');
            general =
                close > 0 &&
                trimmed.sliced(1, close - 1).trimmed().compare("general", Qt::CaseInsensitive) == 0;
            if (general)
                place.generalEnd = end;
        } else if (general && equals >= 0 && !trimmed.startsWith(';')) {
            place.generalEnd = end;
            if (line.first(equals).trimmed() == key)
                place = {begin, begin + equals + 1, line.endsWith('\r') ? end - 1 : end, end};
        }
        begin = end + 1;
    }
    return place;
}

// Appends the escape that starts at raw[i], just after a backslash; returns where it ends.
qsizetype unescape(QByteArrayView raw, qsizetype i, QByteArray &out) {
    const char c = raw[i];
    if (const char *letter = std::strchr(letters, c); letter && c) {
        out += controls[letter - letters];
        return i + 1;
    }
    if (c == '"' || c == '\'' || c == '\\' || c == '?') {
        out += c;
        return i + 1;
    }
    // A UTF-16 unit in hexadecimal after 'x' or in octal, as many digits as follow.
    const int base = c == 'x' ? 16 : 8;
    qsizetype j = base == 16 ? i + 1 : i;
    char16_t unit = 0;
    for (int d; j < raw.size() && (d = digitValue(raw[j], base)) >= 0; ++j)
        unit = char16_t(unit * base + d);
    if (j == (base == 16 ? i + 1 : i)) {
        // Not an escape the form knows: the text as it stands.
        out += '\\';
        out += c;
        return i + 1;
    }
    out += QString(QChar(unit)).toUtf8();
    return j;
}

QString unescaped(QByteArrayView raw) {
    QByteArray out;
    qsizetype solid = 0; // out's length without trailing spaces outside quotes
    bool quoted = false;
    qsizetype i = 0;
    while (i < raw.size() && isSpace(raw[i]))
        ++i;
    while (i < raw.size()) {
        const char c = raw[i++];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            break; // a comment
        } else if (c == '\\' && i < raw.size()) {
            i = unescape(raw, i, out);
        } else {
            out += c;
            if (!quoted && isSpace(c))
                continue;
        }
        solid = out.size();
    }
    return QString::fromUtf8(out.first(solid));
}

QByteArray escaped(const QString &text) {
    const bool quoted = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char(';')) ||
                        text.contains(QLatin1Char('=')) ||
                        (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    QString out;
    bool afterHex = false; // a hex digit right after a hexadecimal escape must be one too
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char *control = u && u < 0x20 ? std::strchr(controls, char(u)) : nullptr;
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            out.append(QLatin1Char('\\')).append(c);
        } else if (control) {
            out.append(QLatin1Char('\\')).append(QLatin1Char(letters[control - controls]));
        } else if (u < 0x20 || (afterHex && u < 0x80 && digitValue(char(u), 16) >= 0)) {
            out += QLatin1String("\\x") + QString::number(u, 16);
            afterHex = true;
            continue;
        } else {
            out += c;
        }
        afterHex = false;
    }
    const QByteArray bytes = out.toUtf8();
    return quoted ? '"' + bytes + '"' : bytes;
}

} // namespace

std::optional<QString> value(QByteArrayView contents, QByteArrayView key) {
    const Place place = find(contents, key);
    if (place.line < 0)
        return std::nullopt;
    return unescaped(contents.sliced(place.value, place.end - place.value));
}

QByteArray withValue(QByteArray contents, QByteArrayView key, const QString &text) {
    const QByteArray line = key.toByteArray() + '=' + escaped(text);
    const Place place = find(contents, key);
    if (place.line >= 0)
        return contents.replace(place.line, place.end - place.line, line);
    if (place.generalEnd >= 0) {
        const bool last = place.generalEnd == contents.size();
        return contents.insert(place.generalEnd, '\n' + line + (last ? "\n" : ""));
    }
    const qsizetype start = textStart(contents);
    return contents.insert(start,
                           "[General]\n" + line + '\n' + (contents.size() == start ? "" : "\n"));
}

} // namespace platform::ini
