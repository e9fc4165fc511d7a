// The three standard descriptors, made safe to rely on at program start.
#pragma once

namespace orikan {

// Open the null device on each of descriptors 0, 1 and 2 that is closed
// (standard input for reading, the other two for writing), so that no file
// or pipe the program opens later takes one of their numbers and gets
// read or written as standard input or output. Call it first in main(),
// before anything opens a file. False when a closed one could not be
// filled; the program then goes on as before.
bool OpenClosedStandardDescriptors();

}  // namespace orikan
