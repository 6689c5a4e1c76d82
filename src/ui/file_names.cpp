/*
 * Maps file names between the system's bytes and the toolkit's strings so that any byte sequence
 * survives the round trip. Valid UTF-8 decodes normally, and each byte that starts no valid
 * sequence becomes the single unit U+DC00 plus that byte, which systemFileName turns back into
 * that byte. localFileOf and absoluteFileName build names through this scheme, fileExists tests
 * the exact bytes, and recoverToolkitName searches folder by folder for the real entry behind a
 * name that the toolkit decoded with replacement characters.
 */
#include "ui/file_names.h"

#include "core/printable_name.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUrl>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr char16_t firstEscape = 0xDC80; // byte 0x80
constexpr char16_t lastEscape = 0xDCFF;  // byte 0xFF

// The entries of `folder` whose names the toolkit decodes to `decoded`.
std::vector<std::string> entriesDecodedAs(const QString& folder, const QString& decoded)
{
    std::vector<std::string> found;
    // closedir runs on every return path.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(systemFileName(folder).c_str()),
                                                      ::closedir);
    if (!listing)
        return found;
    // Every matching entry is kept, so that the caller can tell a single match from an ambiguous
    // one.
    while (const dirent* entry = ::readdir(listing.get())) {
        if (QFile::decodeName(entry->d_name) == decoded)
            found.emplace_back(entry->d_name);
    }
    return found;
}

} // namespace

QString nameFromSystem(std::string_view bytes)
{
    QString name;
    name.reserve(qsizetype(bytes.size()));
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Extends valid over the longest run of complete UTF-8 sequences that starts at `at`.
        std::size_t valid = at;
        while (valid < bytes.size()) {
            const std::size_t length = utf8SequenceLength(bytes, valid);
            if (length == 0)
                break;
            valid += length;
        }
        name += QString::fromUtf8(bytes.data() + at, qsizetype(valid - at));
        if (valid < bytes.size()) {
            // The byte that stopped the run becomes one escape unit, so a lone byte 0xE9 becomes
            // U+DCE9, and scanning resumes after it.
            name += QChar(char16_t(0xDC00 + static_cast<unsigned char>(bytes[valid])));
            ++valid;
        }
        at = valid;
    }
    return name;
}

std::string systemFileName(const QString& name)
{
    std::string bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        // The low half of a valid pair is a character, not an escape.
        if (unit < firstEscape || unit > lastEscape || (i > 0 && name.at(i - 1).isHighSurrogate()))
            continue;
        // The text since the previous escape is encoded as UTF-8 in one piece, then the escape's
        // raw byte follows: U+DCE9 gives byte 0xE9.
        bytes += QStringView(name).mid(start, i - start).toUtf8().toStdString();
        bytes += char(unit - 0xDC00);
        start = i + 1;
    }
    bytes += QStringView(name).mid(start).toUtf8().toStdString();
    return bytes;
}

std::optional<QString> localFileOf(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    // toLocalFile() would decode the escaped bytes of a name that is not
    // UTF-8 into U+FFFD; the escaped form keeps them.
    if (!url.host().isEmpty())
        return url.toLocalFile();
    // Percent-decoding the fully encoded path gives its raw bytes, and nameFromSystem escapes the
    // ones that are not UTF-8.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return nameFromSystem(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QString absoluteFileName(const QString& name)
{
    if (name.startsWith(u'/'))
        return QDir::cleanPath(name);
    // With a null buffer getcwd returns storage it allocated, released here by std::free; if it
    // fails, the toolkit's idea of the current folder is used instead.
    const std::unique_ptr<char, void (*)(void*)> here(::getcwd(nullptr, 0), std::free);
    const QString folder = here ? nameFromSystem(here.get()) : QDir::currentPath();
    return QDir::cleanPath(folder + u'/' + name);
}

bool fileExists(const QString& name)
{
    struct stat status
    {
    };
    // lstat, so that a symbolic link whose target is gone still counts as existing.
    return ::lstat(systemFileName(name).c_str(), &status) == 0;
}

QString recoverToolkitName(const QString& name)
{
    // A name with no replacement character, or one that already names a file, comes back as given.
    if (!name.contains(QChar::ReplacementCharacter) || fileExists(name))
        return name;
    const QStringList parts = name.split(u'/');
    QString recovered;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts.at(i);
        // A relative name's first part is looked for in "."; an absolute name splits to an empty
        // first part, so that "/a/b" looks for "a" in "/" and then for "b" in "/a".
        const QString folder = i == 0                ? QStringLiteral(".")
                               : recovered.isEmpty() ? QStringLiteral("/")
                                                     : recovered;
        const auto joined = [&](const QString& last) {
            return i == 0 ? last : recovered + u'/' + last;
        };
        // Only parts that contain a replacement character and name nothing as written are searched
        // for.
        if (part.contains(QChar::ReplacementCharacter) && !fileExists(joined(part))) {
            const std::vector<std::string> found = entriesDecodedAs(folder, part);
            // No match or several leave the part as written, replacement characters included.
            if (found.size() == 1)
                part = nameFromSystem(found.front());
        }
        recovered = joined(part);
    }
    return recovered;
}

QString printableText(const QString& text)
{
    // The printable form is made from the name's real bytes, escapes turned back into the bytes
    // they hold.
    return QString::fromStdString(printableName(systemFileName(text)));
}
