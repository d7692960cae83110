// The control's type library `AXCTLLib` (version 1.0, locale 1033) as a
// table: coclass `AxKemra` ("AxKemra Class", creatable) implements
// IAxKemra (default), IAxKemraEvent (default source) and IDebugTarget.
#include <vector>

#include "shell/ax/AxKemraInterfaces.h"

// Describes the control's scriptable members and its one event as rows, and answers lookups from
// them. FindAxMember searches the rows by dispatch id, while AxDispatchTable turns the same rows
// into the platform's dispatch form. Both pass over the event row, so a member added here for
// IAxKemra reaches both without further change.
const AxTypeRow kAxTypeLibrary[] = {
    // interface         name            dispid              kind          type
    {&IID_IAxKemra, "URL", axDispUrl, axPropGetPut, axTypeBstr},
    {&IID_IAxKemra, "FrameRate", axDispFrameRate, axPropGetPut, axTypeLong},
    {&IID_IAxKemra, "Opaque", axDispOpaque, axPropGetPut, axTypeLong},
    {&IID_IAxKemra, "Do", axDispDo, axMethod, axTypeBstr},
    {&IID_IAxKemra, "Version", axDispVersion, axPropGet, axTypeBstr},
    {&IID_IAxKemra, "Picture", axDispPicture, axPropGetPut, axTypeBstr},
    {&IID_IAxKemra, "BufferTime", axDispBufferTime, axPropGetPut, axTypeShort},
    {&IID_IAxKemra, "DebugEnable", axDispDebugEnable, axPropGetPut, axTypeLong},
    {&IID_IAxKemra, "Hardware", axDispHardware, axPropGetPut, axTypeLong},
    {&IID_IAxKemra, "CoreVersion", axDispCoreVersion, axPropGetPut, axTypeBstr},
    {&IID_IAxKemra, "command", axDispCommand, axPropGetPut, axTypeBstr},
    {&IID_IAxKemra, "BGColor", axDispBGColor, axPropGetPut, axTypeBstr},
    {&IID_IAxKemra, "DisplayScene", axDispDisplayScene, axMethod, axTypeNone},
    {&DIID_IAxKemraEvent, "OnEvent", kAxDispOnEvent, axMethod, axTypeBstr},
};
const size_t kAxTypeLibraryRows = sizeof kAxTypeLibrary / sizeof kAxTypeLibrary[0];

const AxTypeRow* FindAxMember(DISPID id) {
  // Interfaces are compared by the address of their IID, not by its contents, so rows must point
  // at the same IID_IAxKemra object.
  for (const AxTypeRow& row : kAxTypeLibrary)
    if (row.iid == &IID_IAxKemra && row.id == id) return &row;
  return nullptr;
}

const platform::DispatchMember* AxDispatchTable(size_t* count) {
  // Built once, on the first call, and not changed afterwards, so the returned pointer stays valid
  // for later calls. It holds 13 of the 14 rows.
  static const std::vector<platform::DispatchMember> table = [] {
    std::vector<platform::DispatchMember> t;
    for (const AxTypeRow& row : kAxTypeLibrary) {
      if (row.iid != &IID_IAxKemra) continue;
      uint16_t kinds = 0;
      // Get and put are tested as bits because one row can carry both; a method is matched as a
      // whole value.
      if (row.kind & axPropGet) kinds |= DISPATCH_PROPERTYGET;
      if (row.kind & axPropPut) kinds |= DISPATCH_PROPERTYPUT;
      if (row.kind == axMethod) kinds |= DISPATCH_METHOD;
      t.push_back({row.name, row.id, kinds});
    }
    return t;
  }();
  *count = table.size();
  return table.data();
}
