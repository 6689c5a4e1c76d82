#include "converters/converter_choices.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The value of an environment variable that names a folder by an absolute
// path the toolkit can hand back to the system byte for byte.
std::optional<QString> absoluteFolder(const char* variable)
{
    const QByteArray value = qgetenv(variable);
    const QString name = QFile::decodeName(value);
    if (!value.startsWith('/') || QFile::encodeName(name) != value)
        return std::nullopt;
    return name;
}

// The program's one settings file, where the freedesktop.org rules put it:
// $XDG_CONFIG_HOME/Dotwright/Dotwright.conf, or ~/.config/... when that
// variable is unset, empty or relative. Nothing when neither names a folder
// of the user's (a service started without HOME, a home that does not
// exist): the toolkit would then use the root of the file system.
std::optional<QString> settingsFile()
{
    const QString file = QStringLiteral("/Dotwright/Dotwright.conf");
    if (const std::optional<QString> config = absoluteFolder("XDG_CONFIG_HOME"))
        return *config + file;
    const std::optional<QString> home = absoluteFolder("HOME");
    if (home && QFileInfo(*home).isDir())
        return *home + QStringLiteral("/.config") + file;
    return std::nullopt;
}

// Without a settings file the choices last as long as the program.
std::map<std::string, ConverterChoices>& sessionChoices()
{
    static std::map<std::string, ConverterChoices> choices;
    return choices;
}

QString key(const char* windowName, const char* name)
{
    return QString::fromLatin1(windowName) + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

const char* ditheringCaption(Dithering dithering)
{
    switch (dithering) {
    case Dithering::None:
        return "None";
    case Dithering::Ordered:
        return "Ordered";
    case Dithering::FloydSteinberg:
        return "Floyd\u2013Steinberg";
    case Dithering::Atkinson:
        return "Atkinson";
    }
    return "None";
}

ConverterChoices loadConverterChoices(const char* windowName)
{
    const std::optional<QString> file = settingsFile();
    if (!file) {
        const auto kept = sessionChoices().find(windowName);
        return kept == sessionChoices().end() ? ConverterChoices() : kept->second;
    }
    const QSettings stored(*file, QSettings::IniFormat);
    ConverterChoices choices;
    const QString placement = stored.value(key(windowName, "placement")).toString();
    for (const PlacementEntry& entry : placementEntries) {
        if (placement == QLatin1String(entry.name))
            choices.placement = entry.placement;
    }
    const std::string dithering =
        stored.value(key(windowName, "dithering")).toString().toStdString();
    choices.tone.dithering = ditheringNamed(dithering).value_or(Dithering::None);
    choices.tone.invert =
        stored.value(key(windowName, "invert")).toString() == QLatin1String("true");
    return choices;
}

void saveConverterChoices(const char* windowName, const ConverterChoices& choices)
{
    const std::optional<QString> file = settingsFile();
    if (!file) {
        sessionChoices()[windowName] = choices;
        return;
    }
    QSettings stored(*file, QSettings::IniFormat);
    for (const PlacementEntry& entry : placementEntries) {
        if (entry.placement == choices.placement)
            stored.setValue(key(windowName, "placement"), QLatin1String(entry.name));
    }
    const std::string_view dithering = ditheringName(choices.tone.dithering);
    stored.setValue(key(windowName, "dithering"),
                    QString::fromLatin1(dithering.data(), qsizetype(dithering.size())));
    stored.setValue(key(windowName, "invert"), choices.tone.invert);
}
