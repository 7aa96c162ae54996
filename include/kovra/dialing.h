/* The modem scripts a host may dial with, and the choice of one for a modem
 * port. The dialing itself is a method of both transports (createPppConnect
 * and the requests that follow it). */
#ifndef KOVRA_DIALING_H
#define KOVRA_DIALING_H

#include "kovra/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "KVR USB MODEM", "MERO USB MODEM", "HSPA USB MODEM", "USB MODEM", then
 * null. The first two pair, by position, with the patterns of Modem_Names. */
KOVRA_API extern const char* const connectScripts[5];

/* The script of the modem whose port path this is: the entry of
 * connectScripts paired with the first pattern of Modem_Names the path
 * contains; null when it contains none, and for a null path. */
KOVRA_API const char* my_connectscript(const char* path);

#ifdef __cplusplus
}
#endif

#endif
