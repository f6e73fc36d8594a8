/* The reason code of an XML parser error: the definition reader and the
 * XML parser report a failing document with it. */
#ifndef DUV_XMLERROR_H
#define DUV_XMLERROR_H

#include <expat.h>

#include "duvapi.h"

/* 622 for every code without a reason of its own. */
DuvEnReasonCode duvXmlErrorToReason(enum XML_Error enError);

#endif
