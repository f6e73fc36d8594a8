/* The configuration of text indexes in libTVXUTIL.so (C++ only):
 *
 *   TvxDefaults                the database defaults, rows of
 *                              XDQEXT.TDBDEFAULTS (NAME, VALUE, TYPE);
 *   TvxIndexConfiguration      the configuration parameters of one index,
 *                              rows of XDQEXT.TCONFIGURATION (INDEXIDENTIFIER,
 *                              PARAMETER, VALUE), and its signature;
 *   TvxIndexConfigurationFile  the engine configuration file of one index,
 *                              the installation's template
 *                              <installation>/xdqext/tvxixcfg.ini with the
 *                              index's parameters merged in.
 *
 * None of them commits or rolls back: the caller owns the unit of work.
 * Operations return 0 for success and take the error object last;
 * constructors report through the error object only, which the caller tests
 * right after construction. */
#ifndef TVXIXCFG_H
#define TVXIXCFG_H

#include <cstdint>
#include <map>
#include <string>

#include "tvxcli.h"
#include "tvxerror.h"

#ifndef TVXUTIL_EXPORT
#define TVXUTIL_EXPORT __attribute__((visibility("default")))
#endif

class TvxTextIndexDefinition;
class ZolClIniFileSave;

/* The 21 database defaults. Every operation starts from the built-in
 * values; the catalog rows then override slots by exact name (case and
 * trailing blanks count; unknown names and rows with a NULL name or value
 * are skipped). The map of index-configuration defaults always holds the
 * three built-in values, whatever the rows say. */
class TVXUTIL_EXPORT TvxDefaults {
public:
    enum AttributeIndexType {
        CCSID = 0,
        LANGUAGE,
        FORMAT,
        MODELCCSID,
        UPDATEFREQUENCY,
        UPDATEMINIMUM,
        INDEXDIRECTORY,
        WORKDIRECTORY,
        UPDATECOMMITCOUNT,
        CLEARCOMMITCOUNT,
        CACHEDIRECTORY,
        PCTFREE,
        USEPERSISTENTCACHE,
        AUTOMATICREORG,
        TREATNUMBERSASWORDS,
        INDEXSTOPWORDS,
        UPDATEDELAY,
        AUXLOGPART,
        AUXLOGNORM,
        LOCKSCHEDULERFILE,
        VERSION,
        NUMBER_OF_DEFAULTS
    };
    enum ValueBaseType { TEXT_VALUE = 0, NUMERIC_VALUE = 1 };

    TvxDefaults();
    TvxDefaults(const TvxDefaults& other);
    ~TvxDefaults();
    TvxDefaults& operator=(const TvxDefaults& other);

    /* The built-in values, then the rows; a numeric row that is no whole
     * decimal number is 103 (reason 1) and ends the read. */
    unsigned getDefaults(TvxCLIConnection& connection, TvxError& error);
    /* The built-in values, inserted one row a slot in slot order; the first
     * failing insert ends it, the rows before stay. */
    unsigned setDefaults(TvxCLIConnection& connection, TvxError& error);

    std::string getAuxLogSelectionPartitioned() const { return ivSlots[AUXLOGPART].value; }
    std::string getAuxLogSelectionNonPartitioned() const { return ivSlots[AUXLOGNORM].value; }
    std::string getLanguage() const { return ivSlots[LANGUAGE].value; }
    std::string getFormat() const { return ivSlots[FORMAT].value; }
    std::string getUpdateFrequency() const { return ivSlots[UPDATEFREQUENCY].value; }
    std::string getIndexDirectory() const { return ivSlots[INDEXDIRECTORY].value; }
    std::string getWorkDirectory() const { return ivSlots[WORKDIRECTORY].value; }
    std::string getCacheDirectory() const { return ivSlots[CACHEDIRECTORY].value; }
    /* The text and the integer value of any slot (0 for a text default). */
    std::string getValueText(AttributeIndexType slot) const { return ivSlots[slot].value; }
    int32_t getIntegerValue(AttributeIndexType slot) const { return ivSlots[slot].integerValue; }
    /* Parameter name to value, walked in key order. */
    const std::map<std::string, std::string>& getIndexConfigurationDefaults() const {
        return ivIndexConfigurationDefaults;
    }

protected:
    static const int cvNameSize = 30;
    static const int cvValueSize = 513;

    struct Slot {
        char name[cvNameSize];
        char value[cvValueSize];
        int32_t integerValue;
        ValueBaseType valueType;
        bool flag;
    };

    unsigned setDefaultVariables(TvxCLIConnection& connection, TvxError& error);
    unsigned findAndSetSingleDefaultValue(const char* name, const char* value, TvxError& error);
    void setSingleDefault(AttributeIndexType slot, const char* name, const char* value, int integerValue,
                          ValueBaseType valueType, bool flag);
    void copyDefaults(const TvxDefaults& other);
    /* One row: name, value text, TYPE. */
    virtual unsigned insertRow(const char* name, const char* value, int type, TvxCLIConnection& connection,
                               TvxError& error);

    Slot ivSlots[NUMBER_OF_DEFAULTS];
    std::map<std::string, std::string> ivIndexConfigurationDefaults;
};

/* The configuration parameters of one index, by name in byte order. Every
 * value set is checked: 210 (value, name, allowed values) for a bad value,
 * 211 (the name) for a name that is none of the seven. */
class TVXUTIL_EXPORT TvxIndexConfiguration {
public:
    static const char* const cvTREATNUMBERSASWORDS;           /* "TREATNUMBERSASWORDS" */
    static const char* const cvINDEXSTOPWORDS;                /* "INDEXSTOPWORDS" */
    static const char* const cvUPDATEDELAY;                   /* "UPDATEDELAY" */
    static const char* const cvIGNOREEMPTYDOCS;               /* "IGNOREEMPTYDOCS" */
    static const char* const cvAUXLOGSELECTION;               /* "AUXLOG" */
    static const char* const cvAUXLOGSELECTIONPARTITIONED;    /* "AUXLOGPART" */
    static const char* const cvAUXLOGSELECTIONNONPARTITIONED; /* "AUXLOGNORM" */

    /* A new index: the three index-configuration defaults, then AUXLOGPART
     * and AUXLOGNORM as the defaults hold them. */
    TvxIndexConfiguration(const TvxDefaults& defaults, TvxError& error);
    /* An existing index: its rows, each through setValue (rows with a NULL
     * name or value are skipped). */
    TvxIndexConfiguration(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                          TvxError& error);
    ~TvxIndexConfiguration();
    TvxIndexConfiguration(const TvxIndexConfiguration&) = delete;
    TvxIndexConfiguration& operator=(const TvxIndexConfiguration&) = delete;

    unsigned setValue(const std::string& name, const std::string& value, TvxError& error);
    /* "" for a name without value. */
    unsigned getValue(const std::string& name, std::string& value, TvxError& error) const;
    /* One row a parameter, in name order; the first failure ends it. */
    unsigned insertEntries(const std::string& indexIdentifier, TvxCLIConnection& connection, TvxError& error);
    /* The values in name order without separators, UPDATEDELAY left out. */
    unsigned generateSignature(std::string& signature, TvxError& error);

private:
    std::map<std::string, std::string> ivParameters;
    TvxCLIVarchar ivIndexIdentifier;
    TvxCLIVarchar ivParameterName;
    TvxCLIVarchar ivParameterValue;
};

/* The engine configuration file of one index: the template as loaded, with
 * MaxDocumentIDLength and the options of the index's INDEXSTOPWORDS and
 * TREATNUMBERSASWORDS rows replaced. Values are only replaced, never added:
 * an option the template lacks is 214. A missing or unreadable template is
 * 213 with its path. */
class TVXUTIL_EXPORT TvxIndexConfigurationFile {
public:
    TvxIndexConfigurationFile(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                              TvxError& error);
    ~TvxIndexConfigurationFile();
    TvxIndexConfigurationFile(const TvxIndexConfigurationFile&) = delete;
    TvxIndexConfigurationFile& operator=(const TvxIndexConfigurationFile&) = delete;

    /* Only after a construction without error (asserted). Creates or
     * replaces the file, readable and writable by its owner only; 212 with
     * the name when it cannot be written. */
    unsigned generateIniFile(const std::string& fileName, TvxError& error);

protected:
    unsigned loadAndMerge(TvxCLIConnection& connection, TvxError& error);
    unsigned mergeCurrentParameterValue(TvxError& error);
    unsigned mergeSectionParameterValue(const char* section, const char* option, const char* value,
                                        TvxError& error);

    std::string ivResourceDirectory;
    const TvxTextIndexDefinition& ivDefinition;
    ZolClIniFileSave* ivPx5IniFile;
    TvxCLIVarchar ivIndexIdentifier;
    TvxCLIVarchar ivParameterName;
    TvxCLIVarchar ivParameterValue;
};

#endif
