// TvxColumnListDescription, TvxColumnList, the attribute and the result
// table classes: the describing of a list from one select, the SQL
// fragments composed from it, its values, and the raw data of a row (layout
// in tvxcolumns.h).
//
// The description's operations catch every exception as product error 103;
// a wrong state is 103 with the state as trace datum. Null entries are
// skipped by the describing and the destructor and refused (103) by the
// compositions.
#include <cstring>

#include "tvxcli_fail.h"
#include "tvxcli_identifier.h"
#include "tvxcolumns.h"

using tvxcli::failInternal;

namespace {

constexpr uint64_t kProbeAttributeColumns = 0x1B000038;
constexpr uint64_t kProbeResultColumns = 0x1B00003A;
constexpr uint64_t kProbeBindColumns = 0x1B00003D;
constexpr uint64_t kProbeBindInput = 0x1B00003E;
constexpr uint64_t kProbeAssign = 0x1B00003F;
constexpr uint64_t kProbeWriteRaw = 0x1B000040;
constexpr uint64_t kProbeDestroy = 0x1B000041;
constexpr uint64_t kProbeAdd = 0x1B000042;
constexpr uint64_t kProbeNewValues = 0x1B000044;
constexpr uint64_t kProbeDetermine = 0x1B000045;
constexpr uint64_t kProbeDefinitions = 0x1B000046;
constexpr uint64_t kProbeNameList = 0x1B000047;

// add() makes a list pending and a full pass of determineTypeInfos() makes it complete.
// Definitions and values can be had only from a complete list.
constexpr uint32_t kPending = 0;
constexpr uint32_t kComplete = 1;

constexpr size_t kLengthBytes = sizeof(int32_t);

// Point 1 stands for a wrong state wherever the state is checked; a null entry then takes point 2.
// getColumnNameList() checks no state, so there the null entry is point 1.
unsigned failState(TvxError& error, uint64_t probe, uint32_t state) {
    return tvxcli::failState(error, probe, 1, static_cast<int32_t>(state));
}

// The point of a caught exception in every operation here.
template <class Body>
unsigned guarded(uint64_t probe, TvxError& error, Body body) {
    return tvxcli::guarded(probe, 99, error, body);
}

}  // namespace

// An empty list counts as complete: it yields empty definitions and no values, and describing it
// is refused until something is added.
TvxColumnListDescription::TvxColumnListDescription()
    : ivState(kComplete), ivTotalOctetLength(0), ivHasVariableLength(false) {}

TvxColumnListDescription::~TvxColumnListDescription() { clear(); }

// The destructor runs this too, so exceptions must not leave it; a local error object takes what
// the caller has no place for. Afterwards the list is as newly constructed and can be filled
// again.
void TvxColumnListDescription::clear() {
    TvxError local;
    guarded(kProbeDestroy, local, [&] {
        for (TvxSQLTypeInfo* column : ivColumns) delete column;
        ivColumns.clear();
        return 0u;
    });
    ivState = kComplete;
    ivTotalOctetLength = 0;
    ivHasVariableLength = false;
}

// On success the list owns the column and clear() deletes it, so the same pointer must not be
// added twice. If push_back throws, the list does not hold the column and it stays with the
// caller.
unsigned TvxColumnListDescription::add(TvxSQLTypeInfo* column, TvxError& error) {
    return guarded(kProbeAdd, error, [&] {
        ivColumns.push_back(column);
        ivState = kPending;
        return 0u;
    });
}

unsigned TvxColumnListDescription::determineTypeInfos(TvxCLISelectAbstractStmt& select, int& position,
                                                      TvxError& error) {
    return guarded(kProbeDetermine, error, [&] {
        if (ivState != kPending) return failState(error, kProbeDetermine, ivState);
        for (TvxSQLTypeInfo* column : ivColumns) {
            if (column == nullptr) continue;
            if (const unsigned rc = column->determineTypeInfo(select, position, error); rc != 0) return rc;
            if (column->ivIsVariableLength) ivHasVariableLength = true;
            // Raised only for a column that was described, so null entries take up no select-list
            // position. As the caller's variable it lets a second list go on where this one ends:
            // three columns from position 1 leave it at 4.
            ++position;
            ivTotalOctetLength += column->ivCLITypeInfo.octetLength;
        }
        ivState = kComplete;
        return 0u;
    });
}

unsigned TvxColumnListDescription::getInternalColumnDefinitionList(std::string& definitions,
                                                                   TvxError& error) const {
    return guarded(kProbeDefinitions, error, [&] {
        if (ivState != kComplete) return failState(error, kProbeDefinitions, ivState);
        // Text already in the string is continued with a comma, so several lists can be composed
        // into one. Entries written before a failure stay in it.
        const char* separator = definitions.empty() ? "" : ",";
        for (const TvxSQLTypeInfo* column : ivColumns) {
            if (column == nullptr) return failInternal(error, 103, kProbeDefinitions, 2);
            // Internal names are written without quotes here, whereas getColumnNameList() delimits
            // them.
            definitions += separator + column->ivInternalColumnName + " " + column->ivTypeDefinition;
            separator = ",";
        }
        return 0u;
    });
}

unsigned TvxColumnListDescription::getColumnNameList(bool useInternalNames, const std::string& prefix,
                                                     const std::string& suffix, std::string& names,
                                                     std::string& markers, TvxError& error) const {
    return guarded(kProbeNameList, error, [&] {
        // This one separator serves both strings but looks at `names` alone, so names and markers
        // have to be empty or filled together.
        const char* separator = names.empty() ? "" : ",";
        for (const TvxSQLTypeInfo* column : ivColumns) {
            if (column == nullptr) return failInternal(error, 103, kProbeNameList, 1);
            const std::string& name =
                useInternalNames ? column->ivInternalColumnName : column->ivColumnExpression;
            // Columns A and B with an empty prefix and suffix DESC give "A" DESC,"B" DESC and the
            // markers ?,?. With an empty suffix the blank after the name remains.
            names += separator + prefix + tvxcli::delimitedIdentifier(name) + " " + suffix;
            markers += separator;
            markers += "?";
            separator = ",";
        }
        return 0u;
    });
}

// The list owns each value once added; a value that the factory answered
// with an error in the error object still goes into the list, and stops.
unsigned TvxColumnListDescription::newTvxCLIDatatypes(TvxCLIConnection& connection,
                                                      TvxCLIDataTypeList& values, TvxError& error) const {
    return guarded(kProbeNewValues, error, [&] {
        if (ivState != kComplete) return failState(error, kProbeNewValues, ivState);
        for (const TvxSQLTypeInfo* column : ivColumns) {
            if (column == nullptr) return failInternal(error, 103, kProbeNewValues, 2);
            TvxCLIDataType* value =
                TvxCLIDataType::newCLIDataType(column->asTvxCLITypeInfo(), connection, true, error);
            if (value == nullptr) return 1u;
            // A value the list did not take still belongs to this function, so it is deleted here.
            if (values.add(value, error) != 0) {
                delete value;
                return 1u;
            }
            // The error object must be without an error on entry: an earlier one would end the
            // loop after the first value.
            if (tvxcli::holdsError(error)) return 1u;
        }
        return 0u;
    });
}

TvxColumnList::TvxColumnList() = default;
TvxColumnList::~TvxColumnList() = default;

TvxColumnList& TvxColumnList::operator=(const TvxColumnList& other) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeAssign, rc);
    // Only the values are assigned; the description pointer of a derived class is no part of this.
    if (this != &other) ivValues = other.ivValues;
    return *this;
}

// The description is the caller's and has to be complete. The constructors that call this pass
// their own probe, so a null description is recorded under their name; the error object is the
// only place they report a failure.
unsigned TvxColumnList::makeValues(const TvxColumnListDescription* description, TvxCLIConnection& connection,
                                   uint64_t probe, TvxError& error) {
    if (description == nullptr) return failInternal(error, 103, probe, 1);
    return description->newTvxCLIDatatypes(connection, ivValues, error);
}

unsigned TvxColumnList::bindColumns(TvxCLISelectAbstractStmt& select, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeBindColumns, rc);
    return rc = ivValues.bindOutputColumns(select, error);
}

unsigned TvxColumnList::bindAsInputParameter(TvxCLIAbstractStmt& statement, TvxError& error) const {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeBindInput, rc);
    return rc = ivValues.bindInputParms(statement, error);
}

// Offsets from the cursor, never pointers past the free space. A row that
// does not fit leaves what it wrote; the caller writes it again elsewhere.
unsigned TvxColumnList::writeRawData(char*& cursor, uint32_t freeSpace, TvxError& error) {
    // A row is a table of one 4-byte length per value, followed by the data without gaps. Lengths
    // 5, null and 0 give a table of 12 bytes holding 5, -1 and 0, then 5 bytes of data, and the
    // cursor moves on by 17.
    return guarded(kProbeWriteRaw, error, [&] {
        const std::list<TvxCLIDataType*>& values = ivValues.getDataTypes();
        const uint64_t tableBytes = kLengthBytes * static_cast<uint64_t>(values.size());
        if (cursor == nullptr || freeSpace <= tableBytes) {
            // A null cursor together with result 1 means "no room", and no error is recorded.
            // After an internal failure the cursor is left as it was, which tells the two apart.
            cursor = nullptr;
            return 1u;
        }
        char* lengthSlot = cursor;
        uint64_t dataOffset = tableBytes;
        for (const TvxCLIDataType* value : values) {
            if (value == nullptr) return failInternal(error, 103, kProbeWriteRaw, 1);
            void* data = nullptr;
            int length = 0;
            const int32_t indicator = value->getRawValue(&data, &length) ? length : -1;
            // Copied bytewise because a row may begin at any address: the previous one can end
            // after an odd number of data bytes.
            std::memcpy(lengthSlot, &indicator, kLengthBytes);
            lengthSlot += kLengthBytes;
            if (indicator == -1) continue;
            if (indicator < 0) return failInternal(error, 103, kProbeWriteRaw, 2);
            // Added up in 64 bits, so a large length cannot wrap around and seem to fit. Data
            // ending exactly at freeSpace is accepted.
            if (dataOffset + static_cast<uint64_t>(indicator) > freeSpace) {
                cursor = nullptr;
                return 1u;
            }
            if (indicator > 0) std::memcpy(cursor + dataOffset, data, static_cast<size_t>(indicator));
            dataOffset += static_cast<uint64_t>(indicator);
        }
        // The cursor moves only once the whole row is written, so it points to the start of a
        // complete row or just behind it.
        cursor += dataOffset;
        return 0u;
    });
}

TvxAttributeListDescription::TvxAttributeListDescription() = default;
TvxAttributeListDescription::~TvxAttributeListDescription() = default;

TvxAttributeColumns::TvxAttributeColumns(const TvxAttributeListDescription* description,
                                         TvxCLIConnection& connection, TvxError& error)
    : ivDescription(description) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeAttributeColumns, rc);
    // rc reaches the trace only. After a failure the object exists with the values made so far, so
    // the caller checks the error object before using it.
    rc = makeValues(ivDescription, connection, kProbeAttributeColumns, error);
}

TvxAttributeColumns::~TvxAttributeColumns() = default;

TvxResultTableDescription::TvxResultTableDescription() = default;
TvxResultTableDescription::~TvxResultTableDescription() = default;

TvxResultColumns::TvxResultColumns(const TvxResultTableDescription* description, TvxCLIConnection& connection,
                                   TvxError& error)
    : ivDescription(description) {
    // The description is kept as a bare pointer and not copied, so it must outlive any use made of
    // it through this object.
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeResultColumns, rc);
    rc = makeValues(ivDescription, connection, kProbeResultColumns, error);
}

TvxResultColumns::~TvxResultColumns() = default;
