/*
 * Recognises, measures and rasterises SVG drawings held in memory. Probing and decoding take one
 * path: readSvgText yields plain text, inflating gzip, looksLikeSvg turns away text without an svg
 * root, and SvgDocument::load parses the rest. Loading and drawing happen inside svgOnLargeStack,
 * whose bool result carries refusals and exceptions back to the caller. decodeSvgToFit picks a
 * drawing size, shrinks it to the fit box and lets renderSvgDocument convert cairo's pixels into
 * separate RGB and alpha planes. renderSvgText enters after the reader and the sniff, so it takes
 * text that is already inflated and a size chosen by its caller.
 */
#include "formats/pictures/svg_image.h"

#include <librsvg/rsvg.h>
#include <pthread.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

namespace tsl {

namespace {

bool svgIsSpace(std::uint8_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The position just after `needle`, searched from `from`; npos when it does not occur.
std::size_t svgSkipPast(std::string_view text, std::size_t from, std::string_view needle) {
  const std::size_t at = text.find(needle, from);
  return at == std::string_view::npos ? at : at + needle.size();
}

// isnormal refuses NaN, infinities, zero and subnormals, and the comparisons then refuse
// negatives. svgDrawingSize divides by the longer side and relies on this check having passed.
bool svgSizeUsable(double width, double height) {
  return std::isnormal(width) && std::isnormal(height) && width > 0 && height > 0;
}

// The drawing size: the longer side brought into 1,024..4,096, the other in proportion.
void svgDrawingSize(double width, double height, std::int32_t& drawWidth,
                    std::int32_t& drawHeight) {
  const double longer = height > width ? height : width;
  // One factor serves both sides, which keeps the proportions. 300 x 150 has its longer side
  // raised to 1,024 and is drawn at 1,024 x 512; 8,192 x 2,048 is halved to 4,096 x 1,024; a
  // longer side already in range gives a factor of 1.
  const double scale = std::clamp(longer, 1024.0, 4096.0) / longer;
  const auto side = [scale](double v) {
    const double rounded = std::round(v * scale);
    // A very thin drawing can round to nothing: 10,000 x 1 scales by 0.4096 and its short side
    // would become 0, so it is held at 1. The negated comparison also catches NaN, which fails
    // every ordering test and could not be cast.
    if (!(rounded >= 1.0)) return std::int32_t{1};
    if (rounded > 2147483647.0) return std::int32_t{2147483647};
    return static_cast<std::int32_t>(rounded);
  };
  drawWidth = side(width);
  drawHeight = side(height);
}

// The renderer descends the drawing recursively, a few kilobytes of stack per nested element,
// and the thread that asks may have a small stack (a worker's, a toolkit handler's): a hostile
// drawing nested a few hundred levels deep would overflow it. Loading and drawing therefore run
// on a thread of our own whose stack is far larger than any drawing the parser accepts can use.
// Its memory is reserved, not committed, so an ordinary drawing costs little of it.
constexpr std::size_t kSvgStackBytes = std::size_t{256} << 20;

// Runs work on a new thread and blocks until it ends. False means that the thread could not be
// started, that work returned false or that it threw; callers cannot tell these apart.
bool svgOnLargeStack(const std::function<bool()>& work) {
  struct Call {
    const std::function<bool()>* work;
    bool result = false;
  } call{&work};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, kSvgStackBytes) == 0 &&
                       pthread_create(
                           &thread, &attributes,
                           [](void* argument) -> void* {
                             auto* c = static_cast<Call*>(argument);
                             // An exception leaving a thread's start function would end the whole
                             // process, so it is turned into a plain failure here.
                             try {
                               c->result = (*c->work)();
                             } catch (...) {
                               c->result = false;
                             }
                             return nullptr;
                           },
                           &call) == 0;
  // The attributes are only read while the thread is being created, so they can go at once,
  // whether or not it started.
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  // The thread holds a pointer to call, and work refers to the caller's locals. Joining before the
  // return keeps both alive long enough and makes everything the thread wrote visible here.
  pthread_join(thread, nullptr);
  return call.result;
}

}  // namespace

std::unique_ptr<SvgDocument> SvgDocument::load(const char* text, std::size_t size) {
  if (text == nullptr || size == 0) return nullptr;
  // The stream borrows text without copying it (no destroy function is given), so text must stay
  // alive while the synchronous parse below reads it.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(text, static_cast<gssize>(size), nullptr);
  if (stream == nullptr) return nullptr;
  // No base file: librsvg then refuses every reference outside the document.
  RsvgHandle* handle =
      rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, nullptr);
  g_object_unref(stream);
  if (handle == nullptr) return nullptr;
  // Set before the size is asked for, because lengths in physical units are converted with it: at
  // 96 dpi a width of 1in gives 96 pixels.
  rsvg_handle_set_dpi(handle, 96.0);
  double width = 0, height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
    // Relative width or height (or none): the view box gives the size.
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength lengthWidth, lengthHeight;
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lengthWidth, &hasHeight, &lengthHeight,
                                         &hasViewBox, &viewBox);
    // With no view box either, the size stays 0. The document still loads, and it is left to
    // svgSizeUsable to refuse it where an intrinsic size is needed.
    width = hasViewBox ? viewBox.width : 0;
    height = hasViewBox ? viewBox.height : 0;
  }
  // The non-throwing form leaves a chance to release the handle when memory runs out; until it is
  // stored in the document, nothing else owns it.
  std::unique_ptr<SvgDocument> document(new (std::nothrow) SvgDocument());
  if (!document) {
    g_object_unref(handle);
    return nullptr;
  }
  document->handle_ = handle;
  document->width_ = static_cast<float>(width);
  document->height_ = static_cast<float>(height);
  return document;
}

SvgDocument::~SvgDocument() {
  // Copying is deleted, so the reference taken in load is dropped exactly once.
  if (handle_ != nullptr) g_object_unref(static_cast<RsvgHandle*>(handle_));
}

// Steps over white space, processing instructions, comments and document type declarations, in
// whatever order they come, and judges the first thing that is none of these. An opener with no
// matching end means false, and so does input that runs out first.
bool looksLikeSvg(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return false;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  // A UTF-8 byte order mark may come before the markup, and only at the very start.
  if (size >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
  while (true) {
    while (at < size && svgIsSpace(data[at])) ++at;
    if (at >= size) return false;
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<?")) {
      at = svgSkipPast(text, at + 1, "?>");
      if (at == std::string_view::npos) return false;
    } else if (rest.starts_with("<!--")) {
      at = svgSkipPast(text, at + 2, "-->");
      if (at == std::string_view::npos) return false;
    } else if (rest.starts_with("<!DOCTYPE")) {
      // The internal subset between brackets may hold declarations with their own '>', so when '['
      // comes first the search for the closing '>' starts after the ']'.
      std::size_t scan = text.find_first_of(">[", at + 9);
      if (scan == std::string_view::npos) return false;
      if (text[scan] == '[') {
        scan = svgSkipPast(text, scan, "]");
        if (scan == std::string_view::npos) return false;
      }
      at = svgSkipPast(text, scan, ">");
      if (at == std::string_view::npos) return false;
    } else {
      break;
    }
  }
  if (data[at] != '<') return false;
  const std::size_t nameStart = at + 1;
  std::size_t nameEnd = nameStart;
  while (nameEnd < size && !svgIsSpace(data[nameEnd]) && data[nameEnd] != '/' &&
         data[nameEnd] != '>')
    ++nameEnd;
  // A bare "<svg" at the end of the data leaves 3 bytes for the name and is refused, since nothing
  // shows that the name ends there.
  if (size - nameStart < 4 && nameEnd == size) return false;
  const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
  // A namespace prefix is accepted, as in "svg:svg". The length test demands at least one
  // character before the colon, so ":svg" alone fails.
  return name == "svg" || (name.size() > 4 && name.ends_with(":svg"));
}

// Fills text with at most limit bytes, from gzip or plain input. After a failure text may hold
// part of the output, so it counts only when the result is true. Inflated text must not be empty,
// while plain input of size 0 is accepted.
bool readSvgText(const std::uint8_t* data, std::size_t size, std::size_t limit, std::string& text) {
  try {
    if (data == nullptr) return false;
    if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
      text.clear();
      z_stream zs{};
      // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its
      // own format.
      if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return false;
      // Ends the inflate state on every way out, including an append that throws.
      struct Closer {
        z_stream* zs;
        ~Closer() { inflateEnd(zs); }
      } closer{&zs};
      std::size_t offset = 0;
      int status = Z_OK;
      constexpr std::size_t kChunk = 65536;
      unsigned char chunk[kChunk];
      while (status != Z_STREAM_END) {
        if (zs.avail_in == 0) {
          if (offset >= size) return false;  // ends before the stream does
          // avail_in is a uInt, which can be narrower than size_t, so large input is handed over
          // in pieces of at most 1 GiB.
          const std::size_t take = std::min<std::size_t>(size - offset, 1u << 30);
          zs.next_in = const_cast<Bytef*>(data + offset);
          zs.avail_in = static_cast<uInt>(take);
          offset += take;
        }
        zs.next_out = chunk;
        zs.avail_out = kChunk;
        status = inflate(&zs, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) return false;
        const std::size_t produced = kChunk - zs.avail_out;
        // Tested before appending, so a small file that inflates enormously never makes text pass
        // the limit. text.size() stays within limit, which keeps the subtraction from wrapping.
        // With a limit of 100,000, a first full chunk of 65,536 leaves 34,464, and a second full
        // one is refused.
        if (produced > limit - text.size()) return false;
        text.append(reinterpret_cast<const char*>(chunk), produced);
      }
      return !text.empty();
    }
    if (size > limit) return false;
    text.assign(reinterpret_cast<const char*>(data), size);
    return true;
  } catch (...) {
    return false;
  }
}

// Gathers what it can and returns early at the first failure, so compressed is reported even for a
// file that cannot be read. A document that loads with an unusable size keeps its width and height
// but is not valid.
SvgFacts probeSvg(const std::uint8_t* data, std::size_t size) {
  SvgFacts facts;
  if (data == nullptr) return facts;
  facts.compressed = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
  try {
    std::string text;
    if (!readSvgText(data, size, kSvgTextLimit, text) ||
        !looksLikeSvg(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
      return facts;
    const bool loaded = svgOnLargeStack([&] {
      const auto document = SvgDocument::load(text.data(), text.size());
      if (!document) return false;
      facts.width = document->width();
      facts.height = document->height();
      return true;
    });
    if (!loaded) return facts;
    facts.valid = svgSizeUsable(facts.width, facts.height);
    if (facts.valid) svgDrawingSize(facts.width, facts.height, facts.drawWidth, facts.drawHeight);
    return facts;
  } catch (...) {
    facts.valid = false;
    return facts;
  }
}

bool decodeSvg(const std::uint8_t* data, std::size_t size, DecodedImage& image) {
  return decodeSvgToFit(data, size, 0, 0, image);
}

bool decodeSvgToFit(const std::uint8_t* data, std::size_t size, std::int64_t fitWidth,
                    std::int64_t fitHeight, DecodedImage& image, std::int32_t* ownWidth,
                    std::int32_t* ownHeight) {
  try {
    std::string text;
    // Both checks run on the calling thread, so data that is not SVG never costs a new thread.
    if (!readSvgText(data, size, kSvgTextLimit, text) ||
        !looksLikeSvg(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
      return false;
    const bool drawn = svgOnLargeStack([&] {
      const auto document = SvgDocument::load(text.data(), text.size());
      if (!document) return false;
      const double width = document->width();
      const double height = document->height();
      if (!svgSizeUsable(width, height)) return false;
      std::int32_t drawWidth = 0, drawHeight = 0;
      svgDrawingSize(width, height, drawWidth, drawHeight);
      if (drawWidth < 1 || drawWidth > 32768 || drawHeight < 1 || drawHeight > 32768 ||
          static_cast<std::int64_t>(drawWidth) * drawHeight > 134217728)
        return false;
      // The size before fitting is handed out here, ahead of the rendering, so these may be
      // written even when the call then fails.
      if (ownWidth != nullptr) *ownWidth = drawWidth;
      if (ownHeight != nullptr) *ownHeight = drawHeight;
      if (fitWidth > 0 && fitHeight > 0 && (drawWidth > fitWidth || drawHeight > fitHeight)) {
        // The tighter side decides. 1,024 x 512 into 300 x 300 gives ratios of about 0.293 and
        // 0.586, and the smaller makes 300 x 150. Drawings are only shrunk, never enlarged, and a
        // box with just one positive side is ignored.
        const double scale = std::min(static_cast<double>(fitWidth) / drawWidth,
                                      static_cast<double>(fitHeight) / drawHeight);
        drawWidth = std::max<std::int32_t>(1, static_cast<std::int32_t>(drawWidth * scale));
        drawHeight = std::max<std::int32_t>(1, static_cast<std::int32_t>(drawHeight * scale));
      }
      return renderSvgDocument(*document, drawWidth, drawHeight, image);
    });
    if (!drawn) return false;
    // Fully opaque pictures are returned with an empty alpha plane.
    if (std::all_of(image.alpha.begin(), image.alpha.end(),
                    [](std::uint8_t a) { return a == 255; }))
      image.alpha.clear();
    return true;
  } catch (...) {
    return false;
  }
}

// Draws on the calling thread. The callers here are already inside svgOnLargeStack, and a new
// caller has to be too, because of the recursion in the renderer. The alpha plane is always filled
// on success.
bool renderSvgDocument(const SvgDocument& document, std::int32_t width, std::int32_t height,
                       DecodedImage& image) {
  if (width < 1 || height < 1) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  struct SurfaceCloser {
    cairo_surface_t* surface;
    ~SurfaceCloser() { cairo_surface_destroy(surface); }
  } closer{surface};
  // cairo reports a failed creation through the surface's status and not by a null pointer; such a
  // surface may still be destroyed, so the closer is set up first.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
  if (cairo_image_surface_get_width(surface) != width ||
      cairo_image_surface_get_height(surface) != height)
    return false;
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
  const gboolean drawn = rsvg_handle_render_document(static_cast<RsvgHandle*>(document.handle()),
                                                     cr, &viewport, nullptr);
  cairo_destroy(cr);
  if (!drawn) return false;
  // cairo must finish pending drawing before its pixel memory is read directly.
  cairo_surface_flush(surface);
  if (!image.allocate(width, height, true)) return false;
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  if (pixels == nullptr) return false;
  std::uint8_t* rgb = image.rgb.data();
  std::uint8_t* alpha = image.alpha.data();
  for (std::int32_t y = 0; y < height; ++y) {
    // Rows are found by stride because cairo may pad them, while the output planes are packed
    // without gaps.
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
    for (std::int32_t x = 0; x < width; ++x) {
      // Native-endian premultiplied ARGB, made straight.
      const std::uint32_t p = row[x];
      const std::uint32_t a = p >> 24;
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x;
      std::uint8_t* out = rgb + 3 * at;
      alpha[at] = static_cast<std::uint8_t>(a);
      // A fully transparent pixel has no colour to recover, and the division below would be by
      // zero.
      if (a == 0) continue;
      // Premultiplied colour is divided by alpha, and adding a / 2 rounds to nearest: with alpha
      // 128, a channel of 64 gives (16,320 + 64) / 128 = 128. The cap holds back a channel larger
      // than its alpha.
      const std::uint32_t channels[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<std::uint8_t>(
            std::min<std::uint32_t>(255, (channels[c] * 255 + a / 2) / a));
    }
  }
  return true;
}

// Draws at the size asked for without looking at the intrinsic size, so a drawing that states none
// can still be rendered.
bool renderSvgText(const std::string& text, std::int32_t width, std::int32_t height,
                   DecodedImage& image) {
  if (width <= 0 || height <= 0) return false;
  try {
    return svgOnLargeStack([&] {
      const auto document = SvgDocument::load(text.data(), text.size());
      return document && renderSvgDocument(*document, width, height, image);
    });
  } catch (...) {
    return false;
  }
}

}  // namespace tsl
