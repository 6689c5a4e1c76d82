#pragma once

#include <QByteArray>

// `text` (ASCII) as UTF-16 or UTF-32 stores it: `unit` bytes a character,
// the letter's byte at `letter` (0 little-endian, unit - 1 big-endian), after
// `mark` (a byte-order mark, or nothing).
inline QByteArray widened(const QByteArray& text, int unit, int letter, const QByteArray& mark = {})
{
    QByteArray out = mark;
    for (const char c : text) {
        QByteArray code(unit, '\0');
        code[letter] = c;
        out += code;
    }
    return out;
}
