// What the steps of a road share: each step is one test of a suite whose
// steps share one stage and run in order; the first failure stops the road
// (the later steps skip), and the end of the suite clears the stage and
// prints where the road stopped or its summary line.
#ifndef TESTS_SYSTEM_ROAD_SUITE_H
#define TESTS_SYSTEM_ROAD_SUITE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/system/road_kit.h"

namespace road {

// One suite of steps: `Road` is the suite itself, so that every road keeps
// a stage of its own.
template <class Road>
class Suite : public ::testing::Test {
protected:
    // The end of the suite: the stage cleared, then where the road named
    // `name` stopped, or its summary.
    template <class Summary>
    static void finish(const std::string& name, Summary summarize) {
        stage_->clear();
        if (broken_)
            std::cout << name << ": stopped at " << brokenAt_
                      << "; its command, output and diagnostic log are above" << std::endl;
        else
            summarize();
        delete stage_;
        stage_ = nullptr;
    }
    void SetUp() override {
        if (broken_) GTEST_SKIP() << "the road stopped at an earlier step";
        stage_->note(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        if (HasFailure() && !broken_) {
            broken_ = true;
            brokenAt_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        }
    }

    static Stage& stage() { return *stage_; }

    // The value of one field that a statement selects.
    static std::string value(const std::string& statement, bool quiet = false) {
        Rows rows;
        const Ran ran = stage().psql(statement, &rows, quiet);
        EXPECT_EQ(ran.exitCode, 0) << describe(ran);
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "<" + ran.output + ">";
    }
    // The catalog row of the road's index DOCSIX, read once the index exists.
    static std::string catalog(const std::string& column, bool quiet = false) {
        return value("SELECT " + column + " FROM XDQEXT.TTEXTINDEXES WHERE INDEXSCHEMA = '" +
                         stage().ownerId() + "' AND INDEXNAME = 'DOCSIX'",
                     quiet);
    }

    // The instance's services unregistered with their scheduler file (each
    // partition's on a partitioned instance) and the instance destroyed: no
    // service record, root or named object left.
    static void unregisterAndDestroy() {
        const int partitions = stage().partitions();
        for (int p = 0; p < partitions; ++p) {
            std::vector<std::string> args = {"unregister", stage().instance(), "-f"};
            if (partitions > 1) args.insert(args.end(), {"-n", std::to_string(p)});
            const Ran ran = stage().owner("tvxreg", args);
            ASSERT_EQ(ran.exitCode, 0) << describe(ran);
        }
        for (const auto& entry : std::filesystem::directory_iterator(stage().root() + "/services"))
            EXPECT_NE(entry.path().extension(), ".svc") << "a service record is left: " << entry.path();
        const Ran ran = stage().kit("destroy");
        ASSERT_EQ(ran.exitCode, 0) << describe(ran);
        EXPECT_FALSE(std::filesystem::exists(stage().root())) << "the root is gone";
        EXPECT_FALSE(std::filesystem::exists(stage().objects())) << "no named object is left";
    }

    static inline Stage* stage_ = nullptr;
    static inline bool broken_ = false;
    static inline std::string brokenAt_;
};

}  // namespace road

#endif
