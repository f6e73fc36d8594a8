// The service database without running services: creation and its refusals,
// configuration and description, deletion, the database lock, the host
// instances' services beside the records, and the records' files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "host/host_service.h"
#include "tests/platform/service/service_test_util.h"

namespace {

using svctest::Handle;
using svctest::ServiceTest;

// The description, "(none)" without one, or the error.
std::string descriptionOf(SC_HANDLE service) {
    // Asks twice. The first call, without a buffer, has to fail with ERROR_INSUFFICIENT_BUFFER and
    // leave the size in needed; another failure comes back as "error N", so a test that compares
    // texts shows the code in its message.
    uint32_t needed = 0;
    if (QueryServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return "error " + std::to_string(GetLastError());
    // Rounds past needed, 20 bytes giving 20 / 8 + 1 = 3 elements or 24 bytes; 64-bit elements
    // align the structure for its pointer.
    std::vector<uint64_t> buffer(needed / 8 + 1);
    auto* d = reinterpret_cast<SERVICE_DESCRIPTIONA*>(buffer.data());
    if (!QueryServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, d, needed, &needed))
        return "error " + std::to_string(GetLastError());
    // The text is copied into the returned string before the buffer that holds it goes.
    return d->lpDescription == nullptr ? "(none)" : d->lpDescription;
}

// Hands the text on as it is, null included, because null and "" ask for different things: one
// leaves the description, the other removes it. The cast is there because the structure's field is
// not const.
BOOL describe(SC_HANDLE service, const char* text) {
    SERVICE_DESCRIPTIONA d{const_cast<char*>(text)};
    return ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &d);
}

// Creates with one handle and reads back through a second one with narrower rights, so nothing
// here depends on the creating handle or its full access.
TEST_F(ServiceTest, ACreatedServiceKeepsItsConfigurationAndDescription) {
    Handle created(hostCreateService(manager_.get(), "XDQEXT - INST1-0", "XDQEXT - XDQCOPY1 - INST1-0",
                                     SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                     SERVICE_ERROR_NORMAL, "/opt/xdq/bin/tvxlock", nullptr, nullptr, nullptr,
                                     ".\\inst1", "PW-s3cret-pw"));
    ASSERT_TRUE(created) << GetLastError();
    // The rights match the calls below: configuration and description queries, describe() and
    // state().
    Handle service(
        open("XDQEXT - INST1-0", SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG | SERVICE_QUERY_STATUS));
    ASSERT_TRUE(service);

    std::vector<uint64_t> buffer(64);
    uint32_t needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    // 16 bytes cannot hold even the fixed part of the structure, so the call must fail and still
    // put the full size in needed.
    EXPECT_FALSE(QueryServiceConfigA(service.get(), config, 16, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The buffer has 64 * 8 = 512 bytes. Without this check a larger needed would be passed on as
    // the size of a buffer that is smaller.
    ASSERT_LE(needed, buffer.size() * 8);
    ASSERT_TRUE(QueryServiceConfigA(service.get(), config, needed, &needed));
    EXPECT_EQ(config->dwServiceType, SERVICE_WIN32_OWN_PROCESS);
    EXPECT_EQ(config->dwStartType, SERVICE_DEMAND_START);
    EXPECT_EQ(config->dwErrorControl, SERVICE_ERROR_NORMAL);
    EXPECT_STREQ(config->lpBinaryPathName, "/opt/xdq/bin/tvxlock");
    EXPECT_STREQ(config->lpServiceStartName, ".\\inst1");
    EXPECT_STREQ(config->lpDisplayName, "XDQEXT - XDQCOPY1 - INST1-0");
    EXPECT_STREQ(config->lpDependencies, "");
    EXPECT_EQ(state(service.get()), SERVICE_STOPPED);

    // No description, one set and read back, an empty text removes it, a
    // null one leaves it.
    EXPECT_EQ(descriptionOf(service.get()), "(none)");
    ASSERT_TRUE(describe(service.get(), "XDQ Velmora"));
    EXPECT_EQ(descriptionOf(service.get()), "XDQ Velmora");
    ASSERT_TRUE(describe(service.get(), nullptr));
    EXPECT_EQ(descriptionOf(service.get()), "XDQ Velmora");
    ASSERT_TRUE(describe(service.get(), ""));
    EXPECT_EQ(descriptionOf(service.get()), "(none)");
    // A line break, a control byte and a byte that is not valid UTF-8 must come back unchanged, so
    // the stored form may not treat them as separators or convert them.
    const std::string lines = "line one\nline two\n\x01\xff end";
    ASSERT_TRUE(describe(service.get(), lines.c_str()));
    EXPECT_EQ(descriptionOf(service.get()), lines);

    // Without an account a service runs as the local system's.
    Handle plain(create("PLAIN"));
    ASSERT_TRUE(plain);
    Handle reopened(open("PLAIN"));
    // config still points into the 512-byte buffer above; this call overwrites the first service's
    // values.
    ASSERT_TRUE(QueryServiceConfigA(reopened.get(), config, 512, &needed)) << GetLastError();
    EXPECT_STREQ(config->lpServiceStartName, "LocalSystem");
    // Created with a null display name, the service shows its own name instead.
    EXPECT_STREQ(config->lpDisplayName, "PLAIN");
}

// Works against two existing services: "SVC A" shown as "Display A", and "SVC M", which is deleted
// and made again. A refusal has to give the exact code, as callers tell the causes apart by it.
TEST_F(ServiceTest, CreationIsRefusedWithTheManagersCodes) {
    Handle first(create("SVC A", "Display A"));
    ASSERT_TRUE(first);
    Handle marked(create("SVC M"));
    ASSERT_TRUE(marked);
    ASSERT_TRUE(DeleteService(marked.get()));  // stopped: gone at once
    // The deleted service's handle is still open here, so an open handle must not keep the name of
    // a stopped service taken.
    Handle remade(create("SVC M"));
    EXPECT_TRUE(remade) << GetLastError();

    // Service names and display names share one set: "SVC B" may not be shown as "SVC A", nor may
    // a service be named "Display A". A taken service name gives ERROR_SERVICE_EXISTS even with a
    // new display name, while a clash that involves a display name gives
    // ERROR_DUPLICATE_SERVICE_NAME. The binary must be an absolute path, and a quoted one needs
    // its closing quote and no stray quote after it.
    const struct {
        const char* name;
        const char* display;
        const char* binary;
        uint32_t error;
    } cases[] = {
        {"SVC A", nullptr, TVX_SVC_PROGRAM, ERROR_SERVICE_EXISTS},
        {"SVC A", "Another display", TVX_SVC_PROGRAM, ERROR_SERVICE_EXISTS},
        {"SVC B", "Display A", TVX_SVC_PROGRAM, ERROR_DUPLICATE_SERVICE_NAME},
        {"SVC B", "SVC A", TVX_SVC_PROGRAM, ERROR_DUPLICATE_SERVICE_NAME},
        {"Display A", nullptr, TVX_SVC_PROGRAM, ERROR_DUPLICATE_SERVICE_NAME},
        {"", nullptr, TVX_SVC_PROGRAM, ERROR_INVALID_NAME},
        {"A/B", nullptr, TVX_SVC_PROGRAM, ERROR_INVALID_NAME},
        {"A\\B", nullptr, TVX_SVC_PROGRAM, ERROR_INVALID_NAME},
        {"SVC C", nullptr, "", ERROR_INVALID_PARAMETER},
        {"SVC C", nullptr, "bin/tvxlock", ERROR_INVALID_PARAMETER},
        {"SVC C", nullptr, "\"bin/tvxlock\"", ERROR_INVALID_PARAMETER},
        {"SVC C", nullptr, "\"/opt/a\" b\"", ERROR_INVALID_PARAMETER},
        {"SVC C", nullptr, "\"/opt/tvxlock", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        // Clears the code of the case before, which could otherwise pass for this one's.
        SetLastError(0);
        Handle h(create(c.name, c.display, c.binary));
        EXPECT_FALSE(h) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name << " / " << (c.display ? c.display : "(null)");
    }
    // Called directly, because create() takes a std::string and that cannot be built from a null
    // pointer.
    Handle none(CreateServiceA(manager_.get(), nullptr, nullptr, SERVICE_ALL_ACCESS,
                               SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                               TVX_SVC_PROGRAM, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(none);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    // Also direct, since create() fixes the service type, the one argument that is varied here.
    Handle shared(CreateServiceA(manager_.get(), "SVC D", nullptr, SERVICE_ALL_ACCESS, 0x20,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, TVX_SVC_PROGRAM, nullptr,
                                 nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(shared);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // A manager opened without the right to create, and no root at all.
    Handle connectOnly(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    // The name is free and the other arguments are acceptable, so the missing create right is the
    // sole cause left for the refusal.
    Handle denied(CreateServiceA(connectOnly.get(), "SVC E", nullptr, SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                 TVX_SVC_PROGRAM, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(denied);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Any manager handle may open a service: connecting comes with every
    // right asked.
    Handle createOnly(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    Handle opened(OpenServiceA(createOnly.get(), "SVC A", SERVICE_ALL_ACCESS));
    EXPECT_TRUE(opened) << GetLastError();
    // Comes last, as the steps above need the root. The manager handle was opened while it was
    // set, so creation has to look the root up again rather than rely on that handle.
    unsetenv("XDQ_ROOT");
    Handle rootless(create("SVC F"));
    EXPECT_FALSE(rootless);
    EXPECT_EQ(GetLastError(), ERROR_DATABASE_DOES_NOT_EXIST);
}

// The creating handle outlives the service on purpose: after the deletion, status, start and a
// second delete through it must report that the service does not exist.
TEST_F(ServiceTest, ADeletedServiceIsGoneForEveryCall) {
    Handle service(create("GOING"));
    ASSERT_TRUE(service);
    // Opened before the deletion and without the right to delete. The refusal must leave the
    // service in place, which the successful deletion after it confirms.
    Handle queryOnly(open("GOING", SERVICE_QUERY_STATUS));
    EXPECT_FALSE(DeleteService(queryOnly.get()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(DeleteService(service.get()));
    Handle reopened(open("GOING"));
    EXPECT_FALSE(reopened);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    SERVICE_STATUS s{};
    EXPECT_FALSE(QueryServiceStatus(service.get(), &s));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_FALSE(StartServiceA(service.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_FALSE(DeleteService(service.get()));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    // A name that was not created gives the same code as a deleted one.
    Handle unknown(open("NEVER"));
    EXPECT_FALSE(unknown);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}

// The second attempt uses the same manager handle in the same process, so the lock is not
// recursive, and it fails with a code instead of waiting for the holder.
TEST_F(ServiceTest, TheDatabaseLockHasOneHolderAtATime) {
    SC_LOCK lock = LockServiceDatabase(manager_.get());
    ASSERT_NE(lock, nullptr) << GetLastError();
    EXPECT_EQ(LockServiceDatabase(manager_.get()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DATABASE_LOCKED);
    // A manager handle is not a lock. The refusal must also leave the real lock held, as the
    // unlock that follows has to succeed.
    EXPECT_FALSE(UnlockServiceDatabase(manager_.get()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_LOCK);
    ASSERT_TRUE(UnlockServiceDatabase(lock));
    SC_LOCK again = LockServiceDatabase(manager_.get());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(UnlockServiceDatabase(again));
    EXPECT_FALSE(UnlockServiceDatabase(again));
}

// The host instances stay services that can be read but not driven, and no
// service of the database may take an instance's name.
TEST_F(ServiceTest, AHostInstanceIsAServiceToReadOnly) {
    // A folder with an instance.cfg is enough to make an instance; no record is created for it.
    // Its OWNER, inst7, is then reported as the account ".\inst7".
    ASSERT_EQ(mkdir(root_.file("INST7").c_str(), 0700), 0);
    std::ofstream(root_.file("INST7/instance.cfg")) << "OWNER = inst7\n";
    Handle instance(open("INST7"));
    ASSERT_TRUE(instance);
    std::vector<uint64_t> buffer(64);
    uint32_t needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    ASSERT_TRUE(QueryServiceConfigA(instance.get(), config, 512, &needed));
    EXPECT_STREQ(config->lpServiceStartName, ".\\inst7");
    EXPECT_EQ(descriptionOf(instance.get()), "(none)");
    SERVICE_STATUS s{};
    // The handle was opened with full access, so these refusals come from what the service is and
    // not from the rights that were asked for.
    EXPECT_FALSE(QueryServiceStatus(instance.get(), &s));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(StartServiceA(instance.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteService(instance.get()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    Handle clash(create("INST7"));
    EXPECT_FALSE(clash);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);
}

// A partitioned instance has a host service for each partition of its list
// (read as the host reads it: a line over 79 characters ends the list),
// named the instance, "-" and the number, with the instance's account.
TEST_F(ServiceTest, EachPartitionOfAPartitionedInstanceIsAHostService) {
    ASSERT_EQ(mkdir(root_.file("INST8").c_str(), 0700), 0);
    std::ofstream(root_.file("INST8/instance.cfg")) << "OWNER = inst8\n";
    const std::string nodes = root_.file("INST8/xdqnodes.cfg");
    // The fourth line tests loose spelling: leading blanks, a plus sign and a tab still give
    // partition 13. The fifth has 13 characters before the 70 x's, 83 in all and so over 79; it
    // ends the list, and the well-formed line for 15 behind it is not reached.
    std::ofstream(nodes) << "0 localhost 0\n1 localhost 1\n12 otherhost 0\n  +13\totherhost\n14 otherhost "
                         << std::string(70, 'x') << "\n15 otherhost\n";
    // Names must match the plain number: "INST8-01" is not partition 1, though "+13" in the list
    // is reached as "INST8-13". The instance itself stays a service beside its partitions, and
    // "INST9-0" has no instance folder behind it.
    const struct {
        const char* name;
        bool exists;
    } cases[] = {{"INST8-0", true},   {"INST8-1", true},   {"INST8-12", true}, {"INST8-13", true},
                 {"INST8-14", false}, {"INST8-15", false}, {"INST8-2", false}, {"INST8-01", false},
                 {"INST8-", false},   {"INST8-x", false},  {"INST9-0", false}, {"-0", false},
                 {"INST8", true}};
    for (const auto& c : cases) {
        Handle service(open(c.name, SERVICE_QUERY_CONFIG));
        EXPECT_EQ(static_cast<bool>(service), c.exists) << c.name;
        if (c.exists) {
            std::vector<uint64_t> buffer(64);
            uint32_t needed = 0;
            auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
            ASSERT_TRUE(QueryServiceConfigA(service.get(), config, 512, &needed)) << c.name;
            EXPECT_STREQ(config->lpServiceStartName, ".\\inst8") << c.name;
        } else {
            EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST) << c.name;
        }
    }
    // A partition's name is reserved just as an instance's is, although the database holds no
    // record of it.
    Handle clash(create("INST8-1"));
    EXPECT_FALSE(clash);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);
    // One partition is no partitioned instance.
    std::ofstream(nodes, std::ios::trunc) << "0 localhost 0\n";
    // The unnamed stream closed at the end of its statement, so the shorter list is on disk.
    // "INST8-0" existed under the longer list, so the list has to be read afresh.
    EXPECT_FALSE(Handle(open("INST8-0", SERVICE_QUERY_CONFIG)));
}

// Checks permissions and contents first, then damages the record and loosens the directory in
// turn, restoring the record in between so that each refusal has a single cause.
TEST_F(ServiceTest, TheDatabaseIsTheOwnersAloneAndItsRecordsAreReadWholeOrNotAtAll) {
    Handle service(create("XDQEXT - FILES", nullptr, TVX_SVC_PROGRAM, "user", "PW-n0t-kept"));
    ASSERT_TRUE(service);
    struct stat st;
    ASSERT_EQ(stat(root_.file("services").c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits too, so they must be clear as well.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    std::string record;
    for (const auto& e : std::filesystem::directory_iterator(root_.file("services"))) {
        ASSERT_EQ(stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
        // The password was given at creation, so its absence from the files here shows that it is
        // not written out in plain text.
        EXPECT_EQ(svctest::readFile(e.path()).find("PW-n0t-kept"), std::string::npos) << e.path();
        // One service was created, so one .svc file is expected; other files may lie beside it.
        if (e.path().extension() == ".svc") record = e.path();
    }
    ASSERT_FALSE(record.empty());

    // A record cut short is refused, not read in part.
    const std::string whole = svctest::readFile(record);
    // Takes the last four bytes away. The open must then report a damaged file, not a service that
    // does not exist, which would hide the damage.
    ASSERT_EQ(truncate(record.c_str(), static_cast<off_t>(whole.size() - 4)), 0);
    Handle cut(open("XDQEXT - FILES"));
    EXPECT_FALSE(cut);
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    // Puts the same bytes back and closes at once, so the next open sees the full record.
    std::ofstream(record, std::ios::binary) << whole;
    Handle restored(open("XDQEXT - FILES"));
    EXPECT_TRUE(restored);

    // A directory others may write to is not the manager's.
    ASSERT_EQ(chmod(root_.file("services").c_str(), 0770), 0);
    // Mode 0770 adds write access for the group. The record is whole again, so the directory's
    // mode alone explains the refusal.
    Handle refused(open("XDQEXT - FILES"));
    EXPECT_FALSE(refused);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_EQ(chmod(root_.file("services").c_str(), 0700), 0);
}

}  // namespace
