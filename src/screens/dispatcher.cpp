#include "screens/dispatcher.h"

namespace r47::screens {

void draw_screen() {}
void reset_list_tops() {}

}  // namespace r47::screens
