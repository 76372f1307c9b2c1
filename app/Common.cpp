/*
 * Locates the level pictures beside the program and loads them with GDI+ into VCL bitmaps.
 * LoadPicture falls back to ReportUnloadablePicture when its bitmap ends up empty. ReadPictureSize
 * and PictureFileIsThere answer questions about a file without touching any bitmap.
 */
#include "app/Common.h"

#include <vector>

#include "platform/gdiplus/gdiplus.h"
#include "platform/kernel32/files.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/process_info.h"
#include "platform/user32/message_box.h"

std::wstring PictureFolder() {
  // The path may be longer than any first guess: the buffer doubles while the call fills it.
  std::vector<wchar_t> buffer(128);
  platform::DWORD length = 0;
  while (true) {
    length = platform::GetModuleFileNameW(nullptr, buffer.data(),
                                          static_cast<platform::DWORD>(buffer.size()));
    // A return equal to the buffer size means the path was cut short, and any shorter return is
    // final. Example: a 300-character path fills 128, then 256, then fits in 512.
    if (length != buffer.size()) {
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return platform::ExtractFilePath(std::wstring_view(buffer.data(), length)) + L"Resource\\";
}

void LoadPicture(const std::wstring& file_name, vcl::TBitmap& bitmap) {
  platform::HBITMAP handle = nullptr;
  {
    platform::Gdiplus::Bitmap image(file_name.c_str());
    if (image.GetLastStatus() == platform::Gdiplus::Ok) {
      image.GetHBITMAP(0xFF000000, &handle);
    }
  }
  if (handle) {
    bitmap.SetHandle(handle);
    bitmap.SetPixelFormat(vcl::pf32bit);
  }
  // Success is judged by the bitmap's size afterwards, so an image that decodes to no pixels is
  // reported too.
  if (bitmap.Width() > 0 && bitmap.Height() > 0) {
    return;
  }
  ReportUnloadablePicture(file_name);
}

std::optional<PictureSize> ReadPictureSize(const std::wstring& file_name) {
  platform::Gdiplus::Bitmap image(file_name.c_str());
  if (image.GetLastStatus() != platform::Gdiplus::Ok) {
    return std::nullopt;
  }
  const PictureSize size{static_cast<int>(image.GetWidth()), static_cast<int>(image.GetHeight())};
  // A header that decodes but gives a zero width or height is treated like an unreadable file.
  if (size.width <= 0 || size.height <= 0) {
    return std::nullopt;
  }
  return size;
}

bool PictureFileIsThere(const std::wstring& file_name) {
  const platform::DWORD attributes = platform::GetFileAttributesW(file_name.c_str());
  return attributes != platform::INVALID_FILE_ATTRIBUTES &&
         (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void ReportUnloadablePicture(const std::wstring& file_name) {
  const std::wstring text = L"Can not load image " + file_name;
  platform::MessageBoxW(platform::kNoWindow, text.c_str(), L"LoadImage", platform::MB_OK);
}
