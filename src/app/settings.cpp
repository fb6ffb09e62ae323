#include "app/settings.h"

#include <cstdio>

#include "app/program.h"
#include "platform/files.h"

namespace r47::app {

namespace {

constexpr const char* temporary_name = "R47CLCD.CF~";

}  // namespace

void load_settings() {
    std::uint8_t byte = 0;
    if (platform::read_file(settings_file_name, &byte, 1) != 1) return;
    // The picture table and the status byte have room for five positions only; a byte that no
    // terminal wrote is taken as the start position.
    selector_position = byte <= 4 ? byte : 0;
}

int save_settings() {
    // A settings file that is a link is kept up to date where it points, as writing through
    // the name always did; one that may not be written stays as it is.
    std::uint8_t byte = selector_position;
    // A link someone else could have planted is not followed: the selector is not saved, and
    // the exit says so as it does for a write that failed.
    auto result = platform::write_file(settings_file_name, temporary_name, &byte, 1,
                                       platform::AtALink::update_target);
    if (result == platform::FileWrite::refused) {
        std::fprintf(stderr,
                     "r47clcd: %s: a link that another user or a folder others may write could "
                     "have put there; left as it is, the selector not saved\n",
                     settings_file_name);
        std::fflush(stderr);
    }
    return result == platform::FileWrite::failed || result == platform::FileWrite::refused ? -1 : 0;
}

}  // namespace r47::app
