/*
 * Reads a packed data archive into memory, indexes its directory and parses the INI entry that
 * holds the language setting and local texts. Parsing checks the directory record by record and
 * stores offsets rather than pointers, so the bytes can be moved into the result afterwards. File
 * lookups then return views into those bytes, which last only as long as the archive string is
 * left alone. The INI sections are copied out and do not depend on it.
 */
#include "text/LocalisationData.h"

#include "core/Files.h"
#include "core/LittleEndian.h"
#include "core/Log.h"
#include "core/strings/TextTrim.h"
#include "text/PrintableName.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Engine::Text {
namespace {

constexpr std::string_view LocalIniEntry = "vur4pclocal.dat";
constexpr std::uint32_t NameLengthLimit = 255;

// A bounded cursor over the directory; every read must end inside it.
class DirectoryCursor {
public:
    // Expects position <= end <= bytes.size(). The reads keep position_ from passing end_, so end_
    // - position_ cannot wrap round.
    DirectoryCursor(std::string_view bytes, std::uint64_t position, std::uint64_t end)
        : bytes_(bytes), position_(position), end_(end) {}

    bool More() const { return position_ < end_; }
    bool U32(std::uint32_t& value) {
        if (end_ - position_ < 4)
            return false;
        value = LoadU32(reinterpret_cast<const std::uint8_t*>(bytes_.data()) + position_);
        position_ += 4;
        return true;
    }
    // The text is a view into the archive bytes; a failed read leaves the position where it was.
    bool Text(std::uint32_t length, std::string_view& text) {
        if (end_ - position_ < length)
            return false;
        text = bytes_.substr(static_cast<std::size_t>(position_), length);
        position_ += length;
        return true;
    }

private:
    std::string_view bytes_;
    std::uint64_t position_;
    std::uint64_t end_;
};

bool ParseDirectory(std::string_view bytes, std::map<std::string, LocalisationData::Entry>& entries) {
    const std::uint64_t size = bytes.size();
    // Must come before the next check, where size - 4 would wrap round for a shorter file.
    if (size < 4)
        return false;
    const std::uint64_t directorySize = LoadU32(reinterpret_cast<const std::uint8_t*>(bytes.data()));
    if (directorySize > size - 4)
        return false;
    // For a file of 100 bytes with a directory of 40, the data starts at 44 and holds 56 bytes.
    const std::uint64_t dataStart = 4 + directorySize;
    const std::uint64_t dataSize = size - dataStart;
    // The cursor ends at the data start, so a record that is cut off by the end of the directory
    // fails instead of reading on into the data.
    DirectoryCursor cursor(bytes, 4, dataStart);
    while (cursor.More()) {
        std::uint32_t unused = 0, offset = 0, length = 0, reserved = 0, nameLength = 0;
        std::string_view name;
        if (!cursor.U32(unused) || !cursor.U32(offset) || !cursor.U32(length) || !cursor.U32(reserved) ||
            !cursor.U32(nameLength) || !cursor.Text(nameLength, name))
            return false;
        // The offset is tested first so that dataSize - offset cannot wrap round. With 56 data
        // bytes, offset 50 and length 6 pass, while length 7 is refused.
        if (reserved != 0 || nameLength > NameLengthLimit || offset > dataSize || length > dataSize - offset)
            return false;
        if (!name.empty() && name.back() == '\0')
            name.remove_suffix(1);
        // Offsets become relative to the whole archive here: 50 with a data start of 44 is stored
        // as 94. Names that differ only in case or slash direction share one key, and the later
        // record wins.
        entries[NormalizeArchivePath(name)] = {dataStart + offset, length};
    }
    // An empty directory runs no loop pass and is refused here. Parse relies on this test when it
    // dereferences the INI entry.
    return entries.contains(std::string(LocalIniEntry));
}

} // namespace

// Used for storing and for looking up alike; a path that skips it could miss its entry. Bytes
// outside A to Z and the backslash are kept, and the locale plays no part.
std::string NormalizeArchivePath(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

LocalisationData::Sections ParseLocalIni(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    LocalisationData::Sections sections;
    // Points at a map node, which std::map does not move when further sections are inserted.
    std::map<std::string, std::string>* section = nullptr;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // A header without its closing bracket, or with a blank name below, leaves the
            // previous section current, so the lines after it still go there.
            if (close == std::string_view::npos)
                continue;
            std::string_view name = line.substr(1, close - 1);
            if (TrimSpaces(name).empty())
                continue;
            section = &sections[std::string(name)];
            continue;
        }
        // Splits at the first equals sign: "a=b=c" gives key "a" and value "b=c".
        const std::size_t equals = line.find('=');
        if (section == nullptr || equals == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);
        if (TrimSpaces(key).empty())
            continue;
        (*section)[std::string(key)] = std::string(TrimSpaces(value));
    }
    return sections;
}

std::optional<LocalisationData> LocalisationData::Parse(std::string bytes) {
    LocalisationData data;
    if (!ParseDirectory(bytes, data.entries))
        return std::nullopt;
    // The bytes have to be in place before FindFile, whose view points into them.
    data.archive = std::move(bytes);
    const std::optional<std::string_view> ini = data.FindFile(LocalIniEntry);
    data.sections = ParseLocalIni(*ini);
    return data;
}

std::optional<LocalisationData> LocalisationData::Read(const std::filesystem::path& path) {
    // Only for the log lines; the file itself is opened by the original path.
    const std::string shown = PrintableName(path.string());
    std::string bytes;
    switch (Files::ReadWholeFile(path, bytes)) {
    case Files::WholeFileRead::NotOpened:
        Log::ErrorFormatted("Failed to open %s", shown.c_str());
        return std::nullopt;
    case Files::WholeFileRead::ReadFailed:
        Log::ErrorFormatted("Failed to read %s", shown.c_str());
        return std::nullopt;
    case Files::WholeFileRead::Read:
        break;
    }
    std::optional<LocalisationData> data = Parse(std::move(bytes));
    if (!data) {
        Log::ErrorFormatted("Failed to parse %s", shown.c_str());
        return std::nullopt;
    }
    Log::InfoFormatted("Loaded %s", shown.c_str());
    return data;
}

std::optional<std::string_view> LocalisationData::FindFile(std::string_view path) const {
    const auto found = entries.find(NormalizeArchivePath(path));
    if (found == entries.end())
        return std::nullopt;
    const std::uint64_t total = archive.size();
    const Entry& entry = found->second;
    // Entries made by Parse lie within the archive, but the fields are public, so the bounds are
    // tested again. Without this test the subtraction below could wrap round.
    if (entry.offset > total)
        throw std::out_of_range("data archive entry starts beyond the end of the archive");
    const std::uint64_t length = std::min(entry.size, total - entry.offset);
    return std::string_view(archive.data() + entry.offset, static_cast<std::size_t>(length));
}

// Both names must match in case. A Language key that is present but empty gives an empty string,
// not "English".
std::string DefaultLanguageSetting(const LocalisationData& data) {
    if (const auto section = data.sections.find("General"); section != data.sections.end())
        if (const auto value = section->second.find("Language"); value != section->second.end())
            return value->second;
    return "English";
}

} // namespace Engine::Text
