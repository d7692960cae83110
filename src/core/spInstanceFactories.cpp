// The service factory table of the authoring configuration, indexed by
// StdServices. Empty entries: the application's own services (4, 5, 17, 19),
// netUDP (18, never filled), the cache (29, player only), and the built-in
// services whose modules are not part of this build yet.
#include "core/CodecServices.h"
#include "core/ComponentManager.h"
#include "core/FileTable.h"
#include "core/exSys.h"
#include "core/fiSys.h"
#include "core/inet.h"
#include "core/mmLow.h"
#include "core/mmSys.h"
#include "core/spClassTable.h"
#include "core/spHandleSvc.h"
#include "core/spInstance.h"
#include "core/spTime.h"
#include "core/taskSvc.h"

const spFactoryTable& AuthoringFactoryTable() {
  static const spFactoryTable table = [] {
    spFactoryTable t{};
    t.factory[spSvcMMLOW] = CreateMmLow;
    t.factory[spSvcEX] = CreateExSys;
    t.factory[spSvcMM] = CreateMmSys;
    t.factory[spSvcTASK] = CreateTaskSvc;
    t.factory[spSvcFILE] = CreateFiSys;
    t.factory[spSvcOFT] = CreateFileTable;
    t.factory[spSvcHANDLE] = CreateSpHandleSvc;
    t.factory[spSvcCLSTAB] = CreateSpClassTable;
    t.factory[spSvcCOMPONENTMANAGER] = CreateComponentManager;
    t.factory[spSvcTIME] = CreateSpTime;
    t.factory[spSvcINET] = CreateInet;
    t.factory[spSvcADPCM] = CreateAdpcmCodec;
    t.factory[spSvcGSM] = CreateGsmCodec;
    t.factory[spSvcMP3] = CreateMp3Codec;
    return t;
  }();
  return table;
}
