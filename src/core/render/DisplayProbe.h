// The display device probe: the DirectDraw drivers of the machine, each with
// the Direct3D devices a device filter accepts, each with its display
// modes; and the choice of one device for the player's hardware setting.
// The Direct3D render device enumerates with its own filter and takes the
// primary driver's chosen device; the player's Settings dialog asks
// `DisplayProbe` with the player's filter whether any device is usable.
//
// The records live in one list of the library, which each enumeration
// replaces (so a dialog opened many times, or several render devices, keep
// one set) and which goes with the library.
#pragma once

#include <vector>

#include "generic/Types.h"
#include "platform/win/Direct3D.h"
#include "platform/win/Library.h"

// Results of the probe.
constexpr HRESULT kProbeNoDevice = static_cast<HRESULT>(0x81000001u);        // no device seen at all
constexpr HRESULT kProbeNoUsableDevice = static_cast<HRESULT>(0x81000002u);  // devices, none selected
constexpr HRESULT kProbeReferenceOnly =
    static_cast<HRESULT>(0x81000003u);                                     // ... and the reference rasteriser
constexpr HRESULT kProbeNoDirectDraw = static_cast<HRESULT>(0x81000004u);  // no module or no enumeration

// A device filter: 0 accepts the device, a failure code rejects it.
typedef HRESULT (*DisplayDeviceFilter)(const GUID* device, const D3DDEVICEDESC* description);

// One display mode of a device.
struct DisplayModeRecord {
  DDSURFACEDESC2 description;
  CHAR label[40];  // "%ld x %ld x %ld": width, height, bit depth
};

// One Direct3D device of a driver.
struct DisplayDeviceRecord {
  GUID identifier{};
  CHAR name[40] = {};
  D3DDEVICEDESC description{};  // hardware description, or the emulation one for a software device
  BOOL hardware = FALSE;
  BOOL worksOnDesktop = FALSE;  // renders into a window at the desktop's depth
  BOOL windowed = FALSE;        // selected for windowed use
  INT32 defaultMode = -1;       // index into modes
  std::vector<DisplayModeRecord> modes;
};

// One DirectDraw driver.
struct DisplayDriverRecord {
  GUID identifier{};
  BOOL hasIdentifier = FALSE;  // FALSE for the primary display driver
  CHAR description[40] = {};
  CHAR name[40] = {};
  HMONITOR monitor = 0;
  DDCAPS hardwareCaps{};
  DDCAPS emulationCaps{};
  UINT32 desktopBits = 0;   // the desktop's bit depth when the driver was enumerated
  INT32 chosenDevice = -1;  // index into devices
  std::vector<DisplayDeviceRecord> devices;

  BOOL CanRenderWindowed() const;
  const DisplayDeviceRecord* Chosen() const { return chosenDevice >= 0 ? &devices[chosenDevice] : nullptr; }
};

// The library's one list.
struct DisplayProbeState {
  std::vector<DisplayDriverRecord> drivers;
  BOOL deviceSeen = FALSE;
  BOOL referenceSeen = FALSE;
  INT32 selectedDriver = -1;
  INT32 selectedDevice = -1;
  INT32 primaryDriver = -1;  // the first kept driver without an identifier
};

// The list; empty until an enumeration.
DisplayProbeState& DisplayProbeRecords();
// Drops the list (also done when the library goes).
void DisplayProbeClear();

// Replaces the list with the drivers, devices and modes of the module that
// the filter accepts: 0, or kProbeNoDirectDraw when the module is null or
// lacks DirectDrawEnumerateExA.
HRESULT DisplayProbeEnumerate(HMODULE ddraw, DisplayDeviceFilter filter);

// The four passes over the list (windowed hardware, windowed software,
// full-screen hardware, full-screen software): 0 with the selection made,
// else kProbeNoDevice, kProbeReferenceOnly or kProbeNoUsableDevice.
HRESULT DisplayProbeSelect();

// The probe the player's dialog asks: enumeration, then selection.
HRESULT DisplayProbe(HMODULE ddraw, DisplayDeviceFilter filter);

// The player's filter: 16-bit targets, the blends it draws with, transformed
// and lit vertices and a texture coordinate set.
HRESULT PlayerDeviceFilter(const GUID* device, const D3DDEVICEDESC* description);

// Free video memory a driver needs for windowed use.
constexpr UINT32 kProbeWindowedVideoMemory = 4194304;
