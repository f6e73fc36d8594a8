// What killed registrations leave: killed at each step of the switch, or
// within the item index's build, the next registration succeeds and leaves
// exactly the files of a registration never killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cnet_seams.h"
#include "tests/thesaurus/cnet_dictcheck.h"

namespace {

int g_killAt = 0;
int killHook(int step) {
    if (step == g_killAt) raise(SIGKILL);
    return 0;
}

class Leftovers : public RegistFixture {
protected:
    void TearDown() override {
        cnet_SetSeams(nullptr);
        RegistFixture::TearDown();
    }
    // The dictionary of "alpha" and "beta" alone in the directory.
    void fresh() {
        for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
        define(":WORDS:SYNONYM\nalpha\nbeta\n");
        ASSERT_EQ(0, regist(1).retcode);
    }
    // The next registration after whatever came before; its files.
    std::vector<std::string> next() {
        cnet_SetSeams(nullptr);
        define(":WORDS:RELATED\nzeta\neta\n");
        EXPECT_EQ(0, regist(1).retcode) << st.retcode << "/" << st.errcode;
        expectIndexFinds();
        return files();
    }
    // Runs the body in a child that must die by SIGKILL.
    void inKilledChild(const std::function<void()>& body) {
        const pid_t pid = fork();
        if (pid == 0) {
            body();
            _exit(9);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status));
    }
};

TEST_F(Leftovers, KilledAtEachStepTheNextRegistrationLeavesACleanRunsFiles) {
    fresh();
    const std::vector<std::string> clean = next();
    for (int step :
         std::vector<int>{CNET_STEP_COMPILED, CNET_STEP_INDEXED, CNET_STEP_JOURNAL_CREATED, CNET_STEP_JOURNAL,
                          CNET_STEP_LOCKED, CNET_STEP_COMPLETED, CNET_STEP_RENAMED, CNET_STEP_RENAMED + 3,
                          CNET_STEP_READABLE, CNET_STEP_DONE}) {
        SCOPED_TRACE("step " + std::to_string(step));
        fresh();
        define(":WORDS:SYNONYM\ngamma\ndelta\n");
        g_killAt = step;
        CnetSeams seams{nullptr, nullptr, nullptr, killHook};
        cnet_SetSeams(&seams);
        inKilledChild([&] { regist(1); });
        EXPECT_EQ(clean, next());
    }
}

// A build of the item index killed after its first sections went to disk:
// its temporary index and work files, named after the dictionary, go with
// the next registration.
TEST_F(Leftovers, AKilledItemIndexBuildGoesWithTheNextRegistration) {
    fresh();
    const std::vector<std::string> clean = next();
    fresh();
    inKilledChild([&] {
        std::vector<std::pair<int32_t, std::string>> words;
        for (int32_t doc = 0; doc < 20000; ++doc) words.push_back({doc, "word" + std::to_string(doc)});
        void* h = nullptr;
        beginWordIndex(dir, "thes", 5, words, &h, 65536, 65536);
        raise(SIGKILL);
    });
    std::vector<std::string> left;
    for (const std::string& f : files())
        if (f.find('!') != std::string::npos) left.push_back(f);
    EXPECT_FALSE(left.empty());
    EXPECT_EQ(clean, next()) << ::testing::PrintToString(left);
}

}  // namespace
