#include "platform/unicode.h"

#include <gtest/gtest.h>

namespace quorvelin::platform {
namespace {

TEST(Unicode, CategoriesAndClassQueries) {
  struct Case {
    char32_t r;
    const char* category;
    bool letter, digit, number, punct, upper, lower;
  };
  const Case cases[] = {
      {U'A', "Lu", true, false, false, false, true, false},
      {U'é', "Ll", true, false, false, false, false, true},
      {U'ǅ', "Lt", true, false, false, false, false, false},
      {U'中', "Lo", true, false, false, false, false, false},
      {U'7', "Nd", false, true, true, false, false, false},
      {U'٣', "Nd", false, true, true, false, false, false},  // Arabic-Indic three
      {U'½', "No", false, false, true, false, false, false},
      {U'Ⅻ', "Nl", false, false, true, false, false, false},  // Roman numeral twelve
      {U'-', "Pd", false, false, false, true, false, false},
      {U'«', "Pi", false, false, false, true, false, false},
      {U' ', "Zs", false, false, false, false, false, false},
      {U'\t', "Cc", false, false, false, false, false, false},
      {U'\u00ad', "Cf", false, false, false, false, false, false},
      {U'\U000E0080', "Cn", false, false, false, false, false, false},
      {char32_t{0x110000}, "Cn", false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.r));
    EXPECT_EQ(Category(c.r), c.category);
    EXPECT_EQ(IsLetter(c.r), c.letter);
    EXPECT_EQ(IsDigit(c.r), c.digit);
    EXPECT_EQ(IsNumber(c.r), c.number);
    EXPECT_EQ(IsPunct(c.r), c.punct);
    EXPECT_EQ(IsUpper(c.r), c.upper);
    EXPECT_EQ(IsLower(c.r), c.lower);
  }
}

TEST(Unicode, NormalizeNFCComposes) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain ascii", "plain ascii"},
      {"e\u0301te\u0301", "\u00e9t\u00e9"},
      {"\u00e9", "\u00e9"},
      {"\u212b", "\u00c5"},                  // Angstrom sign is canonically Å
      {"\ufb01", "\ufb01"},                  // a compatibility ligature stays: NFC, not NFKC
      {"a\xff" "e\u0301", "a\xff\u00e9"},    // invalid byte kept, text around it composed
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(NormalizeNFC(c.in), c.want);
  }
}

TEST(Unicode, CaseFoldMakesCaseVariantsEqual) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"Lapse RATE", "lapse rate"},
      {"Straße", "strasse"},
      {"STRASSE", "strasse"},
      {"\u212aelvin", "kelvin"},             // Kelvin sign
      {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},
      {"x\xfeY", "x\xfey"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CaseFold(c.in), c.want);
  }
  EXPECT_EQ(CaseFold("Straße"), CaseFold("STRASSE"));
}

}  // namespace
}  // namespace quorvelin::platform
