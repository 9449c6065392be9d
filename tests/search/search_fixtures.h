// Small trees and archives for the search tests, and the walk run to its end on the test's
// own thread.
#pragma once

#include "core/text.h"
#include "search/hit_block.h"
#include "search/search_criteria.h"
#include "search/search_results_model.h"
#include "search/search_walk.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tsl::test {

inline SearchForm::Pattern searchPattern(const char* text, bool regex = false,
                                         bool matchCase = true) {
  return {true, regex, matchCase, wxString::FromUTF8(text)};
}

inline SearchCriteria compiled(const SearchForm& form) {
  bool ok = false;
  wxString error;
  SearchCriteria criteria = compileSearchCriteria(form, ok, error);
  EXPECT_TRUE(ok) << error;
  return criteria;
}

struct WalkResult {
  std::vector<SearchHit> hits;
  SearchOutcome outcome;

  // The hits' full paths as file-system bytes.
  std::set<std::string> paths() const {
    std::set<std::string> out;
    for (const SearchHit& hit : hits) out.insert(toFileName(hit.fullPath));
    return out;
  }
};

inline WalkResult walkTree(const std::string& root, const SearchForm& form,
                           const SearchLimits& limits = {}, bool fullPaths = true) {
  const SearchCriteria criteria = compiled(form);
  WalkResult result;
  SearchWalk walk(criteria, limits, CancelToken());
  if (!fullPaths) walk.leaveOutFullPaths();
  result.outcome = walk.run(fromFileName(root),
                            [&](SearchHit hit) { result.hits.push_back(std::move(hit)); }, {});
  return result;
}

// The walk's hits kept as the search's job keeps them, in records, and shown by the results:
// each row's entry and full path as a hit.
inline WalkResult walkIntoResults(const std::string& root, const SearchForm& form,
                                  const SearchLimits& limits = {}) {
  const SearchCriteria criteria = compiled(form);
  WalkResult result;
  SearchWalk walk(criteria, limits, CancelToken());
  std::vector<HitBlock> blocks;
  HitBlock block(2);  // small, so that the hits fill several
  walk.collectInto(&block, [&] {
    if (block.full()) blocks.push_back(std::exchange(block, HitBlock(2)));
  });
  result.outcome = walk.run(fromFileName(root), {}, {});
  blocks.push_back(std::move(block));
  SearchResultsModel results(fromFileName(root));
  results.appendBlocks(std::move(blocks));
  for (std::size_t row = 1; row < results.rowCount(); ++row)
    result.hits.emplace_back(results.entry(row), results.fullPath(row));
  return result;
}

// The NUL-separated lines a command prints, as a set.
inline std::set<std::string> commandLines(const std::string& command) {
  std::set<std::string> out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::string current;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == 0) {
      out.insert(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(c));
    }
  }
  ::pclose(pipe);
  return out;
}

struct ArchiveMember {
  std::string name;
  std::string contents;
  // When set, writes the member's bytes instead of contents (size bytes in all).
  std::int64_t size = -1;
  std::function<void(archive*)> write{};
};

// A zip (deflated) or a gzip-compressed tar at path.
inline void writeArchive(const std::string& path, bool zip,
                         const std::vector<ArchiveMember>& members) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  archive* writer = archive_write_new();
  if (zip) {
    archive_write_set_format_zip(writer);
  } else {
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
  }
  ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
  for (const ArchiveMember& m : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, m.name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry,
                           m.size >= 0 ? m.size : static_cast<la_int64_t>(m.contents.size()));
    archive_write_header(writer, entry);
    if (m.write)
      m.write(writer);
    else
      archive_write_data(writer, m.contents.data(), m.contents.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

}  // namespace tsl::test
