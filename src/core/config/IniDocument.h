// INI documents: "settings.ini" and each profile's "bindings.ini". Sections of ordered key and value
// lines, the line grammar, the reader, the whole-document writer and the merge of a document into the
// lines of an existing file.
#pragma once

#include "core/Files.h"

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Engine::Config {

// Trims blank, tab, LF, CR, FF and VT from both ends.
std::string_view TrimIni(std::string_view text);
// Trims, then lower-cases A to Z; the form in which section names and keys are stored and looked up.
std::string NormalizeIniName(std::string_view text);

// The entries of one section, in the order the keys were first created. Keys are normalised and unique;
// values are stored as given.
class IniSection {
public:
    using Entry = std::pair<std::string, std::string>;

    bool HasKey(std::string_view key) const;
    // The value of the key for writing, appended empty when absent. The reference stays valid until the
    // next key is created.
    std::string& GetOrCreate(std::string_view key);
    // A copy of the value, or "" when absent.
    std::string Get(std::string_view key) const;
    // The stored value, or null when absent.
    const std::string* Find(std::string_view key) const;
    // Same number of entries and every key of this one present in the other with identical bytes.
    bool Equals(const IniSection& other) const;

    const std::vector<Entry>& Entries() const { return entries_; }
    std::size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

// The sections of one file, in the order they were first created. Names are normalised and unique.
class IniDocument {
public:
    using Entry = std::pair<std::string, IniSection>;

    bool HasSection(std::string_view name) const;
    // The section, appended empty at the end when absent. Valid until the next section is created.
    IniSection& GetOrCreateSection(std::string_view name);
    // A copy of the section, or an empty section when absent.
    IniSection GetSection(std::string_view name) const;
    const IniSection* FindSection(std::string_view name) const;
    std::size_t SectionCount() const { return sections_.size(); }
    const std::vector<Entry>& Sections() const { return sections_; }
    void Clear();

private:
    std::vector<Entry> sections_;
    std::unordered_map<std::string, std::size_t> index_;
};

enum class IniLineKind : int { Blank = 0, Comment = 1, Section = 2, KeyValue = 3, Other = 4 };

struct IniLine {
    IniLineKind kind = IniLineKind::Blank;
    std::string first;  // section name, or key (not yet normalised)
    std::string second; // value of a key line
};

IniLine ClassifyIniLine(std::string_view line);

// Reads one file. With keepLines, the raw lines that a later merge can carry over are kept.
class IniReader {
public:
    IniReader(const std::filesystem::path& path, bool keepLines);

    bool IsOpen() const { return open_; }
    // The file's lines: LF ends a line, CR and NUL bytes are dropped. A leading UTF-8 byte-order mark is
    // skipped and remembered. Empty when the file is not open or cannot be read whole.
    std::vector<std::string> ReadLines();
    // False when the file is not open or cannot be read; otherwise fills the document.
    bool Read(IniDocument& document);

    bool HadByteOrderMark() const { return byteOrderMark_; }
    const std::vector<std::string>& KeptLines() const { return kept_; }

private:
    std::filesystem::path path_;
    Files::InputFile file_;
    bool open_ = false;
    bool readFailed_ = false;
    bool keepLines_ = false;
    bool byteOrderMark_ = false;
    std::vector<std::string> kept_;
};

// Fills the document from the lines of a file (the grammar of the reader). Exposed for the tests and
// for callers that hold the text already.
void ReadIniLines(const std::vector<std::string>& lines, IniDocument& document,
                  std::vector<std::string>* keptLines);
// Splits file bytes (after any byte-order mark) into lines as the reader does.
std::vector<std::string> SplitIniLines(std::string_view bytes);

// Empties the document; false when the path is empty or the file cannot be read.
bool LoadIniFile(const std::filesystem::path& path, IniDocument& document);

// One entry line: the key with '=' escaped, " = " (pretty) or "=", then the trimmed value.
std::string FormatIniEntry(bool pretty, std::string_view key, std::string_view value);
// The whole document as file bytes: sections separated by CR LF (and a blank line when pretty), no line
// end after the last line.
std::string FormatIniDocument(bool pretty, const IniDocument& document);

struct IniWriter {
    // False when the stream is not usable, or when writing to it failed.
    static bool Write(std::ostream& stream, bool pretty, const IniDocument& document);
};

// Writes the document whole in pretty form through a replacing write, so the old file stays intact when
// anything fails. False when the path is empty or the write failed.
bool SaveIniFile(const std::filesystem::path& path, const IniDocument& document);

// The lines of an existing file with the new document merged in: comments, blank lines and order kept,
// changed values rewritten in place, keys and sections the new document lacks dropped, missing ones
// added. fileDocument is what the same file held.
std::vector<std::string> MergeIniLines(bool pretty, const std::vector<std::string>& keptLines,
                                       const IniDocument& newDocument, const IniDocument& fileDocument);
// Lines joined by CR LF without a final line end, after EF BB BF when byteOrderMark is set.
std::string JoinIniLines(const std::vector<std::string>& lines, bool byteOrderMark);

} // namespace Engine::Config
