// HTML text: what a page's lines show of themselves in a browser. Markup
// is followed from line to line in an HtmlState: tags, comments, script
// and style content are left out, character references decoded and blanks
// collapsed; the places where a browser's find cannot match across are
// told as TextStops. Plain data and a pure function; nothing here fails or
// throws but bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin {

// The visible text of one HTML line: tags, comments, script and style
// content left out, character references decoded, blanks collapsed. The
// state carries what a line leaves open (a tag, a comment, a script) into
// the next one.
struct HtmlState {
    enum class Mode { Text, Tag, Comment, Raw } mode = Mode::Text;
    // The tag's name, lower-cased, as far as it matters: its first eight
    // letters (no name that matters here is longer than six).
    char tagName[8] = {};
    std::uint8_t tagNameLength = 0;
    bool tagNameDone = false;
    bool closing = false;
    char quote = 0;
    // In a comment: "-" bytes just seen; the opening's two count until
    // something follows them, so that "<!-->" and "<!--->" end there.
    int dashes = 0;
    std::string rawEnd;  // in script or style: the end tag's opening
    std::size_t rawMatched = 0;

    std::string_view name() const { return std::string_view(tagName, tagNameLength); }
};
// A place in the visible text that a browser's find does not match across:
// a tag that breaks the run of text (a block, a line break, an element not
// known to flow with the text), or blanks that a browser may not show as
// one space (a line end, a tab, several blanks). [begin, end) is the blank
// that stands for it, or empty where the text had one already.
struct TextStop {
    std::size_t begin;
    std::size_t end;
    bool partsWords;  // known to end the word before it and begin the next
};

// Follows `size` bytes of markup from `state`. With `visible`, appends the
// visible text; with `offsets` too, per input byte the offset in `visible`
// of the character it gave, or -1 when it gave none that a hit could be
// shown in; with `stops`, appends the stops in the text appended.
void followHtml(HtmlState& state, const std::uint8_t* data, std::size_t size,
                std::string* visible = nullptr, std::vector<std::int32_t>* offsets = nullptr,
                std::vector<TextStop>* stops = nullptr);

}  // namespace korvalin
