#pragma once
// The key decoder turns the bytes a terminal sends into KeyTexts. It is a
// pure object: it is fed bytes with the time they came and told when time
// has passed, so every timing case is tested without a clock.
//
// Escape sequences are parsed by their grammar and swallowed whole:
//   CSI = ESC [, then parameter bytes 0x30-0x3F, intermediate bytes
//         0x20-0x2F, and one final byte 0x40-0x7E;
//   SS3 = ESC O, then optionally parameters (konsole's ESC O 2 P), and one
//         final byte;
//   strings = ESC ] (OSC), ESC P (DCS), ESC _ (APC), ESC ^ (PM), ESC X (SOS),
//         then anything, at any length, up to ST: ESC \, or C1 ST (0x9C)
//         where it is that control and not part of a UTF-8 character (see
//         StringTerminator), or BEL for OSC. Only their first bytes are
//         kept, for the answers awaited.
// CAN (0x18) and SUB (0x1A) end a sequence or a string, as in every VT
// terminal, and are swallowed with it.
// Exceptions: the Linux console's F1-F5 are CSI [ A to CSI [ E (the
// second [ would be a final byte), rxvt ends a sequence with $ after
// digits (an intermediate by the grammar), and an X10 mouse report CSI M
// carries three characters after its final byte (mouse_report.hpp). rxvt
// sends Alt with a key that has a sequence as ESC and the sequence. A known
// key gives its scan-code KeyText, an unknown sequence the scan code
// keys::scan::unknown; none of it ever becomes characters. A mouse report, a key let go (the kitty
// protocol's release event), a focus report and a terminal's answer give no key at all.
// A new ESC inside a sequence starts a new one.
// The grammar's states are the transition tables of key_decoder.cpp; the
// table of key_forms.cpp holds every terminal's forms, st's editing strings
// in its normal keypad mode and the keys reported by character (xterm's
// modifyOtherKeys, tmux's extended keys, the kitty protocol).
//
// Time: a terminal writes each key's sequence, and each answer, in one
// write, and tmux and ssh pass it on in one piece, so its bytes come
// together. ESC alone waits escapeWait for what follows: then it is the Esc
// key. Once a sequence, a string or a UTF-8 character is under way, each
// byte must follow the one before within sequenceWait; a longer gap ends
// it, and what came is read as the keys a person typed (see flush()). Both
// waits grow where the answers to the start-up queries show a slow or
// splitting link (linkWait), and an answer still owed waits longer still
// (expectReplies). No byte that arrives after a partial sequence's wait has
// run out is taken into it: feed() resolves the partial sequence first.
//
// The terminal's answers to the queries sent at start (the cursor style,
// DECRQSS; the modifyOtherKeys level; the device attributes, DA1) are
// swallowed whenever they come and never given as keys, but kept in
// replies() only while they are owed (reply_reader.hpp).

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/text.hpp"
#include "terminal/mouse_report.hpp"
#include "terminal/reply_reader.hpp"
#include "terminal/utf8_input.hpp"

namespace carryon {

// A key string from the terminal's own description and the key it names.
struct DescribedKey {
    std::string bytes;
    KeyText key;
};

struct DecoderSettings {
    // The terminal's erase character (VERASE); it, 127 and 8 are Backspace.
    unsigned char erase = 127;
    // The byte the terminal's Backspace key sends (its description's kbs).
    // With the erase character it tells whether 8 can be Backspace (and ESC 8
    // Alt+Backspace) or is only ever Ctrl+H.
    unsigned char backspace = 127;
    // Bytes are UTF-8 and characters enter as their code page 437 codes;
    // otherwise each byte is its own code.
    bool utf8 = true;
    // Keys the terminal's description names, matched before the built-in
    // table. A string is matched when the grammar ends a sequence on its
    // last byte, so a description can rename a key but never make the
    // decoder swallow more or less than the grammar does.
    std::vector<DescribedKey> describedKeys{};
    // The kitty keyboard protocol was asked for: a bare CSI P is F1 then
    // (otherwise it is st's Delete in its normal keypad mode).
    bool kittyKeyboard = false;
    // xterm's modifyOtherKeys was asked for (and its level with CSI ? 4 m). Once
    // the terminal confirms it (TerminalReplies::modifyOtherKeys), Ctrl with
    // a letter arrives as CSI 27;5;code~, so a bare 8 is Ctrl+Backspace
    // where Backspace is not 8.
    bool modifyOtherKeys = false;
    // Queries went out before the first byte, as by default: their answers
    // are owed until the device attributes come (expectReplies gives them
    // a time and a deadline). Where none went out, no answer counts.
    bool queried = true;
    // The keypad's Enter sends LF (alacritty): LF is Enter, not Ctrl+J.
    bool lineFeedIsEnter = false;
    // The keypad was put in its application mode: its codes of the digits
    // and the period (SS3 p to SS3 y, SS3 n) are its keys with Num Lock off
    // then, and its digits otherwise (key_forms.cpp, keypadCodes).
    bool applicationKeypad = false;
    // The cursor keys were put in their application mode (DECCKM, CSI ? 1 h):
    // plain arrows are SS3 A-D then, CSI A-D otherwise.
    bool applicationCursorKeys = false;
    // The terminal calls itself xterm. PuTTY (and pterm) do, and answer the
    // device attributes as a VT102 (CSI ? 6 c): once such an answer has
    // come, an arrow in the other cursor-key mode's form is Ctrl with it,
    // as PuTTY sends it.
    bool xtermNamed = false;
};

class KeyDecoder {
public:
    using Millis = std::int64_t;
    // A lone ESC with nothing after it for this long is the Esc key, on a
    // local terminal.
    static constexpr Millis escapeWait = ReplyReader::localWait;
    // The longest gap between two bytes of one sequence, string or UTF-8
    // character on a local terminal. Its bytes leave the terminal in one
    // write; a pty, tmux and an ssh link (one packet) deliver them at once
    // or microseconds apart, so the wait covers only the scheduling of a
    // loaded machine. It is no longer than escapeWait, which already bounds
    // the first gap (after the ESC): a terminal that split a key for longer
    // would lose it there as well. And it stays well under the 100 ms and
    // more between two keys a person types, so Alt+[ and then x is Alt+[
    // and x. A link that delays or splits what passes (a telnet bridge, a
    // serial line) shows it in the answers to the start-up queries; both
    // waits then grow to linkWait(), at most ReplyReader::longestWait.
    static constexpr Millis sequenceWait = ReplyReader::localWait;
    // Longer sequences are still swallowed whole, but not kept; so are
    // strings, of which no more than this is kept. Room for the longest
    // device attributes answers (a dozen and more attributes).
    static constexpr std::size_t maxSequence = 128;

    explicit KeyDecoder(DecoderSettings settings = {});

    // Decodes bytes that arrived at `now`; a partial sequence whose wait ran
    // out before they came is resolved first.
    void feed(std::string_view bytes, Millis now);
    // Resolves a partial sequence whose wait has run out by `now`.
    void expire(Millis now);
    // Whether a later time can change anything here: a partial sequence is
    // pending, or answers are owed by the latest time the decoder was told
    // (once they are not, they never are again until more queries go out).
    // Where not, expire() need not be told the time.
    bool timed() const { return state_ != State::ground || replies_.owed(now_); }
    // Resolves any partial sequence at once (the input has ended).
    void flush();
    // When the partial sequence's wait runs out, if one is pending.
    std::optional<Millis> deadline() const;

    bool hasKey() const { return !keys_.empty(); }
    // Takes the oldest decoded key; "" when there is none.
    KeyText takeKey();
    // Drops every decoded key and any partial sequence; the replies stay.
    void clear();

    // Queries went out at `sentAt`, the device attributes last; their
    // answers are owed until `until`. Until then, or until they come, a
    // sequence that began as an answer (CSI ?, CSI >, DCS, or its ESC
    // alone) waits for its end up to `until`, not the wait of a key; and a
    // key typed inside one is still a key.
    void expectReplies(Millis sentAt, Millis until);
    // Whether answers to the queries sent are still owed: the device
    // attributes that close them have not come, nor has their deadline by
    // the latest time the decoder was told (feed, expire).
    bool repliesOwed() const { return replies_.owed(now_); }
    const TerminalReplies& replies() const { return replies_.replies(); }
    // How many answers were taken in so far: it changes whenever replies() does.
    std::size_t repliesTaken() const { return replies_.taken(); }
    // The wait between the bytes of one key, as the link has shown itself.
    Millis linkWait() const { return replies_.linkWait(); }

private:
    enum class State {
        ground,
        escape,
        escapeTwice,
        csi,
        reply,
        linuxFunction,
        ss3,
        mouse,
        utf8,
        string,
        stringEscape
    };
    // The grammar: for each state, byte ranges and what each does
    // (key_decoder.cpp).
    struct Grammar;

    void feedByte(unsigned char byte);
    // What the byte does in the state the decoder is in.
    void act(unsigned char byte);
    // ground
    void startEscape(unsigned char byte);
    void highByte(unsigned char byte);
    void typed(unsigned char byte);
    // escape, escapeTwice
    void startSequence(unsigned char byte);
    void startString(unsigned char byte);
    void escapeAgain(unsigned char byte);
    void altByte(unsigned char byte);
    void escapeThenByte(unsigned char byte);
    void altSequence(unsigned char byte);
    void escapeThenEscape(unsigned char byte);
    // csi, reply, ss3, linuxFunction
    void collect(unsigned char byte);
    void privateMarker(unsigned char byte);
    void linuxOrFinal(unsigned char byte);
    void dollar(unsigned char byte);
    void finishSequence(unsigned char final);
    void replyFinal(unsigned char final);
    void linuxKey(unsigned char final);
    // mouse, utf8
    void mouseByte(unsigned char byte);
    void continuation(unsigned char byte);
    void cutShort(unsigned char byte);
    // string, stringEscape
    void escapeInString(unsigned char byte);
    void bell(unsigned char byte);
    void stringByte(unsigned char byte);
    void stringTerminator(unsigned char byte);
    void escapeAfterString(unsigned char byte);
    // any state: CAN or SUB, or a byte that cannot belong to the sequence
    void cancel(unsigned char byte);
    void abandon(unsigned char byte);

    void finishString();
    // The CSI M before an X10 report's three was no report: it is a key
    // (st's Ctrl+Delete), and what came after it is read afresh.
    void notAMouseReport();
    // PuTTY's Ctrl+arrows are the other cursor-key mode's arrows: a
    // terminal named xterm has answered as a VT102 (DecoderSettings).
    bool otherModeArrows() const { return settings_.xtermNamed && replies().attributes == "6"; }
    // The partial sequence may be the start of an answer still owed.
    bool awaitsReply() const;
    ReplyTiming timing() const { return {.start = sequenceStart_, .gap = sequenceGap_}; }
    // The key of the escape sequence just ended: the described key for its
    // bytes if there is one, otherwise `builtIn`.
    KeyText escapeKey(KeyText builtIn) const;
    // Back to reading keys afresh; the sequence so far is forgotten.
    void reset();
    void emit(KeyText key) { keys_.push_back(std::move(key)); }

    DecoderSettings settings_;
    State state_ = State::ground;
    std::string sequence_;  // parameter and intermediate bytes (string contents) so far
    std::string raw_;       // every byte since the ESC that began the sequence
    unsigned char stringIntroducer_ = 0;
    std::size_t stringLength_ = 0;
    StringTerminator terminator_;
    bool overflow_ = false;  // the sequence grew past maxSequence (sequence_ holds that much)
    bool alt_ = false;       // the sequence came after ESC ESC: Alt with its key
    X10Report mouse_;
    Utf8Character character_;
    Millis now_ = 0;            // the latest time the decoder was told
    Millis lastByte_ = 0;       // when the latest byte came
    Millis sequenceStart_ = 0;  // when the partial sequence's ESC came
    Millis sequenceGap_ = 0;    // and the longest gap between its reads
    std::deque<KeyText> keys_;
    ReplyReader replies_;
};

}  // namespace carryon
