// Seeds of the INI readers: documents, "settings.ini" and "bindings.ini".
#include "seeds/SeedWriter.h"

#include "core/config/IniDocument.h"
#include "core/config/Settings.h"

#include <string>

namespace Karnwick::Fuzz {

namespace {

using namespace std::string_view_literals;

void IniSeeds(SeedWriter& out) {
    out.AddWhole("ini", "sections", "[video]\nwidth = 1024\n; note\n[Sound]\r\nmusic=0.5\n\n[game]\nx\n");
    // The escape for the byte order mark ends at the bracket; a hexadecimal digit placed there
    // would be taken into it. Section a appears twice, and its last key has an empty value.
    out.AddWhole("ini", "escapes-and-bom", "\xEF\xBB\xBF[a]\nb\\=c = 2\n  key  =  spaced value  \n[a]\nd=\n");
    // The sv suffix takes the length from the literal, so the zero byte inside the value and the
    // text after it reach the seed; a plain C string would end there.
    out.AddWhole("ini", "odd-lines", "no section = 1\n[unclosed\n[]\n=value\n[s] ; tail\nk=v\0w\n"sv);
}

void SettingsSeeds(SeedWriter& out) {
    // Every key the engine writes, with values off their defaults, then the sections only users write.
    namespace cfg = Engine::Config;
    // A copy of the process-wide settings, since BuildSettingsDocument takes no argument and the
    // changes below go into the global object. The text has to be formatted before the copy is put
    // back.
    const cfg::Settings saved = cfg::CurrentSettings();
    cfg::Settings& settings = cfg::CurrentSettings();
    settings.video.renderer = 1;
    settings.video.displayMode = 0;
    settings.video.width = 1280;
    settings.video.height = 720;
    settings.video.fogEnabled = false;
    settings.sound.musicVolume = 0.5f;
    settings.sound.voicePack = "en";
    settings.input.controllerIconsType = 2;
    settings.game.textSize = 150;
    settings.game.textLanguage = "French";
    const std::string written = cfg::FormatIniDocument(true, cfg::BuildSettingsDocument());
    cfg::CurrentSettings() = saved;
    out.AddWhole("settings", "written",
                 written + "\r\n\r\n[multiplayer]\r\nrelay_server = example.invalid:1234\r\n\r\n"
                           "; the Polish fonts\r\n[fonts.polski]\r\nmenu = menu.ttf\r\ncodepage = 1250\r\n"
                           "bytes = 80:U+20AC, 8D:x\r\n");
    // Every comparison with nan is false, so a range test that only asks whether a value is too
    // small or too large lets it pass.
    out.AddWhole("settings", "bad-values",
                 "[video]\nwidth = -5\nfov = nan\n[game]\ntext_size = 1e9\n[fonts.x]\ncodepage = 7\n");
    out.AddWhole("settings", "empty", "");
}

void BindingSeeds(SeedWriter& out) {
    out.AddWhole(
        "bindings", "valid",
        "[bindings]\r\n\r\n[binding.0]\r\naction = 0\r\ndevice = keyboard\r\ninput = 44\r\n\r\n"
        "[binding.1]\r\naction = 6\r\ndevice = gamepad_axis\r\ninput = 4\r\ndirection = positive\r\n\r\n"
        "[binding.2]\r\naction = 45\r\ndevice = gamepad_button\r\ninput = 7\r\n\r\n"
        "[binding.3]\r\naction = 12\r\ndevice = mouse\r\ninput = 1\r\n");
    // The valid file's first binding with another action. 256 is the first number a byte cannot
    // hold: narrowed before it is checked, it would turn into 0, which is a valid action.
    out.AddWhole("bindings", "invalid-action",
                 "[bindings]\n[binding.0]\naction=256\ndevice=keyboard\ninput=44\n");
}

} // namespace

void WriteConfigSeeds(SeedWriter& out) {
    IniSeeds(out);
    SettingsSeeds(out);
    BindingSeeds(out);
}

} // namespace Karnwick::Fuzz
