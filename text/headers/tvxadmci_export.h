/* The export macro of libTVXADMCI.so: the library is built with hidden
 * visibility, and only what other deliverables use carries TVXADMCI_EXPORT
 * (classes and functions) or TVXADMCI_CAPI (functions with C linkage). */
#ifndef TVXADMCI_EXPORT_H
#define TVXADMCI_EXPORT_H

#define TVXADMCI_EXPORT __attribute__((visibility("default")))
#ifdef __cplusplus
#define TVXADMCI_CAPI extern "C" TVXADMCI_EXPORT
#else
#define TVXADMCI_CAPI TVXADMCI_EXPORT
#endif

#endif
