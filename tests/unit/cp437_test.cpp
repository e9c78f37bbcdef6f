/*
 * Checks the code page 437 conversions against picked glyphs, a round trip over codes 1 to 255,
 * characters without a code, and the UTF-8 encoder at its length boundaries. The last test builds
 * its expected strings with cp437ToUnicode and appendUtf8, so it leans on the earlier tests to pin
 * those two down.
 */
#include "console/cp437.hpp"

#include <gtest/gtest.h>

#include <string>

namespace carryon {
namespace {

TEST(Cp437, KnownGlyphsOfThePage) {
    struct Case {
        unsigned code;
        char32_t glyph;
    } cases[] = {
        // clang-format off
        {0, U' '},         {1, U'\u263A'},  {7, U'\u2022'},   {31, U'\u25BC'}, {32, U' '},
        {65, U'A'},        {126, U'~'},     {127, U'\u2302'}, {128, U'\u00C7'}, {130, U'\u00E9'},
        {176, U'\u2591'},  {196, U'\u2500'}, {219, U'\u2588'}, {224, U'\u03B1'}, {255, U'\u00A0'},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(cp437ToUnicode(static_cast<unsigned char>(c.code)), c.glyph);
    }
}

// Every code but 0 is the one code of its glyph, so that a character typed
// as its glyph comes back as the code shown.
TEST(Cp437, EachCodeFrom1OnComesBackFromItsGlyph) {
    // The counter is wider than a byte: an unsigned char would wrap from 255 to 0 and the loop
    // would never end.
    for (unsigned code = 1; code <= 255; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<unsigned char>(code))), code);
    }
}

TEST(Cp437, CharactersThePageLacksHaveNoCode) {
    // U+007F has no code although code 127 exists, because that code shows the glyph U+2302.
    for (char32_t ch : {U'\0', U'\t', U'\n', U'\x1b', U'\x7f', U'\u00C0', U'\u20AC', U'\U0001F600'}) {
        SCOPED_TRACE(static_cast<unsigned>(ch));
        EXPECT_EQ(unicodeToCp437(ch), std::nullopt);
    }
}

TEST(Cp437, Utf8AtTheEdgesOfEachLength) {
    struct Case {
        char32_t ch;
        std::string bytes;
    } cases[] = {
        {U'\x7f', "\x7f"},
        {U'\u0080', "\xc2\x80"},
        {U'\u07ff', "\xdf\xbf"},
        {U'\u0800', "\xe0\xa0\x80"},
        {U'\uffff', "\xef\xbf\xbf"},
        {U'\U00010000', "\xf0\x90\x80\x80"},
        {U'\U0010ffff', "\xf4\x8f\xbf\xbf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.ch));
        // The leading "x" proves that appendUtf8 adds to the string instead of replacing it.
        std::string out = "x";
        appendUtf8(out, c.ch);
        EXPECT_EQ(out, "x" + c.bytes);
    }
}

TEST(Cp437, GlyphTableInUtf8AndInAnotherLocale) {
    const auto utf8 = glyphTable(true);
    const auto plain = glyphTable(false);
    EXPECT_EQ(utf8[0], " ");
    EXPECT_EQ(plain[0], " ");
    for (unsigned code = 1; code <= 255; ++code) {
        SCOPED_TRACE(code);
        std::string expected;
        appendUtf8(expected, cp437ToUnicode(static_cast<unsigned char>(code)));
        EXPECT_EQ(utf8[code], expected);
        // 127 is left out because its glyph, U+2302, is not ASCII, so the plain table shows "?"
        // there.
        const bool ascii = code >= 32 && code < 127;
        EXPECT_EQ(plain[code], ascii ? std::string(1, static_cast<char>(code)) : "?");
    }
}

}  // namespace
}  // namespace carryon
