/*
 * Parses INI text into sections of ordered entries and turns such documents back into text, either
 * from scratch or merged into an existing file's lines. Reading runs from file bytes through
 * SplitIniLines and ClassifyIniLine into ReadIniLines, which fills the document and can keep the
 * raw lines for a merge. A save then either formats the whole document or hands those raw lines to
 * MergeIniLines and JoinIniLines. Lookups in documents and sections normalise the name first, so
 * callers may pass any ASCII case and surrounding blanks.
 */
#include "core/config/IniDocument.h"

#include "core/Files.h"

#include <cstdint>
#include <span>
#include <system_error>
#include <unordered_set>

namespace Engine::Config {
namespace {

constexpr std::string_view TrimCharacters = " \t\n\r\f\v";

bool IsTrimCharacter(char c) {
    return TrimCharacters.find(c) != std::string_view::npos;
}

// A copy of the line in which every "\=" is two blanks, so that the first '=' found is unescaped.
std::string BlankEscapedEquals(std::string_view line) {
    // The copy keeps the length of the line, two blanks for two characters, so a position found in
    // it is also valid in the original text. ClassifyIniLine and RewriteValue both cut the
    // original at such a position.
    std::string copy(line);
    for (std::size_t i = 0; i + 1 < copy.size(); ++i) {
        if (copy[i] == '\\' && copy[i + 1] == '=') {
            copy[i] = ' ';
            copy[i + 1] = ' ';
            ++i;
        }
    }
    return copy;
}

// Turns "\=" back into "=" and leaves every other backslash alone, so a key such as "dir\name"
// passes through unchanged.
std::string UnescapeKey(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key[i] == '\\' && i + 1 < key.size() && key[i + 1] == '=') {
            out.push_back('=');
            ++i;
        } else {
            out.push_back(key[i]);
        }
    }
    return out;
}

// The counterpart of UnescapeKey: the key "a=b" is written as "a\=b", which keeps its own '=' from
// being taken for the separator when the line is read again.
std::string EscapeKey(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (const char c : key) {
        if (c == '=')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// The rewritten form of a kept key line whose value changed: everything up to where the old value
// began, then the new value.
std::string RewriteValue(bool pretty, const std::string& raw, std::string_view value) {
    // The line must already have been classified as a key line, since the search for '=' is not
    // checked. For "Width = 800" and the new value "1024", p is 6 and q is 8, so "Width = " is
    // kept and the result is "Width = 1024".
    const std::string copy = BlankEscapedEquals(raw);
    const std::size_t p = copy.find('=');
    std::size_t q = std::string::npos;
    for (std::size_t i = p + 1; i < copy.size(); ++i) {
        if (!IsTrimCharacter(copy[i])) {
            q = i;
            break;
        }
    }
    // With no old value there is nothing to cut, so the whole line stays, trailing blanks
    // included, and the new value follows it.
    std::string line = q == std::string::npos ? raw : raw.substr(0, q);
    // Adds a blank only where the old value touched the '=': "width=800" becomes "width= 1024"
    // when pretty.
    if (pretty && q == p + 1)
        line.push_back(' ');
    line.append(TrimIni(value));
    return line;
}

void AppendEntryLines(bool pretty, const IniSection& section, std::vector<std::string>& out) {
    for (const auto& [key, value] : section.Entries())
        out.push_back(FormatIniEntry(pretty, key, value));
}

} // namespace

// The result is a view into the argument's characters, so it must not outlive them. Text of
// nothing but trim characters gives an empty view; without that early return, substr would be
// called with npos and throw.
std::string_view TrimIni(std::string_view text) {
    const std::size_t first = text.find_first_not_of(TrimCharacters);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(TrimCharacters);
    return text.substr(first, last - first + 1);
}

// Only the letters A to Z change, whatever the locale; other bytes, such as those of UTF-8
// sequences, stay as they are.
std::string NormalizeIniName(std::string_view text) {
    std::string out(TrimIni(text));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IniSection::HasKey(std::string_view key) const {
    return Find(key) != nullptr;
}

std::string& IniSection::GetOrCreate(std::string_view key) {
    std::string name = NormalizeIniName(key);
    const auto found = index_.find(name);
    if (found != index_.end())
        return entries_[found->second].second;
    // The index maps a name to its position in the vector. Entries are only ever appended, so
    // positions stay right while the vector grows, and the size before the append is the position
    // of the new entry. The name is copied into the index first because the next line moves it
    // away.
    index_.emplace(name, entries_.size());
    entries_.emplace_back(std::move(name), std::string());
    return entries_.back().second;
}

std::string IniSection::Get(std::string_view key) const {
    const std::string* value = Find(key);
    return value ? *value : std::string();
}

// The pointer leads into the entry vector, so creating another key in this section can invalidate
// it.
const std::string* IniSection::Find(std::string_view key) const {
    const auto found = index_.find(NormalizeIniName(key));
    return found == index_.end() ? nullptr : &entries_[found->second].second;
}

// Order does not matter. Keys are unique and the counts are equal, so finding each entry of this
// section in the other is enough; no second pass the other way is needed. The index is searched
// directly because stored keys are already normalised.
bool IniSection::Equals(const IniSection& other) const {
    if (entries_.size() != other.entries_.size())
        return false;
    for (const auto& [key, value] : entries_) {
        const auto found = other.index_.find(key);
        if (found == other.index_.end() || other.entries_[found->second].second != value)
            return false;
    }
    return true;
}

bool IniDocument::HasSection(std::string_view name) const {
    return FindSection(name) != nullptr;
}

// Uses the same scheme as the keys of a section: an append-only vector plus a map from name to
// position, with the map entry made before the name is moved.
IniSection& IniDocument::GetOrCreateSection(std::string_view name) {
    std::string key = NormalizeIniName(name);
    const auto found = index_.find(key);
    if (found != index_.end())
        return sections_[found->second].second;
    index_.emplace(key, sections_.size());
    sections_.emplace_back(std::move(key), IniSection());
    return sections_.back().second;
}

IniSection IniDocument::GetSection(std::string_view name) const {
    const IniSection* section = FindSection(name);
    return section ? *section : IniSection();
}

const IniSection* IniDocument::FindSection(std::string_view name) const {
    const auto found = index_.find(NormalizeIniName(name));
    return found == index_.end() ? nullptr : &sections_[found->second].second;
}

// Both containers must be emptied together, or the index would point at sections that are gone.
void IniDocument::Clear() {
    sections_.clear();
    index_.clear();
}

// The tests run in a fixed order: blank, comment, section, key, other. A ';' starts a comment only
// at the front of a line or on a line that begins with '['; in "key = 5 ; note" the value is "5 ;
// note".
IniLine ClassifyIniLine(std::string_view line) {
    const std::string_view trimmed = TrimIni(line);
    if (trimmed.empty())
        return {IniLineKind::Blank, {}, {}};
    if (trimmed.front() == ';')
        return {IniLineKind::Comment, {}, {}};
    std::string_view text = trimmed;
    if (text.front() == '[') {
        // For "[video] ; main" the cut leaves "[video] ", the last ']' is at 6, and the five
        // characters after '[' give "video". The bracket at position 0 means a ']' is found at 1
        // or later, so close - 1 cannot wrap. Without a ']' the shortened text goes on to the key
        // test.
        text = text.substr(0, text.find(';'));
        const std::size_t close = text.rfind(']');
        if (close != std::string_view::npos)
            return {IniLineKind::Section, std::string(TrimIni(text.substr(1, close - 1))), {}};
    }
    // For "a\=b = 5" the blanked copy has its first '=' at 5, so the key text is "a\=b", unescaped
    // to "a=b", and the value is "5". An empty key or an empty value still counts as a key line.
    const std::size_t equals = BlankEscapedEquals(text).find('=');
    if (equals == std::string::npos)
        return {IniLineKind::Other, {}, {}};
    return {IniLineKind::KeyValue, UnescapeKey(TrimIni(text.substr(0, equals))),
            std::string(TrimIni(text.substr(equals + 1)))};
}

std::vector<std::string> SplitIniLines(std::string_view bytes) {
    std::vector<std::string> lines;
    if (bytes.empty())
        return lines;
    std::string current;
    for (const char c : bytes) {
        if (c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
        } else if (c != '\r' && c != '\0') {
            current.push_back(c);
        }
    }
    // The piece after the last LF is added even when empty, so "a\n" gives "a" and "".
    // JoinIniLines relies on this to give a file its final line end back.
    lines.push_back(std::move(current));
    return lines;
}

// Adds to the document without clearing it. A repeated section feeds the entry made first, and a
// repeated key overwrites the earlier value but keeps its place in the order. Key lines ahead of
// the first section and lines of kind Other are neither stored nor kept, so a merge drops them.
void ReadIniLines(const std::vector<std::string>& lines, IniDocument& document,
                  std::vector<std::string>* keptLines) {
    bool inSection = false;
    std::string current;
    for (const std::string& raw : lines) {
        IniLine line = ClassifyIniLine(raw);
        bool keep = false;
        switch (line.kind) {
        case IniLineKind::Section:
            current = std::move(line.first);
            inSection = true;
            document.GetOrCreateSection(current);
            keep = true;
            break;
        case IniLineKind::KeyValue:
            if (inSection) {
                document.GetOrCreateSection(current).GetOrCreate(line.first) = std::move(line.second);
                keep = true;
            }
            break;
        case IniLineKind::Blank:
        case IniLineKind::Comment:
            keep = true;
            break;
        case IniLineKind::Other:
            break;
        }
        if (keep && keptLines)
            keptLines->push_back(raw);
    }
}

IniReader::IniReader(const std::filesystem::path& path, bool keepLines) : path_(path), keepLines_(keepLines) {
    std::error_code error;
    // A folder opens like a file on some systems; it is never an INI file.
    if (path_.empty() || std::filesystem::is_directory(path_, error))
        return;
    open_ = file_.Open(path_);
}

std::vector<std::string> IniReader::ReadLines() {
    // Failure is assumed until the whole file has been read, which lets Read tell an unreadable
    // file from an empty one, as both may yield no lines.
    readFailed_ = true;
    if (!open_)
        return {};
    std::string bytes(static_cast<std::size_t>(file_.Size()), '\0');
    if (!file_.Seek(0) || file_.Read(bytes.data(), bytes.size()) != bytes.size())
        return {};
    readFailed_ = false;
    std::string_view view = bytes;
    byteOrderMark_ = view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF";
    if (byteOrderMark_)
        view.remove_prefix(3);
    return SplitIniLines(view);
}

// On failure the document is left as it was. On success the entries are added to whatever it
// already holds, while the kept lines are replaced.
bool IniReader::Read(IniDocument& document) {
    if (!open_)
        return false;
    const std::vector<std::string> lines = ReadLines();
    if (readFailed_)
        return false;
    kept_.clear();
    ReadIniLines(lines, document, keepLines_ ? &kept_ : nullptr);
    return true;
}

// The document is cleared before anything can fail, so a false result leaves it empty.
bool LoadIniFile(const std::filesystem::path& path, IniDocument& document) {
    document.Clear();
    if (path.empty())
        return false;
    IniReader reader(path, false);
    return reader.Read(document);
}

std::string FormatIniEntry(bool pretty, std::string_view key, std::string_view value) {
    std::string line = EscapeKey(key);
    line.append(pretty ? " = " : "=");
    line.append(TrimIni(value));
    return line;
}

std::string FormatIniDocument(bool pretty, const IniDocument& document) {
    std::string out;
    const auto& sections = document.Sections();
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const auto& [name, section] = sections[s];
        out.append("[").append(name).append("]");
        // Line breaks go in front of the entries, so the text ends without one. A section "a" with
        // x set to 1 and an empty section "b" give "[a]", "x = 1", a blank line and "[b]" when
        // pretty.
        for (const auto& [key, value] : section.Entries())
            out.append("\r\n").append(FormatIniEntry(pretty, key, value));
        if (s + 1 < sections.size())
            out.append(pretty ? "\r\n\r\n" : "\r\n");
    }
    return out;
}

bool IniWriter::Write(std::ostream& stream, bool pretty, const IniDocument& document) {
    if (!stream.good())
        return false;
    const std::string bytes = FormatIniDocument(pretty, document);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the state is tested lets a failure of buffered output show in the result.
    stream.flush();
    return stream.good();
}

bool SaveIniFile(const std::filesystem::path& path, const IniDocument& document) {
    if (path.empty())
        return false;
    const std::string bytes = FormatIniDocument(true, document);
    return Files::WriteFileReplacing(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Walks the kept lines once, copying, rewriting or dropping each, and fills in a section's missing
// keys when the section ends. Sections the file did not have are appended last. Comments are
// carried over even from a section that is dropped.
std::vector<std::string> MergeIniLines(bool pretty, const std::vector<std::string>& keptLines,
                                       const IniDocument& newDocument, const IniDocument& fileDocument) {
    std::vector<std::string> out;
    std::string current;
    bool inSection = false;
    bool skip = false;
    bool dropNextEmpty = false;
    // The position just after the current section's header or its last kept key line. New keys go
    // there, ahead of any comments and blank lines that close the section. It is an index because
    // appending to the output would invalidate an iterator.
    std::size_t insertAt = 0;
    // A section repeated in the file gets its missing keys once, after its first occurrence.
    std::unordered_set<std::string> completed;

    const auto finishSection = [&] {
        const IniSection* wanted = newDocument.FindSection(current);
        const IniSection* had = fileDocument.FindSection(current);
        if (!wanted || !had || !completed.insert(current).second)
            return;
        std::vector<std::string> added;
        // Only keys the file lacked are added here; those it had were already dealt with at their
        // own lines.
        for (const auto& [key, value] : wanted->Entries())
            if (!had->HasKey(key))
                added.push_back(FormatIniEntry(pretty, key, value));
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(insertAt), added.begin(), added.end());
    };

    for (const std::string& raw : keptLines) {
        const IniLine line = ClassifyIniLine(raw);
        if (line.kind == IniLineKind::Section) {
            if (inSection) {
                finishSection();
                inSection = false;
            }
            current = NormalizeIniName(line.first);
            if (!newDocument.HasSection(current)) {
                skip = true;
                // The first empty line after a dropped section goes with it, so that no double gap
                // remains. The flag is cleared once used or when a wanted section begins.
                dropNextEmpty = true;
                continue;
            }
            inSection = true;
            skip = false;
            dropNextEmpty = false;
            out.push_back(raw);
            insertAt = out.size();
        } else if (line.kind == IniLineKind::KeyValue) {
            if (skip)
                continue;
            const IniSection* section = newDocument.FindSection(current);
            const std::string* wanted = section ? section->Find(line.first) : nullptr;
            if (!wanted)
                continue;
            // An unchanged value keeps its line byte for byte, including hand-made spacing. If the
            // file repeats a key, each of its lines ends up with the wanted value.
            out.push_back(*wanted == line.second ? raw : RewriteValue(pretty, raw, *wanted));
            insertAt = out.size();
        } else {
            if (dropNextEmpty && raw.empty()) {
                dropNextEmpty = false;
                continue;
            }
            out.push_back(raw);
        }
    }
    if (inSection)
        finishSection();

    for (const auto& [name, section] : newDocument.Sections()) {
        if (fileDocument.HasSection(name))
            continue;
        // A file that ended with a line end already has an empty last line, which then serves as
        // the gap.
        if (pretty && !out.empty() && !out.back().empty())
            out.emplace_back();
        out.push_back("[" + name + "]");
        AppendEntryLines(pretty, section, out);
    }
    return out;
}

// Line ends come out as CR LF even if the file used LF alone, because splitting does not record
// which form it had.
std::string JoinIniLines(const std::vector<std::string>& lines, bool byteOrderMark) {
    std::string out = byteOrderMark ? "\xEF\xBB\xBF" : "";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out.append("\r\n");
        out.append(lines[i]);
    }
    return out;
}

} // namespace Engine::Config
