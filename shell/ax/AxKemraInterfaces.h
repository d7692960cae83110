// What the world sees of the control `AxKemra`: its class and type library
// identifiers, the dual interface `IAxKemra`, the event interface
// `IAxKemraEvent` (dispatch only: OnEvent, dispid 1) and the type library as
// a table of ours (names, dispatch identifiers, kinds) from which the
// control answers GetIDsOfNames and Invoke. `IDebugTarget`, the interface
// the debugger drives, is shell/DebugControl.h's.
#pragma once

#include "platform/win/Com.h"

// {A48D0309-8DA3-41aa-98E4-89194D471890}
constexpr CLSID CLSID_AxKemra = {
    0xA48D0309, 0x8DA3, 0x41AA, {0x98, 0xE4, 0x89, 0x19, 0x4D, 0x47, 0x18, 0x90}};
// {F1DF76FC-7696-465b-8B29-F2F1E44691D7}
constexpr GUID LIBID_AXCTLLib = {
    0xF1DF76FC, 0x7696, 0x465B, {0x8B, 0x29, 0xF2, 0xF1, 0xE4, 0x46, 0x91, 0xD7}};
// {8523ED78-5FED-4E3E-AD9F-575FEBEFD3D2}
constexpr IID IID_IAxKemra = {0x8523ED78, 0x5FED, 0x4E3E, {0xAD, 0x9F, 0x57, 0x5F, 0xEB, 0xEF, 0xD3, 0xD2}};
// {2300BF94-08A6-458a-AF05-D510DF960E0E}
constexpr IID DIID_IAxKemraEvent = {
    0x2300BF94, 0x08A6, 0x458A, {0xAF, 0x05, 0xD5, 0x10, 0xDF, 0x96, 0x0E, 0x0E}};

// The registry texts of the class (as the registration writes them).
constexpr const char* kAxClsidText = "{A48D0309-8DA3-41aa-98E4-89194D471890}";
constexpr const char* kAxLibidText = "{F1DF76FC-7696-465b-8B29-F2F1E44691D7}";
constexpr const char* kAxIAxKemraText = "{8523ED78-5FED-4E3E-AD9F-575FEBEFD3D2}";
constexpr const char* kAxEventText = "{2300BF94-08A6-458a-AF05-D510DF960E0E}";
constexpr const char* kAxDescription = "Kemra V5 ActiveX Control";
constexpr const char* kAxProgId = "AxKemra.AxKemra5.1";
constexpr const char* kAxIndependentProgId = "AxKemra.AxKemra5";
constexpr const char* kAxMiscStatus = "131473";  // recompose on resize, can't link inside, inside-out,
                                                 // activate when visible, set client site first
constexpr const char* kAxLibraryHelp = "AxKemra 1.0 Type Library";

// Dispatch identifiers of IAxKemra.
enum AxDispid : DISPID {
  axDispUrl = 0,
  axDispFrameRate = 1,
  axDispOpaque = 2,
  axDispDo = 3,
  axDispVersion = 4,
  axDispPicture = 5,
  axDispBufferTime = 6,
  axDispDebugEnable = 7,
  axDispHardware = 8,
  axDispCoreVersion = 9,
  axDispCommand = 10,
  axDispBGColor = 11,
  axDispDisplayScene = 0x60020016
};
constexpr DISPID kAxDispOnEvent = 1;  // IAxKemraEvent::OnEvent

// The dual interface: after the IDispatch operations, in this order.
struct IAxKemra : IDispatch {
  virtual HRESULT put_URL(BSTR url) = 0;
  virtual HRESULT get_URL(BSTR* url) = 0;
  virtual HRESULT get_FrameRate(int32_t* rate) = 0;
  virtual HRESULT put_FrameRate(int32_t rate) = 0;
  virtual HRESULT get_Opaque(int32_t* opaque) = 0;
  virtual HRESULT put_Opaque(int32_t opaque) = 0;
  virtual HRESULT Do(BSTR command) = 0;
  virtual HRESULT get_Version(BSTR* version) = 0;
  virtual HRESULT get_Picture(BSTR* path) = 0;
  virtual HRESULT put_Picture(BSTR path) = 0;
  virtual HRESULT get_BufferTime(int16_t* seconds) = 0;
  virtual HRESULT put_BufferTime(int16_t seconds) = 0;
  virtual HRESULT get_DebugEnable(int32_t* enable) = 0;
  virtual HRESULT put_DebugEnable(int32_t enable) = 0;
  virtual HRESULT get_Hardware(int32_t* hardware) = 0;
  virtual HRESULT put_Hardware(int32_t hardware) = 0;
  virtual HRESULT get_CoreVersion(BSTR* version) = 0;
  virtual HRESULT put_CoreVersion(BSTR version) = 0;
  virtual HRESULT get_command(BSTR* command) = 0;
  virtual HRESULT put_command(BSTR command) = 0;
  virtual HRESULT get_BGColor(BSTR* colour) = 0;
  virtual HRESULT put_BGColor(BSTR colour) = 0;
  virtual HRESULT DisplayScene() = 0;

 protected:
  ~IAxKemra() = default;
};

// Releases an interface pointer (when there is one) and clears it.
template <class T>
void AxReleaseInto(T** p) {
  if (*p) (*p)->Release();
  *p = nullptr;
}

// The type library as a table: one row per member of each interface.
enum AxMemberKind : int32_t { axPropGet = 1, axPropPut = 2, axPropGetPut = 3, axMethod = 4 };
enum AxValueType : int32_t { axTypeNone, axTypeBstr, axTypeLong, axTypeShort };
struct AxTypeRow {
  const IID* iid;
  const char* name;
  DISPID id;
  AxMemberKind kind;
  AxValueType type;  // the property's type, or the method's one argument
};
extern const AxTypeRow kAxTypeLibrary[];
extern const size_t kAxTypeLibraryRows;
// The row of an IAxKemra dispatch identifier, or null.
const AxTypeRow* FindAxMember(DISPID id);
// IAxKemra's names as a dispatch table (GetIDsOfNames).
const platform::DispatchMember* AxDispatchTable(size_t* count);
