// The display device probe: enumeration of drivers, devices and modes
// through "ddraw", and the selection of one device.
#include "core/render/DisplayProbe.h"

#include <cstdio>
#include <cstring>

namespace {

// Every driver, attached and detached secondary and non-display ones.
constexpr UINT32 kProbeAllDrivers =
    DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES;

// Copies a name of up to 39 characters.
void ProbeCopyName(CHAR (&to)[40], const char* from) {
  // The zero fill and the limit of 39 characters keep the last byte zero, so a longer name is cut
  // but still ends; null gives an empty name.
  std::memset(to, 0, sizeof to);
  if (from) std::strncpy(to, from, sizeof to - 1);
}

// What one driver's enumeration works with.
struct ProbeDriverScan {
  // Points at a local of ProbeDriverFound; the record joins the list only after its devices are
  // known.
  DisplayDriverRecord* driver;
  // Borrowed for the enumeration: ProbeDriverFound releases it.
  IDirectDraw4* directDraw;
  DisplayDeviceFilter filter;
  DDSURFACEDESC2 desktop;
  BOOL stop;  // an allocation failed: no more devices
};

// The context that DirectDrawEnumerateExA hands through to ProbeDriverFound; it lives on the stack
// of DisplayProbeEnumerate.
struct ProbeModuleScan {
  HMODULE module;
  DirectDrawCreateProc create;
  DisplayDeviceFilter filter;
};

// The render depth bit a mode of this many bits needs; 0 when any depth
// serves (modes of other depths stay).
UINT32 ProbeDepthBitOf(UINT32 bits) {
  // A 24-bit mode needs DDBD_24 in the device's render depths; a 15-bit mode gives 0 and is kept
  // without a test.
  switch (bits) {
    case 32:
      return DDBD_32;
    case 24:
      return DDBD_24;
    case 16:
      return DDBD_16;
    default:
      return 0;
  }
}

// The context of ProbeModeFound. `failed` is how an allocation failure there reaches
// ProbeDeviceFound, which does not look at the result of EnumDisplayModes.
struct ProbeModeScan {
  DisplayDeviceRecord* device;
  BOOL failed;
};

// Appends one mode to the device being built, unless it has 8 bits or a depth the device cannot
// render to.
HRESULT ProbeModeFound(DDSURFACEDESC2* mode, void* context) {
  auto* scan = static_cast<ProbeModeScan*>(context);
  const UINT32 bits = mode->ddpfPixelFormat.dwRGBBitCount;
  if (bits == 8) return DDENUMRET_OK;
  const UINT32 need = ProbeDepthBitOf(bits);
  if (need && !(scan->device->description.dwDeviceRenderBitDepth & need)) return DDENUMRET_OK;
  // An exception must not unwind through the frames of "ddraw", so it becomes a flag and a
  // cancelled enumeration.
  try {
    DisplayModeRecord record{};
    record.description = *mode;
    std::snprintf(record.label, sizeof record.label, "%ld x %ld x %ld", static_cast<long>(mode->dwWidth),
                  static_cast<long>(mode->dwHeight), static_cast<long>(bits));
    scan->device->modes.push_back(record);
  } catch (...) {
    scan->failed = TRUE;
    return DDENUMRET_CANCEL;
  }
  return DDENUMRET_OK;
}

// Builds the record of one Direct3D device in a local, fills its modes by a nested enumeration and
// moves it into the driver only when at least one mode was kept.
HRESULT ProbeDeviceFound(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware,
                         D3DDEVICEDESC* software, void* context) {
  (void)description;
  auto* scan = static_cast<ProbeDriverScan*>(context);
  if (scan->stop || !guid || !hardware || !software) return D3DENUMRET_OK;
  if (*guid == IID_IDirect3DNullDevice) return D3DENUMRET_OK;
  DisplayProbeState& state = DisplayProbeRecords();
  // Set before the filter runs, so that DisplayProbeSelect can tell a machine without devices from
  // one whose devices were all turned down.
  state.deviceSeen = TRUE;
  if (*guid == IID_IDirect3DRefDevice) state.referenceSeen = TRUE;
  // Non-zero flags in the hardware description mark a hardware device; otherwise the software
  // description is the one filtered and stored.
  const BOOL isHardware = hardware->dwFlags != 0;
  const D3DDEVICEDESC* desc = isHardware ? hardware : software;
  DisplayDriverRecord* driver = scan->driver;
  // Software devices are kept only under the primary driver, the one without an identifier.
  if (!isHardware && driver->hasIdentifier) return D3DENUMRET_OK;
  // A null filter rejects every device.
  if (!scan->filter || scan->filter(guid, desc) != 0) return D3DENUMRET_OK;

  DisplayDeviceRecord device;
  device.identifier = *guid;
  ProbeCopyName(device.name, name);
  device.description = *desc;
  device.hardware = isHardware;
  // The scan points at the local `device`, so the record must not be moved before the mode
  // enumeration has returned.
  ProbeModeScan modes{&device, FALSE};
  try {
    scan->directDraw->EnumDisplayModes(0, nullptr, &modes, ProbeModeFound);
  } catch (...) {
    modes.failed = TRUE;
  }
  if (modes.failed) {
    scan->stop = TRUE;
    return D3DENUMRET_CANCEL;
  }
  // The first mode is the default unless a 640 x 480 x 16 mode turns up below; -1 stands for no
  // modes.
  device.defaultMode = device.modes.empty() ? -1 : 0;
  for (size_t i = 0; i < device.modes.size(); ++i) {
    const DDSURFACEDESC2& m = device.modes[i].description;
    if (m.dwWidth == 640 && m.dwHeight == 480 && m.ddpfPixelFormat.dwRGBBitCount == 16) {
      device.defaultMode = static_cast<INT32>(i);
      break;
    }
  }
  const UINT32 desktopBits = scan->desktop.ddpfPixelFormat.dwRGBBitCount;
  if (driver->CanRenderWindowed())
    for (const DisplayModeRecord& m : device.modes)
      if (m.description.ddpfPixelFormat.dwRGBBitCount == desktopBits) device.worksOnDesktop = TRUE;
  if (device.modes.empty()) return D3DENUMRET_OK;
  try {
    driver->devices.push_back(std::move(device));
  } catch (...) {
    scan->stop = TRUE;
    return D3DENUMRET_CANCEL;
  }
  const INT32 index = static_cast<INT32>(driver->devices.size()) - 1;
  const DisplayDeviceRecord& kept = driver->devices.back();
  // Each hardware device replaces the choice, so the last one wins; an RGB software device counts
  // only while nothing is chosen. With RGB software at 0 and hardware at 1 and 2 the choice is 2.
  if (kept.hardware) {
    driver->chosenDevice = index;
  } else if (driver->chosenDevice < 0 && kept.description.dcmColorModel == D3DCOLOR_RGB) {
    driver->chosenDevice = index;
  }
  return D3DENUMRET_OK;
}

// Opens one driver, collects its devices and keeps it when one was chosen. TRUE goes on to the
// next driver, so a driver that fails is merely skipped; FALSE ends the enumeration.
BOOL ProbeDriverFound(GUID* guid, char* description, char* name, void* context, HMONITOR monitor) {
  auto* probe = static_cast<ProbeModuleScan*>(context);
  IDirectDraw* first = nullptr;
  if (probe->create(guid, &first, nullptr) != DD_OK || !first) return TRUE;
  IDirectDraw4* directDraw = nullptr;
  const HRESULT asked = first->QueryInterface(&IID_IDirectDraw4, reinterpret_cast<void**>(&directDraw));
  // The newer interface holds its own reference, so the first one goes whether or not the query
  // succeeded.
  first->Release();
  if (asked != DD_OK || !directDraw) return TRUE;
  IDirect3D3* direct3d = nullptr;
  if (directDraw->QueryInterface(&IID_IDirect3D3, reinterpret_cast<void**>(&direct3d)) != DD_OK ||
      !direct3d) {
    directDraw->Release();
    return TRUE;
  }
  DisplayDriverRecord driver;
  driver.hasIdentifier = guid != nullptr;
  if (guid) driver.identifier = *guid;
  ProbeCopyName(driver.description, description);
  ProbeCopyName(driver.name, name);
  driver.monitor = monitor;
  // DirectDraw reads dwSize to learn which version of a structure it is given, so the sizes must
  // be set before GetCaps and GetDisplayMode.
  driver.hardwareCaps.dwSize = sizeof(DDCAPS);
  driver.emulationCaps.dwSize = sizeof(DDCAPS);
  ProbeDriverScan scan{&driver, directDraw, probe->filter, {}, FALSE};
  scan.desktop.dwSize = sizeof(DDSURFACEDESC2);
  const BOOL usable = directDraw->GetCaps(&driver.hardwareCaps, &driver.emulationCaps) == DD_OK &&
                      directDraw->GetDisplayMode(&scan.desktop) == DD_OK;
  if (usable) {
    driver.desktopBits = scan.desktop.ddpfPixelFormat.dwRGBBitCount;
    direct3d->EnumDevices(ProbeDeviceFound, &scan);
  }
  direct3d->Release();
  directDraw->Release();
  // A driver whose only devices are software ones without the RGB colour model has no chosen
  // device and is dropped here.
  if (!usable || driver.chosenDevice < 0) return TRUE;
  DisplayProbeState& state = DisplayProbeRecords();
  try {
    state.drivers.push_back(std::move(driver));
  } catch (...) {
    return FALSE;
  }
  // Taken from the stored record because `driver` has been moved from. Only the first primary
  // driver sets the index.
  if (!state.drivers.back().hasIdentifier && state.primaryDriver < 0)
    state.primaryDriver = static_cast<INT32>(state.drivers.size()) - 1;
  return TRUE;
}

}  // namespace

BOOL DisplayDriverRecord::CanRenderWindowed() const {
  return (hardwareCaps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED) != 0 ? TRUE : FALSE;
}

// The one state, made on the first call. The reference stays good across DisplayProbeClear, but
// pointers to records inside it do not.
DisplayProbeState& DisplayProbeRecords() {
  static DisplayProbeState state;
  return state;
}

void DisplayProbeClear() { DisplayProbeRecords() = DisplayProbeState{}; }

HRESULT DisplayProbeEnumerate(HMODULE ddraw, DisplayDeviceFilter filter) {
  // Clearing comes before the checks, so a failed enumeration leaves an empty list rather than the
  // previous one.
  DisplayProbeClear();
  if (!ddraw) return kProbeNoDirectDraw;
  auto enumerate =
      reinterpret_cast<DirectDrawEnumerateExAProc>(GetProcAddress(ddraw, "DirectDrawEnumerateExA"));
  auto create = reinterpret_cast<DirectDrawCreateProc>(GetProcAddress(ddraw, "DirectDrawCreate"));
  if (!enumerate) return kProbeNoDirectDraw;
  if (!create) return S_OK;  // no driver can be made: an empty list
  ProbeModuleScan probe{ddraw, create, filter};
  enumerate(ProbeDriverFound, &probe, kProbeAllDrivers);
  return S_OK;
}

// Can run again on the same list: the selection and the flags of each device are worked out afresh
// from the stored modes and desktop depth.
HRESULT DisplayProbeSelect() {
  DisplayProbeState& state = DisplayProbeRecords();
  state.selectedDriver = -1;
  state.selectedDevice = -1;
  // The works-on-the-desktop flags against the desktop's depth.
  for (DisplayDriverRecord& driver : state.drivers)
    for (DisplayDeviceRecord& device : driver.devices) {
      device.windowed = FALSE;
      device.worksOnDesktop = FALSE;
      if (!driver.CanRenderWindowed()) continue;
      for (const DisplayModeRecord& m : device.modes)
        if (m.description.ddpfPixelFormat.dwRGBBitCount == driver.desktopBits) device.worksOnDesktop = TRUE;
    }
  struct Pass {
    BOOL windowed, hardware;
  };
  // Windowed use outranks hardware: a software device that can draw in a window is taken before a
  // hardware device that needs the full screen.
  constexpr Pass kPasses[4] = {{TRUE, TRUE}, {TRUE, FALSE}, {FALSE, TRUE}, {FALSE, FALSE}};
  for (const Pass& pass : kPasses) {
    for (size_t d = 0; d < state.drivers.size(); ++d) {
      DisplayDriverRecord& driver = state.drivers[d];
      // The windowed passes ask this of the driver, so too little free video memory rules out its
      // software devices as well.
      if (pass.windowed &&
          (!driver.CanRenderWindowed() || driver.hardwareCaps.dwVidMemFree < kProbeWindowedVideoMemory))
        continue;
      for (size_t v = 0; v < driver.devices.size(); ++v) {
        DisplayDeviceRecord& device = driver.devices[v];
        if ((device.hardware != 0) != (pass.hardware != 0)) continue;
        if (pass.windowed && !device.worksOnDesktop) continue;
        device.windowed = pass.windowed;
        state.selectedDriver = static_cast<INT32>(d);
        state.selectedDevice = static_cast<INT32>(v);
        return S_OK;
      }
    }
  }
  // These flags date from the enumeration, before filtering. The reference result appears whenever
  // that device was seen, even beside others.
  if (!state.deviceSeen) return kProbeNoDevice;
  return state.referenceSeen ? kProbeReferenceOnly : kProbeNoUsableDevice;
}

HRESULT DisplayProbe(HMODULE ddraw, DisplayDeviceFilter filter) {
  const HRESULT enumerated = DisplayProbeEnumerate(ddraw, filter);
  if (enumerated != S_OK) return enumerated;
  return DisplayProbeSelect();
}

// Every capability listed must be present; the identifier plays no part, and a null description is
// rejected.
HRESULT PlayerDeviceFilter(const GUID*, const D3DDEVICEDESC* d) {
  constexpr HRESULT kRejected = static_cast<HRESULT>(0x80004005u);
  if (!d) return kRejected;
  const UINT32 src = d->dpcTriCaps.dwSrcBlendCaps, dst = d->dpcTriCaps.dwDestBlendCaps;
  const bool accepted = (d->dwDeviceRenderBitDepth & DDBD_16) && (src & D3DPBLENDCAPS_SRCALPHA) &&
                        (src & D3DPBLENDCAPS_DESTCOLOR) && (dst & D3DPBLENDCAPS_ZERO) &&
                        (dst & D3DPBLENDCAPS_SRCCOLOR) && (dst & D3DPBLENDCAPS_INVSRCALPHA) &&
                        (d->dwDevCaps & D3DDEVCAPS_DRAWPRIMTLVERTEX) &&
                        (d->dwFVFCaps & D3DFVFCAPS_TEXCOORDCOUNTMASK);
  return accepted ? S_OK : kRejected;
}
