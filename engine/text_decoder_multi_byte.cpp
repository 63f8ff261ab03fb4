// The multi-byte encodings of the web, read byte by byte as browsers read
// them: a lead byte waits for its trail, the pair's pointer is looked up in
// the generated index, and a sequence that has no code point gives U+FFFD,
// an ASCII byte in it being read again on its own.
#include <cstring>

#include "engine/code_page_tables.h"
#include "engine/text_decoder.h"

namespace korvalin {

namespace {

namespace tables = code_page_tables;

// Written for each byte or sequence that maps to no code point, so one broken sequence gives one
// U+FFFD.
constexpr std::uint32_t kReplacement = 0xFFFD;

// The width of the jis0208 index's rows (Shift_JIS's trail bytes).
constexpr unsigned kJis0208Row = 188;

// ISO-2022-JP's states.
enum IsoState : std::uint8_t {
    // The first four are the states an escape can select, and the only ones isoOutputState_ takes;
    // the last three are passed through inside a pair or an escape.
    kAscii,
    kRoman,
    kKatakana,
    kLeadByte,
    kTrailByte,
    kEscapeStart,
    kEscape,
};

// Both ends are included.
bool inRange(unsigned byte, unsigned first, unsigned last) {
    return byte >= first && byte <= last;
}

// The value at `column` of `row`, 0 when the index has none there.
std::uint32_t indexValue(const tables::MultiByteIndex& index, unsigned row, unsigned column) {
    // A row beyond the index reads as absent, not out of bounds.
    if (row >= index.rowCount) {
        return 0;
    }
    const tables::IndexRow& r = index.rows[row];
    // For a row with first 5 and count 3: column 7 gives at 2 and values[offset + 2]; column 4
    // wraps to a huge unsigned value and fails `at < r.count`.
    const unsigned at = column - r.first;  // below `first` wraps to a large value
    return at < r.count ? index.values[r.offset + at] : 0;
}

// A four-byte GB18030 sequence's code point, 0 when it has none.
std::uint32_t gb18030RangeCodePoint(std::uint32_t pointer) {
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) {
        return 0;
    }
    if (pointer >= 189000) {
        // The pointers from 189000 up map straight on: 189000 gives U+10000 and 189001 gives
        // U+10001.
        return 0x10000 + pointer - 189000;
    }
    // The last run that begins at or before the pointer.
    std::size_t low = 0;
    // The search keeps [low, high) and moves low only to a run that starts at or before the
    // pointer, narrowing until one run is left.
    std::size_t high = tables::kGb18030RangeCount;
    while (high - low > 1) {
        const std::size_t middle = (low + high) / 2;
        if (tables::kGb18030Ranges[middle].pointer <= pointer) {
            low = middle;
        } else {
            high = middle;
        }
    }
    const tables::RangeStart& run = tables::kGb18030Ranges[low];
    // A run with code point 0 has none; otherwise the offset into the run is added: run {pointer
    // 100, code point 0x500} and pointer 103 give U+0503.
    return run.codePoint == 0 ? 0 : run.codePoint + pointer - run.pointer;
}

}  // namespace

// Output goes through *out so that the return value can report success. A value of 0 means the
// index has nothing, and the caller then writes U+FFFD.
bool TextDecoder::putIndexed(std::uint32_t value, std::uint8_t** out) {
    if (value == 0) {
        return false;
    }
    // Values in the surrogate range are not written. They select an entry of kExtraCodePoints that
    // gives one or two code points: 0xD801 reads entry 1.
    if (value >= 0xD800 && value <= 0xDFFF) {
        const tables::ExtraCodePoints& extra = tables::kExtraCodePoints[value - 0xD800];
        *out = put(extra.first, *out);
        if (extra.second != 0) {
            *out = put(extra.second, *out);
        }
        return true;
    }
    *out = put(value, *out);
    return true;
}

std::uint8_t* TextDecoder::decodeMultiByte(const std::uint8_t* p, const std::uint8_t* end,
                                           std::uint8_t* out) {
    // Runs of ASCII between sequences go out as they are (ISO-2022-JP's
    // bytes depend on the state its escapes set).
    const bool asciiRuns = !lineRules_ && encoding_ != TextEncoding::Iso2022Jp;
    // Decoding stops early once ended_ is set.
    while (p < end && !ended_) {
        // The fast path is taken only when no lead is pending, because an ASCII byte after a lead
        // is a trail or must end the sequence.
        if (asciiRuns && lead_ == 0 && *p < 0x80) {
            const std::uint8_t* const run = p;
            while (p < end && *p < 0x80) {
                ++p;
            }
            // An ASCII byte is its own UTF-8, so the run is copied unchanged.
            std::memcpy(out, run, static_cast<std::size_t>(p - run));
            out += p - run;
            continue;
        }
        out = feed(*p++, out);
    }
    return out;
}

std::uint8_t* TextDecoder::feed(std::uint8_t byte, std::uint8_t* out) {
    Restored restored;
    out = step(byte, out, restored);
    if (restored.count == 0) {
        return out;
    }
    // Bytes given back are read again before the rest. A step gives back
    // at most three, one of them the byte it was given, so the queue never
    // holds more than five.
    std::uint8_t queue[8];
    int size = restored.count;
    std::memcpy(queue, restored.bytes, static_cast<std::size_t>(size));
    int head = 0;
    while (head < size) {
        Restored again;
        out = step(queue[head++], out, again);
        if (again.count > 0) {
            const int rest = size - head;
            // The move comes first, since the regions overlap. With size 3, head 1 and two bytes
            // given back, the two remaining bytes move to queue[2..3], the new ones fill [0..1],
            // and size becomes 4.
            std::memmove(queue + again.count, queue + head, static_cast<std::size_t>(rest));
            std::memcpy(queue, again.bytes, static_cast<std::size_t>(again.count));
            head = 0;
            size = again.count + rest;
        }
    }
    return out;
}

std::uint8_t* TextDecoder::step(std::uint8_t byte, std::uint8_t* out, Restored& restored) {
    switch (encoding_) {
        case TextEncoding::ShiftJis:
            return stepShiftJis(byte, out, restored);
        case TextEncoding::EucJp:
            return stepEucJp(byte, out, restored);
        case TextEncoding::Iso2022Jp:
            return stepIso2022Jp(byte, out, restored);
        case TextEncoding::Gb18030:
            return stepGb18030(byte, out, restored);
        case TextEncoding::Big5:
            return stepBig5(byte, out, restored);
        case TextEncoding::EucKr:
            return stepEucKr(byte, out, restored);
        // Any other encoding writes nothing here.
        default:
            return out;
    }
}

// Only an ASCII byte that broke the sequence is given back to be read on its own; a non-ASCII byte
// is taken up with the sequence's single U+FFFD.
std::uint8_t* TextDecoder::failSequence(std::uint8_t byte, std::uint8_t* out, Restored& restored) {
    if (byte < 0x80) {
        restored.bytes[0] = byte;
        restored.count = 1;
    }
    return put(kReplacement, out);
}

std::uint8_t* TextDecoder::stepShiftJis(std::uint8_t byte, std::uint8_t* out, Restored& restored) {
    if (lead_ != 0) {
        const unsigned lead = lead_;
        lead_ = 0;
        if (inRange(byte, 0x40, 0x7E) || inRange(byte, 0x80, 0xFC)) {
            // Leads 0x81..0x9F are rows 0..30, and leads 0xE0..0xFC are rows 31..59.
            const unsigned row = lead - (lead < 0xA0 ? 0x81 : 0xC1);
            // Trail 0x7F is skipped: 0x40..0x7E are columns 0..62 and 0x80..0xFC are 63..187,
            // giving 188 columns in all.
            const unsigned column = byte - (byte < 0x7F ? 0x40 : 0x41);
            // Lead 0x88 with trail 0x9F: row 7, column 94, pointer 7*188+94 = 1410.
            const unsigned pointer = row * kJis0208Row + column;
            if (inRange(pointer, 8836, 10715)) {
                // Pointer 8836 gives U+E000 and pointer 10715 gives U+E757.
                return put(0xE000 - 8836 + pointer, out);  // the user-defined rows
            }
            if (putIndexed(indexValue(tables::kJis0208, row, column), &out)) {
                return out;
            }
        }
        return failSequence(byte, out, restored);
    }
    // 0x80 passes through as itself, like ASCII.
    if (byte <= 0x80) {
        return put(byte, out);
    }
    if (inRange(byte, 0xA1, 0xDF)) {
        // 0xA1 gives U+FF61 and 0xDF gives U+FF9F.
        return put(0xFF61 - 0xA1 + byte, out);  // half-width katakana
    }
    if (inRange(byte, 0x81, 0x9F) || inRange(byte, 0xE0, 0xFC)) {
        lead_ = byte;
        return out;
    }
    // This is reached by 0xA0 and by 0xFD..0xFF.
    return put(kReplacement, out);
}

std::uint8_t* TextDecoder::stepEucJp(std::uint8_t byte, std::uint8_t* out, Restored& restored) {
    // Half-width katakana needs no lookup in the index.
    if (lead_ == 0x8E && inRange(byte, 0xA1, 0xDF)) {
        lead_ = 0;
        return put(0xFF61 - 0xA1 + byte, out);  // half-width katakana
    }
    // With 0x8F, the next byte becomes the lead of a three-byte sequence, and jis0212_ selects the
    // other index for its trail.
    if (lead_ == 0x8F && inRange(byte, 0xA1, 0xFE)) {
        jis0212_ = true;
        lead_ = byte;
        return out;
    }
    // This also catches 0x8E or 0x8F followed by an out-of-range byte. Such a lead fails the range
    // test below, and the sequence fails.
    if (lead_ != 0) {
        const unsigned lead = lead_;
        const bool jis0212 = jis0212_;
        lead_ = 0;
        jis0212_ = false;
        if (inRange(lead, 0xA1, 0xFE) && inRange(byte, 0xA1, 0xFE)) {
            // EUC rows are 94 wide, but jis0208 is stored 188 wide, so the pointer is split again.
            // Lead 0xB0 with trail 0xA1 gives 15*94 = 1410, which is row 7, column 94, the same
            // place as Shift_JIS 0x88 0x9F. The jis0212 index takes the 94-wide row and column
            // directly.
            const unsigned pointer = (lead - 0xA1) * 94 + byte - 0xA1;
            const std::uint32_t value =
                jis0212
                    ? indexValue(tables::kJis0212, lead - 0xA1, byte - 0xA1)
                    : indexValue(tables::kJis0208, pointer / kJis0208Row, pointer % kJis0208Row);
            if (putIndexed(value, &out)) {
                return out;
            }
        }
        return failSequence(byte, out, restored);
    }
    if (byte < 0x80) {
        return put(byte, out);
    }
    if (byte == 0x8E || byte == 0x8F || inRange(byte, 0xA1, 0xFE)) {
        lead_ = byte;
        return out;
    }
    // This is reached by 0x80..0x8D, 0x90..0xA0 and 0xFF.
    return put(kReplacement, out);
}

std::uint8_t* TextDecoder::stepIso2022Jp(std::uint8_t byte, std::uint8_t* out, Restored& restored) {
    switch (isoState_) {
        case kAscii:
        case kRoman:
        case kKatakana:
        case kLeadByte:
            return isoCharacter(byte, out);
        case kTrailByte:
            return isoTrailByte(byte, out);
        case kEscapeStart:
            return isoEscapeStart(byte, out, restored);
        default:  // kEscape
            return isoEscape(byte, out, restored);
    }
}

std::uint8_t* TextDecoder::isoCharacter(std::uint8_t byte, std::uint8_t* out) {
    // ESC starts an escape from any of these states. isoEscaped_ is left alone, so two escapes in
    // a row can be seen.
    if (byte == 0x1B) {
        isoState_ = kEscapeStart;
        return out;
    }
    // Any other byte clears the mark, so output between two escapes makes the second one valid.
    isoEscaped_ = false;
    if (isoState_ == kKatakana) {
        // In katakana, 0x21..0x5F give U+FF61..U+FF9F.
        return put(inRange(byte, 0x21, 0x5F) ? 0xFF61 - 0x21 + byte : kReplacement, out);
    }
    if (isoState_ == kLeadByte) {
        if (!inRange(byte, 0x21, 0x7E)) {
            return put(kReplacement, out);
        }
        lead_ = byte;
        isoState_ = kTrailByte;
        return out;
    }
    // In ASCII and Roman, bytes above 0x7F and the shift bytes 0x0E and 0x0F are errors.
    if (byte > 0x7F || byte == 0x0E || byte == 0x0F) {
        return put(kReplacement, out);
    }
    if (isoState_ == kRoman && (byte == 0x5C || byte == 0x7E)) {
        // In Roman, 0x5C gives U+00A5 and 0x7E gives U+203E; every other byte is as in ASCII.
        return put(byte == 0x5C ? 0xA5 : 0x203E, out);  // yen sign, overline
    }
    return put(byte, out);
}

std::uint8_t* TextDecoder::isoTrailByte(std::uint8_t byte, std::uint8_t* out) {
    const unsigned lead = lead_;
    lead_ = 0;
    // An escape inside a pair fails the lead. ESC is not given back but starts the escape here.
    if (byte == 0x1B) {
        isoState_ = kEscapeStart;
        return put(kReplacement, out);
    }
    // The next pair is expected whether or not this one decodes. A bad trail is taken up with the
    // U+FFFD, not given back.
    isoState_ = kLeadByte;
    if (inRange(byte, 0x21, 0x7E)) {
        // This is the EUC-JP arithmetic with 0x21 as the base byte.
        const unsigned pointer = (lead - 0x21) * 94 + byte - 0x21;
        if (putIndexed(indexValue(tables::kJis0208, pointer / kJis0208Row, pointer % kJis0208Row),
                       &out)) {
            return out;
        }
    }
    return put(kReplacement, out);
}

std::uint8_t* TextDecoder::isoEscapeStart(std::uint8_t byte, std::uint8_t* out,
                                          Restored& restored) {
    // '$' or '(' is kept in lead_ until the final byte of the escape is read.
    if (byte == 0x24 || byte == 0x28) {
        lead_ = byte;
        isoState_ = kEscape;
        return out;
    }
    // Any other byte is read again in the state output was in; the ESC itself becomes U+FFFD.
    restored.bytes[0] = byte;
    restored.count = 1;
    return isoFailEscape(out);
}

std::uint8_t* TextDecoder::isoEscape(std::uint8_t byte, std::uint8_t* out, Restored& restored) {
    const unsigned lead = lead_;
    lead_ = 0;
    int state = -1;
    if (lead == 0x28) {
        // '(' followed by 'B', 'J' or 'I' selects ASCII, Roman or katakana. '$' followed by '@' or
        // 'B' selects two-byte pairs.
        state = byte == 0x42 ? kAscii : byte == 0x4A ? kRoman : byte == 0x49 ? kKatakana : -1;
    } else if (byte == 0x40 || byte == 0x42) {
        state = kLeadByte;
    }
    if (state >= 0) {
        isoState_ = isoOutputState_ = static_cast<std::uint8_t>(state);
        const bool twice = isoEscaped_;  // two escapes with nothing between
        isoEscaped_ = true;
        // An escape that follows another with no byte between them writes U+FFFD, but the new
        // state still holds.
        return twice ? put(kReplacement, out) : out;
    }
    // Both bytes after ESC are read again in the previous output state.
    restored.bytes[0] = static_cast<std::uint8_t>(lead);
    restored.bytes[1] = byte;
    restored.count = 2;
    return isoFailEscape(out);
}

std::uint8_t* TextDecoder::isoFailEscape(std::uint8_t* out) {
    isoEscaped_ = false;
    // isoOutputState_ keeps the last state an escape selected, so a failed escape returns to it.
    isoState_ = isoOutputState_;
    return put(kReplacement, out);
}

std::uint8_t* TextDecoder::stepGb18030(std::uint8_t byte, std::uint8_t* out, Restored& restored) {
    if (third_ != 0) {
        // A non-digit fourth byte fails the sequence. Only the lead is taken up; the second, the
        // third and this byte are read again.
        if (!inRange(byte, 0x30, 0x39)) {
            restored.bytes[0] = second_;
            restored.bytes[1] = third_;
            restored.bytes[2] = byte;
            restored.count = 3;
            lead_ = second_ = third_ = 0;
            return put(kReplacement, out);
        }
        // Each lead step adds 12600, each second-byte step 1260, each third-byte step 10 and each
        // fourth-byte step 1. 0x81 0x30 0x81 0x30 is pointer 0, and 0x90 0x30 0x81 0x30 is
        // 15*12600 = 189000, which gives U+10000.
        const std::uint32_t pointer = (lead_ - 0x81u) * (10 * 126 * 10) +
                                      (second_ - 0x30u) * (10 * 126) + (third_ - 0x81u) * 10 +
                                      (byte - 0x30u);
        lead_ = second_ = third_ = 0;
        const std::uint32_t codePoint = gb18030RangeCodePoint(pointer);
        return put(codePoint != 0 ? codePoint : kReplacement, out);
    }
    if (second_ != 0) {
        if (inRange(byte, 0x81, 0xFE)) {
            third_ = byte;
            return out;
        }
        // The third byte was not 0x81..0xFE, so the second byte and this one are read again.
        restored.bytes[0] = second_;
        restored.bytes[1] = byte;
        restored.count = 2;
        lead_ = second_ = 0;
        return put(kReplacement, out);
    }
    if (lead_ != 0) {
        if (inRange(byte, 0x30, 0x39)) {
            second_ = byte;
            return out;
        }
        const unsigned lead = lead_;
        lead_ = 0;
        if (inRange(byte, 0x40, 0x7E) || inRange(byte, 0x80, 0xFE)) {
            // Column 0x7F is skipped: 0x40..0x7E are columns 0..62 and 0x80..0xFE are 63..189, and
            // the row is the lead less 0x81.
            const unsigned column = byte - (byte < 0x7F ? 0x40 : 0x41);
            if (putIndexed(indexValue(tables::kGb18030, lead - 0x81, column), &out)) {
                return out;
            }
        }
        return failSequence(byte, out, restored);
    }
    if (byte < 0x80) {
        return put(byte, out);
    }
    if (byte == 0x80) {
        return put(0x20AC, out);  // the euro sign
    }
    // Bytes 0x81..0xFE become leads.
    if (byte != 0xFF) {
        lead_ = byte;
        return out;
    }
    return put(kReplacement, out);
}

std::uint8_t* TextDecoder::stepBig5(std::uint8_t byte, std::uint8_t* out, Restored& restored) {
    // 0x40..0x7E are columns 0..62 and 0xA1..0xFE are 63..156; -1 marks a byte that cannot be a
    // trail. The column is worked out for every byte but is used only when a lead is pending.
    const int column = inRange(byte, 0x40, 0x7E)   ? byte - 0x40
                       : inRange(byte, 0xA1, 0xFE) ? byte - 0x62
                                                   : -1;
    return stepLeadAndTrail(byte, column, tables::kBig5, out, restored);
}

std::uint8_t* TextDecoder::stepEucKr(std::uint8_t byte, std::uint8_t* out, Restored& restored) {
    // 0x41..0xFE are columns 0..189.
    const int column = inRange(byte, 0x41, 0xFE) ? byte - 0x41 : -1;
    return stepLeadAndTrail(byte, column, tables::kEucKr, out, restored);
}

std::uint8_t* TextDecoder::stepLeadAndTrail(std::uint8_t byte, int column,
                                            const code_page_tables::MultiByteIndex& index,
                                            std::uint8_t* out, Restored& restored) {
    if (lead_ != 0) {
        const unsigned lead = lead_;
        lead_ = 0;
        // A column of -1, or a pair the index lacks, fails the sequence, and an ASCII byte is
        // given back.
        if (column >= 0 &&
            putIndexed(indexValue(index, lead - 0x81, static_cast<unsigned>(column)), &out)) {
            return out;
        }
        return failSequence(byte, out, restored);
    }
    if (byte < 0x80) {
        return put(byte, out);
    }
    if (inRange(byte, 0x81, 0xFE)) {
        lead_ = byte;
        return out;
    }
    return put(kReplacement, out);
}

std::uint8_t* TextDecoder::endMultiByte(std::uint8_t* out) {
    if (encoding_ == TextEncoding::Iso2022Jp) {
        switch (isoState_) {
            // A lead with no trail gives U+FFFD, and the state returns to awaiting a lead.
            case kTrailByte:
                lead_ = 0;
                isoState_ = kLeadByte;
                return put(kReplacement, out);
            case kEscapeStart:
                return isoFailEscape(out);
            case kEscape: {
                // The escape's second byte is read again in the state output
                // was in.
                const std::uint8_t lead = lead_;
                lead_ = 0;
                // The remembered '$' or '(' is fed in the restored state. In ASCII it is written
                // as itself. In two-byte mode it becomes a pending lead, and the recursive call
                // then writes U+FFFD for it.
                return endMultiByte(feed(lead, isoFailEscape(out)));
            }
            default:
                return out;
        }
    }
    if (lead_ == 0) {
        return out;
    }
    // For every other encoding, a pending sequence of any length gives a single U+FFFD. In
    // GB18030, lead_ is set whenever second_ or third_ is.
    lead_ = second_ = third_ = 0;
    jis0212_ = false;
    return put(kReplacement, out);
}

}  // namespace korvalin
