/* The object behind a normalizer handle: the normalizer that the index of
 * an index-search handle would apply to text of one CCSID and language,
 * switched to Thai word separation and back as the language of each call
 * asks. It owns only its normalizer; the index-search handle and its error
 * information stay with the caller and outlive it.
 *
 * A language is Thai when its first two characters are "th" in any case;
 * the handle then holds language "th" itself when the string is no valid
 * Thai code ("thai"), so that its normalizer and its choice agree. A call
 * that names no language (null or empty) takes the index's: the language
 * of its configuration (StopwordLanguage), which its documents came with,
 * so that a term is separated into words as the index's text was. */
#ifndef DUV_NORMHANDLE_H
#define DUV_NORMHANDLE_H

#include "duvapi.h"
#include "zol_ccsid.h"
#include "zol_lang.h"

class DuvClErrorInfo;
class DuvClNormalizer;
struct DuvStNormalizationOptions;

class DuvClNormalizerHandle {
public:
    /* Creates the normalizer for the index's options (reason 112 for a
     * Unicode option out of range). */
    DuvClNormalizerHandle(DuvTyIndexSearchHandle hIndexSearch, DuvTyCCSID usCCSID, const char* pszLanguage);
    virtual ~DuvClNormalizerHandle();
    DuvClNormalizerHandle(const DuvClNormalizerHandle&) = delete;
    DuvClNormalizerHandle& operator=(const DuvClNormalizerHandle&) = delete;

    /* The normalizer for text of that language: the current one while its
     * Thai-ness agrees, else a new one for the language (the current one
     * stays when making it fails). */
    DuvClNormalizer& obtainNormalizer(const char* pszLanguage);

    static bool isThai(const char* pszLanguage);

    DuvClErrorInfo* getErrorInfo() const { return iv_pclErrorInfo; }
    const ZolClLanguage& getLanguage() const { return iv_clLanguage; }
    const DuvClNormalizer* getNormalizer() const { return iv_pclNormalizer; }

private:
    static ZolClLanguage languageOf(const char* pszLanguage);
    ZolClLanguage languageFor(const char* pszLanguage) const;
    DuvClNormalizer* createFor(const ZolClLanguage& language) const;

    DuvTyIndexSearchHandle iv_hIndexSearch;
    DuvClErrorInfo* iv_pclErrorInfo;
    ZolClLanguage iv_clLanguage;
    ZolClCCSID iv_clCCSID;
    DuvClNormalizer* iv_pclNormalizer;
};

#endif
