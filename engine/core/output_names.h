// The names the output files of a run can have in the output directory.
#pragma once

#include <string_view>

namespace orikan {

// Whether `name` is one an output file of a run can have: a section file,
// olt.log, oltb.log, id.lst, or a forum file (a code of letters, digits,
// spaces and "_" of up to 8 bytes, then ".LOG").
bool IsOutputFileName(std::string_view name);

}  // namespace orikan
