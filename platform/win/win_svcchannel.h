// The control channel between the manager (ControlService) and the dispatcher
// of a running service, for win_svccontrol.cpp and win_svcdispatch.cpp.
//
// The dispatcher of process <pid> listens on the Unix stream socket
// services/<pid>.sock (0600, in the database's 0700 directory) and accepts
// only peers of its own user. One connection carries one control: the caller
// sends the control code (4 bytes), the dispatcher runs the handler and
// answers a ControlReply once the handler has returned. Both sides are on
// one machine: host byte order.
#ifndef PLATFORM_WIN_SVCCHANNEL_H
#define PLATFORM_WIN_SVCCHANNEL_H

#include <stdint.h>

#include "win/win_service.h"
#include "win/win_svcrecord.h"

namespace tvxwin::svc {

// What the manager gives a service program it starts, beside argc 1 and
// standard streams on /dev/null: the service's name in this variable, and
// the write end of a pipe as this descriptor, on which the dispatcher tells
// that it serves (one byte) before it closes it.
constexpr const char* kServiceNameVariable = "XDQ_SERVICE_NAME";
constexpr int kReadyDescriptor = 3;

struct ControlReply {
    uint32_t error;  // 0, or why the control was not delivered
    SERVICE_STATUS status;
};
static_assert(sizeof(ControlReply) == 32, "eight 32-bit words");

// The manager's side: one control and its reply within timeoutMs.
// ERROR_SERVICE_NOT_ACTIVE when no dispatcher listens or it goes before it
// answers, ERROR_SERVICE_REQUEST_TIMEOUT when the reply is late.
uint32_t sendControl(const Database& db, int32_t pid, uint32_t control, int timeoutMs, ControlReply* reply);

// The dispatcher's side: the listening socket of this process (a stale one of
// a dead process of the same id is replaced); -1 with the error.
int listenForControls(const Database& db, uint32_t* error);
void removeControlSocket(const Database& db);
// A waiting connection (the socket does not block) of a peer of this user
// (others are closed unread) and its control code, read within timeoutMs;
// -1 when there is none.
int acceptControl(int listenFd, int timeoutMs, uint32_t* control);
void sendReply(int connection, const ControlReply& reply);

}  // namespace tvxwin::svc

#endif
