/* The base of the text analyses: the update pool and configuration they
 * work with and the language of the text they analyse.
 *
 * A fresh analysis holds language 143 and territory 242 (one past each
 * table, code "??"), so the first setLanguage always counts as a change. */
#ifndef DUV_TA_ABASE_H
#define DUV_TA_ABASE_H

#include "zol_lang.h"

class DuvClIndexConfig;
class ZolClLocation;
class ZolClMemoryPool;

class DuvClTaABase {
public:
    DuvClTaABase(ZolClMemoryPool* pclPool, const DuvClIndexConfig* pclConfig);
    virtual ~DuvClTaABase();
    DuvClTaABase(const DuvClTaABase&) = delete;
    DuvClTaABase& operator=(const DuvClTaABase&) = delete;

    virtual void initialize() = 0;

    /* Stores the pair; only a change is traced. */
    void setLanguage(const ZolClLanguage& language);
    /* Language and territory 0 ("**"). */
    void resetLanguage();
    ZolClLanguage getLanguage() const;

protected:
    ZolClMemoryPool* iv_pclPool;
    const DuvClIndexConfig* iv_pclConfig;
    const ZolClLocation* iv_pclResourceLocation;
    ZolClLanguage::ZolEnLanguage iv_enLanguage;
    ZolClLanguage::ZolEnTerritory iv_enTerritory;
};

#endif
