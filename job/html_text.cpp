// The visible text of HTML: markup followed from line to line, its text
// decoded and collapsed, or only its state where no text is wanted.
#include "job/html_text.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "job/named_references.h"
#include "platform/utf8.h"

namespace korvalin {

namespace {

bool isBlank(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isAsciiAlpha(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameByte(std::uint8_t c) {
    return isAsciiAlpha(c) || (c >= '0' && c <= '9');
}

std::uint8_t lower(std::uint8_t c) {
    return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 0x20) : c;
}

// The characters of the reference at data (just after "&") in UTF-8, and
// its length (with its ";" where it has one); 0 when it is none, and the
// "&" is then shown as written. Numeric references name their code point
// (U+FFFD for none, a surrogate or 0); named ones come from HTML's table.
std::size_t readReference(const std::uint8_t* data, std::size_t size, std::string& text) {
    const std::size_t limit = std::min<std::size_t>(size, 32);
    if (limit > 0 && data[0] == '#') {
        const bool hex = limit > 1 && (data[1] == 'x' || data[1] == 'X');
        std::size_t i = hex ? 2 : 1;
        std::uint32_t value = 0;
        const std::size_t digits = i;
        for (; i < limit && data[i] != ';'; ++i) {
            const std::uint8_t c = data[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && lower(c) >= 'a' && lower(c) <= 'f')
                digit = lower(c) - 'a' + 10;
            if (digit < 0)
                return 0;
            value = std::min<std::uint32_t>(
                value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
        }
        if (i == digits || i >= limit)
            return 0;
        const bool valid = value != 0 && value < 0x110000 && !(value >= 0xD800 && value <= 0xDFFF);
        text.clear();
        appendUtf8(text, valid ? static_cast<char32_t>(value) : U'\uFFFD');
        return i + 1;
    }
    std::size_t length = 0;
    const NamedReference* named = findNamedReference(data, size, &length);
    if (named == nullptr)
        return 0;
    text = named->text;
    return length;
}

// The offset of the first byte in [from, size) that is `a`, `b` or `c`, or
// `size`: sixteen bytes at a time where the processor allows, since markup
// is followed byte by byte only where it may change its state.
std::size_t findAnyOf(const std::uint8_t* data, std::size_t from, std::size_t size, std::uint8_t a,
                      std::uint8_t b, std::uint8_t c) {
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi8(static_cast<char>(a));
    const __m128i wantB = _mm_set1_epi8(static_cast<char>(b));
    const __m128i wantC = _mm_set1_epi8(static_cast<char>(c));
    for (; size - i >= 16; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i found =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, wantA), _mm_cmpeq_epi8(block, wantB)),
                         _mm_cmpeq_epi8(block, wantC));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found));
        if (mask != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(mask));
        }
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == a || data[i] == b || data[i] == c) {
            return i;
        }
    }
    return size;
}

// Text bytes that stand for themselves in the visible text: all but the
// start of a tag or a reference and the blanks, which collapse.
inline bool isPlainTextByte(std::uint8_t c) {
    return c != '<' && c != '&' && !isBlank(c);
}

// Tags that are part of a run of text; any other tag stands between words.
bool isInlineTag(std::string_view name) {
    // By length first: most tags are told apart without a comparison.
    switch (name.size()) {
        case 1:
            return name == "a" || name == "b" || name == "i" || name == "q" || name == "s" ||
                   name == "u";
        case 2:
            return name == "em" || name == "tt";
        case 3:
            return name == "big" || name == "kbd" || name == "sub" || name == "sup" ||
                   name == "var" || name == "bdi" || name == "bdo" || name == "del" ||
                   name == "dfn" || name == "ins" || name == "wbr";
        case 4:
            return name == "abbr" || name == "cite" || name == "code" || name == "font" ||
                   name == "mark" || name == "span" || name == "data" || name == "nobr" ||
                   name == "samp" || name == "time";
        case 5:
            return name == "small" || name == "label";
        case 6:
            return name == "strong" || name == "strike";
        case 7:
            return name == "acronym";
        default:
            return false;
    }
}

// Tags that begin or end a block, a line or a control: the text on either
// side of them belongs to different words. (Names are kept to their first
// eight letters.)
bool partsWords(std::string_view name) {
    const auto any = [name](std::initializer_list<std::string_view> names) {
        for (const std::string_view known : names) {
            if (name == known)
                return true;
        }
        return false;
    };
    // By length first, as for inline tags.
    switch (name.size()) {
        case 1:
            return name == "p";
        case 2:
            return any({"br", "dd", "dl", "dt", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "li",
                        "ol", "td", "th", "tr", "ul"});
        case 3:
            return any({"dir", "div", "nav", "pre"});
        case 4:
            return any({"body", "form", "head", "html", "main", "menu"});
        case 5:
            return any({"aside", "table", "tbody", "tfoot", "thead", "title"});
        case 6:
            return any({"center", "dialog", "figure", "footer", "header", "hgroup", "legend",
                        "option", "select"});
        case 7:
            return any({"address", "article", "caption", "details", "section", "summary"});
        case 8:
            return any({"blockquo", "fieldset", "figcapti", "textarea"});
        default:
            return false;
    }
}

using Mode = HtmlState::Mode;

// The steps taken at each byte of markup, inlined where they are called:
// they run once for every "<", ">" and quote of a page.
#if defined(__GNUC__)
#define KORVALIN_MARKUP_STEP inline __attribute__((always_inline))
#else
#define KORVALIN_MARKUP_STEP inline
#endif

// Whether the "<" at data[i] opens a tag or a comment; one at the end of
// the bytes stands for itself.
KORVALIN_MARKUP_STEP bool opensMarkup(const std::uint8_t* data, std::size_t i, std::size_t size) {
    const std::uint8_t next = i + 1 < size ? data[i + 1] : 0;
    return data[i] == '<' && (isAsciiAlpha(next) || next == '/' || next == '!' || next == '?');
}

// Enters the tag or comment that the "<" at data[i] opens; returns the
// offset after its opening.
KORVALIN_MARKUP_STEP std::size_t enterMarkup(HtmlState& state, const std::uint8_t* data,
                                             std::size_t i, std::size_t size) {
    const std::uint8_t next = data[i + 1];
    if (next == '!' && i + 3 < size && data[i + 2] == '-' && data[i + 3] == '-') {
        state.mode = Mode::Comment;
        state.dashes = 2;  // a ">" right after the opening ends the comment
        return i + 4;
    }
    state.mode = Mode::Tag;
    state.closing = next == '/';
    state.tagNameLength = 0;
    state.tagNameDone = next == '!' || next == '?';
    state.quote = 0;
    return i + (next == '/' ? 2 : 1);
}

// Reads on in a tag's name from data[i]; returns where the attributes
// begin: past the byte that ends the name (it starts no quote) unless that
// is the tag's ">", or `size` when the name goes on.
std::size_t readTagName(HtmlState& state, const std::uint8_t* data, std::size_t i,
                        std::size_t size) {
    // Gathered in locals: a store into the state could alias the bytes read.
    char name[sizeof state.tagName];
    std::size_t length = state.tagNameLength;
    std::memcpy(name, state.tagName, length);
    for (; i < size && isNameByte(data[i]); ++i) {
        if (length < sizeof name)
            name[length++] = static_cast<char>(lower(data[i]));
    }
    std::memcpy(state.tagName, name, length);
    state.tagNameLength = static_cast<std::uint8_t>(length);
    if (i == size)
        return size;
    state.tagNameDone = true;
    return data[i] != '>' ? i + 1 : i;
}

// Ends the tag at its ">": script and style content follows, or text;
// true for text.
KORVALIN_MARKUP_STEP bool closeTag(HtmlState& state) {
    state.mode = Mode::Text;
    const std::size_t length = state.tagNameLength;
    if (!state.closing && (length == 5 || length == 6) &&
        (state.name() == "script" || state.name() == "style")) {
        state.mode = Mode::Raw;
        state.rawEnd = "</" + std::string(state.name());
        state.rawMatched = 0;
        return false;
    }
    return true;
}

// In script or style content, matches the end tag's opening byte by byte
// from data[i] (a "<", or the bytes after a partial match); returns where
// the content goes on without a partial match, or past the opening, the
// mode then being the end tag's.
std::size_t followRawEnd(HtmlState& state, const std::uint8_t* data, std::size_t i,
                         std::size_t size) {
    while (i < size) {
        const std::uint8_t c = lower(data[i++]);
        if (c == static_cast<std::uint8_t>(state.rawEnd[state.rawMatched])) {
            if (++state.rawMatched == state.rawEnd.size()) {
                state.mode = Mode::Tag;
                state.closing = true;
                state.tagNameDone = true;
                state.quote = 0;
                return i;
            }
        } else {
            state.rawMatched = c == '<' ? 1 : 0;
            if (state.rawMatched == 0)
                return i;
        }
    }
    return i;
}

// The "-" bytes that stand right before `at` in a comment read on from
// `from`, with those carried from the bytes before when the run reaches it.
int dashesBefore(const HtmlState& state, const std::uint8_t* data, std::size_t from,
                 std::size_t at) {
    std::size_t dashStart = at;
    while (dashStart > from && data[dashStart - 1] == '-')
        --dashStart;
    return static_cast<int>(at - dashStart) + (dashStart == from ? state.dashes : 0);
}

// The bytes that can change the state of markup: "<", ">" and the quotes.
// They are found 64 bytes at a time, as the bits of a mask, so that the
// text and attributes between them are passed over without a look at each
// byte: bit k of the mask is set where data[block + k] is one of them.
std::uint64_t markupMask(const std::uint8_t* data, std::size_t size, std::size_t block) {
    const std::size_t count = std::min<std::size_t>(64, size - block);
    const std::uint8_t* bytes = data + block;
    std::uint8_t copy[64];
    if (count < 64) {
        std::memset(copy, 0, sizeof copy);
        std::memcpy(copy, bytes, count);
        bytes = copy;
    }
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i dq = _mm_set1_epi8('"');
    const __m128i sq = _mm_set1_epi8('\'');
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
        const __m128i found =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, dq), _mm_cmpeq_epi8(v, sq)));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(found)))
                << (16 * k);
    }
#else
    for (int k = 0; k < 64; ++k) {
        const std::uint8_t c = bytes[k];
        if (c == '<' || c == '>' || c == '"' || c == '\'')
            mask |= std::uint64_t{1} << k;
    }
#endif
    return mask;
}

// Whether the quote at data[at], the first byte of a tag that can change
// its state after the name begun at `name`, is the byte that ends the name
// (and so starts no quote).
bool endsTagName(const std::uint8_t* data, std::size_t name, std::size_t at) {
    for (std::size_t k = at; k > name; --k) {
        if (!isNameByte(data[k - 1]))
            return false;
    }
    return true;
}

// Whether the tag whose name begins at data[name] and ends before `end`
// may be a script or a style, whose content is not markup: the only names
// read in passing.
bool mayOpenRawText(const std::uint8_t* data, std::size_t name, std::size_t end) {
    if (name + 1 >= end || lower(data[name]) != 's') {
        return false;
    }
    const std::uint8_t second = lower(data[name + 1]);
    return second == 'c' || second == 't';
}

// followHtml without visible text: the state only, looking only at the
// bytes that can change it. A tag's name is read only where it matters:
// for a script or a style (whose names begin with "sc" and "st"), and for
// a tag still open at the end.
void passHtml(HtmlState& state, const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    // What the bytes before left half done.
    if (state.mode == Mode::Tag && !state.tagNameDone) {
        i = readTagName(state, data, 0, size);
    } else if (state.mode == Mode::Raw && state.rawMatched > 0) {
        i = followRawEnd(state, data, 0, size);
    }
    constexpr std::size_t kNone = ~std::size_t{0};
    std::size_t name = kNone;     // where the name of the open tag begins, when not read yet
    bool nameOpen = false;        // nothing but the name may have come since
    std::size_t commentFrom = i;  // where a comment's "-" bytes are counted from
    for (std::size_t block = i & ~std::size_t{63}; block < size; block += 64) {
        for (std::uint64_t mask = markupMask(data, size, block); mask != 0; mask &= mask - 1) {
            const std::size_t at = block + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (at < i) {
                continue;  // read already by the step before
            }
            const std::uint8_t c = data[at];
            i = at + 1;
            switch (state.mode) {
                case Mode::Text:
                    if (opensMarkup(data, at, size)) {
                        i = enterMarkup(state, data, at, size);
                        commentFrom = i;
                        name = state.mode == Mode::Tag && !state.tagNameDone ? i : kNone;
                        nameOpen = true;
                    }
                    break;
                case Mode::Tag:
                    if (state.quote != 0) {
                        if (c == static_cast<std::uint8_t>(state.quote))
                            state.quote = 0;
                    } else if (c == '>') {
                        if (name != kNone) {
                            if (!state.closing && mayOpenRawText(data, name, at))
                                readTagName(state, data, name, size);
                            name = kNone;
                        }
                        closeTag(state);
                    } else if (c != '<' &&
                               !(name != kNone && nameOpen && endsTagName(data, name, at))) {
                        state.quote = static_cast<char>(c);
                    }
                    nameOpen = false;
                    break;
                case Mode::Comment:
                    // Ends at the first ">" after two "-" at least.
                    if (c == '>') {
                        if (dashesBefore(state, data, commentFrom, at) >= 2)
                            state.mode = Mode::Text;
                        state.dashes = 0;
                        commentFrom = i;
                    }
                    break;
                case Mode::Raw:
                    if (c == '<')
                        i = followRawEnd(state, data, at, size);
                    name = kNone;
                    break;
            }
        }
        // A script's end tag may have been read on past the block.
        if (i > block + 64) {
            block = (i & ~std::size_t{63}) - 64;
        }
    }
    if (state.mode == Mode::Comment) {
        state.dashes = dashesBefore(state, data, commentFrom, size);
    } else if (state.mode == Mode::Tag && name != kNone) {
        readTagName(state, data, name, size);
    }
}

#if defined(__SSE2__)
// Per byte of the sixteen at data: bit k set where data[k] ends a run of
// plain text (a "<", a "&" or a blank other than a space), and in
// `spaces` where it is a space.
inline unsigned runBreaks(const std::uint8_t* data, unsigned* spaces) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    // The blanks but the space are \t \n \f \r: 9 to 13 without 11.
    const __m128i low = _mm_sub_epi8(v, _mm_set1_epi8(9));
    const __m128i control =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(low, _mm_set1_epi8(4)), low),
                      _mm_xor_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(11)), _mm_set1_epi8(-1)));
    const __m128i markup =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
    *spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, markup)));
}
#endif

// The end of the run of plain text that begins with the plain byte at
// data[i]: its words and the single spaces between them. The run ends at
// the first byte that is not plain, unless that is a space with a plain
// byte after it.
std::size_t plainRunEnd(const std::uint8_t* data, std::size_t i, std::size_t size) {
    std::size_t end = i + 1;
#if defined(__SSE2__)
    // Sixteen bytes at a time while the byte after them is there to tell
    // whether a space at their end goes on.
    while (size - end > 16) {
        unsigned spaces = 0;
        const unsigned breaks = runBreaks(data + end, &spaces);
        const unsigned notPlain = breaks | spaces;
        const unsigned nextNotPlain =
            (notPlain >> 1) | (isPlainTextByte(data[end + 16]) ? 0u : 0x8000u);
        const unsigned ends = breaks | (spaces & nextNotPlain);
        if (ends != 0) {
            return end + static_cast<std::size_t>(__builtin_ctz(ends));
        }
        end += 16;
    }
#endif
    for (;;) {
        while (end < size && isPlainTextByte(data[end]))
            ++end;
        if (end + 1 < size && data[end] == ' ' && isPlainTextByte(data[end + 1])) {
            end += 2;
            continue;
        }
        return end;
    }
}

// In a comment from data[i]: on to the first ">" after two "-" at least,
// which ends it; returns the offset after that ">", or `size`.
std::size_t followComment(HtmlState& state, const std::uint8_t* data, std::size_t i,
                          std::size_t size) {
    const std::size_t gt = findAnyOf(data, i, size, '>', '>', '>');
    const int dashes = dashesBefore(state, data, i, gt);
    if (gt == size) {
        state.dashes = dashes;
        return size;
    }
    if (dashes >= 2)
        state.mode = Mode::Text;
    state.dashes = 0;
    return gt + 1;
}

// In script or style content from data[i]: straight to the next "<", or
// on in the end tag's opening from there.
std::size_t followRaw(HtmlState& state, const std::uint8_t* data, std::size_t i, std::size_t size) {
    if (state.rawMatched == 0 && data[i] != '<')
        return findAnyOf(data, i, size, '<', '<', '<');
    return followRawEnd(state, data, i, size);
}

// followHtml with visible text: the markup followed from its state, its
// text appended to `visible`, with the offsets and the stops where they
// are asked for. Each step reads on from an offset in the bytes and
// returns where the next one begins.
class VisibleText {
public:
    VisibleText(HtmlState& state, const std::uint8_t* data, std::size_t size, std::string& visible,
                std::vector<std::int32_t>* offsets, std::vector<TextStop>* stops)
        : state_(state),
          data_(data),
          size_(size),
          visible_(visible),
          offsets_(offsets),
          stops_(stops) {}

    void follow() {
        if (offsets_ != nullptr) {
            offsets_->assign(size_, -1);
        }
        std::size_t i = 0;
        while (i < size_) {
            switch (state_.mode) {
                case Mode::Text:
                    i = followText(i);
                    break;
                case Mode::Tag:
                    i = followTag(i);
                    break;
                case Mode::Comment:
                    i = followComment(state_, data_, i, size_);
                    break;
                case Mode::Raw:
                    i = followRaw(state_, data_, i, size_);
                    break;
            }
        }
    }

private:
    // In text: a run of plain text, the opening of markup, a reference, a
    // blank or a byte that stands for itself.
    std::size_t followText(std::size_t i) {
        const std::uint8_t c = data_[i];
        if (isPlainTextByte(c)) {
            return appendRun(i, plainRunEnd(data_, i, size_));
        }
        if (opensMarkup(data_, i, size_)) {
            return enterMarkup(state_, data_, i, size_);
        }
        if (c == '&') {
            std::string bytes;
            const std::size_t length = readReference(data_ + i + 1, size_ - i - 1, bytes);
            if (length > 0) {
                give(i, length + 1, bytes.data(), bytes.size(), false);
                return i + length + 1;
            }
        }
        if (isBlank(c)) {
            blank(i);
        } else {
            const char byte = static_cast<char>(c);
            give(i, 1, &byte, 1, true);
        }
        return i + 1;
    }

    // Appends the plain text [i, end): each byte its own character.
    std::size_t appendRun(std::size_t i, std::size_t end) {
        auto offset = static_cast<std::int32_t>(visible_.size());
        visible_.append(reinterpret_cast<const char*>(data_ + i), end - i);
        if (offsets_ != nullptr) {
            for (; i < end; ++i) {
                (*offsets_)[i] = offset++;
            }
        }
        return end;
    }

    // In a tag: its name, then its attributes, straight to its end or a
    // quote.
    std::size_t followTag(std::size_t i) {
        if (state_.quote != 0) {
            return passQuoted(i);
        }
        if (!state_.tagNameDone) {
            i = readTagName(state_, data_, i, size_);
        }
        i = findAnyOf(data_, i, size_, '>', '"', '\'');
        if (i == size_) {
            return size_;
        }
        if (data_[i] != '>') {
            state_.quote = static_cast<char>(data_[i]);
            return i + 1;
        }
        endTag(i);
        return i + 1;
    }

    // In a quoted attribute value: on past its closing quote.
    std::size_t passQuoted(std::size_t i) {
        const auto quote = static_cast<std::uint8_t>(state_.quote);
        i = findAnyOf(data_, i, size_, quote, quote, quote);
        if (i == size_) {
            return size_;
        }
        state_.quote = 0;
        return i + 1;
    }

    // The tag's ">" at data[at]: a tag that is not inline stands between
    // the text on either side, as a blank (where text follows and the
    // visible text has none) and a stop.
    void endTag(std::size_t at) {
        const bool text = closeTag(state_);
        if (isInlineTag(state_.name())) {
            return;
        }
        const bool blankNow = text && !visible_.empty() && visible_.back() != ' ';
        if (blankNow) {
            give(at, 1, " ", 1, false);
        }
        const std::size_t end = visible_.size();
        stopAt(blankNow ? end - 1 : end, end, partsWords(state_.name()));
    }

    // A blank: one plain space stays one in a browser's text; anything
    // more (a line end, a tab, several blanks) may not, as in <pre>.
    void blank(std::size_t at) {
        if (!visible_.empty() && visible_.back() != ' ') {
            give(at, 1, " ", 1, true);
            if (data_[at] != ' ') {
                stopAt(visible_.size() - 1, visible_.size(), true);
            }
        } else if (visible_.empty()) {
            mapTo(at, 1, -1);
        } else {
            mapTo(at, 1, static_cast<std::int32_t>(visible_.size()) - 1);
            stopAt(visible_.size() - 1, visible_.size(), true);
        }
    }

    // Appends one visible character made of the input bytes [at, at+count).
    void give(std::size_t at, std::size_t count, const char* bytes, std::size_t length,
              bool hittable) {
        const auto offset = static_cast<std::int32_t>(visible_.size());
        visible_.append(bytes, length);
        mapTo(at, count, hittable ? offset : -1);
    }

    void mapTo(std::size_t at, std::size_t count, std::int32_t offset) {
        if (offsets_ != nullptr) {
            std::fill_n(offsets_->begin() + static_cast<std::ptrdiff_t>(at), count, offset);
        }
    }

    void stopAt(std::size_t begin, std::size_t end, bool parts) {
        if (stops_ == nullptr) {
            return;
        }
        if (!stops_->empty() && stops_->back().begin == begin && stops_->back().end == end) {
            stops_->back().partsWords = stops_->back().partsWords || parts;
        } else {
            stops_->push_back(TextStop{begin, end, parts});
        }
    }

    HtmlState& state_;
    const std::uint8_t* const data_;
    const std::size_t size_;
    std::string& visible_;
    std::vector<std::int32_t>* const offsets_;
    std::vector<TextStop>* const stops_;
};

}  // namespace

void followHtml(HtmlState& state, const std::uint8_t* data, std::size_t size, std::string* visible,
                std::vector<std::int32_t>* offsets, std::vector<TextStop>* stops) {
    if (visible == nullptr) {
        passHtml(state, data, size);
        return;
    }
    VisibleText(state, data, size, *visible, offsets, stops).follow();
}

}  // namespace korvalin
