// The descriptor tables of every parameter and result block in
// kovra/at_blocks.h, one per struct, and the list of all of them.
#pragma once

#include <span>

#include "kovra/at_blocks.h"
#include "descriptor.h"

// Every block struct, by group. The tool's tests hold this list against the
// structs the public headers declare.
#define KOVRA_AT_BLOCKS(X) \
  /* shared shapes */ \
  X(AtIntBlock) X(AtTwoIntBlock) X(AtThreeIntBlock) X(AtFourIntBlock) \
  /* general commands */ \
  X(AtCscsParams) X(AtCpinrParams) X(AtCpinrResult) X(AtSysinfoResult) \
  /* call control */ \
  X(AtDialParams) X(AtVtsParams) X(AtCcfcParams) X(AtCcwaParams) X(AtCusdParams) X(AtClipResult) \
  X(AtCallEntry) X(AtClccResult) X(AtCcwaReportResult) X(AtCallWaitingEntry) X(AtCcwaListResult) \
  X(AtForwardingEntry) X(AtCcfcListResult) \
  /* device, signal and GPS information */ \
  X(AtGmrResult) X(AtCgsnResult) X(AtYoperteBlock) X(AtShortTextResult) X(AtCnumResult) X(AtI1Result) \
  X(AtCgmiResult) X(AtIpdpaddrResult) X(AtIgpsParams) X(AtGpsPositionResult) \
  /* short messages */ \
  X(AtCpmsParams) X(AtCscaParams) X(AtCmgsParams) X(AtCmssParams) X(AtCmgwParams) X(AtCsmpParams) \
  X(AtCnmiBlock) X(AtCscbParams) X(AtCsmsResult) X(AtCpmsSetResult) X(AtCpmsReadResult) X(AtCscaResult) \
  X(AtCmglMessage) X(AtCmglResult) X(AtCmgrResult) X(AtCmgsResult) X(AtCmtiResult) X(AtPduResult) \
  X(AtCimiResult) \
  /* phonebook */ \
  X(AtCpbsParams) X(AtCpbfParams) X(AtPhonebookWriteParams) X(AtPhonebookShortEntry) X(AtPhonebookEntry) \
  X(AtPhonebookListResult) X(AtPhonebookShortListResult) X(AtPhonebookRangeResult) \
  X(AtPhonebookShortRangeResult) \
  /* SIM security, packet data and functionality */ \
  X(AtCpinParams) X(AtCpinResult) X(AtCpwdParams) X(AtYpswdBlock) X(AtCgdcontParams) X(AtYcapnBlock) \
  X(AtYpdpcfgParams) \
  /* the maker's status commands */ \
  X(AtYpasResult) X(AtStatusTextResult) X(AtYdonResult) X(AtYdonrResult) X(AtYcsmResult) X(AtYdetrResult) \
  X(AtYclasResult) X(AtYgetsinfoResult) X(AtYairinfoResult) X(AtMccmncResult) X(AtCopsBlock) \
  X(AtCopsOperator) X(AtCopsListResult) X(AtYcinResult) X(AtYimsiResult) X(AtYeccResult) X(AtClckParams) \
  X(AtCrsmParams) X(AtCrsmResult) X(AtYnckParams) \
  /* SIM toolkit */ \
  X(AtStkValueText) X(AtTstpdParams) X(AtTstcrParams) X(AtTstcrTextParams) X(AtStkMenuItem) X(AtStkMenu) \
  X(AtStkMessageText) X(AtStkInputRequest) X(AtStkKeyRequest) X(AtTstudResult) X(AtTstgcTextResult) \
  X(AtTstgcMenuResult) \
  /* chipset network commands */ \
  X(AtIpdpactBlock) X(AtIpdpcfgParams) X(AtIlocknumParams) X(AtLongTextIntBlock) X(AtCregResult) \
  X(AtNwstateResult) X(AtIcsqResult) X(AtPinnumResult) X(AtIgscTestResult) X(AtTunsolTestResult) \
  /* WLAN router */ \
  X(AtWlanBasicBlock) X(AtWlanSecurityBlock) X(AtWlanExtraBlock) X(AtWlanFilterRule) X(AtWlanServiceRule) \
  X(AtWlanDmzBlock) X(AtWlanDhcpBlock) X(AtWlanFilterEntry) X(AtWlanFilterList) X(AtWlanServiceEntry) \
  X(AtWlanServiceList) \
  /* the maker's device settings */ \
  X(AtYscaParams) X(AtYcdrunParams) X(AtIpbmParams) X(AtYdlsParams) X(AtYdllParams) X(AtYdlwdParams) \
  X(AtDeviceTextResult) X(AtYscaResult) X(AtYsdpResult) X(AtYcdrunResult) X(AtIpbmResult) X(AtYvnResult) \
  X(AtYmsnResult)

namespace kovra::at {

#define KOVRA_AT_DECLARE(Type) \
  template <>                  \
  const BlockDesc& descriptorOf<Type>();
KOVRA_AT_BLOCKS(KOVRA_AT_DECLARE)
#undef KOVRA_AT_DECLARE

// The descriptors of every struct in KOVRA_AT_BLOCKS, in its order.
std::span<const BlockDesc* const> allBlocks();

}  // namespace kovra::at
