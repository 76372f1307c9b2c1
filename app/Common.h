#pragma once
// The level pictures: where they lie and how one is loaded.
#include <string>

#include "vcl/bitmap.h"

// The folder of the running program followed by "Resource\" (with the final separator).
std::wstring PictureFolder();

// Decodes an image file into bitmap as a 32-bit picture whose colour is premultiplied by its
// alpha (composed over opaque black). When the file cannot be loaded, the user is told with a
// message box and bitmap stays empty. The image library must have been started.
void LoadPicture(const std::wstring& file_name, vcl::TBitmap& bitmap);
