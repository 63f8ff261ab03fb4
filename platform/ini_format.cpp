/*
 * Reads and writes settings in an INI form of sections, names and values, to and from a flat map
 * keyed "section/name", where names under [General] carry no section. readIni skips a UTF-8 byte
 * order mark, takes logical lines from nextLine, and turns each header or name=value line into a
 * key through unescapedName and a value through unescapedValue. A line it cannot use clears
 * `complete`, and reading goes on. writeIni works the other way: values with no "/" go first under
 * [General], then one header per section prefix, with escapes chosen so that readIni reads the
 * same map back. While escapes are handled, names and values pass through UTF-16 units.
 */
#include "platform/ini_format.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/utf8.h"

namespace korvalin {
namespace {

constexpr std::size_t kNone = std::string::npos;

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// Skipped before a line: blanks and line ends.
bool isLeadingSpace(char c) {
    // Used only to find where a line starts. Vertical tab and form feed are not skipped here,
    // though isSpace trims them.
    return c == ' ' || c == '\t' || isLineEnd(c);
}

// Trimmed around names and section headers.
bool isSpace(char c) {
    // Covers the blank and tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isHexDigit(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hexValue(char32_t c) {
    // Expects a digit already checked by isHexDigit (or an octal digit); "| 0x20" folds 'A'-'F'
    // onto 'a'-'f', so 'C' and 'c' both give 12.
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

std::string trimmed(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isSpace(text[first])) {
        ++first;
    }
    while (last > first && isSpace(text[last - 1])) {
        --last;
    }
    return std::string(text.substr(first, last - first));
}

// `lower` must already be lower-case: only A-Z of `text` are folded.
bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c =
            text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] | 0x20) : text[i];
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

// The character that starts at text[i] into `code`, and its length; a byte
// that starts no UTF-8 sequence is one U+FFFD.
std::size_t nextCharacter(const std::string& text, std::size_t i, char32_t& code) {
    const std::size_t length = decodeUtf8(text, i, code);
    // A length of 0 means no sequence starts at `i`. One byte is passed over as U+FFFD so the
    // caller always moves forward.
    if (length == 0) {
        code = 0xFFFD;
        return 1;
    }
    return length;
}

// Names and values are handled as UTF-16 units while they are unescaped,
// since the escapes stand for units (a character above U+FFFF may come as
// two escaped halves).
void appendUnits(std::u16string& out, std::string_view bytes) {
    const std::string text(bytes);
    for (std::size_t i = 0; i < text.size();) {
        char32_t code;
        const std::size_t length = nextCharacter(text, i, code);
        // Split into a surrogate pair, e.g. U+1F600: 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600
        // & 0x3FF = 0x200 gives 0xDE00.
        if (code >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
}

std::u16string unitsOf(std::string_view bytes) {
    std::u16string units;
    appendUnits(units, bytes);
    return units;
}

// UTF-8 of `units`; a half of a pair standing alone becomes U+FFFD.
std::string utf8Of(const std::u16string& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        const bool high = code >= 0xD800 && code <= 0xDBFF;
        // A high half followed by a low half makes one character; any other half is replaced
        // below.
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        appendUtf8(out, code);
    }
    return out;
}

struct Line {
    std::size_t start = 0;
    std::size_t size = 0;
    // Offset within the whole text, not within the line.
    std::size_t equals = kNone;  // the first "=" outside quotes
};

// The next line of `text` from `pos`, past blank lines and comment lines
// (";" first). A line ends at a line end or ";" outside double quotes; a
// "\" before a line end continues the line. False at the end of the text.
bool nextLine(const std::string& text, std::size_t& pos, Line& line) {
    const std::size_t size = text.size();
    std::size_t start = pos;
    while (start < size && isLeadingSpace(text[start])) {
        ++start;
    }
    std::size_t equals = kNone;
    bool quoted = false;
    std::size_t i = start;
    while (i < size) {
        const char c = text[i++];
        if (c == '=') {
            if (!quoted && equals == kNone) {
                equals = i - 1;
            }
        } else if (isLineEnd(c)) {
            // Inside double quotes a line end belongs to the value, and the line goes on.
            if (!quoted) {
                --i;
                break;
            }
        } else if (c == '\\') {
            // The byte after a backslash is taken whatever it is, so an escaped quote, "=" or ";"
            // never toggles quoting, splits the name or ends the line.
            if (i < size) {
                const char escaped = text[i++];
                if (i < size && isLineEnd(escaped) && isLineEnd(text[i]) && text[i] != escaped) {
                    ++i;  // "\r\n" and "\n\r" are one line end
                }
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';') {
            // ";" as the first character makes a comment line: it and the blanks after it are
            // skipped, and the scan starts the line again. A ";" that ends a line is left at
            // `pos`, so the next call meets it first and drops the rest as a comment.
            if (i == start + 1) {
                while (i < size && !isLineEnd(text[i])) {
                    ++i;
                }
                while (i < size && isLeadingSpace(text[i])) {
                    ++i;
                }
                start = i;
            } else if (!quoted) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line.start = start;
    line.size = i - start;
    line.equals = equals;
    // False also when only blanks and comment lines were left.
    return line.size > 0;
}

// A section or value name: "%XX" and "%UXXXX" stand for a UTF-16 unit, "\"
// for "/"; a "%" that starts no escape stays.
std::string unescapedName(std::string_view bytes) {
    const std::u16string units = unitsOf(bytes);
    std::u16string out;
    for (std::size_t i = 0; i < units.size();) {
        const char16_t c = units[i];
        if (c == '\\') {
            out += u'/';
            ++i;
            continue;
        }
        std::size_t first = i + 1;
        std::size_t digits = 2;
        // "%U" takes four hex digits, a plain "%" two.
        if (c == '%' && first < units.size() && units[first] == 'U') {
            ++first;
            digits = 4;
        }
        // Too few units left, as in a trailing "%4", or a non-hex digit, keeps the "%" as it is
        // and goes on with the next unit.
        bool escape = c == '%' && first + digits <= units.size();
        unsigned value = 0;
        for (std::size_t k = first; escape && k < first + digits; ++k) {
            escape = isHexDigit(units[k]);
            value = value * 16 + (escape ? hexValue(units[k]) : 0);
        }
        if (!escape) {
            out += c;
            ++i;
            continue;
        }
        // "%41" gives 'A'; "%U20AC" gives U+20AC.
        out += static_cast<char16_t>(value);
        i = first + digits;
    }
    return utf8Of(out);
}

// 0 means the character has no short escape; no listed case maps to 0.
char16_t simpleEscape(char c) {
    switch (c) {
        case 'a':
            return u'\a';
        case 'b':
            return u'\b';
        case 'f':
            return u'\f';
        case 'n':
            return u'\n';
        case 'r':
            return u'\r';
        case 't':
            return u'\t';
        case 'v':
            return u'\v';
        case '"':
        case '?':
        case '\'':
        case '\\':
            return static_cast<char16_t>(c);
        default:
            return 0;
    }
}

// Blanks below `keep` came from escapes (such as "\t") and are kept.
void chopBlanks(std::u16string& text, std::size_t keep) {
    while (text.size() > keep && (text.back() == u' ' || text.back() == u'\t')) {
        text.pop_back();
    }
}

// The items of a written value: one for a plain value, several for a list
// ("a, b"). Blanks around unquoted items go; double quotes group; C escapes
// ("\n", "\x41", "\101") stand for UTF-16 units; "\" and a line end are
// dropped; "\" before any other character drops both.
std::vector<std::u16string> unescapedItems(std::string_view text) {
    std::vector<std::u16string> items;
    std::u16string item;
    bool inQuotes = false;
    bool itemQuoted = false;
    bool chopAtEnd = true;
    // For "a\t  ", the escape sets keep to 2 after "a\t", and the trailing plain blanks are
    // chopped back to "a\t".
    std::size_t keep = 0;  // blanks before this length came from escapes
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        keep = item.size();
    };
    skipBlanks();
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            // A backslash at the very end drops itself, and the blanks before it stay.
            if (++i == text.size()) {
                chopAtEnd = false;
                break;
            }
            const char escaped = text[i++];
            if (const char16_t unit = simpleEscape(escaped)) {
                item += unit;
            } else if ((escaped == 'x' && i < text.size() && isHexDigit(text[i])) ||
                       (escaped >= '0' && escaped <= '7')) {
                const bool hex = escaped == 'x';
                std::uint16_t value = hex ? 0 : static_cast<std::uint16_t>(escaped - '0');
                while (i < text.size() &&
                       (hex ? isHexDigit(text[i]) : text[i] >= '0' && text[i] <= '7')) {
                    value = static_cast<std::uint16_t>(value * (hex ? 16 : 8) + hexValue(text[i]));
                    ++i;
                }
                item += static_cast<char16_t>(value);
            } else if (isLineEnd(escaped) && i < text.size() && isLineEnd(text[i]) &&
                       text[i] != escaped) {
                ++i;
            }
            keep = item.size();
        } else if (c == '"') {
            ++i;
            itemQuoted = true;
            inQuotes = !inQuotes;
            // Blanks after a closing quote are skipped, and a quoted item is never chopped, so `"
            // a "` keeps its blanks.
            if (!inQuotes) {
                skipBlanks();
            }
        } else if (c == ',' && !inQuotes) {
            // An unquoted item loses the blanks before the comma.
            if (!itemQuoted) {
                chopBlanks(item, keep);
            }
            items.push_back(std::move(item));
            item.clear();
            itemQuoted = false;
            ++i;
            skipBlanks();
        } else {
            // Copies plain text up to the next backslash, quote or comma; such a comma is split on
            // only outside quotes.
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '\\' && text[end] != '"' && text[end] != ',') {
                ++end;
            }
            appendUnits(item, text.substr(i, end - i));
            i = end;
        }
    }
    // Not chopped when the value ended in a lone backslash.
    if (chopAtEnd && !itemQuoted) {
        chopBlanks(item, keep);
    }
    items.push_back(std::move(item));
    return items;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A plain value's text: "@@" stands for a leading "@"; "@Invalid()" is no
// value; "@ByteArray(...)" and "@String(...)" hold their text.
std::string valueText(const std::u16string& item) {
    std::string text = utf8Of(item);
    // "@Invalid()" reads as the empty string. The wrappers need the closing ")" as the last
    // character, and their inner text is taken as it is.
    if (text == "@Invalid()") {
        return std::string();
    }
    if (text.size() > 1 && text.back() == ')') {
        for (std::string_view wrapper : {"@ByteArray(", "@String("}) {
            if (startsWith(text, wrapper)) {
                return text.substr(wrapper.size(), text.size() - wrapper.size() - 1);
            }
        }
    }
    if (startsWith(text, "@@")) {
        text.erase(0, 1);
    }
    return text;
}

std::string unescapedValue(std::string_view text) {
    const std::vector<std::u16string> items = unescapedItems(text);
    // One item is a plain value. Several items are rejoined with ","; e.g. `a, "b,c"` gives
    // "a,b,c".
    if (items.size() == 1) {
        return valueText(items.front());
    }
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string part = utf8Of(items[i]);
        joined += i == 0 ? "" : ",";
        // List items get no "@Invalid()" or wrapper handling; only "@@" is cut back to "@".
        joined += startsWith(part, "@@") ? part.substr(1) : part;
    }
    return joined;
}

const char kHexUpper[] = "0123456789ABCDEF";

void appendEscapedName(std::string& out, std::string_view name) {
    for (const char16_t c : unitsOf(name)) {
        // Only these ASCII characters pass through; each other UTF-16 unit is escaped, so a
        // character above U+FFFF becomes two "%U" escapes.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (c == '/') {
            out += '\\';
        } else if (plain) {
            out += static_cast<char>(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += kHexUpper[c >> 4];
            out += kHexUpper[c & 0xF];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += kHexUpper[(c >> shift) & 0xF];
            }
        }
    }
}

void appendHexEscape(std::string& out, char32_t c) {
    static const char lower[] = "0123456789abcdef";
    out += "\\x";
    // One hex digit below 0x10, else two.
    if (c >= 0x10) {
        out += lower[c >> 4];
    }
    out += lower[c & 0xF];
}

void appendEscapedValue(std::string& out, const std::string& value) {
    const std::size_t start = out.size();
    // A leading "@" is doubled so that valueText does not read the value as a wrapper or as
    // "@Invalid()".
    const std::string text = value.empty() || value[0] != '@' ? value : "@" + value;
    bool quote = false;
    // A hex digit right after "\0" or "\xNN" would be read as part of it.
    bool escapeHexDigit = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        i += nextCharacter(text, i, c);
        if (c == ';' || c == ',' || c == '=') {
            quote = true;
        }
        // "continue" leaves escapeHexDigit set, so after the control byte 0x01 the text "ab" is
        // written "\x1\x61\x62" rather than "\x1ab".
        if (escapeHexDigit && isHexDigit(c)) {
            appendHexEscape(out, c);
            continue;
        }
        escapeHexDigit = false;
        const char* named = nullptr;
        switch (c) {
            case '\a':
                named = "\\a";
                break;
            case '\b':
                named = "\\b";
                break;
            case '\f':
                named = "\\f";
                break;
            case '\n':
                named = "\\n";
                break;
            case '\r':
                named = "\\r";
                break;
            case '\t':
                named = "\\t";
                break;
            case '\v':
                named = "\\v";
                break;
            case '"':
                named = "\\\"";
                break;
            case '\\':
                named = "\\\\";
                break;
            default:
                break;
        }
        if (named != nullptr) {
            out += named;
        } else if (c == 0) {
            out += "\\0";
            escapeHexDigit = true;
        } else if (c <= 0x1F) {
            appendHexEscape(out, c);
            escapeHexDigit = true;
        } else {
            appendUtf8(out, c);
        }
    }
    // Quotes keep ";" from ending the line and "," from splitting a list, and they keep the blanks
    // at either end, which unescapedItems would trim.
    if (quote || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, 1, '"');
        out += '"';
    }
}

void appendSectionHeader(std::string& out, std::string_view section) {
    out += out.empty() ? "[" : "\n[";
    if (section.empty()) {
        out += "General";
    } else {
        std::string escaped;
        appendEscapedName(escaped, section);
        // A section named "general" in any case is written "[%general]", which readIni reads back
        // as "general/" rather than as [General].
        if (equalsIgnoringCase(escaped, "general")) {
            out += '%';
        }
        out += escaped;
    }
    out += "]\n";
}

void appendValue(std::string& out, std::string_view name, const std::string& value) {
    appendEscapedName(out, name);
    out += '=';
    appendEscapedValue(out, value);
    out += '\n';
}

}  // namespace

IniReading readIni(const std::string& bytes) {
    IniReading reading;
    // A UTF-8 byte order mark at the start is skipped.
    std::size_t pos = startsWith(bytes, "\xEF\xBB\xBF") ? 3 : 0;
    std::string section;  // "" in [General], else "<name>/"
    Line line;
    while (nextLine(bytes, pos, line)) {
        const std::string_view text = std::string_view(bytes).substr(line.start, line.size);
        // Safe to index, since nextLine gives only non-empty lines.
        if (text[0] == '[') {
            std::size_t close = text.find(']');
            // A header without "]" is still used, as far as the line goes, but the reading is
            // marked incomplete.
            if (close == kNone) {
                reading.complete = false;
                close = text.size();
            }
            // Text after "]" is ignored.
            const std::string name = trimmed(text.substr(1, close - 1));
            if (equalsIgnoringCase(name, "general")) {
                section.clear();
            } else if (equalsIgnoringCase(name, "%general")) {
                section = name.substr(1) + '/';
            } else {
                section = unescapedName(name) + '/';
            }
            continue;
        }
        // Taken relative to the line, since nextLine gives the offset in the whole text.
        const std::size_t equals = line.equals == kNone ? kNone : line.equals - line.start;
        const std::string name = equals == kNone ? std::string() : trimmed(text.substr(0, equals));
        // A line with no "=" or with an empty name is dropped, and the reading is marked
        // incomplete.
        if (name.empty()) {
            reading.complete = false;
            continue;
        }
        // Assigning through [] means a later line with the same key replaces the earlier value.
        reading.values[section + unescapedName(name)] = unescapedValue(text.substr(equals + 1));
    }
    return reading;
}

std::string writeIni(const IniValues& values) {
    std::string out;
    bool general = false;
    for (const auto& [key, value] : values) {
        // First pass: keys with no "/" go under one [General] header, which is written only when
        // such a key exists.
        if (key.find('/') == kNone) {
            if (!general) {
                appendSectionHeader(out, std::string_view());
                general = true;
            }
            appendValue(out, key, value);
        }
    }
    // Names are sorted, so the values of one section follow one another.
    std::string_view section;
    bool first = true;
    for (const auto& [key, value] : values) {
        const std::size_t slash = key.find('/');
        if (slash == kNone) {
            continue;
        }
        // The section ends at the first "/", and the rest, slashes included, is the name;
        // appendEscapedName writes those slashes as "\", and unescapedName turns them back.
        const std::string_view keySection = std::string_view(key).substr(0, slash);
        if (first || keySection != section) {
            appendSectionHeader(out, keySection);
            // Points into `key`, which `values` owns and which stays alive for the whole loop.
            section = keySection;
            first = false;
        }
        appendValue(out, std::string_view(key).substr(slash + 1), value);
    }
    return out;
}

}  // namespace korvalin
