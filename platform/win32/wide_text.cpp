/*
 * Converts between UTF-8 and UTF-16 with the two-call pattern of the Win32 conversion functions:
 * the first call measures and the second fills a buffer of exactly that size. Lengths are passed
 * explicitly, so no terminator is counted or written. toLongPath picks out drive-letter and UNC
 * paths, makes them absolute and normal through GetFullPathNameW, and adds the long-path prefix.
 */
#include <windows.h>

#include "platform/win32/wide_text.h"

namespace korvalin {

std::wstring toWide(const std::string& text) {
    // The conversion calls report failure as 0, so empty input returns before them and the empty
    // result stays unambiguous.
    if (text.empty()) {
        return std::wstring();
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

std::string toUtf8(const wchar_t* text, std::size_t length) {
    if (length == 0) {
        return std::string();
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) {
        return std::string();
    }
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr,
                        nullptr);
    return utf8;
}

std::string toUtf8(const std::wstring& text) {
    return toUtf8(text.data(), text.size());
}

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// The absolute, normal form of `path`: "." and ".." resolved, "/" turned
// into a backslash. A path with the long-path prefix must be in this form,
// since the system takes it as it is. `path` itself when it cannot be had.
std::wstring normalPath(const std::wstring& path) {
    // With no buffer the call returns the size needed, terminator included. The second call
    // returns the length without it, so length >= size means the buffer was too small.
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return path;
    }
    full.resize(length);
    return full;
}

}  // namespace

std::wstring toLongPath(const std::string& path) {
    // A drive path is a letter, a colon and a separator, as in "C:/a"; "C:a" does not qualify. A
    // UNC path starts with two separators not followed by '?' or '.', so "\\?\..." and "\\.\..."
    // are only converted.
    const bool drive = path.size() >= 3 && path[1] == ':' && isSeparator(path[2]);
    const bool unc = path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]) &&
                     path[2] != '?' && path[2] != '.';
    if (!drive && !unc) {
        return toWide(path);
    }
    const std::wstring full = normalPath(toWide(path));
    // "\\server\share" drops its two leading backslashes and becomes "\\?\UNC\server\share".
    if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\') {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

}  // namespace korvalin
