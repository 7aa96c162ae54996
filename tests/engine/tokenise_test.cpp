/*
 * Pins down how a parameter line is rewritten in place before its fields are read. Commas become
 * blanks, and three marks keep what a blank could not express: 0xFD for an empty field, 0xFE for a
 * protected blank and 0xFC for a protected tab; the restore step turns them back once a field is
 * isolated. Further tests cover flattening bracketed lists into semicolon-separated text,
 * splitting such text into entries, and the search that ignores quoted stretches.
 */
#include <gtest/gtest.h>

#include <string>

#include "kovra/engine.h"

namespace {

std::string tokenised(void (*fn)(char*), std::string text) {
  // Conversion works in place and can grow the text: "5,," has 3 characters and its result 5. The
  // added zeros give it room and a terminator.
  text.resize(text.size() + 2100, '\0');  // the converted form may be longer
  fn(text.data());
  // Building from c_str() stops at the first zero and so drops the padding.
  return std::string(text.c_str());
}

struct LineCase {
  const char* what;
  std::string in;
  std::string out;
};

// Quotes vanish, and a comma between them stays a comma. An empty field gets its mark only after a
// comma or as a pair of quotes; a leading one leaves just the blank.
TEST(ParaLine, ConvertsFieldsQuotesAndEmptyFields) {
  const LineCase cases[] = {
      {"empty field between commas", "1,0,,25", "1 0 \xFD 25"},
      {"trailing empty fields", "5,,", "5 \xFD \xFD"},
      {"comma and blank inside quotes stay protected", "\"a, b\"", "a,\xFE" "b"},
      {"quoted storage", "\"SM\",3", "SM 3"},
      {"empty quoted field", "1,,\"Jo Ann\"", "1 \xFD Jo\xFE" "Ann"},
      {"pair of quotes marks an empty field", "\"\",5", "\xFD 5"},
      {"tab inside quotes", "\"a\tb\"", "a\xFC" "b"},
      {"blank outside quotes stays", "a b", "a b"},
      {"leading empty field gives a bare blank", ",25", " 25"},
  };
  for (const auto& c : cases) EXPECT_EQ(tokenised(PreProc_At_Res_ParaLine, c.in), c.out) << c.what;
}

TEST(ParaLine, LeavesTextsOutsideItsLimitAlone) {
  EXPECT_EQ(tokenised(PreProc_At_Res_ParaLine, ""), "");
  const std::string long2048(2048, 'a');
  EXPECT_EQ(tokenised(PreProc_At_Res_ParaLine, long2048 + ","), long2048 + ",");
  // This text has 2048 characters, but its last comma would become a blank and a mark, which makes
  // 2049, so it is left as it was.
  const std::string at2048 = std::string(2047, 'a') + ",";
  EXPECT_EQ(tokenised(PreProc_At_Res_ParaLine, at2048), at2048);
  // Only the result would be too long here: 1500 commas at two characters each make about 3000.
  const std::string commas(1500, ',');
  EXPECT_EQ(tokenised(PreProc_At_Res_ParaLine, commas), commas);
  PreProc_At_Res_ParaLine(nullptr);
}

// Quotes are copied like other characters and protect nothing, so blanks and tabs get their marks
// wherever they stand.
TEST(ParaLineWLAN, TreatsQuotesAsOrdinary) {
  EXPECT_EQ(tokenised(PreProc_AT_Res_ParaLineWLAN, "\"a b\",,c"), "\"a\xFE" "b\" \xFD c");
  EXPECT_EQ(tokenised(PreProc_AT_Res_ParaLineWLAN, "x\ty,"), "x\xFCy \xFD");
}

// The brackets go and the comma between two lists becomes a semicolon, while commas inside a list
// stay. A plain value before the first list keeps its comma, so "1,(a,b,c)" joins into one piece.
TEST(ParaLineEx, FlattensBracketedLists) {
  EXPECT_EQ(tokenised(PreProc_At_Res_ParaLineEx, "(1,2),(3,4)"), "1,2;3,4");
  EXPECT_EQ(tokenised(PreProc_At_Res_ParaLineEx, "(0-3),(1)"), "0-3;1");
  EXPECT_EQ(tokenised(PreProc_At_Res_ParaLineEx, "1,(a,b,c),(d,e,f)"), "1,a,b,c;d,e,f");
}

// 0xFD means "empty" only when it is the whole field; the blank and tab marks are replaced
// wherever they occur.
TEST(Restore, UndoesTheMarks) {
  const LineCase cases[] = {
      {"lone empty mark", "\xFD", ""},
      {"protected blank", "Jo\xFE" "Ann", "Jo Ann"},
      {"protected tab", "a\xFC" "b", "a\tb"},
      {"empty mark inside a longer field stays", "a\xFD", "a\xFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(tokenised(Restore_At_String_Para, c.in), c.out) << c.what;
  Restore_At_String_Para(nullptr);
}

TEST(FilterIcera, TurnsEmptyMarksIntoBlanks) {
  EXPECT_EQ(tokenised(FilterInvalidIceraCharacters, "1 \xFD"), "1  ");
  // 2048 letters and the mark make 2049 characters, beyond the limit, so the mark stays.
  const std::string tooLong = std::string(2048, 'a') + "\xFD";
  EXPECT_EQ(tokenised(FilterInvalidIceraCharacters, tooLong), tooLong);
}

struct ListCase {
  const char* what;
  std::string text;
  std::vector<std::string> entries;
};

// Entries keep their quotes. An empty piece between two semicolons counts, but nothing is added
// after a final one.
TEST(ParaList, SplitsAtSemicolonsOutsideQuotes) {
  const ListCase cases[] = {
      {"three pieces", "a;b;c", {"a", "b", "c"}},
      {"a final semicolon adds nothing", "a;b;", {"a", "b"}},
      {"an empty piece is an empty entry", "a;;b", {"a", "", "b"}},
      {"a quoted semicolon does not split", "\"x;y\"", {"\"x;y\""}},
      {"empty text", "", {}},
  };
  auto list = std::make_unique<AtEntryList>();
  for (const auto& c : cases) {
    // The list is reused, so each round starts it from zero.
    list->count = 0;
    PreProc_At_Res_ParaList(list.get(), c.text.c_str());
    ASSERT_EQ(list->count, static_cast<int>(c.entries.size())) << c.what;
    for (size_t i = 0; i < c.entries.size(); ++i) EXPECT_EQ(list->entries[i], c.entries[i]) << c.what;
  }
}

TEST(ParaList, StopsAtTheCapacityAndAtAnOverlongPiece) {
  auto list = std::make_unique<AtEntryList>();
  std::string many;
  // 301 pieces are offered, numbered 0 to 300; the list takes 300, so the last one held is "299".
  for (int i = 0; i < 301; ++i) many += std::to_string(i) + ";";
  list->count = 0;
  PreProc_At_Res_ParaList(list.get(), many.c_str());
  EXPECT_EQ(list->count, 300);
  EXPECT_STREQ(list->entries[299], "299");

  list->count = 0;
  // A piece of 2048 characters ends the splitting: "a" is kept, and the "b" behind it is not
  // reached.
  const std::string text = "a;" + std::string(2048, 'x') + ";b";
  PreProc_At_Res_ParaList(list.get(), text.c_str());
  EXPECT_EQ(list->count, 1);

  list->count = 0;
  // One character less still fits.
  const std::string fits = "a;" + std::string(2047, 'x');
  PreProc_At_Res_ParaList(list.get(), fits.c_str());
  EXPECT_EQ(list->count, 2);
}

// Blanks around a piece are trimmed, and an empty piece uses up no slot: "a, b,,c" fills three,
// "c" lands in the third and the fourth stays empty.
TEST(SupportedList, SplitsAndTrims) {
  char a[8] = {}, b[8] = {}, c[8] = {}, d[8] = {};
  char *pa = a, *pb = b, *pc = c, *pd = d;
  char** const slots[] = {&pa, &pb, &pc, &pd};
  const char text[] = "a, b,,c";
  EXPECT_EQ(parseSupportedListToStrings(text, 7, ",", 1, slots, 4, sizeof a), 3);
  EXPECT_STREQ(a, "a");
  EXPECT_STREQ(b, "b");
  EXPECT_STREQ(c, "c");
  EXPECT_STREQ(d, "");
  // Never more pieces than slots, never more characters than an area holds.
  const char wide[] = "longpiece,x,y";
  // Each area has 8 bytes, one of them for the terminator, so "longpiece" is cut to 7 characters;
  // with two slots "y" is dropped.
  EXPECT_EQ(parseSupportedListToStrings(wide, 13, ",", 1, slots, 2, sizeof a), 2);
  EXPECT_STREQ(a, "longpie");
  // These two bytes are outside ASCII, and the text gives no piece at all.
  EXPECT_EQ(parseSupportedListToStrings("\xC3\xA9", 2, ",", 1, slots, 4, sizeof a), 0);
  EXPECT_EQ(parseSupportedListToStrings(nullptr, 0, ",", 1, slots, 4, sizeof a), 0);
}

TEST(FindSubStr, SkipsQuotedStretches) {
  EXPECT_EQ(Find_Sub_Str("\"OK\"", "OK"), nullptr);
  const char text[] = "\"a\"OK";
  EXPECT_EQ(Find_Sub_Str(text, "OK"), text + 3);
  const char closing[] = "x\"ab\"";
  EXPECT_EQ(Find_Sub_Str(closing, "\"ab"), nullptr);  // a needle with a quote matches only at a closing quote
  const char closes[] = "\"ab\"c";
  EXPECT_EQ(Find_Sub_Str(closes, "\"c"), closes + 3);
  EXPECT_EQ(Find_Sub_Str("ab", "abc"), nullptr);
  EXPECT_EQ(Find_Sub_Str(nullptr, "a"), nullptr);
  EXPECT_EQ(Find_Sub_Str("a", nullptr), nullptr);
}

}  // namespace
