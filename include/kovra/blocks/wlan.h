/* Blocks of the wlan commands (see kovra/at_blocks.h for the conventions).
 *
 * The router's settings are handed to the host undecoded, so most fields are
 * named by position. Each record serves both as the parameter block of a set
 * request and as the result block of the read. One-integer blocks (+APWIFION,
 * +APFWSERON, +APUPNP, +YRESTORE) use AtIntBlock; two-integer blocks
 * (+APWIFIAU, +APFWFILTON, +APFWFILTR and +APFWSERR requests, +YCBC) use
 * AtTwoIntBlock. */
#ifndef KOVRA_BLOCKS_WLAN_H
#define KOVRA_BLOCKS_WLAN_H

#include "kovra/at_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { AT_WLAN_MAX_RULES = 10 }; /* entries of a filter or service rule list */

/* +APWIFIST: the basic WLAN settings. */
typedef struct AtWlanBasicBlock {
  int32_t a;
  char ssid[36];
  int32_t b;
  int32_t c;
  int32_t d;
} AtWlanBasicBlock;
KOVRA_BLOCK_SIZE(AtWlanBasicBlock, 52);

/* +APWIFISH: the security settings; the texts are keys and passwords. */
typedef struct AtWlanSecurityBlock {
  int32_t a;
  int32_t b;
  char text1[27];
  char text2[27];
  char text3[27];
  char text4[27];
  int32_t c;
  int32_t d;
  int32_t e;
  int32_t f;
} AtWlanSecurityBlock;
KOVRA_BLOCK_SIZE(AtWlanSecurityBlock, 132);

/* +APWIFIW: the extra WLAN settings. */
typedef struct AtWlanExtraBlock {
  int32_t a;
  int32_t b;
  char text[68];
} AtWlanExtraBlock;
KOVRA_BLOCK_SIZE(AtWlanExtraBlock, 76);

/* +APFWFILTW: one firewall filter rule; a = 2 deletes rule b. Also the
 * result block of its answer, which carries b alone. */
typedef struct AtWlanFilterRule {
  int32_t a;
  int32_t b;
  int32_t c;
  int32_t d;
  char t1[33];
  char t2[16];
  char t3[19];
  int32_t e;
  int32_t f;
  int32_t g;
  int32_t h;
  char t4[20];
} AtWlanFilterRule;
KOVRA_BLOCK_SIZE(AtWlanFilterRule, 120);

/* +APFWSERW: one firewall service rule; a = 2 deletes rule b. Also the
 * result block of its answer, which carries b alone. */
typedef struct AtWlanServiceRule {
  int32_t a;
  int32_t b;
  char t1[16];
  int32_t c;
  int32_t d;
  int32_t e;
  char t2[36];
} AtWlanServiceRule;
KOVRA_BLOCK_SIZE(AtWlanServiceRule, 72);

/* +APFWDMZ: the DMZ host. */
typedef struct AtWlanDmzBlock {
  int32_t enable;
  char host[16];
} AtWlanDmzBlock;
KOVRA_BLOCK_SIZE(AtWlanDmzBlock, 20);

/* +APDHCP: the DHCP server. */
typedef struct AtWlanDhcpBlock {
  char t1[16];
  char t2[16];
  int32_t enable;
  int32_t n;
  char t3[16];
  char t4[16];
} AtWlanDhcpBlock;
KOVRA_BLOCK_SIZE(AtWlanDhcpBlock, 72);

/* One line of the +APFWFILTR answer. */
typedef struct AtWlanFilterEntry {
  int32_t index;
  char t1[33];
  char t2[16];
  char t3[19];
  int32_t values[6];
  char t4[20];
} AtWlanFilterEntry;
KOVRA_BLOCK_SIZE(AtWlanFilterEntry, 116);

/* +APFWFILTR answer: count entries, the ones after them zero. */
typedef struct AtWlanFilterList {
  int32_t count;
  AtWlanFilterEntry entries[AT_WLAN_MAX_RULES];
} AtWlanFilterList;
KOVRA_BLOCK_SIZE(AtWlanFilterList, 1164);

/* One line of the +APFWSERR answer. */
typedef struct AtWlanServiceEntry {
  int32_t index;
  char t1[33];
  char t2[19];
  int32_t values[3];
} AtWlanServiceEntry;
KOVRA_BLOCK_SIZE(AtWlanServiceEntry, 68);

/* +APFWSERR answer: count entries, the ones after them zero. */
typedef struct AtWlanServiceList {
  int32_t count;
  AtWlanServiceEntry entries[AT_WLAN_MAX_RULES];
} AtWlanServiceList;
KOVRA_BLOCK_SIZE(AtWlanServiceList, 684);

#ifdef __cplusplus
}
#endif

#endif
