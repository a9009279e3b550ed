/*
 * Tests the queue of deferred resource requests: a test enqueues a key, a slot for the result and
 * a deserializer, and a later Resolve on a loader runs the requests in order, fills the slots and
 * caches what was built. The queue does not belong to a loader but is state shared by the whole
 * process, so the fixture resets it before and after a test. Build counts its calls and keeps the
 * objects it makes, which lets a test tell a fresh object from a cached one. The handle tests rely
 * on the same order: a handle taken by key stays empty until a resolution binds it to a cached
 * object.
 */
#include "resources/Requests.h"

#include "core/LoadHooks.h"
#include "core/Log.h"
#include "resources/DeserializerRegistry.h"
#include "resources/GameResourceLoader.h"
#include "resources/Handles.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Engine::Resource;
using Karnwick::Testing::ResetResourceState;

namespace {

// A loader without an archive: every key is its own identity.
class Requests_ : public ::testing::Test {
protected:
    void SetUp() override { ResetResourceState(); }
    void TearDown() override { ResetResourceState(); }
    // gtest makes a new fixture for each test, so the cache starts empty and keys such as 0x70 can
    // be used again by another test.
    GameResourceLoader loader{nullptr};
};
using RequestQueue = Requests_;

struct Built {
    std::uint32_t identity;
};

// Keeps the objects alive, since slots and the cache hold bare pointers. The unique_ptr keeps an
// object's address fixed when the vector grows.
std::vector<std::unique_ptr<Built>> built;
// The fixture does not reset this count, so a test that checks it sets it to 0 first.
int builds = 0;

// The result is never null, so a null slot after a resolution means that this function was not run
// for it and no cached object was handed over. The stored identity shows which key the object was
// built for.
void* Build(GameResourceLoader&, std::uint32_t identity) {
    ++builds;
    built.push_back(std::make_unique<Built>(Built{identity}));
    return built.back().get();
}

TEST_F(RequestQueue, NoKeyStoresNullAndQueuesNothing) {
    // Both 0 and 0xFFFFFFFF stand for no key. The slot starts at a sentinel, so the null must have
    // been written, and by Enqueue itself, as no resolution runs here.
    for (std::uint32_t key : {0u, 0xFFFFFFFFu}) {
        Built sentinel{1};
        Built* slot = &sentinel;
        Requests::Enqueue(key, &slot, Build);
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(Requests::Count(), 0u);
    }
}

// The first request builds and caches the object, and the other two find it in the cache. LoadOnly
// keeps a new object out of the cache but does not stop a request from using one that is there.
TEST_F(RequestQueue, SameKeyTwiceBuildsOnceWhenCached) {
    builds = 0;
    Built* a = nullptr;
    Built* b = nullptr;
    Built* c = nullptr;
    Requests::Enqueue(0x10, &a, Build);
    Requests::Enqueue(0x10, &b, Build);
    Requests::Enqueue(0x10, &c, Build, Requests::LoadOnly); // takes the cached object
    Requests::Resolve(loader);
    EXPECT_EQ(builds, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(a->identity, 0x10u);
    // The cache can be searched both ways, from identity to object and from object to key, and the
    // two must agree.
    EXPECT_EQ(loader.FindLoaded(0x10), std::optional<void*>(a));
    EXPECT_EQ(loader.KeyOfObject(a), std::optional<std::uint32_t>(0x10));
    EXPECT_EQ(Requests::Count(), 0u);
}

// Nothing is cached under 0x21, so the CachedOnly request gets null without calling Build. That
// leaves one build for the two requests.
TEST_F(RequestQueue, FlagsDecideBuildingAndCaching) {
    builds = 0;
    Built* loadOnly = nullptr;
    // The address is a non-null marker that is compared but never dereferenced.
    Built* cachedOnly = reinterpret_cast<Built*>(&builds); // overwritten with null
    Requests::Enqueue(0x20, &loadOnly, Build, Requests::LoadOnly);
    Requests::Enqueue(0x21, &cachedOnly, Build, Requests::CachedOnly);
    Requests::Resolve(loader);
    EXPECT_EQ(builds, 1);
    EXPECT_NE(loadOnly, nullptr);
    EXPECT_EQ(cachedOnly, nullptr);
    EXPECT_EQ(loader.FindLoaded(0x20), std::nullopt); // built but not cached
}

// A null result still overwrites the slot. FindLoaded must then give an empty optional, not one
// that holds a null pointer.
TEST_F(RequestQueue, NullResultIsStoredAndNotCached) {
    Built sentinel{1};
    Built* slot = &sentinel;
    Requests::Enqueue(0x30, &slot, [](GameResourceLoader&, std::uint32_t) -> void* { return nullptr; });
    Requests::Resolve(loader);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(loader.FindLoaded(0x30), std::nullopt);
}

// A request made inside a deserializer goes to the end of the queue instead of running at once.
// Request 1 adds 101 and 201 behind the waiting 2, which then adds 102 and 202, so the order is 1,
// 2, 101, 201, 102, 202.
TEST_F(RequestQueue, NestedRequestsResolveInQueueOrderWithCurrentKey) {
    std::vector<std::uint32_t> order;
    auto child = [&](GameResourceLoader&, std::uint32_t id) -> void* {
        order.push_back(id);
        EXPECT_EQ(Requests::CurrentKey(), id);
        return nullptr;
    };
    auto parent = [&](GameResourceLoader&, std::uint32_t id) -> void* {
        order.push_back(id);
        EXPECT_EQ(Requests::CurrentKey(), id);
        // The slot may be null: the request runs all the same and its result is stored nowhere.
        Requests::Enqueue(id + 100, nullptr, child);
        Requests::Enqueue(id + 200, nullptr, child);
        return nullptr;
    };
    Requests::Enqueue(1, nullptr, parent);
    Requests::Enqueue(2, nullptr, parent);
    Requests::Resolve(loader);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 2, 101, 201, 102, 202}));
}

TEST_F(RequestQueue, CapacityExceededThrowsAndEmptiesTheQueue) {
    // Keys start at 1 because key 0 would queue nothing, and the count would then fall one short
    // of Capacity.
    for (std::uint32_t i = 1; i <= Requests::Capacity; ++i)
        Requests::Enqueue(i, nullptr, Build);
    EXPECT_EQ(Requests::Count(), Requests::Capacity);
    try {
        // One request too many drops the whole queue, including the Capacity requests accepted
        // before it, so the count is 0 and not Capacity.
        Requests::Enqueue(0x99999, nullptr, Build);
        FAIL() << "no exception";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "Resource request queue capacity exceeded");
    }
    EXPECT_EQ(Requests::Count(), 0u);
}

TEST_F(RequestQueue, CapacityExceededInsideResolutionEmptiesTheQueueWhileUnwinding) {
    // The ring wraps: resolve a few first so that head and tail are not at 0.
    for (std::uint32_t i = 1; i <= 7; ++i)
        Requests::Enqueue(i, nullptr, Build);
    Requests::Resolve(loader);
    auto flood = [](GameResourceLoader&, std::uint32_t) -> void* {
        // One more than Capacity overflows the ring whether or not the running request still takes
        // up a place in it.
        for (std::uint32_t i = 1; i <= Requests::Capacity + 1; ++i)
            Requests::Enqueue(0x1000 + i, nullptr, Build);
        return nullptr;
    };
    Requests::Enqueue(0x50, nullptr, flood);
    // The error starts in Enqueue and passes through the deserializer and Resolve to the caller.
    // On the way the resolving state must be cleared too, or the next Resolve would be taken for a
    // recursive one.
    EXPECT_THROW(Requests::Resolve(loader), std::length_error);
    EXPECT_EQ(Requests::Count(), 0u);
    EXPECT_FALSE(Requests::IsResolving());
}

TEST_F(RequestQueue, ErrorsInsideAResolution) {
    struct Case {
        const char* message;
        Deserializer deserializer;
    };
    // The loader is a member of the fixture and cannot be captured by name, so the first case
    // captures this pointer.
    GameResourceLoader* self = &loader;
    const Case cases[] = {
        {"Recursive resource request resolution",
         [self](GameResourceLoader&, std::uint32_t) -> void* {
             Requests::Resolve(*self);
             return nullptr;
         }},
        {"Cannot reset resource requests from a deserializer",
         [](GameResourceLoader&, std::uint32_t) -> void* {
             Requests::Reset();
             return nullptr;
         }},
        {"Cannot reset resource requests from a deserializer",
         [](GameResourceLoader&, std::uint32_t) -> void* {
             // A purge from inside a deserializer is refused with the same message as a direct
             // Reset.
             PurgeLoadedResources();
             return nullptr;
         }},
        {"thrown by a deserializer",
         [](GameResourceLoader&, std::uint32_t) -> void* {
             throw std::runtime_error("thrown by a deserializer");
         }},
    };
    // PurgeLoadedResources takes no loader argument, so the shared instance is filled before the
    // cases run.
    GameResourceLoader::Instance() = CreateLoader(nullptr);
    for (const Case& c : cases) {
        Requests::Enqueue(0x40, nullptr, c.deserializer);
        // This request waits behind the failing one. The count of 0 afterwards shows that a
        // failure also drops requests that have not started, so the next case begins with an empty
        // queue.
        Requests::Enqueue(0x41, nullptr, Build);
        try {
            Requests::Resolve(loader);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(Requests::Count(), 0u);
        EXPECT_FALSE(Requests::IsResolving());
    }
}

TEST_F(RequestQueue, LoadRequestWithoutDeserializerIsRejected) {
    // Enqueue accepts the missing deserializer, and the error comes from Resolve, when the object
    // would have to be built.
    Requests::Enqueue(0x60, nullptr, nullptr);
    EXPECT_THROW(Requests::Resolve(loader), std::invalid_argument);
    EXPECT_EQ(Requests::Count(), 0u);
    // A request that only takes cached objects needs none.
    Requests::Enqueue(0x60, nullptr, nullptr, Requests::CachedOnly);
    EXPECT_NO_THROW(Requests::Resolve(loader));
}

TEST_F(RequestQueue, ResolutionReportsProgressAndPumps) {
    // The hook lambdas capture nothing, so they record into statics. These keep their values when
    // the test is repeated in one process, hence the clearing below.
    static std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    static int pumps = 0;
    progress.clear();
    pumps = 0;
    auto& hooks = Engine::Core::LoadingScreen::ThreadHooks();
    // A copy of this thread's hooks, put back right after the resolution so that later tests on
    // the thread do not record here.
    const auto saved = hooks;
    hooks.pump = [] { ++pumps; };
    hooks.rangedProgress = [](std::uint64_t done, std::uint64_t total) {
        progress.emplace_back(done, total);
    };
    Requests::Enqueue(1, nullptr, Build);
    Requests::Enqueue(2, nullptr, Build);
    Requests::Resolve(loader);
    hooks = saved;
    // There is one report per finished request, with the number done and the total: both were
    // queued beforehand, so the total is 2 from the first report on. The pump also runs once per
    // request.
    EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(pumps, 2);
}

// Makes the same type of object as Build, yet counts as another kind, because the kind follows the
// function and not what it returns.
void* BuildOther(GameResourceLoader& loader, std::uint32_t identity) {
    return Build(loader, identity);
}

// A cached object goes only to requests whose deserializer builds its kind: the same function, or a
// callable of the same type (whatever it captures). Any other request finds the resource unreadable (null,
// nothing built, a log line); a request without a deserializer takes what is there.
TEST_F(RequestQueue, CachedObjectsGoToRequestsOfTheirKind) {
    // Every call returns a closure of the same type, so tags 1 and 2 differ in captured data but
    // not in kind.
    auto capturing = [](int tag) {
        return
            [tag](GameResourceLoader& l, std::uint32_t id) -> void* { return tag ? Build(l, id) : nullptr; };
    };
    struct Case {
        const char* what;
        Deserializer first;
        Deserializer second;
        std::uint16_t secondFlags;
        // Whether the second request is to receive the object that the first one built.
        bool shared;
    };
    const Case cases[] = {
        {"same function", Build, Build, Requests::CacheAndLoad, true},
        {"another function", Build, BuildOther, Requests::CacheAndLoad, false},
        {"another function, cached only", Build, BuildOther, Requests::CachedOnly, false},
        {"same lambda type", capturing(1), capturing(2), Requests::CacheAndLoad, true},
        {"lambda against function", capturing(1), Build, Requests::CacheAndLoad, false},
        {"no deserializer", Build, nullptr, Requests::CachedOnly, true},
    };
    Karnwick::Testing::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases use key 0x80. Without the purge the first request would meet the object of the
        // previous case instead of building its own.
        loader.Purge();
        builds = 0;
        Built* first = nullptr;
        Built sentinel{1};
        Built* second = &sentinel;
        // The log must hold the lines of one case alone: "same lambda type" expects no warning but
        // runs after two cases that write one.
        ASSERT_TRUE(Engine::Log::Open());
        Requests::Enqueue(0x80, &first, c.first);
        Requests::Enqueue(0x80, &second, c.second, c.secondFlags);
        Requests::Resolve(loader);
        Engine::Log::Close();
        ASSERT_NE(first, nullptr);
        // A refused request neither builds an object of its own nor replaces the cached one, so
        // the count stays 1 and the lookup below still finds the first object.
        EXPECT_EQ(builds, 1);
        EXPECT_EQ(second, c.shared ? first : nullptr);
        EXPECT_EQ(loader.FindLoaded(0x80), std::optional<void*>(first));
        const bool logged =
            Karnwick::Testing::ReadLog().find(
                "[warn] Resource 0x00000080: identity 0x00000080 holds another kind of object; "
                "taken as unreadable") != std::string::npos;
        EXPECT_EQ(logged, !c.shared);
    }
    // An object its owner enters without a kind goes to any request.
    loader.Purge();
    Built placed{0x90};
    loader.Register(0x90, &placed);
    Built* taken = nullptr;
    Requests::Enqueue(0x90, &taken, BuildOther);
    Requests::Resolve(loader);
    EXPECT_EQ(taken, &placed);
}

TEST_F(RequestQueue, ResetEmptiesOutsideAResolution) {
    Requests::Enqueue(5, nullptr, Build);
    // The same call throws when a deserializer makes it; with no resolution running it just drops
    // what is queued.
    Requests::Reset();
    EXPECT_EQ(Requests::Count(), 0u);
}

using Handles = Requests_;

// AcquireByKey gives a handle even for a key with no object, such as 0x71. That handle stays
// unbound after the resolution.
TEST_F(Handles, KeyHandleIsBoundByTheNextResolution) {
    Built* object = nullptr;
    Requests::Enqueue(0x70, &object, Build);
    Requests::Resolve(loader);
    References::HandlePtr handle = References::AcquireByKey(0x70);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->object, nullptr); // loaded already, but bound only by a resolution
    EXPECT_EQ(handle->key, 0x70);
    References::HandlePtr missing = References::AcquireByKey(0x71);
    Requests::Resolve(loader);
    EXPECT_EQ(handle->object, object);
    EXPECT_EQ(missing->object, nullptr);

    // A second request for the same key shares the existing handle and raises its count, here to 2
    // for the two pointers held.
    References::HandlePtr again = References::AcquireByKey(0x70);
    EXPECT_EQ(again.get(), handle.get());
    EXPECT_EQ(handle->referenceCount, 2);
}

// A separate function makes a separate kind. Registered as the game object reader, it sets its
// objects apart from those of Build.
void* BuildGameObject(GameResourceLoader& loader, std::uint32_t identity) {
    return Build(loader, identity);
}

// Handles name game objects: a key whose cached object another reader built (the key used in another
// role) leaves its handle unbound.
TEST_F(Handles, KeyHandlesBindOnlyGameObjects) {
    // The registry is shared by the process. The present reader is copied out, not just pointed
    // to, because the registration below replaces it.
    const Deserializer* registered = FindDeserializer(DeserializerKind::GameObject);
    const std::optional<Deserializer> kept =
        registered ? std::optional<Deserializer>(*registered) : std::nullopt;
    RegisterDeserializer(DeserializerKind::GameObject, BuildGameObject);
    Built* list = nullptr;
    Built* object = nullptr;
    Requests::Enqueue(0x70, &list, Build);
    Requests::Enqueue(0x72, &object, BuildGameObject);
    Requests::Resolve(loader);
    References::HandlePtr onList = References::AcquireByKey(0x70);
    References::HandlePtr onObject = References::AcquireByKey(0x72);
    Requests::Resolve(loader);
    EXPECT_EQ(onList->object, nullptr);
    EXPECT_EQ(onObject->object, object);
    // The checks above are EXPECTs, which do not leave the test when they fail, so the registry is
    // put back in either case.
    if (kept)
        RegisterDeserializer(DeserializerKind::GameObject, *kept);
    else
        UnregisterDeserializer(DeserializerKind::GameObject);
}

// The three handles take indexes 0 to 2 of an empty table. A handle made from an object has no key
// and stores -1 instead.
TEST_F(Handles, ObjectHandlesAndTopIndex) {
    int a = 0, b = 0, c = 0;
    References::HandlePtr ha = References::AcquireByObject(&a);
    References::HandlePtr hb = References::AcquireByObject(&b);
    References::HandlePtr hc = References::AcquireByObject(&c);
    EXPECT_EQ(ha->key, -1);
    EXPECT_EQ(References::TopIndex(), 2);
    // The temporary handle is gone at the end of this statement, so hb is again the sole holder
    // and its reset below frees the slot.
    EXPECT_EQ(References::AcquireByObject(&b).get(), hb.get());
    // Releasing all but the top one keeps the top; releasing the top lowers it by one.
    ha.reset();
    hb.reset();
    EXPECT_EQ(References::TopIndex(), 2);
    hc.reset();
    // The top drops from 2 to 1 although slots 0 and 1 are both free by now: it moves by a single
    // step and does not search for the highest slot in use.
    EXPECT_EQ(References::TopIndex(), 1);
    // A free slot below the top is reused (the highest free one met).
    int d = 0;
    References::HandlePtr hd = References::AcquireByObject(&d);
    EXPECT_EQ(References::TopIndex(), 1);
    EXPECT_EQ(hd->object, &d);
}

TEST_F(Handles, The385thHandleFails) {
    Karnwick::Testing::TempFolder folder;
    Engine::Log::Open();
    // The handles are kept because dropping one would free its slot and the table would never
    // fill.
    std::vector<References::HandlePtr> handles;
    for (std::uint32_t i = 0; i < References::SlotCount; ++i) {
        handles.push_back(References::AcquireByKey(0x1000 + i));
        ASSERT_TRUE(handles.back()) << i;
    }
    // The key is new, so no existing handle can be shared. With every slot taken the result is a
    // null handle and a log line, not an exception.
    EXPECT_EQ(References::AcquireByKey(0x5000), nullptr);
    Engine::Log::Close();
    EXPECT_NE(Karnwick::Testing::ReadLog().find("[error] Too Many Handles, Cannot Allocate"),
              std::string::npos);
}

} // namespace
