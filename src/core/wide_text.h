#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The texts Dotwright reads (picture data files, sprite code) are ASCII, or
// UTF-8 for their comments. Some editors save text as UTF-16 or UTF-32
// instead, which puts zero bytes between the letters: read byte by byte such
// a file is nonsense (or worse, half of it reads), so it is named for what it
// is rather than blamed for its first line.

// How many bytes from the start of a text wideTextFailure looks at.
inline constexpr std::size_t wideTextSniffBytes = 64;

// For a text that starts as UTF-16 or UTF-32 does, the reason to refuse it:
// "UTF-16 text (little-endian); save it as UTF-8 or ASCII". Known by its
// byte-order mark, or without one by the zero bytes that ASCII letters have
// in that encoding throughout `start` (at least two characters of it). Nothing
// for any other text.
std::optional<std::string> wideTextFailure(std::string_view start);
