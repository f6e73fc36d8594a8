// The stored-procedure library of the administration stored procedure
// XDQEXT.TVXSRVSP: its entry TVXSRVSP, which the host calls in the form of
// a GENERAL procedure with DBINFO (host/host_routine.h), runs one server
// procedure over the two inputs and hands its reply out in the two
// outputs. A failed command travels in the reply; the SQL code is 0
// whenever the outputs hold one.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "host/host_routine.h"
#include "tvxerror.h"
#include "tvxsrvsp.h"

namespace {

std::string fieldText(const char* text, uint16_t length, size_t room) {
    return std::string(text, std::min<size_t>(length, room));
}

// The reply of a result code and an error without an object, in the
// outputs' room: 0, or -1 when not even that can be written.
int32_t answer(uint32_t resultCode, const TvxError& reported, HostLob* binaryOutput, uint32_t binaryRoom,
               HostLob* characterOutput, uint32_t characterRoom) {
    uint32_t binaryLength = 0;
    uint32_t characterLength = 0;
    TvxError error;
    if (binaryRoom == 0 || characterRoom == 0 ||
        TvxServerProcedure::returnItems(resultCode, reported, binaryRoom, characterRoom, binaryLength,
                                        reinterpret_cast<unsigned char*>(binaryOutput->data), characterLength,
                                        reinterpret_cast<unsigned char*>(characterOutput->data),
                                        error) != 0) {
        binaryOutput->length = characterOutput->length = 0;
        return -1;
    }
    binaryOutput->length = binaryLength;
    characterOutput->length = characterLength;
    return 0;
}

int32_t serve(const HostLob* binaryInput, const HostLob* characterInput, HostLob* binaryOutput,
              HostLob* characterOutput, const HostDbInfo* dbinfo, uint32_t binaryRoom, uint32_t characterRoom,
              TvxError& error) {
    const std::string alias = dbinfo ? fieldText(dbinfo->name, dbinfo->nameLength, sizeof dbinfo->name) : "";
    const std::string authid =
        dbinfo ? fieldText(dbinfo->authid, dbinfo->authidLength, sizeof dbinfo->authid) : "";
    std::unique_ptr<TvxServerProcedure> procedure(new (std::nothrow) TvxServerProcedure(
        binaryInput->length, reinterpret_cast<const unsigned char*>(binaryInput->data),
        characterInput->length, reinterpret_cast<const unsigned char*>(characterInput->data),
        dbinfo ? dbinfo->ccsid : 0, alias, authid, error));
    if (procedure == nullptr) {
        error.setTvxError(105, 0x1B000000u | TVX_FN_SERVER_PROCEDURE, 1);
        return answer(1, error, binaryOutput, binaryRoom, characterOutput, characterRoom);
    }
    const uint32_t result = procedure->execute(error);
    // The object's reply fits only outputs of the declared sizes.
    if (binaryRoom >= TvxStoredProcedure::cvBinaryOutputSize &&
        characterRoom >= TvxStoredProcedure::cvCharacterOutputSize) {
        uint32_t binaryLength = 0;
        uint32_t characterLength = 0;
        procedure->returnItems(binaryLength, reinterpret_cast<unsigned char*>(binaryOutput->data),
                               characterLength, reinterpret_cast<unsigned char*>(characterOutput->data),
                               error);
        if (binaryLength != 0) {
            binaryOutput->length = binaryLength;
            characterOutput->length = characterLength;
            return 0;
        }
    }
    return answer(result != 0 ? result : 1, error, binaryOutput, binaryRoom, characterOutput, characterRoom);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t TVXSRVSP(const HostLob* binaryInput,
                                                                   const HostLob* characterInput,
                                                                   HostLob* binaryOutput,
                                                                   HostLob* characterOutput,
                                                                   const HostDbInfo* dbinfo) {
    if (binaryOutput == nullptr || characterOutput == nullptr) return -1;
    // On entry an output holds its room.
    const uint32_t binaryRoom = binaryOutput->length;
    const uint32_t characterRoom = characterOutput->length;
    binaryOutput->length = characterOutput->length = 0;
    TvxError error;
    try {
        if (binaryInput == nullptr || characterInput == nullptr) {
            error.setTvxError(103, 0x1B000000u | TVX_FN_SERVER_PROCEDURE, 11);
            error.addTrace("mandatory parameter is zero");
            return answer(1, error, binaryOutput, binaryRoom, characterOutput, characterRoom);
        }
        return serve(binaryInput, characterInput, binaryOutput, characterOutput, dbinfo, binaryRoom,
                     characterRoom, error);
    } catch (...) {
        error.setTvxError(103, 0x1B000000u | TVX_FN_SERVER_PROCEDURE, 9);
        error.addTrace("exception has been caught");
        return answer(1, error, binaryOutput, binaryRoom, characterOutput, characterRoom);
    }
}
