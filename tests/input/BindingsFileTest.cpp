// "bindings.ini": writing the map, parsing it back, the cases that fall back to the defaults, and
// failed writes.
#include "InputFixture.h"

#include "input/BindingsFile.h"

#include "core/Log.h"

#include "support/TempFolder.h"

#include <string>

using namespace Karnwick::Testing;
using namespace Engine::Input;

namespace {

// Keeps the log open while a test runs, so that the messages of the loader and the writer can be
// checked. The log is closed before the base class tears down, the reverse of the order in SetUp.
// If the log can't be opened, the fatal assertion makes the test body be skipped.
class BindingsFileTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        ASSERT_TRUE(Engine::Log::Open());
    }
    void TearDown() override {
        Engine::Log::Close();
        InputTest::TearDown();
    }
    // Closing the log first makes sure its lines have reached the disk before they are read; it is
    // opened again so that the test can go on logging.
    std::string FlushedLog() {
        Engine::Log::Close();
        const std::string log = ReadLog();
        Engine::Log::Open();
        return log;
    }
    // Looks at the direct entries of the folder and not into subfolders. The folder must exist, as
    // the iterator throws otherwise.
    std::size_t TemporaryFilesIn(const std::filesystem::path& folder) {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            count += entry.path().extension() == ".tmp" ? 1 : 0;
        return count;
    }

    TempFolder folder_;
};

// An action can have several bindings, so the size of the map would give the number of actions
// instead.
std::size_t CountBindings(const BindingMap& map) {
    std::size_t count = 0;
    for (const auto& [action, list] : map)
        count += list.size();
    return count;
}

TEST_F(BindingsFileTest, DefaultsAreWrittenAs51NumberedSections) {
    const auto path = folder_ / "bindings.ini";
    ASSERT_TRUE(WriteBindings(path));
    const std::string text = ReadFileBytes(path);
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test. Sections are numbered through the whole map and not per action: action 0 has two keys
    // and takes both binding.0 and binding.1.
    EXPECT_EQ(
        text.rfind("[bindings]\r\n\r\n[binding.0]\r\naction = 0\r\ndevice = keyboard\r\ninput = 44\r\n\r\n"
                   "[binding.1]\r\naction = 0\r\ndevice = keyboard\r\ninput = 228\r\n\r\n",
                   0),
        0u);
    EXPECT_NE(
        text.find("[binding.19]\r\naction = 6\r\ndevice = gamepad_axis\r\ninput = 4\r\ndirection = positive"),
        std::string::npos);
    EXPECT_NE(text.find("[binding.50]\r\naction = 45\r\ndevice = gamepad_button\r\ninput = 7"),
              std::string::npos);
    EXPECT_EQ(text.find("[binding.51]"), std::string::npos);
    EXPECT_FALSE(text.ends_with("\n"));

    const std::optional<BindingMap> parsed = ParseBindings(path);
    ASSERT_TRUE(parsed.has_value());
    // The comparison covers the order of the bindings within an action too, since each action
    // holds a list.
    EXPECT_EQ(*parsed, DefaultBindings());
    EXPECT_EQ(CountBindings(*parsed), 51u);
}

TEST_F(BindingsFileTest, ParsedBindingsKeepTheOrderOfTheirSections) {
    // Section names and keys match in any case, spaces around them are dropped, and what follows
    // "binding." may be any text or nothing. A direction on a keyboard binding is ignored even if
    // it is not a valid one, and so is an unknown key. Plain line feeds are accepted although the
    // writer puts out CR LF.
    const auto path = folder_.Write("bindings.ini", "[Bindings]\n"
                                                    "[binding.z]\naction=37\ndevice=gamepad_axis\ninput=0\n"
                                                    "direction=negative\n"
                                                    "[BINDING.]\n Action = 37 \ndevice=keyboard\ninput=4\n"
                                                    "direction=sideways\nnote=ignored\n"
                                                    "[binding.1]\naction=255\ndevice=mouse\ninput=5\n");
    const std::optional<BindingMap> parsed = ParseBindings(path);
    ASSERT_TRUE(parsed.has_value());
    // The axis comes first because its section does; the suffix "z" plays no part in the order.
    // 255 is the highest action allowed, as 256 is refused in the next test.
    const BindingMap expected = {
        {37, {GamepadAxisBinding{0, false}, KeyboardBinding{4}}},
        {255, {MouseButtonBinding{5}}},
    };
    EXPECT_EQ(*parsed, expected);
}

TEST_F(BindingsFileTest, InvalidFilesFallBackToTheDefaults) {
    struct Case {
        const char* name;
        const char* text;
    };
    // One bad entry rejects the whole file. 4294967296 is 2^32 and would wrap to 0 in 32 bits,
    // which is a valid action and a valid gamepad button, so the overflow has to be noticed and
    // not just range-checked afterwards.
    const Case cases[] = {
        {"no bindings section", "[binding.0]\naction=0\ndevice=keyboard\ninput=44\n"},
        {"foreign section", "[bindings]\n[keys]\n"},
        {"short section name", "[bindings]\n[binding]\naction=0\ndevice=keyboard\ninput=44\n"},
        {"action 256", "[bindings]\n[binding.0]\naction=256\ndevice=keyboard\ninput=44\n"},
        {"action -1", "[bindings]\n[binding.0]\naction=-1\ndevice=keyboard\ninput=44\n"},
        {"action 12a", "[bindings]\n[binding.0]\naction=12a\ndevice=keyboard\ninput=44\n"},
        {"action overflowing 32 bits",
         "[bindings]\n[binding.0]\naction=4294967296\ndevice=keyboard\ninput=4\n"},
        {"missing action", "[bindings]\n[binding.0]\ndevice=keyboard\ninput=44\n"},
        {"input with a plus sign", "[bindings]\n[binding.0]\naction=0\ndevice=keyboard\ninput=+44\n"},
        {"missing input", "[bindings]\n[binding.0]\naction=0\ndevice=keyboard\n"},
        {"input overflowing 32 bits",
         "[bindings]\n[binding.0]\naction=0\ndevice=gamepad_button\ninput=4294967296\n"},
        {"capitalised device", "[bindings]\n[binding.0]\naction=0\ndevice=Keyboard\ninput=44\n"},
        {"scancode 0", "[bindings]\n[binding.0]\naction=0\ndevice=keyboard\ninput=0\n"},
        {"mouse button 33", "[bindings]\n[binding.0]\naction=0\ndevice=mouse\ninput=33\n"},
        {"gamepad axis 6",
         "[bindings]\n[binding.0]\naction=0\ndevice=gamepad_axis\ninput=6\ndirection=positive\n"},
        {"axis without direction", "[bindings]\n[binding.0]\naction=0\ndevice=gamepad_axis\ninput=1\n"},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder_.Write("profile/bindings.ini", c.text);
        CurrentBindings() = {{0, {KeyboardBinding{5}}}}; // a previous profile's map must not survive
        const std::uint64_t generation = BindingsGeneration;
        LoadBindings(folder_ / "profile");
        // Falling back to the defaults still counts as one change of the map: the counter goes up
        // by exactly one, not once for the failed read and again for the defaults.
        EXPECT_EQ(BindingsGeneration, generation + 1);
        EXPECT_EQ(CurrentBindings(), DefaultBindings());
        EXPECT_EQ(ReadFileBytes(path), c.text); // the player's file is left alone
        const std::string line = "[error] input: failed to read '" + path.string() + "'; using defaults";
        EXPECT_NE(FlushedLog().find(line), std::string::npos);
    }
}

TEST_F(BindingsFileTest, GamepadButtonZeroAndTheBareListLoad) {
    folder_.Write("p/bindings.ini", "[bindings]\n[binding.0]\naction=1\ndevice=gamepad_button\ninput=0\n");
    LoadBindings(folder_ / "p");
    EXPECT_EQ(CurrentBindings(), (BindingMap{{1, {GamepadButtonBinding{0}}}}));

    // The section header alone, even without a line end, is a valid file with no bindings. It must
    // give an empty map and not the defaults, unlike a file with no content at all.
    folder_.Write("q/bindings.ini", "[bindings]");
    LoadBindings(folder_ / "q");
    EXPECT_TRUE(CurrentBindings().empty());
    // Only the fixed keys still act: I for action 11 and the arrows for 12 to 15.
    Press(44, 10);
    Press(12, 20);
    Press(80, 30);
    const InputSnapshot& live = GlobalActionState().current;
    // Key 44 belongs to action 0 in the defaults but adds no bit here, because the loaded map is
    // empty. Keys 12 and 80 give the bits for 11 and 15.
    EXPECT_EQ(live.held, ActionBit(11) | ActionBit(15));
}

TEST_F(BindingsFileTest, MissingFileIsCreatedWithTheDefaults) {
    std::filesystem::create_directory(folder_ / "new");
    // Emptied first, so that the defaults found afterwards must come from the load and not from
    // the fixture.
    CurrentBindings().clear();
    LoadBindings(folder_ / "new");
    EXPECT_EQ(CurrentBindings(), DefaultBindings());
    const auto path = folder_ / "new" / "bindings.ini";
    // Reads the new file back, since the map in memory could be right while the file is not. An
    // unreadable file gives an empty optional and fails the comparison.
    EXPECT_EQ(ParseBindings(path), std::optional<BindingMap>(DefaultBindings()));
    EXPECT_NE(FlushedLog().find("[info] input: created default bindings at '" + path.string() + "'"),
              std::string::npos);
}

TEST_F(BindingsFileTest, DefaultsAreKeptWhenTheFileCannotBeCreated) {
    // The profile folder does not exist: nothing can be written there.
    LoadBindings(folder_ / "absent");
    EXPECT_EQ(CurrentBindings(), DefaultBindings());
    const std::string path = (folder_ / "absent" / "bindings.ini").string();
    EXPECT_NE(FlushedLog().find("[error] input: unable to create default bindings at '" + path + "'"),
              std::string::npos);
}

TEST_F(BindingsFileTest, FailedSaveIsReportedAndLeavesNothingBehind) {
    // A folder stands where the file must go.
    const auto target = folder_ / "p" / "bindings.ini";
    std::filesystem::create_directories(target);
    // The file inside keeps the folder from being empty, so a save that removed an empty folder to
    // make room could not succeed, and its content shows that nothing was touched.
    folder_.Write("p/bindings.ini/keep.txt", "x");
    EXPECT_FALSE(SaveBindings(folder_ / "p"));
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(ReadFileBytes(target / "keep.txt"), "x");
    // A failed save must also clean up after itself, or temporary files would pile up in the
    // profile folder with each attempt.
    EXPECT_EQ(TemporaryFilesIn(folder_ / "p"), 0u);
    EXPECT_NE(FlushedLog().find("[error] input: unable to save bindings at '" + target.string() + "'"),
              std::string::npos);

    // Loading from there finds something that is not a readable file and keeps the defaults.
    CurrentBindings().clear();
    LoadBindings(folder_ / "p");
    EXPECT_EQ(CurrentBindings(), DefaultBindings());
    // An empty path has to be reported as a failed write by the return value.
    EXPECT_FALSE(WriteBindings({}));
}

TEST_F(BindingsFileTest, SaveReplacesTheWholeFile) {
    // The old content, 4096 bytes, is longer than the new. Writing over it without cutting the
    // file would leave a tail of x, which the exact comparison below would catch.
    const auto path = folder_.Write("p/bindings.ini", std::string(4096, 'x'));
    CurrentBindings() = {{9, {KeyboardBinding{41}}}, {38, {GamepadAxisBinding{0, true}}}};
    ASSERT_TRUE(SaveBindings(folder_ / "p"));
    // Sections count up from 0 whatever the action numbers are, here 9 and 38. A direction is
    // written for the axis and not for the key, and there is no line end after the last entry.
    EXPECT_EQ(ReadFileBytes(path), "[bindings]\r\n\r\n"
                                   "[binding.0]\r\naction = 9\r\ndevice = keyboard\r\ninput = 41\r\n\r\n"
                                   "[binding.1]\r\naction = 38\r\ndevice = gamepad_axis\r\ninput = 0\r\n"
                                   "direction = positive");
    EXPECT_EQ(TemporaryFilesIn(folder_ / "p"), 0u);
    LoadBindings(folder_ / "p");
    EXPECT_EQ(CurrentBindings(),
              (BindingMap{{9, {KeyboardBinding{41}}}, {38, {GamepadAxisBinding{0, true}}}}));
}

} // namespace
