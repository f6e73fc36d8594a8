// libTVXERROR.so shows the plain functions and the exported class members,
// and leaves the index library's getter to the index library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "tvxerror.h"

namespace {

TEST(ErrorLibrary, ExportsItsInterface) {
    void* lib = dlopen(TVXERROR_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const char* const names[] = {
        "TvxErrorInitialise", "TvxErrorInitialiseSingle", "TvxErrorInitialiseFromOther", "TvxErrorReset",
        "TvxErrorSetErrorInternal", "TvxErrorSetTvxError", "TvxErrorSetTvxWarning",
        "TvxErrorSetTvxInformational", "TvxErrorSetXDQError", "TvxErrorSetPX5Error", "TvxErrorSetHVKError",
        "TvxErrorSetCNETError", "TvxErrorSetSystemError", "TvxErrorSetLockMgrError", "TvxErrorAddMsgString",
        "TvxErrorAddMsgLong", "TvxErrorAddMsgChar", "TvxErrorAddMsgBinary", "TvxErrorAddTraceString",
        "TvxErrorAddTraceLong", "TvxErrorAddTraceChar", "TvxErrorAddTraceBinary",
        "TvxErrorOverWriteTvxReasonSingle", "TvxErrorRemapDefaultError", "TvxErrorGenerateMessage",
        "TvxErrorGenerateMessageNoConv", "TvxErrorGenerateMessageWithCodepage", "TvxErrorTrace",
        "TvxErrorMapToSQLSTATE", "TvxErrorGetExportSize", "TvxErrorExport", "TvxErrorImport",
        "TvxErrorImportBuffer",
        // TvxError: virtual table, destructors, assignment, the UTF-8 switch.
        "_ZTV8TvxError", "_ZN8TvxErrorD1Ev", "_ZN8TvxErrorD0Ev", "_ZN8TvxErroraSERKS_",
        // TvxDataConverter.
        "_ZTV16TvxDataConverter", "_ZN16TvxDataConverterC1EjjR8TvxError",
        "_ZN16TvxDataConverterC1ER8TvxError", "_ZN16TvxDataConverterD1Ev",
        "_ZN16TvxDataConverter11convertDataEjjmPKcR8TvxError",
        "_ZN16TvxDataConverter11convertDataEmPKcR8TvxError", "_ZNK16TvxDataConverter13getTargetSizeEv",
        "_ZNK16TvxDataConverter13getTargetDataEv"};
    for (const char* name : names) {
        void* sym = dlsym(lib, name);
        ASSERT_NE(sym, nullptr) << name;
        Dl_info info{};
        ASSERT_NE(dladdr(sym, &info), 0) << name;
        EXPECT_NE(std::string(info.dli_fname).find("libTVXERROR.so"), std::string::npos) << name;
    }
    // The UTF-8 switch is thread-local: the library answers with this
    // thread's own.
    EXPECT_EQ(dlsym(lib, "_ZN8TvxError23cvGenerateMessageInUTF8E"),
              static_cast<void*>(&TvxError::cvGenerateMessageInUTF8));
    // Found, if at all, in the index library that owns it.
    if (void* getter = dlsym(lib, "duvErrorInfoGetHVKCode")) {
        Dl_info info{};
        ASSERT_NE(dladdr(getter, &info), 0);
        EXPECT_EQ(std::string(info.dli_fname).find("libTVXERROR.so"), std::string::npos) << info.dli_fname;
    }
    dlclose(lib);
}

}  // namespace
