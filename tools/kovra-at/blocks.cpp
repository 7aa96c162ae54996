// The descriptor tables, one line a block, fields in struct order. A field
// named here must exist in the struct (or the build fails); one left out
// leaves a gap that the tool's tests report.
#include "blocks.h"

#include <cstddef>

namespace kovra::at {

// Short local name for KOVRA_AT_FIELD, dropped again by the #undef below the last table so that it
// can't clash with other code. It takes no parameters itself: FIELD(value) first turns into
// KOVRA_AT_FIELD(value), and that macro then does the work. Every table line gives the struct
// first and then its fields, so a member added to a struct, or moved within it, needs the same
// change in its line here. A new line does not by itself put a block into allBlocks(), which is
// filled from the KOVRA_AT_BLOCKS list; the type has to be named there as well.
#define FIELD KOVRA_AT_FIELD

// -------- shared shapes

KOVRA_AT_BLOCK(AtIntBlock, FIELD(value))
KOVRA_AT_BLOCK(AtTwoIntBlock, FIELD(first), FIELD(second))
KOVRA_AT_BLOCK(AtThreeIntBlock, FIELD(first), FIELD(second), FIELD(third))
KOVRA_AT_BLOCK(AtFourIntBlock, FIELD(first), FIELD(second), FIELD(third), FIELD(fourth))

// -------- general commands

KOVRA_AT_BLOCK(AtCscsParams, FIELD(charset))
KOVRA_AT_BLOCK(AtCpinrParams, FIELD(pin), FIELD(newpin))
KOVRA_AT_BLOCK(AtCpinrResult, FIELD(code), FIELD(retries), FIELD(pukRetries), FIELD(pinRetries))
KOVRA_AT_BLOCK(AtSysinfoResult, FIELD(values))

// -------- call control

KOVRA_AT_BLOCK(AtDialParams, FIELD(number))
KOVRA_AT_BLOCK(AtVtsParams, FIELD(tone))
KOVRA_AT_BLOCK(AtCcfcParams, FIELD(reason), FIELD(mode), FIELD(number), FIELD(type), FIELD(cls), FIELD(reserved))
KOVRA_AT_BLOCK(AtCcwaParams, FIELD(n), FIELD(mode), FIELD(cls))
KOVRA_AT_BLOCK(AtCusdParams, FIELD(text))
KOVRA_AT_BLOCK(AtClipResult, FIELD(number), FIELD(type), FIELD(subaddress), FIELD(subaddressType), FIELD(alpha))
KOVRA_AT_BLOCK(AtCallEntry,
               FIELD(id), FIELD(direction), FIELD(state), FIELD(mode), FIELD(multiparty), FIELD(number), FIELD(type),
               FIELD(alpha), FIELD(priority))
KOVRA_AT_BLOCK(AtClccResult, FIELD(count), FIELD(entries))
KOVRA_AT_BLOCK(AtCcwaReportResult, FIELD(number), FIELD(type), FIELD(cls))
KOVRA_AT_BLOCK(AtCallWaitingEntry, FIELD(status), FIELD(cls))
KOVRA_AT_BLOCK(AtCcwaListResult, FIELD(count), FIELD(entries))
KOVRA_AT_BLOCK(AtForwardingEntry,
               FIELD(status), FIELD(cls), FIELD(number), FIELD(type), FIELD(subaddress), FIELD(subaddressType),
               FIELD(time))
KOVRA_AT_BLOCK(AtCcfcListResult, FIELD(count), FIELD(entries))

// -------- device, signal and GPS information

KOVRA_AT_BLOCK(AtGmrResult, FIELD(texts))
KOVRA_AT_BLOCK(AtCgsnResult, FIELD(serial))
KOVRA_AT_BLOCK(AtYoperteBlock, FIELD(value), FIELD(text))
KOVRA_AT_BLOCK(AtShortTextResult, FIELD(text))
KOVRA_AT_BLOCK(AtCnumResult, FIELD(alpha), FIELD(number))
KOVRA_AT_BLOCK(AtI1Result, FIELD(text))
KOVRA_AT_BLOCK(AtCgmiResult, FIELD(text))
KOVRA_AT_BLOCK(AtIpdpaddrResult, FIELD(value), FIELD(addresses))
KOVRA_AT_BLOCK(AtIgpsParams, FIELD(value), FIELD(option), FIELD(padding))
KOVRA_AT_BLOCK(AtGpsPositionResult, FIELD(value), FIELD(texts))

// -------- short messages

KOVRA_AT_BLOCK(AtCpmsParams, FIELD(mem1), FIELD(mem2), FIELD(mem3))
KOVRA_AT_BLOCK(AtCscaParams, FIELD(sca), FIELD(tosca))
KOVRA_AT_BLOCK(AtCmgsParams, FIELD(length), FIELD(pdu))
KOVRA_AT_BLOCK(AtCmssParams, FIELD(index), FIELD(unused))
KOVRA_AT_BLOCK(AtCmgwParams, FIELD(length), FIELD(stat), FIELD(pdu))
KOVRA_AT_BLOCK(AtCsmpParams, FIELD(fo), FIELD(vp), FIELD(pid), FIELD(dcs))
KOVRA_AT_BLOCK(AtCnmiBlock, FIELD(mode), FIELD(mt), FIELD(bm), FIELD(ds), FIELD(bfr))
KOVRA_AT_BLOCK(AtCscbParams, FIELD(mode), FIELD(mids), FIELD(dcss))
KOVRA_AT_BLOCK(AtCsmsResult, FIELD(mt), FIELD(mo), FIELD(bm))
KOVRA_AT_BLOCK(AtCpmsSetResult, FIELD(used1), FIELD(total1), FIELD(used2), FIELD(total2), FIELD(used3), FIELD(total3))
KOVRA_AT_BLOCK(AtCpmsReadResult,
               FIELD(mem1), FIELD(used1), FIELD(total1), FIELD(mem2), FIELD(used2), FIELD(total2), FIELD(mem3),
               FIELD(used3), FIELD(total3))
KOVRA_AT_BLOCK(AtCscaResult, FIELD(sca), FIELD(tosca))
KOVRA_AT_BLOCK(AtCmglMessage, FIELD(index), FIELD(stat), FIELD(alpha), FIELD(length), FIELD(pdu))
KOVRA_AT_BLOCK(AtCmglResult, FIELD(count), FIELD(messages))
KOVRA_AT_BLOCK(AtCmgrResult, FIELD(stat), FIELD(alpha), FIELD(length), FIELD(pdu))
KOVRA_AT_BLOCK(AtCmgsResult, FIELD(mr), FIELD(ackpdu))
KOVRA_AT_BLOCK(AtCmtiResult, FIELD(mem), FIELD(index))
KOVRA_AT_BLOCK(AtPduResult, FIELD(length), FIELD(pdu))
KOVRA_AT_BLOCK(AtCimiResult, FIELD(imsi))

// -------- phonebook

KOVRA_AT_BLOCK(AtCpbsParams, FIELD(storage))
KOVRA_AT_BLOCK(AtCpbfParams, FIELD(findtext))
KOVRA_AT_BLOCK(AtPhonebookWriteParams,
               FIELD(index), FIELD(number), FIELD(type), FIELD(adtype), FIELD(text), FIELD(number2), FIELD(number3),
               FIELD(email))
KOVRA_AT_BLOCK(AtPhonebookShortEntry, FIELD(index), FIELD(number), FIELD(type), FIELD(text))
KOVRA_AT_BLOCK(AtPhonebookEntry,
               FIELD(index), FIELD(number), FIELD(text), FIELD(number2), FIELD(number3), FIELD(email))
KOVRA_AT_BLOCK(AtPhonebookListResult, FIELD(count), FIELD(entries))
KOVRA_AT_BLOCK(AtPhonebookShortListResult, FIELD(count), FIELD(entries))
KOVRA_AT_BLOCK(AtPhonebookRangeResult,
               FIELD(first), FIELD(last), FIELD(numberLen), FIELD(textLen), FIELD(number2Len), FIELD(number3Len),
               FIELD(emailLen))
KOVRA_AT_BLOCK(AtPhonebookShortRangeResult, FIELD(first), FIELD(last), FIELD(numberLen), FIELD(textLen))

// -------- SIM security, packet data and functionality

KOVRA_AT_BLOCK(AtCpinParams, FIELD(pin), FIELD(newpin))
KOVRA_AT_BLOCK(AtCpinResult, FIELD(state))
KOVRA_AT_BLOCK(AtCpwdParams, FIELD(facility), FIELD(oldpassword), FIELD(newpassword))
KOVRA_AT_BLOCK(AtYpswdBlock, FIELD(password))
KOVRA_AT_BLOCK(AtCgdcontParams,
               FIELD(cid), FIELD(pdpType), FIELD(apn), FIELD(pdpAddress), FIELD(dataCompression),
               FIELD(headerCompression), FIELD(unused))
KOVRA_AT_BLOCK(AtYcapnBlock, FIELD(first), FIELD(second))
KOVRA_AT_BLOCK(AtYpdpcfgParams, FIELD(cid), FIELD(pdpType), FIELD(apn), FIELD(authType), FIELD(user), FIELD(password))

// -------- the maker's status commands

KOVRA_AT_BLOCK(AtYpasResult, FIELD(text1), FIELD(text2))
KOVRA_AT_BLOCK(AtStatusTextResult, FIELD(text))
KOVRA_AT_BLOCK(AtYdonResult,
               FIELD(text1), FIELD(text2), FIELD(text3), FIELD(text4), FIELD(text5), FIELD(text6), FIELD(text7),
               FIELD(value))
KOVRA_AT_BLOCK(AtYdonrResult, FIELD(text1), FIELD(text2), FIELD(text3), FIELD(text4), FIELD(text5))
KOVRA_AT_BLOCK(AtYcsmResult, FIELD(value1), FIELD(value2), FIELD(text), FIELD(value3))
KOVRA_AT_BLOCK(AtYdetrResult, FIELD(text))
KOVRA_AT_BLOCK(AtYclasResult, FIELD(value), FIELD(text))
KOVRA_AT_BLOCK(AtYgetsinfoResult,
               FIELD(text1), FIELD(text2), FIELD(text3), FIELD(text4), FIELD(value1), FIELD(value2), FIELD(text5),
               FIELD(text6))
KOVRA_AT_BLOCK(AtYairinfoResult,
               FIELD(text1), FIELD(text2), FIELD(text3), FIELD(text4), FIELD(value1), FIELD(text5), FIELD(values),
               FIELD(text6))
KOVRA_AT_BLOCK(AtMccmncResult, FIELD(first), FIELD(second))
KOVRA_AT_BLOCK(AtCopsBlock, FIELD(mode), FIELD(format), FIELD(oper), FIELD(act))
KOVRA_AT_BLOCK(AtCopsOperator, FIELD(stat), FIELD(longName), FIELD(shortName), FIELD(numeric), FIELD(act))
KOVRA_AT_BLOCK(AtCopsListResult, FIELD(count), FIELD(operators))
KOVRA_AT_BLOCK(AtYcinResult, FIELD(value1), FIELD(value2), FIELD(text), FIELD(value3), FIELD(value4))
KOVRA_AT_BLOCK(AtYimsiResult, FIELD(imsi))
KOVRA_AT_BLOCK(AtYeccResult, FIELD(numbers))
KOVRA_AT_BLOCK(AtClckParams, FIELD(facility), FIELD(mode), FIELD(password))
KOVRA_AT_BLOCK(AtCrsmParams, FIELD(command), FIELD(fileId), FIELD(p1), FIELD(p2), FIELD(p3), FIELD(data))
KOVRA_AT_BLOCK(AtCrsmResult, FIELD(sw1), FIELD(sw2), FIELD(response))
KOVRA_AT_BLOCK(AtYnckParams, FIELD(code))

// -------- SIM toolkit

KOVRA_AT_BLOCK(AtStkValueText, FIELD(value), FIELD(text))
KOVRA_AT_BLOCK(AtTstpdParams, FIELD(value), FIELD(text))
KOVRA_AT_BLOCK(AtTstcrParams, FIELD(a), FIELD(b), FIELD(c))
KOVRA_AT_BLOCK(AtTstcrTextParams, FIELD(a), FIELD(b), FIELD(c), FIELD(text))
KOVRA_AT_BLOCK(AtStkMenuItem, FIELD(id), FIELD(text))
KOVRA_AT_BLOCK(AtStkMenu, FIELD(title), FIELD(head), FIELD(items))
KOVRA_AT_BLOCK(AtStkMessageText, FIELD(text))
KOVRA_AT_BLOCK(AtStkInputRequest, FIELD(text), FIELD(a), FIELD(b), FIELD(c))
KOVRA_AT_BLOCK(AtStkKeyRequest, FIELD(text), FIELD(value))
KOVRA_AT_BLOCK(AtTstudResult, FIELD(value), FIELD(text))
KOVRA_AT_BLOCK(AtTstgcTextResult,
               FIELD(kind), FIELD(a), FIELD(text), FIELD(c), FIELD(d), FIELD(e), FIELD(f), FIELD(g))
KOVRA_AT_BLOCK(AtTstgcMenuResult, FIELD(text), FIELD(p1), FIELD(p2), FIELD(p3), FIELD(p4), FIELD(kind), FIELD(items))

// -------- chipset network commands

KOVRA_AT_BLOCK(AtIpdpactBlock, FIELD(a), FIELD(b), FIELD(c))
KOVRA_AT_BLOCK(AtIpdpcfgParams, FIELD(a), FIELD(b), FIELD(c), FIELD(user), FIELD(password))
KOVRA_AT_BLOCK(AtIlocknumParams, FIELD(text), FIELD(value))
KOVRA_AT_BLOCK(AtLongTextIntBlock, FIELD(text), FIELD(value))
KOVRA_AT_BLOCK(AtCregResult, FIELD(n), FIELD(stat), FIELD(lac), FIELD(ci), FIELD(act))
KOVRA_AT_BLOCK(AtNwstateResult, FIELD(value), FIELD(text1), FIELD(text2), FIELD(text3), FIELD(value2))
KOVRA_AT_BLOCK(AtIcsqResult, FIELD(kind), FIELD(rssi), FIELD(rscp), FIELD(ecn0))
KOVRA_AT_BLOCK(AtPinnumResult, FIELD(first), FIELD(second), FIELD(third), FIELD(fourth))
KOVRA_AT_BLOCK(AtIgscTestResult, FIELD(unused), FIELD(first), FIELD(second), FIELD(reserved))
KOVRA_AT_BLOCK(AtTunsolTestResult, FIELD(text))

// -------- WLAN router

KOVRA_AT_BLOCK(AtWlanBasicBlock, FIELD(a), FIELD(ssid), FIELD(b), FIELD(c), FIELD(d))
KOVRA_AT_BLOCK(AtWlanSecurityBlock,
               FIELD(a), FIELD(b), FIELD(text1), FIELD(text2), FIELD(text3), FIELD(text4), FIELD(c), FIELD(d),
               FIELD(e), FIELD(f))
KOVRA_AT_BLOCK(AtWlanExtraBlock, FIELD(a), FIELD(b), FIELD(text))
KOVRA_AT_BLOCK(AtWlanFilterRule,
               FIELD(a), FIELD(b), FIELD(c), FIELD(d), FIELD(t1), FIELD(t2), FIELD(t3), FIELD(e), FIELD(f), FIELD(g),
               FIELD(h), FIELD(t4))
KOVRA_AT_BLOCK(AtWlanServiceRule, FIELD(a), FIELD(b), FIELD(t1), FIELD(c), FIELD(d), FIELD(e), FIELD(t2))
KOVRA_AT_BLOCK(AtWlanDmzBlock, FIELD(enable), FIELD(host))
KOVRA_AT_BLOCK(AtWlanDhcpBlock, FIELD(t1), FIELD(t2), FIELD(enable), FIELD(n), FIELD(t3), FIELD(t4))
KOVRA_AT_BLOCK(AtWlanFilterEntry, FIELD(index), FIELD(t1), FIELD(t2), FIELD(t3), FIELD(values), FIELD(t4))
KOVRA_AT_BLOCK(AtWlanFilterList, FIELD(count), FIELD(entries))
KOVRA_AT_BLOCK(AtWlanServiceEntry, FIELD(index), FIELD(t1), FIELD(t2), FIELD(values))
KOVRA_AT_BLOCK(AtWlanServiceList, FIELD(count), FIELD(entries))

// -------- the maker's device settings

KOVRA_AT_BLOCK(AtYscaParams, FIELD(text))
KOVRA_AT_BLOCK(AtYcdrunParams, FIELD(unused), FIELD(value))
KOVRA_AT_BLOCK(AtIpbmParams, FIELD(text), FIELD(value))
KOVRA_AT_BLOCK(AtYdlsParams, FIELD(value), FIELD(text))
KOVRA_AT_BLOCK(AtYdllParams, FIELD(text))
KOVRA_AT_BLOCK(AtYdlwdParams, FIELD(text1), FIELD(text2))
KOVRA_AT_BLOCK(AtDeviceTextResult, FIELD(text))
KOVRA_AT_BLOCK(AtYscaResult, FIELD(text))
KOVRA_AT_BLOCK(AtYsdpResult, FIELD(value))
KOVRA_AT_BLOCK(AtYcdrunResult, FIELD(value), FIELD(unused))
KOVRA_AT_BLOCK(AtIpbmResult, FIELD(text))
KOVRA_AT_BLOCK(AtYvnResult, FIELD(text1), FIELD(text2), FIELD(text3))
KOVRA_AT_BLOCK(AtYmsnResult, FIELD(text))

#undef FIELD

std::span<const BlockDesc* const> allBlocks() {
// Turns one type of the KOVRA_AT_BLOCKS list into one array element: a listed AtIntBlock becomes
// &descriptorOf<AtIntBlock>() and a comma. The comma belongs to the macro because the list puts
// its entries side by side; the one left after the last entry is allowed in a braced initializer.
// Taking the address works only while descriptorOf returns a reference, and the object behind it
// has to live as long as the array that keeps the pointer. The macro must be defined before the
// array below, where the list is expanded, and is of no use after it.
#define KOVRA_AT_ENTRY(Type) &descriptorOf<Type>(),
  // KOVRA_AT_ENTRY is handed over by name, without parentheses, so it is not expanded here but
  // once for each type inside the list. The array takes its length and its order from that list:
  // three types there give three pointers, in the same sequence, and there is no count to keep in
  // step by hand. The list can't be empty, since an array needs at least one element. Being a
  // static inside the function, the array is ready by the time any caller gets it, even one that
  // runs while other files' globals are still being set up, and the language makes that set-up
  // safe when threads call at once.
  static const BlockDesc* const kAll[] = {KOVRA_AT_BLOCKS(KOVRA_AT_ENTRY)};
#undef KOVRA_AT_ENTRY
  // The span takes its length from the array's type and copies no pointers, so a call costs next
  // to nothing. It owns nothing either: it stays valid after the return only because kAll is
  // static, and with a plain local array the caller would be left with a dangling view. Callers
  // may therefore keep the span and must not free what it points to. No null marks the end, so
  // walk it by its size; each element is the address of a real descriptor and needs no null check.
  // Both the pointers and the descriptors are const, so the table can't be changed through it.
  return kAll;
}

}  // namespace kovra::at
