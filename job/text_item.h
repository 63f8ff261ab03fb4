// TextItem: a text with a size, the element of the job's lists (patterns,
// masks, the folder queue and the file list). For the file list the size is
// the file's size in bytes as the walk listed it, or -1 where the listing
// did not tell it (the search's open of the file does), and `order` the
// file's place in the order the walk collected the files (the index the
// job's readers know it by, whatever place the list gives it later);
// elsewhere they are 0 and -1. A list owns its items (see ItemList); an
// item owns its text. Nothing can fail.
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
    int order = -1;
};

using TextList = ItemList<TextItem>;

}  // namespace korvalin
