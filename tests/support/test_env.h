// The private environment every test process runs in.
#pragma once

#include <string>

namespace tsl::test {

// Points HOME and the XDG folders at a fresh temporary tree and sets a UTF-8 character
// locale, so no test reads or writes the real user's files. Called by the test mains.
void setUpTestEnvironment();
void tearDownTestEnvironment();

// The temporary HOME of this test process.
const std::string& testHome();

}  // namespace tsl::test
