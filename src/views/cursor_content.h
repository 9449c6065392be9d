// The short form of the entry under a panel's listing cursor that commands, menus and the
// function bar test; viewers and content views are given the whole reference instead
// (archive/content_ref.h).
#pragma once

#include "archive/content_ref.h"

#include <wx/string.h>

namespace tsl {

struct FocusedItem {
  bool valid = false;
  bool isDirectory = false;
  bool isParent = false;
  wxString name;
  wxString path;  // empty for rows without a path on disk
};

}  // namespace tsl
