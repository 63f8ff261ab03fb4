// TextItem: a text with one integer, the element of the job's lists
// (patterns, masks, the folder queue and the file list). For the file list
// the integer is the file's size in bytes, kept as a 64-bit value. A list
// owns its items (see ItemList); an item owns its text. Nothing can fail.
#pragma once

#include <cstdint>
#include <string>

#include "job/item_list.h"

namespace korvalin {

struct TextItem {
    TextItem() = default;
    explicit TextItem(std::string t, std::int64_t v = 0) : text(std::move(t)), value(v) {}

    std::string text;
    std::int64_t value = 0;
};

using TextList = ItemList<TextItem>;

}  // namespace korvalin
