/*
 * Tests how names of shared libraries and programs are resolved to files, and how a loaded library
 * hands out its entry points. The library tests go from a given name to the mapped name, then to
 * the load result, the stored error and the procedure lookup. The program tests stop at the
 * resolved name and at whether a search found it. Those tests change the working directory, PATH
 * and a switch in the environment, which belong to the whole process, so their fixture saves and
 * restores them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fs_fixture.h"
#include "zol_library.h"

namespace {

// Resolves links and relative parts so that two spellings of one file compare equal. A name that
// realpath cannot resolve comes back unchanged, so a failed comparison still prints the name that
// was found.
std::string canonical(const char* name) {
    char resolved[PATH_MAX];
    return realpath(name, resolved) != nullptr ? resolved : name;
}

TEST(Library, LoadsByFullNameAndFindsEntryPoints) {
    ZolClDllProcLoaderFile lib{ZolClFilename(ZOLT_TESTLIB)};
    ASSERT_TRUE(lib.isLoaded());
    EXPECT_FALSE(lib.isFoundInSystemPath());
    EXPECT_STREQ(lib.getAsCString(), ZOLT_TESTLIB);
    // A successful load leaves error id 0; the failure cases below expect an errno value in the
    // same field.
    EXPECT_EQ(lib.getError().ulErrorId, 0u);
    ZolPfuProcedure answer = lib.getProcedure("zolTestAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(lib.getProcedure("noSuchEntryPoint"), nullptr);
}

TEST(Library, BareNameIsMappedAndSearchedInTheInstallation) {
    ZolClDllProcLoaderFile lib{ZolClFilename("zoltestfn")};
    EXPECT_TRUE(lib.isFoundInSystemPath());
    // The search may reach the file by another spelling of its directory, so both sides are made
    // canonical before comparing.
    EXPECT_EQ(canonical(lib.getAsCString()), canonical(ZOLT_TESTLIB));
    ASSERT_TRUE(lib.isLoaded());
    ASSERT_NE(lib.getProcedure("zolTestAnswer"), nullptr);
    EXPECT_EQ(lib.getProcedure("zolTestAnswer")(), 42);
}

TEST(Library, FailuresLeaveANullModule) {
    // The mapping adds lib in front and .so behind the last part of the name: /nowhere/filterlib
    // becomes /nowhere/libfilterlib.so. A name that already has an extension, such as
    // filterlib.dll, stays as it is. The mapped name is kept even though loading fails.
    const struct {
        const char* given;
        const char* name;
    } cases[] = {
        {"/nowhere/filterlib", "/nowhere/libfilterlib.so"},  // a path: never searched
        {"/nowhere/filterlib.dll", "/nowhere/filterlib.dll"},
        {"nosuchlibzz", "libnosuchlibzz.so"},
    };
    for (const auto& c : cases) {
        ZolClDllProcLoaderFile lib{ZolClFilename(c.given)};
        EXPECT_STREQ(lib.getAsCString(), c.name);
        EXPECT_FALSE(lib.isLoaded());
        EXPECT_FALSE(lib.isFoundInSystemPath());
        EXPECT_EQ(lib.getError().ulErrorId, static_cast<uint32_t>(ENOENT)) << c.given;
        EXPECT_EQ(lib.getError().enErrorClass, ZOL_EC_RESOURCE_MISSING);
        EXPECT_EQ(lib.getProcedure("zolTestAnswer"), nullptr);
    }
    // Found, but not a library.
    std::string garbage = "/tmp/zolnotalib." + std::to_string(getpid()) + ".so";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the load is tried. The process id in the name keeps parallel runs apart.
    std::ofstream(garbage) << "not an object file";
    {
        ZolClDllFile notALib{ZolClFilename(garbage.c_str())};
        EXPECT_FALSE(notALib.isLoaded());
        // The file exists, so the error is not ENOENT as above but ELIBBAD, although the error
        // class is the same.
        EXPECT_EQ(notALib.getError().ulErrorId, static_cast<uint32_t>(ELIBBAD));
        EXPECT_EQ(notALib.getError().enErrorClass, ZOL_EC_RESOURCE_MISSING);
    }
    std::remove(garbage.c_str());
}

TEST(Library, PlainInterface) {
    void* handle = zolDllProcLoaderOpen(ZOLT_TESTLIB);
    ASSERT_NE(handle, nullptr);
    ZolPfuProcedure answer = zolDllProcLoaderGetProcedure(handle, "zolTestAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(zolDllProcLoaderGetProcedure(handle, "missing"), nullptr);
    zolDllProcLoaderClose(handle);

    EXPECT_EQ(zolDllProcLoaderOpen("/nowhere/libx.so"), nullptr);
    // A null handle is accepted by both calls: the lookup gives null and the close does nothing.
    EXPECT_EQ(zolDllProcLoaderGetProcedure(nullptr, "zolTestAnswer"), nullptr);
    zolDllProcLoaderClose(nullptr);
}

class Programs : public TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        ASSERT_NE(getcwd(m_cwd, sizeof m_cwd), nullptr);
        const char* path = std::getenv("PATH");
        m_path = path != nullptr ? path : "";
    }
    void TearDown() override {
        // Goes back to the saved directory before the base class tears down its tree, since a test
        // may have made that tree the working directory.
        ASSERT_EQ(chdir(m_cwd), 0);
        setenv("PATH", m_path.c_str(), 1);
        unsetenv("ZOL_NEWPROCESS_USEPATH");
        TempTree::TearDown();
    }
    char m_cwd[PATH_MAX];
    std::string m_path;
};

TEST_F(Programs, BareNamesAreSearched) {
    ZolClExeFile helper{ZolClFilename("zoltesthelper")};
    EXPECT_TRUE(helper.isFoundInSystemPath());
    EXPECT_EQ(canonical(helper.getAsCString()), canonical(ZOLT_HELPER));

    ZolClExeFile sh{ZolClFilename("sh")};
    EXPECT_TRUE(sh.isFoundInSystemPath());
    EXPECT_EQ(sh.getAsCString()[0], '/');

    ZolClExeFile missing{ZolClFilename("nosuchprogzz")};
    EXPECT_FALSE(missing.isFoundInSystemPath());
    EXPECT_STREQ(missing.getAsCString(), "nosuchprogzz");

    ZolClExeFile withPath{ZolClFilename(ZOLT_HELPER)};
    EXPECT_FALSE(withPath.isFoundInSystemPath()) << "an existing file with a path is never searched";
    EXPECT_STREQ(withPath.getAsCString(), ZOLT_HELPER);
}

TEST_F(Programs, NeverTheCurrentDirectory) {
    // The file gets execute permission, so a failed search cannot be put down to its mode.
    write("zolcwdonly", "#!/bin/sh\n");
    chmod(path("zolcwdonly").c_str(), 0755);
    ASSERT_EQ(chdir(m_root.c_str()), 0);
    // The value .:: puts a dot and an empty entry in front of the old PATH. By POSIX convention
    // both mean the current directory, and the search has to pass over both.
    setenv("PATH", (".::" + m_path).c_str(), 1);
    ZolClExeFile here{ZolClFilename("zolcwdonly")};
    EXPECT_FALSE(here.isFoundInSystemPath());
    EXPECT_STREQ(here.getAsCString(), "zolcwdonly");

    setenv("PATH", (m_root + ":" + m_path).c_str(), 1);
    ZolClExeFile listed{ZolClFilename("zolcwdonly")};
    EXPECT_TRUE(listed.isFoundInSystemPath()) << "an absolute PATH entry is searched";
    EXPECT_EQ(std::string(listed.getAsCString()), path("zolcwdonly"));
}

TEST_F(Programs, UsePathSwitch) {
    ZolClExeFile absent{ZolClFilename("/missing/zoltesthelper")};
    EXPECT_FALSE(absent.isFoundInSystemPath());
    // With the switch unset, a name that contains a directory is not searched, even though its
    // last part is the helper that a bare name would find.
    ZolClExeFile relative{ZolClFilename("missing/zoltesthelper")};
    EXPECT_FALSE(relative.isFoundInSystemPath());
    EXPECT_STREQ(relative.getAsCString(), "missing/zoltesthelper");

    for (const char* on : {"ON", "yes", "True", "1"}) {
        setenv("ZOL_NEWPROCESS_USEPATH", on, 1);
        ZolClExeFile abs{ZolClFilename("/missing/zoltesthelper")};
        EXPECT_FALSE(abs.isFoundInSystemPath()) << "an absolute name does not fall back";
        EXPECT_STREQ(abs.getAsCString(), "/missing/zoltesthelper");
        // With the switch on, a relative name that does not exist falls back to its last part:
        // missing/zoltesthelper is searched as zoltesthelper. The absolute name above keeps its
        // full text.
        ZolClExeFile rel{ZolClFilename("missing/zoltesthelper")};
        EXPECT_TRUE(rel.isFoundInSystemPath()) << on;
        EXPECT_EQ(canonical(rel.getAsCString()), canonical(ZOLT_HELPER));
    }
    setenv("ZOL_NEWPROCESS_USEPATH", "off", 1);
    ZolClExeFile off{ZolClFilename("missing/zoltesthelper")};
    EXPECT_FALSE(off.isFoundInSystemPath());
}

}  // namespace
