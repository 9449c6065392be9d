// Entry points that feed untrusted bytes to one reader each. The fuzzing build wraps every
// one in its own libFuzzer program; the test build replays the saved inputs through them.
// Each returns 0 and must neither crash, hang nor trip a sanitizer, whatever the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tsl {

using FuzzFunction = int (*)(const std::uint8_t* data, std::size_t size);

int fuzzZipDirectory(const std::uint8_t* data, std::size_t size);
int fuzzArchiveProbe(const std::uint8_t* data, std::size_t size);
int fuzzArchiveOpen(const std::uint8_t* data, std::size_t size);
int fuzzSingleFile(const std::uint8_t* data, std::size_t size);
int fuzzUdfImage(const std::uint8_t* data, std::size_t size);
int fuzzWimImage(const std::uint8_t* data, std::size_t size);
// The sums of a cpio archive of the "crc" form, followed on its bytes in any pieces.
int fuzzCpioSum(const std::uint8_t* data, std::size_t size);
int fuzzManifest(const std::uint8_t* data, std::size_t size);
int fuzzSession(const std::uint8_t* data, std::size_t size);
int fuzzFilter(const std::uint8_t* data, std::size_t size);
int fuzzNameMask(const std::uint8_t* data, std::size_t size);
int fuzzRegex(const std::uint8_t* data, std::size_t size);
int fuzzTypedPath(const std::uint8_t* data, std::size_t size);
int fuzzId3Tags(const std::uint8_t* data, std::size_t size);
int fuzzMpegAudio(const std::uint8_t* data, std::size_t size);
int fuzzOggAudio(const std::uint8_t* data, std::size_t size);
int fuzzFlacAudio(const std::uint8_t* data, std::size_t size);
int fuzzWaveAiff(const std::uint8_t* data, std::size_t size);
int fuzzMp4Audio(const std::uint8_t* data, std::size_t size);
int fuzzAudioProbe(const std::uint8_t* data, std::size_t size);
int fuzzMatroska(const std::uint8_t* data, std::size_t size);
int fuzzAvi(const std::uint8_t* data, std::size_t size);
int fuzzMpegSystem(const std::uint8_t* data, std::size_t size);
int fuzzVideoParams(const std::uint8_t* data, std::size_t size);
int fuzzIsoMedia(const std::uint8_t* data, std::size_t size);
int fuzzMediaProbe(const std::uint8_t* data, std::size_t size);
int fuzzNetworkNames(const std::uint8_t* data, std::size_t size);
int fuzzCsv(const std::uint8_t* data, std::size_t size);
int fuzzShellLink(const std::uint8_t* data, std::size_t size);
int fuzzPeIcon(const std::uint8_t* data, std::size_t size);
int fuzzFontFile(const std::uint8_t* data, std::size_t size);
// Camera facts and camera raw previews.
int fuzzExif(const std::uint8_t* data, std::size_t size);
int fuzzRawPreview(const std::uint8_t* data, std::size_t size);
// Dropped file lists.
int fuzzUriList(const std::uint8_t* data, std::size_t size);
// Picture decoders: DDS, JPEG 2000, SVG.
int fuzzDdsImage(const std::uint8_t* data, std::size_t size);
int fuzzJpeg2000Image(const std::uint8_t* data, std::size_t size);
int fuzzSvgImage(const std::uint8_t* data, std::size_t size);
// The picture decoders.
int fuzzBlpImage(const std::uint8_t* data, std::size_t size);
int fuzzPnmImage(const std::uint8_t* data, std::size_t size);
int fuzzQoiImage(const std::uint8_t* data, std::size_t size);
int fuzzImageHeaders(const std::uint8_t* data, std::size_t size);
int fuzzIconDirectory(const std::uint8_t* data, std::size_t size);
int fuzzRadianceHdr(const std::uint8_t* data, std::size_t size);
// The decoder process's entry point (imageio/picture_decode.h), every handler by content.
int fuzzPictureDecoder(const std::uint8_t* data, std::size_t size);
// The bytes through the decoder's entry point with the handler of type, fitted into a small
// box: the picture reader targets call it with their own handler.
void fuzzThroughDecoder(const std::uint8_t* data, std::size_t size, int bitmapType);
// A TIFF decoded into the box it is shown in.
int fuzzTiffImage(const std::uint8_t* data, std::size_t size);
// The readers of a panel's and a tab's saved state.
int fuzzPanelSnapshot(const std::uint8_t* data, std::size_t size);
// The line diff engine.
int fuzzLineDiff(const std::uint8_t* data, std::size_t size);
// A file's text and JSON as its preview reads and lays them out.
int fuzzPreviewText(const std::uint8_t* data, std::size_t size);
int fuzzPreviewJson(const std::uint8_t* data, std::size_t size);
// The text search of the file view and the read-only text windows.
int fuzzTextSearch(const std::uint8_t* data, std::size_t size);
// A delimited-text file as its preview reads it into a table.
int fuzzPreviewTable(const std::uint8_t* data, std::size_t size);
// An address of the browser's local scheme and the policy put into a previewed page.
int fuzzLocalPage(const std::uint8_t* data, std::size_t size);
// A Markdown file as its preview renders it.
int fuzzPreviewMarkdown(const std::uint8_t* data, std::size_t size);
// An HTML file as the light HTML pane gets it, and the PDF viewer page for a document's name.
int fuzzHtmlPage(const std::uint8_t* data, std::size_t size);
int fuzzPdfViewerPage(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
  const char* name;  // also the folder of its seeds and findings
  FuzzFunction function;
};

// Every target, by the name its program, seeds and findings go under.
std::span<const FuzzTarget> fuzzTargets();

// Once per process before the first input: the toolkit's base library and quiet logging.
void initFuzzing();

}  // namespace tsl
