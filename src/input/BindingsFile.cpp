/*
 * Stores the binding map as an INI file in the profile folder, with one numbered section per
 * binding. Loading accepts a file whole or not at all: ParseBindings builds a separate map, and
 * LoadBindings installs it or falls back to the defaults. Writing goes through WriteBindings,
 * which takes its content from CurrentBindings, so a map must be installed before it can be
 * written.
 */
#include "input/BindingsFile.h"

#include "core/Files.h"
#include "core/Log.h"
#include "core/config/IniDocument.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace Engine::Input {
namespace {

constexpr std::string_view FileName = "bindings.ini";
// This section is written without keys and required on reading, so a file with no bindings at all
// still loads as a valid empty map.
constexpr std::string_view ListSection = "bindings";
constexpr std::string_view BindingPrefix = "binding.";

// One or more decimal digits, all consumed, fitting 32 unsigned bits.
std::optional<std::uint32_t> ParseDecimal(std::string_view text) {
    // Without this test an empty text would read as 0, which is a valid gamepad button and axis.
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit keeps the value within 32 bits before the next multiplication,
        // so the 64-bit sum cannot overflow however long the text is. 4294967295 passes,
        // 4294967296 does not.
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// The action is meaningful only when a binding is returned; it may already be set when MakeBinding
// refuses the device, code or direction.
std::optional<Binding> ParseBindingSection(const Config::IniSection& section, std::uint8_t& action) {
    const std::optional<std::uint32_t> id = ParseDecimal(section.Get("action"));
    // The limit protects the narrowing below, where 257 would turn into action 1.
    if (!id || *id >= 256)
        return std::nullopt;
    const std::optional<std::uint32_t> input = ParseDecimal(section.Get("input"));
    if (!input)
        return std::nullopt;
    action = static_cast<std::uint8_t>(*id);
    return MakeBinding(section.Get("device"), *input, section.Get("direction"));
}

// Together with DeviceText this is the reverse of MakeBinding: the device and code written here
// lead back to an equal binding.
std::uint32_t InputCode(const Binding& binding) {
    switch (binding.index()) {
    case 0:
        return std::get<KeyboardBinding>(binding).scancode;
    case 1:
        return std::get<MouseButtonBinding>(binding).button;
    case 2:
        return std::get<GamepadButtonBinding>(binding).button;
    default:
        return std::get<GamepadAxisBinding>(binding).axis;
    }
}

Config::IniDocument BuildDocument(const BindingMap& map) {
    Config::IniDocument document;
    document.GetOrCreateSection(ListSection);
    unsigned counter = 0;
    for (const auto& [action, list] : map) {
        for (const Binding& binding : list) {
            // The counter runs on across actions to keep section names unique. With the defaults,
            // action 0 fills binding.0 to binding.2 and action 1 starts at binding.3; restarting
            // it for each action would reuse sections and overwrite earlier bindings.
            Config::IniSection& section =
                document.GetOrCreateSection(std::string(BindingPrefix) + std::to_string(counter++));
            section.GetOrCreate("action") = std::to_string(action);
            section.GetOrCreate("device") = std::string(DeviceText(binding));
            section.GetOrCreate("input") = std::to_string(InputCode(binding));
            if (const auto* axis = std::get_if<GamepadAxisBinding>(&binding))
                section.GetOrCreate("direction") = axis->positive ? "positive" : "negative";
        }
    }
    return document;
}

} // namespace

std::optional<BindingMap> ParseBindings(const std::filesystem::path& path) {
    Config::IniDocument document;
    if (!Config::LoadIniFile(path, document) || !document.HasSection(ListSection))
        return std::nullopt;
    BindingMap map;
    for (const auto& [name, section] : document.Sections()) {
        if (name == ListSection)
            continue;
        // A foreign section rejects the whole file, as does a single bad binding below, so a
        // partly read map is never returned.
        if (!std::string_view(name).starts_with(BindingPrefix))
            return std::nullopt;
        std::uint8_t action = 0;
        const std::optional<Binding> binding = ParseBindingSection(section, action);
        if (!binding)
            return std::nullopt;
        // Bindings are appended in the order the sections are visited, and that order decides the
        // slots NthBindingIndex counts.
        map[action].push_back(*binding);
    }
    return map;
}

bool WriteBindings(const std::filesystem::path& path) {
    if (path.empty())
        return false;
    const std::string bytes = Config::FormatIniDocument(true, BuildDocument(CurrentBindings()));
    // The span only views the string's memory, so the text has to stay in a named local until the
    // call returns.
    return Files::WriteFileReplacing(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void LoadBindings(const std::filesystem::path& profileFolder) {
    // Raised before the outcome is known, because every path below replaces the map, the failing
    // ones with the defaults.
    ++BindingsGeneration;
    const std::filesystem::path path = profileFolder / FileName;
    const std::string narrow = path.string();

    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // This is tested before the error code, since a missing file may set that as well and would
    // then be reported as a failed inspection.
    if (status.type() == std::filesystem::file_type::not_found) {
        // The defaults go in first because WriteBindings writes the current map. If the write
        // fails they stay in effect for this run.
        CurrentBindings() = DefaultBindings();
        if (WriteBindings(path))
            Log::InfoFormatted("input: created default bindings at '%s'", narrow.c_str());
        else
            Log::ErrorFormatted("input: unable to create default bindings at '%s'", narrow.c_str());
        return;
    }
    if (error) {
        CurrentBindings() = DefaultBindings();
        Log::ErrorFormatted2("input: unable to inspect '%s': %s", narrow.c_str(), error.message().c_str());
        return;
    }
    std::optional<BindingMap> parsed = ParseBindings(path);
    // The rejected file is left on disk as it is; nothing is written until the next save.
    if (!parsed) {
        CurrentBindings() = DefaultBindings();
        Log::ErrorFormatted("input: failed to read '%s'; using defaults", narrow.c_str());
        return;
    }
    // The file's map replaces the old one without merging in defaults, so an action absent from
    // the file has no bindings.
    CurrentBindings() = std::move(*parsed);
}

bool SaveBindings(const std::filesystem::path& profileFolder) {
    const std::filesystem::path path = profileFolder / FileName;
    if (WriteBindings(path))
        return true;
    Log::ErrorFormatted("input: unable to save bindings at '%s'", path.string().c_str());
    return false;
}

} // namespace Engine::Input
