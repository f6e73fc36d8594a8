// Database authorities on the caller's connection: the instance owner as
// the database reports it, DBADM granted to that owner, whether an
// authorization id holds DBADM or DATAACCESS directly, through a group,
// through PUBLIC or through a role, and whether the server lets it name its
// files. Caller values reach the statements only
// as bound parameters; the owner is written as a delimited identifier.
#include <memory>
#include <string>
#include <vector>

#include "tvxcli.h"
#include "tvxcli_fail.h"
#include "tvxcli_identifier.h"
#include "tvxutil.h"
#include "tvxutil_fail.h"
#include "tvxutil_names.h"

using tvxcli::holdsError;
using tvxutil::fail;
using tvxutil::failInternal;
using tvxutil::Record;

namespace {

constexpr uint64_t kProbeGrant = 0x1B000132;
constexpr uint64_t kProbeOwnerDB = 0x1B00013D;
constexpr uint64_t kProbeCheck = 0x1B000140;
constexpr uint64_t kProbeCheckDBADM = 0x1B000141;
constexpr uint64_t kProbeCheckDATAACCESS = 0x1B000142;
constexpr uint64_t kProbeOwnerBoth = 0x1B000143;
constexpr uint64_t kProbeServerFiles = 0x1B00014A;

constexpr int32_t kAuthorizationIdLength = 128;

constexpr const char* kInstanceOwnerQuery = "VALUES SYSPROC.AUTH_GET_INSTANCE_AUTHID()";
// The seven ways of holding an authority, in binding order.
constexpr const char* kAuthoritiesQuery =
    "SELECT D_USER,D_GROUP,D_PUBLIC,ROLE_USER,ROLE_GROUP,ROLE_PUBLIC,D_ROLE FROM "
    "TABLE(SYSPROC.AUTH_LIST_AUTHORITIES_FOR_AUTHID(?,'U')) AS T WHERE AUTHORITY=? FOR READ ONLY";
constexpr int kHoldingColumns = 7;
constexpr const char* kNotHeld = "User does not have the authority to perform the requested command";
// 'Y' when the server lets the id name its files: write (1) or read (0).
constexpr const char* kServerFilesQuery = "VALUES XDQHOST.SERVER_FILES_RIGHT(?, ?)";

// A VARCHAR input value holding the text; the error object tells when it
// cannot be made.
std::unique_ptr<TvxCLIVarchar> textValue(const std::string& text, TvxError& error) {
    const auto length = static_cast<int32_t>(text.size());
    auto value = std::make_unique<TvxCLIVarchar>(
        length > kAuthorizationIdLength ? length : kAuthorizationIdLength, error);
    if (!holdsError(error)) value->setValue(text.data(), length, error);
    return value;
}

bool holdsY(const TvxCLIChar& value) { return !value.isNull() && value.getValue()[0] == 'Y'; }

}  // namespace

unsigned TvxUtilities::getInstanceOwnerDB(const std::string&, TvxCLIConnection& connection,
                                          std::string& owner, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeOwnerDB, rc);
    try {
        TvxCLIVarchar value(kAuthorizationIdLength, error);
        if (holdsError(error)) return rc = 1;
        TvxCLISelectRowFetch select(connection, kInstanceOwnerQuery, error);
        if (holdsError(error)) return rc = 1;
        if ((rc = value.bindOutputColumn(&select, error)) != 0) return rc;
        if ((rc = select.execute(error)) != 0) return rc;
        bool endOfData = false;
        if ((rc = select.fetch(&endOfData, error)) != 0) return rc;
        if (endOfData) return rc;
        owner = value.isNull() ? cvEmptyIdentifier
                               : std::string(reinterpret_cast<const char*>(value.getValue()),
                                             static_cast<size_t>(value.getLength()));
    } catch (...) {
        rc = failInternal(error, kProbeOwnerDB, 1, TvxExceptionCaughtText);
    }
    return rc;
}

unsigned TvxUtilities::grantDBADMAuthority(const std::string& instance, TvxCLIConnection& connection,
                                           TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeGrant, rc);
    if (instance.empty()) return rc;
    std::string owner;
    if ((rc = getInstanceOwnerDB(instance, connection, owner, error)) != 0) return rc;
    TvxCLIOtherStmt grant(
        connection, "grant DBADM on database to " + tvxcli::delimitedIdentifier(tvxutil::upperCased(owner)),
        error);
    if (holdsError(error)) return rc = 1;
    return rc = grant.execute(error);
}

unsigned TvxUtilities::commonCheckAuthorization(const std::string& authority,
                                                const std::string& authorizationId,
                                                TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCheck, rc);
    std::vector<std::unique_ptr<TvxCLIChar>> holdings;
    for (int i = 0; i < kHoldingColumns; ++i) {
        holdings.push_back(std::make_unique<TvxCLIChar>(1, error));
        if (holdsError(error)) return rc = 1;
    }
    const std::unique_ptr<TvxCLIVarchar> id = textValue(authorizationId, error);
    if (holdsError(error)) return rc = 1;
    const std::unique_ptr<TvxCLIVarchar> name = textValue(authority, error);
    if (holdsError(error)) return rc = 1;
    TvxCLISelectRowFetch select(connection, kAuthoritiesQuery, error);
    if (holdsError(error)) return rc = 1;
    if ((rc = id->bindInputParm(&select, error)) != 0) return rc;
    if ((rc = name->bindInputParm(&select, error)) != 0) return rc;
    for (const auto& holding : holdings)
        if ((rc = holding->bindOutputColumn(&select, error)) != 0) return rc;
    if ((rc = select.execute(error)) != 0) return rc;
    bool endOfData = false;
    if ((rc = select.fetch(&endOfData, error)) != 0) return rc;
    if (!endOfData)
        for (const auto& holding : holdings)
            if (holdsY(*holding)) return rc;
    return rc = fail(error, 360, kProbeCheck, 10, Record::None, {kNotHeld});
}

unsigned TvxUtilities::checkDBADMAuthorization(const std::string& authorizationId,
                                               TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCheckDBADM, rc);
    return rc = commonCheckAuthorization(cvDBADMAuthority, authorizationId, connection, error);
}

unsigned TvxUtilities::checkDATAACCESSAuthorization(const std::string& authorizationId,
                                                    TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCheckDATAACCESS, rc);
    return rc = commonCheckAuthorization(cvDATAACCESSAuthority, authorizationId, connection, error);
}

unsigned TvxUtilities::checkServerFilesAuthorization(const std::string& authorizationId, bool write,
                                                     TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeServerFiles, rc);
    TvxCLIChar holding(1, error);
    if (holdsError(error)) return rc = 1;
    const std::unique_ptr<TvxCLIVarchar> id = textValue(authorizationId, error);
    if (holdsError(error)) return rc = 1;
    const std::unique_ptr<TvxCLIVarchar> kind = textValue(write ? "WRITE" : "READ", error);
    if (holdsError(error)) return rc = 1;
    TvxCLISelectRowFetch select(connection, kServerFilesQuery, error);
    if (holdsError(error)) return rc = 1;
    if ((rc = id->bindInputParm(&select, error)) != 0) return rc;
    if ((rc = kind->bindInputParm(&select, error)) != 0) return rc;
    if ((rc = holding.bindOutputColumn(&select, error)) != 0) return rc;
    if ((rc = select.execute(error)) != 0) return rc;
    bool endOfData = false;
    if ((rc = select.fetch(&endOfData, error)) != 0) return rc;
    if (!endOfData && holdsY(holding)) return rc;
    return rc = fail(error, 360, kProbeServerFiles, 10, Record::None, {kNotHeld});
}

// A missing authority replaces the check's error with 301; the failing
// check's code is the result.
unsigned TvxUtilities::checkInstanceOwnerDBADMDATAACCESS(const std::string& instance,
                                                         TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeOwnerBoth, rc);
    if (instance.empty()) return rc;
    std::string owner;
    if ((rc = getInstanceOwnerDB(instance, connection, owner, error)) != 0) return rc;
    owner = tvxutil::upperCased(owner);
    // The reason tells the missing authority: 10 DBADM, 20 DATAACCESS.
    uint64_t reason = 10;
    rc = checkDBADMAuthorization(owner, connection, error);
    if (rc == 0) {
        reason = 20;
        rc = checkDATAACCESSAuthorization(owner, connection, error);
    }
    if (rc != 0) {
        error.reset();
        fail(error, 301, kProbeOwnerBoth, reason, Record::None);
    }
    return rc;
}
