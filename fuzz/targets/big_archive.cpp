// BIG archives: the header and the FAT chain, then every entry by key (plain, link or block chain) and
// by data offset.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "archive/BigFile.h"

using Karnwick::Fuzz::Check;

KARNWICK_FUZZ_READER(big_archive) {
    const std::filesystem::path path = Karnwick::Fuzz::WriteScratchFile("fuzz.bf", {bytes, size});
    vur::Archive::BigFile archive;
    std::string error;
    if (!archive.Open(path, error)) {
        Check(!archive.IsOpen(), "an archive that fails to open stays closed");
        return 0;
    }
    const std::vector<vur::Archive::FatEntry> fat = archive.Fat();
    std::vector<std::uint8_t> entry, raw, stored;
    std::size_t read = 0;
    for (const vur::Archive::FatEntry& item : fat) {
        if (++read > 64)
            break;
        bool link = false;
        const bool ok = archive.ReadEntry(item.key, entry, &link);
        const bool rawOk = archive.ReadRawEntry(item.key, raw);
        Check(ok == rawOk && (!ok || entry == raw), "an entry reads the same with and without read-ahead");
        (void)archive.ResolveKey(item.key);
        (void)archive.ReadEntryAt(item.dataOffset, stored);
    }
    archive.Close();
    return 0;
}
