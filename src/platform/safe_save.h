// Replacing a whole file so that, whatever fails, the old or the new contents are on disk.
//
// The new bytes go to a temporary file beside the final target (symbolic links resolved, so
// the file a link points to is replaced and the link stays), named after the target with
// ".tsln-save-{process id}-{attempt}" appended, created with mode 0600. It takes the target's
// permission bits and, where the system allows, its owner and group, is flushed to the disk,
// renamed over the target, and the directory is flushed too.
//
// A target with other hard links cannot be replaced that way without splitting it from its
// other names: the caller's question chooses between the replacement (the other names keep the
// old contents) and writing over the file itself, which every name sees but which a crash
// midway leaves neither old nor new. Without a question it is written in place.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tsl {

// The reasons a save fails with; callers append them to their own message.
inline constexpr const char* kSaveNoTemporary = "could not create a temporary file next to it";
inline constexpr const char* kSaveWriteFailed = "could not write the new contents (out of space?)";
inline constexpr const char* kSavePlaceFailed = "could not put the new contents in place";
inline constexpr const char* kSaveNotWritable = "the file is not writable";
inline constexpr const char* kSaveKeptHardLinks =
    "the file has other hard links, and the save was called off";

// The answers to a save over a file that has other hard links.
enum class LinkedSave {
  Replace,       // a new file takes this name; the other names keep the old contents
  WriteInPlace,  // every name sees the new contents; a crash midway leaves a mix
  CallOff,
};

struct SaveOptions {
  // Asked when the target has other hard links, with its path and link count. Without it the
  // file is written in place.
  std::function<LinkedSave(const std::string& path, std::uint64_t linkCount)> overHardLinks;
};

// The number of hard links of the file a save of target would replace (symbolic links
// followed, as the save follows them); 0 when there is none or it is no regular file.
std::uint64_t saveTargetLinkCount(const wxString& target);

// The name of a save's temporary file beside path, for the saving process and attempt.
std::string saveTemporaryName(const std::string& path, int processId, int attempt);

// Removes what saves killed midway left in the folder of path: regular files of this user named
// like saveTemporaryName's whose process is gone. A save in progress in another living process
// keeps its file.
void removeStaleSaveTemporaries(const std::string& path);

// Writes bytes as the complete new contents of target. True when they are in place; on failure
// the target is as it was, no temporary file remains and error (when given) receives one of
// the reasons above. An empty target fails at once without a reason.
bool saveFileAtomically(const wxString& target, std::string_view bytes, wxString* error = nullptr,
                        const SaveOptions& options = {});

// The same with the reason always wanted.
bool saveFileAtomically(const wxString& target, std::string_view bytes, wxString& error,
                        const SaveOptions& options = {});

}  // namespace tsl
