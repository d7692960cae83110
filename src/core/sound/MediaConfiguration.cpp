// The media layer's rows, hooks and configuration.
#include "core/sound/MediaConfiguration.h"

#include "core/files/KepFile.h"
#include "core/kernel/spClassIds.h"
#include "core/kernel/spConfiguration.h"
#include "core/net/InetStream.h"
#include "core/render/RenderConfiguration.h"
#include "core/sound/CodecServices.h"
#include "core/sound/Phoneme.h"
#include "core/sound/Sound.h"
#include "core/sound/midiSvc.h"
#include "core/sound/wave.h"
#include "script/ScriptConfiguration.h"

namespace {

// Joins the script layer's, the render area's and the sound area's service factories and classes
// into one configuration, and installs it with the hooks. Both are built in that order, the sound
// area's part last. The configuration holds a pointer to the finished factory table and a function
// that fills a host's class table when called.
constexpr UINT32 kBuiltinRuntime = spfBuiltin | spfRuntime;

// clang-format off
const spClassEntry kSoundRows[] = {
    // name             superclass        size identifier             edits         var    flags            descriptor
    {"Sound",           "Object",         60,  &CLSID_Sound,          nullptr,      FALSE, kBuiltinRuntime, SoundClass},
    {"Phoneme",         "Object",         52,  &CLSID_Phoneme,        nullptr,      FALSE, kBuiltinRuntime, PhonemeClass},
};
// clang-format on

const spConfiguration& MediaConfiguration() {
  // Static, as SetConfiguration is handed its address; the factory table it points to is static
  // too.
  static const spConfiguration configuration = {.factories = &MediaFactoryTable(),
                                                .RegisterClasses = RegisterMediaClasses};
  return configuration;
}

}  // namespace

spClassRows SoundClassRows() {
  // The count comes from the array, so a row added above is included: two rows now give 2.
  return {kSoundRows, static_cast<INT32>(sizeof(kSoundRows) / sizeof(kSoundRows[0]))};
}

void AddMediaFactories(spFactoryTable* t) {
  AddRenderFactories(t);
  // Assigned by service index, so these replace whatever t held there and leave its other entries
  // alone.
  t->factory[spSvcWAVE] = CreateWave;
  t->factory[spSvcMIDI] = CreateMidiSvc;
  t->factory[spSvcADPCM] = CreateAdpcmCodec;
  t->factory[spSvcGSM] = CreateGsmCodec;
  t->factory[spSvcMP3] = CreateMp3Codec;
}

const spFactoryTable& MediaFactoryTable() {
  static const spFactoryTable table = [] {
    // A copy, so the script layer's own table stays unchanged; it is built once, on the first
    // call.
    spFactoryTable t = ScriptFactoryTable();
    AddMediaFactories(&t);
    return t;
  }();
  return table;
}

void AddMediaClasses(spInstance* host) {
  AddScriptClasses(host);
  AddClassRows(host, RenderClassRows());
  AddClassRows(host, SoundClassRows());
}

void RegisterMediaClasses(spInstance* host) {
  AddMediaClasses(host);
  LoadProgramClassLayouts(host);
}

void InstallMediaLayer() {
  SetInetStreamSoundAccess(SoundStreamAccess());  // kernel: the stream's pacing sound
  SetKepDropSounds(SoundDropPool);                // kernel: a content file's sounds dropped
}

void InstallMediaConfiguration() {
  SetConfiguration(&MediaConfiguration());
  InstallScriptLayer();
  InstallMediaLayer();
}
