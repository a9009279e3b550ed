#include "render/scene/ShadowDrawQueries.h"

#include "core/AppState.h"
#include "core/config/Settings.h"

namespace Engine::Render {

namespace {

struct Queries {
    ShadowMapDrawQuery mapDraw = nullptr;
    ProjectedReceiverQuery receiver = nullptr;
};

Queries& InstalledQueries() {
    static Queries queries;
    return queries;
}

} // namespace

bool IsShadowMapDraw(const void* object, const void* reference) {
    if (Core::CurrentGame() != 1 || !object || !reference ||
        Config::CurrentSettings().video.shadowQuality == 0)
        return false;
    const ShadowMapDrawQuery query = InstalledQueries().mapDraw;
    return query && query(object, reference);
}

bool ReceivesProjectedShadows(const void* object) {
    const ProjectedReceiverQuery query = InstalledQueries().receiver;
    return object && query && query(object);
}

void InstallShadowDrawQueries(ShadowMapDrawQuery mapDraw, ProjectedReceiverQuery receiver) {
    InstalledQueries() = {mapDraw, receiver};
}

} // namespace Engine::Render
