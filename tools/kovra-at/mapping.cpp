// The command-to-block table, read off the make and parse functions of each
// command group (src/engine/commands/) and the block headers. A row lists the
// parameter blocks its make function reads and the result blocks its parse
// function writes, each for the command types it acts on; a row with no
// result use writes no block (dataLen 0, or nothing at all). The tool's tests
// run every parse and make function against this table.
#include "mapping.h"

#include <algorithm>
#include <iterator>

#include "blocks.h"
#include "kovra/engine.h"

namespace kovra::at {

namespace {

// Builds one table entry for a block type. Leaving out the second argument gives an unconditional
// use, which is what most commands need; only rows whose layout depends on the platform code or on
// stkKind pass a condition. The types argument is a mask, so one entry can serve several command
// types: kRead | kTest is 8 + 16 = 24 and matches either of the two. A mask of 0 must not be
// passed, because the lookups below take it as the end of the row's list.
template <class Block>
constexpr Use use(uint8_t types, When when = When::Always) {
  // The address of the descriptor function is stored and the function is not called here. That
  // keeps the table a compile-time constant, and a descriptor is first asked for when a lookup
  // picks its entry and calls u.block().
  return {types, when, &descriptorOf<Block>};
}

// AtResult.data holds the response's parameter text, not a block.
constexpr Use parameterText(uint8_t types) { return {types, When::Always, nullptr}; }

// Platform codes of the phonebook forms; every other code is the other chipsets' form.
constexpr int kPlatformIcera = 1;
// Code 2 satisfies neither phonebook condition, so the conditional uses, the results of "+CPBR"
// and the parameters of "+CPBW", yield nothing on it. The unconditional uses of "+YCPBR", "+YCPBW"
// and "%IPBANR" still apply there.
constexpr int kPlatformNoPhonebook = 2;

// The layouts that "*TSTGC" announces in stkKind.
constexpr uint8_t kStkKindText1 = AT_STK_KIND_DISPLAY_TEXT;
// The two text kinds share one layout: either value makes When::StkText hold and selects
// AtTstgcTextResult in the "*TSTGC" row.
constexpr uint8_t kStkKindText2 = AT_STK_KIND_GET_INPUT;
// Selects AtTstgcMenuResult for "*TSTGC". A stkKind that is neither this nor one of the text kinds
// matches no use, so the lookup then reports no block.
constexpr uint8_t kStkKindMenu = AT_STK_KIND_SET_UP_MENU;

// clang-format off
constexpr CommandBlocks kRows[] = {
    {0x0001, "",                   {}, {}},
    {0x0002, "$QCPWRDN",           {}, {}},
    {0x0101, "+CGSMS",             {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0102, "+CSMS",              {use<AtIntBlock>(kSet)}, {use<AtCsmsResult>(kSet)}},
    {0x0103, "+CPMS",              {use<AtCpmsParams>(kSet)},
     {use<AtCpmsSetResult>(kSet),
      use<AtCpmsReadResult>(kRead)}},
    {0x0104, "+CMGF",              {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0105, "+CSCA",              {use<AtCscaParams>(kSet)}, {use<AtCscaResult>(kRead)}},
    {0x0106, "+CMGL",              {use<AtIntBlock>(kSet)}, {use<AtCmglResult>(kSet)}},
    {0x0107, "+CMGR",              {use<AtIntBlock>(kSet)}, {use<AtCmgrResult>(kSet)}},
    {0x054c, "+YTAG",              {use<AtTwoIntBlock>(kSet)}, {}},
    {0x0108, "+CMGS",              {use<AtCmgsParams>(kSet)}, {use<AtCmgsResult>(kSet)}},
    {0x0109, "+CMSS",              {use<AtCmssParams>(kSet)}, {use<AtCmgsResult>(kSet)}},
    {0x010a, "+CMGW",              {use<AtCmgwParams>(kSet)}, {use<AtIntBlock>(kSet)}},
    {0x010b, "+CMGD",              {use<AtTwoIntBlock>(kSet)}, {}},
    {0x010c, "+CSMP",              {use<AtCsmpParams>(kSet)}, {}},
    {0x010d, "+CSDH",              {use<AtIntBlock>(kSet)}, {}},
    {0x010e, "+CNMI",              {use<AtCnmiBlock>(kSet)}, {use<AtCnmiBlock>(kRead)}},
    {0x010f, "+CNMA",              {}, {}},
    {0x0110, "+CMTI",              {}, {use<AtCmtiResult>(kAnyType)}},
    {0x0115, "+CMT",               {}, {use<AtPduResult>(kAnyType)}},
    {0x0112, "+CDSI",              {}, {use<AtCmtiResult>(kAnyType)}},
    {0x0114, "+CDS",               {}, {use<AtPduResult>(kAnyType)}},
    {0x0111, "+CIMI",              {}, {use<AtCimiResult>(kAction)}},
    {0x0201, "+CPBS",              {use<AtCpbsParams>(kSet)}, {}},
    {0x0202, "+CPBR",              {use<AtTwoIntBlock>(kSet)},
     {use<AtPhonebookListResult>(kSet, When::IceraPhonebook),
      use<AtPhonebookRangeResult>(kTest, When::IceraPhonebook),
      use<AtPhonebookShortListResult>(kSet, When::OtherPhonebook),
      use<AtPhonebookShortRangeResult>(kTest, When::OtherPhonebook)}},
    {0x0206, "+YCPBR",             {use<AtTwoIntBlock>(kSet)},
     {use<AtPhonebookListResult>(kSet),
      use<AtPhonebookRangeResult>(kTest)}},
    {0x0203, "+CPBF",              {use<AtCpbfParams>(kSet)}, {use<AtPhonebookShortListResult>(kSet)}},
    {0x0204, "+CPBW",
     {use<AtPhonebookWriteParams>(kSet, When::IceraPhonebook), use<AtPhonebookShortEntry>(kSet, When::OtherPhonebook)},
     {}},
    {0x0207, "+YCPBW",             {use<AtPhonebookWriteParams>(kSet)}, {}},
    {0x0209, "%IPBANR",            {}, {use<AtPhonebookShortRangeResult>(kTest)}},
    {0x0301, "+CPIN",              {use<AtCpinParams>(kSet)}, {use<AtCpinResult>(kRead)}},
    {0x0307, "+YVPIN",             {use<AtIntBlock>(kSet)}, {use<AtTwoIntBlock>(kRead)}},
    {0x0308, "+YPSWD",             {use<AtYpswdBlock>(kSet)}, {use<AtYpswdBlock>(kRead)}},
    {0x0004, "^CPIN",              {use<AtCpinrParams>(kSet)}, {use<AtCpinrResult>(kRead)}},
    {0x0009, "^SYSINFO",           {}, {use<AtSysinfoResult>(kAction)}},
    {0x000a, "^HDRCSQ",            {}, {use<AtIntBlock>(kAction)}},
    {0x0302, "+CPWD",              {use<AtCpwdParams>(kSet)}, {}},
    {0x0303, "+CGDCONT",           {use<AtCgdcontParams>(kSet)}, {}},
    {0x030b, "+CGATT",             {use<AtIntBlock>(kSet)}, {}},
    {0x0306, "+YCAPN",             {use<AtYcapnBlock>(kSet)}, {use<AtYcapnBlock>(kRead)}},
    {0x0304, "+IPR",               {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0401, "D",                  {use<AtDialParams>(kAction)}, {}},
    {0x0402, "H E1",               {}, {}},
    {0x0403, "+CHUP",              {}, {}},
    {0x0404, "A",                  {}, {}},
    {0x0405, "L",                  {use<AtIntBlock>(kAction)}, {}},
    {0x0407, "RING",               {}, {}},
    {0x040a, "ANSWER",             {}, {}},
    {0x040b, "CHUPR",              {}, {}},
    {0x040c, "STOPRING",           {}, {}},
    {0x0408, "HANGUP",             {}, {}},
    {0x040e, "VOICE CONNECT",      {}, {}},
    {0x040d, "VOICE NO CARRIER",   {}, {}},
    {0x0409, "+VTS",               {use<AtVtsParams>(kSet)}, {}},
    {0x0406, "CRC",                {use<AtIntBlock>(kSet)}, {}},
    {0x0501, "+YPCB",              {}, {use<AtDeviceTextResult>(kRead)}},
    {0x0502, "+YDIAG",             {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0503, "+YDATA",             {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0504, "+YSDP",              {use<AtIntBlock>(kSet)}, {use<AtYsdpResult>(kRead)}},
    {0x0505, "+YSWV",              {}, {use<AtDeviceTextResult>(kRead)}},
    {0x0506, "+YSCA",              {use<AtYscaParams>(kSet)}, {use<AtYscaResult>(kRead)}},
    {0x0507, "+YDON",              {}, {use<AtYdonResult>(kRead)}},
    {0x0508, "+YDNT",              {}, {use<AtStatusTextResult>(kRead)}},
    {0x0509, "+YSNT",              {use<AtThreeIntBlock>(kSet)}, {use<AtThreeIntBlock>(kRead)}},
    {0x053d, "+YDSNT",             {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x050a, "+YRST",              {}, {}},
    {0x050b, "+YPAS",              {}, {use<AtYpasResult>(kRead)}},
    {0x050c, "+YIMSI",             {}, {use<AtYimsiResult>(kRead)}},
    {0x050d, "+YTXP",              {}, {use<AtIntBlock>(kRead)}},
    {0x050e, "+YCRS",              {}, {use<AtIntBlock>(kRead)}},
    {0x050f, "+YCIN",              {}, {use<AtYcinResult>(kRead)}},
    {0x0510, "+YSAF",              {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0511, "+CLCK",              {use<AtClckParams>(kSet)}, {use<AtIntBlock>(kSet)}},
    {0x0512, "+CMUT",              {use<AtIntBlock>(kSet)}, {}},
    {0x0513, "+CLIP",              {use<AtIntBlock>(kSet)}, {use<AtClipResult>(kReport)}},
    {0x0514, "+CLVL",              {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0515, "+YECC",              {}, {use<AtYeccResult>(kRead)}},
    {0x0516, "+YFTM",              {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0517, "+COPS",              {use<AtCopsBlock>(kSet)}, {use<AtCopsBlock>(kRead), use<AtCopsListResult>(kTest)}},
    {0x053c, "+YGETSINFO",         {}, {use<AtYgetsinfoResult>(kRead)}},
    {0x053b, "+MCCMNC",            {}, {use<AtMccmncResult>(kRead)}},
    {0x0518, "+CLCC",              {}, {use<AtClccResult>(kAction)}},
    {0x0519, "+CMVL",              {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x051a, "+YDET",              {}, {use<AtIntBlock>(kRead)}},
    {0x051b, "+YDETR",             {}, {use<AtYdetrResult>(kReport)}},
    {0x051c, "+YUSIMR",            {}, {use<AtIntBlock>(kAnyType)}},
    {0x051d, "+YPASR",             {}, {use<AtStatusTextResult>(kAnyType)}},
    {0x051e, "+YDONR",             {}, {use<AtYdonrResult>(kAnyType)}},
    {0x051f, "+YCSM",              {}, {use<AtYcsmResult>(kReport)}},
    {0x0707, "+YOPERTER",          {}, {use<AtYoperteBlock>(kAnyType)}},
    {0x060f, "+YMTime",            {}, {}},
    {0x0701, "+CSQ",               {}, {use<AtTwoIntBlock>(kAction)}},
    {0x0703, "+YRSSI",             {}, {use<AtThreeIntBlock>(kAction)}},
    {0x070e, "+YCRSSI",            {}, {use<AtTwoIntBlock>(kRead)}},
    {0x0704, "+CGSN",              {}, {use<AtCgsnResult>(kAction)}},
    {0x0705, "+YPINPUK",           {}, {use<AtFourIntBlock>(kTest)}},
    {0x0520, "+YOPRT",             {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0527, "+YCDRUN",            {use<AtYcdrunParams>(kSet)}, {use<AtYcdrunResult>(kSet)}},
    {0x0702, "+GMR",               {}, {use<AtGmrResult>(kAction)}},
    {0x0708, "+CGMM",              {}, {use<AtShortTextResult>(kAction)}},
    {0x070c, "+CGMI",              {}, {use<AtCgmiResult>(kAction)}},
    {0x070a, "+CNUM",              {}, {use<AtCnumResult>(kAction)}},
    {0x0601, "+YSTM",              {}, {use<AtStkMenu>(kAction)}},
    {0x0602, "+YSTI",              {}, {use<AtStkMenu>(kReport)}},
    {0x0603, "+YSELM",             {use<AtIntBlock>(kSet)}, {}},
    {0x0604, "+YSELI",             {use<AtIntBlock>(kSet)}, {}},
    {0x0605, "+YSMSR",             {}, {use<AtStkMessageText>(kReport)}},
    {0x0606, "+YDIST",             {}, {use<AtStkValueText>(kReport)}},
    {0x0607, "+YBK",               {use<AtIntBlock>(kSet)}, {}},
    {0x0608, "+YEND",              {}, {}},
    {0x0609, "+YPSTM",             {}, {use<AtStkMenu>(kReport)}},
    {0x060a, "+YGINP",             {}, {use<AtStkInputRequest>(kReport)}},
    {0x060b, "+YINPR",             {use<AtStkValueText>(kSet)}, {}},
    {0x060c, "+YGINK",             {}, {use<AtStkKeyRequest>(kReport)}},
    {0x060d, "+YINKR",             {use<AtStkValueText>(kSet)}, {}},
    {0x060e, "+YDISTR",            {}, {}},
    {0x0521, "+YCLAS",             {}, {use<AtYclasResult>(kReport)}},
    {0x0522, "+YSTOPT",            {}, {}},
    {0x0523, "+YSTART",            {}, {}},
    {0x0524, "+YSMSD",             {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0205, "+YUSIM",             {}, {use<AtIntBlock>(kRead | kTest)}},
    {0x0538, "+CRSM",              {use<AtCrsmParams>(kSet)}, {use<AtCrsmResult>(kAnyType)}},
    {0x0536, "+YCSPOWER",          {}, {use<AtTwoIntBlock>(kAction)}},
    {0x0539, "+YNCK",              {use<AtYnckParams>(kSet)}, {use<AtIntBlock>(kSet | kRead)}},
    {0x0537, "+YSEC",              {}, {use<AtTwoIntBlock>(kRead)}},
    {0x0003, "+CSCS",              {use<AtCscsParams>(kSet)}, {}},
    {0x0525, "+CUSD",              {use<AtCusdParams>(kRequestTypes)}, {parameterText(kAnyType)}},
    {0x0526, "+YBANDI",            {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kAction | kRead)}},
    {0x0706, "+YOPERTE",           {use<AtYoperteBlock>(kRequestTypes)}, {use<AtYoperteBlock>(kAnyType)}},
    {0x0208, "+YCPBM",             {}, {}},
    {0x0113, "+CBM",               {}, {use<AtPduResult>(kAnyType)}},
    {0x053a, "+YMSN",              {}, {use<AtYmsnResult>(kRead)}},
    {0x0305, "+CFUN",              {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0801, "*TSPN",              {}, {use<AtLongTextIntBlock>(kRead)}},
    {0x0802, "+CREG",              {use<AtIntBlock>(kSet)}, {use<AtCregResult>(kRead)}},
    {0x0811, "+CGREG",             {use<AtIntBlock>(kSet)}, {use<AtTwoIntBlock>(kRead)}},
    {0x0803, "%IPSYS",             {use<AtTwoIntBlock>(kSet)}, {use<AtTwoIntBlock>(kRead)}},
    {0x0804, "%NWSTATE",           {use<AtIntBlock>(kSet)},
     {use<AtNwstateResult>(kAction),
      use<AtIntBlock>(kRead | kTest)}},
    {0x0805, "%PINNUM",            {}, {use<AtPinnumResult>(kRead)}},
    {0x0806, "*TPPPCONFIGAUTH",    {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kAction)}},
    {0x0807, "+CMEE",              {use<AtIntBlock>(kSet)}, {}},
    {0x0808, "%IPDPCFG",           {use<AtIpdpcfgParams>(kSet)}, {}},
    {0x0809, "%IPDPACT",           {use<AtIpdpactBlock>(kSet)}, {use<AtIpdpactBlock>(kReport)}},
    {0x080a, "%ICSCALL",           {use<AtTwoIntBlock>(kSet)}, {}},
    {0x0614, "*TSTPD",             {use<AtTstpdParams>(kSet)}, {}},
    {0x0615, "*TSTC",              {}, {use<AtIntBlock>(kReport)}},
    {0x0616, "*TSTGC",             {use<AtIntBlock>(kSet)},
     {use<AtTstgcTextResult>(kSet, When::StkText),
      use<AtTstgcMenuResult>(kSet, When::StkMenu)}},
    {0x0617, "*TSTMS",             {use<AtIntBlock>(kSet)}, {}},
    {0x0618, "*TSTCR",             {use<AtTstcrParams>(kSet), use<AtTwoIntBlock>(kSet)}, {}},
    {0x0619, "*TSTCR",             {use<AtTstcrTextParams>(kSet)}, {}},
    {0x061a, "*TSTMODE",           {use<AtIntBlock>(kSet)}, {}},
    {0x061b, "*TSTUD",             {}, {use<AtTstudResult>(kReport)}},
    {0x080b, "%ILOCKNUM",          {use<AtIlocknumParams>(kSet)}, {use<AtIntBlock>(kSet)}},
    {0x0901, "%IGPS_START",        {use<AtIgpsParams>(kSet)}, {}},
    {0x0902, "%IGPS_STOP",         {}, {}},
    {0x0903, "%IGPS_POSITION_REQ", {use<AtIgpsParams>(kSet)}, {}},
    {0x0904, "%IGPS_POSITION_IND", {}, {use<AtGpsPositionResult>(kAnyType)}},
    {0x0810, "%ICSQ",              {}, {use<AtIcsqResult>(kRead)}},
    {0x0545, "%IPBM",              {use<AtIpbmParams>(kSet)}, {use<AtIpbmResult>(kRead)}},
    {0x0546, "%UARFCN",            {use<AtTwoIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0116, "+CSCB",              {use<AtCscbParams>(kSet)}, {}},
    {0x0711, "+CGPIAF",            {use<AtFourIntBlock>(kSet)}, {}},
    {0x0710, "%IPDPADDR",          {}, {use<AtIpdpaddrResult>(kRead)}},
    {0x0549, "+YVN",               {}, {use<AtYvnResult>(kAction)}},
    {0x054a, "+YPPDL",             {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0812, "%IHPLMN",            {}, {use<AtTwoIntBlock>(kRead)}},
    {0x030c, "%IPV6CFG",           {use<AtIntBlock>(kSet)}, {}},
    {0x0813, "%IUSSDMODE",         {use<AtIntBlock>(kSet)}, {}},
    {0x054b, "+YCSPS",             {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x080c, "%IGSC",              {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead), use<AtIgscTestResult>(kTest)}},
    {0x080d, "*TUNSOL",            {use<AtLongTextIntBlock>(kSet)}, {use<AtTunsolTestResult>(kTest)}},
    {0x080f, "*TGURC",             {}, {use<AtIntBlock>(kReport | kAction | kRead)}},
    {0x080e, "H0",                 {}, {}},
    {0x0541, "+CCFC",              {use<AtCcfcParams>(kSet)}, {use<AtCcfcListResult>(kSet)}},
    {0x0542, "+CCWA",              {use<AtCcwaParams>(kSet)},
     {use<AtCcwaListResult>(kSet),
      use<AtCcwaReportResult>(kReport | kAction | kRead | kTest)}},
    {0x0543, "+CHLD",              {use<AtIntBlock>(kSet)}, {}},
    {0x070b, "I1",                 {}, {use<AtI1Result>(kAction)}},
    {0x0005, "+PREFMODE",          {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0008, "^PREFMODE",          {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0006, "+YPREFMODE",         {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0007, "+YQUERYCARD",        {}, {use<AtIntBlock>(kRead)}},
    {0x070d, "+YTIME",             {}, {use<AtShortTextResult>(kRead)}},
    {0x070f, "+YLOCK",             {}, {use<AtTwoIntBlock>(kRead)}},
    {0x1001, "+APWIFION",          {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x1002, "+APWIFIST",          {use<AtWlanBasicBlock>(kSet)}, {use<AtWlanBasicBlock>(kRead)}},
    {0x1003, "+APWIFIAU",          {use<AtTwoIntBlock>(kSet)}, {use<AtTwoIntBlock>(kRead)}},
    {0x1004, "+APWIFISH",          {use<AtWlanSecurityBlock>(kSet)}, {use<AtWlanSecurityBlock>(kRead)}},
    {0x1005, "+APWIFIW",           {use<AtWlanExtraBlock>(kSet)}, {use<AtWlanExtraBlock>(kRead)}},
    {0x1006, "+APFWFILTON",        {use<AtTwoIntBlock>(kSet)}, {use<AtTwoIntBlock>(kRead)}},
    {0x1007, "+APFWFILTW",         {use<AtWlanFilterRule>(kRequestTypes)}, {use<AtWlanFilterRule>(kAnyType)}},
    {0x1008, "+APFWFILTR",         {use<AtTwoIntBlock>(kRequestTypes)}, {use<AtWlanFilterList>(kAnyType)}},
    {0x1009, "+APFWSERON",         {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x100a, "+APFWSERW",          {use<AtWlanServiceRule>(kRequestTypes)}, {use<AtWlanServiceRule>(kAnyType)}},
    {0x100b, "+APFWSERR",          {use<AtTwoIntBlock>(kRequestTypes)}, {use<AtWlanServiceList>(kAnyType)}},
    {0x100c, "+APFWDMZ",           {use<AtWlanDmzBlock>(kSet)}, {use<AtWlanDmzBlock>(kRead)}},
    {0x100d, "+APDHCP",            {use<AtWlanDhcpBlock>(kSet)}, {use<AtWlanDhcpBlock>(kRead)}},
    {0x100e, "+APUPNP",            {use<AtIntBlock>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x100f, "+YRESTORE",          {use<AtIntBlock>(kRequestTypes)}, {}},
    {0x1010, "+YCBC",              {}, {use<AtTwoIntBlock>(kAction)}},
    {0x053e, "+YROAM",             {use<AtTwoIntBlock>(kSet)}, {use<AtTwoIntBlock>(kRead)}},
    {0x0548, "%IROAMING",          {use<AtTwoIntBlock>(kSet)}, {use<AtTwoIntBlock>(kRead)}},
    {0x053f, "+YDLS",              {use<AtYdlsParams>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0540, "+YDLL",              {use<AtYdllParams>(kSet)}, {use<AtIntBlock>(kRead)}},
    {0x0309, "+YPDPACT",           {use<AtTwoIntBlock>(kSet)}, {use<AtTwoIntBlock>(kReport)}},
    {0x030a, "+YPDPCFG",           {use<AtYpdpcfgParams>(kSet)}, {}},
    {0x0544, "+YDLWD",             {use<AtYdlwdParams>(kSet)}, {}},
    {0x0547, "+YAIRINFO",          {}, {use<AtYairinfoResult>(kRead)}},
};
// clang-format on
static_assert(std::size(kRows) == AT_CMD_TABLE_SIZE, "one row per command of the engine's table");

// Decides the part of a use that the command type alone can't settle. The phonebook conditions
// look only at platformCode and the STK conditions only at stkKind, so a caller may pass any value
// for the argument its rows don't depend on. Within each pair at most one condition holds, which
// is why the order of the conditional uses in a row doesn't change the answer.
bool holds(When when, int platformCode, uint8_t stkKind) {
  switch (when) {
    case When::Always: return true;
    case When::IceraPhonebook: return platformCode == kPlatformIcera;
    // Defined by exclusion, so a new platform code falls into this form without any change here.
    // Codes 0 and 3 both give true; 1 gives false because it has the Icera form, and 2 because it
    // has no form at all.
    case When::OtherPhonebook: return platformCode != kPlatformIcera && platformCode != kPlatformNoPhonebook;
    case When::StkText: return stkKind == kStkKindText1 || stkKind == kStkKindText2;
    case When::StkMenu: return stkKind == kStkKindMenu;
  }
  // Reached only by a value outside the enumeration, which then matches no use. With no default
  // label in the switch, a compiler that checks enum switches can warn when a new When value is
  // added without a case.
  return false;
}

}  // namespace

// Translates the engine's cmdType numbers into this tool's mask bits. The two are separate
// numberings, so a cmdType must go through here before it is tested against Use::types; testing it
// directly would compare unrelated values. Exactly one bit is returned for each input, never 0, so
// a use marked kAnyType matches every cmdType.
uint8_t typeBit(uint8_t cmdType) {
  switch (cmdType) {
    case AT_CMD_ACTION: return kAction;
    case AT_CMD_SET: return kSet;
    case AT_CMD_READ: return kRead;
    case AT_CMD_TEST: return kTest;
    // Anything other than the four request types counts as a report, including the 0 of a zeroed
    // record. This is how "+CLIP" gets its AtClipResult: its result use carries only kReport, so a
    // set request finds no block while a report does.
    default: return kReport;
  }
}

// Exposes the whole table, for callers that walk every command. The span refers to static storage
// and stays valid for the life of the program. The rows are not sorted by id, for instance 0x054c
// stands between 0x0107 and 0x0108, so a caller must not use a binary search or take a position as
// an id.
std::span<const CommandBlocks> commandBlocks() { return kRows; }

// Finds a row by id, the key of the table. Names can't serve as the key because "*TSTCR" stands
// for two rows, 0x0618 and 0x0619, with different parameter blocks. Returns null for an unknown
// id, which both lookups below turn into an empty answer. The pointer leads into the static table,
// so the caller neither frees it nor has to copy the row.
const CommandBlocks* blocksFor(uint16_t id) {
  // A linear scan, since the rows are unsorted. It stops at the first hit, so a second row with
  // the same id would never be reached.
  const auto it = std::find_if(std::begin(kRows), std::end(kRows), [id](const CommandBlocks& r) { return r.id == id; });
  return it == std::end(kRows) ? nullptr : &*it;
}

// Walks the row's result uses in order and returns the first whose type mask and condition both
// match. For id 0x0202 with a set request, platform code 1 gives AtPhonebookListResult, code 0
// gives AtPhonebookShortListResult and code 2 gives no block. With a test request on code 1 the
// first use is skipped, since mask 4 & 16 is 0, and the second gives AtPhonebookRangeResult. The
// stkKind passed must be the one in the record after the parse call, because a value taken before
// it says nothing about the layout written.
ResultShape resultShape(uint16_t id, uint8_t cmdType, int platformCode, uint8_t stkKind) {
  const CommandBlocks* row = blocksFor(id);
  // An unknown id gives the same Kind::None as a known command that writes no block, so callers
  // that need to tell them apart must ask blocksFor.
  if (row == nullptr) return {};
  for (const Use& u : row->results) {
    // Slots a row leaves unfilled are default-initialised and so have types 0. The uses must
    // therefore be packed at the front, as one after a gap would never be seen. "+CPBR" fills all
    // four slots and has no such end mark; there the loop stops at the end of the array.
    if (u.types == 0) break;
    // Both tests must pass, and a failure moves on to the next use, since a later one may fit. For
    // "*TSTGC" with a set request both uses pass the type test and only stkKind separates them.
    // For "+COPS" it is the other way round: neither use has a condition, and read or test picks
    // the block.
    if ((u.types & typeBit(cmdType)) == 0 || !holds(u.when, platformCode, stkKind)) continue;
    // Must come before the call below, which would go through a null function pointer. The "+CUSD"
    // result is the use that takes this path.
    if (u.block == nullptr) return {ResultShape::Kind::Text, nullptr};
    // Keeps the address of what the descriptor function returns by reference, so that function has
    // to return an object that outlives this call, not a temporary.
    return {ResultShape::Kind::Block, &u.block()};
  }
  // The row exists but nothing in it fits this type, platform and stkKind, as for a set request to
  // "+CGMI", whose one result use is for the action type.
  return {};
}

// Unlike resultShape this collects every use that matches, because a make function may read more
// than one block for the same type. A set request for 0x0618 gives AtTstcrParams and then
// AtTwoIntBlock, in table order, which is what puts the usual block first. "+CPBW" also lists two,
// but their conditions exclude each other, so a set request gives one block on codes 0 and 1 and
// none on code 2. An unknown id and a command without parameters both give an empty vector.
std::vector<const BlockDesc*> paramBlocks(uint16_t id, uint8_t cmdType, int platformCode) {
  std::vector<const BlockDesc*> blocks;
  const CommandBlocks* row = blocksFor(id);
  if (row == nullptr) return blocks;
  for (const Use& u : row->params) {
    if (u.types == 0) break;
    // The literal 0 stands in for stkKind, which exists only once a response has been parsed. No
    // parameter use in the table has an STK condition, so the value is not looked at; a row that
    // added one would need a real stkKind passed in. The null test leaves out a parameter-text
    // use, which has no descriptor to return, instead of calling through it.
    if ((u.types & typeBit(cmdType)) != 0 && u.block != nullptr && holds(u.when, platformCode, 0)) {
      // The vector holds pointers to descriptors it doesn't own, so copying or destroying it
      // leaves them untouched.
      blocks.push_back(&u.block());
    }
  }
  return blocks;
}

}  // namespace kovra::at
