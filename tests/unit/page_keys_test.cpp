// The web edition's key table against the terminal edition's decoder: each
// key the page maps must give the code the decoder gives the same key sent
// by a terminal (xterm's forms, the kitty protocol's where xterm has none),
// so that the two editions cannot drift apart.
#include "web/page_keys.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "console/keys.hpp"
#include "terminal/key_decoder.hpp"

namespace carryon {
namespace {

// The decoder's key for bytes a terminal sends at once.
int decoded(const std::string& bytes) {
    KeyDecoder decoder{DecoderSettings{}};
    decoder.feed(bytes, 0);
    decoder.flush();
    const KeyText key = decoder.takeKey();
    EXPECT_FALSE(decoder.hasKey()) << bytes;
    if (key.size() == 2 && key[0] == '\0') return pageScanBase + static_cast<int>(codeOf(key[1]));
    return key.size() == 1 ? static_cast<int>(codeOf(key[0])) : -1;
}

// xterm's modifier parameter: Shift 2, Alt 3, Ctrl 5.
const int modifiers[] = {1, 2, 5, 3};

struct Forms {
    std::string plain, modified;  // the modified form with %d for the modifier
};

std::string withModifier(const Forms& forms, int modifier) {
    if (modifier == 1) return forms.plain;
    std::string bytes = forms.modified;
    bytes.replace(bytes.find("%d"), 2, std::to_string(modifier));
    return bytes;
}

TEST(PageKeys, NamedKeysGiveTheDecodersCodesWithEachModifier) {
    // clang-format off
    const std::map<std::string, Forms> xterm = {
        {"Home", {"\x1b[H", "\x1b[1;%dH"}},     {"End", {"\x1b[F", "\x1b[1;%dF"}},
        {"ArrowUp", {"\x1b[A", "\x1b[1;%dA"}},  {"ArrowDown", {"\x1b[B", "\x1b[1;%dB"}},
        {"ArrowLeft", {"\x1b[D", "\x1b[1;%dD"}}, {"ArrowRight", {"\x1b[C", "\x1b[1;%dC"}},
        {"PageUp", {"\x1b[5~", "\x1b[5;%d~"}},  {"PageDown", {"\x1b[6~", "\x1b[6;%d~"}},
        {"Insert", {"\x1b[2~", "\x1b[2;%d~"}},  {"Delete", {"\x1b[3~", "\x1b[3;%d~"}},
        {"Clear", {"\x1b[E", "\x1b[1;%dE"}},
        {"F1", {"\x1bOP", "\x1b[1;%dP"}},       {"F2", {"\x1bOQ", "\x1b[1;%dQ"}},
        {"F3", {"\x1bOR", "\x1b[1;%dR"}},       {"F4", {"\x1bOS", "\x1b[1;%dS"}},
        {"F5", {"\x1b[15~", "\x1b[15;%d~"}},    {"F6", {"\x1b[17~", "\x1b[17;%d~"}},
        {"F7", {"\x1b[18~", "\x1b[18;%d~"}},    {"F8", {"\x1b[19~", "\x1b[19;%d~"}},
        {"F9", {"\x1b[20~", "\x1b[20;%d~"}},    {"F10", {"\x1b[21~", "\x1b[21;%d~"}},
        {"F11", {"\x1b[23~", "\x1b[23;%d~"}},   {"F12", {"\x1b[24~", "\x1b[24;%d~"}},
    };
    // clang-format on
    ASSERT_EQ(namedPageKeys().size(), xterm.size());
    for (const PageKey& key : namedPageKeys()) {
        const Forms& forms = xterm.at(key.name);
        const int numbers[] = {key.plain, key.shift, key.ctrl, key.alt};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(numbers[i], decoded(withModifier(forms, modifiers[i]))) << key.name << " column " << i;
    }
}

TEST(PageKeys, CharacterKeysGiveTheDecodersCodes) {
    // Plain, Shift, Ctrl, Alt, in the forms the kitty protocol reports them.
    const std::map<std::string, int> codes = {
        {"Enter", 13}, {"Backspace", 127}, {"Escape", 27}, {"Tab", 9}, {" ", 32}};
    for (const PageKey& key : characterPageKeys()) {
        const std::string code = std::to_string(codes.at(key.name));
        const int numbers[] = {key.plain, key.shift, key.ctrl, key.alt};
        for (int i = 0; i < 4; ++i) {
            // Ctrl and Alt with Space give a blank on the PC and the page;
            // a terminal sends Ctrl+Space as NUL and its decoder follows the byte.
            if (key.name == std::string(" ") && i >= 2) continue;
            const std::string bytes = "\x1b[" + code + ";" + std::to_string(modifiers[i]) + "u";
            EXPECT_EQ(numbers[i], decoded(bytes)) << key.name << " column " << i;
        }
    }
}

TEST(PageKeys, AltAndCtrlWithCharactersGiveTheDecodersCodes) {
    for (char c = '!'; c <= '~'; ++c) EXPECT_EQ(altPageKey(c), decoded(std::string("\x1b") + c)) << c;
    EXPECT_EQ(altPageKey('q'), pageScanBase + 16);  // the first key of the top row
    for (const PageKey& key : ctrlPageKeys()) {
        const std::string bytes = "\x1b[27;5;" + std::to_string(static_cast<int>(key.name[0])) + "~";
        EXPECT_EQ(key.plain, decoded(bytes)) << key.name;
    }
    EXPECT_EQ(pageUnknownKey, decoded("\x1b[1;7A"));  // Ctrl+Alt+Up
}

// The page parses the table with JSON.parse: the signs that JSON escapes
// are escaped as names.
TEST(PageKeys, TheJsonNamesEachKeyAsTheBrowserDoes) {
    const std::string json(pageKeyTableJson());
    const auto has = [&](const std::string& part) { return json.find(part) != std::string::npos; };
    EXPECT_TRUE(json.front() == '{' && json.back() == '}') << json;
    const PageKey& left = namedPageKeys()[4];
    EXPECT_TRUE(has("\"ArrowLeft\":[" + std::to_string(left.plain) + "," + std::to_string(left.shift) + "," +
                    std::to_string(left.ctrl) + "," + std::to_string(left.alt) + "]"))
        << json;
    EXPECT_TRUE(has("\"\\\\\":" + std::to_string(altPageKey('\\')))) << json;
    EXPECT_TRUE(has("\"'\":") && has("\"`\":") && !has("\"A\":")) << json;
    EXPECT_TRUE(has("\"ctrl\":{\"[\":27,")) << json;
    EXPECT_TRUE(has("\"ctrlBreak\":" + std::to_string(pageCtrlBreak) + ",\"unknown\":" +
                    std::to_string(pageUnknownKey) + ",\"noKey\":" + std::to_string(pageNoKey) + "}"))
        << json;
}

}  // namespace
}  // namespace carryon
