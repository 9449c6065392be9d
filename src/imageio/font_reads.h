// The decoder process's reads of font files once it is confined: the text of an SVG picture
// needs the glyphs of whatever font its text falls to, and the font libraries open a font's file
// only when they first draw with it. Runs only in tessaline-decoder, never in the program.
#pragma once

#include <string>

namespace tsl {

struct FontReads {
  // Whether the kernel holds the process's reads to the font files (see holdReadsToFontFiles).
  bool held = false;
  // How many font files may be read, and one of them (for the confinement probe).
  int files = 0;
  std::string someFile;
};

// Holds this thread, and the threads it starts from now on, to reading the font files
// fontconfig knows: no other file can be opened, no folder listed, nothing written, made or
// removed, whatever the system-call filter lets through. Kept by the kernel (Landlock); not
// held on a kernel without it, and the filter must then let no file be opened at all. Needs no
// new privileges set, and fontconfig loaded.
FontReads holdReadsToFontFiles();

// access(2) for the decoder, which takes the place of the C library's: the font libraries ask
// whether a font's file is readable before they open it, and the filter lets no path be asked
// after. Before the reads are held it asks the kernel; after, a font file may be read and
// nothing else may be had.
int decoderAccess(const char* path, int mode);

}  // namespace tsl
