// File names, titles and expressions that hold markup, quotes, URL
// delimiters and non-ASCII bytes: the page must hold exactly the elements it
// is meant to, and every link must lead back to its file.
#include <cctype>
#include <cstring>

#include "job/result_page.h"
#include "tests/support/page_test_support.h"

namespace korvalin {
namespace {

// One piece of a page read the way a browser's tokenizer reads it: a start
// or end tag with its attributes, or a run of text between tags.
struct Token {
    std::string tag;  // upper-case name, "/NAME" for an end tag; empty for text
    // Attributes are kept in order, with names as written (not upper-cased like tag names) and
    // values with entity references decoded.
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;  // character references resolved
};

// Only these four references are decoded, each tried at every position. The scan resumes after a
// replacement, so "&amp;lt;" decodes to "&lt;" and not to "<".
std::string decodeEntities(const std::string& text) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&amp;", '&'}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            if (text.compare(i, std::strlen(entity), entity) == 0) {
                out += c;
                i += std::strlen(entity);
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += text[i++];
        }
    }
    return out;
}

std::vector<Token> tokenize(const std::string& page) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    auto skipSpace = [&] {
        while (i < page.size() && std::isspace(static_cast<unsigned char>(page[i]))) {
            ++i;
        }
    };
    while (i < page.size()) {
        // A '<' opens a tag only before a letter, '/' or '!'. Otherwise it is text, so "a < b"
        // stays one text token that the test then rejects.
        const bool tagOpens = page[i] == '<' && i + 1 < page.size() &&
                              (std::isalpha(static_cast<unsigned char>(page[i + 1])) ||
                               page[i + 1] == '/' || page[i + 1] == '!');
        if (!tagOpens) {
            // The search starts after i, so a '<' that opens no tag stays inside the text run.
            std::size_t end = page.find('<', i + 1);
            if (end == std::string::npos) {
                end = page.size();
            }
            Token text;
            text.text = page.substr(i, end - i);
            tokens.push_back(text);
            i = end;
            continue;
        }
        Token tag;
        ++i;
        if (page[i] == '/') {
            tag.tag = "/";
            ++i;
        }
        while (i < page.size() && isNameChar(page[i])) {
            tag.tag += static_cast<char>(std::toupper(static_cast<unsigned char>(page[i++])));
        }
        // Attributes are read until '>'. A bare name gets an empty value.
        for (skipSpace(); i < page.size() && page[i] != '>'; skipSpace()) {
            std::string name;
            while (i < page.size() && !std::isspace(static_cast<unsigned char>(page[i])) &&
                   page[i] != '=' && page[i] != '>') {
                name += page[i++];
            }
            std::string value;
            if (i < page.size() && page[i] == '=') {
                ++i;
                // A quoted value runs to the matching quote and may hold spaces and '>'. An
                // unquoted value stops at white space or '>'.
                if (page[i] == '"' || page[i] == '\'') {
                    const char quote = page[i++];
                    const std::size_t end = page.find(quote, i);
                    value = page.substr(i, end - i);
                    // An unterminated quote consumes the rest of the page.
                    i = end == std::string::npos ? page.size() : end + 1;
                } else {
                    while (i < page.size() && !std::isspace(static_cast<unsigned char>(page[i])) &&
                           page[i] != '>') {
                        value += page[i++];
                    }
                }
            }
            tag.attributes.emplace_back(name, decodeEntities(value));
        }
        ++i;  // '>'
        tokens.push_back(tag);
    }
    return tokens;
}

// "%41" becomes 'A'. A '%' not followed by two hex digits is copied as it is.
std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Bytes allowed unencoded in a link target ("|" after a Windows drive letter).
// What may stand unencoded in a link: on POSIX the unreserved bytes and "/";
// on Windows the path's own printable text as well, but never a byte that
// would end the attribute or change the link.
bool urlSafe(char c) {
#ifdef _WIN32
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && std::strchr("\"<>&#?", c) == nullptr;
#else
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~/:%|", c) != nullptr;
#endif
}

// The path a file URL's path leads back to: on Windows "/D|/dir/name" is
// "D:\dir\name".
std::string pathOfUrl(std::string urlPath) {
#ifdef _WIN32
    if (urlPath.size() >= 3 && urlPath[0] == '/' && urlPath[2] == '|') {
        urlPath = urlPath.substr(1, 1) + ":" + urlPath.substr(3);
    }
    for (char& c : urlPath) {
        if (c == '/') {
            c = '\\';
        }
    }
#endif
    return urlPath;
}

// "100%.htm" and "100%25.htm" together check that a link decodes back to its exact name and that
// nothing is decoded twice. '#' must not start a fragment, and "&amp;" in a name must stay literal
// text.
const std::vector<std::string> kHostileNames = {
#ifndef _WIN32  // "<", ">", quotes and "?" cannot be in a Windows name
    "<img src=x onerror=alert(1)>.htm",
    "say \"hi\".htm",
    "why?.htm",
#endif
    "it's.htm",
    "a#b.htm",
    "100%.htm",
    "100%25.htm",
    "two words.htm",
    "&amp; and &.htm",
    "na\xc3\xafve caf\xc3\xa9.txt",
    "\xe6\x97\xa5\xe6\x9c\xac \xce\xa9.htm",
};

TEST(HostileNames, PageHoldsOnlyItsOwnElementsAndLinksLeadBack) {
    TempVariables variables;
    ScratchFolder root;
    makeFolder(root / "tmp");
    makeFolder(root / "data");
    TempVariables::only(root / "tmp");
    // Each file's title is a script element, so a title that is not escaped would add tags.
    const std::string title = "<script>alert(1)</script>";
    TextList files;
    for (const std::string& name : kHostileNames) {
        writeFile(root / "data/" + name, "<title>" + title + "</title>\n");
        files.emplace(root / "data/" + name);
    }
    const std::string expression = "</I></H4><script>alert(\"x\")</script> & \"";

    for (bool addTitles : {false, true}) {
        SCOPED_TRACE(addTitles ? "table" : "list");
        RecordingLauncher launcher;
        RecordingWarnings warnings;
        test::MemoryNameDigits digits('0');
        writeResultPage(files, expression, addTitles, digits, warnings, launcher,
                        systemEnvironment());
        // The page is written to a file and opened once through the launcher, which records its
        // path.
        ASSERT_EQ(launcher.opened.size(), 1u);
        const std::vector<Token> tokens = tokenize(readFile(launcher.opened[0]).value_or(""));

        // The head is fixed. The list form adds DL with a BR, I, A row per file; the table form
        // adds a header row of two TH and a two-cell row per file.
        std::vector<std::string> expectedTags = {"HTML", "META",  "BODY",   "TITLE", "/TITLE",
                                                 "P",    "SMALL", "/SMALL", "/P",    "H4",
                                                 "BR",   "I",     "/I",     "/H4",   "FONT"};
        std::vector<std::string> row =
            addTitles ? std::vector<std::string>{"TR", "TD",  "I",  "A",   "/A",
                                                 "/I", "/TD", "TD", "/TD", "/TR"}
                      : std::vector<std::string>{"BR", "I", "A", "/A", "/I"};
        if (addTitles) {
            for (const char* tag : {"TABLE", "TR", "TH", "/TH", "TH", "/TH", "/TR"}) {
                expectedTags.push_back(tag);
            }
        } else {
            expectedTags.push_back("DL");
        }
        for (std::size_t i = 0; i < kHostileNames.size(); ++i) {
            expectedTags.insert(expectedTags.end(), row.begin(), row.end());
        }
        for (const char* tag : {addTitles ? "/TABLE" : "/DL", "/FONT", "/BODY", "/HTML"}) {
            expectedTags.push_back(tag);
        }

        std::vector<std::string> tags;
        std::vector<std::string> hrefs;
        std::vector<std::string> linkTexts;
        std::vector<std::string> cells;
        std::string expressionShown;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const Token& t = tokens[i];
            if (t.tag.empty()) {
                // Text holding '<' or '>' means markup was written raw. Raw markup that does open
                // a tag would instead change the tag sequence.
                EXPECT_EQ(t.text.find_first_of("<>"), std::string::npos) << t.text;
                continue;
            }
            tags.push_back(t.tag);
            const bool followedByText = i + 1 < tokens.size() && tokens[i + 1].tag.empty();
            if (t.tag == "A") {
                // Each link must carry exactly one attribute, HREF. The decoded text after it is
                // the path the link shows.
                ASSERT_EQ(t.attributes.size(), 1u);
                EXPECT_EQ(t.attributes[0].first, "HREF");
                hrefs.push_back(t.attributes[0].second);
                linkTexts.push_back(followedByText ? decodeEntities(tokens[i + 1].text) : "");
            } else if (t.tag == "TD" && followedByText && tokens[i + 1].text != "") {
                cells.push_back(decodeEntities(tokens[i + 1].text));
            } else if (t.tag == "I" && expressionShown.empty() && followedByText) {
                expressionShown = decodeEntities(tokens[i + 1].text);
            } else {
                // Any other tag with attributes fails. A leaked attribute such as onerror from a
                // hostile name would show up here.
                EXPECT_TRUE(t.attributes.empty() || t.tag == "META" || t.tag == "TABLE" ||
                            t.tag == "FONT")
                    << t.tag;
            }
        }
        EXPECT_EQ(tags, expectedTags);
        EXPECT_EQ(expressionShown, "\"" + expression + "\"");
        ASSERT_EQ(hrefs.size(), kHostileNames.size());
        for (std::size_t i = 0; i < hrefs.size(); ++i) {
            const std::string path = root / "data/" + kHostileNames[i];
            SCOPED_TRACE(path);
            EXPECT_EQ(hrefs[i].rfind("file:///", 0), 0u);
            for (char c : hrefs[i]) {
                EXPECT_TRUE(urlSafe(c)) << "unencoded byte " << int(static_cast<unsigned char>(c));
            }
            EXPECT_EQ(pathOfUrl(percentDecode(hrefs[i].substr(7))), path);
            EXPECT_EQ(linkTexts[i], path);
        }
        if (addTitles) {
            // Titles of markup files keep the title; the .txt file shows its
            // first line, which is the whole markup line.
            std::vector<std::string> expectedCells;
            for (const std::string& name : kHostileNames) {
                // Only names ending in ".txt" count as text files here; all the others are markup
                // files.
                const bool text = name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0;
                expectedCells.push_back(text ? "<title>" + title + "</title>" : title);
            }
            EXPECT_EQ(cells, expectedCells);
        }
    }
}

}  // namespace
}  // namespace korvalin
