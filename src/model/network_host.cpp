/*
 * Reduces a computer name or server path to a comparison key by stripping in a fixed order.
 */
#include "model/network_host.h"

namespace tsl {

wxString hostKey(const wxString& text) {
  wxString key = text.Lower();
  if (key.StartsWith("smb://")) key.erase(0, 6);
  size_t start = 0;
  while (start < key.length() && (key[start] == '\\' || key[start] == '/')) ++start;
  key.erase(0, start);
  while (!key.empty() && (key.Last() == '.' || key.Last() == '/' || key.Last() == '\\'))
    key.RemoveLast();
  // Tested after the trim: "nas.local./" ends in ".local" only by now.
  if (key.EndsWith(".local")) key.erase(key.length() - 6);
  return key;
}

}  // namespace tsl
