// Trace settings, the trace environment and the process's trace instance.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "zol_envvar.h"
#include "zol_memmgr.h"
#include "zol_trace.h"

namespace {

constexpr uint32_t kSettingsMarker = 0x5A4F4C53;  // "ZOLS"
constexpr uint32_t kMinBuffer = 4096;
constexpr uint32_t kMaxBuffer = 16777216;
constexpr const char* kDefaultFormat = "%f%n   P: %p, T: %s, D: %l, C: %c%n   Data: %m (%x: %d%n)";
constexpr size_t kMaxKey = 64;

bool startsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != 0; ++text, ++prefix)
        if (toupper(static_cast<unsigned char>(*text)) != *prefix) return false;
    return true;
}

// Never destroyed: the clean-up below still needs it at unload.
std::mutex& instanceLock() {
    static auto* m = new std::mutex;
    return *m;
}

// Function nesting of the calling thread.
thread_local int32_t t_lNesting = 0;

// Deletes the instance (flushing its buffer) when the library is unloaded.
struct InstanceCleanup {
    ~InstanceCleanup() { ZolClTraceInstance::deleteInstance(); }
} g_cleanup;

}  // namespace

// ---------------------------------------------------------------- filter

ZolClTraceFilter::ZolClTraceFilter() : m_lDetail(ZOL_TRACE_DETAIL_LOW), m_ulProcessId(0), m_ulThreadId(0) {
    memset(m_achComponents, 0xFF, sizeof m_achComponents);
}

void ZolClTraceFilter::setDetail(const char* pszDetail) {
    if (pszDetail == nullptr)
        m_lDetail = ZOL_TRACE_DETAIL_OFF;
    else if (startsWithNoCase(pszDetail, "HIGH"))
        m_lDetail = ZOL_TRACE_DETAIL_HIGH;
    else if (startsWithNoCase(pszDetail, "MED"))
        m_lDetail = ZOL_TRACE_DETAIL_MED;
    else if (startsWithNoCase(pszDetail, "LOW"))
        m_lDetail = ZOL_TRACE_DETAIL_LOW;
    else
        m_lDetail = ZOL_TRACE_DETAIL_OFF;
}

void ZolClTraceFilter::setProcessId(const char* pszId) {
    m_ulProcessId = pszId != nullptr ? static_cast<uint32_t>(atol(pszId)) : 0;
}

void ZolClTraceFilter::setThreadId(const char* pszId) {
    m_ulThreadId = pszId != nullptr ? static_cast<uint32_t>(atol(pszId)) : 0;
}

void ZolClTraceFilter::enableComponentId(uint16_t usId) {
    if (usId < 256)
        m_achComponents[usId / 8] =
            static_cast<unsigned char>(m_achComponents[usId / 8] | (1u << (usId % 8)));
}

void ZolClTraceFilter::disableComponentId(uint16_t usId) {
    if (usId < 256)
        m_achComponents[usId / 8] =
            static_cast<unsigned char>(m_achComponents[usId / 8] & ~(1u << (usId % 8)));
}

void ZolClTraceFilter::enableAllComponentIds() { memset(m_achComponents, 0xFF, sizeof m_achComponents); }
void ZolClTraceFilter::disableAllComponentIds() { memset(m_achComponents, 0, sizeof m_achComponents); }

void ZolClTraceFilter::setComponentIdSet(uint16_t usFrom, uint16_t usTo, bool bEnable) {
    if (usFrom == 0) return;
    if (usTo == 0) usTo = usFrom;
    if (usTo > 255) usTo = 255;
    for (uint32_t id = usFrom; id <= usTo; ++id)
        bEnable ? enableComponentId(static_cast<uint16_t>(id))
                : disableComponentId(static_cast<uint16_t>(id));
}

void ZolClTraceFilter::enableComponentIds(const char* pszSet) {
    if (pszSet == nullptr) return;
    uint32_t from = 0, to = 0;
    bool upper = false, enable = true;
    auto clamp = [](uint32_t v) { return static_cast<uint16_t>(v > 65535 ? 65535 : v); };
    for (const char* p = pszSet;; ++p) {
        const char c = *p;
        if (c == ',' || c == '\0') {
            setComponentIdSet(clamp(from), clamp(to), enable);
            if (c == '\0') break;
            from = to = 0;
            upper = false;
            enable = true;
        } else if (c >= '0' && c <= '9') {
            uint32_t& v = upper ? to : from;
            if (v < 100000) v = v * 10 + static_cast<uint32_t>(c - '0');
        } else if (c == '.') {
            upper = true;
        } else if (c == '*') {
            from = 1;
            to = 255;
        } else if (c == '-') {
            enable = false;
        } else if (c == '+') {
            enable = true;
        }
    }
}

bool ZolClTraceFilter::usesCompIdFilter() const {
    for (uint16_t id = 1; id < 256; ++id)
        if (!matchesCompId(id)) return true;
    return false;
}

const char* ZolClTraceFilter::getDetailAsCString(ZolEnTraceDetail enDetail) {
    static const char* const names[] = {"OFF", "LOW", "MED", "HIGH"};
    return enDetail >= 0 && enDetail <= 3 ? names[enDetail] : nullptr;
}

// ---------------------------------------------------------------- settings

ZolClTraceSettings::ZolClTraceSettings() : m_pstRecord(&m_stOwn) { init(); }

ZolClTraceSettings::ZolClTraceSettings(void* pvRecord)
    : m_pstRecord(static_cast<ZolStTraceSettingsRecord*>(pvRecord)) {
    new (&m_pstRecord->clFilter) ZolClTraceFilter();
    init();
}

void ZolClTraceSettings::init() {
    m_pstRecord->ulMarker = kSettingsMarker;
    m_pstRecord->ulSwitches = COMPRESSION | AUTOSAVE;
}

void ZolClTraceSettings::initComponentIds(const char* pszSet) {
    m_pstRecord->clFilter.disableAllComponentIds();
    m_pstRecord->clFilter.enableComponentIds(pszSet);
}

// ---------------------------------------------------------------- environment

ZolClTraceEnvironment::ZolClTraceEnvironment(const char* pszKey, const char* pszInstance, bool bController)
    : ZolClResourceKeySemaphore(pszKey, pszInstance != nullptr ? pszInstance : "ZOLTRACEINSTANCE0"),
      m_pclBuffer(nullptr),
      m_pclSettings(nullptr),
      m_ulBufferSize(0),
      m_ulProcessId(ZolClProcessProperty().getId()),
      m_szFormat(),
      m_pvBlock(nullptr),
      m_bActive(false),
      m_bSharedMemory(false),
      m_bController(bController),
      m_ulExpanded(0),
      m_ulCompressed(0) {
    bool bWantActive = false;
    try {
        m_pclSettings = new (ZolClMemoryManager::allocate(sizeof(ZolClTraceSettings))) ZolClTraceSettings();
        determineSettingsFromEnvVars(pszKey != nullptr ? pszKey : "");
        bWantActive = m_bActive;
        m_bActive = false;
        m_pvBlock = ZolClMemoryManager::allocate(m_ulBufferSize);
        memset(m_pvBlock, 0, m_ulBufferSize);
        m_pclBuffer = new (ZolClMemoryManager::allocate(sizeof(ZolClTraceBufferManager)))
            ZolClTraceBufferManager(*this, m_pvBlock, m_ulBufferSize);
        if (m_pclSettings->isAutosave()) {
            m_pclBuffer->setOverflowHandler(&zolTraceSaveBuffer, this);
            if (!m_bController && m_pclSettings->isAutoclear()) removeOwnTraceFile();
        }
    } catch (...) {
        // A trace that cannot be set up stays off; the caller carries on.
    }
    if (bWantActive) activate();
}

ZolClTraceEnvironment::~ZolClTraceEnvironment() {
    if (m_pclBuffer != nullptr) {
        m_pclBuffer->flush();
        if (m_pclSettings != nullptr && m_pclSettings->isAutosave())
            m_pclBuffer->setOverflowHandler(nullptr, nullptr);
        m_pclBuffer->~ZolClTraceBufferManager();
        ZolClMemoryManager::free(m_pclBuffer);
    }
    if (!m_bSharedMemory) ZolClMemoryManager::free(m_pvBlock);
    if (m_pclSettings != nullptr) {
        m_pclSettings->~ZolClTraceSettings();
        ZolClMemoryManager::free(m_pclSettings);
    }
}

void ZolClTraceEnvironment::determineSettingsFromEnvVars(const char* pszKey) {
    char szKey[kMaxKey + 1];
    size_t n = 0;
    for (; pszKey[n] != 0 && n < kMaxKey; ++n)
        szKey[n] = static_cast<char>(toupper(static_cast<unsigned char>(pszKey[n])));
    szKey[n] = 0;
    char szName[kMaxKey + 32];
    auto var = [&](const char* suffix) {
        snprintf(szName, sizeof szName, "%s%s", szKey, suffix);
        return ZolClEnvironmentVariableQueryOnly(szName);
    };
    ZolClTraceSettings& s = *m_pclSettings;

    m_bActive = var("_TRACE_ACTIVE").hasValueEnabled();
    {
        auto v = var("_TRACE_DETAIL");
        if (v.hasValue()) s.setDetailLevel(v.getValue());
    }
    if (var("_TRACE_AUTOSAVE").hasValueEnabled()) s.enableAutosave(true);
    if (var("_TRACE_AUTOFLUSH").hasValueEnabled()) s.enableAutoflush(true);
    if (var("_TRACE_AUTOCLEAR").hasValueEnabled()) s.enableAutoclear(true);
    if (var("_TRACE_COMPRESS").hasValueEnabled()) s.enableCompression(true);
    {
        auto v = var("_TRACE_COMPSET");
        if (v.hasValue()) s.initComponentIds(v.getValue());
    }
    {
        auto v = var("_TRACE_BUFSIZE");
        if (v.hasValue()) {
            const long long kib = atoll(v.getValue());
            long long bytes = kib > kMaxBuffer / 1024 ? kMaxBuffer : kib * 1024;
            if (bytes < kMinBuffer) bytes = kMinBuffer;
            m_ulBufferSize = static_cast<uint32_t>(bytes);
        } else {
            m_ulBufferSize = DEFAULT_BUFFER_SIZE;
        }
    }
    {
        auto v = var("_TRACE_FILE");
        if (v.hasValue()) {
            m_clFilename.init(v.getValue());
        } else {
            // Per user, so that users never share (or remove) each other's file.
            char szBase[kMaxKey + 32];
            snprintf(szBase, sizeof szBase, "%strace_%u.trc", pszKey, static_cast<unsigned>(getuid()));
            const char* pszTmp = zolGetTmpDirectory();
            char szFull[2 * ZolClFilenameABase::MAX_NAME];
            const size_t lt = strlen(pszTmp);
            snprintf(szFull, sizeof szFull, "%s%s%s", pszTmp, lt > 0 && pszTmp[lt - 1] == '/' ? "" : "/",
                     szBase);
            m_clFilename.init(szFull);
        }
    }
    {
        auto v = var("_TRACE_FORMAT");
        setFormatString(v.hasValue() ? v.getValue() : kDefaultFormat);
    }
    if (var("_TRACE_VERBOSE").hasValueEnabled()) {
        s.enableVerbose(true);
        auto line = [](const char* label, const char* value) {
            printf("[ZOL: TRACE: %s%s]\n", label, value);
        };
        auto num = [](const char* label, unsigned long long value) {
            printf("[ZOL: TRACE: %s%llu]\n", label, value);
        };
        line("key: ", pszKey);
        num("active: ", m_bActive);
        line("resource key: ", getKey());
        num("compression: ", s.isCompression());
        num("autosave: ", s.isAutosave());
        num("autoflush: ", s.isAutoflush());
        num("autoclear: ", s.isAutoclear());
        num("detail: ", static_cast<unsigned long long>(s.getFilter().getDetail()));
        num("buffersize: ", m_ulBufferSize);
        num("process id: ", m_ulProcessId);
        line("format: ", m_szFormat);
        line("file: ", m_clFilename.getAsCString());
        num("sharedMemory: ", m_bSharedMemory);
        fflush(stdout);
    }
}

// Autoclear removes only a regular file of the current user: never a link,
// a device or another user's file that happens to carry the name.
void ZolClTraceEnvironment::removeOwnTraceFile() {
    const char* pszName = m_clFilename.getAsCString();
    if (pszName == nullptr || *pszName == 0) return;
    struct stat st;
    if (lstat(pszName, &st) != 0) return;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return;
    unlink(pszName);
}

void ZolClTraceEnvironment::add(const ZolClTraceEntry& entry) {
    if (!isComplete()) return;
    m_pclBuffer->write(entry);
    if (m_pclSettings->isAutoflush()) m_pclBuffer->flush();
}

void ZolClTraceEnvironment::flush() {
    if (m_pclBuffer != nullptr) m_pclBuffer->flush();
}

void ZolClTraceEnvironment::activate() {
    if (isComplete()) m_bActive = true;
}

size_t ZolClTraceEnvironment::getBufferSize() const {
    return m_ulBufferSize > sizeof(ZolStTraceBufferHeader) ? m_ulBufferSize - sizeof(ZolStTraceBufferHeader)
                                                           : 0;
}

void ZolClTraceEnvironment::setFormatString(const char* pszFormat) {
    if (pszFormat == nullptr) pszFormat = "";
    const size_t n = strnlen(pszFormat, FORMAT_SIZE);
    memcpy(m_szFormat, pszFormat, n);
    m_szFormat[n] = 0;
}

void ZolClTraceEnvironment::recordCompressionRate(size_t ulExpanded, size_t ulCompressed) const {
    m_ulExpanded += static_cast<uint32_t>(ulExpanded);
    m_ulCompressed += static_cast<uint32_t>(ulCompressed);
}

float ZolClTraceEnvironment::getCompressionRate() const {
    const uint32_t e = m_ulExpanded, c = m_ulCompressed;
    if (e == 0 || c == 0) return 0.0f;
    return static_cast<float>(c) / static_cast<float>(e);
}

// ---------------------------------------------------------------- instance

std::atomic<ZolClTraceInstance*> gs_pclZolTraceInstance{nullptr};
ZolClTraceInstance* ZolClTraceInstance::cv_pclSingletonInstance = nullptr;

ZolClTraceInstance::ZolClTraceInstance(const char* pszKey, const char* pszInstance, bool bController)
    : m_pfuDump(&dumpImp), m_pvUserData(this), m_ulReserved1(0), m_ulReserved2(0), m_pclEnv(nullptr) {
    void* p = ZolClMemoryManager::allocate(sizeof(ZolClTraceEnvironment));
    m_pclEnv = new (p) ZolClTraceEnvironment(pszKey, pszInstance, bController);
    enable();
}

ZolClTraceInstance::~ZolClTraceInstance() {
    disable();
    if (m_pclEnv != nullptr) {
        m_pclEnv->~ZolClTraceEnvironment();
        ZolClMemoryManager::free(m_pclEnv);
        m_pclEnv = nullptr;
    }
}

ZolClTraceInstance* ZolClTraceInstance::create(const char* pszKey, const char* pszInstance,
                                               bool bController) {
    std::lock_guard<std::mutex> lock(instanceLock());
    if (cv_pclSingletonInstance == nullptr) {
        void* p = ZolClMemoryManager::allocate(sizeof(ZolClTraceInstance));
        try {
            cv_pclSingletonInstance = new (p) ZolClTraceInstance(pszKey, pszInstance, bController);
        } catch (...) {
            ZolClMemoryManager::free(p);
            throw;
        }
    }
    return cv_pclSingletonInstance;
}

ZolClTraceInstance* ZolClTraceInstance::createInstance(const char* pszKey, const char* pszInstance) {
    return create(pszKey, pszInstance, false);
}

ZolClTraceInstance* ZolClTraceInstance::createControllerInstance(const char* pszKey,
                                                                 const char* pszInstance) {
    return create(pszKey, pszInstance, true);
}

void ZolClTraceInstance::deleteInstance() {
    std::lock_guard<std::mutex> lock(instanceLock());
    ZolClTraceInstance* p = cv_pclSingletonInstance;
    if (p == nullptr) return;
    p->~ZolClTraceInstance();
    ZolClMemoryManager::free(p);
    cv_pclSingletonInstance = nullptr;
}

void ZolClTraceInstance::registerUserCallback(ZolPfuTraceDump pfuCallback, void* pvUserData) {
    m_pfuDump = pfuCallback;
    m_pvUserData = pvUserData;
}

void ZolClTraceInstance::enable() {
    if (isActive()) gs_pclZolTraceInstance.store(this, std::memory_order_release);
}

void ZolClTraceInstance::disable() {
    flush();
    ZolClTraceInstance* self = this;
    gs_pclZolTraceInstance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void ZolClTraceInstance::activate() {
    if (m_pclEnv != nullptr) m_pclEnv->activate();
}

void ZolClTraceInstance::flush() {
    if (isActive()) m_pclEnv->flush();
}

bool ZolClTraceInstance::isActive() const { return m_pclEnv != nullptr && m_pclEnv->isActive(); }

void ZolClTraceInstance::dumpFunction(ZolEnTraceDetail enDetail, uint16_t usComponentId,
                                      ZolEnTraceDataType enType, const char* pszFunction) {
    int32_t& lNesting = t_lNesting;
    if (enType == ZOL_TRACE_FUNCTION_ENTRY)
        ++lNesting;
    else
        --lNesting;
    if (enDetail == ZOL_TRACE_DETAIL_LOW) enDetail = ZOL_TRACE_DETAIL_OFF;
    const int32_t lValue = lNesting;
    m_pfuDump(m_pvUserData, enDetail, usComponentId, enType, pszFunction, "", &lValue, sizeof lValue);
}

void ZolClTraceInstance::dumpImp(void* pvUserData, ZolEnTraceDetail enDetail, uint16_t usComponentId,
                                 ZolEnTraceDataType enType, const char* pszOrigin, const char* pszMessage,
                                 const void* pvData, size_t ulLength) {
    auto* self = static_cast<ZolClTraceInstance*>(pvUserData);
    ZolClTraceEnvironment* env = self != nullptr ? self->m_pclEnv : nullptr;
    if (env == nullptr || !env->isComplete()) return;
    const ZolClTraceFilter& filter = env->getSettings()->getFilter();
    if (!filter.matchesDetail(enDetail) || !filter.matchesCompId(usComponentId)) return;
    ZolClTraceEntry entry(*env, enDetail, usComponentId, enType, pszOrigin, pszMessage, pvData, ulLength);
    env->add(entry);
}

// ---------------------------------------------------------------- plain interface

void zolTraceDump(ZolEnTraceDetail enDetail, uint16_t usComponentId, ZolEnTraceDataType enType,
                  const char* pszOrigin, const char* pszMessage, const void* pvData, size_t ulLength) {
    ZolClTraceInstance* p = gs_pclZolTraceInstance.load(std::memory_order_acquire);
    if (p == nullptr) return;
    if (enType == ZOL_TRACE_FUNCTION_ENTRY || enType == ZOL_TRACE_FUNCTION_EXIT)
        p->dumpFunction(enDetail, usComponentId, enType, pszOrigin);
    else
        p->m_pfuDump(p->m_pvUserData, enDetail, usComponentId, enType, pszOrigin, pszMessage, pvData,
                     ulLength);
}

void zolTraceFlush(void) {
    ZolClTraceInstance* p = gs_pclZolTraceInstance.load(std::memory_order_acquire);
    if (p != nullptr) p->flush();
}

ZolClTraceInstance* zolTraceCreateInstance(const char* pszKey, const char* pszInstance) {
    return ZolClTraceInstance::createInstance(pszKey, pszInstance);
}

void zolTraceDeleteInstance(void) { ZolClTraceInstance::deleteInstance(); }

bool zolTraceIsEnabled(void) { return gs_pclZolTraceInstance.load(std::memory_order_acquire) != nullptr; }

void* ZolClTraceInstance_getInstance() { return gs_pclZolTraceInstance.load(std::memory_order_acquire); }
