// Executable and library files over the platform's search and loader.
#include "zol_library.h"

#include <cstring>
#include <new>
#include <string>

#include "win/win_library.h"
#include "zol_envvar.h"
#include "zol_memmgr.h"

namespace {

bool hasPathPart(const ZolClFilenameABase& name) { return name.getBaseName() != name.getAsCString(); }

// lib<name>.so for a name without extension; other names stay as they are.
ZolClFilename libraryName(const ZolClFilename& name) {
    ZolClFilename mapped(name);
    if (*mapped.getExtension() != '\0' || *mapped.getBaseName() == '\0') return mapped;
    std::string file = std::string("lib") + name.getBaseName() + ZolClDllFile::getDefaultFileType();
    if (!mapped.setNewName(file.c_str())) return ZolClFilename();  // too long: names nothing
    return mapped;
}

}  // namespace

// ---------------------------------------------------------------- programs

ZolClExeFile::ZolClExeFile(const ZolClFilename& name)
    : ZolClFile(name, nullptr), m_bFoundInSystemPath(false) {
    if (!hasPathPart(m_clName)) {
        determinePath(false, getSystemPathEnvironmentVariable());
    } else if (!m_clName.isExistent() && m_clName.getAsCString()[0] != '/' &&
               ZolClEnvironmentVariableQueryOnly("ZOL_NEWPROCESS_USEPATH").hasValueEnabled()) {
        m_clName.removePath();
        determinePath(false, getSystemPathEnvironmentVariable());
    }
}

ZolClExeFile::ZolClExeFile(const ZolClFilename& name, const char* pszDefaultType, bool bLibrary,
                           const char* pszPathVariable)
    : ZolClFile(name, pszDefaultType), m_bFoundInSystemPath(false) {
    if (!hasPathPart(m_clName)) determinePath(bLibrary, pszPathVariable);
}

ZolClExeFile::~ZolClExeFile() = default;

bool ZolClExeFile::isFoundInSystemPath() const { return m_bFoundInSystemPath; }

bool ZolClExeFile::determinePath(bool bLibrary, const char*) {
    char found[ZolClFilenameABase::MAX_NAME + 1];
    size_t n = winSearchPath(m_clName.getAsCString(), bLibrary ? WIN_SEARCH_LIBRARY : WIN_SEARCH_PROGRAM,
                             found, sizeof found);
    m_bFoundInSystemPath = n != 0 && m_clName.init(found);
    return m_bFoundInSystemPath;
}

// ---------------------------------------------------------------- libraries

ZolClDllFile::ZolClDllFile(const ZolClFilename& name)
    : ZolClExeFile(libraryName(name), getDefaultFileType(), true, getSystemPathEnvironmentVariable()),
      m_hModule(nullptr) {
    load();
}

ZolClDllFile::~ZolClDllFile() {
    winFreeLibrary(m_hModule);
    m_hModule = nullptr;
}

void ZolClDllFile::load() {
    int err = 0;
    m_hModule = winLoadLibrary(m_clName.getAsCString(), &err);
    if (m_hModule == nullptr) setError(static_cast<uint32_t>(err), ZOL_EC_RESOURCE_MISSING);
}

ZolClDllProcLoaderFile::~ZolClDllProcLoaderFile() = default;

ZolPfuProcedure ZolClDllProcLoaderFile::getProcedure(const char* pszName) const {
    return reinterpret_cast<ZolPfuProcedure>(winGetProcAddress(m_hModule, pszName));
}

// ---------------------------------------------------------------- plain interface

void* zolDllProcLoaderOpen(const char* pszFilename) {
    ZolClFilename name(pszFilename != nullptr ? pszFilename : "");
    void* memory = ZolClMemoryManager::allocate(sizeof(ZolClDllProcLoaderFile));
    auto* loader = new (memory) ZolClDllProcLoaderFile(name);
    if (loader->isLoaded()) return loader;
    loader->~ZolClDllProcLoaderFile();
    ZolClMemoryManager::free(memory);
    return nullptr;
}

ZolPfuProcedure zolDllProcLoaderGetProcedure(void* pvHandle, const char* pszName) {
    if (pvHandle == nullptr) return nullptr;
    return static_cast<ZolClDllProcLoaderFile*>(pvHandle)->getProcedure(pszName);
}

void zolDllProcLoaderClose(void* pvHandle) {
    if (pvHandle == nullptr) return;
    auto* loader = static_cast<ZolClDllProcLoaderFile*>(pvHandle);
    loader->~ZolClDllProcLoaderFile();
    ZolClMemoryManager::free(loader);
}
