/* Processes: starting a program and waiting for it or letting it run, and
 * ending a process by its id.
 *
 * A launcher builds one command line, argument by argument, starting with
 * the program's full name. An argument that is empty or holds a blank, a
 * tab or a double quote is written between double quotes, with each quote
 * inside escaped by a backslash and the backslashes before a quote (or
 * before the closing quote) doubled; the program receives every argument
 * exactly as given. Other arguments are written unchanged.
 *
 * launch may be called more than once and starts the same command line;
 * it ends the text, so arguments added after the first launch are not part
 * of any later one. Nothing throws: a failed launch answers false with the
 * system's error code (an errno value) as result and PROCESS_COULD_NOT_LAUNCH
 * in the error record. */
#ifndef ZOL_PROCESS_H
#define ZOL_PROCESS_H

#include <stddef.h>
#include <stdint.h>

#include "zol_error.h"
#include "zol_export.h"
#include "zol_library.h"
#include "zol_utils.h"

class ZOL_EXPORT ZolClNewProcessABase {
public:
    virtual ~ZolClNewProcessABase();
    ZolClNewProcessABase(const ZolClNewProcessABase&) = delete;
    ZolClNewProcessABase& operator=(const ZolClNewProcessABase&) = delete;

    /* A null text adds nothing. */
    void addArgument(const char* pszArgument);
    void addArgument(int32_t lArgument);
    void addArgument(uint32_t ulArgument);

    /* True when the program was started (and, waiting, has ended). */
    virtual bool launch() = 0;

    /* The command line as the next launch starts it. */
    const char* getCommandLine() const { return m_pchCommandLine != nullptr ? m_pchCommandLine : ""; }
    int32_t getArgumentCount() const { return m_lArgumentCount; }
    const _ZolStError& getError() const { return m_stError; }

protected:
    /* The executable must outlive the launcher. */
    explicit ZolClNewProcessABase(const ZolClExeFile& executable);
    void prepareLaunch();
    void setError(uint32_t ulErrorId, ZolEnErrorClass enClass) {
        m_stError.ulErrorId = ulErrorId;
        m_stError.enErrorClass = enClass;
    }

    _ZolStError m_stError;
    const ZolClExeFile* m_pclExecutable;

private:
    void append(const char* pch, size_t ulLength);

    char* m_pchCommandLine;
    size_t m_ulLength;
    size_t m_ulCapacity;
    int32_t m_lArgumentCount;
};

/* Starts the program and waits until it ends; result: its exit code. */
class ZOL_EXPORT ZolClNewSyncProcess : public ZolClNewProcessABase {
public:
    explicit ZolClNewSyncProcess(const ZolClExeFile& executable)
        : ZolClNewProcessABase(executable), m_ulResult(0) {}
    bool launch() override;
    uint32_t getResult() const { return m_ulResult; }

private:
    uint32_t m_ulResult;
};

/* Starts the program detached (no console) and returns at once; result:
 * the new process's id. */
class ZOL_EXPORT ZolClNewAsyncProcess : public ZolClNewProcessABase {
public:
    explicit ZolClNewAsyncProcess(const ZolClExeFile& executable)
        : ZolClNewProcessABase(executable), m_ulResult(0) {}
    bool launch() override;
    uint32_t getResult() const { return m_ulResult; }

private:
    uint32_t m_ulResult;
};

/* A process known by its id. */
class ZOL_EXPORT ZolClProcess {
public:
    /* The calling process. */
    ZolClProcess() : m_clProcess(), m_stError{} {}
    explicit ZolClProcess(uint32_t ulProcessId) : m_clProcess(ulProcessId), m_stError{} {}

    /* True once the process has been ended or when it does not exist;
     * false (PROCESS_COULD_NOT_KILL) when it may not be ended. */
    bool kill();

    uint32_t getId() const { return m_clProcess.getId(); }
    const _ZolStError& getError() const { return m_stError; }

private:
    ZolClProcessProperty m_clProcess;
    _ZolStError m_stError;
};

#endif
