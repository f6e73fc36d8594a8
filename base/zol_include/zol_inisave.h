/* Ini file writer: writes a model (zol_inifile.h), or single sections and
 * options without one, in the format the reader takes:
 *
 *   CRLF
 *   [Section] CRLF
 *   Name TAB "= " value [TAB "; " comment] CRLF
 *
 * Every text value reads back as written: a value that would not (empty,
 * white space at an end, a ';', a control character, a quote or "$(") is
 * written between double quotes with C escapes. Numbers are always written
 * in decimal, booleans as "ON" and "OFF".
 *
 * The first member that writes opens the stream it is given on the ini
 * file's own name (emptying the file); save(std::ofstream&) instead takes
 * the caller's stream as it is. A stream that is already open when the
 * writer would open it is put into its fail state. Each writing member
 * answers whether the stream is still free of error states. */
#ifndef ZOL_INISAVE_H
#define ZOL_INISAVE_H

#include "zol_inifile.h"

#ifdef __cplusplus

#include <fstream>

class ZOL_EXPORT ZolClIniFileSave : public ZolClIniFile {
public:
    explicit ZolClIniFileSave(const ZolClFilenameABase& name);
    /* Flushes and closes the stream that save() opened. */
    ~ZolClIniFileSave() override;

    /* Writes the model to the writer's own stream. The first call writes
     * beside the file and moves the result into place (the old file stays
     * whole when the write fails); a second call appends another copy. */
    bool save();
    /* Writes the model to the caller's stream and flushes it. */
    bool save(std::ofstream& out);

    /* The stream writer: single elements, without a model. */
    bool saveSection(std::ofstream& out, const char* pszName, const char* pszComment);
    bool saveOption(std::ofstream& out, const char* pszName, const char* pszValue, const char* pszComment);
    bool saveOption(std::ofstream& out, const char* pszName, int32_t lValue, const char* pszComment);
    bool saveOption(std::ofstream& out, const char* pszName, uint32_t ulValue, const char* pszComment);
    bool saveOption(std::ofstream& out, const char* pszName, char cValue, const char* pszComment);
    bool saveOptionBool(std::ofstream& out, const char* pszName, bool fValue, const char* pszComment);

    /* Pieces of an element: the name part "Name TAB = blank", the comment
     * part and one character by the escape rules. */
    void saveOption(std::ofstream& out, const char* pszName);
    void saveComment(std::ofstream& out, const char* pszComment) const;
    void saveChar(std::ofstream& out, char c) const;

private:
    void openOnce(std::ofstream& out);
    static bool isGood(const std::ofstream& out) { return out.good(); }

    std::ofstream m_ofsOut;
    bool m_fOpened;
};

#endif /* __cplusplus */

#endif
