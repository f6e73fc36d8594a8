// Environment variables: names and entries live in fixed buffers inside the
// objects; anything that does not fit is refused, never cut or overrun.
#include "zol_envvar.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "win/win_env.h"

void ZolClEnvironmentVariableABase::initName(const char* pszName) {
    m_szName[0] = '\0';
    m_szSetting[0] = '\0';
    if (pszName == nullptr) return;
    size_t len = std::strlen(pszName);
    // A cut name would silently address another variable: keep none instead.
    if (len > NAME_MAX_LEN) return;
    std::memcpy(m_szName, pszName, len + 1);
}

bool ZolClEnvironmentVariableABase::hasValue() const { return getValue() != nullptr; }

const char* ZolClEnvironmentVariableABase::getValue() const { return winGetEnv(m_szName); }

bool ZolClEnvironmentVariableABase::hasValueEnabled() const {
    const char* v = getValue();
    if (v == nullptr) return false;
    return strcasecmp(v, "ON") == 0 || strcasecmp(v, "YES") == 0 || strcasecmp(v, "TRUE") == 0 ||
           std::strcmp(v, "1") == 0;
}

ZolClEnvironmentVariable::ZolClEnvironmentVariable(const char* pszName, const char* pszValue)
    : ZolClEnvironmentVariableABase(pszName) {
    setNewValue(pszValue);
}

bool ZolClEnvironmentVariable::setNewValue(const char* pszValue) {
    // A bare name is no valid entry for the run time: the variable stays.
    if (pszValue == nullptr || m_szName[0] == '\0') return false;
    size_t nameLen = std::strlen(m_szName);
    size_t valueLen = std::strlen(pszValue);
    if (nameLen + 1 + valueLen >= sizeof(m_szSetting)) return false;
    std::memcpy(m_szSetting, m_szName, nameLen);
    m_szSetting[nameLen] = '=';
    std::memcpy(m_szSetting + nameLen + 1, pszValue, valueLen + 1);
    return winPutEnv(m_szSetting) == 0;
}

bool ZolClEnvironmentVariable::appendValue(const char* pszText) {
    // Copy first: the current value lives in the environment that we replace.
    const char* current = getValue();
    std::string value(current != nullptr ? current : "");
    if (pszText != nullptr) value += pszText;
    return setNewValue(value.c_str());
}

void ZolClEnvironmentVariable::resetValue() {
    if (m_szName[0] != '\0') winUnsetEnv(m_szName);
}
