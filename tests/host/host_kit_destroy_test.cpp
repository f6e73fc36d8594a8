// The kit's destroy command and the instance's named shared objects (made
// through the platform layer, whose types the ODBC headers would clash with).
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/host/host_test_util.h"
#include "win/win_sync.h"

// Destroy removes the instance's named objects, also those a dead process
// left, and refuses while a live process holds one, naming it. The objects
// belong to a second instance name under the same ROOT, which has no
// instance directory.
TEST(HostKit, DestroyRemovesTheNamedObjectsUnlessOneIsHeld) {
    std::string name = std::string(TVX_TEST_INSTANCE).substr(0, 7);
    name += name.back() == 'D' ? 'E' : 'D';
    const std::string shm = "/dev/shm/tvx-" + name, err = std::string(TVX_TEST_ROOT) + "/destroy.err";
    const auto before = hosttest::getEnv("XDQINSTANCE");
    ::setenv("XDQINSTANCE", name.c_str(), 1);
    const pid_t child = ::fork();
    if (child == 0) _exit(CreateEvent(nullptr, TRUE, FALSE, "Global\\XDQKIT_LEFT") ? 0 : 1);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    HANDLE held = CreateEvent(nullptr, TRUE, FALSE, "Global\\XDQKIT_HELD");
    ASSERT_NE(held, nullptr);
    const std::string destroy = std::string("bash ") + TVX_TEST_KIT + " destroy " + TVX_TEST_ROOT +
                                " --instance " + name + " 2>" + err;
    EXPECT_NE(std::system(destroy.c_str()), 0);
    const std::string message = hosttest::readFile(err);
    EXPECT_NE(message.find(std::to_string(::getpid())), std::string::npos) << message;
    EXPECT_NE(message.find("n-XDQKIT_HELD"), std::string::npos) << message;
    struct stat st;
    EXPECT_EQ(::stat((shm + "/n-XDQKIT_LEFT").c_str(), &st), 0) << "nothing is removed while one is held";
    CloseHandle(held);
    EXPECT_EQ(std::system(destroy.c_str()), 0) << hosttest::readFile(err);
    EXPECT_NE(::stat(shm.c_str(), &st), 0);
    std::remove(err.c_str());
    hosttest::putEnv("XDQINSTANCE", before);
}

// The root's registry goes with its last instance, and stays while another
// instance lives under the root.
TEST(HostKit, DestroyOfTheLastInstanceTakesTheRegistryAndTheRoot) {
    const std::string root = std::string(TVX_TEST_ROOT) + "-registry";
    const std::string destroy =
        std::string("bash ") + TVX_TEST_KIT + " destroy " + root + " --instance REGLAST";
    struct stat st;
    for (const bool another : {true, false}) {
        ASSERT_TRUE(::mkdir(root.c_str(), 0700) == 0 || errno == EEXIST);
        if (another) {
            ASSERT_EQ(::mkdir((root + "/OTHER").c_str(), 0700), 0);
        }
        std::FILE* registry = std::fopen((root + "/registry").c_str(), "w");
        ASSERT_NE(registry, nullptr);
        std::fputs("SOFTWARE\\TARQ\\XDQ\tXDQ Path Name\tREG_SZ\t/opt/x\n", registry);
        std::fclose(registry);
        ASSERT_EQ(std::system(destroy.c_str()), 0);
        if (another) {
            EXPECT_EQ(::stat((root + "/registry").c_str(), &st), 0) << "another instance still uses it";
            ASSERT_EQ(::rmdir((root + "/OTHER").c_str()), 0);
        } else {
            EXPECT_NE(::stat(root.c_str(), &st), 0) << "the root is gone";
        }
    }
}
