// A small session log with every kind of output, for tests that need a
// whole run rather than one section.
#pragma once

#include <string>

namespace orikan::testing {

// Main menu, mail, an OLT talk with a user record, the OLT plaza, the forum
// TUSHIN with an article, and the logout; CP932 with CR LF line ends.
std::string SessionLog();

}  // namespace orikan::testing
