// Seeds of the readers the menu resources go through: the first game's data archive with its menu images
// and savepoint pictures, their DDS images and the third game's course previews, and a main archive
// whose menu packs stream their textures.
#include "menus/CoursePreviews.h"
#include "seeds/SeedWriter.h"
#include "support/MenuArchiveFixture.h"

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

void WriteMenuSeeds(SeedWriter& out) {
    VurDataWriter data;
    data.Ini(MinimalLocalIni);
    MenuArchiveFixture().AddDataEntries(data);
    out.AddWhole("vurdata", "menu-images", data.Bytes());
    out.AddWhole("dds", "menu-image", MenuDds(0xF800));
    out.AddWhole("dds", "course-preview", Engine::Menu::CoursePreviewDds(3));

    MainArchiveWriter archive;
    MenuArchiveFixture().AddPacks(archive, 2);
    archive.StartWorldKey(0xFF0E0165u);
    out.Add("pack_stream", "menu-packs", archive.Build(2).bytes, 2);
}

} // namespace Karnwick::Fuzz
