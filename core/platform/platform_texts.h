// Texts that name the platform's own tools and folders, one version per
// platform (platform/platform_posix.cpp, platform/platform_win32.cpp).
#pragma once

namespace kelvo {

// How to get GPSBabel, ending the memo line that says it is missing.
const char* GpsbabelInstallHint();
// Where the port map of `kelvo ports` comes from, for its help.
const char* ComMapHelp();
// What could not be read when the port map is not there.
const char* ComMapUnreadable();

}  // namespace kelvo
