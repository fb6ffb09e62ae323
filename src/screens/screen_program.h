// The program screens' helper that the cycle edit screens share.
#pragma once

namespace r47::screens {

// A parameter's label without its trailing "=", in text_scratch: the soft-key text that names
// the parameter ("FV=" gives FV).
const char* parameter_key_text(const char* label);

}  // namespace r47::screens
