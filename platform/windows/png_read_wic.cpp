// PNG pictures read through the Windows Imaging Component, which every
// Windows has: no image library to ship.
#include <objbase.h>
#include <wincodec.h>

#include <cstdint>

#include "platform/png_image.hpp"

namespace velkor {
namespace {

// A COM interface released on every way out.
template <typename T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_) p_->Release();
  }
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// COM on this thread for as long as one picture is read, in whichever
// threading model the thread already has.
class ComOnThisThread {
 public:
  ComOnThisThread() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComOnThisThread() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  bool Usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT hr_;
};

}  // namespace

std::optional<RgbImage> DecodePng(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > UINT32_MAX) return std::nullopt;
  ComOnThisThread com;
  if (!com.Usable()) return std::nullopt;
  Com<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory.Out()))))
    return std::nullopt;
  Com<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.Out())) ||
      FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                          static_cast<DWORD>(bytes.size()))))
    return std::nullopt;
  // The PNG decoder itself, so that a picture in another format is not
  // taken for one.
  Com<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.Out())) ||
      FAILED(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand)))
    return std::nullopt;
  Com<IWICBitmapFrameDecode> frame;
  UINT width = 0, height = 0;
  if (FAILED(decoder->GetFrame(0, frame.Out())) || FAILED(frame->GetSize(&width, &height))) return std::nullopt;
  // The header alone sets the size: a few bytes may claim an image of
  // gigabytes. Ours (frames, graphs, battery pictures) are far smaller.
  constexpr uint64_t kMostPixels = 1 << 24;
  if (width == 0 || height == 0 || static_cast<uint64_t>(width) * height > kMostPixels) return std::nullopt;
  // Every kind of PNG converts to 32-bit BGRA (Wine's converter takes no
  // other target from every source); the alpha byte is not used.
  Com<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.Out())) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom)))
    return std::nullopt;
  const UINT stride = width * 4;
  std::vector<BYTE> buffer(static_cast<size_t>(stride) * height);
  // A file cut short fails here, where its rows run out.
  if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(buffer.size()), buffer.data())))
    return std::nullopt;
  RgbImage result;
  result.width = static_cast<int>(width);
  result.height = static_cast<int>(height);
  result.pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < result.pixels.size(); ++i)
    result.pixels[i] = Rgb{buffer[i * 4 + 2], buffer[i * 4 + 1], buffer[i * 4]};
  return result;
}

}  // namespace velkor
