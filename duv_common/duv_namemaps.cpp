// The field name map and the two attribute name maps of an index.
#define DUV_SOURCE "duv_common/duv_namemaps"

#include <string.h>

#include "duv_namemap.h"

namespace {

// Names from C strings count their terminating zero byte.
const unsigned char* bytesOf(const char* pszName) { return reinterpret_cast<const unsigned char*>(pszName); }
// "ab" gives 3. strlen needs a real string, so a null name must not get this far.
size_t lengthOf(const char* pszName) { return strlen(pszName) + 1; }

}  // namespace

DuvClFieldNameMap::DuvClFieldNameMap(const DuvClIndexIdentity* pclOwner, DuvClErrorInfo* pclErrorInfo)
    : DuvClNameMap(pclOwner, "tf", "tf$", pclErrorInfo, 0x8000, 255, 255) {}

DuvClFieldNameMap::~DuvClFieldNameMap() = default;

// The base class works with 32-bit numbers, hence the local variable and the narrowing cast. The
// explicit DuvClNameMap:: is needed because this overload hides the one of the base class.
void DuvClFieldNameMap::lookUpNumber(const char* pszName, DuvTyFieldNumber& rusNumber) {
    uint32_t ulNumber = 0;
    DuvClNameMap::lookUpNumber(bytesOf(pszName), lengthOf(pszName), ulNumber);
    rusNumber = static_cast<DuvTyFieldNumber>(ulNumber);
}

void DuvClFieldNameMap::obtainOrAddNumber(const char* pszName, DuvTyFieldNumber& rusNumber, bool& rfAdded) {
    uint32_t ulNumber = 0;
    DuvClNameMap::obtainOrAddNumber(bytesOf(pszName), lengthOf(pszName), ulNumber, rfAdded);
    rusNumber = static_cast<DuvTyFieldNumber>(ulNumber);
}

DuvClAttributeNameMaps::DuvClAttributeNameMaps(const DuvClIndexIdentity* pclOwner,
                                               DuvClErrorInfo* pclErrorInfo)
    : iv_clNumeric(pclOwner, "an", "an$", pclErrorInfo, 0x7fff, 255, 255),
      iv_clString(pclOwner, "as", "as$", pclErrorInfo, 254, 63, 63) {}

DuvClAttributeNameMaps::~DuvClAttributeNameMaps() = default;

// Both maps are set up together, since the type passed to a later call decides which one is used.
void DuvClAttributeNameMaps::initialize() {
    iv_clNumeric.initialize();
    iv_clString.initialize();
}

// The manager receives the addresses of two members, so this object must not be moved or destroyed
// while the manager still uses them.
void DuvClAttributeNameMaps::registerFiles(DuvClIndexFileManager& manager) {
    manager.registerFile(&iv_clNumeric);
    manager.registerFile(&iv_clString);
}

// Dates share the numeric map. As the type is not passed on to the map, a date attribute and a
// number attribute of the same name meet in the same entry. The pointer is to a member and is not
// for the caller to delete.
DuvClNameMap* DuvClAttributeNameMaps::mapOf(DuvEnAttributeType enType) {
    switch (enType) {
        case DuvEnAttributeType_String:
            return &iv_clString;
        case DuvEnAttributeType_Number:
        case DuvEnAttributeType_Date:
            return &iv_clNumeric;
        default:
            return nullptr;
    }
}

void DuvClAttributeNameMaps::lookUpNumber(const char* pszName, DuvEnAttributeType enType,
                                          uint16_t& rusNumber) {
    // Cleared before the type is tested, so that a type without a map yields 0 rather than a stale
    // number.
    rusNumber = 0;
    DuvClNameMap* pclMap = mapOf(enType);
    if (pclMap == nullptr) return;
    uint32_t ulNumber = 0;
    pclMap->lookUpNumber(bytesOf(pszName), lengthOf(pszName), ulNumber);
    rusNumber = static_cast<uint16_t>(ulNumber);
}

void DuvClAttributeNameMaps::obtainOrAddNumber(const char* pszName, DuvEnAttributeType enType,
                                               uint16_t& rusNumber, bool& rfAdded) {
    // Both results are set first: for a type without a map the caller sees number 0 and nothing
    // added, not an error.
    rusNumber = 0;
    rfAdded = false;
    DuvClNameMap* pclMap = mapOf(enType);
    if (pclMap == nullptr) return;
    uint32_t ulNumber = 0;
    pclMap->obtainOrAddNumber(bytesOf(pszName), lengthOf(pszName), ulNumber, rfAdded);
    rusNumber = static_cast<uint16_t>(ulNumber);
}
