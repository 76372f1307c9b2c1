#pragma once
// The level pictures: where they lie and how one is loaded.
#include <optional>
#include <string>

#include "vcl/bitmap.h"

// The folder of the running program followed by "Resource\" (with the final separator).
std::wstring PictureFolder();

// Decodes an image file into bitmap as a 32-bit picture whose colour is premultiplied by its
// alpha (composed over opaque black). When the file cannot be loaded, the user is told with a
// message box and bitmap stays empty. The image library must have been started.
void LoadPicture(const std::wstring& file_name, vcl::TBitmap& bitmap);

// The width and height of the image in the file, read from its header without decoding its
// pixels; nullopt when the file is not there or not an image the decoder knows. Says nothing.
struct PictureSize {
  int width = 0;
  int height = 0;
};
std::optional<PictureSize> ReadPictureSize(const std::wstring& file_name);

// Whether the image file is there (a file, not a folder), without reading it.
bool PictureFileIsThere(const std::wstring& file_name);

// Tells the user that the image file could not be loaded (the message of LoadPicture).
void ReportUnloadablePicture(const std::wstring& file_name);
