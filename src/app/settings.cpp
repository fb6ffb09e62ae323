#include "app/settings.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/program.h"

namespace r47::app {

namespace {

constexpr const char* temporary_name = "R47CLCD.CF~";

// Writes the byte into an open file and closes it; false if either step failed.
bool write_and_close(std::FILE* f) {
    bool ok = std::fputc(selector_position, f) != EOF;
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace

void load_settings() {
    std::FILE* f = std::fopen(settings_file_name, "rb");
    if (f == nullptr) return;
    int c = std::fgetc(f);
    std::fclose(f);
    if (c == EOF) return;
    // The picture table and the status byte have room for five positions only; a byte that no
    // terminal wrote is taken as the start position.
    selector_position = c <= 4 ? static_cast<std::uint8_t>(c) : 0;
}

int save_settings() {
    // A temporary file left by an earlier failed save is stale.
    std::remove(temporary_name);
    // Something other than a file under the settings name (a directory, a device) is never
    // replaced: the file simply cannot be created there.
    std::error_code ec;
    auto status = std::filesystem::status(settings_file_name, ec);
    bool replaceable = !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
    // Write beside the old file and put the new one in place only when it is complete, so a
    // full disk cannot leave the settings truncated.
    std::FILE* t = replaceable ? std::fopen(temporary_name, "wb") : nullptr;
    if (t != nullptr) {
        if (!write_and_close(t)) {
            std::remove(temporary_name);
            return -1;
        }
        if (std::rename(temporary_name, settings_file_name) != 0) {
            std::remove(temporary_name);
            return -1;
        }
        return 0;
    }
    // No temporary file here (a directory we may not write, holding a file we may): in place.
    std::FILE* f = std::fopen(settings_file_name, "wb");
    if (f == nullptr) return 0;
    return write_and_close(f) ? 0 : -1;
}

}  // namespace r47::app
