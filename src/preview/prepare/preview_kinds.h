// The kind table: everything the program knows of a kind a name suggests, said once. A row
// tells how the kind is recognised from the name, how the worker prepares it, whether the
// preparation may end in text, and how an archive member of it is read (streamed as text while
// it arrives, or extracted whole up to a size gate). Which view shows it follows from the type
// the preparation leaves in the result (PreparedKind), which the file view visits without a
// catch-all. The table is checked when it is compiled: every kind has exactly one row, and
// every row says every piece.
#pragma once

#include "core/cancel_token.h"
#include "preview/prepare/preview_request.h"

#include <cstddef>
#include <cstdint>

namespace tsl {

// How an archive member of a kind is read.
struct MemberRead {
  enum Mode : std::uint8_t {
    Streamed,  // shown as text while it arrives
    Whole,     // extracted whole, at most limit bytes, then prepared as bytes held in memory
    // Whole while the text view lays it out (JSON as a tree), streamed when it shows text as
    // it is.
    StreamedUnlessLaidOut,
    NeverAMember,  // the name is never taken for this kind inside an archive
  };
  Mode mode = Streamed;
  std::int64_t limit = 0;
  // A member above the limit is still streamed as text (a page, a table or a document tree
  // too large to lay out is still text); else it is no preview.
  bool textBeyond = false;
  // Whole pictures only: whether the member's first headBytes bytes already say that the
  // picture would be refused by its size; then the rest is never extracted, and the view says
  // the picture could not be shown within the limits. Null: the member is extracted whole.
  bool (*pictureRefusedByHead)(const std::uint8_t* bytes, std::size_t count) = nullptr;
  std::size_t headBytes = 0;

  static constexpr MemberRead streamed() { return {Streamed, 0, false}; }
  static constexpr MemberRead whole(std::int64_t limit, bool textBeyond) {
    return {Whole, limit, textBeyond};
  }
  static constexpr MemberRead wholeUnlessPictureRefusedByHead(
      std::int64_t limit, bool (*refused)(const std::uint8_t*, std::size_t), std::size_t head) {
    return {Whole, limit, false, refused, head};
  }
  static constexpr MemberRead streamedUnlessLaidOut(std::int64_t limit) {
    return {StreamedUnlessLaidOut, limit, true};
  }
  static constexpr MemberRead neverAMember() { return {NeverAMember, 0, false}; }
};

// What a kind's preparation did: settled the result, or declined the content, which is then
// tried as a picture and as text (a damaged font or a misnamed file may still be readable).
enum class KindPrepared : std::uint8_t { Settled, Declined };

// Whether the preparation of a kind may end in text, for which the view hands it a document.
enum class MayEndInText : std::uint8_t { No, Yes };

struct PreviewKindRow {
  using Recognise = bool (*)(const PreviewRequest& request);
  using Prepare = KindPrepared (*)(PreviewRequest& request, PreparedPreview& result,
                                   const CancelToken& cancel);

  // Every piece is a parameter: a row that leaves one out does not build.
  constexpr PreviewKindRow(ExtensionKind kind, Recognise recognise, Prepare prepare,
                           MayEndInText mayEndInText, MemberRead member)
      : kind(kind),
        recognise(recognise),
        prepare(prepare),
        mayEndInText(mayEndInText),
        member(member) {}

  ExtensionKind kind;
  // From the name and the request's flags alone; the rows are asked in order.
  Recognise recognise;
  // On the worker, after the archive probe.
  Prepare prepare;
  MayEndInText mayEndInText;
  MemberRead member;
};

// The first row whose recognise accepts the request; the last row accepts everything.
const PreviewKindRow& previewKindOf(const PreviewRequest& request);

// How a member of this name is read, with StreamedUnlessLaidOut settled for the view's mode.
MemberRead memberReadFor(const wxString& memberName, bool plain);

}  // namespace tsl
