/* Environment variables of the process, read at every call (never cached).
 *
 * Names hold at most 40 characters and an entry "NAME=value" at most 302;
 * a longer name leaves the object without a name (it reads as not set and
 * cannot be set), a longer entry is refused (setNewValue answers false). */
#ifndef ZOL_ENVVAR_H
#define ZOL_ENVVAR_H

#include "zol_export.h"

#ifdef __cplusplus

class ZOL_EXPORT ZolClEnvironmentVariableABase {
public:
    enum { NAME_MAX_LEN = 40, SETTING_SIZE = 303 };

    /* True when the variable exists, also with an empty value. */
    bool hasValue() const;
    /* The current value, or null; valid until the environment changes. */
    const char* getValue() const;
    /* The library's on/off rule: "ON", "YES", "TRUE" in any case, or "1". */
    bool hasValueEnabled() const;
    const char* getName() const { return m_szName; }

protected:
    explicit ZolClEnvironmentVariableABase(const char* pszName) { initName(pszName); }
    void initName(const char* pszName);

    char m_szName[NAME_MAX_LEN + 1];
    char m_szSetting[SETTING_SIZE];
};

class ZOL_EXPORT ZolClEnvironmentVariable : public ZolClEnvironmentVariableABase {
public:
    /* A null value sets nothing. */
    explicit ZolClEnvironmentVariable(const char* pszName, const char* pszValue = nullptr);

    /* Sets the variable for this process and the processes it starts later.
     * False when the entry does not fit, the value is null, or the run time
     * refuses it; the variable is then unchanged. An empty value is kept as
     * an empty value. */
    bool setNewValue(const char* pszValue);
    /* The current value (empty when unset) followed directly by the text. */
    bool appendValue(const char* pszText);
    /* Removes the variable from the environment. */
    void resetValue();
};

class ZOL_EXPORT ZolClEnvironmentVariableQueryOnly : public ZolClEnvironmentVariableABase {
public:
    ZolClEnvironmentVariableQueryOnly() : ZolClEnvironmentVariableABase("?") {}
    explicit ZolClEnvironmentVariableQueryOnly(const char* pszName)
        : ZolClEnvironmentVariableABase(pszName) {}
    explicit ZolClEnvironmentVariableQueryOnly(const ZolClEnvironmentVariableABase& other)
        : ZolClEnvironmentVariableABase(other.getName()) {}

    void setNewName(const char* pszName) { initName(pszName); }
};

#endif /* __cplusplus */

#endif
