// tvxprisc, which START, STOP and CONTROL run on each partition, while the
// instance's namespace folder is one that another local account made first
// (a folder, a symbolic link to one of its own): every function ends at once
// with error 360, which names the folder and its owner, and no service
// starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "prisc_fixture.h"
#include "tests/support/other_account.h"
#include "win/win_namespace.h"

namespace {

using controltest::insert;

class ForeignNamespace : public controltest::InstanceServiceControl {
protected:
    void SetUp() override {
        InstanceServiceControl::SetUp();
        folder_ = tvxwin::namespaceDirectory();
    }
    void TearDown() override {
        std::system(("rm -rf " + folder_ + " " + folder_ + ".other").c_str());
        InstanceServiceControl::TearDown();
    }

    std::string folder_;
};

TEST_F(ForeignNamespace, StartStopAndCheckEndAtOnceWithTheFolderAndItsOwner) {
    const std::optional<tvxtest::Account> other = tvxtest::otherAccount();
    if (!other) GTEST_SKIP() << "needs root and the account xdqplain";
    const std::string as = "runuser -u " + other->name + " -- ";
    const std::string target = folder_ + ".other";
    for (const std::string& make :
         {as + "mkdir -m 0755 " + folder_,
          as + "mkdir -m 0755 " + target + " && " + as + "ln -s " + target + " " + folder_}) {
        SCOPED_TRACE(make);
        ASSERT_EQ(std::system(make.c_str()), 0);
        for (const char* function : {"start", "check", "stop"}) {
            SCOPED_TRACE(function);
            EXPECT_EQ(control(function), 1);
            const TvxError reported = run_.reported();
            EXPECT_EQ(reported.currentEntry().errorCode, 360);
            const std::string why = insert(reported, 0);
            EXPECT_NE(why.find(folder_), std::string::npos) << why;
            EXPECT_NE(why.find("\"" + other->name + "\""), std::string::npos) << why;
        }
        EXPECT_FALSE(running());
        ASSERT_EQ(std::system(("rm -rf " + folder_ + " " + target).c_str()), 0);
    }
}

}  // namespace
