// Archives written at test time: zips of members of any size written in pieces, or of a count
// of empty members for listings of every length, and one member in each kind of archive.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tsl::test {

// One member of a fixture archive: head, then pattern repeated up to size bytes.
struct FixtureMember {
  std::string name;
  std::int64_t size = 0;
  std::string head;
  std::string pattern = std::string(1, '\0');
};

// Writes a zip whose members come from next() until it returns false; the data is written
// in pieces, so a member of hundreds of megabytes needs no such buffer.
inline void writeFixtureZip(const std::string& path,
                            const std::function<bool(FixtureMember&)>& next, bool store = false) {
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  // Stored: a million deflate streams would take the fixture longer to write than the test.
  if (store) archive_write_zip_set_compression_store(writer);
  ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
  archive_entry* entry = archive_entry_new();
  FixtureMember member;
  std::string piece;
  std::string piecePattern;
  while (next(member)) {
    archive_entry_clear(entry);
    archive_entry_set_pathname(entry, member.name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, member.size);
    ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK);
    std::int64_t left = member.size;
    const std::int64_t headBytes = std::min<std::int64_t>(left, member.head.size());
    archive_write_data(writer, member.head.data(), static_cast<size_t>(headBytes));
    left -= headBytes;
    if (left > 0 && piecePattern != member.pattern) {
      piecePattern = member.pattern;
      piece.clear();
      while (piece.size() < (1u << 20)) piece += member.pattern;
    }
    while (left > 0) {
      const std::int64_t n = std::min<std::int64_t>(left, piece.size());
      archive_write_data(writer, piece.data(), static_cast<size_t>(n));
      left -= n;
    }
  }
  archive_entry_free(entry);
  ASSERT_EQ(archive_write_close(writer), ARCHIVE_OK);
  archive_write_free(writer);
}

inline void writeFixtureZip(const std::string& path, std::vector<FixtureMember> members) {
  size_t at = 0;
  writeFixtureZip(path, [&](FixtureMember& member) {
    if (at == members.size()) return false;
    member = members[at++];
    return true;
  });
}

// A zip of count empty members named like "d012/f0001234".
inline void writeCountedZip(const std::string& path, int count) {
  int made = 0;
  char name[32];
  writeFixtureZip(
      path,
      [&](FixtureMember& member) {
        if (made == count) return false;
        std::snprintf(name, sizeof name, "d%03d/f%07d", made % 1000, made);
        member = FixtureMember{name, 0, {}, "x"};
        ++made;
        return true;
      },
      true);
}

enum class ArchiveKind { Zip, SevenZip, Tar, TarGz, GzipAlone };

// An archive of the kind holding the one member; a gzip alone holds only the bytes.
inline void writeOneMemberArchive(const std::string& path, ArchiveKind kind,
                                  const std::string& member, const std::string& bytes) {
  archive* writer = archive_write_new();
  switch (kind) {
    case ArchiveKind::Zip:
      archive_write_set_format_zip(writer);
      break;
    case ArchiveKind::SevenZip:
      archive_write_set_format_7zip(writer);
      break;
    case ArchiveKind::Tar:
      archive_write_set_format_pax_restricted(writer);
      break;
    case ArchiveKind::TarGz:
      archive_write_set_format_pax_restricted(writer);
      archive_write_add_filter_gzip(writer);
      break;
    case ArchiveKind::GzipAlone:
      archive_write_set_format_raw(writer);
      archive_write_add_filter_gzip(writer);
      break;
  }
  ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, member.c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
  ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK);
  ASSERT_EQ(archive_write_data(writer, bytes.data(), bytes.size()),
            static_cast<la_ssize_t>(bytes.size()));
  archive_entry_free(entry);
  ASSERT_EQ(archive_write_close(writer), ARCHIVE_OK);
  archive_write_free(writer);
}

}  // namespace tsl::test
