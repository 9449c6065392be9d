/*
 * Builds the request a preview starts from, out of what the caller already knows: an entry's
 * facts, a member's bytes, or the place of a member to be checked. Nothing is read from disk here;
 * the functions fill in fields and leave the others at their defaults. documentLoaderWanted then
 * judges such a request and tells whether its preparation needs a text loader.
 */
#include "preview/prepare/preview_request.h"

#include "preview/prepare/preview_facts_cache.h"
#include "preview/prepare/preview_kinds.h"

namespace tsl {

namespace {

// Only the name's final component counts: a dot in a folder name is no extension.
wxString finalComponent(const wxString& name) {
  const size_t slash = name.rfind('/');
  return slash == wxString::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::shared_ptr<const std::string> shareBytes(const std::string& bytes) {
  return std::make_shared<const std::string>(bytes);
}

wxString lowerExtension(const wxString& name) {
  // The folder part goes first, so "a.b/README" has no extension. "x.tar.GZ" gives "gz",
  // ".profile" gives nothing because its dot is at position 0, and "name." gives an empty string
  // too.
  const wxString leaf = finalComponent(name);
  const size_t dot = leaf.rfind('.');
  if (dot == wxString::npos || dot == 0) return {};
  return leaf.substr(dot + 1).Lower();
}

PreviewRequest requestForEntry(const wxString& path, const wxString& name, const EntryFacts& facts,
                               bool plain, bool pdfAllowed, const PreviewFactsCache* cache) {
  PreviewRequest request;
  request.plain = plain;
  request.path = path;
  request.name = name;
  request.pdfAllowed = pdfAllowed;
  if (facts.valid) {
    request.extension = facts.typeText.Lower();
    // The limit itself still counts as within: 33554432 bytes pass, 33554433 do not.
    request.withinRenderLimit = facts.size < kRenderLimit + 1;
    request.factsKey = {facts.identity, static_cast<std::int64_t>(facts.size), facts.modified};
  } else {
    request.extension = lowerExtension(name);
    request.needsFacts = true;
  }
  // Without valid facts the key keeps identity 0, for which nothing is cached, so both answers
  // stay unset. A cached "no" is stored as false, which the optional keeps apart from "not known".
  if (cache) {
    bool value = false;
    if (cache->lookup(request.factsKey, PreviewFact::archive, value)) request.knownArchive = value;
    if (cache->lookup(request.factsKey, PreviewFact::imageContent, value))
      request.knownImage = value;
  }
  return request;
}

PreviewRequest requestForMemberBytes(const std::string& bytes, const wxString& memberName,
                                     const wxString& displayPath, bool plain, bool pdfAllowed) {
  PreviewRequest request;
  request.plain = plain;
  request.isMember = true;
  request.name = memberName;
  request.extension = lowerExtension(memberName);
  request.pdfAllowed = pdfAllowed && !displayPath.empty();
  request.withinTableLimit = bytes.size() < kTableLimit + 1;
  const ExtensionKind kind = request.extensionKind();
  // The web page reads a PDF member from the view's own copy, not from the request.
  if (kind != ExtensionKind::Pdf) request.bytes = shareBytes(bytes);
  return request;
}

PreviewRequest requestForMemberCheck(const ArchiveLocation& location, const wxString& memberPath,
                                     const wxString& name) {
  PreviewRequest request;
  request.path = location.archivePath;
  request.location = ArchiveMember{location, memberPath};
  request.name = name;
  request.checkMemberArchive = true;
  return request;
}

bool documentLoaderWanted(const PreviewRequest& request) {
  // Must come before the kind is asked: a member check carries no extension to judge by.
  if (request.checkMemberArchive) return false;
  if (request.needsFacts) return true;
  return previewKindOf(request).mayEndInText == MayEndInText::Yes;
}

}  // namespace tsl
