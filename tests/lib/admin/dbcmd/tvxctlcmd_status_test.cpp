// CONTROL STATUS as the entry point runs it, on instances of a
// scratch root (instance.cfg names the owner) in namespaces of their own,
// with the holder and the lock service on a thread where the instance runs;
// and the server factory, which makes no CONTROL command.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/host_paths.h"
#include "lib/admin/factory/tvxcmdfac.h"
#include "tests/lib/lm/lm_process_util.h"
#include "tests/support/scratch_dir.h"
#include "tvxadmin.h"
#include "tvxlm.h"

namespace {

std::string processUser() {
    const passwd* pw = ::getpwuid(::geteuid());
    return pw != nullptr ? pw->pw_name : "";
}

// An instance of its own under a scratch root, owned by `owner`.
class Instance {
public:
    explicit Instance(const std::string& owner)
        : name_("S" + std::to_string(::getpid() % 100000) + static_cast<char>('A' + count()++)) {
        std::filesystem::create_directories(root_.file(name_));
        std::ofstream(root_.file(name_ + "/instance.cfg"))
            << "OWNER = " << owner << "\nNODETYPE = 1\nINSTALLPATH = " << TVX_TEST_INSTALL << "\n";
        ::setenv("XDQ_ROOT", root_.path().c_str(), 1);
        ::setenv("XDQINSTANCE", name_.c_str(), 1);
        hostSetInstanceName(nullptr);
    }
    ~Instance() {
        TVXLM_LOCK_ERROR e{0, 0};
        if (service_ != nullptr) TvxStopLockingService(TVXLM_STOP_FORCE{1}, &service_, &e);
        if (service_ != nullptr) TvxDiscardLockingService(&service_, &e);
        holder_.reset();
    }
    // The instance services: the holder and the lock service "TEXT".
    bool start() {
        holder_ = std::make_unique<lmproc::HolderThread>(name_);
        const std::string config = root_.file("xdqextlm.cfg");
        std::ofstream(config) << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"2\"/>\r\n";
        TVXLM_LOCK_ERROR e{0, 0};
        return holder_->up() &&
               TvxStartLockingService(name_.c_str(), "TEXT", config.c_str(), &service_, &e) == TVXLM_RC_OK;
    }

private:
    static int& count() {
        static int n = 0;
        return n;
    }
    tvxtest::ScratchDir root_{"tvxctlst"};
    std::string name_;
    std::unique_ptr<lmproc::HolderThread> holder_;
    void* service_ = nullptr;
};

struct Outcome {
    uint32_t result;
    int code;
    int kind;
    uint64_t reason;
    std::string message;
};

// The command as the client factory makes it, run as the entry point runs
// it, with its error object.
Outcome status() {
    TvxClientCommandFactory factory;
    TvxError error;
    Outcome o{};
    TvxCommand* command = factory.createCommand(0, "CONTROL STATUS", o.result, error);
    if (command == nullptr) return o;
    o.result = command->executeCommand(error);
    delete command;
    o.code = error.currentEntry().errorCode;
    o.kind = error.currentEntry().kind;
    o.reason = error.currentEntry().reason;
    TvxAdministration::getMessage(error, o.message);
    return o;
}

TEST(ControlStatus, TheOwnerOfARunningInstanceGetsMessage2) {
    Instance instance(processUser());
    ASSERT_TRUE(instance.start());
    const Outcome o = status();
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.kind, TVX_ERROR_INFORMATIONAL);
    EXPECT_EQ(o.reason, 9u);
    EXPECT_EQ(o.message, "TVX0002I The instance services are running.");
}

TEST(ControlStatus, AStoppedInstanceGives184) {
    Instance instance(processUser());
    const Outcome o = status();
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(o.code, 184);
    EXPECT_EQ(o.reason, 9u);
}

// The owner test comes before the services are looked at: the stopped
// instance gives 228, not 184.
TEST(ControlStatus, AnotherUserGets228WithTheOwner) {
    Instance instance("someoneelse");
    const Outcome o = status();
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(o.code, 228);
    EXPECT_EQ(o.reason, 77u);
    EXPECT_EQ(o.message, "TVX0228E Only the instance owner \"someoneelse\" may run this command.");
}

TEST(ControlStatus, WithoutXDQINSTANCEItIs139) {
    Instance instance(processUser());
    ::unsetenv("XDQINSTANCE");
    const Outcome o = status();
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(o.code, 139);
}

// CONTROL runs only where it was issued: a server never makes it.
TEST(ControlFactory, TheServerFactoryMakesNoControlCommand) {
    TvxServerCommandFactory factory("DB", "USER");
    TvxError error;
    uint32_t result = 0;
    EXPECT_EQ(factory.createCommand(0, "CONTROL STATUS", result, error), nullptr);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
}

}  // namespace
