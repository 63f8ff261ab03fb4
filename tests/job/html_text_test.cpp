// The visible text of HTML lines: a line followed in one call gives the
// text, offsets and stops it gives followed a few bytes at a time, wherever
// a run of text ends in it (runs are searched for their end many bytes at
// a time).
#include "job/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

struct Followed {
    std::string visible;
    std::vector<std::int32_t> offsets;  // every call's, one after the other
    std::vector<TextStop> stops;
};

// Follows the pieces one call each, from the start of a page.
Followed follow(const std::vector<std::string>& pieces) {
    Followed out;
    HtmlState state;
    std::vector<std::int32_t> offsets;
    for (const std::string& piece : pieces) {
        followHtml(state, reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size(),
                   &out.visible, &offsets, &out.stops);
        out.offsets.insert(out.offsets.end(), offsets.begin(), offsets.end());
    }
    return out;
}

// The pieces joined: the whole line in one call.
Followed followWhole(const std::vector<std::string>& pieces) {
    std::string line;
    for (const std::string& piece : pieces) {
        line += piece;
    }
    return follow({line});
}

std::string stopsOf(const Followed& followed) {
    std::string out;
    for (const TextStop& stop : followed.stops) {
        out += "[" + std::to_string(stop.begin) + "," + std::to_string(stop.end) +
               (stop.partsWords ? ",parts]" : "]");
    }
    return out;
}

void expectSame(const Followed& whole, const Followed& pieces, const std::string& what) {
    EXPECT_EQ(whole.visible, pieces.visible) << what;
    EXPECT_EQ(whole.offsets, pieces.offsets) << what;
    EXPECT_EQ(stopsOf(whole), stopsOf(pieces)) << what;
}

// Bytes that end a run of text, or a space that does not, at every place
// of a long run: the text shows them as a browser does.
TEST(HtmlText, ARunOfTextEndsAtEachBreakWhereverItFalls) {
    const struct {
        const char* markup;
        const char* shown;
        std::size_t stops;
    } cases[] = {
        {" ", " ", 0},
        {"  ", " ", 1},
        {"\t", " ", 1},
        {"\n", " ", 1},
        {"\r", " ", 1},
        {"\f", " ", 1},
        {" \n", " ", 1},
        {"\v", "\v", 0},
        {"<br>", " ", 1},
        {" <br>", " ", 1},
        {"<b>", "", 0},
        {" <b>", " ", 0},
        {"&amp;", "&", 0},
        {" &amp;", " &", 0},
        {"< ", "< ", 0},
        {"& ", "& ", 0},
        {"\xC3\xA9", "\xC3\xA9", 0},
    };
    for (const auto& c : cases) {
        for (std::size_t before = 1; before <= 48; ++before) {
            // The break after `before` letters, each letter a call of its
            // own in the model, the break one call.
            std::vector<std::string> pieces(before, "w");
            pieces.emplace_back(c.markup);
            pieces.insert(pieces.end(), 40, "w");
            const std::string what =
                "\"" + std::string(c.markup) + "\" after " + std::to_string(before);
            const Followed whole = followWhole(pieces);
            EXPECT_EQ(whole.visible, std::string(before, 'w') + c.shown + std::string(40, 'w'))
                << what;
            EXPECT_EQ(whole.stops.size(), c.stops) << what;
            expectSame(whole, follow(pieces), what);
        }
    }
}

// Lines of long runs, blanks and markup drawn at random.
TEST(HtmlText, LongRunsGiveWhatTheirPiecesGive) {
    const unsigned seed = testSeed();
    SeededPick pick(seed);
    const char* const tokens[] = {
        "w", "w",  "w",  "w",    "w",   "w",     "w",  "w",  "w",  "w",        " ",
        " ", "\t", "\n", "<br>", "<i>", "&amp;", "& ", "< ", "\v", "\xC3\xA9", "<p class=\"a b\">"};
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> pieces;
        for (std::size_t count = pick(200); count > 0; --count) {
            pieces.emplace_back(tokens[pick(std::size(tokens))]);
        }
        const Followed whole = followWhole(pieces);
        std::string line;
        for (const std::string& piece : pieces) {
            line += piece;
        }
        expectSame(whole, follow(pieces), "seed " + std::to_string(seed) + ": " + line);
        if (HasFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace korvalin
