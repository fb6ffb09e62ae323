// R47CLCD.CFG in the current directory: one byte, the selector position.
#pragma once

namespace r47::app {

inline constexpr const char* settings_file_name = "R47CLCD.CFG";

void load_settings();
// 0 after writing the file, also when it could not be created or may not be written (a
// read-only file is left as it is); -1 when writing, syncing or putting it in place failed
// (255 as an exit code). A failed write leaves the old file intact.
int save_settings();

}  // namespace r47::app
