// What killed runs left beside an index goes through the engine's own
// export, the index staying whole, or none; a caller names the index, never
// the engine's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "engine/hvkapi.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/small_index.h"

namespace {

class Leftovers : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        out = path("idx");
        wrk = path("wrk");
        ASSERT_EQ(0, buildSmallIndex(out, wrk, "ix", smallIndexParm(), {"alpha beta", "gamma"}).retcode);
    }
    // Every name under out and wrk, as "idx/..." and "wrk/...".
    std::set<std::string> names() const {
        std::set<std::string> all;
        for (const std::string& d : {out, wrk})
            for (const auto& e : std::filesystem::recursive_directory_iterator(d))
                all.insert(std::filesystem::relative(e.path(), dir).generic_string());
        return all;
    }
    void mkdirs(const std::string& p) { std::filesystem::create_directories(p); }
    std::string out, wrk;
};

}  // namespace

// Each state a killed run leaves (its marker naming a temporary index and
// its work files; a commit journal with the index aside, or with the new
// index in place and the old one aside; a move's journal whose target
// stands): the export leaves what a finished or undone run would, and
// nothing of another index's.
TEST_F(Leftovers, EveryKilledRunsStateSettlesToOneWholeIndexOrNone) {
    const std::string live = out + "/ix", temp = out + "/ix!a1b";
    struct Case {
        const char* what;
        std::function<void()> leave;
        bool indexStays;
    };
    const Case cases[] = {
        {"nothing left", [] {}, true},
        {"a run's marker, its temporary index and work files",
         [&] {
             mkdirs(temp + "/Fullmain");
             spit(temp + "/Fullmain/hvk.KEY", "half");
             spit(wrk + "/ix!a1b.K00", "section");
             mkdirs(wrk + "/ix!a1b.KKK");
             spit(out + "/ix%run", "ix!a1b\n" + wrk + "\n");
         },
         true},
        {"a commit killed with the index aside",
         [&] {
             std::filesystem::rename(live, out + "/ix%old");
             mkdirs(temp + "/Fullmain");
             spit(out + "/ix%commit", "ix!a1b\n");
         },
         true},
        {"a commit killed with the new index in place",
         [&] {
             std::filesystem::copy(live, out + "/ix%old", std::filesystem::copy_options::recursive);
             spit(out + "/ix%commit", "ix!a1b\nA\n");
         },
         true},
        {"a move killed once its target stood",
         [&] {
             mkdirs(path("there/ix"));
             spit(out + "/ix%moved", path("there/ix") + "\n");
         },
         false},
    };
    const std::set<std::string> whole = names();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(out);
        std::filesystem::remove_all(wrk);
        std::filesystem::remove_all(path("there"));
        ASSERT_EQ(0, buildSmallIndex(out, wrk, "ix", smallIndexParm(), {"alpha beta", "gamma"}).retcode);
        spit(out + "/other%run", "other!x\n" + wrk + "\n");  // another index's: stays
        spit(wrk + "/other!x.K00", "theirs");
        c.leave();
        HvkStatus st{};
        HVK_removeLeftovers("ix", out.c_str(), &st);
        EXPECT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
        std::set<std::string> want = c.indexStays ? whole : std::set<std::string>{};
        want.insert({"idx/other%run", "wrk/other!x.K00"});
        EXPECT_EQ(want, names());
    }
}

TEST_F(Leftovers, ArgumentsAreChecked) {
    const struct {
        const char* name;
        const char* dir;
        int32_t rc, code;
    } cases[] = {
        {nullptr, "/tmp", HVK_RC_PARAM, 2677},     {"ix", nullptr, HVK_RC_PARAM, 2677},
        {"ix/..", "/tmp", HVK_RC_INDEXNAME, 2679}, {"..", "/tmp", HVK_RC_INDEXNAME, 2679},
        {"", "/tmp", HVK_RC_INDEXNAME, 2679},
    };
    for (const auto& c : cases) {
        HvkStatus st{};
        HVK_removeLeftovers(c.name, c.dir, &st);
        EXPECT_EQ(c.rc, st.retcode) << (c.name ? c.name : "null");
        EXPECT_EQ(c.code, st.errcode) << (c.name ? c.name : "null");
    }
    const std::string longName(2100, 'a');
    HvkStatus st{};
    HVK_removeLeftovers(longName.c_str(), "/tmp", &st);
    EXPECT_EQ(HVK_RC_NAME_LENGTH, st.retcode);
    EXPECT_EQ(2678, st.errcode);
}
