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

// The charset parameter of a Content-Type value, or an empty span.
Span charsetParameter(Span content) {
    for (const std::uint8_t* p = content.begin; p < content.end; ++p) {
        if (!startsWithLower(p, content.end, "charset")) {
            continue;
        }
        const std::uint8_t* q = p + 7;
        while (q < content.end && isSpace(*q)) {
            ++q;
        }
        if (q == content.end || *q != '=') {
            continue;
        }
        ++q;
        while (q < content.end && isSpace(*q)) {
            ++q;
        }
        Span value;
        if (q < content.end && (*q == '"' || *q == '\'')) {
            const std::uint8_t quote = *q++;
            value.begin = q;
            while (q < content.end && *q != quote) {
                ++q;
            }
        } else {
            value.begin = q;
            while (q < content.end && !isSpace(*q) && *q != ';') {
                ++q;
            }
        }
        value.end = q;
        return value;
    }
    return Span{};
}

// Parses the attributes of the <meta at `p` (just after "<meta") up to its
// ">" inside [p, end). Returns the declared label, or an empty span; *closed
// tells whether the tag ended inside the range.
Span metaCharset(const std::uint8_t* p, const std::uint8_t* end, bool* closed) {
    Span charset;
    Span content;
    bool contentType = false;
    *closed = false;
    while (p < end) {
        while (p < end && (isSpace(*p) || *p == '/')) {
            ++p;
        }
        if (p == end) {
            break;
        }
        if (*p == '>') {
            *closed = true;
            break;
        }
        Span name{p, p};
        while (p < end && !isSpace(*p) && *p != '=' && *p != '>' && *p != '/') {
            ++p;
        }
        name.end = p;
        while (p < end && isSpace(*p)) {
            ++p;
        }
        Span value{p, p};
        if (p < end && *p == '=') {
            ++p;
            while (p < end && isSpace(*p)) {
                ++p;
            }
            if (p < end && (*p == '"' || *p == '\'')) {
                const std::uint8_t quote = *p++;
                value.begin = p;
                while (p < end && *p != quote) {
                    ++p;
                }
                value.end = p;
                if (p < end) {
                    ++p;
                }
            } else {
                value.begin = p;
                while (p < end && !isSpace(*p) && *p != '>') {
                    ++p;
                }
                value.end = p;
            }
        }
        if (spanIs(name, "charset") && charset.empty()) {
            charset = value;
        } else if (spanIs(name, "content")) {
            content = value;
        } else if (spanIs(name, "http-equiv")) {
            contentType = spanIs(value, "content-type");
        }
    }
    if (!*closed) {
        return Span{};
    }
    if (!charset.empty()) {
        return charset;
    }
    return contentType ? charsetParameter(content) : Span{};
}

const pages::CharsetLabel* lookUpLabel(const std::uint8_t* label, std::size_t length) {
    while (length > 0 && isSpace(*label)) {
        ++label;
        --length;
    }
    while (length > 0 && isSpace(label[length - 1])) {
        --length;
    }
    std::string key(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        key[i] = static_cast<char>(lower(label[i]));
    }
    const pages::CharsetLabel* const first = pages::kCharsetLabels;
    const pages::CharsetLabel* const last = first + pages::kCharsetLabelCount;
    const pages::CharsetLabel* found =
        std::lower_bound(first, last, key, [](const pages::CharsetLabel& l, const std::string& k) {
            return std::strcmp(l.label, k.c_str()) < 0;
        });
    return found != last && key == found->label ? found : nullptr;
}

}  // namespace

const std::uint8_t* findDeclaredCharset(const std::uint8_t* head, std::size_t size,
                                        std::size_t* length) {
    const std::uint8_t* const end = head + std::min(size, kCharsetHeadSize);
    for (const std::uint8_t* p = head; p < end; ++p) {
        if (*p != '<') {
            continue;
        }
        if (startsWithLower(p, end, "<!--")) {
            const std::uint8_t* close = p + 4;
            while (close < end && !startsWithLower(close, end, "-->")) {
                ++close;
            }
            p = close;
            continue;
        }
        if (!startsWithLower(p + 1, end, "meta") || p + 5 >= end ||
            !(isSpace(p[5]) || p[5] == '/')) {
            continue;
        }
        bool closed = false;
        const Span label = metaCharset(p + 5, end, &closed);
        if (!label.empty()) {
            *length = static_cast<std::size_t>(label.end - label.begin);
            return label.begin;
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
    std::size_t length = 0;
    const std::uint8_t* label = findDeclaredCharset(head, size, &length);
    const pages::CharsetLabel* known = label != nullptr ? lookUpLabel(label, length) : nullptr;
    // A page that declares UTF-16 but has no byte-order mark is readable
    // ASCII (its declaration was found as such): its bytes are kept.
    if (known != nullptr && known->kind == pages::CharsetKind::SingleByte) {
        form.decode = true;
        form.encoding = TextEncoding::SingleByte;
        form.upperHalf = pages::kCodePages[known->codePage].upper;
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
