// The kit's destroy command and the instance's named shared objects (made
// through the platform layer, whose types the ODBC headers would clash with).
#include <errno.h>
#include <gtest/gtest.h>
#include <pwd.h>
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
    const std::string name = TVX_TEST_OBJECTS_INSTANCE;
    const std::string shm = "/dev/shm/tvx-" + name, err = std::string(TVX_TEST_ROOT) + "/destroy.err";
    const auto before = hosttest::getEnv("XDQINSTANCE");
    ::setenv("XDQINSTANCE", name.c_str(), 1);
    // Held first: a process's first create removes what nobody holds.
    HANDLE held = CreateEvent(nullptr, TRUE, FALSE, "Global\\XDQKIT_HELD");
    ASSERT_NE(held, nullptr);
    const pid_t child = ::fork();
    if (child == 0) _exit(CreateEvent(nullptr, TRUE, FALSE, "Global\\XDQKIT_LEFT") ? 0 : 1);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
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

// The root's registry and service database go with its last instance, and
// stay while another instance lives under the root.
TEST(HostKit, DestroyOfTheLastInstanceTakesTheRegistryAndTheRoot) {
    const std::string root = std::string(TVX_TEST_ROOT) + "-registry";
    const std::string destroy =
        std::string("bash ") + TVX_TEST_KIT + " destroy " + root + " --instance " TVX_TEST_LAST_INSTANCE;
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
        ASSERT_TRUE(::mkdir((root + "/services").c_str(), 0700) == 0 || errno == EEXIST);
        std::fclose(std::fopen((root + "/services/lock").c_str(), "w"));
        ASSERT_EQ(std::system(destroy.c_str()), 0);
        if (another) {
            EXPECT_EQ(::stat((root + "/registry").c_str(), &st), 0) << "another instance still uses it";
            EXPECT_EQ(::stat((root + "/services/lock").c_str(), &st), 0) << "another instance still uses it";
            ASSERT_EQ(::rmdir((root + "/OTHER").c_str()), 0);
        } else {
            EXPECT_NE(::stat(root.c_str(), &st), 0) << "the root is gone";
        }
    }
}

// create --owner-services gives the root's service database to the instance
// owner (xdqinst when the kit runs as root), who cannot make it in a root
// of the calling user's; it refuses a database of another account before it
// makes the instance, and accepts its own one again. What the kit said is
// shown with a command that failed.
TEST(HostKit, OwnerServicesMakeTheServiceDatabaseTheOwners) {
    const std::string root = std::string(TVX_TEST_ROOT) + "-services";
    const std::string name = TVX_TEST_SERVICES_INSTANCE;
    const std::string kit = std::string("bash ") + TVX_TEST_KIT + " ";
    const std::string said = std::string(TVX_TEST_ROOT) + "/services-kit.out";
    const std::string create = kit + "create " + root + " --instance " + name + " --install " +
                               TVX_TEST_INSTALL + " --owner-services >" + said + " 2>&1";
    const std::string destroy = kit + "destroy " + root + " --instance " + name + " >" + said + " 2>&1";
    // The instance goes also when the test stops early, and so does what
    // the kit said.
    struct Destroyed {
        const std::string& command;
        const std::string& said;
        ~Destroyed() {
            std::system(command.c_str());
            std::remove(said.c_str());
        }
    } destroyed{destroy, said};
    std::system(destroy.c_str());
    const bool asRoot = ::geteuid() == 0;
    struct stat st;
    if (asRoot) {
        ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((root + "/services").c_str(), 0700), 0);
        EXPECT_NE(std::system(create.c_str()), 0) << "the calling user's database is refused";
        EXPECT_NE(hosttest::readFile(said).find("belongs to another account"), std::string::npos)
            << hosttest::readFile(said);
        EXPECT_NE(::stat((root + "/" + name).c_str(), &st), 0) << "nothing is made";
        ASSERT_EQ(::rmdir((root + "/services").c_str()), 0);
    }
    // The kit makes the account first when it is missing.
    const passwd* owner = nullptr;
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(std::system(create.c_str()), 0) << "run " << run << ":\n" << hosttest::readFile(said);
        owner = asRoot ? ::getpwnam("xdqinst") : ::getpwuid(::geteuid());
        ASSERT_NE(owner, nullptr);
        ASSERT_EQ(::stat((root + "/services").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, owner->pw_uid);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    ASSERT_EQ(std::system(destroy.c_str()), 0) << hosttest::readFile(said);
    EXPECT_NE(::stat(root.c_str(), &st), 0) << "the root is gone";
}
