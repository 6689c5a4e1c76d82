#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

class QUrl;

// File names are bytes; the windows hold them as text. A byte that is not
// part of valid UTF-8 has no character of its own, so it is held as one of
// the lone surrogates U+DC80 to U+DCFF (byte 0x80 to 0xFF), which no valid
// UTF-8 gives: a name goes from the system into a window and back byte for
// byte, as the command-line tool uses it. Every name a window gets (from
// the command line, a drop, the file dialog) is held this way.

QString nameFromSystem(std::string_view bytes);

// The bytes of a name that a window holds, for the readers and writers of
// picture_io.
std::string systemFileName(const QString& name);

// The local file that `url` names (a drop), with the bytes of its name kept;
// nothing for a URL of another kind.
std::optional<QString> localFileOf(const QUrl& url);

// The absolute form of `name`, against the process's working folder, with
// "." and ".." taken out as QDir::cleanPath does.
QString absoluteFileName(const QString& name);

// Whether `name` names a file (of any kind, a link that leads nowhere included).
bool fileExists(const QString& name);

// A name as the toolkit's own file dialog gives it, which decodes each byte
// that is not UTF-8 into U+FFFD and so names no file: where such a name does
// not exist, each of its parts is looked up in its folder among the files
// whose names decode the same way, and taken where exactly one does. Any
// other name comes back as it is.
QString recoverToolkitName(const QString& name);

// A name, or a message that holds names, as a message shows it: on one
// line and as it is stored (see printableName), "pic\xff.png",
// "evil\u202egnp.exe".
QString printableText(const QString& text);
