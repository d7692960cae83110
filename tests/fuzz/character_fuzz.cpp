// libFuzzer target for the commands a page sends to a character: the fuzz
// bytes are a command name (up to the first newline) and a keyword text (the
// rest, up to the first NUL), parsed into a keyword record and handed to
// Character::RunCommand on a character whose material's map is a device
// map, in a player host where the character can also play a "Walk" track.
// Errors the engine raises are refusals; a crash, a sanitizer report or a
// heap whose walker objects is a fault. Seeds: any command text, e.g.
// "paintrect\nleft=-5 top=2 right=99999 bottom=3 red=300".
#include <cstdint>
#include <cstring>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/characters/Character.h"
#include "core/scene/meshes/Material.h"
#include "core/text/scKeywords.h"
#include "core/texture/rnTexMap.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestHost.h"

namespace {

INT32 CharacterFuzzPlayer(spInstance*) { return appPlayer; }

// The host, its pool and the character, made once.
struct CharacterFuzzScene {
  spInstance* host = nullptr;
  Pool* pool = nullptr;
  Geometry* character = nullptr;
  rnTexMap* map = nullptr;
};

CharacterFuzzScene& Scene() {
  static CharacterFuzzScene* scene = [] {
    auto* s = new CharacterFuzzScene;
    s->host = spInstance::Create();
    s->host->Init();
    static const spInstanceMethods* player = [] {
      spInstanceMethods m = *spInstance::Methods();
      m.GetAppType = CharacterFuzzPlayer;
      return MakeStaticTable(m);
    }();
    s->host->vtbl = player;
    spClassTable* classes = s->host->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    mmSys* mm = s->host->GetMmSys();
    s->pool = mm->vtbl->NewPool(mm);
    for (spClass* cls : {StrTableClassDesc(), spObjRefTableClassDesc(), ModelArrayClassDesc()})
      cls->vtbl->New(cls, s->pool);

    auto* walk = static_cast<BeXform*>(BeXformClass()->vtbl->New(BeXformClass(), s->pool));
    walk->Ops()->SetName(walk, "Walk");
    walk->timeBase = 1.0f;
    mdXformKey key{0.0f, fxIdentityMat4};
    walk->hKeys = walk->hKeys->Ops()->AddElems(walk->hKeys, &key, 1, nullptr);
    s->pool->root2->Ops()->AddModel(s->pool->root2, walk);

    s->character = static_cast<Geometry*>(CharacterClass()->vtbl->New(CharacterClass(), s->pool));
    s->character->Ops()->SetName(s->character, "Bob");
    auto* material = static_cast<Material*>(MaterialClass()->vtbl->New(MaterialClass(), s->pool));
    s->map = NewTexMap(s->pool, 16, 16, 32);
    material->Ops()->AttachMap(material, s->map, 0);
    s->character->Ops()->SetMaterial(s->character, material);
    FuzzCheck(rnTexMap::CreateDevice(s->map) == TRUE, "device map");
    return s;
  }();
  return *scene;
}

void CharacterFuzzOne(const std::string& input) {
  CharacterFuzzScene& s = Scene();
  const size_t cut = input.find('\n');
  const std::string name = input.substr(0, cut);
  const std::string keywords = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  Pool* pool = s.pool;
  KeywordVal* params = KvalParse(pool, (name + " " + keywords).c_str());
  RaisedCode([&] { Character::RunCommand(s.character, name.c_str(), nullptr, params, nullptr); });
  // The state keeps the last "play" list; let it go so every input starts alike.
  if (BeState* state = s.character->hBehaveState) state->Ops()->SetCommand(state, nullptr);
  if (params) pool->vtbl->ReleaseBlock(pool, params);
  FuzzCheck(s.map->HasDevice(), "the map stays a device map");
  FuzzCheck(LiveBlocks(s.host->GetMmSys()) > 0, "the heap walks");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();
  Runner().Run([&] { CharacterFuzzOne(text); });
  return 0;
}
