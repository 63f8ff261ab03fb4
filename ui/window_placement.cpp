/*
 * Converts a WindowPlacement to and from ten comma-separated decimal numbers. Formatting writes
 * the flags and the show command, then the eight coordinates in declaration order. Parsing reads
 * them back in the same order, field by field, and returns how many it stored, so a caller can
 * tell a partial or damaged text from a full one.
 */
#include "ui/window_placement.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace korvalin {

std::string formatWindowPlacement(const WindowPlacement& p) {
    std::string text = std::to_string(p.flags) + ',' + std::to_string(p.showCommand);
    for (int value : {p.minX, p.minY, p.maxX, p.maxY, p.left, p.top, p.right, p.bottom}) {
        text += ',';
        text += std::to_string(value);
    }
    return text;
}

namespace {

// Reads one decimal number at `pos` the way a "%d" conversion does; false
// when there is none or it does not fit in 32 bits (signed or unsigned).
bool readNumber(const std::string& text, size_t& pos, std::int64_t& value) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const size_t digitsStart = pos;
    std::int64_t magnitude = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        magnitude = magnitude * 10 + (text[pos] - '0');
        // Checked after each digit, so the magnitude never grows past one digit beyond 4294967295
        // and cannot overflow 64 bits; for example, "4294967296" fails here.
        if (magnitude > std::numeric_limits<std::uint32_t>::max()) {
            return false;
        }
        ++pos;
    }
    if (pos == digitsStart) {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

int parseWindowPlacement(const std::string& text, WindowPlacement& p) {
    unsigned* const unsignedFields[] = {&p.flags, &p.showCommand};
    int* const signedFields[] = {&p.minX, &p.minY, &p.maxX,  &p.maxY,
                                 &p.left, &p.top,  &p.right, &p.bottom};
    size_t pos = 0;
    // Fields 0 and 1 go to the unsigned members and fields 2 to 9 to the signed ones, in the order
    // formatWindowPlacement writes them.
    for (int field = 0; field < 10; ++field) {
        if (field > 0) {
            if (pos >= text.size() || text[pos] != ',') {
                // A missing comma stops the parse, and the count returned equals the number of
                // fields already stored.
                return field;
            }
            ++pos;
        }
        std::int64_t value = 0;
        if (!readNumber(text, pos, value)) {
            return field;
        }
        if (field < 2) {
            // As "%u" reads it: a minus sign wraps around.
            *unsignedFields[field] = static_cast<unsigned>(static_cast<std::uint32_t>(value));
        } else {
            // For example, "3000000000" fits in 32 unsigned bits but not in int, so a coordinate
            // stops the parse here while the flags would take it.
            if (value < std::numeric_limits<int>::min() ||
                value > std::numeric_limits<int>::max()) {
                return field;
            }
            *signedFields[field - 2] = static_cast<int>(value);
        }
    }
    return 10;
}

}  // namespace korvalin
