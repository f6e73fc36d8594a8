/* The three roads of a held search: its open watched, the kernel's events
 * asked at every search; watched, the generation word alone answering
 * (the clock of the kernel's looks stands still, until a test lets the
 * look come: lookAtTheKernel); or stamped and tested at each search by
 * path and descriptor where no watch can be had (here because the watch's
 * instance cannot be made). */
#ifndef TESTS_ENGINE_HELD_ROAD_H
#define TESTS_ENGINE_HELD_ROAD_H

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/epoll.h>

#include <atomic>
#include <ostream>
#include <string>

#include "engine/index/hvkwatch.h"

enum class HeldRoad { Watched, Generation, Stamped };

inline int noWatchInstance(int) {
    errno = EMFILE;
    return -1;
}

inline std::atomic<int64_t> g_lookClock{0};

/* A clock past the look's interval at each reading: the kernel is asked
 * at every search. */
inline int64_t everyLookDue() { return g_lookClock += 2 * HVK_WATCH_LOOK_NS; }
/* A clock that stands still. */
inline int64_t lookClockStill() { return g_lookClock.load(); }
/* On the generation road, the next held search asks the kernel too: what
 * no writer of the engine announces (a change by hand) is seen then. */
inline void lookAtTheKernel() { g_lookClock += 2 * HVK_WATCH_LOOK_NS; }

inline std::atomic<int> g_kernelAsks{0};

/* The kernel's readiness tests counted in g_kernelAsks, with the look's
 * clock standing still unless a test lets the look come. */
inline int countedReadiness(int epfd) {
    ++g_kernelAsks;
    struct epoll_event e;
    return epoll_wait(epfd, &e, 1, 0);
}
inline const HvkWatchHooks kCountedStill = {nullptr, nullptr, countedReadiness, lookClockStill};

inline void useHeldRoad(HeldRoad road) {
    static const HvkWatchHooks noWatch = {noWatchInstance, nullptr, nullptr, nullptr};
    static const HvkWatchHooks everyLook = {nullptr, nullptr, nullptr, everyLookDue};
    static const HvkWatchHooks wordAlone = {nullptr, nullptr, nullptr, lookClockStill};
    hvk_HeldWatchSetHooks(road == HeldRoad::Stamped   ? &noWatch
                          : road == HeldRoad::Watched ? &everyLook
                                                      : &wordAlone);
}

inline void PrintTo(HeldRoad road, std::ostream* os) {
    *os << (road == HeldRoad::Watched ? "watched" : road == HeldRoad::Stamped ? "stamped" : "generation");
}

inline std::string heldRoadName(const testing::TestParamInfo<HeldRoad>& info) {
    return info.param == HeldRoad::Watched   ? "Watched"
           : info.param == HeldRoad::Stamped ? "Stamped"
                                             : "Generation";
}

#define TVX_HELD_ROADS(suite) \
    INSTANTIATE_TEST_SUITE_P( \
        , suite, testing::Values(HeldRoad::Watched, HeldRoad::Generation, HeldRoad::Stamped), heldRoadName)

#endif
