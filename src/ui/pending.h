// The canvas clear and the blink phase now come from their own rooms; this header forwards to
// them for code that still includes it.
#pragma once

#include "gfx/panel.h"
#include "link/serial.h"
