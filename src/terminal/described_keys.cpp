/*
 * Builds the table that maps a terminal's own key strings to key codes, and cleans such strings
 * beforehand. describedKeys() asks the given lookup for one capability name after another, and
 * add() keeps the answers usable as escape sequences. TerminalDescription::string() passes its
 * values through withoutPadding() and then withSevenBitControls(), so a lookup made from it
 * delivers strings already in the form add() tests for.
 */
#include "terminal/described_keys.hpp"

#include <iterator>
#include <string>

#include "console/pc_keys.hpp"
#include "terminal/utf8_input.hpp"

namespace carryon {
namespace {

using namespace keys::scan;

struct Capability {
    std::string_view name;
    unsigned code;
};

// clang-format off
constexpr Capability plainKeys[] = {
    {"kich1", insert}, {"kdch1", del},    {"khome", home},    {"kend", end},
    {"kcub1", left},   {"kcuf1", right},  {"kcuu1", up},      {"kcud1", down},
    {"kpp", pageUp},   {"knp", pageDown}, {"kb2", keypad5},   {"kcbt", shiftTab},
};
// clang-format on

// The base names of the shifted and modified forms.
struct Base {
    std::string_view name;
    pc::KeyCodes key;
};
// clang-format off
constexpr Base modifiedBases[] = {
    {"kIC", pc::insert}, {"kDC", pc::del},   {"kHOM", pc::home}, {"kEND", pc::end},
    {"kLFT", pc::left},  {"kRIT", pc::right}, {"kUP", pc::up},   {"kDN", pc::down},
    {"kPRV", pc::pageUp}, {"kNXT", pc::pageDown},
};
// clang-format on

void add(
    std::vector<DescribedKey>& keys, const CapabilityLookup& lookup, const std::string& name, unsigned code) {
    auto bytes = lookup(name);
    // A lone ESC or a string that starts with another byte, such as a kdch1 of 0x7f, gives no
    // entry. A key described with the 8-bit 0x9b passes because it was turned into ESC [ before it
    // came here.
    if (!bytes || bytes->size() < 2 || codeOf((*bytes)[0]) != keys::escape) return;
    keys.push_back({std::move(*bytes), scanKey(code)});
}

}  // namespace

std::vector<DescribedKey> describedKeys(const CapabilityLookup& lookup) {
    std::vector<DescribedKey> keys;
    // Room for every key an entry can describe, taken once at start.
    keys.reserve(std::size(plainKeys) + 12 + std::size(modifiedBases) * 6);
    // Duplicates stay: two names with the same bytes give two entries, in the order plain,
    // function, modified.
    for (const Capability& capability : plainKeys)
        add(keys, lookup, std::string(capability.name), capability.code);
    for (unsigned n = 1; n <= 12; ++n) add(keys, lookup, "kf" + std::to_string(n), pc::function(n).plain);
    for (const Base& base : modifiedBases) {
        const std::string name(base.name);
        add(keys, lookup, name, pc::withModifier(base.key, 2));  // kLFT is Shift+Left
        // The suffix is the modifier number itself, so kLFT5 is pc::left with modifier 5; modifier
        // 2 is the name without a suffix.
        for (int modifier = 3; modifier <= 7; ++modifier)
            add(keys, lookup, name + std::to_string(modifier), pc::withModifier(base.key, modifier));
    }
    return keys;
}

namespace {

// The length of the padding that begins `text` ("$<5*/>"), or 0 when none does.
std::size_t paddingLength(std::string_view text) {
    if (!text.starts_with("$<")) return 0;
    std::size_t i = 2;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > from;
    };
    bool number = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        // digits() must stand first, because it also moves i: with the operands swapped, "$<2.5>"
        // would stop at the 5 and not count as padding. "$<.5>" and "$<5.>" pass, "$<.>" does not.
        number = digits() || number;
    }
    if (!number) return 0;
    for (char flag : {'*', '/'})
        if (i < text.size() && text[i] == flag) ++i;
    return i < text.size() && text[i] == '>' ? i + 1 : 0;
}

}  // namespace

std::string withoutPadding(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        if (const std::size_t padding = paddingLength(text)) {
            text.remove_prefix(padding);
        } else {
            out.push_back(text.front());
            text.remove_prefix(1);
        }
    }
    return out;
}

std::string withSevenBitControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // 0x9b becomes ESC and 0x5b, which is '['. This sees the first byte of a character only,
        // so the 0x9b inside the UTF-8 pair 0xc3 0x9b stays.
        if (byte >= 0x80 && byte <= 0x9f) {
            out.push_back('\x1b');
            out.push_back(static_cast<char>(byte - 0x40));
            continue;
        }
        // A whole UTF-8 character keeps its bytes, continuations included.
        std::size_t length = 1;
        const int continuations = utf8Continuations(byte);
        while (continuations > 0 && length <= static_cast<std::size_t>(continuations) &&
               i + length < text.size() && isContinuation(static_cast<unsigned char>(text[i + length])))
            ++length;
        // An incomplete character gives up its first byte alone; the bytes after it are then
        // judged afresh, and one in the control range is converted.
        if (length != static_cast<std::size_t>(continuations) + 1) length = 1;
        out.append(text.substr(i, length));
        i += length - 1;
    }
    return out;
}

}  // namespace carryon
