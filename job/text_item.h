// TextItem: a text with a size, the element of the job's lists (patterns,
// masks, the folder queue and the file list). For the file list the size is
// the file's size in bytes as the walk listed it; elsewhere it is 0. A list
// owns its items (see ItemList); an item owns its text. Nothing can fail.
#pragma once

#include <cstdint>
#include <string>

#include "job/item_list.h"

namespace korvalin {

struct TextItem {
    TextItem() = default;
    explicit TextItem(std::string t, std::int64_t bytes = 0) : text(std::move(t)), size(bytes) {}

    std::string text;
    std::int64_t size = 0;
};

using TextList = ItemList<TextItem>;

}  // namespace korvalin
