/* Blocks of the toolkit commands (see kovra/at_blocks.h for the conventions).
 *
 * One-integer blocks (+YSELM, +YSELI, +YBK, *TSTGC, *TSTMS, *TSTMODE
 * parameters and the *TSTC report) use AtIntBlock; the 8-byte form of the
 * *TSTCR parameters uses AtTwoIntBlock (a, b as first, second).
 *
 * Toolkit texts of 48 characters fill their 48-byte fields without a NUL:
 * read them with strnlen and the field size. */
#ifndef KOVRA_BLOCKS_TOOLKIT_H
#define KOVRA_BLOCKS_TOOLKIT_H

#include "kovra/at_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { AT_STK_MENU_ITEMS = 20, AT_STK_ITEM_TEXT_SIZE = 48, AT_STK_TEXT_SIZE = 512 };

/* Toolkit command kinds of AtResult.stkKind (*TSTGC). */
enum { AT_STK_KIND_DISPLAY_TEXT = 21, AT_STK_KIND_GET_INPUT = 23, AT_STK_KIND_SELECT_ITEM = 24,
       AT_STK_KIND_SET_UP_MENU = 25 };

/* An integer and a text: the +YINPR and +YINKR parameters and the +YDIST
 * report. */
typedef struct AtStkValueText {
  int32_t value;
  char text[AT_STK_TEXT_SIZE];
} AtStkValueText;
KOVRA_BLOCK_SIZE(AtStkValueText, 516);

/* *TSTPD parameters. */
typedef struct AtTstpdParams {
  int32_t value;
  char text[36];
} AtTstpdParams;
KOVRA_BLOCK_SIZE(AtTstpdParams, 40);

/* *TSTCR (0x0618) parameters, 12-byte form; the 8-byte form is AtTwoIntBlock. */
typedef struct AtTstcrParams {
  int32_t a;
  int32_t b;
  int32_t c;
} AtTstcrParams;
KOVRA_BLOCK_SIZE(AtTstcrParams, 12);

/* *TSTCR (0x0619) parameters: the answer with a text. */
typedef struct AtTstcrTextParams {
  int32_t a;
  int32_t b;
  int32_t c;
  char text[AT_STK_TEXT_SIZE];
} AtTstcrTextParams;
KOVRA_BLOCK_SIZE(AtTstcrTextParams, 524);

/* One menu item; the first all-zero item ends a menu. */
typedef struct AtStkMenuItem {
  int32_t id;
  char text[AT_STK_ITEM_TEXT_SIZE];
} AtStkMenuItem;
KOVRA_BLOCK_SIZE(AtStkMenuItem, 52);

/* +YSTM answer, +YSTI and +YPSTM reports. */
typedef struct AtStkMenu {
  char title[AT_STK_TEXT_SIZE];
  int32_t head;
  AtStkMenuItem items[AT_STK_MENU_ITEMS];
} AtStkMenu;
KOVRA_BLOCK_SIZE(AtStkMenu, 1556);

/* +YSMSR report. */
typedef struct AtStkMessageText {
  char text[AT_STK_TEXT_SIZE];
} AtStkMessageText;
KOVRA_BLOCK_SIZE(AtStkMessageText, 512);

/* +YGINP report. */
typedef struct AtStkInputRequest {
  char text[AT_STK_TEXT_SIZE];
  int32_t a;
  int32_t b;
  int32_t c;
} AtStkInputRequest;
KOVRA_BLOCK_SIZE(AtStkInputRequest, 524);

/* +YGINK report. */
typedef struct AtStkKeyRequest {
  char text[AT_STK_TEXT_SIZE];
  int32_t value;
} AtStkKeyRequest;
KOVRA_BLOCK_SIZE(AtStkKeyRequest, 516);

/* *TSTUD report. */
typedef struct AtTstudResult {
  int32_t value;
  char text[256];
} AtTstudResult;
KOVRA_BLOCK_SIZE(AtTstudResult, 260);

/* *TSTGC answer of kinds 21 and 23 (stkKind 21 or 23). */
typedef struct AtTstgcTextResult {
  int32_t kind;
  int32_t a;
  char text[AT_STK_TEXT_SIZE];
  int32_t c;
  int32_t d;
  int32_t e;
  int32_t f;
  int32_t g;
} AtTstgcTextResult;
KOVRA_BLOCK_SIZE(AtTstgcTextResult, 540);

/* *TSTGC answer of kinds 24 and 25 (stkKind 25). */
typedef struct AtTstgcMenuResult {
  char text[AT_STK_TEXT_SIZE];
  int32_t p1;
  int32_t p2;
  int32_t p3;
  int32_t p4;
  int32_t kind;
  AtStkMenuItem items[AT_STK_MENU_ITEMS];
} AtTstgcMenuResult;
KOVRA_BLOCK_SIZE(AtTstgcMenuResult, 1572);

#ifdef __cplusplus
}
#endif

#endif
