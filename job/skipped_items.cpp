/*
 * Turns a SkippedItems tally into one status sentence, naming each kind only when its count is
 * above zero.
 */
#include "job/skipped_items.h"

namespace korvalin {
namespace {

std::string counted(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

}  // namespace

std::string skippedSummary(const SkippedItems& items) {
    std::string text;
    if (items.files() > 0) {
        text = counted(items.files(), "file", "files");
    }
    if (items.folders() > 0) {
        // " and " is added only when files came first, so folders alone read "3 folders could not
        // be searched".
        text += (text.empty() ? "" : " and ") + counted(items.folders(), "folder", "folders");
    }
    return text.empty() ? text : text + " could not be searched";
}

}  // namespace korvalin
