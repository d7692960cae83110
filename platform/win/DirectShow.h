// DirectShow in the shape the video service calls it: the filter graph
// class (CoCreateInstance of CLSID_FilterGraph, in-process) with the six
// interfaces the service queries, and the video renderer module
// "kemravid.ax" built into the platform as "dsound.dll" is (platform/win/
// Library.h), whose export CreateVideoRenderer makes the renderer object.
//
// The graph opens a file through FFmpeg's libraries (libavformat,
// libavcodec, libswscale, libswresample), every step synchronously on the
// calling thread: no thread and no clock of its own. While it runs, its
// position follows the platform clock (platform/Clock.h, the fake clock in
// tests) and is read at each call that asks for it (a poll); the video
// renderer then draws the frame of that time into its owner window's
// client pixels, and the sound plays as a stream of the virtual output
// device (platform/AudioDevice.h, kind "DirectShow"). When the position
// reaches the end the graph stops by itself and queues EC_COMPLETE.
//
// The libraries are loaded when the class is first asked for, so only a
// process that plays movies (the authoring tool) maps them; without them
// the class answers CO_E_DLLNOTFOUND, after one line on standard error that
// names the missing library.
//
// Built without the libraries' headers (KEMRA_DIRECTSHOW off), the filter
// graph class is not registered and "kemravid.ax" cannot be loaded.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Com.h"
#include "platform/win/User.h"

// {E436EBB3-524F-11CE-9F53-0020AF0BA770}
constexpr GUID CLSID_FilterGraph = {
    0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IPin = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IEnumPins = {0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IBaseFilter = {
    0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IGraphBuilder = {
    0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IMediaControl = {
    0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IMediaPosition = {
    0x56A868B2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IBasicAudio = {
    0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IBasicVideo = {
    0x56A868B5, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IMediaEvent = {
    0x56A868B6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// Results beyond Com.h's.
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;  // GetState: not there yet
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_NO_AUDIO_HARDWARE = static_cast<HRESULT>(0x80040256u);
constexpr HRESULT VFW_E_NOT_PAUSED = static_cast<HRESULT>(0x80040224u);

// Media event codes.
constexpr int32_t EC_COMPLETE = 1;
constexpr int32_t EC_USERABORT = 2;
constexpr int32_t EC_ERRORABORT = 3;
constexpr int32_t EC_STREAM_ERROR_STOPPED = 6;

// Filter states (IMediaControl::GetState).
constexpr int32_t State_Stopped = 0;
constexpr int32_t State_Paused = 1;
constexpr int32_t State_Running = 2;

enum PIN_DIRECTION : int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

// A filter's pin. A source filter has one output pin per stream the graph
// can play (video first, then sound).
struct IPin {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;

 protected:
  ~IPin() = default;
};

struct IEnumPins {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // Up to `count` pins, one reference each; S_FALSE when fewer came.
  virtual HRESULT Next(uint32_t count, IPin** pins, uint32_t* fetched) = 0;
  virtual HRESULT Skip(uint32_t count) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumPins() = default;
};

struct IBaseFilter {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT EnumPins(IEnumPins** out) = 0;

 protected:
  ~IBaseFilter() = default;
};

struct IGraphBuilder {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // Adds a filter (the graph holds a reference): the video renderer of
  // "kemravid.ax"; another filter gives E_INVALIDARG.
  virtual HRESULT AddFilter(IBaseFilter* filter, const char16_t* name) = 0;
  // Opens the file (an engine path, UTF-16) as the graph's source filter;
  // VFW_E_NOT_FOUND when it cannot be read, VFW_E_UNSUPPORTED_STREAM when
  // the libraries find no stream they decode. One source per graph.
  virtual HRESULT AddSourceFilter(const char16_t* file, const char16_t* name, IBaseFilter** out) = 0;
  // Connects an output pin of the source: video to the graph's video
  // renderer (VFW_E_CANNOT_RENDER without one), sound to the output device.
  virtual HRESULT Render(IPin* pin) = 0;

 protected:
  ~IGraphBuilder() = default;
};

struct IMediaControl {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // VFW_E_NOT_CONNECTED while no stream is rendered.
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // The state; VFW_S_STATE_INTERMEDIATE when a change has not completed
  // within `msTimeout` (never here: each change completes in its call).
  virtual HRESULT GetState(int32_t msTimeout, int32_t* state) = 0;

 protected:
  ~IMediaControl() = default;
};

// Times in seconds.
struct IMediaPosition {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT get_Duration(double* seconds) = 0;
  // Clamped to 0 .. duration.
  virtual HRESULT put_CurrentPosition(double seconds) = 0;
  virtual HRESULT get_CurrentPosition(double* seconds) = 0;

 protected:
  ~IMediaPosition() = default;
};

struct IMediaEvent {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // The oldest queued event; E_ABORT when none came within `msTimeout`
  // (a running graph is brought up to the clock first, and the clock does
  // not move while it waits).
  virtual HRESULT GetEvent(int32_t* code, intptr_t* param1, intptr_t* param2, int32_t msTimeout) = 0;
  virtual HRESULT FreeEventParams(int32_t code, intptr_t param1, intptr_t param2) = 0;

 protected:
  ~IMediaEvent() = default;
};

// Hundredths of a decibel, as DirectSound's: volume -10000 .. 0, balance
// -10000 (the right side down) .. 10000 (the left side down).
// E_INVALIDARG outside; E_NOTIMPL when the graph plays no sound.
struct IBasicAudio {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT put_Volume(int32_t volume) = 0;
  virtual HRESULT get_Volume(int32_t* volume) = 0;
  virtual HRESULT put_Balance(int32_t balance) = 0;
  virtual HRESULT get_Balance(int32_t* balance) = 0;

 protected:
  ~IBasicAudio() = default;
};

struct IBasicVideo {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // The video's size in pixels; VFW_E_NOT_CONNECTED without video.
  virtual HRESULT GetVideoSize(int32_t* width, int32_t* height) = 0;
  // The frame at the current position as a packed device-independent
  // bitmap: the BITMAPINFOHEADER, then (8 bits) a palette of 256 entries
  // (4 bits: 16), or (16 and 32 bits with BI_BITFIELDS) three colour masks,
  // then the rows, each padded to 4 bytes. The rows run from the top (the
  // header's height is negative), as the platform's StretchDIBits reads
  // them. With a null image *size gets the
  // bytes needed; else *size gives the buffer's bytes (E_OUTOFMEMORY when
  // too small). Only while paused (VFW_E_NOT_PAUSED otherwise). The depth
  // is a setting of the platform (SetDirectShowImageFormat), 32 by default.
  virtual HRESULT GetCurrentImage(int32_t* size, int32_t* image) = 0;

 protected:
  ~IBasicVideo() = default;
};

// The renderer object "kemravid.ax" makes. Its method table is fixed in
// this order: the video service calls slots 1 and 3 (QueryInterface for
// IID_IBaseFilter, Release), 5 (owner), 9 and 10 (rectangle).
struct IKemraVideoRenderer {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;  // 1
  virtual uint32_t AddRef() = 0;                               // 2
  virtual uint32_t Release() = 0;                              // 3
  virtual HRESULT GetOwner(HWND* owner) = 0;                   // 4
  // The window in whose client area frames are drawn (0: none).
  virtual HRESULT SetOwner(HWND owner) = 0;  // 5
  // Draws the last frame again.
  virtual HRESULT Repaint() = 0;    // 6
  virtual HRESULT Reserved7() = 0;  // 7: E_NOTIMPL
  virtual HRESULT Reserved8() = 0;  // 8: E_NOTIMPL
  // The rectangle in the owner's client area that frames are stretched
  // over. Empty at first; a graph that connects its picture to the
  // renderer sets it to {0, 0, width, height} unless it was set already.
  // Frames are drawn while the graph is paused (the frame at its position)
  // and at each poll while it runs.
  virtual HRESULT SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;  // 9
  virtual HRESULT GetRect(RECT* rect) = 0;                                                // 10

 protected:
  ~IKemraVideoRenderer() = default;
};

// The export of "kemravid.ax": *out gets a new renderer (one reference);
// `flags` must be 0.
typedef HRESULT (*CreateVideoRendererProc)(void** out, uint32_t flags);
constexpr const char* kVideoRendererModule = "kemravid.ax";

namespace platform {

// Whether the platform was built with the libraries' headers (the filter
// graph class registered, "kemravid.ax" built in).
bool DirectShowBuilt();
// The module's exports by name, or null; what Library.cpp hands out for the
// built-in "kemravid.ax". Whether it can be loaded.
void (*VideoRendererExport(const char* name))();
bool VideoRendererPresent();
// The built-in filter graph class: its class factory (CoGetClassObject
// asks this before the settings store); CLASS_E_CLASSNOTAVAILABLE for any
// other class or when not built.
// CO_E_DLLNOTFOUND when FFmpeg's libraries cannot be loaded.
HRESULT DirectShowClassObject(REFCLSID clsid, REFIID iid, void** out);
// Why the class cannot be made although it was built: the line printed
// when FFmpeg's libraries could not be loaded ("" while they loaded or
// were not asked for yet).
const char* DirectShowLoadFailure();

// Test hooks. The module absent (LoadLibraryA of "kemravid.ax" then fails,
// as when not built).
void SetVideoRendererAbsent(bool absent);
// The depth GetCurrentImage answers in: 4, 8, 16, 24 or 32 bits; `masks`
// gives 16 and 32 bits BI_BITFIELDS with their three masks (16: 5-6-5;
// without, 16 bits are 5-5-5). 8 bits map each pixel to the nearest colour
// of a 3-3-2 palette (levels 0, 36, 73, 109, 146, 182, 219, 255 of red and
// green, 0, 85, 170, 255 of blue); 4 bits to the 16 colours of the VGA
// palette.
void SetDirectShowImageFormat(uint16_t bits, bool masks);
// Back to 32 bits without masks, the module present.
void ResetDirectShow();
// Live graphs and renderers (leak checks).
int DirectShowObjectsAlive();

}  // namespace platform

KEMRA_PLATFORM_API_END
