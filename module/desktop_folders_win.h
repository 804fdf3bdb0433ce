// The module's two folders ("\Windows", "\My Documents") are named from the root of the current
// drive, as the device names them. On the device that is the one file system, so the name is the
// folder. On a desktop it is read against the current drive at each use, and a host that changes
// its current directory after the load (a file dialog does) would make every later append go to
// a folder that does not exist there. So attach fixes each folder once.
#pragma once

#include <cstddef>

// Makes `folder` (a path from the root, zero-terminated, room for `chars` units) the whole path
// it names now: "L:\Windows", or "\\server\share\Windows" under a network folder. Left as it is
// on the device (nothing to fix) and when the whole path would not fit.
void fixFolderAtAttach(char16_t* folder, size_t chars);
