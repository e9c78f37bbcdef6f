#include "terminal/described_keys.hpp"

#include <string>

#include "terminal/pc_keys.hpp"

namespace carryon {
namespace {

using namespace keys::scan;

struct Capability {
    std::string_view name;
    unsigned code;
};

constexpr Capability plainKeys[] = {
    {"kich1", insert}, {"kdch1", del},    {"khome", home},    {"kend", end},
    {"kcub1", left},   {"kcuf1", right},  {"kcuu1", up},      {"kcud1", down},
    {"kpp", pageUp},   {"knp", pageDown}, {"kb2", keypad5},   {"kcbt", shiftTab},
};

// The base names of the shifted and modified forms.
struct Base {
    std::string_view name;
    pc::KeyCodes key;
};
constexpr Base modifiedBases[] = {
    {"kIC", pc::insert}, {"kDC", pc::del},   {"kHOM", pc::home}, {"kEND", pc::end},
    {"kLFT", pc::left},  {"kRIT", pc::right}, {"kUP", pc::up},   {"kDN", pc::down},
    {"kPRV", pc::pageUp}, {"kNXT", pc::pageDown},
};

void add(std::vector<DescribedKey>& keys, const CapabilityLookup& lookup, const std::string& name,
         unsigned code) {
    auto bytes = lookup(name);
    if (!bytes || bytes->size() < 2 || codeOf((*bytes)[0]) != keys::escape) return;
    keys.push_back({std::move(*bytes), scanKey(code)});
}

} // namespace

std::vector<DescribedKey> describedKeys(const CapabilityLookup& lookup) {
    std::vector<DescribedKey> keys;
    for (const Capability& capability : plainKeys)
        add(keys, lookup, std::string(capability.name), capability.code);
    for (unsigned n = 1; n <= 12; ++n)
        add(keys, lookup, "kf" + std::to_string(n), pc::function(n).plain);
    for (const Base& base : modifiedBases) {
        const std::string name(base.name);
        add(keys, lookup, name, pc::withModifier(base.key, 2));  // kLFT is Shift+Left
        for (int modifier = 3; modifier <= 7; ++modifier)
            add(keys, lookup, name + std::to_string(modifier), pc::withModifier(base.key, modifier));
    }
    return keys;
}

} // namespace carryon
