#pragma once

#include <string>
#include <string_view>

// A file name as a one-line message can show it. Names are bytes: any byte
// but "/" and NUL may stand in one, a newline included. Valid UTF-8 text is
// kept as it is; control characters and bytes that are not UTF-8 become
// escapes ("\n", "\t", "\xff"), so a name can neither split the message nor
// put invalid text on a terminal, and characters that print nothing yet
// reorder or hide text (a right-to-left override, a zero-width space) become
// "\u202e", "\u200b", so the name reads as it is stored. A backslash is
// doubled, so that every escape reads one way.
std::string printableName(std::string_view name);

// The length of the valid UTF-8 sequence of one character that starts at
// `at`, or 0 when the bytes there are not one (overlong forms, surrogates and
// code points above U+10FFFF are not valid).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);
