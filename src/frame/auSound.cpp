// The sound unit and the sound service.
#include "frame/auSound.h"

auSoundSvc* auGetSoundSvc() {
  static auSoundSvc* service = [] {
    static auSoundSvc made{
        MakeStaticTable(auSoundSvcMethods{auSoundSvc::QueryInterface, auSoundSvc::AddRef, auSoundSvc::Release,
                                          auSoundSvc::ResolveSoundPath, auSoundSvc::LoadSoundRef})};
    return &made;
  }();
  return service;
}

HRESULT auSoundSvc::QueryInterface(auSoundSvc* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, AddRef);
}

// The service lives as long as the process: no count is kept.
UINT32 auSoundSvc::AddRef(auSoundSvc*) { return 1; }
UINT32 auSoundSvc::Release(auSoundSvc*) { return 1; }

BOOL auSoundSvc::ResolveSoundPath(auSoundSvc*, frObject*, const CHAR*, const CHAR*, const CHAR*, CHAR* out) {
  if (out) out[0] = 0;
  return FALSE;
}

spObjRef auSoundSvc::LoadSoundRef(auSoundSvc*, frObject*, trStruct*, const CHAR*, const CHAR*, const CHAR*) {
  return 0;
}
