// The service factory table of the authoring configuration, indexed by
// StdServices. Empty entries: the application's own services (4, 5, 17, 19),
// netUDP (18, never filled) and the cache (29, player only).
#include "core/files/FileTable.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandleSvc.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spTime.h"
#include "core/kernel/taskSvc.h"
#include "core/net/ComponentManager.h"
#include "core/net/inet.h"
#include "core/physics/mdPhysSvc.h"
#include "core/render/ctab.h"
#include "core/render/rnPortSvc.h"
#include "core/sound/CodecServices.h"
#include "core/sound/midiSvc.h"
#include "core/sound/wave.h"
#include "script/ScriptSvc.h"
#include "script/scMath.h"
#include "script/scMemory.h"
#include "script/scModel.h"
#include "script/scSystem.h"
#include "script/scUtility.h"

// Hands out one read-only table of factory functions, built on the first call and shared by later
// calls. Filling it makes no service: an entry runs only when a caller invokes it with a host, as
// spInstance::InitServices can with the table that Init is given. Callers may keep the reference,
// since the table lives as long as the program.
const spFactoryTable& AuthoringFactoryTable() {
  // The static is initialised once, even when several threads make the first call together; the
  // lambda lets it be const yet filled by index.
  static const spFactoryTable table = [] {
    // The empty braces null all 31 entries, so an index not assigned below reads as empty rather
    // than as a stray pointer.
    spFactoryTable t{};
    // Each entry is placed by its index, so the order of these lines has no effect.
    t.factory[spSvcMMLOW] = CreateMmLow;
    t.factory[spSvcEX] = CreateExSys;
    t.factory[spSvcMM] = CreateMmSys;
    t.factory[spSvcTASK] = CreateTaskSvc;
    t.factory[spSvcFILE] = CreateFiSys;
    t.factory[spSvcOFT] = CreateFileTable;
    t.factory[spSvcHANDLE] = CreateSpHandleSvc;
    t.factory[spSvcPHYS] = CreatePhysSvc;
    t.factory[spSvcCTAB] = CreateCtab;
    t.factory[spSvcCLSTAB] = CreateSpClassTable;
    t.factory[spSvcCOMPONENTMANAGER] = CreateComponentManager;
    t.factory[spSvcTIME] = CreateSpTime;
    t.factory[spSvcRNPORT] = CreateRnPortSvc;
    t.factory[spSvcWAVE] = CreateWave;
    t.factory[spSvcMIDI] = CreateMidiSvc;
    t.factory[spSvcINET] = CreateInet;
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
