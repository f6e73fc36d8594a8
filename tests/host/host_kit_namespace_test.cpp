// The kit makes an instance's namespace folder of named objects, the
// instance owner's, or refuses one it did not make: one that another local
// account made first (a folder, a symbolic link to one of its own) and one
// that every account may write. The refusal names the folder and its owner,
// and the instance's server does not start; once the folder is gone, it
// does, with the folder the owner's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/host/hostdb_fixture.h"
#include "tests/support/other_account.h"

namespace {

TEST(HostKit, TheNamespaceFolderIsTheKitsOwnOrRefused) {
    const std::optional<tvxtest::Account> other = tvxtest::otherAccount();
    if (!other) GTEST_SKIP() << "needs root and the account xdqplain";
    const std::optional<tvxtest::Account> owner = tvxtest::findAccount("xdqinst");
    const std::string root = std::string(TVX_TEST_ROOT) + "-namespace";
    const std::string name = TVX_TEST_NAMESPACE_INSTANCE;
    const std::string shm = "/dev/shm/tvx-" + name, target = shm + ".other";
    const std::string said = std::string(TVX_TEST_ROOT) + "/namespace-kit.out";
    const std::string kit = std::string("bash ") + TVX_TEST_KIT + " ";
    const std::string at = " " + root + " --instance " + name;
    const std::string args = at + " >" + said + " 2>&1";
    struct Destroyed {
        std::string command, shm, target, said;
        ~Destroyed() {
            std::system(("rm -rf " + shm + " " + target).c_str());
            std::system(command.c_str());
            std::remove(said.c_str());
        }
    } destroyed{kit + "destroy" + args, shm, target, said};
    const std::string as = "runuser -u " + other->name + " -- ";
    const std::string asOwner = owner ? "runuser -u " + owner->name + " -- " : "";

    struct Case {
        std::string make, command, owner;  // the command with its options after the instance
    };
    const Case cases[] = {
        {as + "mkdir -m 0755 " + shm, "create" + at + " --install " + TVX_TEST_INSTALL, other->name},
        {as + "mkdir -m 0755 " + target + " && " + as + "ln -s " + target + " " + shm, "start" + at,
         other->name},
        {asOwner + "mkdir -m 0777 " + shm, "start" + at, owner ? owner->name : ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        ASSERT_EQ(std::system(c.make.c_str()), 0);
        EXPECT_NE(std::system((kit + c.command + " >" + said + " 2>&1").c_str()), 0);
        const std::string message = hosttest::readFile(said);
        EXPECT_NE(message.find(shm), std::string::npos) << message;
        EXPECT_NE(message.find(c.owner), std::string::npos) << message;
        EXPECT_NE(std::system((kit + "status" + args).c_str()), 0) << "the server does not run";
        ASSERT_EQ(std::system(("rm -rf " + shm + " " + target).c_str()), 0);
    }
    ASSERT_EQ(std::system((kit + "start" + args).c_str()), 0) << hosttest::readFile(said);
    struct stat st {};
    ASSERT_EQ(::lstat(shm.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    if (owner) {
        EXPECT_EQ(st.st_uid, owner->uid);
    }
    EXPECT_EQ(st.st_mode & 07777, 02770u);
}

}  // namespace
