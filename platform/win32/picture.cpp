// GIF decoding through GDI+'s flat API, declared here for the few functions used (its C++ headers
// pull in far more than this needs).
#include "platform/win32/picture.h"

namespace {

struct GdiplusStartupInput {
  UINT32 GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};

}  // namespace

extern "C" {
int WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
void WINAPI GdiplusShutdown(ULONG_PTR token);
int WINAPI GdipCreateBitmapFromStream(IStream* stream, void** bitmap);
int WINAPI GdipCreateHBITMAPFromBitmap(void* bitmap, HBITMAP* result, DWORD background);
int WINAPI GdipGetImageWidth(void* image, UINT* width);
int WINAPI GdipGetImageHeight(void* image, UINT* height);
int WINAPI GdipDisposeImage(void* image);
}

namespace platform::win32 {

Picture::~Picture() {
  if (bitmap_) GdipDisposeImage(bitmap_);
  if (stream_) stream_->Release();
  if (token_) GdiplusShutdown(token_);
}

bool Picture::Load(HINSTANCE instance, int resourceId) {
  GdiplusStartupInput input;
  if (GdiplusStartup(&token_, &input, nullptr) != 0) return false;

  HRSRC found =
      FindResourceW(instance, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(10));  // RCDATA
  if (!found) return false;
  DWORD size = SizeofResource(instance, found);
  const void* data = LockResource(LoadResource(instance, found));
  if (!data || size == 0) return false;

  // The stream takes the copy over and frees it with itself.
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!copy) return false;
  CopyMemory(GlobalLock(copy), data, size);
  GlobalUnlock(copy);
  if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream_))) {
    GlobalFree(copy);
    return false;
  }
  int status = GdipCreateBitmapFromStream(stream_, &bitmap_);
  if (status != 0 || !bitmap_) return false;

  UINT w = 0, h = 0;
  GdipGetImageWidth(bitmap_, &w);
  GdipGetImageHeight(bitmap_, &h);
  width_ = static_cast<int>(w);
  height_ = static_cast<int>(h);
  return true;
}

HBITMAP Picture::Compose(COLORREF background) const {
  if (!bitmap_) return nullptr;
  DWORD argb = 0xFF000000u | (static_cast<DWORD>(GetRValue(background)) << 16) |
               (static_cast<DWORD>(GetGValue(background)) << 8) | GetBValue(background);
  HBITMAP result = nullptr;
  if (GdipCreateHBITMAPFromBitmap(bitmap_, &result, argb) != 0) return nullptr;
  return result;
}

}  // namespace platform::win32
