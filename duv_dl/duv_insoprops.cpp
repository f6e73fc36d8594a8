// The property table of filtered documents and the names of the filter
// kit's result codes.
#include "duv_insoprops.h"

#include <stdlib.h>
#include <string.h>

// Rows must stay in strcmp order of the name, because duvInsoPropertyNumber bisects the table; one
// misplaced row can hide other names too. The order ignores the numbers: 97 stands between 9 and
// 69. The numbers are distinct and none is 0, which keeps 0 free to mean not found. The last
// column is 1 for the numbers 1 to 62 and 0 from 63 up. DUV_INSO_PROPERTY_COUNT has to equal the
// number of rows, since a larger count would leave entries with a null name for compareName to
// pass to strcmp.
const DuvStInsoProperty duvInsoPropertyTable[DUV_INSO_PROPERTY_COUNT] = {
    {"SCCCA_ABSTRACT", 7, 1},
    {"SCCCA_ACCOUNT", 8, 1},
    {"SCCCA_ADDRESS", 9, 1},
    {"SCCCA_ALTFONTDATA", 97, 0},
    {"SCCCA_ANNOTATIONREFERENCE", 69, 0},
    {"SCCCA_ATTACHMENTS", 10, 1},
    {"SCCCA_AUTHORIZATION", 11, 1},
    {"SCCCA_BACKUPDATE", 12, 1},
    {"SCCCA_BASEFILELOCATION", 59, 1},
    {"SCCCA_BILLTO", 13, 1},
    {"SCCCA_BLINDCOPY", 14, 1},
    {"SCCCA_CAPTIONTEXT", 83, 0},
    {"SCCCA_CARBONCOPY", 15, 1},
    {"SCCCA_CATEGORY", 16, 1},
    {"SCCCA_CHARACTER", 95, 0},
    {"SCCCA_CHECKEDBY", 17, 1},
    {"SCCCA_CLIENT", 18, 1},
    {"SCCCA_COMPANY", 61, 1},
    {"SCCCA_COMPILEDFIELD", 67, 0},
    {"SCCCA_COMPLETEDDATE", 19, 1},
    {"SCCCA_COUNTCHARS", 20, 1},
    {"SCCCA_COUNTERFORMAT", 81, 0},
    {"SCCCA_COUNTPAGES", 21, 1},
    {"SCCCA_COUNTWORDS", 22, 1},
    {"SCCCA_CREATIONDATE", 23, 1},
    {"SCCCA_CUSTOMDATAFORMAT", 79, 0},
    {"SCCCA_DATEDEFINITION", 77, 0},
    {"SCCCA_DEPARTMENT", 24, 1},
    {"SCCCA_DESTINATION", 25, 1},
    {"SCCCA_DISPOSITION", 26, 1},
    {"SCCCA_DIVISION", 27, 1},
    {"SCCCA_DOCCOMMENT", 1, 1},
    {"SCCCA_DOCTYPE", 54, 1},
    {"SCCCA_DOCUMENTPROPERTYNAME", 91, 0},
    {"SCCCA_EDITMINUTES", 28, 1},
    {"SCCCA_EDITOR", 29, 1},
    {"SCCCA_ENDNOTEREFERENCE", 70, 0},
    {"SCCCA_FONTANDGLYPHDATA", 98, 0},
    {"SCCCA_FOOTNOTEREFERENCE", 68, 0},
    {"SCCCA_FORWARDTO", 30, 1},
    {"SCCCA_FRAME", 72, 0},
    {"SCCCA_GENERATEDFIELD", 96, 0},
    {"SCCCA_GENERATOR", 93, 0},
    {"SCCCA_GROUP", 31, 1},
    {"SCCCA_HYPERLINK", 66, 0},
    {"SCCCA_INDEX", 87, 0},
    {"SCCCA_INDEXENTRY", 75, 0},
    {"SCCCA_INLINEDATAFORMAT", 82, 0},
    {"SCCCA_KEYWORD", 2, 1},
    {"SCCCA_LANGUAGE", 32, 1},
    {"SCCCA_LASTPRINTDATE", 33, 1},
    {"SCCCA_LASTSAVEDBY", 3, 1},
    {"SCCCA_LISTENTRY", 76, 0},
    {"SCCCA_MAILSTOP", 34, 1},
    {"SCCCA_MANAGER", 60, 1},
    {"SCCCA_MATTER", 35, 1},
    {"SCCCA_MERGEENTRY", 74, 0},
    {"SCCCA_NAMEDCELLRANGE", 80, 0},
    {"SCCCA_OFFICE", 36, 1},
    {"SCCCA_OPERATOR", 37, 1},
    {"SCCCA_OWNER", 38, 1},
    {"SCCCA_PRIMARYAUTHOR", 4, 1},
    {"SCCCA_PROJECT", 39, 1},
    {"SCCCA_PUBLISHER", 40, 1},
    {"SCCCA_PURPOSE", 41, 1},
    {"SCCCA_RECEIVEDFROM", 42, 1},
    {"SCCCA_RECORDEDBY", 43, 1},
    {"SCCCA_RECORDEDDATE", 44, 1},
    {"SCCCA_REFERENCE", 45, 1},
    {"SCCCA_REFERENCEDTEXT", 99, 0},
    {"SCCCA_REVISIONDATE", 46, 1},
    {"SCCCA_REVISIONNOTES", 47, 1},
    {"SCCCA_REVISIONNUMBER", 48, 1},
    {"SCCCA_SECONDARYAUTHOR", 49, 1},
    {"SCCCA_SECTION", 50, 1},
    {"SCCCA_SECURITY", 51, 1},
    {"SCCCA_SOURCE", 52, 1},
    {"SCCCA_STATUS", 53, 1},
    {"SCCCA_STYLE", 71, 0},
    {"SCCCA_SUBDOCTEXT", 73, 0},
    {"SCCCA_SUBJECT", 5, 1},
    {"SCCCA_TITLE", 6, 1},
    {"SCCCA_TOA", 89, 0},
    {"SCCCA_TOAENTRY", 90, 0},
    {"SCCCA_TOC", 86, 0},
    {"SCCCA_TOCENTRY", 85, 0},
    {"SCCCA_TOF", 88, 0},
    {"SCCCA_TYPIST", 55, 1},
    {"SCCCA_USERDEFINEDPROP", 62, 1},
    {"SCCCA_VECTORSAVETAG", 84, 0},
    {"SCCCA_VERSIONDATE", 56, 1},
    {"SCCCA_VERSIONNOTES", 57, 1},
    {"SCCCA_VERSIONNUMBER", 58, 1},
    {"SCCCA_XREF", 92, 0},
    {"UNKNOWN_INSO_PROPERTY", 63, 0},
};

namespace {

// bsearch hands over the key first and a table row second, so the two pointers have different
// types: the key is the bare name and not a row.
int compareName(const void* pvName, const void* pvEntry) {
    return strcmp(static_cast<const char*>(pvName), static_cast<const DuvStInsoProperty*>(pvEntry)->pszName);
}

// The codes have gaps (4 is followed by 7), so a code cannot serve as an index and
// duvInsoErrorName compares row by row. The order of these rows therefore does not matter.
const struct {
    int32_t lResult;
    const char* pszName;
} s_astErrorNames[] = {{0, "DAERR_OK"},
                       {2, "DAERR_FILTERLOADFAILED"},
                       {4, "DAERR_FILTERNOTAVAIL"},
                       {7, "DAERR_FILEOPENFAILED"},
                       {9, "DAERR_BADFILE"},
                       {10, "DAERR_EMPTYFILE"},
                       {11, "DAERR_PROTECTEDFILE"},
                       {12, "DAERR_SUPFILEOPENFAILS"},
                       {15, "DAERR_BADPARAM"},
                       {18, "DAERR_UNKNOWN"},
                       {30, "DAERR_MEMORY"},
                       {31, "DAERR_EOF"},
                       {32, "DAERR_ABORT"},
                       {33, "DAERR_CHARMAPFAILED"},
                       {34, "DAERR_FILECREATE"},
                       {35, "DAERR_MORE"}};

}  // namespace

// Null and a name that is not in the table both give 0. The match is exact and case counts:
// SCCCA_TITLE gives 6, sccca_title gives 0.
int32_t duvInsoPropertyNumber(const char* pszName) {
    if (pszName == nullptr) return 0;
    const void* pvFound = bsearch(pszName, duvInsoPropertyTable, DUV_INSO_PROPERTY_COUNT,
                                  sizeof(DuvStInsoProperty), compareName);
    return pvFound != nullptr ? static_cast<const DuvStInsoProperty*>(pvFound)->lNumber : 0;
}

// The table is sorted by name, so finding a number takes a walk over the rows; as the numbers are
// distinct, the first hit is the only one. 6 gives SCCCA_TITLE, and a number without a row gives
// the empty text, never null. The result is a literal that the caller must not free.
const char* duvInsoPropertyName(int32_t lNumber) {
    for (const DuvStInsoProperty& st : duvInsoPropertyTable)
        if (st.lNumber == lNumber) return st.pszName;
    return "";
}

// The result is never null: 9 gives DAERR_BADFILE, while 3 has no row and gives the general text.
const char* duvInsoErrorName(int32_t lResult) {
    for (const auto& st : s_astErrorNames)
        if (st.lResult == lResult) return st.pszName;
    return "unknown INSO error";
}
