// Whether the process runs with the administrator's rights.
#pragma once

#include <string>

namespace tsl {

// True when the effective user id is 0. Decided once per process.
bool isProcessElevated();

// The account name of user id 0 ("root" unless the account database says otherwise), for
// the window title and the elevated-privileges warning.
std::string elevatedAccountName();

}  // namespace tsl
