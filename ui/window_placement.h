// WindowPlacement: the main window's stored position, kept in "Settings" /
// "WindowPos" as ten comma-separated numbers: flags, show command, minimised
// x and y, maximised x and y, and the normal rectangle's left, top, right and
// bottom. Pure text conversion; nothing here touches a window or a file.
#pragma once

#include <string>

namespace korvalin {

struct WindowPlacement {
    unsigned flags = 0;
    unsigned showCommand = 1;  // 1 shown normally, 2 minimised
    int minX = -1;
    int minY = -1;
    int maxX = -1;
    int maxY = -1;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The stored text, for example "0,1,-1,-1,-1,-1,100,120,490,360".
std::string formatWindowPlacement(const WindowPlacement& placement);

// Reads the numbers in order, each after optional blanks with an optional
// sign, separated by single commas, and stops at the first that does not
// read (or does not fit in 32 bits). Returns how many were read, 0..10; the
// fields read are stored in `placement`, the others keep their values.
// Anything after the tenth number is ignored.
int parseWindowPlacement(const std::string& text, WindowPlacement& placement);

}  // namespace korvalin
