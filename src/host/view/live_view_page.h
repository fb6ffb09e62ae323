// The browser page of the live view, built into the program from live_view_page/ so that it is
// always the page this build expects.
#pragma once

namespace r47::host {

extern const char live_view_index_html[];
extern const char live_view_js[];

}  // namespace r47::host
