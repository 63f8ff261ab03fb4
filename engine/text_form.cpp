// Byte-order marks, <meta> charset declarations and their labels.
#include "engine/text_form.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/code_page_tables.h"

namespace korvalin {

namespace {

namespace pages = code_page_tables;

bool isSpace(std::uint8_t b) {
    return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\f';
}

std::uint8_t lower(std::uint8_t b) {
    return b >= 'A' && b <= 'Z' ? static_cast<std::uint8_t>(b + 0x20) : b;
}

bool startsWithLower(const std::uint8_t* p, const std::uint8_t* end, const char* word) {
    for (; *word != '\0'; ++p, ++word) {
        if (p == end || lower(*p) != static_cast<std::uint8_t>(*word)) {
            return false;
        }
    }
    return true;
}

struct Span {
    const std::uint8_t* begin = nullptr;
    const std::uint8_t* end = nullptr;
    bool empty() const { return begin == end; }
};

bool spanIs(Span s, const char* word) {
    return static_cast<std::size_t>(s.end - s.begin) == std::strlen(word) &&
           startsWithLower(s.begin, s.end, word);
}

bool isLetter(std::uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

const pages::CharsetLabel* lookUpLabel(Span label) {
    while (!label.empty() && isSpace(*label.begin)) {
        ++label.begin;
    }
    while (!label.empty() && isSpace(label.end[-1])) {
        --label.end;
    }
    std::string key(static_cast<std::size_t>(label.end - label.begin), '\0');
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<char>(lower(label.begin[i]));
    }
    const pages::CharsetLabel* const first = pages::kCharsetLabels;
    const pages::CharsetLabel* const last = first + pages::kCharsetLabelCount;
    const pages::CharsetLabel* found =
        std::lower_bound(first, last, key, [](const pages::CharsetLabel& l, const std::string& k) {
            return std::strcmp(l.label, k.c_str()) < 0;
        });
    return found != last && key == found->label ? found : nullptr;
}

// The known charset named by the charset parameter of a Content-Type
// value: the first "charset" followed by "=", its value quoted (up to the
// closing quote, which must be there) or running to a blank or ";".
const pages::CharsetLabel* contentCharset(Span content) {
    for (const std::uint8_t* p = content.begin; p < content.end;) {
        if (!startsWithLower(p, content.end, "charset")) {
            ++p;
            continue;
        }
        p += 7;
        while (p < content.end && isSpace(*p)) {
            ++p;
        }
        if (p == content.end || *p != '=') {
            continue;  // the search goes on from here
        }
        ++p;
        while (p < content.end && isSpace(*p)) {
            ++p;
        }
        if (p == content.end) {
            return nullptr;
        }
        Span value{p, p};
        if (*p == '"' || *p == '\'') {
            const std::uint8_t quote = *p;
            value.begin = ++p;
            while (p < content.end && *p != quote) {
                ++p;
            }
            if (p == content.end) {
                return nullptr;  // an unclosed quote names nothing
            }
        } else {
            while (p < content.end && !isSpace(*p) && *p != ';') {
                ++p;
            }
        }
        value.end = p;
        return lookUpLabel(value);
    }
    return nullptr;
}

struct Attribute {
    Span name;
    Span value;
};

// Reads the attribute at *p, as a browser's charset scan does, leaving *p
// after it. False when there is none: the tag ends at *p (at its ">"), or
// the bytes end first (then *p is `end`).
bool nextAttribute(const std::uint8_t** at, const std::uint8_t* end, Attribute* attribute) {
    const std::uint8_t* p = *at;
    while (p < end && (isSpace(*p) || *p == '/')) {
        ++p;
    }
    *at = p;
    if (p == end || *p == '>') {
        return false;
    }
    // The name runs to "=" (not as its first byte), a blank, "/" or ">".
    attribute->name = Span{p, p};
    for (;; ++p) {
        if (p == end) {
            *at = end;
            return false;
        }
        if ((*p == '=' && p != attribute->name.begin) || isSpace(*p) || *p == '/' || *p == '>') {
            break;
        }
    }
    attribute->name.end = p;
    attribute->value = Span{p, p};
    while (p < end && isSpace(*p)) {
        ++p;
    }
    if (p == end || *p != '=') {
        *at = p;  // a name alone
        return p < end;
    }
    ++p;
    while (p < end && isSpace(*p)) {
        ++p;
    }
    if (p == end) {
        *at = end;
        return false;
    }
    if (*p == '"' || *p == '\'') {
        const std::uint8_t quote = *p++;
        attribute->value.begin = p;
        while (p < end && *p != quote) {
            ++p;
        }
        if (p == end) {
            *at = end;
            return false;
        }
        attribute->value.end = p;
        *at = p + 1;
        return true;
    }
    if (*p == '>') {
        *at = p;  // an empty value
        return true;
    }
    attribute->value.begin = p;
    while (p < end && !isSpace(*p) && *p != '>') {
        ++p;
    }
    if (p == end) {
        *at = end;
        return false;
    }
    attribute->value.end = p;
    *at = p;
    return true;
}

// The attributes of the <meta> whose first attribute begins at *p, up to
// its ">": the known charset it declares, or null. *p is left at the ">"
// (or at `end`). A charset attribute decides, whether its label is known
// or not; else a Content-Type http-equiv's content with a known charset.
// Of a repeated attribute only the first counts.
const pages::CharsetLabel* metaCharset(const std::uint8_t** p, const std::uint8_t* end) {
    bool seenHttpEquiv = false;
    bool seenContent = false;
    bool seenCharset = false;
    bool gotPragma = false;
    const pages::CharsetLabel* fromContent = nullptr;
    const pages::CharsetLabel* fromCharset = nullptr;
    Attribute attribute;
    while (nextAttribute(p, end, &attribute)) {
        if (spanIs(attribute.name, "http-equiv") && !seenHttpEquiv) {
            seenHttpEquiv = true;
            gotPragma = spanIs(attribute.value, "content-type");
        } else if (spanIs(attribute.name, "content") && !seenContent) {
            seenContent = true;
            if (!seenCharset) {
                fromContent = contentCharset(attribute.value);
            }
        } else if (spanIs(attribute.name, "charset") && !seenCharset) {
            seenCharset = true;
            fromCharset = lookUpLabel(attribute.value);
        }
    }
    if (*p == end) {
        return nullptr;  // the tag does not end within the bytes looked at
    }
    if (seenCharset) {
        return fromCharset;
    }
    return gotPragma ? fromContent : nullptr;
}

TextEncoding multiByteEncoding(pages::CharsetKind kind) {
    switch (kind) {
        case pages::CharsetKind::ShiftJis:
            return TextEncoding::ShiftJis;
        case pages::CharsetKind::EucJp:
            return TextEncoding::EucJp;
        case pages::CharsetKind::Iso2022Jp:
            return TextEncoding::Iso2022Jp;
        case pages::CharsetKind::Gb18030:
            return TextEncoding::Gb18030;
        case pages::CharsetKind::Big5:
            return TextEncoding::Big5;
        default:
            return TextEncoding::EucKr;
    }
}

}  // namespace

const pages::CharsetLabel* findDeclaredCharset(const std::uint8_t* head, std::size_t size) {
    const std::uint8_t* const end = head + std::min(size, kCharsetHeadSize);
    const std::uint8_t* p = head;
    while (p < end) {
        if (*p != '<') {
            ++p;
            continue;
        }
        if (startsWithLower(p, end, "<!--")) {
            // To the first ">" after two "-", which may be the opening's own.
            const std::uint8_t* close = p + 4;
            while (close < end && !(*close == '>' && close[-1] == '-' && close[-2] == '-')) {
                ++close;
            }
            p = close < end ? close + 1 : end;
            continue;
        }
        if (startsWithLower(p, end, "<meta") && p + 5 < end && (isSpace(p[5]) || p[5] == '/')) {
            p += 6;
            if (const pages::CharsetLabel* label = metaCharset(&p, end)) {
                return label;
            }
            if (p < end) {
                ++p;  // past its ">"
            }
            continue;
        }
        const bool endTag = p + 1 < end && p[1] == '/';
        if (p + (endTag ? 2 : 1) < end && isLetter(p[endTag ? 2 : 1])) {
            // Another tag: its attributes are passed over whole, so that a
            // "<meta" inside a quoted value is no declaration.
            while (p < end && !isSpace(*p) && *p != '>') {
                ++p;
            }
            Attribute attribute;
            while (nextAttribute(&p, end, &attribute)) {
            }
        } else if (p + 1 < end && (p[1] == '!' || p[1] == '/' || p[1] == '?')) {
            while (p < end && *p != '>') {
                ++p;
            }
        }
        if (p < end) {
            ++p;  // past the "<", or the ">" that ends what was passed over
        }
    }
    return nullptr;
}

TextForm detectTextForm(const std::uint8_t* head, std::size_t size, bool markup) {
    TextForm form;
    if (size >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
        form.decode = true;
        form.encoding = TextEncoding::Utf16Le;
        form.skip = 2;
        return form;
    }
    if (size >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
        form.decode = true;
        form.encoding = TextEncoding::Utf16Be;
        form.skip = 2;
        return form;
    }
    if (size >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
        form.skip = 3;
        return form;
    }
    if (!markup) {
        return form;
    }
    const pages::CharsetLabel* const known = findDeclaredCharset(head, size);
    if (known == nullptr) {
        return form;
    }
    // A page that declares UTF-16 but has no byte-order mark is readable
    // ASCII (its declaration was found as such): its bytes are kept, as
    // they are for UTF-8.
    switch (known->kind) {
        case pages::CharsetKind::Utf8:
        case pages::CharsetKind::Utf16Le:
        case pages::CharsetKind::Utf16Be:
            break;
        case pages::CharsetKind::Unsupported:
            form.unsupported = known->name;
            break;
        case pages::CharsetKind::SingleByte:
            form.decode = true;
            form.encoding = TextEncoding::SingleByte;
            form.upperHalf = pages::kCodePages[known->codePage].upper;
            break;
        default:
            form.decode = true;
            form.encoding = multiByteEncoding(known->kind);
            break;
    }
    return form;
}

bool isMarkupName(const char* path) {
    const std::size_t n = std::strlen(path);
    const auto endsWith = [&](const char* suffix) {
        const std::size_t k = std::strlen(suffix);
        return n >= k && startsWithLower(reinterpret_cast<const std::uint8_t*>(path + n - k),
                                         reinterpret_cast<const std::uint8_t*>(path + n), suffix);
    };
    return endsWith(".htm") || endsWith(".html");
}

}  // namespace korvalin
