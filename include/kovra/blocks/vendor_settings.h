/* Blocks of the vendor_settings commands (see kovra/at_blocks.h for the conventions). */
#ifndef KOVRA_BLOCKS_VENDOR_SETTINGS_H
#define KOVRA_BLOCKS_VENDOR_SETTINGS_H

#include "kovra/at_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
