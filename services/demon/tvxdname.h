/* The name pieces of the daemon command channel and of the scheduler file,
 * shared by every program that meets the instance service.
 *
 * A channel is named after its channel name upper-cased (an instance name,
 * or for the start handshake the instance name + "." + kDemonStartName):
 *   command block   NAME + "." + kDemonMemoryName
 *   request event   NAME + "." + kDemonEventName
 *   reply event     NAME + "." + kDemonEventName + kDemonReplySuffix
 * The scheduler file and its temporary file lie in the instance directory's
 * kDemonFileFolder. */
#ifndef SERVICES_DEMON_TVXDNAME_H
#define SERVICES_DEMON_TVXDNAME_H

inline constexpr char kDemonMemoryName[] = "DEMON.MEM";
inline constexpr char kDemonEventName[] = "DEMON.SEM";
inline constexpr char kDemonReplySuffix[] = "_SCTRL";
inline constexpr char kDemonStartName[] = "START";
inline constexpr char kDemonFileFolder[] = "/xdqext/";
inline constexpr char kSchedulerFileName[] = "tvxdem.dat";
inline constexpr char kSchedulerTempName[] = "tvxdem.tmp";

#endif
