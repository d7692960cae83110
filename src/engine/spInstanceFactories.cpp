// The service factory table of the authoring configuration, indexed by
// StdServices. Empty entries: the application's own services (4, 5, 17, 19),
// netUDP (18, never filled) and the cache (29, player only).
#include "core/kernel/spConfiguration.h"
#include "core/kernel/spInstance.h"
#include "core/physics/mdPhysSvc.h"
#include "core/render/ctab.h"
#include "core/render/rnPortSvc.h"
#include "core/sound/CodecServices.h"
#include "core/sound/midiSvc.h"
#include "core/sound/wave.h"
#include "engine/EngineConfiguration.h"
#include "script/ScriptSvc.h"
#include "script/scMath.h"
#include "script/scMemory.h"
#include "script/scModel.h"
#include "script/scSystem.h"
#include "script/scUtility.h"

const spFactoryTable& AuthoringFactoryTable() {
  static const spFactoryTable table = [] {
    spFactoryTable t = KernelFactoryTable();  // the kernel's own services, then the layers above
    t.factory[spSvcPHYS] = CreatePhysSvc;
    t.factory[spSvcCTAB] = CreateCtab;
    t.factory[spSvcRNPORT] = CreateRnPortSvc;
    t.factory[spSvcWAVE] = CreateWave;
    t.factory[spSvcMIDI] = CreateMidiSvc;
    t.factory[spSvcSYSTEM] = CreateScSystem;
    t.factory[spSvcUTILITY] = CreateScUtility;
    t.factory[spSvcMATH] = CreateScMath;
    t.factory[spSvcMEMORY] = CreateScMemory;
    t.factory[spSvcMODEL] = CreateScModel;
    t.factory[spSvcSCRIPT] = CreateScriptSvc;
    t.factory[spSvcADPCM] = CreateAdpcmCodec;
    t.factory[spSvcGSM] = CreateGsmCodec;
    t.factory[spSvcMP3] = CreateMp3Codec;
    return t;
  }();
  return table;
}
