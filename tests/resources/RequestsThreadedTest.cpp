// A resolution on a loader thread that hands the turn back to the main thread from its pump (as the world
// streamer does when a slice runs over budget) holds no request lock across the hand-over: the main thread's
// request calls go through meanwhile, and the streamer's own lock, released and taken again around the
// hand-over, is never ordered after the request lock.
#include "resources/Requests.h"

#include "core/LoadHooks.h"
#include "resources/GameResourceLoader.h"
#include "support/ResourceState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Engine::Resource;
using Karnwick::Testing::ResetResourceState;

namespace {

// The strict turn-taking of the loader and the main thread, reduced to what the test needs.
struct Turns {
    std::mutex mutex;
    std::condition_variable changed;
    bool loaderRuns = true;
    int handBacks = 0;
};

Turns* turns = nullptr;
std::mutex* operation = nullptr; // the streamer's operation lock, held by the loader around its work

// The loader's pump: gives the turn to the main thread and waits for it back, releasing the operation
// lock meanwhile, as the streamer's yield does.
void HandBackFromPump() {
    operation->unlock();
    {
        std::unique_lock lock(turns->mutex);
        turns->loaderRuns = false;
        ++turns->handBacks;
        turns->changed.notify_all();
        turns->changed.wait(lock, [] { return turns->loaderRuns; });
    }
    operation->lock();
}

struct Made {
    std::uint32_t identity;
};

std::vector<std::unique_ptr<Made>> made;

void* Make(GameResourceLoader&, std::uint32_t identity) {
    made.push_back(std::make_unique<Made>(Made{identity}));
    return made.back().get();
}

// A deserializer that pumps while it reads, as streamed reads do.
void* MakeWhilePumping(GameResourceLoader& loader, std::uint32_t identity) {
    Engine::Core::LoadingScreen::CallPumpHook();
    return Make(loader, identity);
}

TEST(RequestsThreaded, AHandOverInsideAResolutionHoldsNoRequestLock) {
    struct Case {
        const char* name;
        void* (*deserializer)(GameResourceLoader&, std::uint32_t);
    };
    const Case cases[] = {
        {"pump from the progress report", Make},
        {"pump from a deserializer", MakeWhilePumping},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetResourceState();
        made.clear();
        GameResourceLoader loader{nullptr};
        Turns shared;
        std::mutex operationLock;
        turns = &shared;
        operation = &operationLock;
        Made* first = nullptr;
        Made* second = nullptr;
        std::exception_ptr loaderError;

        std::thread loaderThread([&] {
            Engine::Core::LoadingScreen::ThreadHooks().pump = &HandBackFromPump;
            try {
                std::lock_guard held(operationLock);
                Requests::Enqueue(0x10, &first, Deserializer(c.deserializer));
                Requests::Resolve(loader);
            } catch (...) {
                loaderError = std::current_exception();
            }
            Engine::Core::LoadingScreen::ThreadHooks() = {};
            std::lock_guard lock(shared.mutex);
            shared.loaderRuns = false;
            shared.handBacks = -1; // done
            shared.changed.notify_all();
        });

        // Main thread: at each hand-over, request calls must not block on the parked resolution.
        int handOvers = 0;
        for (;;) {
            {
                std::unique_lock lock(shared.mutex);
                shared.changed.wait(lock, [&] { return !shared.loaderRuns; });
                if (shared.handBacks < 0)
                    break;
            }
            ++handOvers;
            auto calls = std::async(std::launch::async, [&] {
                const std::uint32_t queued = Requests::Count();
                if (handOvers == 1)
                    Requests::Enqueue(0x11, &second, Make); // joins the running resolution
                std::string error;
                try {
                    Requests::Resolve(loader);
                } catch (const std::logic_error& e) {
                    error = e.what();
                }
                return std::make_pair(queued, error);
            });
            const bool answered = calls.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            EXPECT_TRUE(answered) << "request calls blocked while the loader was handed back";
            {
                std::lock_guard lock(shared.mutex);
                shared.loaderRuns = true;
                shared.changed.notify_all();
            }
            const auto [queued, error] = calls.get(); // finishes at the latest once the resolution ends
            if (answered) {
                EXPECT_LE(queued, 1u);
                EXPECT_EQ(error, "Resource requests are being resolved on another thread");
            }
        }
        loaderThread.join();
        turns = nullptr;
        operation = nullptr;
        ASSERT_EQ(loaderError, nullptr);
        EXPECT_GE(handOvers, 2);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->identity, 0x10u);
        ASSERT_NE(second, nullptr); // resolved by the loader's resolution it joined
        EXPECT_EQ(second->identity, 0x11u);
        EXPECT_EQ(Requests::Count(), 0u);
        EXPECT_FALSE(Requests::IsResolving());
        ResetResourceState();
        made.clear();
    }
}

} // namespace
