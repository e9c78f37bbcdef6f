#include "terminal/key_decoder.hpp"

#include <span>

#include "console/keys.hpp"
#include "console/pc_keys.hpp"
#include "terminal/control_parameters.hpp"
#include "terminal/key_forms.hpp"

namespace carryon {

// ----- The grammar -------------------------------------------------------------
//
// One table per state: each row a range of bytes and what such a byte does
// there; the first row that holds the byte acts, and each table's last row
// holds every byte.
struct KeyDecoder::Grammar {
    using Action = void (KeyDecoder::*)(unsigned char);
    struct Transition {
        unsigned char first, last;
        Action act;
    };
    using D = KeyDecoder;
    static constexpr unsigned char esc = 0x1B, can = 0x18, sub = 0x1A, bel = 0x07;

    static constexpr Transition ground[] = {
        {esc, esc, &D::startEscape},
        {0x80, 0xFF, &D::highByte},  // a UTF-8 character's lead, or a byte of its own
        {0x00, 0xFF, &D::typed},
    };
    // clang-format off
    static constexpr Transition escape[] = {
        {'[', '[', &D::startSequence},
        {'O', 'O', &D::startSequence},
        {']', ']', &D::startString}, {'P', 'P', &D::startString}, {'_', '_', &D::startString},
        {'^', '^', &D::startString}, {'X', 'X', &D::startString},
        {esc, esc, &D::escapeAgain},  // Esc twice, or rxvt's Alt with an arrow: ESC ESC [ D
        {0x00, 0x7F, &D::altByte},
        {0x80, 0xFF, &D::escapeThenByte},  // a non-ASCII byte: Esc, then that key
    };
    // clang-format on
    // A sequence right after ESC ESC is Alt with its key; anything else
    // makes the first ESC the Esc key and is read after the second.
    static constexpr Transition escapeTwice[] = {
        {'[', '[', &D::altSequence},
        {'O', 'O', &D::altSequence},
        {0x00, 0xFF, &D::escapeThenEscape},
    };
    // CAN and SUB end a sequence or string unfinished: nothing of it is a
    // key, and neither are they. A byte that cannot belong to a sequence
    // ends it unfinished too, and is read afresh (a new ESC, Ctrl+C, ...).
    static constexpr Transition csi[] = {
        {can, can, &D::cancel},
        {sub, sub, &D::cancel},
        {'[', '[', &D::linuxOrFinal},  // the Linux console's CSI [ A
        {'$', '$', &D::dollar},        // rxvt's Shift form: digits then $
        {'>', '?', &D::privateMarker},
        {0x20, 0x3F, &D::collect},
        {0x40, 0x7E, &D::finishSequence},
        {0x00, 0xFF, &D::abandon},
    };
    // An answer owed (CSI ? ... c, CSI > ... m) takes only its parameters
    // and its final byte; anything else that comes inside it was typed.
    static constexpr Transition reply[] = {
        {can, can, &D::cancel},
        {sub, sub, &D::cancel},
        {esc, esc, &D::abandon},
        {0x30, 0x3F, &D::collect},
        {0x40, 0x7E, &D::replyFinal},
        {0x80, 0xFF, &D::abandon},
        {0x00, 0xFF, &D::typed},
    };
    static constexpr Transition ss3[] = {
        {can, can, &D::cancel},
        {sub, sub, &D::cancel},
        {0x20, 0x3F, &D::collect},
        {0x40, 0x7E, &D::finishSequence},
        {0x00, 0xFF, &D::abandon},
    };
    static constexpr Transition linuxFunction[] = {
        {can, can, &D::cancel},
        {sub, sub, &D::cancel},
        {0x40, 0x7E, &D::linuxKey},
        {0x00, 0xFF, &D::abandon},
    };
    static constexpr Transition mouse[] = {{0x00, 0xFF, &D::mouseByte}};
    static constexpr Transition utf8[] = {
        {0x80, 0xBF, &D::continuation},
        {0x00, 0xFF, &D::cutShort},
    };
    // Control bytes are part of a string (DCS strings carry them), and so
    // is BEL but in OSC; the wait ends a string whose bytes stop.
    static constexpr Transition string[] = {
        {esc, esc, &D::escapeInString},
        {can, can, &D::cancel},
        {sub, sub, &D::cancel},
        {bel, bel, &D::bell},
        {0x00, 0xFF, &D::stringByte},
    };
    // ESC inside a string: with \ it ends the string; CAN or SUB end it
    // unfinished; any other byte leaves the string unfinished (dropped) and
    // the ESC begins the next key.
    static constexpr Transition stringEscape[] = {
        {'\\', '\\', &D::stringTerminator},
        {can, can, &D::cancel},
        {sub, sub, &D::cancel},
        {0x00, 0xFF, &D::escapeAfterString},
    };

    static std::span<const Transition> of(State state) {
        switch (state) {
        case State::ground: return ground;
        case State::escape: return escape;
        case State::escapeTwice: return escapeTwice;
        case State::csi: return csi;
        case State::reply: return reply;
        case State::linuxFunction: return linuxFunction;
        case State::ss3: return ss3;
        case State::mouse: return mouse;
        case State::utf8: return utf8;
        case State::string: return string;
        case State::stringEscape: return stringEscape;
        }
        return ground;
    }
};

KeyDecoder::KeyDecoder(DecoderSettings settings)
    : settings_(std::move(settings)), replies_(settings_.queried, settings_.modifyOtherKeys) {}

void KeyDecoder::feed(std::string_view bytes, Millis now) {
    expire(now);
    if (state_ != State::ground) sequenceGap_ = std::max(sequenceGap_, now - lastByte_);
    for (const char c : bytes) feedByte(codeOf(c));
    lastByte_ = now;
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const {
    if (state_ == State::ground) return std::nullopt;
    const Millis due = lastByte_ + linkWait();
    if (awaitsReply()) return std::max(due, *replies_.deadline());
    return due;
}

void KeyDecoder::expire(Millis now) {
    now_ = std::max(now_, now);
    if (auto due = deadline(); due && now >= *due) flush();
}

void KeyDecoder::expectReplies(Millis sentAt, Millis until) { replies_.expect(sentAt, until); }

// Where queries went out with a deadline: ESC alone, CSI alone, an answer's
// CSI ? or CSI > and a DCS string may be an answer's start.
bool KeyDecoder::awaitsReply() const {
    if (!replies_.deadline() || !replies_.owed(now_)) return false;
    switch (state_) {
    case State::escape:
    case State::reply: return true;
    case State::csi: return sequence_.empty();
    case State::string:
    case State::stringEscape: return stringIntroducer_ == 'P';
    default: return false;
    }
}

// A cut-short sequence gives nothing, but ESC alone is the Esc key, and
// ESC [ or ESC O alone is Alt with [ or O (after an Esc when ESC came twice);
// so is a string introducer alone (Alt+P, Alt+X, Alt+], ...).
//
// The bytes held here are ambiguous only in time: a terminal writes a whole
// sequence at once, so once the wait has run out (or the input has ended)
// no more of it is coming, and what is held must be what a person typed.
// A person can type ESC (Esc), ESC ESC (Esc twice), ESC [ or ESC O and the
// string introducers (Alt with [, O, P, X, ], which terminals send as those
// bytes), and those become their keys. Nothing longer can be typed by hand:
// a sequence or string cut short after its first byte, or a Linux console
// function key, is dropped whole, so that none of its bytes reaches the
// answer line as typed characters.
void KeyDecoder::flush() {
    if (state_ == State::mouse) {
        if (!mouse_.wholeAtEnd()) notAMouseReport();
        reset();
        return;
    }
    const bool bare = sequence_.empty();
    const bool introducer = state_ == State::csi || state_ == State::ss3;
    if (state_ == State::escape || state_ == State::escapeTwice || (introducer && bare && alt_))
        typed(keys::escape);
    if (state_ == State::escapeTwice) typed(keys::escape);
    if (introducer && bare) emit(scanKey(pc::altScanCode(state_ == State::csi ? '[' : 'O')));
    if (state_ == State::string && stringLength_ == 0) emit(scanKey(pc::altScanCode(stringIntroducer_)));
    reset();
}

void KeyDecoder::reset() {
    state_ = State::ground;
    sequence_.clear();
    raw_.clear();
    overflow_ = false;
    alt_ = false;
    stringLength_ = 0;
    terminator_.reset();
}

KeyText KeyDecoder::takeKey() {
    if (keys_.empty()) return {};
    KeyText key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

void KeyDecoder::clear() {
    keys_.clear();
    reset();
}

void KeyDecoder::feedByte(unsigned char byte) {
    const bool kept = state_ != State::ground && state_ != State::utf8 && state_ != State::mouse;
    if (kept && raw_.size() <= maxSequence) raw_.push_back(static_cast<char>(byte));
    act(byte);
}

void KeyDecoder::act(unsigned char byte) {
    for (const Grammar::Transition& row : Grammar::of(state_)) {
        if (byte >= row.first && byte <= row.last) {
            (this->*row.act)(byte);
            return;
        }
    }
}

// ----- ground --------------------------------------------------------------------

void KeyDecoder::startEscape(unsigned char byte) {
    state_ = State::escape;
    raw_.assign(1, static_cast<char>(byte));
    sequenceStart_ = now_;
    sequenceGap_ = 0;
}

// A byte that leads no character, or a stray continuation byte, is no key
// at all.
void KeyDecoder::highByte(unsigned char byte) {
    if (!settings_.utf8)
        typed(byte);
    else if (character_.start(byte))
        state_ = State::utf8;
}

void KeyDecoder::typed(unsigned char byte) { emit(byteKey(byte, settings_, replies().modifyOtherKeys)); }

// ----- escape, escapeTwice ---------------------------------------------------------

void KeyDecoder::startSequence(unsigned char byte) { state_ = byte == '[' ? State::csi : State::ss3; }

void KeyDecoder::startString(unsigned char byte) {
    state_ = State::string;
    stringIntroducer_ = byte;
}

void KeyDecoder::escapeAgain(unsigned char) { state_ = State::escapeTwice; }

void KeyDecoder::altByte(unsigned char byte) {
    emit(escapeKey(scanKey(altScanCodeOf(byte, settings_).value_or(keys::scan::unknown))));
    reset();
}

void KeyDecoder::escapeThenByte(unsigned char byte) {
    typed(keys::escape);
    reset();
    act(byte);
}

void KeyDecoder::altSequence(unsigned char byte) {
    startSequence(byte);
    alt_ = true;
}

void KeyDecoder::escapeThenEscape(unsigned char byte) {
    typed(keys::escape);
    raw_.erase(0, 1);
    state_ = State::escape;
    act(byte);
}

// ----- csi, ss3, linuxFunction -------------------------------------------------------

void KeyDecoder::collect(unsigned char byte) {
    if (sequence_.size() < maxSequence)
        sequence_.push_back(static_cast<char>(byte));
    else
        overflow_ = true;
}

void KeyDecoder::privateMarker(unsigned char byte) {
    const bool first = sequence_.empty();
    collect(byte);
    if (first && replies_.deadline() && replies_.owed(now_)) state_ = State::reply;
}

void KeyDecoder::linuxOrFinal(unsigned char byte) {
    if (sequence_.empty())
        state_ = State::linuxFunction;
    else
        finishSequence(byte);
}

void KeyDecoder::dollar(unsigned char byte) {
    if (plainParameters(sequence_))
        finishSequence(byte);
    else
        collect(byte);
}

void KeyDecoder::finishSequence(unsigned char final) {
    const bool ss3 = state_ == State::ss3;
    if (final == 'M' && state_ == State::csi && sequence_.empty()) {
        state_ = State::mouse;
        mouse_.start();
        return;
    }
    const bool reply =
        !ss3 && !overflow_ && !sequence_.empty() && replies_.takeSequence(sequence_, final, now_, timing());
    // An answer or a report right after an ESC of its own: that was Esc.
    const bool report = isMouseReport(sequence_, final) || isFocusReport(sequence_, final);
    if (reply || (!ss3 && !overflow_ && report)) {
        if (alt_) typed(keys::escape);
        reset();
        return;
    }
    std::optional<KeyText> key = scanKey(keys::scan::unknown);
    if (!overflow_) key = sequenceKey({sequence_, final, ss3, alt_}, settings_, otherModeArrows());
    if (key) emit(escapeKey(std::move(*key)));
    reset();
}

void KeyDecoder::replyFinal(unsigned char final) {
    if (final == 'c' || (final == 'm' && sequence_.front() == '>'))
        finishSequence(final);
    else
        typed(final);
}

void KeyDecoder::linuxKey(unsigned char final) {
    emit(escapeKey(linuxFunctionKey(final, alt_)));
    reset();
}

void KeyDecoder::cancel(unsigned char) { reset(); }

void KeyDecoder::abandon(unsigned char byte) {
    reset();
    act(byte);
}

KeyText KeyDecoder::escapeKey(KeyText builtIn) const {
    return describedKey(settings_, raw_, std::move(builtIn));
}

// ----- mouse reports ---------------------------------------------------------------

// A mouse report gives no key: the PC's text screen has no mouse.
void KeyDecoder::mouseByte(unsigned char byte) {
    switch (mouse_.add(byte, settings_.utf8)) {
    case X10Report::Step::more: return;
    case X10Report::Step::whole: reset(); return;
    case X10Report::Step::wholeBefore: reset(); break;
    case X10Report::Step::none: notAMouseReport(); break;
    }
    act(byte);
}

void KeyDecoder::notAMouseReport() {
    const std::string held = mouse_.held();
    if (auto key = sequenceKey({"", 'M', false, alt_}, settings_, false)) emit(escapeKey(*key));
    reset();
    for (const char c : held) act(codeOf(c));
}

// ----- UTF-8 ---------------------------------------------------------------------

void KeyDecoder::continuation(unsigned char byte) {
    if (!character_.add(byte)) return;
    state_ = State::ground;
    if (auto key = characterKey(character_.value())) emit(*key);
}

// Cut short: the byte is read afresh.
void KeyDecoder::cutShort(unsigned char byte) {
    state_ = State::ground;
    act(byte);
}

// ----- strings -------------------------------------------------------------------

void KeyDecoder::escapeInString(unsigned char) { state_ = State::stringEscape; }

void KeyDecoder::bell(unsigned char byte) {
    if (stringIntroducer_ == ']')
        finishString();
    else
        stringByte(byte);
}

void KeyDecoder::stringByte(unsigned char byte) {
    if (byte < 0x20 && stringIntroducer_ == 'P' && awaitsReply()) {
        typed(byte);  // a key typed inside an answer
        return;
    }
    if (terminator_.ends(byte, settings_.utf8)) {
        finishString();
        return;
    }
    ++stringLength_;
    if (sequence_.size() < maxSequence) sequence_.push_back(static_cast<char>(byte));
}

void KeyDecoder::stringTerminator(unsigned char) { finishString(); }

void KeyDecoder::escapeAfterString(unsigned char byte) {
    reset();
    state_ = State::escape;
    raw_.assign(1, static_cast<char>(keys::escape));
    raw_.push_back(static_cast<char>(byte));
    act(byte);
}

void KeyDecoder::finishString() {
    replies_.takeString(stringIntroducer_, sequence_, stringLength_, now_, timing());
    reset();
}

}  // namespace carryon
