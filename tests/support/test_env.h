// The private environment every test process runs in.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tsl::test {

// Points HOME and the XDG folders at a fresh temporary tree and sets a UTF-8 character
// locale, so no test reads or writes the real user's files. Called by the test mains.
void setUpTestEnvironment();
void tearDownTestEnvironment();

// The temporary HOME of this test process.
const std::string& testHome();

// Remembers environment variables and puts them back (set or unset, as they were) when it goes,
// so that a case changing them leaves the next case of the same program the usual environment.
// Restoring TZ takes effect at once.
class SavedEnv {
 public:
  SavedEnv(std::initializer_list<const char*> names);
  ~SavedEnv();
  SavedEnv(const SavedEnv&) = delete;
  SavedEnv& operator=(const SavedEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tsl::test
