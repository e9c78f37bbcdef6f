#include "terminal/reply_reader.hpp"

#include <algorithm>
#include <optional>

#include "terminal/control_parameters.hpp"

namespace carryon {
namespace {

// The modifyOtherKeys level of its answer's parameters, 4 ; n, for the
// levels there are (0 to 3).
std::optional<int> levelAnswer(std::string_view body) {
    const auto semicolon = body.find(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    const auto resource = parameterNumber(body.substr(0, semicolon));
    const auto level = parameterNumber(body.substr(semicolon + 1));
    if (resource != 4 || !level || *level > 3) return std::nullopt;
    return level;
}

// A DECRQSS answer for the cursor style is "1$r" (or "0$r": terminals
// disagree on which means valid), the DECSCUSR parameter, then " q". Only
// a style the game knows, 0 to 6, is taken: it is written back at the end.
std::optional<int> cursorStyleAnswer(std::string_view content) {
    if (content.size() < 3 || (content[0] != '0' && content[0] != '1') || content.substr(1, 2) != "$r")
        return std::nullopt;
    content.remove_prefix(3);
    if (content.size() < 2 || content.substr(content.size() - 2) != " q") return std::nullopt;
    content.remove_suffix(2);
    if (content.empty()) return 0;
    if (content.size() != 1 || content[0] < '0' || content[0] > '9') return std::nullopt;
    const int style = content[0] - '0';
    if (!knownCursorStyle(style)) return std::nullopt;
    return style;
}

}  // namespace

void ReplyReader::expect(Millis sentAt, Millis until) {
    awaiting_ = true;
    sentAt_ = sentAt;
    until_ = until;
    timed_ = false;
}

// Each answer is kept only in its exact form and while it is owed: one that
// comes unasked, or after the device attributes (which the terminal sends
// last), or after its deadline, or a second time, is swallowed and changes
// nothing.
bool ReplyReader::takeSequence(
    std::string_view parameters, unsigned char final, Millis now, ReplyTiming timing) {
    const char marker = parameters.front();
    const std::string_view body = parameters.substr(1);
    if (final == 'c' && (marker == '?' || marker == '>')) {  // device attributes
        if (marker == '?' && plainParameters(body) && owed(now)) {
            replies_.deviceAttributes = true;
            if (replies_.attributes.empty()) replies_.attributes = body;
            took(timing);
            awaiting_ = false;
        }
        return true;
    }
    if (final == 'm' && marker == '>') {  // the modifyOtherKeys level: > 4 ; n
        const bool levelOwed = levelAsked_ && owed(now) && !replies_.modifyOtherKeys;
        if (levelOwed && plainParameters(body)) replies_.modifyOtherKeys = levelAnswer(body);
        if (replies_.modifyOtherKeys && levelOwed) took(timing);
        return true;
    }
    return final == 'u' && marker == '?';  // the kitty protocol's flags
}

void ReplyReader::takeString(
    unsigned char introducer, std::string_view content, std::size_t length, Millis now, ReplyTiming timing) {
    if (introducer != 'P' || !owed(now) || styleAnswered_ || length > content.size()) return;
    if (content.find("$r") == 1) styleAnswered_ = true;
    if (auto style = cursorStyleAnswer(content)) replies_.cursorStyle = style;
    if (styleAnswered_) took(timing);
}

// Only the answers to queries whose time is known show the link.
void ReplyReader::took(ReplyTiming timing) {
    ++taken_;
    if (!until_) return;
    if (!timed_) roundTrip_ = std::max(roundTrip_, timing.start - sentAt_);
    timed_ = true;
    replyGap_ = std::max(replyGap_, timing.gap);
}

ReplyReader::Millis ReplyReader::linkWait() const {
    return std::clamp(std::max(roundTrip_, 4 * replyGap_), localWait, longestWait);
}

}  // namespace carryon
