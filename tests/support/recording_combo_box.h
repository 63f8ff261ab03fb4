// A combo box that keeps its items in a vector and records every call, so a
// test can compare both the resulting items and the exact operations.
// It owns its items; an index out of range fails the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/combo_box.h"

namespace korvalin {

class RecordingComboBox : public ComboBox {
public:
    void appendItem(const std::string& text) override {
        items.push_back(text);
        calls.push_back("append " + text);
    }
    void insertFirstItem(const std::string& text) override {
        items.insert(items.begin(), text);
        if (current >= 0) {
            ++current;
        }
        calls.push_back("insert0 " + text);
    }
    void deleteItem(int index) override {
        ASSERT_GE(index, 0);
        ASSERT_LT(index, itemCount());
        items.erase(items.begin() + index);
        if (index == current) {
            current = -1;
        } else if (index < current) {
            --current;
        }
        calls.push_back("delete " + std::to_string(index));
    }
    void selectFirstItem() override {
        if (!items.empty()) {
            current = 0;
            edit = items[0];
        }
        calls.push_back("select0");
    }
    int itemCount() const override { return static_cast<int>(items.size()); }
    int currentIndex() const override { return current; }
    std::string editText() const override { return edit; }

    std::vector<std::string> items;
    std::vector<std::string> calls;
    int current = -1;
    std::string edit;
};

}  // namespace korvalin
