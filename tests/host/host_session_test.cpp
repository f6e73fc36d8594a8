// The session services a server registers for its routines: none at first
// (nothing cancelled, every index refused, no user, the default search
// memory), a server's answers passed on with their texts ended inside their
// fields and a property string's length inside its buffer, a failing answer
// a refusal that still names the user, the search memory setting read at
// each call.
#include <gtest/gtest.h>

#include <cstring>

#include "host/host_defs.h"
#include "host/host_session.h"

namespace {

struct Server {
    static inline int32_t cancel = 0;
    static inline int32_t rc = 0;
    static inline int32_t refreshSeen = -1;
    static int32_t cancelRequested() { return cancel; }
    static int32_t textIndexAccess(const char* name, int32_t refresh, HostTextIndexAccess* answer) {
        refreshSeen = refresh;
        answer->verdict = std::strcmp(name, "IX") == 0 ? HOST_ACCESS_BOUND : HOST_ACCESS_ANY;
        std::memset(answer->user, 'U', sizeof answer->user);  // no NUL of its own
        std::strcpy(answer->indexDirectory, "/ix/idx");
        std::strcpy(answer->workDirectory, "/ix/work");
        std::memset(answer->instancePath, 'P', sizeof answer->instancePath);
        std::memset(answer->instanceName, 'N', sizeof answer->instanceName);
        answer->propsLength = sizeof answer->props + 1;
        return rc;
    }
    static uint32_t currentUser() { return 42; }
    static inline int64_t memoryKb = 0;
    static int64_t searchMemoryKb() { return memoryKb; }
};

TEST(SessionServices, NoneUntilAServerRegistersThem) {
    hostSetSessionServices(nullptr);
    HostTextIndexAccess a;
    std::memset(&a, 0x55, sizeof a);
    EXPECT_EQ(hostCancelRequested(), 0);
    EXPECT_EQ(hostTextIndexAccess("IX", 0, &a), HOST_RC_FAILED);
    EXPECT_EQ(a.verdict, HOST_ACCESS_REFUSED);
    EXPECT_STREQ(a.user, "");
    EXPECT_STREQ(a.indexDirectory, "");
    EXPECT_EQ(a.propsLength, 0u);
    EXPECT_EQ(hostTextIndexAccess(nullptr, 0, &a), HOST_RC_BAD_ARGUMENT);
    EXPECT_EQ(hostCurrentUser(), 0u);
    EXPECT_EQ(hostSearchMemoryLimit(), uint64_t{256} << 20);

    const HostSessionServices services{&Server::cancelRequested, &Server::textIndexAccess,
                                       &Server::currentUser, &Server::searchMemoryKb};
    hostSetSessionServices(&services);
    Server::cancel = 7;
    EXPECT_EQ(hostCancelRequested(), 1);
    Server::cancel = 0;
    EXPECT_EQ(hostCancelRequested(), 0);

    EXPECT_EQ(hostTextIndexAccess("IX", 1, &a), 0);
    EXPECT_EQ(Server::refreshSeen, 1);
    EXPECT_EQ(a.verdict, HOST_ACCESS_BOUND);
    EXPECT_EQ(std::strlen(a.user), sizeof a.user - 1);
    EXPECT_STREQ(a.indexDirectory, "/ix/idx");
    EXPECT_STREQ(a.workDirectory, "/ix/work");
    EXPECT_EQ(std::strlen(a.instancePath), sizeof a.instancePath - 1);
    EXPECT_EQ(std::strlen(a.instanceName), sizeof a.instanceName - 1);
    EXPECT_EQ(a.propsLength, 0u);
    EXPECT_EQ(hostCurrentUser(), 42u);
    // The setting in kB, read at each call; 0 is no limit, a value below 0
    // the default.
    for (const auto& [kb, bytes] : {std::pair<int64_t, uint64_t>{64, 65536},
                                    {0, 0},
                                    {-1, uint64_t{256} << 20},
                                    {int64_t{1} << 31, uint64_t{1} << 41}}) {
        Server::memoryKb = kb;
        EXPECT_EQ(hostSearchMemoryLimit(), bytes) << kb;
    }

    Server::rc = HOST_RC_NO_MEMORY;
    EXPECT_EQ(hostTextIndexAccess("OTHER", 0, &a), HOST_RC_NO_MEMORY);
    EXPECT_EQ(a.verdict, HOST_ACCESS_REFUSED);
    EXPECT_EQ(std::strlen(a.user), sizeof a.user - 1);
    EXPECT_STREQ(a.indexDirectory, "");
    EXPECT_STREQ(a.instancePath, "");
    Server::rc = 0;
    hostSetSessionServices(nullptr);
    EXPECT_EQ(hostCancelRequested(), 0);
}

}  // namespace
