/*
 * Carries the Find Files fields between rememberedFindFields and the "findFiles" object of the
 * settings document. Two tables pair each JSON key with a pointer to a member of FindFilesFields,
 * and both the writer and the reader walk them, so a row added to a table, with its array size
 * raised, is saved and restored alike.
 */
#include "session/find_files_section.h"

#include "core/text.h"
#include "model/find_files_fields.h"
#include "session/session_store.h"

#include <array>

namespace tsl {

namespace {

using nlohmann::json;

struct FindFilesText {
  const char* key;
  wxString FindFilesFields::*field;
};

// The fallback is the value a flag takes when its key is absent; texts need none, since an absent
// text becomes empty.
struct FindFilesFlag {
  const char* key;
  bool FindFilesFields::*field;
  bool fallback;
};

// In the order they are read: a type error stops the reading at its member, and what came
// before it stays read.
constexpr std::array<FindFilesText, 11> kFindFilesTexts = {{
    {"nameMatch", &FindFilesFields::nameMatch},
    {"nameExclude", &FindFilesFields::nameExclude},
    {"textInclude", &FindFilesFields::textInclude},
    {"textExclude", &FindFilesFields::textExclude},
    {"archInclude", &FindFilesFields::archInclude},
    {"archExclude", &FindFilesFields::archExclude},
    {"dateFrom", &FindFilesFields::dateFrom},
    {"dateTo", &FindFilesFields::dateTo},
    {"sizeMin", &FindFilesFields::sizeMin},
    {"sizeMax", &FindFilesFields::sizeMax},
    {"perms", &FindFilesFields::perms},
}};

constexpr std::array<FindFilesFlag, 5> kFindFilesFlags = {{
    {"typeFile", &FindFilesFields::typeFile, true},
    {"typeDir", &FindFilesFields::typeDir, true},
    {"typeArchive", &FindFilesFields::typeArchive, true},
    {"advanced", &FindFilesFields::advanced, false},
    {"archiveContent", &FindFilesFields::archiveContent, false},
}};

}  // namespace

void writeFindFiles(json& document) {
  const FindFilesFields& fields = rememberedFindFields();
  json object = json::object();
  for (const FindFilesText& text : kFindFilesTexts) object[text.key] = toUtf8(fields.*text.field);
  for (const FindFilesFlag& flag : kFindFilesFlags) object[flag.key] = fields.*flag.field;
  document["findFiles"] = std::move(object);
}

void readFindFiles(const json& value) {
  // Past this test no field keeps its old value by being absent: an empty object resets every
  // field listed in the tables.
  if (!value.is_object()) return;
  FindFilesFields& fields = rememberedFindFields();
  for (const FindFilesText& text : kFindFilesTexts) {
    const auto found = value.find(text.key);
    // sessionWxString throws before the assignment, so the field with the bad value is itself left
    // unchanged.
    fields.*text.field = found == value.end() ? wxString() : sessionWxString(*found);
  }
  for (const FindFilesFlag& flag : kFindFilesFlags) {
    const auto found = value.find(flag.key);
    fields.*flag.field = found == value.end() ? flag.fallback : sessionBool(*found);
  }
}

}  // namespace tsl
