// ItemList: an ordered list that owns its elements.
//
// Elements are held by std::unique_ptr; the list deletes them in deleteAt,
// deleteAll and its destructor. removeAt hands ownership back to the caller
// (used to move an element within the list). Indices are plain ints as in
// the rest of the job code; an index outside 0..count()-1 is a programming
// error and is checked only by assert.
#pragma once

#include <cassert>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvalin {

template <typename Element>
class ItemList {
public:
    ItemList() { slots_.reserve(8); }
    ~ItemList() { deleteAll(); }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;

    int count() const { return static_cast<int>(slots_.size()); }
    bool empty() const { return slots_.empty(); }

    Element& at(int index) {
        assert(index >= 0 && index < count());
        return *slots_[static_cast<size_t>(index)];
    }
    const Element& at(int index) const {
        assert(index >= 0 && index < count());
        return *slots_[static_cast<size_t>(index)];
    }
    Element& operator[](int index) { return at(index); }
    const Element& operator[](int index) const { return at(index); }

    // Appends the element and returns its index.
    int append(std::unique_ptr<Element> element) {
        slots_.push_back(std::move(element));
        return count() - 1;
    }
    template <typename... Args>
    int emplace(Args&&... args) {
        return append(std::make_unique<Element>(std::forward<Args>(args)...));
    }

    // Inserts the element before position index (0..count()).
    void insertAt(int index, std::unique_ptr<Element> element) {
        assert(index >= 0 && index <= count());
        slots_.insert(slots_.begin() + index, std::move(element));
    }

    // Removes the element at index without deleting it; the caller owns it.
    std::unique_ptr<Element> removeAt(int index) {
        assert(index >= 0 && index < count());
        std::unique_ptr<Element> element = std::move(slots_[static_cast<size_t>(index)]);
        slots_.erase(slots_.begin() + index);
        return element;
    }

    // Exchanges the elements at two indices; the elements themselves stay
    // where they are in memory.
    void swapAt(int first, int second) {
        assert(first >= 0 && first < count() && second >= 0 && second < count());
        slots_[static_cast<size_t>(first)].swap(slots_[static_cast<size_t>(second)]);
    }

    // Deletes the element at index; the elements behind it move up one place.
    void deleteAt(int index) { removeAt(index); }

    // Deletes every element and empties the list.
    void deleteAll() { slots_.clear(); }

    // Index of the first element after `start` (-1 searches from the
    // beginning) whose text equals `text` byte for byte, or -1.
    int findText(const std::string& text, int start = -1) const {
        for (int i = start + 1; i < count(); ++i) {
            if (slots_[static_cast<size_t>(i)]->text == text) {
                return i;
            }
        }
        return -1;
    }

private:
    std::vector<std::unique_ptr<Element>> slots_;
};

}  // namespace korvalin
