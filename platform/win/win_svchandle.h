// The handles of the service control manager and the look-up of the service
// a handle refers to, for the manager's sources (win_service.cpp,
// win_svccontrol.cpp), and the owner of a host instance, which the named
// objects' namespace trusts (win_namespace.cpp).
#ifndef PLATFORM_WIN_SVCHANDLE_H
#define PLATFORM_WIN_SVCHANDLE_H

#include <stdint.h>

#include <memory>
#include <optional>
#include <string>

#include "win/win_handle_table.h"
#include "win/win_service.h"
#include "win/win_svcrecord.h"

namespace tvxwin::svc {

// A host instance's service, as read when it was opened.
struct InstanceService {
    std::string name;
    std::optional<std::string> startName;
    uint32_t queryError = 0;
};

// A service handle: a host instance's service, or a service of the database,
// whose record every call reads anew.
class ServiceObject : public KernelObject {
public:
    explicit ServiceObject(std::string name) : name(std::move(name)) {}
    ObjectKind kind() const override { return ObjectKind::Service; }
    const std::string name;
    std::optional<InstanceService> instance;
};

// The account of a host instance (the OWNER of its instance.cfg under
// $XDQ_ROOT, as its service runs under it), when that can be read.
std::optional<std::string> instanceOwner(const char* instance);

// The service of a handle granted `right`; null with the last error set
// (ERROR_ACCESS_DENIED without the right).
std::shared_ptr<ServiceObject> serviceOf(SC_HANDLE handle, uint32_t right);

// The database and the current record of a service of the database: 0,
// ERROR_ACCESS_DENIED for a host instance's service, ERROR_SERVICE_DOES_NOT_EXIST
// once it is gone, or the database's error.
uint32_t openRecord(const ServiceObject& service, std::unique_ptr<Database>* db, Record* record);

}  // namespace tvxwin::svc

#endif
