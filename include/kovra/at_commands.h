// Make and parse functions of every command, one group per source file in
// src/engine/commands/. Make functions write the parameter text of a line
// scratch; parse functions fill AtResult.data from a ParsedResponse.
#ifndef KOVRA_AT_COMMANDS_H
#define KOVRA_AT_COMMANDS_H

#include "kovra/export.h"

#include "kovra/engine.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The generic parse function shared by the empty command and the call-end reports. */
KOVRA_API int Parse_Null_Res(AtResult* result, ParsedResponse* pResLine);

/* General and network-mode commands: src/engine/commands/general.cpp */
KOVRA_API int Make_Null_Cmd(char* line, const AtRequest* request);
// The signature carries no length for line, so the scratch has to be large enough for the longest
// parameter text the command can write. The request is const: a make function reads its parameter
// block and puts its output in line.
KOVRA_API int Make_Pwroff_Cmd(char* line, const AtRequest* request);
// Neither pointer is const. A parse function may change the ParsedResponse as well as the result,
// so don't count on the same response being unchanged for a second parse.
KOVRA_API int Parse_Pwroff_Res(AtResult* result, ParsedResponse* pResLine);
// The character set chosen here applies to strings in other commands too, such as phonebook names.
// Bytes read under one set mean something else under another, so a change here affects later
// parses.
KOVRA_API int Make_Cscs_Cmd(char* line, const AtRequest* request);
// The suffix is _Rsp here and _Res on most parse functions. It makes no difference to the
// signature, but it is part of the exported C symbol and has to be spelled exactly so by callers.
KOVRA_API int Parse_Cscs_Rsp(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Cpinr_Cmd(char* line, const AtRequest* request);
// In the standard the answer has one line per code with the attempts left, for example +CPINR: SIM
// PIN,3,3, so several lines can belong to one request.
KOVRA_API int Parse_Cpinr_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Prefmode_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Prefmode_Res(AtResult* result, ParsedResponse* pResLine);
// Prefmode, Yprefmode and Prefmoder are three separate commands whose names differ by one letter.
// Their functions have identical signatures, so the compiler accepts one in place of another
// without complaint.
KOVRA_API int Make_Yprefmode_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Yprefmode_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Yquerycard_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Yquerycard_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Prefmoder_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Prefmoder_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Sysinfo_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Sysinfo_Rsp(AtResult* result, ParsedResponse* pResLine);
// This is separate from Csq and ICSQ, which are declared in other groups and have parse functions
// of their own.
KOVRA_API int Make_HDRCsq_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_HDRCsq_Res(AtResult* result, ParsedResponse* pResLine);

/* Call control and supplementary services: src/engine/commands/call.cpp */
KOVRA_API int Make_D_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_D_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_He1_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_He1_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Chup_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Chup_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_A_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_A_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_L_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_L_Res(AtResult* result, ParsedResponse* pResLine);
// In the standard, mode 1 announces an incoming call as +CRING: with a type instead of plain RING,
// so this setting decides which report text arrives.
KOVRA_API int Make_Crc_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Crc_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Ring_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Vts_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Vts_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Answer_Res(AtResult* result, ParsedResponse* pResLine);
// Chupr has a parse function and no make function, unlike Chup. Stopring and Hangup are the same:
// they are handled as incoming text, with no request line built for them.
KOVRA_API int Parse_Chupr_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Stopring_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Cmut_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cmut_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Clip_Cmd(char* line, const AtRequest* request);
// The standard uses the +CLIP: prefix for two kinds of line. The read answer holds two integers,
// as in +CLIP: 1,1, while the report of a call starts with a quoted number and its type, as in
// +CLIP: "12345",129.
KOVRA_API int Parse_Clip_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Clvl_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Clvl_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Clcc_Cmd(char* line, const AtRequest* request);
// The standard gives one line per current call. With no calls there is just the final OK, so an
// empty list is a normal answer and not an error.
KOVRA_API int Parse_Clcc_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Cmvl_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cmvl_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_CUSD_Cmd(char* line, const AtRequest* request);
// In the standard the text and its coding scheme are optional: +CUSD: 2 is a complete line. The
// leading number tells whether the network expects a reply, and 1 means that it does.
KOVRA_API int Parse_CUSD_Rsp(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_CCFC_Cmd(char* line, const AtRequest* request);
// A query returns one line per service class, and classes are added as bits: voice 1, data 2 and
// fax 4, so class 7 stands for all three (1 + 2 + 4).
KOVRA_API int Parse_CCFC_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_CCWA_Cmd(char* line, const AtRequest* request);
// As with +CLIP:, the standard uses one prefix for two shapes. A query answer starts with status
// and class, both integers, while the report of a waiting call starts with the quoted number.
KOVRA_API int Parse_CCWA_Res(AtResult* result, ParsedResponse* pResLine);
// The standard packs an operation and a call number into one value: 12 is operation 1 on call 2,
// which releases that call, and not the number twelve.
KOVRA_API int Make_CHLD_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_CHLD_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Hangup_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Voicenocarrier_Res(AtResult* result, ParsedResponse* pResLine);

/* Device, signal and GPS information: src/engine/commands/info.cpp */
KOVRA_API int Make_Csq_Cmd(char* line, const AtRequest* request);
// On the standard scale 0 to 31 the strength is -113 + 2 * n dBm, so 20 gives -73 dBm. The value
// 99 means not known and must not go through that formula.
KOVRA_API int Parse_Csq_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Gmr_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Gmr_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Yrssi_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Yrssi_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Cgsn_Cmd(char* line, const AtRequest* request);
// The standard answers to +CGSN, +CGMM and +CGMI are bare text with no command prefix. Such a line
// can be matched through the request that is waiting for it, not by how it starts.
KOVRA_API int Parse_Cgsn_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ypinpuk_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ypinpuk_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YOPERTE_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YOPERTE_Rsp(AtResult* result, ParsedResponse* pResLine);
// Yoperter has no make function and is a different name from YOPERTE above, which has both. Take
// care which of the two parse functions is bound to a report.
KOVRA_API int Parse_Yoperter_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Cgmm_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cgmm_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Cnum_Cmd(char* line, const AtRequest* request);
// The standard gives one line per number and lets the leading name be empty, so fields have to be
// counted by their commas: in +CNUM: ,"12345",129 the number is still the second field.
KOVRA_API int Parse_Cnum_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_I1_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_I1_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Cgmi_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cgmi_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YTIME_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YTIME_Res(AtResult* result, ParsedResponse* pResLine);
// YCRSSI and Yrssi are separate commands with separate parse functions, in spite of the similar
// names.
KOVRA_API int Make_YCRSSI_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YCRSSI_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YLOCK_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YLOCK_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_IPDPADDR_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_IPDPADDR_Res(AtResult* result, ParsedResponse* pResLine);
// These settings change how IPv6 addresses are printed in other answers, such as that to +CGDCONT.
// Code that reads those addresses depends on what was set here.
KOVRA_API int Make_CGPIAF_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_CGPIAF_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_IGPS_START_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_IGPS_START_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_IGPS_STOP_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_IGPS_STOP_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_IGPS_POSITION_REQ_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_IGPS_POSITION_REQ_Res(AtResult* result, ParsedResponse* pResLine);
// The IND form has no make function, while the REQ form has both. Position data can therefore
// arrive through this function without a matching request line.
KOVRA_API int Parse_IGPS_POSITION_IND_Res(AtResult* result, ParsedResponse* pResLine);

/* Short messages: src/engine/commands/sms.cpp */
KOVRA_API int Parse_Cimi_Res(AtResult* result, ParsedResponse* pResLine);
// In the standard, 0 and 1 fix the sending route to packet or circuit switched, while 2 and 3 only
// prefer one and allow the other.
KOVRA_API int Make_Cgsms_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cgsms_Res(AtResult* result, ParsedResponse* pResLine);
// Choosing service 1 in the standard brings a duty: messages handed over directly must then be
// acknowledged with +CNMA.
KOVRA_API int Make_Csms_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Csms_Res(AtResult* result, ParsedResponse* pResLine);
// The standard has three stores: the first for reading, listing and deleting, the second for
// writing and sending from storage, the third for received messages. Indexes used by Cmgr, Cmgl,
// Cmgd and Cmss mean nothing without knowing which store is selected.
KOVRA_API int Make_Cpms_Cmd(char* line, const AtRequest* request);
// The answer to a set request has used and total counts for three stores, six numbers. The read
// answer puts the store name before each pair, which makes nine fields.
KOVRA_API int Parse_Cpms_Res(AtResult* result, ParsedResponse* pResLine);
// 0 selects PDU mode and 1 text mode. This changes the parameters and answers of the other message
// commands, so it must be settled before they are built or parsed.
KOVRA_API int Make_Cmgf_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cmgf_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Csca_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Csca_Res(AtResult* result, ParsedResponse* pResLine);
// The status filter is a number in PDU mode and a quoted word in text mode: 4 and "ALL" ask for
// the same list.
KOVRA_API int Make_Cmgl_Cmd(char* line, const AtRequest* request);
// In the standard an entry is a header line followed by the message on the next line, and an empty
// store gives no entries at all.
KOVRA_API int Parse_Cmgl_Res(AtResult* result, ParsedResponse* pResLine);
// Reading is not free of side effects: in the standard, a received message that was unread becomes
// read, so a later listing of unread messages no longer shows it.
KOVRA_API int Make_Cmgr_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cmgr_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ytag_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ytag_Res(AtResult* result, ParsedResponse* pResLine);
// Sending takes two steps: this line, then the message once the device prompts, ended by Ctrl-Z.
// In PDU mode the length leaves out the service centre part: 48 hex digits are 24 octets, and with
// a single 00 octet in front the length is 23.
KOVRA_API int Make_Cmgs_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cmgs_Res(AtResult* result, ParsedResponse* pResLine);
// This sends a message already in the second store, by its index. That index is the one returned
// when the message was written with +CMGW.
KOVRA_API int Make_Cmss_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cmss_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Cmgw_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cmgw_Res(AtResult* result, ParsedResponse* pResLine);
// When the standard's optional delete flag is not 0, the index is ignored. With flag 4, all
// messages in the store go, whatever index was given.
KOVRA_API int Make_Cmgd_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cmgd_Res(AtResult* result, ParsedResponse* pResLine);
// These values apply in text mode. The relative validity period is coded in steps: from 144 to 167
// it is 12 hours plus (n - 143) half hours, so 167 gives 12 + 12 = 24 hours.
KOVRA_API int Make_Csmp_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Csmp_Res(AtResult* result, ParsedResponse* pResLine);
// Turning this on adds header fields to the text-mode answers of +CMGR and +CMGL and to +CMT, so
// the number of fields to expect there depends on it.
KOVRA_API int Make_Csdh_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Csdh_Res(AtResult* result, ParsedResponse* pResLine);
// This decides which report announces a message. In the standard, a second value of 1 gives +CMTI
// with a storage index, and 2 gives +CMT with the message itself for ordinary messages.
KOVRA_API int Make_Cnmi_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cnmi_Res(AtResult* result, ParsedResponse* pResLine);
// With message service 1 the device waits for this after +CMT or +CDS. If it does not come in
// time, the standard has the device stop direct delivery by setting the routing values of +CNMI to
// 0.
KOVRA_API int Make_Cnma_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cnma_Res(AtResult* result, ParsedResponse* pResLine);
// The report names a store and an index but holds no message. The text still has to be read, with
// that store selected for reading.
KOVRA_API int Parse_Cmti_Res(AtResult* result, ParsedResponse* pResLine);
// Unlike +CMTI, this report brings the message itself, on the line after the header. Both lines
// belong together, and the header's shape follows the mode set by +CMGF.
KOVRA_API int Parse_Cmt_Res(AtResult* result, ParsedResponse* pResLine);
// Cdsi and Cds stand to each other as Cmti and Cmt do: the first points to a stored status report,
// the second delivers it.
KOVRA_API int Parse_Cdsi_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Cds_Res(AtResult* result, ParsedResponse* pResLine);
// The matching Parse_Cimi_Res is at the head of this group. An IMSI has up to 15 digits and may
// start with 0, so it has to be kept as text: a 32-bit integer ends at 2147483647, ten digits.
KOVRA_API int Make_Cimi_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_CBM_Res(AtResult* result, ParsedResponse* pResLine);
// In the standard, mode 0 accepts the listed message identifiers and mode 1 refuses them, so the
// same list has opposite effects. The list is text because it can hold ranges, as in "50,100-110".
KOVRA_API int Make_CSCB_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_CSCB_Res(AtResult* result, ParsedResponse* pResLine);

/* Phonebook: src/engine/commands/phonebook.cpp */
KOVRA_API int Make_Cpbs_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cpbs_Res(AtResult* result, ParsedResponse* pResLine);
// The entries come from the store selected by +CPBS. Unused positions in the requested range give
// no line, so the number of answers can be smaller than the range.
KOVRA_API int Make_Cpbr_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cpbr_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ycpbr_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ycpbr_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Cpbf_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cpbf_Res(AtResult* result, ParsedResponse* pResLine);
// In the standard, an index with nothing after it erases that entry, and a number without an index
// goes to a free position. Type 145 belongs to numbers in international form with a plus sign, 129
// to others.
KOVRA_API int Make_Cpbw_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cpbw_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ycpbw_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ycpbw_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_IPBANR_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_IPBANR_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Yusim_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Yusim_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YCPBM_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YCPBM_Rsp(AtResult* result, ParsedResponse* pResLine);
// The Icera variants cover the line that writes an entry and the answer that reads one. There is
// no Icera form of the read line or of the write answer.
KOVRA_API int Make_Icera_Cpbw_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Icera_Cpbr_Res(AtResult* result, ParsedResponse* pResLine);
// The same split as for Icera: a separate write line and a separate read answer, and no variant of
// the other two halves.
KOVRA_API int Make_Quacolmm_Cpbw_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Quacolmm_Cpbr_Res(AtResult* result, ParsedResponse* pResLine);

/* SIM security, packet data and phone functionality: src/engine/commands/sim_pdp.cpp */
KOVRA_API int Make_Cpin_Cmd(char* line, const AtRequest* request);
// The read answer is a state word such as READY, SIM PIN or SIM PUK. Entering a code is answered
// by the final result alone, so there may be no +CPIN: line to read.
KOVRA_API int Parse_Cpin_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Yvpin_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Yvpin_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YPSWD_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YPSWD_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Cpwd_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Cpwd_Res(AtResult* result, ParsedResponse* pResLine);
// In the standard, a context number with nothing after it removes that definition, so a line that
// loses its other parameters does not leave the context as it was.
KOVRA_API int Make_Cgdcont_Cmd(char* line, const AtRequest* request);
// A read gives one line per defined context, and none if no context is defined.
KOVRA_API int Parse_Cgdcont_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_CGATT_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_CGATT_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YCAPN_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YCAPN_Res(AtResult* result, ParsedResponse* pResLine);
// A new rate takes effect after the result code of this command: the answer still comes at the old
// rate, and the host has to switch after reading it. Rate 0 asks for automatic detection.
KOVRA_API int Make_Ipr_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ipr_Res(AtResult* result, ParsedResponse* pResLine);
// In the standard, 1 is full functionality and 4 turns the radio off. An optional second value of
// 1 resets the device first, so settings made earlier in the session may need to be sent again.
KOVRA_API int Make_CFUN_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_CFUN_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YPDPACT_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YPDPACT_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YPDPCFG_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YPDPCFG_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_IPV6CFG_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_IPV6CFG_Res(AtResult* result, ParsedResponse* pResLine);

/* Vendor status, network and SIM: src/engine/commands/vendor_status.cpp */
KOVRA_API int Make_Ypas_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ypas_Res(AtResult* result, ParsedResponse* pResLine);
// Ypasr has no make function, while Ypas has both; Ydon and Ydonr, and Ydet and Ydetr, are split
// the same way. A final r is no sure sign of this, since Prefmoder and Yinpr can be sent.
KOVRA_API int Parse_Ypasr_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ydon_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ydon_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Ydonr_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ydnt_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ydnt_Res(AtResult* result, ParsedResponse* pResLine);
// Ydnt, Ysnt and Ydsnt are three commands with the same signatures and nearly the same names, so a
// mix-up between them still compiles.
KOVRA_API int Make_Ysnt_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ysnt_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ydsnt_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ydsnt_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Ycsm_Res(AtResult* result, ParsedResponse* pResLine);
// The substitute text that the fuzz target gives the receive pipeline is a +YUSIMR: 2 line, so a
// report of this name can come from the pipeline itself. Yusim, in the phonebook group, is a
// separate command.
KOVRA_API int Parse_Yusimr_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ydet_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ydet_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Ydetr_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Yclas_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YGETSINFO_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YGETSINFO_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YAIRINFO_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YAIRINFO_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_MCCMNC_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_MCCMNC_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Cops_Cmd(char* line, const AtRequest* request);
// In the standard, format and operator are left out when no operator is selected, so +COPS: 0 is
// complete. The list of available operators has another shape, with a bracketed group per
// operator.
KOVRA_API int Parse_Cops_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ycin_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ycin_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Yimsi_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Yimsi_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Yecc_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Yecc_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YROAM_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YROAM_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Clck_Cmd(char* line, const AtRequest* request);
// A status query, mode 2, gives one line per service class, with the classes added as bits as for
// +CCFC. Locking or unlocking gives just the final result.
KOVRA_API int Parse_Clck_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Crsm_Cmd(char* line, const AtRequest* request);
// The answer starts with the card's two status bytes in decimal: 144,0 is hex 90 00, success. The
// command can end in OK while these bytes report a refusal, so OK alone does not prove that the
// card did the work.
KOVRA_API int Parse_Crsm_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YNCK_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YNCK_Rsp(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YSEC_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YSEC_Rsp(AtResult* result, ParsedResponse* pResLine);

/* SIM toolkit: src/engine/commands/toolkit.cpp */
KOVRA_API int Make_Ystm_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ystm_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Ysti_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Yselm_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Yselm_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Yseli_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Yseli_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Ysmsr_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Ydist_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ybk_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ybk_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Yend_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Ypstm_Res(AtResult* result, ParsedResponse* pResLine);
// Yginp can only be parsed, while Yinpr below has both functions. Ygink and Yinkr, and Ydist and
// Ydistr, follow the same pattern.
KOVRA_API int Parse_Yginp_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Yinpr_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Yinpr_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Ygink_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Yinkr_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Yinkr_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ydistr_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ydistr_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_Ymtime_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_TSTPD_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_TSTPD_Res(AtResult* result, ParsedResponse* pResLine);
// TSTC has no make function, and neither has TSTUD at the end of this group; the other TST names
// have both halves.
KOVRA_API int Parse_TSTC_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_TSTGC_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_TSTGC_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_TSTMS_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_TSTMS_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_TSTCR_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_TSTCR_Res(AtResult* result, ParsedResponse* pResLine);
// TSTCRTEXT is a command of its own next to TSTCR, with its own make and parse functions.
KOVRA_API int Make_TSTCRTEXT_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_TSTCRTEXT_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_TSTMODE_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_TSTMODE_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_TSTUD_Res(AtResult* result, ParsedResponse* pResLine);

/* Chipset network: src/engine/commands/chipset_net.cpp */
KOVRA_API int Make_TSPN_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_TSPN_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_CREG_Cmd(char* line, const AtRequest* request);
// The standard gives +CREG: two shapes. The read answer puts the report setting first, so +CREG:
// 2,1 means setting 2 and state 1; an unsolicited report starts with the state, as in +CREG: 1.
// Area and cell codes are hex text: "00C3" is 195.
KOVRA_API int Parse_CREG_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_IPSYS_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_IPSYS_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_NWSTATE_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_NWSTATE_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_PINNUM_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_PINNUM_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_TPPPCONFIGAUTH_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_TPPPCONFIGAUTH_Res(AtResult* result, ParsedResponse* pResLine);
// This sets the form of failures for other commands: 0 gives plain ERROR, 1 a numeric +CME ERROR:
// and 2 the same with words. Code that reads error numbers relies on 1.
KOVRA_API int Make_CMEE_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_CMEE_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_IPDPCFG_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_IPDPCFG_Res(AtResult* result, ParsedResponse* pResLine);
// IPDPCFG and IPDPACT differ by their first letter from YPDPCFG and YPDPACT in the packet data
// group. They are separate commands with separate functions.
KOVRA_API int Make_IPDPACT_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_IPDPACT_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_ICSCALL_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_ICSCALL_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_ILOCKNUM_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_ILOCKNUM_Rsp(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_IGSC_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_IGSC_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_TUNSOL_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_TUNSOL_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_H_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_H_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Parse_TGURC_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_ICSQ_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_ICSQ_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_CGREG_Cmd(char* line, const AtRequest* request);
// Same two shapes as +CREG:, but for the packet domain. The two states are independent, so one
// cannot stand in for the other.
KOVRA_API int Parse_CGREG_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_IHPLMN_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_IHPLMN_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_IUSSDMODE_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_IUSSDMODE_Res(AtResult* result, ParsedResponse* pResLine);

/* WLAN router: src/engine/commands/wlan.cpp */
KOVRA_API int Make_APWIFION_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_APWIFION_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_APWIFIST_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_APWIFIST_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_APWIFIAU_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_APWIFIAU_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_APWIFISH_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_APWIFISH_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_APWIFIW_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_APWIFIW_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_APFWFILTON_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_APFWFILTON_Res(AtResult* result, ParsedResponse* pResLine);
// Writing and reading the filters are two commands here, FILTW and FILTR, each with a make and a
// parse function. SERW and SERR below are split the same way.
KOVRA_API int Make_APFWFILTW_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_APFWFILTW_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_APFWFILTR_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_APFWFILTR_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_APFWSERON_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_APFWSERON_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_APFWSERW_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_APFWSERW_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_APFWSERR_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_APFWSERR_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_APFWDMZ_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_APFWDMZ_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_APDHCP_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_APDHCP_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_APUPNP_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_APUPNP_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YRESTORE_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YRESTORE_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YCBC_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YCBC_Res(AtResult* result, ParsedResponse* pResLine);

/* Vendor device settings: src/engine/commands/vendor_settings.cpp */
KOVRA_API int Make_Ypcb_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ypcb_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ydiag_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ydiag_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ydata_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ydata_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ysdp_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ysdp_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Yswv_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Yswv_Res(AtResult* result, ParsedResponse* pResLine);
// Ysca is not Csca, the service centre command of the message group; each has its own pair.
KOVRA_API int Make_Ysca_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ysca_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Yrst_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Yrst_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ytxp_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ytxp_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ycrs_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ycrs_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ysaf_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ysaf_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Yftm_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Yftm_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Yoprt_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Yoprt_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ycdrun_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ycdrun_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ystopt_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ystopt_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ystart_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ystart_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ysmsd_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ysmsd_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ycspower_Cmd(char* line, const AtRequest* request);
// Both suffixes occur in this group: YBANDI, IPBM, UARFCN and YMSN have _Rsp, while YVN, YPPDL and
// Ycsps have _Res. Check the name here before referring to one.
KOVRA_API int Parse_Ycspower_Rsp(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YBANDI_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YBANDI_Rsp(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_IPBM_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_IPBM_Rsp(AtResult* result, ParsedResponse* pResLine);
// In the general UMTS numbering the carrier frequency in MHz is the channel number divided by 5,
// so 10700 is 2140 MHz.
KOVRA_API int Make_UARFCN_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_UARFCN_Rsp(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YVN_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YVN_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YPPDL_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YPPDL_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_Ycsps_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_Ycsps_Res(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YMSN_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YMSN_Rsp(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YDLS_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YDLS_Rsp(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YDLL_Cmd(char* line, const AtRequest* request);
KOVRA_API int Parse_YDLL_Rsp(AtResult* result, ParsedResponse* pResLine);
KOVRA_API int Make_YDLWD_Cmd(char* line, const AtRequest* request);
// New declarations belong before the closing brace below. After it, a C++ build would give them
// C++ linkage, and C callers would not find the symbol.
KOVRA_API int Parse_YDLWD_Rsp(AtResult* result, ParsedResponse* pResLine);

#ifdef __cplusplus
}
#endif

#endif
