// The "..." button's folder chooser: the shell's file dialog in folder mode
// (IFileOpenDialog with FOS_PICKFOLDERS, file-system folders only), opening
// at the folder named in the field when it exists. COM must be initialised
// on the calling thread (the program does so at start-up). Owns nothing
// after it returns.
#pragma once

#include <windows.h>

#include <string>

namespace korvalin {

// Shows the chooser modally over `owner`. True and `folder` set to the
// picked folder's full path when the user picked one; false, with `folder`
// unchanged, when the dialog was cancelled, could not be created, or the
// pick is not a file-system folder.
bool chooseFolder(HWND owner, const std::string& startFolder, std::string& folder);

}  // namespace korvalin
