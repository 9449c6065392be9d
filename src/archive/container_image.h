// Opening disc and system images (UDF, WIM) as container readers, and the signature tests
// that tell an image from other files. The image libraries are optional: without them the
// factories open nothing and the library-dependent tests answer no.
#pragma once

#include "archive/archive_input.h"
#include "archive/container_reader.h"

#include <wx/string.h>

#include <cstddef>
#include <memory>

namespace tsl {

// A reader for the image file at path; null for an empty path, a file that is no image, or
// an image whose library is missing or refuses it.
std::unique_ptr<ContainerReader> openContainerReader(const wxString& path);
// A reader over image bytes from a seekable input; on success the input moves into the
// reader, on failure the caller keeps it.
std::unique_ptr<ContainerReader> openNestedContainerReader(std::unique_ptr<ArchiveInput>& input);

// UDF volume recognition: the descriptors from byte 32,768 on reach "NSR02" or "NSR03"
// through only "BEA01", "CD001", "CDW02" and "BOOT2".
bool isUdfImage(ArchiveInput& input);
// At least 8 bytes beginning "MSWIM" or "WLPWM" and three zero bytes.
bool hasWimSignature(const void* data, size_t size);
// A WIM that the WIM library could read: false whenever that library is missing.
bool isWimFile(const wxString& path);
bool isWimImage(ArchiveInput& input);
// A UDF or WIM image by its bytes alone, whether or not its library is present.
bool isContainerImage(ArchiveInput& input);
bool isContainerImageFile(const wxString& path);

}  // namespace tsl
