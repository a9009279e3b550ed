// The trail, effect-controller, render-effect and three-link natives of the selected object.
#include "ai/natives/ObjectNativesFixture.h"

#include "support/WaveTrailKit.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/trails/Trail.h"
#include "fx/render_effects/Dissolve.h"
#include "fx/render_effects/PaletteFade.h"

#include <limits>

namespace {

namespace C = Engine::World::Components;
using Engine::Math::Vec3;
using Karnwick::Testing::AddKindModifier;
using vur::ziz::GameObject;

class TrailNativesTest : public Karnwick::Testing::ObjectNativesTest {};

TEST_F(TrailNativesTest, TrailsOfTheObjectAndItsChildrenSwitchTogether) {
    GameObject& o = Plain(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Animated);
    GameObject& child = Plain();
    // The child is linked by hand, and the link is cut at the end of the test, before the objects
    // are torn down.
    o.childObjects = {&child};
    C::Modifier& own = AddKindModifier(o, 9);
    C::Modifier& other = AddKindModifier(o, 9);
    C::Modifier& childs = AddKindModifier(child, 9);
    // The other two trails keep the id they were created with, which the calls below address as 0.
    C::PayloadAs<C::Trail>(other)->trailId = 3;
    const auto trail = [](C::Modifier& m) { return C::PayloadAs<C::Trail>(m); };

    // The first argument is a trail id, with -1 for all of them, and the second is the switch. One
    // call sets both fields, so their sum is 2 for a trail that was reached.
    Completes(Int(-1) + Int(1) + "lib 15867", &o);
    for (C::Modifier* m : {&own, &other, &childs})
        EXPECT_EQ(trail(*m)->centred + trail(*m)->swappedTexture, 2)
            << "every trail of the object and its child";
    Completes(Int(3) + Int(0) + "lib 15867", &o);
    EXPECT_EQ(trail(other)->centred, 0);
    EXPECT_EQ(trail(own)->centred, 1) << "only the trails of the id";

    // The switch works the other way round on the flag: 0 suspends a modifier and 1 clears the
    // flag again. Id 0 reaches the object's own trail and the child's, but not the one with id 3.
    Completes(Int(0) + Int(0) + "lib 15700", &o);
    EXPECT_NE(own.flags & C::ModifierSuspended, 0u);
    EXPECT_NE(childs.flags & C::ModifierSuspended, 0u);
    EXPECT_EQ(other.flags & C::ModifierSuspended, 0u);
    Completes(Int(-1) + Int(1) + "lib 15700", &o);
    for (C::Modifier* m : {&own, &other, &childs})
        EXPECT_EQ(m->flags & C::ModifierSuspended, 0u);
    o.childObjects.clear();
}

TEST_F(TrailNativesTest, TheTrailTakesTheGraphicOfAnAnimatedSourcesTrail) {
    GameObject& o = Plain();
    GameObject& source = Plain();
    C::Trail* trail = C::PayloadAs<C::Trail>(AddKindModifier(o, 9));
    C::Trail* from = C::PayloadAs<C::Trail>(AddKindModifier(source, 9));
    Engine::Resource::GraphicObject own(Engine::Resource::GraphicMesh);
    Engine::Resource::GraphicObject shared(Engine::Resource::GraphicMesh);
    // Equal counts at the start make the single exchange readable at the end: one user more on the
    // shared graphic and one fewer on the replaced one.
    own.useCount = shared.useCount = 5;
    trail->graphicObject = &own;
    from->graphicObject = &shared;
    // The refused sources come first, while the trail still holds its own graphic. The successful
    // row has to be last, because nothing puts that graphic back.
    const struct {
        const char* name;
        std::uint8_t animated;
        std::string source;
        const Engine::Resource::GraphicObject* graphic;
    } cases[] = {
        {"a source that plays no animation", 0, Token(&source), &own},
        {"a token that names nothing", 1, Int(0x7FFF0001), &own},
        {"an animated source", 1, Token(&source), &shared},
    };
    for (const auto& c : cases) {
        // This switch is what makes the source count as animated. It is on in the row with the bad
        // token, so that row can fail through the token alone.
        source.animation.aiEnabled = c.animated;
        Completes(c.source + "lib 15866", &o);
        EXPECT_EQ(trail->graphicObject, c.graphic) << c.name;
    }
    EXPECT_EQ(shared.useCount, 6) << "the shared graphic gains a user";
    EXPECT_EQ(own.useCount, 4) << "the replaced one loses one";
    // Both graphics are locals of this test, so the trails have to drop them before the fixture
    // tears the objects down.
    trail->graphicObject = nullptr;
    from->graphicObject = nullptr;
}

TEST_F(TrailNativesTest, EffectParametersAreSetByTheControllersKey) {
    GameObject& o = Plain();
    C::Modifier& m = AddKindModifier(o, 23);
    auto* controller = C::PayloadAs<C::GeneratedSurfaceController>(m);
    ASSERT_NE(controller, nullptr);
    controller->controllerId = 77;
    // The value from creation is kept, so the refused calls are checked against it and not against
    // a fixed number.
    const float reach = controller->shape[0];
    // The arguments are the controller's id, the parameter number and the value. Number 13 and id
    // 78 change nothing. The last row pushes a whole number, which is converted and stored as 2.0.
    const struct {
        std::string text;
        float reach;
    } cases[] = {
        {Int(77) + Int(13) + Float(5.0f) + "lib 15736", reach},
        {Int(78) + Int(0) + Float(5.0f) + "lib 15736", reach},
        {Int(77) + Int(0) + Int(2) + "lib 15736", 2.0f},
    };
    for (const auto& c : cases) {
        Completes(c.text, &o);
        EXPECT_EQ(controller->shape[0], c.reach) << c.text;
    }
    Completes(Int(77) + Int(3) + Int(2) + "lib 15737", &o);
    EXPECT_EQ(controller->parameters[0], 2u) << "the secondary setter's mode";
}

TEST_F(TrailNativesTest, AThreeLinkObjectMovesOnlyToAFinitePosition) {
    GameObject& o = Plain();
    o.worldTransform.matrix.SetTranslation({1, 2, 3});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One coordinate that is not a number refuses the move, and the object stays at x 1.
    Completes(Vectors({{nan, 0, 0}}) + "lib 15900", &o);
    EXPECT_EQ(o.worldTransform.matrix.Translation().x, 1.0f);
    Completes(Vectors({{4, 5, 6}}) + "lib 15900", &o);
    EXPECT_EQ(o.worldTransform.matrix.Translation().y, 5.0f);
    // The object has moved by now, yet the answer is zero: without a controller there is nothing
    // to read, and the position does not stand in for it.
    Completes("lib 15902", &o);
    EXPECT_EQ(VecAt(0).x, 0.0f) << "no controller";
}

TEST_F(TrailNativesTest, RenderEffectSwitchesReachTheFadeTheBurstOrTheDissolve) {
    // The rows start from state 3, with bits 0 and 1 set, and suspended 1. In game 0 the call
    // leaves everything as it was. Which 0 with value 0 clears bit 1 alone, so 3 becomes 1. Which
    // 1 with value 0 lifts the suspension and leaves the state at 3. Which 3 and 4 write the state
    // and also lift the suspension.
    const struct {
        const char* name;
        int game;
        std::int32_t which;
        std::int32_t value;
        std::uint32_t state;
        std::uint8_t suspended;
        std::uint8_t finish;
    } fades[] = {
        {"the first game has no which 3", 0, 3, 0, 3, 1, 0},
        {"which 3 off finishes", 1, 3, 0, 0, 0, 1},
        {"which 4 on starts", 1, 4, 1, 1, 0, 0},
        {"which 0 sets bit 1 and keeps bit 0", 1, 0, 0, 1, 1, 0},
        {"which 1 suspends", 2, 1, 0, 3, 0, 0},
    };
    for (const auto& c : fades) {
        InGame(c.game);
        GameObject& o = Plain();
        C::Modifier& m = AddKindModifier(o, 28);
        auto* fx = C::PayloadAs<C::FxController>(m);
        // The fade is found by the id 21 it is created with. The other part of the controller is
        // removed, so the fade is the one thing the call can reach.
        fx->d = std::make_unique<Engine::FX::PaletteFade::Effect>(Engine::FX::PaletteFade::Create(21, 4));
        fx->a.reset();
        fx->d->state = 3;
        fx->d->suspended = 1;
        Completes(Int(21) + Int(c.which) + Int(c.value) + "lib 15743", &o);
        EXPECT_EQ(fx->d->state, c.state) << c.name;
        EXPECT_EQ(fx->d->suspended, c.suspended) << c.name;
        EXPECT_EQ(fx->d->finishRequested, c.finish) << c.name;
    }

    InGame(0);
    GameObject& o = Plain();
    auto* fx = C::PayloadAs<C::FxController>(AddKindModifier(o, 28));
    fx->a->selector = 5;
    fx->a->dissolve = std::make_shared<Engine::FX::Dissolve::Controller>();
    // The switch is stored as 0 or 1, so a value of 3 gives 1.
    Completes(Int(5) + Int(1) + Int(3) + "lib 15743", &o);
    EXPECT_EQ(fx->a->dissolve->emitFlag, 1);
    Completes(Int(5) + Int(0) + "lib 15744", &o);
    EXPECT_EQ(fx->a->dissolve->state, Engine::FX::Dissolve::StartRequested);
    // The id has to match the selector, which is 5, so the dissolve keeps its phase.
    Completes(Int(6) + Int(3) + "lib 15744", &o);
    EXPECT_EQ(fx->a->dissolve->dimPhase, Engine::FX::Dissolve::PhaseOff) << "another id";
}

TEST_F(TrailNativesTest, RenderEffectParametersAreSetAndReadByNumber) {
    InGame(1);
    GameObject& o = Plain();
    // Two controllers share one object and are told apart by id: 7 is the selector of the first,
    // 21 the id of the fade in the second. The same native serves both, with different parameter
    // numbers.
    auto* selector = C::PayloadAs<C::FxController>(AddKindModifier(o, 28));
    selector->a->selector = 7;
    auto* fade = C::PayloadAs<C::FxController>(AddKindModifier(o, 28));
    fade->d = std::make_unique<Engine::FX::PaletteFade::Effect>(Engine::FX::PaletteFade::Create(21, 4));
    fade->a.reset();
    fade->d->progress = 1.0f;
    const auto bits = [](float f) { return Engine::AI::BitsOf(f); };

    // The block holds raw 32-bit words, so a float is compared by its bits. Number 0 lands in word
    // 24.
    Completes(Int(7) + Int(0) + Float(2.5f) + "lib 15741", &o);
    EXPECT_EQ(selector->a->parameterBlock[24], bits(2.5f));
    Completes(Int(7) + Int(5) + Float(9.0f) + "lib 15741", &o);
    Completes(Int(7) + Int(12) + Float(9.0f) + "lib 15741", &o);
    Completes(Int(21) + Int(13) + Float(4.0f) + "lib 15741", &o);
    EXPECT_EQ(fade->d->duration, 4.0f);
    // Word 35 is filled by hand, so the count below has to be 2: this word and word 24. One more
    // would mean that number 5 or 12 had written somewhere.
    selector->a->parameterBlock[35] = bits(5.0f);
    int written = 0;
    for (std::uint32_t word : selector->a->parameterBlock)
        written += word != 0;
    EXPECT_EQ(written, 2) << "numbers 5 and 12 set nothing";

    // Number 12 cannot be set but reads as 1. For the fade, 13 is the duration and 14 gives 0.25,
    // the progress of 1 over the duration of 4. An unknown id or number reads as 0.
    const struct {
        std::int32_t id;
        std::int32_t number;
        float read;
    } reads[] = {
        {7, 0, 2.5f}, {7, 12, 1.0f}, {7, 5, 0.0f}, {8, 0, 0.0f}, {21, 13, 4.0f}, {21, 14, 0.25f}, {21, 0, 0.0f},
    };
    for (const auto& r : reads) {
        Completes(Int(r.id) + Int(r.number) + "lib 15761", &o);
        EXPECT_EQ(FloatAt(0), r.read) << r.id << " " << r.number;
    }

    Completes(Int(7) + Int(0) + Int(9) + "lib 15742", &o);
    // Number 1 must leave the 9 from the call before in place.
    Completes(Int(7) + Int(1) + Int(4) + "lib 15742", &o);
    EXPECT_EQ(selector->a->extraValue, 9u);
    // The four vectors are the three axes and the position. The refused mode is tried first, while
    // matrixMode is still 0 and a change would show.
    Completes(Int(7) + Int(1) + Vectors({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {4, 5, 6}}) + "lib 15762", &o);
    EXPECT_EQ(selector->a->matrixMode, 0) << "mode 1 changes nothing";
    Completes(Int(7) + Int(0) + Vectors({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {4, 5, 6}}) + "lib 15762", &o);
    // A row takes four floats, so index 13 is the y of the position. The vectors bring twelve
    // values, and the 1 in the last corner is filled in by the native.
    EXPECT_EQ(selector->a->matrix[13], 5.0f);
    EXPECT_EQ(selector->a->matrix[15], 1.0f);
    EXPECT_EQ(selector->a->matrixFlags, 0x101u);
    EXPECT_EQ(selector->a->matrixMode, 1);

    InGame(2);
    selector->a->subKind = 6;
    // The float is cut to a whole number, so 3.7 gives 3 where rounding would give 4. The leading
    // 28 equals the modifier's kind and -7 the negated selector.
    Completes(Int(28) + Int(-7) + Int(0) + Float(3.7f) + "lib 8195", &o);
    // Number 1 is a switch and stores 1 for the pushed 5.
    Completes(Int(28) + Int(-7) + Int(1) + Int(5) + "lib 8196", &o);
    EXPECT_EQ(selector->a->values[0], 3u);
    EXPECT_EQ(selector->a->firstFlag, 1);
}

} // namespace
