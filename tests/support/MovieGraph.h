// A DirectShow graph built as the video service builds one, over the
// platform's stand-in (platform/win/DirectShow.h): the file as its source,
// the renderer of "kemravid.ax" added, every output pin rendered, and the
// five interfaces queried; and the image at a time taken as the service's
// DrawFrame takes it. For tests, tools, fuzz targets and benchmarks.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/win/Com.h"
#include "platform/win/DirectShow.h"
#include "platform/win/Library.h"

template <typename T>
void MovieRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// A graph built the way the video service builds one: source, renderer,
// every output pin rendered, the five interfaces queried.
struct MovieGraph {
  IGraphBuilder* graph = nullptr;
  IKemraVideoRenderer* renderer = nullptr;
  IMediaControl* control = nullptr;
  IMediaPosition* position = nullptr;
  IMediaEvent* events = nullptr;
  IBasicAudio* audio = nullptr;
  IBasicVideo* video = nullptr;
  HRESULT built = E_FAIL;  // the first failing step's result

  // path: an engine path.
  explicit MovieGraph(const std::string& path, bool withRenderer = true) {
    built = Build(path, withRenderer);
  }
  ~MovieGraph() {
    MovieRelease(control);
    MovieRelease(position);
    MovieRelease(events);
    MovieRelease(audio);
    MovieRelease(video);
    MovieRelease(renderer);
    MovieRelease(graph);
  }

  HRESULT Build(const std::string& path, bool withRenderer) {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&graph));
    if (FAILED(hr)) return hr;
    IBaseFilter* source = nullptr;
    hr = graph->AddSourceFilter(platform::AnsiToWide(path.c_str()).c_str(), u"source", &source);
    if (FAILED(hr)) return hr;
    if (withRenderer) {
      HMODULE module = LoadLibraryA("kemravid.ax");
      auto create = reinterpret_cast<CreateVideoRendererProc>(GetProcAddress(module, "CreateVideoRenderer"));
      if (!create) return E_FAIL;
      hr = create(reinterpret_cast<void**>(&renderer), 0);
      FreeLibrary(module);
      if (FAILED(hr)) return hr;
      IBaseFilter* filter = nullptr;
      hr = renderer->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
      if (SUCCEEDED(hr)) hr = graph->AddFilter(filter, u"renderer");
      MovieRelease(filter);
      if (FAILED(hr)) return hr;
    }
    IEnumPins* pins = nullptr;
    hr = source->EnumPins(&pins);
    source->Release();
    if (FAILED(hr)) return hr;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
      hr = graph->Render(pin);
      pin->Release();
      if (FAILED(hr)) break;
    }
    pins->Release();
    if (FAILED(hr)) return hr;
    const std::pair<const GUID*, void**> asks[] = {{&IID_IMediaControl, reinterpret_cast<void**>(&control)},
                                                   {&IID_IMediaPosition, reinterpret_cast<void**>(&position)},
                                                   {&IID_IMediaEvent, reinterpret_cast<void**>(&events)},
                                                   {&IID_IBasicAudio, reinterpret_cast<void**>(&audio)},
                                                   {&IID_IBasicVideo, reinterpret_cast<void**>(&video)}};
    for (const auto& a : asks)
      if (FAILED(hr = graph->QueryInterface(*a.first, a.second))) return hr;
    return S_OK;
  }

  // The image at `seconds` as DrawFrame takes it: stopped, moved, paused.
  std::vector<uint8_t> ImageAt(double seconds) {
    std::vector<uint8_t> image;
    int32_t size = 0, state = -1;
    if (FAILED(control->Stop()) || FAILED(position->put_CurrentPosition(seconds)) ||
        FAILED(control->Pause()) || control->GetState(5000, &state) != S_OK || state != State_Paused ||
        video->GetCurrentImage(&size, nullptr) != S_OK || size <= 0)
      return image;
    image.resize(static_cast<size_t>(size));
    if (video->GetCurrentImage(&size, reinterpret_cast<int32_t*>(image.data())) != S_OK) image.clear();
    return image;
  }
};
