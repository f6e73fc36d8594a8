// CREATE INDEX, the request checks: the request completed from the database
// defaults and its values checked, before anything is created. Each check
// ends at its first refusal; nothing here writes to the database.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/host_paths.h"
#include "ixframe.h"
#include "tvxcat.h"
#include "tvxcli.h"
#include "tvxformats.h"
#include "tvxixcfg.h"
#include "tvxixcmd.h"
#include "tvxutil.h"

using namespace tvxixcmd;

namespace {

// Searched in this order, exactly.
constexpr char kLanguages[][6] = {
    "AR_AA", "BE_BY", "BG_BG", "CA_ES", "CS_CZ", "DA_DK", "DE_CH", "DE_DE", "EL_GR", "EN_AU", "EN_BE",
    "EN_GB", "EN_US", "EN_ZA", "ES_ES", "ET_EE", "FI_FI", "FR_BE", "FR_CA", "FR_CH", "FR_FR", "GU_IN",
    "HE_IL", "HI_IN", "HR_HR", "HU_HU", "ID_ID", "IT_CH", "IS_IS", "IT_IT", "IW_IL", "JA_JP", "KK_KZ",
    "KO_KR", "LT_LT", "LV_LV", "MK_MK", "MS_MY", "MR_IN", "NB_NO", "NL_BE", "NL_NL", "NN_NO", "NO_NO",
    "PL_PL", "PT_BR", "PT_PT", "RO_RO", "RU_RU", "SH_SP", "SK_SK", "SL_SI", "SQ_AL", "SR_SP", "SV_SE",
    "TA_IN", "TE_IN", "TH_TH", "TR_TR", "UK_UA", "VI_VN", "ZH_CN", "ZH_TW"};
// Each tag is five characters and a terminator, which fills its six-byte slot exactly. An entry
// lost or doubled in an edit changes the count of 63 and stops the build.
static_assert(sizeof kLanguages / sizeof kLanguages[0] == 63, "the language table");

// checkFunction compares the catalog's type name with these strings as a whole and with case, so
// the single blank in LONG VARCHAR counts. A return type outside the list is refused with 250.
const char* const kTextTypes[] = {"CHARACTER",  "VARCHAR",         "LONG VARCHAR", "CLOB", "GRAPHIC",
                                  "VARGRAPHIC", "LONG VARGRAPHIC", "DBCLOB",       "BLOB"};

// Schemas of the host and the product, whose functions need no owner check.
const char* const kSystemSchemas[] = {"SYSIBM", "SYSFUN", "SYSPROC", "XDQEXT", "SYSTARQ"};

// One side of both trial conversions in checkCcsid, and itself accepted there without a trial.
constexpr uint32_t kUtf8 = 1208;
// The host's answer that no conversion exists between two code pages.
constexpr int32_t kNoConversion = 134;

// Looks at the current entry alone, so it has to be asked straight after the failing conversion
// and before the error is reset.
bool noConversion(const TvxError& error) { return error.currentEntry().errorCode == kNoConversion; }

// A failure of a catalog or table operation that recorded no error: the
// object looked for does not exist.
bool notFound(uint32_t result, const TvxError& error) { return result != 0 && !holdsError(error); }

// Resolves symbolic links and dot segments. An empty result means the path could not be resolved,
// and callers must test for it before they build on the value.
std::string realPath(const std::string& path) {
    // With a null buffer realpath allocates the result itself, which is why it is released with
    // free once it has been copied.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The directory part of an absolute path that names no directory ("/" for
// a file in the root).
std::string directoryOf(const std::string& path) {
    // The path must contain a slash: "/a/b" has its last one at 2 and gives "/a", while "/b" has
    // it at 0, where substr would give an empty string. Without a slash the whole input would come
    // back.
    const size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

// Entry point of the checks, called first by execute. Missing schemas become the user identifier,
// but a missing index, table or column name is refused. These refusals share one message text, so
// the probe numbers 5, 7 and 9 tell which name was absent.
uint32_t TvxCreateCommand::checkIndex(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_CHECK_INDEX;
    TvxFunctionTrace trace(probeId(fn), result);
    // The later checks return 0 when there is no connection, so this refusal is what keeps a
    // request without one from passing them unchecked.
    if (getConnection() == nullptr)
        return result = fail(error, 103, fn, 3, Record::TraceAndLog, TvxNoConnectionText.c_str());
    if (ivIndexSchema.empty()) ivIndexSchema = getUserIdentifier();
    if (ivIndexName.empty())
        return result = fail(error, 103, fn, 5, Record::TraceAndLog, TvxParameterMissingText.c_str());
    if (ivTableSchema.empty()) ivTableSchema = getUserIdentifier();
    if (ivTableName.empty())
        return result = fail(error, 103, fn, 7, Record::TraceAndLog, TvxParameterMissingText.c_str());
    if (ivColumnName.empty())
        return result = fail(error, 103, fn, 9, Record::TraceAndLog, TvxParameterMissingText.c_str());
    // Needs the table schema and name completed above. It also comes before closePreparation, so a
    // wrong column is reported ahead of any fault in the options.
    if ((result = checkColumn(error)) != 0) return result;
    return result = closePreparation(error);
}

// A catalog failure that recorded an error is handed on as it is. A nonzero result without one
// means the column was not found and becomes message 136, naming column, schema and table.
uint32_t TvxCreateCommand::checkColumn(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_CHECK_COLUMN;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr) return result;
    TvxXDQCatalog* catalog = nullptr;
    if ((result = catalogOf(*connection, catalog, fn, 11, error)) != 0) return result;
    result = catalog->checkColumn(ivColumnName, ivTableSchema, ivTableName, error);
    if (notFound(result, error))
        result = refuse(error, 136, fn, 7, {ivColumnName, ivTableSchema, ivTableName});
    return result;
}

// Completes and checks the optional parts of the request. An empty string, a 0 CCSID or a -1
// number stands for "not given" and is replaced by the database default. The order matters where a
// later check reads a member completed earlier, as checkModelFormat reads ivFormat.
uint32_t TvxCreateCommand::closePreparation(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_CLOSE_PREPARATION;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr) return result;
    TvxDefaults defaults;
    if ((result = defaults.getDefaults(*connection, error)) != 0) return result;
    const auto integer = [&defaults](TvxDefaults::AttributeIndexType slot) {
        return defaults.getIntegerValue(slot);
    };
    // An explicit directory is checked, a default one is taken as it is.
    const auto directory = [this, &error](std::string& value, const std::string& fallback) {
        if (value.empty()) {
            value = fallback;
            return 0u;
        }
        return checkNamedDirectory(value, error);
    };

    // The schema is completed first because checkFunction looks the function up by schema and name
    // together. Without a function name, a schema given alone stays unchecked.
    if (!ivFunctionName.empty()) {
        if (ivFunctionSchema.empty()) ivFunctionSchema = getUserIdentifier();
        if ((result = checkFunction(error)) != 0) return result;
    }
    if ((result = directory(ivIndexDirectory, defaults.getIndexDirectory())) != 0) return result;
    if ((result = directory(ivWorkDirectory, defaults.getWorkDirectory())) != 0) return result;
    if (ivUpdateFrequency.empty()) ivUpdateFrequency = defaults.getUpdateFrequency();
    // An index recreated on every update gets no defaults for these three values: what the request
    // left at -1 stays -1.
    if (ivRecreateOnUpdate != 1) {
        if (ivUpdateMinimum == -1) ivUpdateMinimum = integer(TvxDefaults::UPDATEMINIMUM);
        if (ivCommitCount == -1) ivCommitCount = integer(TvxDefaults::UPDATECOMMITCOUNT);
        if (ivAutomaticReorganization == -1)
            ivAutomaticReorganization = integer(TvxDefaults::AUTOMATICREORG) == 1 ? 1 : 0;
    }
    // Zero means that the request named no CCSID. Only a named one goes through the conversion
    // trial; the default is taken without it. The same holds for the document CCSID below.
    if (ivModelCcsid != 0) {
        if ((result = checkModelCcsid(error)) != 0) return result;
    } else {
        ivModelCcsid = static_cast<uint32_t>(integer(TvxDefaults::MODELCCSID));
    }
    if (ivCcsid != 0) {
        if ((result = checkCcsid(error)) != 0) return result;
    } else {
        ivCcsid = static_cast<uint32_t>(integer(TvxDefaults::CCSID));
    }
    if (!ivLanguage.empty()) {
        if ((result = checkLanguage(error)) != 0) return result;
    } else {
        ivLanguage = defaults.getLanguage();
    }
    // Unlike the language and the CCSIDs, a default format is checked too, because checkFormat
    // also supplies the format identifier that the model row needs later.
    if (ivFormat.empty()) ivFormat = defaults.getFormat();
    if ((result = checkFormat(error)) != 0) return result;
    if (!ivTablespaceName.empty()) {
        TvxXDQCatalog* catalog = nullptr;
        if ((result = catalogOf(*connection, catalog, fn, 11, error)) != 0) return result;
        if (catalog->checkTableSpace(getTablespaceName(), error) != 0) return result = 1;
    }
    // Must follow the format step: with ivFormat still empty, the comparison with TEXT would let a
    // model pass although the default format turns out to be TEXT.
    if (!ivModelName.empty() || !ivModelFile.empty()) {
        if ((result = checkModelFormat(error)) != 0) return result;
        if (!ivModelFile.empty() && (result = checkModelFile(error)) != 0) return result;
    }
    // Without cache options in the request the cache members stay as they are. With them, the
    // cache directory is completed or checked only when the persistent cache is in use.
    if (ivCacheOptionsGiven != 0) {
        if (ivPersistentCache == -1)
            ivPersistentCache = integer(TvxDefaults::USEPERSISTENTCACHE) == 1 ? 1 : 0;
        if (ivPersistentCache == 1 &&
            (result = directory(ivCacheDirectory, defaults.getCacheDirectory())) != 0)
            return result;
        if (ivPercentageFree == -1) ivPercentageFree = integer(TvxDefaults::PCTFREE);
        // Overrides even an explicit percentage: a request with 20 and recreation on update ends
        // with 0.
        if (ivRecreateOnUpdate == 1) ivPercentageFree = 0;
    }
    if ((!ivCaptureName.empty() || !ivControlSchema.empty()) && ivCaptureSchema.empty())
        ivCaptureSchema = getUserIdentifier();
    // Read by execute, which takes the scheduler object lock around the notice only when this is
    // set.
    ivLockSchedulerFile = integer(TvxDefaults::LOCKSCHEDULERFILE) == 1;
    // Stands last so that the configuration is built after the request's members have been
    // completed and checked.
    return result = createIndexConfiguration(defaults, error);
}

// Two conditions apply: the return type must be in kTextTypes, and the function must lie in a
// system schema or belong to the instance owner. Type and schema come first, so the owner query
// runs only for functions that need it.
uint32_t TvxCreateCommand::checkFunction(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_CHECK_FUNCTION;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr) return result;
    TvxXDQCatalog* catalog = nullptr;
    if ((result = catalogOf(*connection, catalog, fn, 11, error)) != 0) return result;
    std::string typeSchema, typeName;
    int length = 0;
    bool binary = false;
    // The return value is not used; a recorded error decides. If the lookup leaves the type name
    // empty without recording one, the name matches no accepted type and the function is refused
    // below.
    catalog->getFunctionReturnType(ivFunctionSchema, ivFunctionName, typeSchema, typeName, &length, binary,
                                   error);
    if (holdsError(error)) return result = 1;
    bool textType = false;
    for (const char* accepted : kTextTypes) textType = textType || typeName == accepted;
    if (!textType) return result = refuse(error, 250, fn, 5, {typeName, ivFunctionSchema, ivFunctionName});
    // The update workers run the column function with the instance owner's
    // rights: only the system's functions and the owner's own may be used.
    for (const char* schema : kSystemSchemas)
        if (ivFunctionSchema == schema) return result;
    std::string owner;
    if ((result = TvxUtilities::getInstanceOwner(getInstanceName(), owner, error)) != 0) return result;
    // The comparison with the catalog's OWNER is exact, so the owner's name is folded to upper
    // case first. The unsigned char parameter matters because toupper is undefined for negative
    // values.
    std::transform(owner.begin(), owner.end(), owner.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    TvxCLISelectRowFetch select(
        *connection, "SELECT OWNER FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA = ? AND FUNCNAME = ? FOR READ ONLY",
        error);
    TvxCLIVarchar schema(128, error), name(128, error), functionOwner(128, error);
    if (holdsError(error)) return result = 1;
    // The chain stops at the first failure, so the statement runs only after both values are set
    // and bound. Schema is bound before name, matching the order of the two parameter markers.
    if (schema.setValue(ivFunctionSchema.data(), static_cast<int>(ivFunctionSchema.size()), error) != 0 ||
        name.setValue(ivFunctionName.data(), static_cast<int>(ivFunctionName.size()), error) != 0 ||
        schema.bindInputParm(&select, error) != 0 || name.bindInputParm(&select, error) != 0 ||
        functionOwner.bindOutputColumn(&select, error) != 0 || select.execute(error) != 0)
        return result = 1;
    // Every function of the name counts, and one not found is not the owner's.
    bool owned = false;
    // Overloads share a schema and name, so several rows may come back. If the first belongs to
    // the instance owner and the second to another user, the second sets owned to false and ends
    // the loop. With no rows owned keeps its initial false.
    for (bool end = false;;) {
        if (select.fetch(&end, error) != 0) return result = 1;
        if (end) break;
        const auto* value = reinterpret_cast<const char*>(functionOwner.getValue());
        // A null OWNER, or an instance owner that came back empty, counts as not owned, so two
        // missing names can never match each other.
        owned = !owner.empty() && !functionOwner.isNull() &&
                std::string(value, static_cast<size_t>(functionOwner.getLength())) == owner;
        if (!owned) break;
    }
    if (owned) return result;
    return result = refuse(error, 311, fn, 1, {ivFunctionSchema, ivFunctionName, owner});
}

// Tries the digit 0 from UTF-8 to the CCSID and back again. Code 134 in either direction refuses
// with message 145; a CCSID that is supported outright skips the trial.
uint32_t TvxCreateCommand::checkCcsid(uint32_t& ccsid, TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_CHECK_CCSID;
    TvxFunctionTrace trace(probeId(fn), result);
    if (ccsid == kUtf8 || TvxUtilities::ccsidIsSupported(ccsid)) return result;
    // Only the host's answer that no conversion exists refuses: any other
    // conversion problem lets the CCSID pass.
    bool refused = false;
    try {
        TvxDataConverter converter(kUtf8, ccsid, error);
        if (holdsError(error)) {
            refused = noConversion(error);
        } else if (converter.convertData(1, "0", error) != 0) {
            refused = noConversion(error);
            if (!refused) error.reset();
        }
        if (!refused && !holdsError(error)) {
            char back[5] = {};
            const size_t produced = converter.getTargetSize();
            size_t length = sizeof back;
            if (produced <= sizeof back) {
                std::memcpy(back, converter.getTargetData(), produced);
                length = produced;
            }
            if (converter.convertData(ccsid, kUtf8, length, back, error) != 0) refused = noConversion(error);
        }
    } catch (...) {
        // Drops whatever the trial had recorded, so that the caught exception is the failure
        // reported.
        error.reset();
        return result = fail(error, 103, fn, 15, Record::TraceAndLog, TvxExceptionCaughtText.c_str());
    }
    // Whatever the trial recorded was needed only for the verdict. Clearing it keeps an accepted
    // CCSID from returning 0 with an error still held, which callers testing holdsError would take
    // for a failure.
    error.reset();
    if (!refused) return result;
    error.setTvxError(145, probeId(fn), 3);
    error.addMsgParameter(static_cast<int>(ccsid));
    return result = 1;
}

// The shared check takes a non-const reference, which cannot bind to a member inside a const
// method, so it gets a local copy.
uint32_t TvxCreateCommand::checkCcsid(TvxError& error) const {
    uint32_t ccsid = ivCcsid;
    return checkCcsid(ccsid, error);
}

uint32_t TvxCreateCommand::checkModelCcsid(TvxError& error) const {
    uint32_t ccsid = ivModelCcsid;
    return checkCcsid(ccsid, error);
}

// The comparison is exact: EN_US is found, en_us is refused with message 146. Only a language
// given in the request comes here.
uint32_t TvxCreateCommand::checkLanguage(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_CHECK_LANGUAGE;
    TvxFunctionTrace trace(probeId(fn), result);
    for (const char* language : kLanguages)
        if (ivLanguage == language) return result;
    return result = refuse(error, 146, fn, 1, {ivLanguage});
}

// Not const like its neighbours, because it stores the identifier found for the format. An unknown
// format gives message 147, while other catalog failures keep their own error.
uint32_t TvxCreateCommand::checkFormat(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_CHECK_FORMAT;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr) return result;
    TvxFormatTable formats(*connection, error);
    if (holdsError(error)) return result = 1;
    int32_t identifier = 0;
    result = formats.checkFormat(ivFormat, identifier, error);
    if (notFound(result, error)) return result = refuse(error, 147, fn, 1, {ivFormat});
    // Set on success alone; createIndexInformation later writes it into the model row.
    if (result == 0) ivFormatIdentifier = identifier;
    return result;
}

// A model, given by name or by file, is refused for the format TEXT. The spelling must match
// exactly.
uint32_t TvxCreateCommand::checkModelFormat(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_CHECK_MODEL_FORMAT;
    TvxFunctionTrace trace(probeId(fn), result);
    if ((!ivModelName.empty() || !ivModelFile.empty()) && ivFormat == "TEXT")
        result = refuse(error, 148, fn, 11, {ivFormat});
    return result;
}

// A bare file name passes without a look at the file system. An absolute path must resolve to a
// place below the instance's model directory before checkPath has the last word.
uint32_t TvxCreateCommand::checkModelFile(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CREATE_CHECK_MODEL_FILE;
    TvxFunctionTrace trace(probeId(fn), result);
    // The create worker reads the file with the instance owner's rights:
    // it must come from the instance's model directory.
    if (ivModelFile.find('/') == std::string::npos) return result;
    if (!TvxUtilities::isAbsolutePath(ivModelFile)) return result = checkPath(ivModelFile, error);
    if ((result = checkServerPath(ivModelFile, false, error)) != 0) return result;
    char instance[PATH_MAX];
    // If the instance path cannot be had or the directory does not resolve, base stays empty and
    // the file is refused below rather than compared with nothing.
    const std::string base = hostInstancePath(-1, instance, sizeof instance) == 0
                                 ? realPath(std::string(instance) + "/xdqext/models")
                                 : std::string();
    std::string resolved = realPath(ivModelFile);
    // When the full path does not resolve, its directory is resolved instead and the last
    // component is added as written, slash included.
    if (resolved.empty()) {
        const std::string parent = realPath(directoryOf(ivModelFile));
        if (!parent.empty()) resolved = parent + ivModelFile.substr(ivModelFile.rfind('/'));
    }
    // The slash is part of the comparison: with a base of /i/models, the path /i/models/a matches,
    // but /i/models2/a differs at the character after "models". The resolved path is used so that
    // dot segments such as /i/models/../a are judged by where they lead.
    if (base.empty() || resolved.compare(0, base.size() + 1, base + "/") != 0)
        return result = refuse(error, 312, fn, 1, {ivModelFile});
    return result = checkPath(ivModelFile, error);
}
