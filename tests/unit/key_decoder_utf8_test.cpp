/*
 * Checks how the decoder turns UTF-8 bytes into one-byte code page keys, and what it does with
 * characters the page lacks and with malformed bytes. The tables run through the shared decoding
 * helpers, which return the keys produced and whether input is still pending. Most cases put a
 * good key after the bytes under test, so a decoder that swallows or holds back what follows fails
 * too.
 */
#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/key_decoding.hpp"

namespace carryon {
namespace {

using namespace keys;
using namespace key_decoding;
using key_decoding::scan;

// ----- UTF-8 -------------------------------------------------------------------

TEST(KeyDecoderUtf8, CharactersEnterAsTheirCodePageCodes) {
    struct Case {
        std::string bytes;
        Keys keys;
    };
    // clang-format off
    const Case cases[] = {
        {"\xc3\xa9", {chr(130)}},                  // é
        {"\xc3\x84", {chr(142)}},                  // Ä
        {"\xc3\x9f", {chr(225)}},                  // ß
        {"\xc2\xbd", {chr(171)}},                  // ½
        {"\xe2\x96\x91", {chr(176)}},              // ░
        {"\xc2\xa0", {chr(255)}},                  // no-break space
        {"\xe2\x8c\x82", {chr(127)}},              // ⌂, an ordinary character
        {"\xe2\x82\xac", {}},                      // € is not on the page
        {"\xe4\xb8\xad", {}},                      // 中
        {"\xf0\x9f\x98\x80", {}},                  // an emoji
        // The page's pictures for the control codes are not control keys:
        // § is not Ctrl+U, ♥ not Ctrl+C, ← not Esc, ♪ not Enter.
        {"\xc2\xa7", {}},
        {"\xe2\x99\xa5", {}},
        {"\xe2\x86\x90", {}},
        {"\xe2\x99\xaa", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // For a character off the page only x is expected: E2 82 AC and then x must give x alone.
        Keys expected = c.keys;
        expected.push_back(chr('x'));
        EXPECT_EQ(whole(c.bytes + "x").keys, expected) << c.bytes;
        // One millisecond less than the wait is the longest gap that still joins the bytes of a
        // character.
        EXPECT_EQ(byteByByte(c.bytes + "x", sequenceWait - 1).keys, expected) << c.bytes;
    }
}

// Broken UTF-8 is dropped, and the next good key is never eaten by it.
TEST(KeyDecoderUtf8, BrokenCharactersAreDroppedAndTheNextKeySurvives) {
    // Decoded without a length check, E0 80 AF would become 0x2F, a slash; ED A0 80 is the
    // surrogate U+D800, and F4 90 80 80 is U+110000.
    const std::vector<std::pair<const char*, std::string>> broken = {
        {"overlong 2-byte NUL", "\xc0\x80"},
        {"overlong 2-byte", "\xc1\xbf"},
        {"overlong 3-byte", "\xe0\x80\xaf"},
        {"overlong 4-byte", "\xf0\x80\x80\xaf"},
        {"surrogate low end", "\xed\xa0\x80"},
        {"surrogate high end", "\xed\xbf\xbf"},
        {"past U+10FFFF", "\xf4\x90\x80\x80"},
        {"never a lead byte", "\xf8\x88\x80\x80\x80"},
        {"0xFF", "\xff"},
        {"stray continuation", "\x80"},
        {"stray continuations", "\xbf\xbf\xbf"},
        {"truncated 2-byte", "\xc3"},
        {"truncated 3-byte", "\xe2\x96"},
        {"truncated 4-byte", "\xf0\x9f\x98"},
        {"two leads", "\xc3\xc3"},
    };
    for (const auto& [name, bytes] : broken) {
        for (const char* next : {"a", "\xc3\xa9", "\x1b[D", "\r"}) {
            // The decoder's own answer for the good key alone is the measure, so this shows only
            // that the broken bytes change nothing.
            const Keys expected = whole(next).keys;
            EXPECT_EQ(whole(bytes + next).keys, expected) << name;
            EXPECT_FALSE(whole(bytes + next).waiting) << name;
        }
    }
}

TEST(KeyDecoderUtf8, ATruncatedCharacterAtTheEndOfAReadWaitsThenIsDropped) {
    EXPECT_TRUE(whole("\xc3").waiting);
    EXPECT_EQ(decode({{"\xc3", 0}, {"\xa9", sequenceWait - 1}}).keys, Keys{chr(130)});
    // By now the lead byte has been given up, so A9 is a stray continuation and is dropped as
    // well.
    EXPECT_EQ(decode({{"\xc3", 0}, {"\xa9", sequenceWait}}).keys, Keys{});
    EXPECT_EQ(decode({{"\xc3", 0}, {"a", sequenceWait}}).keys, Keys{chr('a')});
}

// ESC with an ASCII letter gives one Alt scan code, but here two keys come out.
TEST(KeyDecoderUtf8, AltWithANonAsciiCharacterIsEscThenTheCharacter) {
    EXPECT_EQ(whole("\x1b\xc3\xa9").keys, (Keys{chr(escape), chr(130)}));
}

}  // namespace
}  // namespace carryon
