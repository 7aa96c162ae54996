/*
 * Checks the commands for WLAN, firewall, DHCP and related settings, again as text written from a
 * block and as a block filled from an answer. The small builders at the top supply filled blocks
 * whose first number decides how much of the block is written. Some functions act only for certain
 * command types while others ignore the type, and the case tables fix which is which. Expected
 * lengths are mostly given as plain byte counts, so a change in the size of a result block shows
 * up here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "command_test_util.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

namespace {

using namespace kovra::test;

// Only the first number varies; in the tests 1 writes all ten fields and 0 writes just "0". The
// other fields hold different values, so two swapped fields would change the expected text.
AtWlanSecurityBlock security(int a) {
  AtWlanSecurityBlock b{};
  b.a = a;
  b.b = 2;
  fill(b.text1, "key one");
  fill(b.text2, "k2");
  fill(b.text3, "k3");
  fill(b.text4, "k4");
  b.c = 3;
  b.d = 4;
  b.e = 5;
  b.f = 6;
  return b;
}

// A first number of 1 makes the full rule of twelve fields, while 2 makes a delete that needs only
// the rule number, giving "2,7". The texts stay filled in both cases, so the short form can't come
// from empty fields.
AtWlanFilterRule filterRule(int a) {
  AtWlanFilterRule r{};
  r.a = a;
  r.b = 7;
  r.c = 1;
  r.d = 0;
  fill(r.t1, "web");
  fill(r.t2, "192.168.0.2");
  fill(r.t3, "00:11:22:33:44:55");
  r.e = 80;
  r.f = 8080;
  r.g = 1;
  r.h = 6;
  fill(r.t4, "Mon-Fri");
  return r;
}

// Follows the same scheme as the filter rule: 1 writes all seven fields, 2 gives "2,3".
AtWlanServiceRule serviceRule(int a) {
  AtWlanServiceRule r{};
  r.a = a;
  r.b = 3;
  fill(r.t1, "192.168.0.3");
  r.c = 21;
  r.d = 22;
  r.e = 1;
  fill(r.t2, "ftp");
  return r;
}

// ------------------------------------------------------------------- make

TEST(WlanMake, WritesTheParameterText) {
  AtWlanBasicBlock basic{1, {}, 6, 1, 0};
  // The quotes are part of the network name. This command writes the name without quotes around
  // it, so they go out as they are and nothing is refused.
  fill(basic.ssid, "My \"Home\" Net");
  AtWlanExtraBlock extra{1, 2, {}};
  fill(extra.text, "extra text");
  AtWlanDmzBlock dmz{1, {}};
  fill(dmz.host, "192.168.0.9");
  // A copy that differs only in the switch. The host is still set, so the expected "0" shows that
  // the switch alone drops it.
  AtWlanDmzBlock dmzOff = dmz;
  dmzOff.enable = 0;
  AtWlanDhcpBlock dhcp{};
  fill(dhcp.t1, "192.168.0.1");
  fill(dhcp.t2, "255.255.255.0");
  dhcp.enable = 1;
  dhcp.n = 1440;
  fill(dhcp.t3, "192.168.0.100");
  fill(dhcp.t4, "192.168.0.200");
  // Switching off shortens this text differently: the two addresses in front of the switch are
  // still written, and the line ends with the 0.
  AtWlanDhcpBlock dhcpOff = dhcp;
  dhcpOff.enable = 0;

  // Two kinds of function are mixed here. The settings commands write nothing for a read, while
  // the rule, list and restore commands write their text whatever the type, as in "2,7" for a
  // read. A wrong paramLen gives empty text for both kinds; 51, for instance, is one byte short of
  // the 52-byte basic block. The last row has no parameters to write, even for a set.
  const MakeCase cases[] = {
      {"switch", Make_APWIFION_Cmd, requestWith(kSet, AtIntBlock{1}), "1"},
      {"switch read", Make_APWIFION_Cmd, requestWith(kRead, AtIntBlock{1}), ""},
      {"basic, ssid unquoted", Make_APWIFIST_Cmd, requestWith(kSet, basic), "1,My \"Home\" Net,6,1,0"},
      {"basic read", Make_APWIFIST_Cmd, requestWith(kRead, basic), ""},
      {"basic wrong paramLen", Make_APWIFIST_Cmd, requestWith(kSet, basic, 51), ""},
      {"authentication", Make_APWIFIAU_Cmd, requestWith(kSet, AtTwoIntBlock{2, 3}), "2,3"},
      {"security on", Make_APWIFISH_Cmd, requestWith(kSet, security(1)), "1,2,key one,k2,k3,k4,3,4,5,6"},
      {"security off", Make_APWIFISH_Cmd, requestWith(kSet, security(0)), "0"},
      {"security read", Make_APWIFISH_Cmd, requestWith(kRead, security(1)), ""},
      {"extra", Make_APWIFIW_Cmd, requestWith(kSet, extra), "1,2,extra text"},
      {"filters on", Make_APFWFILTON_Cmd, requestWith(kSet, AtTwoIntBlock{1, 5}), "1,5"},
      {"filters off", Make_APFWFILTON_Cmd, requestWith(kSet, AtTwoIntBlock{0, 5}), "0"},
      {"filter rule", Make_APFWFILTW_Cmd, requestWith(kSet, filterRule(1)),
       "1,7,1,0,web,192.168.0.2,00:11:22:33:44:55,80,8080,1,6,Mon-Fri"},
      {"filter delete", Make_APFWFILTW_Cmd, requestWith(kSet, filterRule(2)), "2,7"},
      {"filter rule, any type", Make_APFWFILTW_Cmd, requestWith(kRead, filterRule(2)), "2,7"},
      {"filter rule wrong paramLen", Make_APFWFILTW_Cmd, requestWith(kSet, filterRule(1), 116), ""},
      {"filter list, any type", Make_APFWFILTR_Cmd, requestWith(kAction, AtTwoIntBlock{1, 10}), "1,10"},
      {"filter list wrong paramLen", Make_APFWFILTR_Cmd, requestWith(kSet, AtTwoIntBlock{1, 10}, 4), ""},
      {"services on", Make_APFWSERON_Cmd, requestWith(kSet, AtIntBlock{1}), "1"},
      {"service rule", Make_APFWSERW_Cmd, requestWith(kSet, serviceRule(1)), "1,3,192.168.0.3,21,22,1,ftp"},
      {"service delete", Make_APFWSERW_Cmd, requestWith(kTest, serviceRule(2)), "2,3"},
      {"service list, any type", Make_APFWSERR_Cmd, requestWith(kRead, AtTwoIntBlock{0, 4}), "0,4"},
      {"dmz on", Make_APFWDMZ_Cmd, requestWith(kSet, dmz), "1,192.168.0.9"},
      {"dmz off", Make_APFWDMZ_Cmd, requestWith(kSet, dmzOff), "0"},
      {"dhcp on", Make_APDHCP_Cmd, requestWith(kSet, dhcp),
       "192.168.0.1,255.255.255.0,1,1440,192.168.0.100,192.168.0.200"},
      {"dhcp off", Make_APDHCP_Cmd, requestWith(kSet, dhcpOff), "192.168.0.1,255.255.255.0,0"},
      {"dhcp read", Make_APDHCP_Cmd, requestWith(kRead, dhcp), ""},
      {"upnp", Make_APUPNP_Cmd, requestWith(kSet, AtIntBlock{0}), "0"},
      {"restore, action", Make_YRESTORE_Cmd, requestWith(kAction, AtIntBlock{1}), "1"},
      {"restore, read", Make_YRESTORE_Cmd, requestWith(kRead, AtIntBlock{1}), "1"},
      {"restore wrong paramLen", Make_YRESTORE_Cmd, requestWith(kSet, AtIntBlock{1}, 8), ""},
      {"two-number query", Make_YCBC_Cmd, requestOfType(kSet, 8), ""},
  };
  expectMakes(cases);
}

// Fills text fields to their last byte, so no NUL marks the end. In the basic block, 36 characters
// and four 32-bit integers make up the 52 bytes. The number or text behind each full field must
// follow directly after its comma, with no stray characters in between.
TEST(WlanMake, FullTextFieldsStayWithinTheirArrays) {
  AtWlanBasicBlock basic{1, {}, 2, 3, 4};
  fill(basic.ssid, std::string(36, 'S'));
  EXPECT_EQ(makeText(Make_APWIFIST_Cmd, requestWith(kSet, basic)), "1," + std::string(36, 'S') + ",2,3,4");

  AtWlanSecurityBlock sec = security(1);
  fill(sec.text1, std::string(27, 'A'));
  fill(sec.text4, std::string(27, 'D'));
  EXPECT_EQ(makeText(Make_APWIFISH_Cmd, requestWith(kSet, sec)),
            "1,2," + std::string(27, 'A') + ",k2,k3," + std::string(27, 'D') + ",3,4,5,6");
}

TEST(WlanMake, NullPointersWriteNothing) {
  // The request is valid in itself, so the return value of 0 can only come from the missing line
  // buffer.
  const AtRequest req = requestWith(kSet, AtIntBlock{1});
  EXPECT_EQ(Make_APFWFILTW_Cmd(nullptr, &req), 0);
  AtLineScratch scratch{};
  EXPECT_EQ(Make_YRESTORE_Cmd(reinterpret_cast<char*>(&scratch), nullptr), 0);
  // Beyond returning 0, the call must leave the zeroed buffer as it was.
  EXPECT_EQ(scratch.paras[0], '\0');
}

// ------------------------------------------------------------------ parse

TEST(WlanParse, IntegerAnswersActOnlyForTheirCommandType) {
  // kUntouched marks a command type the parse ignores. That is different from an empty answer of
  // the right type, which still yields a full block of zeros: 4 bytes with the value 0 for the
  // switch. The two-number query is the odd one out, as it acts for an action and ignores a read.
  const IntAnswerCase cases[] = {
      {"switch", Parse_APWIFION_Res, kRead, "1", 4, {1}},
      {"switch, set", Parse_APWIFION_Res, kSet, "1", kUntouched, {}},
      {"switch, nothing to read", Parse_APWIFION_Res, kRead, "", 4, {0}},
      {"authentication", Parse_APWIFIAU_Res, kRead, "2,3", 8, {2, 3}},
      {"filters switch", Parse_APFWFILTON_Res, kRead, "1,5", 8, {1, 5}},
      {"filters switch, one number", Parse_APFWFILTON_Res, kRead, "0", 8, {0, 0}},
      {"services switch", Parse_APFWSERON_Res, kRead, "1", 4, {1}},
      {"upnp", Parse_APUPNP_Res, kRead, "1", 4, {1}},
      {"upnp, test", Parse_APUPNP_Res, kTest, "1", kUntouched, {}},
      {"two-number query", Parse_YCBC_Res, kAction, "0,85", 8, {0, 85}},
      {"two-number query, read", Parse_YCBC_Res, kRead, "0,85", kUntouched, {}},
  };
  expectIntAnswers(cases);
}

// Only commas separate the fields here. Quotes and blanks are kept, which matches the make side,
// where the name is written without added quotes.
TEST(WlanParse, BasicSettingsKeepBlanksAndQuotesInTheSsid) {
  ParseRun run;
  EXPECT_EQ(run.run(Parse_APWIFIST_Res, kRead, "1,My \"Home\" Net,6,1,0").dataLen, 52u);
  const auto& b = run.block<AtWlanBasicBlock>();
  EXPECT_EQ(b.a, 1);
  EXPECT_STREQ(b.ssid, "My \"Home\" Net");
  EXPECT_EQ(b.b, 6);
  EXPECT_EQ(b.c, 1);
  EXPECT_EQ(b.d, 0);

  // An empty name must keep its place. If it were skipped, the 6 would become the name and every
  // number behind it would move up.
  run.run(Parse_APWIFIST_Res, kRead, "1,,6,1,0");
  EXPECT_STREQ(run.block<AtWlanBasicBlock>().ssid, "");
  EXPECT_EQ(run.block<AtWlanBasicBlock>().b, 6);

  EXPECT_EQ(run.run(Parse_APWIFIST_Res, kSet, "1,x,6,1,0").dataLen, kUntouched);
}

// When reading, one byte of each text field is kept for the NUL: 50 characters are cut to 35 in
// the 36-byte name, and 40 are cut to 26. Writing, in contrast, can use the field to its last
// byte.
TEST(WlanParse, OverlongTextIsCutAndTheFieldsBehindItStayInPlace) {
  ParseRun run;
  run.run(Parse_APWIFIST_Res, kRead, "1," + std::string(50, 'S') + ",6,1,0");
  const auto& basic = run.block<AtWlanBasicBlock>();
  EXPECT_EQ(std::string(basic.ssid), std::string(35, 'S'));
  EXPECT_EQ(basic.b, 6);
  EXPECT_EQ(basic.d, 0);

  // Combines a text that is too long, one with a blank and an empty one. The last number still
  // reads 6, so none of the three has moved the fields behind it.
  run.run(Parse_APWIFISH_Res, kRead, "1,2," + std::string(40, 'K') + ",b c,,d,3,4,5,6");
  const auto& sec = run.block<AtWlanSecurityBlock>();
  EXPECT_EQ(std::string(sec.text1), std::string(26, 'K'));
  EXPECT_STREQ(sec.text2, "b c");
  EXPECT_STREQ(sec.text3, "");
  EXPECT_STREQ(sec.text4, "d");
  EXPECT_EQ(sec.c, 3);
  EXPECT_EQ(sec.f, 6);
}

// Unlike the network name, the texts in these answers arrive in quotes, and the quotes are removed
// before the text is stored.
TEST(WlanParse, StandardTokenisedAnswersLoseTheirQuotes) {
  ParseRun run;
  EXPECT_EQ(run.run(Parse_APWIFIW_Res, kRead, "1,2,\"extra text\"").dataLen, 76u);
  EXPECT_EQ(run.block<AtWlanExtraBlock>().b, 2);
  EXPECT_STREQ(run.block<AtWlanExtraBlock>().text, "extra text");

  EXPECT_EQ(run.run(Parse_APFWDMZ_Res, kRead, "1,\"192.168.0.9\"").dataLen, 20u);
  EXPECT_EQ(run.block<AtWlanDmzBlock>().enable, 1);
  EXPECT_STREQ(run.block<AtWlanDmzBlock>().host, "192.168.0.9");

  EXPECT_EQ(run.run(Parse_APDHCP_Res, kRead,
                    "\"192.168.0.1\",\"255.255.255.0\",1,1440,\"192.168.0.100\",\"192.168.0.200\"")
                .dataLen,
            72u);
  const auto& d = run.block<AtWlanDhcpBlock>();
  EXPECT_STREQ(d.t1, "192.168.0.1");
  EXPECT_STREQ(d.t2, "255.255.255.0");
  EXPECT_EQ(d.enable, 1);
  EXPECT_EQ(d.n, 1440);
  EXPECT_STREQ(d.t3, "192.168.0.100");
  EXPECT_STREQ(d.t4, "192.168.0.200");

  // The server switched off: the fields behind the switch are missing and stay empty.
  run.run(Parse_APDHCP_Res, kRead, "\"192.168.0.1\",\"255.255.255.0\",0");
  EXPECT_EQ(run.block<AtWlanDhcpBlock>().enable, 0);
  EXPECT_STREQ(run.block<AtWlanDhcpBlock>().t3, "");
}

// The answer to writing a rule is a single number, which goes into b and not into the first field.
// The command type makes no difference, so three types are tried.
TEST(WlanParse, RuleWriteAnswerFillsOnlyTheRuleNumber) {
  for (uint8_t cmdType : {uint8_t{0}, kSet, kRead}) {
    ParseRun run;
    EXPECT_EQ(run.run(Parse_APFWFILTW_Res, cmdType, "3").dataLen, 120u);
    AtWlanFilterRule expected{};
    expected.b = 3;
    // Comparing the bytes with a zeroed block that has only b set covers all the other fields at
    // once.
    EXPECT_EQ(std::memcmp(&run.block<AtWlanFilterRule>(), &expected, sizeof expected), 0) << int(cmdType);

    EXPECT_EQ(run.run(Parse_APFWSERW_Res, cmdType, "4").dataLen, 72u);
    AtWlanServiceRule expectedService{};
    expectedService.b = 4;
    EXPECT_EQ(std::memcmp(&run.block<AtWlanServiceRule>(), &expectedService, sizeof expectedService), 0);
  }
}

TEST(WlanParse, FilterListTakesOneEntryALine) {
  ParseRun run;
  // A semicolon ends one entry and starts the next. Within an entry come the index, three texts,
  // six numbers and a last text. The second entry leaves out three texts and one number to show
  // that every gap keeps its place.
  const AtResult& r = run.run(Parse_APFWFILTR_Res, kRead,
                              "1,web filter,192.168.0.2,00:11:22:33:44:55,1,80,8080,1,0,1,Mon-Fri;"
                              "2,,192.168.0.4,,5,,7,0,0,9,");
  // The length is that of the whole list block, although only two entries are filled; the count
  // tells how many are valid.
  EXPECT_EQ(r.dataLen, 1164u);
  const auto& list = run.block<AtWlanFilterList>();
  ASSERT_EQ(list.count, 2);
  const AtWlanFilterEntry& e = list.entries[0];
  EXPECT_EQ(e.index, 1);
  EXPECT_STREQ(e.t1, "web filter");
  EXPECT_STREQ(e.t2, "192.168.0.2");
  EXPECT_STREQ(e.t3, "00:11:22:33:44:55");
  const int32_t values[6] = {1, 80, 8080, 1, 0, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e.values[i], values[i]) << i;
  EXPECT_STREQ(e.t4, "Mon-Fri");
  EXPECT_EQ(list.entries[1].index, 2);
  EXPECT_STREQ(list.entries[1].t1, "");
  EXPECT_STREQ(list.entries[1].t2, "192.168.0.4");
  // An empty number reads as 0 and the numbers behind it still count.
  const int32_t second[6] = {5, 0, 7, 0, 0, 9};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list.entries[1].values[i], second[i]) << i;
  EXPECT_STREQ(list.entries[1].t4, "");
  // The entry behind the last valid one must be zero in every byte.
  AtWlanFilterEntry zero{};
  EXPECT_EQ(std::memcmp(&list.entries[2], &zero, sizeof zero), 0);
}

TEST(WlanParse, ServiceListCountsItsLines) {
  struct Case {
    const char* what;
    int lines;
    int count;
  };
  // The block holds 10 entries, so 12 lines must give a count of 10, with the last two dropped. An
  // empty answer gives a count of 0 but still the full length of 684 bytes.
  const Case cases[] = {{"empty answer", 0, 0}, {"three lines", 3, 3}, {"more lines than the block holds", 12, 10}};
  for (const Case& c : cases) {
    const std::string paras = joined(c.lines, [](int i) {
      return std::to_string(i) + ",ftp server,192.168.0." + std::to_string(i) + ",21,22,1";
    });
    // A new run for each case keeps entries of a longer list out of the next one.
    ParseRun run;
    EXPECT_EQ(run.run(Parse_APFWSERR_Res, 0, paras).dataLen, 684u) << c.what;
    const auto& list = run.block<AtWlanServiceList>();
    EXPECT_EQ(list.count, c.count) << c.what;
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(list.entries[i].index, i + 1) << c.what;
      EXPECT_STREQ(list.entries[i].t1, "ftp server") << c.what;
      EXPECT_EQ(std::string(list.entries[i].t2), "192.168.0." + std::to_string(i + 1)) << c.what;
      // The third number stands behind the text with the blank, the address and two ports, so a 1
      // here means that the whole line was split correctly.
      EXPECT_EQ(list.entries[i].values[2], 1) << c.what;
    }
  }
}

// A length of 0 is a result in its own right: the parse has acted and says there is no data. A
// parse that ignored the type would leave kUntouched. The "1" in the answer is not passed on for
// any of the four types tried.
TEST(WlanParse, RestoreAnswerCarriesNoData) {
  for (uint8_t cmdType : {uint8_t{0}, kAction, kSet, kRead}) {
    ParseRun run;
    EXPECT_EQ(run.run(Parse_YRESTORE_Res, cmdType, "1").dataLen, 0u) << int(cmdType);
  }
}

}  // namespace
