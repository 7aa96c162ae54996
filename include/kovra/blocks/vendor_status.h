/* Blocks of the vendor_status commands (see kovra/at_blocks.h for the conventions).
 *
 * The maker's status texts and numbers are handed to the host undecoded, so
 * their fields are named by position. One-integer blocks (+YDSNT, +YUSIMR,
 * +YDET, +CLCK, +YNCK) use AtIntBlock; two-integer blocks (+YROAM and
 * %IROAMING, +YSEC) use AtTwoIntBlock. */
#ifndef KOVRA_BLOCKS_VENDOR_STATUS_H
#define KOVRA_BLOCKS_VENDOR_STATUS_H

#include "kovra/at_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* +YPAS read. */
typedef struct AtYpasResult {
  char text1[68];
  char text2[36];
} AtYpasResult;
KOVRA_BLOCK_SIZE(AtYpasResult, 104);

/* One status text: the +YPASR report and the +YDNT read. */
typedef struct AtStatusTextResult {
  char text[68];
} AtStatusTextResult;
KOVRA_BLOCK_SIZE(AtStatusTextResult, 68);

/* +YDON read. */
typedef struct AtYdonResult {
  char text1[68];
  char text2[36];
  char text3[36];
  char text4[68];
  char text5[68];
  char text6[68];
  char text7[36];
  int32_t value;
} AtYdonResult;
KOVRA_BLOCK_SIZE(AtYdonResult, 384);

/* +YDONR report. */
typedef struct AtYdonrResult {
  char text1[68];
  char text2[36];
  char text3[36];
  char text4[36];
  char text5[36];
} AtYdonrResult;
KOVRA_BLOCK_SIZE(AtYdonrResult, 212);

/* +YCSM report. */
typedef struct AtYcsmResult {
  int32_t value1;
  int32_t value2;
  char text[36];
  int32_t value3;
} AtYcsmResult;
KOVRA_BLOCK_SIZE(AtYcsmResult, 48);

/* +YDETR report. */
typedef struct AtYdetrResult {
  char text[24];
} AtYdetrResult;
KOVRA_BLOCK_SIZE(AtYdetrResult, 24);

/* +YCLAS report. */
typedef struct AtYclasResult {
  int32_t value;
  char text[704];
} AtYclasResult;
KOVRA_BLOCK_SIZE(AtYclasResult, 708);

/* +YGETSINFO read. */
typedef struct AtYgetsinfoResult {
  char text1[64];
  char text2[32];
  char text3[10];
  char text4[10];
  int32_t value1;
  int32_t value2;
  char text5[32];
  char text6[32];
} AtYgetsinfoResult;
KOVRA_BLOCK_SIZE(AtYgetsinfoResult, 188);

/* +YAIRINFO read. */
typedef struct AtYairinfoResult {
  char text1[68];
  char text2[32];
  char text3[32];
  char text4[32];
  int32_t value1;
  char text5[68];
  int32_t values[5];
  char text6[128];
} AtYairinfoResult;
KOVRA_BLOCK_SIZE(AtYairinfoResult, 384);

/* +MCCMNC read. */
typedef struct AtMccmncResult {
  char first[32];
  char second[32];
} AtMccmncResult;
KOVRA_BLOCK_SIZE(AtMccmncResult, 64);

/* +COPS: the set parameters and the read result (act is always 0 there). */
typedef struct AtCopsBlock {
  int32_t mode;
  int32_t format;
  char oper[64];
  int32_t act;
} AtCopsBlock;
KOVRA_BLOCK_SIZE(AtCopsBlock, 76);

enum { AT_COPS_MAX_OPERATORS = 100 };

/* One entry of the +COPS operator list. */
typedef struct AtCopsOperator {
  int32_t stat;
  char longName[68];
  char shortName[20];
  char numeric[12];
  char act[24];
} AtCopsOperator;
KOVRA_BLOCK_SIZE(AtCopsOperator, 128);

/* +COPS test: the operator list. */
typedef struct AtCopsListResult {
  int32_t count; /* 0 to AT_COPS_MAX_OPERATORS */
  AtCopsOperator operators[AT_COPS_MAX_OPERATORS];
} AtCopsListResult;
KOVRA_BLOCK_SIZE(AtCopsListResult, 12804);

/* +YCIN read. */
typedef struct AtYcinResult {
  int32_t value1;
  int32_t value2;
  char text[68];
  int32_t value3;
  int32_t value4;
} AtYcinResult;
KOVRA_BLOCK_SIZE(AtYcinResult, 84);

/* +YIMSI read. */
typedef struct AtYimsiResult {
  char imsi[36];
} AtYimsiResult;
KOVRA_BLOCK_SIZE(AtYimsiResult, 36);

enum { AT_YECC_NUMBERS = 16 };

/* +YECC read: the emergency numbers. */
typedef struct AtYeccResult {
  char numbers[AT_YECC_NUMBERS][36];
} AtYeccResult;
KOVRA_BLOCK_SIZE(AtYeccResult, 576);

/* +CLCK set. */
typedef struct AtClckParams {
  char facility[12];
  int32_t mode;
  char password[20];
} AtClckParams;
KOVRA_BLOCK_SIZE(AtClckParams, 36);

/* +CRSM set. */
typedef struct AtCrsmParams {
  int32_t command;
  int32_t fileId;
  int32_t p1;
  int32_t p2;
  int32_t p3;
  char data[512];
} AtCrsmParams;
KOVRA_BLOCK_SIZE(AtCrsmParams, 532);

/* +CRSM answer. */
typedef struct AtCrsmResult {
  int32_t sw1;
  int32_t sw2;
  char response[512]; /* at most 127 characters */
} AtCrsmResult;
KOVRA_BLOCK_SIZE(AtCrsmResult, 520);

/* +YNCK set. */
typedef struct AtYnckParams {
  char code[19]; /* at most 18 characters */
} AtYnckParams;
KOVRA_BLOCK_SIZE(AtYnckParams, 19);

#ifdef __cplusplus
}
#endif

#endif
