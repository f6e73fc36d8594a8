/* The two roads of a held search: its open watched, or stamped and tested
 * at each search by path and descriptor where no watch can be had (here
 * because the watch's instance cannot be made). */
#ifndef TESTS_ENGINE_HELD_ROAD_H
#define TESTS_ENGINE_HELD_ROAD_H

#include <errno.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/index/hvkwatch.h"

enum class HeldRoad { Watched, Stamped };

inline int noWatchInstance(int) {
    errno = EMFILE;
    return -1;
}

inline void useHeldRoad(HeldRoad road) {
    static const HvkWatchHooks noWatch = {noWatchInstance, nullptr, nullptr};
    hvk_HeldWatchSetHooks(road == HeldRoad::Stamped ? &noWatch : nullptr);
}

inline void PrintTo(HeldRoad road, std::ostream* os) {
    *os << (road == HeldRoad::Watched ? "watched" : "stamped");
}

inline std::string heldRoadName(const testing::TestParamInfo<HeldRoad>& info) {
    return info.param == HeldRoad::Watched ? "Watched" : "Stamped";
}

#define TVX_HELD_ROADS(suite) \
    INSTANTIATE_TEST_SUITE_P(, suite, testing::Values(HeldRoad::Watched, HeldRoad::Stamped), heldRoadName)

#endif
