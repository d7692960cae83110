// The host instance: the root of one running engine. It owns the 64-entry
// service array (indexed by StdServices), the scratch pool and the
// system-information record, and starts and stops the built-in services.
#pragma once

#include "core/kernel/piCom.h"

struct Pool;
struct cvRender;
struct spInstance;
struct spHandle;
// The service classes, in StdServices order.
struct mmLow;
struct exSys;
struct mmSys;
struct taskSvc;
struct osWinSvc;
struct osSupSvc;
struct fiSys;
struct FileTable;
struct spClassTable;
struct ComponentManager;
struct spTime;
struct spHandleSvc;
struct mdPhysSvc;
struct ctab;
struct rnPortSvc;
struct wave;
struct midiSvc;
struct videoSvc;
struct netUDP;
struct spStdFile;
struct inet;
struct scSystem;
struct scUtility;
struct scMath;
struct scMemory;
struct scModel;
struct ScriptSvc;
struct adpcmCodec;
struct gsmCodec;
struct fiCache;
struct mp3Codec;

enum StdServices : INT32 {
  spSvcMMLOW = 0,
  spSvcEX = 1,
  spSvcMM = 2,
  spSvcTASK = 3,
  spSvcOSWIN = 4,
  spSvcOSSUP = 5,
  spSvcFILE = 6,
  spSvcOFT = 7,
  spSvcCLSTAB = 8,
  spSvcCOMPONENTMANAGER = 9,
  spSvcTIME = 10,
  spSvcHANDLE = 11,
  spSvcPHYS = 12,
  spSvcCTAB = 13,
  spSvcRNPORT = 14,
  spSvcWAVE = 15,
  spSvcMIDI = 16,
  spSvcVIDEO = 17,
  spSvcNETUDP = 18,
  spSvcSTDFILE = 19,
  spSvcINET = 20,
  spSvcSYSTEM = 21,
  spSvcUTILITY = 22,
  spSvcMATH = 23,
  spSvcMEMORY = 24,
  spSvcMODEL = 25,
  spSvcSCRIPT = 26,
  spSvcADPCM = 27,
  spSvcGSM = 28,
  spSvcCACHE = 29,
  spSvcMP3 = 30,
  spSvcUSERFIRST = 31,
  spSvcMAX = 64
};

enum AppType : INT32 {
  appUndefined = 0,
  appPlayer = 1,
  appIApp = 2,
  appAXPlayer = 3,
  appNSPlayer = 4,
  appIApp3 = 5,
  appAXPlayer3 = 6,
  appNSPlayer3 = 7,
  appRealPlayer4 = 8,
  appQTPlayer4 = 9
};

// The players' application types (the hosts that run content in a page or
// a player program), as against the authoring tools.
constexpr bool IsPlayerAppType(INT32 type) {
  return type == appPlayer || type == appAXPlayer || type == appNSPlayer || type == appAXPlayer3 ||
         type == appNSPlayer3 || type == appRealPlayer4 || type == appQTPlayer4;
}

// Whether an object lives under a player host (its pool's host answers a
// player's application type): the player forms of the engine operations
// that differ between the player and the authoring tools apply to it.
bool OnPlayerHost(spHandle* object);

enum spOS : INT32 {
  spOSUnknown = 0,
  spOSMac8x = 1,
  spOSWin95 = 2,
  spOSWin98 = 3,
  spOSWinNT3 = 4,
  spOSWinNT4 = 5,
  spOSFreeBSD = 6,
  spOSWinCE = 7,
  spOSWin2000 = 8
};

enum spProcessorId : INT32 { spProcIntel = 1, spProcPPC = 2, spProcARM = 3 };

enum spProcessorLevel : INT32 {
  spProcLevelUnknown = 0,
  spProcLevelPentium = 1,
  spProcLevelMMX = 2,
  spProcLevelPII = 3,
  spProcLevelKatmai = 4,
  spProcLevelPPC = 1,
  spProcLevelSA110 = 1
};

// A host that finds EMMS failing remembers it for the whole process: later
// hosts report a Pentium without trying it again. This forgets it, so a test
// of the processor checks starts as a new process would.
void spForgetEmmsFailure();

// The system-information record: 32 bytes, all fields 32-bit.
struct spSysInfo {
  INT32 size;            // 32
  INT32 processorType;   // spProcessorId
  INT32 processorLevel;  // spProcessorLevel
  INT32 os;              // spOS
  INT32 majorVersion;    // the four numbers of the engine version text
  INT32 minorVersion;
  INT32 step;
  INT32 build;
};
static_assert(sizeof(spSysInfo) == 32);

// A service factory: makes the service, stores it in *out and answers 0,
// or answers nonzero and leaves *out empty.
typedef INT32 (*spServiceFactory)(spInstance* host, void** out);

// The factory table: 31 entries indexed by StdServices; null entries are empty.
struct spFactoryTable {
  spServiceFactory factory[spSvcUSERFIRST];
};

// The installed configuration's factory table (spConfiguration.h).
const spFactoryTable& DefaultFactoryTable();

struct spInstanceMethods {
  HRESULT (*QueryInterface)(spInstance* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(spInstance* self);
  UINT32 (*Release)(spInstance* self);
  INT32 (*GetVersion)(spInstance* self);
  void (*GetAppVersion)(spInstance* self, CHAR* buffer, INT32 length);
  void (*Unused1)(spInstance* self);
  void (*Unused2)(spInstance* self);
  INT32 (*GetAppType)(spInstance* self);
  Pool* (*GetPool)(spInstance* self);
};
SP_SLOT_LIST(spInstanceMethods, spNoSlots, QueryInterface, AddRef, Release, GetVersion, GetAppVersion,
             Unused1, Unused2, GetAppType, GetPool);
constexpr INT32 spInstNumMethods = 9;
static_assert(sizeof(spInstanceMethods) == spInstNumMethods * 8);

// The engine version text; its four numbers fill the system-information record.
constexpr const char* kEngineVersion = "5.0.1.3749";

struct spInstance {
  ptr32<const spInstanceMethods> vtbl;
  UINT32 refCount;
  ptr32<Pool> pool;             // the scratch pool: the memory manager's pool 0
  ptr32<void> appInstance;      // module instance handle of the program
  INT32 numServices;            // highest index that shut-down releases
  ptr32<ptr32<void>> services;  // 64 entries, indexed by StdServices
  BOOL unused2;
  ptr32<cvRender> view;  // the current render view, set by its owner
  ptr32<void> unused3;
  BOOL unused4;
  ptr32<spSysInfo> sysInfo;

  // Operations in slot order.
  static HRESULT QueryInterface(spInstance* self, const GUID* iid, void** out);
  static UINT32 AddRef(spInstance* self);
  static UINT32 Release(spInstance* self);
  static INT32 GetVersion(spInstance* self);
  static void GetAppVersion(spInstance* self, CHAR* buffer, INT32 length);
  static void Unused1(spInstance* self);
  static void Unused2(spInstance* self);
  static INT32 GetAppType(spInstance* self);
  static Pool* GetPool(spInstance* self);

  // The base method table; a derived host copies it and replaces slots.
  static const spInstanceMethods* Methods();

  // Makes a host in low memory with the base method table and one reference.
  static spInstance* Create();

  // Start-up with a factory table (the configuration's own by default); the
  // steps in the order Init runs them.
  BOOL Init(const spFactoryTable& factories = DefaultFactoryTable());
  BOOL InitMemory(const spFactoryTable& factories);
  BOOL InitScratchPool();
  BOOL InitSysInfo();
  BOOL InitServices(const spFactoryTable& factories);

  // Inline accessors.
  cvRender* GetView() const { return view; }
  void* GetAppInstance() const { return appInstance; }
  void SetAppInstance(void* m) { appInstance = m; }
  void* GetService(INT32 index) const {
    return index >= 0 && index < spSvcMAX && services ? services.get()[index].get() : nullptr;
  }
  void SetService(INT32 index, void* svc) {
    if (index >= 0 && index < spSvcMAX && services) services.get()[index] = svc;
  }
  spSysInfo* GetSysInfo() const { return sysInfo; }

  // One typed accessor per standard service: the service-array entry.
  mmLow* GetMmLow() const { return static_cast<mmLow*>(GetService(spSvcMMLOW)); }
  exSys* GetExSys() const { return static_cast<exSys*>(GetService(spSvcEX)); }
  mmSys* GetMmSys() const { return static_cast<mmSys*>(GetService(spSvcMM)); }
  taskSvc* GetTask() const { return static_cast<taskSvc*>(GetService(spSvcTASK)); }
  osWinSvc* GetOsWin() const { return static_cast<osWinSvc*>(GetService(spSvcOSWIN)); }
  osSupSvc* GetOsSup() const { return static_cast<osSupSvc*>(GetService(spSvcOSSUP)); }
  fiSys* GetFiSys() const { return static_cast<fiSys*>(GetService(spSvcFILE)); }
  FileTable* GetFiletbl() const { return static_cast<FileTable*>(GetService(spSvcOFT)); }
  spClassTable* GetSpClassTable() const { return static_cast<spClassTable*>(GetService(spSvcCLSTAB)); }
  ComponentManager* GetComponentManager() const {
    return static_cast<ComponentManager*>(GetService(spSvcCOMPONENTMANAGER));
  }
  spTime* GetSpTime() const { return static_cast<spTime*>(GetService(spSvcTIME)); }
  spHandleSvc* GetSpHandle() const { return static_cast<spHandleSvc*>(GetService(spSvcHANDLE)); }
  mdPhysSvc* GetPhysics() const { return static_cast<mdPhysSvc*>(GetService(spSvcPHYS)); }
  ctab* GetCtab() const { return static_cast<ctab*>(GetService(spSvcCTAB)); }
  rnPortSvc* GetRnPort() const { return static_cast<rnPortSvc*>(GetService(spSvcRNPORT)); }
  wave* GetWave() const { return static_cast<wave*>(GetService(spSvcWAVE)); }
  midiSvc* GetMidi() const { return static_cast<midiSvc*>(GetService(spSvcMIDI)); }
  videoSvc* GetVideo() const { return static_cast<videoSvc*>(GetService(spSvcVIDEO)); }
  netUDP* GetNetUdp() const { return static_cast<netUDP*>(GetService(spSvcNETUDP)); }
  spStdFile* GetStdFile() const { return static_cast<spStdFile*>(GetService(spSvcSTDFILE)); }
  inet* GetInet() const { return static_cast<inet*>(GetService(spSvcINET)); }
  scSystem* GetSystemSvc() const { return static_cast<scSystem*>(GetService(spSvcSYSTEM)); }
  scUtility* GetUtilitySvc() const { return static_cast<scUtility*>(GetService(spSvcUTILITY)); }
  scMath* GetMathSvc() const { return static_cast<scMath*>(GetService(spSvcMATH)); }
  scMemory* GetMemorySvc() const { return static_cast<scMemory*>(GetService(spSvcMEMORY)); }
  scModel* GetModelSvc() const { return static_cast<scModel*>(GetService(spSvcMODEL)); }
  ScriptSvc* GetScriptSvc() const { return static_cast<ScriptSvc*>(GetService(spSvcSCRIPT)); }
  adpcmCodec* GetADPCM() const { return static_cast<adpcmCodec*>(GetService(spSvcADPCM)); }
  gsmCodec* GetGSM() const { return static_cast<gsmCodec*>(GetService(spSvcGSM)); }
  fiCache* GetCache() const { return static_cast<fiCache*>(GetService(spSvcCACHE)); }
  mp3Codec* GetMP3() const { return static_cast<mp3Codec*>(GetService(spSvcMP3)); }
};
static_assert(sizeof(spInstance) == 44);

// The process-wide system-information record.
spSysInfo* GetProcessSysInfo();
