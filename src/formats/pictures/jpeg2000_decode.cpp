/*
 * Decodes a JPEG 2000 picture held in memory into 8-bit RGB with an optional alpha plane. OpenJPEG
 * pulls the bytes through three callbacks that share one read position, and the work runs in a
 * fixed order: set up the codec, choose threads, read the header, check the sizes, set the
 * reduction, decode, convert. The conversion picks a colour model, brings components of different
 * sampling onto one grid and scales each sample to 0 to 255. Failures, exceptions included, come
 * back as false.
 */
#include "formats/pictures/jpeg2000.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace tsl {

namespace {

// What the library's stream reads from: the caller's bytes, never copied.
struct Jp2MemoryReader {
  const std::uint8_t* data;
  std::uint64_t size;
  // Stays between 0 and size: reading stops at the end, skipping is clamped and seeking outside is
  // refused.
  std::uint64_t position;
};

// Hands over what is left when less than count remains, and returns -1 at the end, which is how
// OpenJPEG is told that no data follows.
OPJ_SIZE_T jp2Read(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* reader = static_cast<Jp2MemoryReader*>(user);
  if (reader->position >= reader->size) return static_cast<OPJ_SIZE_T>(-1);
  const std::uint64_t left = reader->size - reader->position;
  const auto take = static_cast<OPJ_SIZE_T>(std::min<std::uint64_t>(count, left));
  std::memcpy(buffer, reader->data + reader->position, take);
  reader->position += take;
  return take;
}

// Moves by count but stops at either end of the data, and returns the distance really moved: from
// position 90 of 100, a skip of 20 returns 10. The comparisons are arranged so that old + count is
// computed only when it cannot overflow.
OPJ_OFF_T jp2Skip(OPJ_OFF_T count, void* user) {
  auto* reader = static_cast<Jp2MemoryReader*>(user);
  const auto old = static_cast<std::int64_t>(reader->position);
  const auto size = static_cast<std::int64_t>(reader->size);
  std::int64_t target;
  if (count > 0 && count > size - old)
    target = size;
  else if (count < 1 - old)
    target = 0;
  else
    target = old + count;
  reader->position = static_cast<std::uint64_t>(target);
  return target - old;
}

// The position just past the last byte is accepted; a refused offset leaves the position
// unchanged.
OPJ_BOOL jp2Seek(OPJ_OFF_T offset, void* user) {
  auto* reader = static_cast<Jp2MemoryReader*>(user);
  if (offset < 0 || static_cast<std::uint64_t>(offset) > reader->size) return OPJ_FALSE;
  reader->position = static_cast<std::uint64_t>(offset);
  return OPJ_TRUE;
}

// Swallows the library's messages; failures are noticed through return values instead.
void jp2Quiet(const char*, void*) {}

// Everything a decode holds, released image first, then codec, then stream, on every path.
struct Jp2Resources {
  opj_stream_t* stream = nullptr;
  opj_codec_t* codec = nullptr;
  opj_image_t* image = nullptr;
  ~Jp2Resources() {
    if (image != nullptr) opj_image_destroy(image);
    if (codec != nullptr) opj_destroy_codec(codec);
    if (stream != nullptr) opj_stream_destroy(stream);
  }
};

// How a component's raw samples map to 0..maximum: offset is added first, to lift signed samples.
// Signed 8-bit samples have offset 128 and maximum 255, so -128 becomes 0.
struct Jp2Range {
  std::int64_t offset;
  std::int64_t maximum;
};

// Keeps the precision in a range where both 1 << p and 1 << (p - 1) are valid shifts.
int jp2Precision(OPJ_UINT32 precision) {
  return static_cast<int>(std::clamp<OPJ_UINT32>(precision, 1, 31));
}

// Clamps, then scales with rounding to nearest: 512 of 1023 gives (130560 + 511) / 1023 = 128. The
// maximum is at least 1, because jp2Precision never returns 0.
std::uint8_t jp2Scale(std::int64_t value, const Jp2Range& range) {
  value = std::clamp<std::int64_t>(value, 0, range.maximum);
  if (range.maximum == 255) return static_cast<std::uint8_t>(value);
  return static_cast<std::uint8_t>((value * 255 + range.maximum / 2) / range.maximum);
}

enum class Jp2Model { Grey, Rgb, Ycc, Cmyk };

bool jp2Convert(const opj_image_t& source, DecodedImage& image) {
  const OPJ_UINT32 count = source.numcomps;
  // The sampling below divides by dx and dy and subtracts 1 from w and h, so a zero in any of them
  // has to be refused here.
  for (OPJ_UINT32 c = 0; c < count; ++c) {
    const opj_image_comp_t& comp = source.comps[c];
    if (comp.data == nullptr || comp.dx == 0 || comp.dy == 0 || comp.w == 0 || comp.h == 0)
      return false;
  }
  // The first component flagged as alpha wins. Without a flag, the second of two or the fourth of
  // four is taken as alpha, except that four CMYK components are all ink.
  int alphaIndex = -1;
  for (OPJ_UINT32 c = 0; c < count; ++c)
    if (source.comps[c].alpha != 0) {
      alphaIndex = static_cast<int>(c);
      break;
    }
  if (alphaIndex < 0) {
    if (count == 2)
      alphaIndex = 1;
    else if (count == 4 && source.color_space != OPJ_CLRSPC_CMYK)
      alphaIndex = 3;
  }
  const OPJ_UINT32 colourCount = alphaIndex >= 0 ? count - 1 : count;

  // The component with the smallest sampling step has the finest grid, and its size becomes the
  // picture's. With full-size luma and half-size chroma that is the luma; on a tie the earlier
  // component stays.
  OPJ_UINT32 reference = 0;
  for (OPJ_UINT32 c = 1; c < count; ++c) {
    const std::uint64_t area = static_cast<std::uint64_t>(source.comps[c].dx) * source.comps[c].dy;
    const std::uint64_t best =
        static_cast<std::uint64_t>(source.comps[reference].dx) * source.comps[reference].dy;
    if (area < best) reference = c;
  }
  const opj_image_comp_t& ref = source.comps[reference];
  const std::uint32_t width = ref.w;
  const std::uint32_t height = ref.h;
  if (width < 1 || width > 32768 || height < 1 || height > 32768 ||
      static_cast<std::uint64_t>(width) * height > 134217728)
    return false;
  if (!image.allocate(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                      alphaIndex >= 0))
    return false;

  Jp2Model model = Jp2Model::Rgb;
  bool extendedYcc = false;
  // Fewer than three colour components are shown as grey from component 0. When the colour space
  // is not stated, a second component sampled differently from the first is taken as a sign of
  // luma and chroma.
  if (colourCount < 3) {
    model = Jp2Model::Grey;
  } else if (source.color_space == OPJ_CLRSPC_SYCC || source.color_space == OPJ_CLRSPC_EYCC ||
             ((source.color_space == OPJ_CLRSPC_UNKNOWN ||
               source.color_space == OPJ_CLRSPC_UNSPECIFIED) &&
              (source.comps[1].dx != source.comps[0].dx ||
               source.comps[1].dy != source.comps[0].dy))) {
    model = Jp2Model::Ycc;
    extendedYcc = source.color_space == OPJ_CLRSPC_EYCC;
  } else if (source.color_space == OPJ_CLRSPC_CMYK && colourCount != 3) {
    model = Jp2Model::Cmyk;
  }

  std::vector<Jp2Range> ranges(count);
  for (OPJ_UINT32 c = 0; c < count; ++c) {
    const int p = jp2Precision(source.comps[c].prec);
    ranges[c].maximum = (std::int64_t{1} << p) - 1;
    ranges[c].offset = source.comps[c].sgnd != 0 ? (std::int64_t{1} << (p - 1)) : 0;
  }
  // The colour components in order, skipping the alpha component.
  OPJ_UINT32 colourIndex[4] = {0, 0, 0, 0};
  {
    OPJ_UINT32 n = 0;
    for (OPJ_UINT32 c = 0; c < count && n < 4; ++c)
      if (static_cast<int>(c) != alphaIndex) colourIndex[n++] = c;
  }
  // Reads component c at a pixel of the reference grid. With reference step 1 and component step
  // 2, columns 4 and 5 both read column 2. The clamp covers components whose last row or column
  // ends before the reference's.
  const auto sample = [&](OPJ_UINT32 c, std::uint32_t x, std::uint32_t y) -> std::int64_t {
    const opj_image_comp_t& comp = source.comps[c];
    const std::uint64_t column =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(ref.dx) * x / comp.dx, comp.w - 1);
    const std::uint64_t row =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(ref.dy) * y / comp.dy, comp.h - 1);
    return comp.data[row * comp.w + column];
  };
  const int p0 = jp2Precision(source.comps[0].prec);
  const std::int64_t half0 = std::int64_t{1} << (p0 - 1);

  std::uint8_t* rgb = image.rgb.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * width + x;
      std::uint8_t* out = rgb + 3 * at;
      switch (model) {
        case Jp2Model::Grey:
          out[0] = out[1] = out[2] = jp2Scale(sample(0, x, y) + ranges[0].offset, ranges[0]);
          break;
        case Jp2Model::Rgb:
          for (int k = 0; k < 3; ++k) {
            const OPJ_UINT32 c = colourIndex[k];
            out[k] = jp2Scale(sample(c, x, y) + ranges[c].offset, ranges[c]);
          }
          break;
        case Jp2Model::Ycc: {
          const double luma = static_cast<double>(sample(0, x, y) + ranges[0].offset);
          double cb = static_cast<double>(sample(1, x, y));
          double cr = static_cast<double>(sample(2, x, y));
          // Unsigned chroma is stored around the middle of its range, 128 for 8 bits, and is moved
          // to centre on zero; signed chroma already is.
          if (source.comps[1].sgnd == 0) cb -= static_cast<double>(half0);
          if (source.comps[2].sgnd == 0) cr -= static_cast<double>(half0);
          double r, g, b;
          if (extendedYcc) {
            r = luma - 0.0000368 * cb + 1.40199 * cr + 0.5;
            g = 1.0003 * luma - 0.344125 * cb - 0.7141128 * cr + 0.5;
            b = 0.999823 * luma + 1.77204 * cb - 0.000008 * cr + 0.5;
          } else {
            r = luma + 1.402 * cr;
            g = luma - (0.344 * cb + 0.714 * cr);
            b = luma + 1.772 * cb;
          }
          // Converting a double that does not fit the integer type is undefined, so huge values
          // are replaced first. The negated test also catches NaN. The substitutes -1 and 2^50
          // then clamp to 0 and to the maximum in jp2Scale.
          const auto toInteger = [](double v) -> std::int64_t {
            if (!(v > -1e15)) return -1;
            if (v > 1e15) return std::int64_t{1} << 50;
            return static_cast<std::int64_t>(v);
          };
          out[0] = jp2Scale(toInteger(r), ranges[0]);
          out[1] = jp2Scale(toInteger(g), ranges[0]);
          out[2] = jp2Scale(toInteger(b), ranges[0]);
          break;
        }
        case Jp2Model::Cmyk: {
          std::int64_t v[4];
          for (OPJ_UINT32 c = 0; c < 4; ++c)
            v[c] =
                std::clamp<std::int64_t>(sample(c, x, y) + ranges[c].offset, 0, ranges[c].maximum);
          // Full ink is the largest sample, so f is the light that black lets through. In 8 bits,
          // no cyan with black at 51 gives 1.0 * 255 * 0.8 + 0.5, cut to 204.
          const double f = 1.0 - static_cast<double>(v[3]) / static_cast<double>(ranges[3].maximum);
          for (int c = 0; c < 3; ++c) {
            const double ink =
                1.0 - static_cast<double>(v[c]) / static_cast<double>(ranges[c].maximum);
            out[c] = static_cast<std::uint8_t>(ink * 255.0 * f + 0.5);
          }
          break;
        }
      }
      if (alphaIndex >= 0) {
        const auto a = static_cast<OPJ_UINT32>(alphaIndex);
        image.alpha[at] = jp2Scale(sample(a, x, y) + ranges[a].offset, ranges[a]);
      }
    }
  }
  // A fully opaque alpha plane carries no information, so it is emptied and the picture counts as
  // having none.
  if (!image.alpha.empty() &&
      std::all_of(image.alpha.begin(), image.alpha.end(), [](std::uint8_t a) { return a == 255; }))
    image.alpha.clear();
  return true;
}

bool jp2Decode(const std::uint8_t* data, std::size_t size, DecodedImage& image) {
  bool jp2 = false;
  if (size >= 12 && isJpeg2000(data, 12) && data[0] == 0x00)
    jp2 = true;
  else if (!(size >= 4 && data[0] == 0xFF && data[1] == 0x4F && data[2] == 0xFF && data[3] == 0x51))
    return false;

  // Declared before anything is created, so each early return below and an exception release
  // whatever exists by then.
  Jp2Resources held;
  Jp2MemoryReader reader{data, size, 0};
  held.stream = opj_stream_create(1048576, OPJ_TRUE);
  held.codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (held.stream == nullptr || held.codec == nullptr) return false;
  // The reader lives on this stack frame; the null third argument means the library has no
  // function to free it with.
  opj_stream_set_user_data(held.stream, &reader, nullptr);
  opj_stream_set_user_data_length(held.stream, size);
  opj_stream_set_read_function(held.stream, jp2Read);
  opj_stream_set_skip_function(held.stream, jp2Skip);
  opj_stream_set_seek_function(held.stream, jp2Seek);
  opj_set_info_handler(held.codec, jp2Quiet, nullptr);
  opj_set_warning_handler(held.codec, jp2Quiet, nullptr);
  opj_set_error_handler(held.codec, jp2Quiet, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(held.codec, &parameters)) return false;
  // Threads pay only for a large picture: they are started for every decode, which costs more
  // than a small picture's whole decode (the size is read here, as the library takes the
  // threads only before it reads the header).
  const Jpeg2000Header facts = parseJpeg2000Header(data, size);
  // The result is ignored on purpose: without threads the decode still works, only more slowly.
  if (facts.valid && jpeg2000Threaded(facts.width, facts.height))
    (void)opj_codec_set_threads(held.codec, opj_get_num_cpus());

  if (!opj_read_header(held.stream, held.codec, &held.image) || held.image == nullptr) return false;
  const opj_image_t& header = *held.image;
  if (header.numcomps < 1 || header.comps == nullptr || header.x1 <= header.x0 ||
      header.y1 <= header.y0)
    return false;
  const int reduction = jpeg2000Reduction(static_cast<std::int64_t>(header.x1) - header.x0,
                                          static_cast<std::int64_t>(header.y1) - header.y0);
  // The library keeps every component's samples, even those never shown, as 32-bit values:
  // a header announcing thousands of full-size components would have it allocate without
  // bound. Four components at the largest size shown is the most a picture needs.
  std::uint64_t samples = 0;
  // Each component is counted at its reduced size, rounded up. Three full-size components of 10000
  // by 8000 at reduction 1 come to 60,000,000 samples and pass the limit of 160,000,000.
  for (OPJ_UINT32 c = 0; c < header.numcomps; ++c) {
    const std::uint64_t unit = (std::uint64_t{1} << reduction) - 1;
    samples +=
        ((header.comps[c].w + unit) >> reduction) * ((header.comps[c].h + unit) >> reduction);
  }
  if (samples > 4 * std::uint64_t{40000000}) return false;
  // Has to come after the header is read and before decoding starts. If the library refuses the
  // factor, the whole decode fails.
  if (reduction != 0 &&
      !opj_set_decoded_resolution_factor(held.codec, static_cast<OPJ_UINT32>(reduction)))
    return false;
  if (!opj_decode(held.codec, held.stream, held.image)) return false;
  if (!opj_end_decompress(held.codec, held.stream)) return false;
  return jp2Convert(*held.image, image);
}

}  // namespace

// Turns exceptions, such as a failed allocation during conversion, into false, so that none
// reaches the caller.
bool decodeJpeg2000(const std::uint8_t* data, std::size_t size, DecodedImage& image) {
  if (data == nullptr) return false;
  try {
    return jp2Decode(data, size, image);
  } catch (...) {
    return false;
  }
}

}  // namespace tsl
