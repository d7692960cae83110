// The property list over a script class of 200 fields (numbers, enums, 20
// structures, 20 arrays, a dynamic array of 8 elements) compiled by the
// script compiler's front end into the host's type model, in a 300 x 400
// list:
// - Rebuild against a walk of the class's members through the type model
//   reading each one's size, offset, uiName and aHide (goal at most 3);
// - the first paint after a Rebuild against TextOutA of the same visible
//   names and values into the same window (goal at most 1.5);
// - one field changed through UISetProp and the repaint its update 15
//   asks for, against the same in a list of a 30-field class showing the
//   same rows (goal at most 1.2);
// - Rebuild after an element insert with ten rows open, against the first
//   Rebuild with none (goal at most 1.3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRace.h"
#include "ToolBench.h"
#include "authoring/host/BuilderHost.h"
#include "authoring/undo/PropCommands.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/objects/Object.h"
#include "core/objects/uArray.h"
#include "framework/WindowAtoms.h"
#include "framework/frPropList.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win/Atoms.h"
#include "platform/win/Gdi.h"
#include "platform/win/User.h"
#include "revuriz/AuthApp.h"
#include "revuriz/Startup.h"
#include "script/ParseTree.h"
#include "script/ScriptParser.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"

namespace {

constexpr INT32 kPropBenchFields = 200;
constexpr INT32 kPropBenchSmallFields = 30;
constexpr INT32 kPropBenchElements = 8;

// The declarations: an enumeration, a structure of four fields and a
// dynamic array of it, a class of 200 fields and one of 30.
std::string PropBenchDeclarations() {
  std::string text =
      "enum BenchKindEnum { bk0 = 0, attr(uiName = \"One\") bk1 = 1, bk2 = 2, bk3 = 3 }\n"
      "typedef INT32 BenchKind;\n"
      "struct BenchPart { REAL x; REAL y; REAL z; INT32 n; }\n"
      "class BenchPartList : uArray { }\n"
      "typedef BenchPartList *BenchParts;\n"
      "typedef BenchPart BenchPartsBase;\n";
  auto cls = [](const char* name, INT32 fields) {
    std::string out = std::string("class ") + name + " : Object {\n  BenchParts parts;\n";
    for (INT32 i = 1; i < fields; ++i) {
      const std::string n = std::to_string(i);
      switch (i % 10) {
        case 0:
          out += "  attr(uiName = \"Part " + n + "\") BenchPart part" + n + ";\n";
          break;
        case 1:
        case 6:
          out += "  BenchKind kind" + n + ";\n";
          break;
        case 5:
          out += "  REAL list" + n + "[3];\n";
          break;
        case 7:
          out += "  attr(aHide) INT32 hidden" + n + ";\n";
          break;
        case 3:
          out += "  attr(uiName = \"Ratio " + n + "\") REAL ratio" + n + ";\n";
          break;
        default:
          out += "  INT32 count" + n + ";\n";
          break;
      }
    }
    return out + "}\n";
  };
  return text + cls("BenchBig", kPropBenchFields) + cls("BenchSmall", kPropBenchSmallFields);
}

class PropBenchPanel : public frWindow {
 public:
  PropBenchPanel(frLink* parent, osWinSvcFull* svc, const INT32* rect) : frWindow(parent) {
    bounds_ = frRect{0, 0, rect[2] - rect[0], rect[3] - rect[1]};
    svc->Ops()->CreatePlatformWindow(svc, this, svc->frameRecord, rect, 3, 0, "Properties");
  }
};

// An edit target that stores without an undo history. Each benchmark makes
// its own and ends it: a world kept to the end of the run would keep its
// tool, its windows (the active one among them) and the stopped clock into
// the benchmarks after it.
struct PropBenchWorld {
  PropBenchWorld() {
    builder = AsBuilderHost(host);
    builder->Ops()->LoadScriptTypes(builder, host->pool);
    types = builder->typeModel;
    Compile();
    builder->undoHistory->SetLimit(0);
    const INT32 rect[4] = {40, 40, 340, 440};
    panel = new PropBenchPanel(app->GetFrameWindow(), svc, rect);
    big = NewInstance("BenchBig");
    small = NewInstance("BenchSmall");
    spClass* frameClass =
        spClass::Create(frObject::Methods(), "BenchTarget", "spHandle", sizeof(frObject), nullptr);
    frameClass->superClass = spHandleClass();
    target = static_cast<frObject*>(frameClass->vtbl->New(frameClass, host->pool));
    uArray* parts = NewArray(uArrayClassDesc(), host->pool, 8, 16, 0);
    parts = uArray::SetNumElements(parts, kPropBenchElements);
    *reinterpret_cast<ptr32<uArray>*>(reinterpret_cast<UINT8*>(big) + PartsOffset("BenchBig")) = parts;
    list = new frPropList(panel, frRect{0, 0, 300, 400}, 0, types);
    smallList = new frPropList(panel, frRect{0, 0, 300, 400}, 0, types);
  }
  ~PropBenchWorld() {
    list->Destroy(1);
    smallList->Destroy(1);
    panel->Destroy(1);
    platform::SetDriveFolder('B', nullptr);
  }
  PropBenchWorld(const PropBenchWorld&) = delete;
  PropBenchWorld& operator=(const PropBenchWorld&) = delete;

  void Compile() {
    const std::string text = PropBenchDeclarations();
    const std::string dir = (std::filesystem::temp_directory_path() / "propbench").string();
    std::filesystem::create_directories(dir);
    FILE* f = std::fopen((dir + "/bench.sym").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    platform::SetDriveFolder('B', dir.c_str());
    SourceReader* reader = SourceReader::New(host->pool);
    reader->model = types;
    ParseTree* tree = ParseTree::New(types, reader);
    reader->tree = tree;
    types->tree = tree;
    reader->OpenSource("B:\\bench.sym");
    types->BeginPackage("propBench");
    ScriptParser parser(ScriptParser::kCompileDepth);
    parser.ParseScript(reader);
    types->EndPackage(TRUE);
    types->tree = nullptr;
    ParseTree::Delete(tree);
    SourceReader::Delete(reader);
  }
  UINT32 PartsOffset(const CHAR* cls) {
    return types->GetFieldOffset(types->FindField(types->FindTypeByName(cls), "parts"));
  }
  Object* NewInstance(const CHAR* name) {
    const SymTok type = types->FindTypeByName(name);
    spClass* cls = spClass::Create(Object::Methods(), name, "Object",
                                   types->GetSize(types->GetCompoundSymbol(type)), nullptr);
    cls->superClass = ObjectClass();
    return static_cast<Object*>(cls->vtbl->New(cls, host->pool));
  }

  // The plain walk: each member's size, offset, uiName and aHide.
  UINT32 WalkMembers() {
    UINT32 sum = 0;
    const SymTok cls = types->GetCompoundSymbol(types->FindTypeByName("BenchBig"));
    CHAR name[kPropTextBytes];
    for (SymTok m = types->GetFirstMember(cls); m; m = types->GetNextMember(cls, m)) {
      sum += types->GetSize(types->GetDeclaredType(m)) + types->GetFieldOffset(m);
      sum += types->GetAttributeText(m, "uiName", name, sizeof name) ? 1 : 0;
      sum += types->GetAttributeBool(m, "aHide") ? 1 : 0;
    }
    return sum;
  }

  ToolBenchStart tool{true};
  spInstance* host = tool.host;
  AuthApp* app = tool.app;
  osWinSvcFull* svc = tool.svc;
  BuilderHost* builder = nullptr;
  TypeModel* types = nullptr;
  PropBenchPanel* panel = nullptr;
  Object* big = nullptr;
  Object* small = nullptr;
  frObject* target = nullptr;
  frPropList* list = nullptr;
  frPropList* smallList = nullptr;
};

void BM_PropListRebuildAgainstMemberWalk(benchmark::State& state) {
  PropBenchWorld w;
  w.list->SetObject(w.target, w.big);
  UINT32 sink = 0;
  BenchRace(
      state, [&] { w.list->Rebuild(); }, [&] { sink += w.WalkMembers(); }, "rebuild_ms", "walk_ms");
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_PropListRebuildAgainstMemberWalk)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PropListFirstPaintAgainstTextOut(benchmark::State& state) {
  PropBenchWorld w;
  w.list->SetObject(w.target, w.big);
  w.list->Draw();
  // The visible rows' texts, as the list draws them.
  std::vector<std::string> names, values;
  std::vector<INT32> tops;
  INT32 top = 0;
  for (frTreeEntry* e = w.list->root->FirstChildEntry(); e && top < 400; e = w.list->NextShown(e)) {
    auto* row = static_cast<frPropEntry*>(e);
    CHAR name[kPropTextBytes];
    row->GetDisplayName(name);
    names.push_back(name);
    const CHAR* value = row->FormatValue(FALSE);
    values.push_back(value ? value : "");
    tops.push_back(top);
    top += w.list->rowHeight;
  }
  HWND window = w.list->platformWindow->window;
  double engine = 0, plain = 0;
  for (auto _ : state) {
    w.list->Rebuild();
    auto t0 = std::chrono::steady_clock::now();
    w.list->Draw();
    auto t1 = std::chrono::steady_clock::now();
    HDC dc = GetDC(window);
    for (size_t i = 0; i < names.size(); ++i) {
      TextOutA(dc, 17, tops[i], names[i].c_str(), static_cast<INT32>(names[i].size()));
      TextOutA(dc, 150, tops[i], values[i].c_str(), static_cast<INT32>(values[i].size()));
    }
    ReleaseDC(window, dc);
    auto t2 = std::chrono::steady_clock::now();
    engine += BenchSeconds(t1 - t0);
    plain += BenchSeconds(t2 - t1);
    state.SetIterationTime(BenchSeconds(t2 - t0));
  }
  BenchReport(state, engine, plain, "first_paint_ms", "textout_ms");
}
BENCHMARK(BM_PropListFirstPaintAgainstTextOut)->UseManualTime()->Unit(benchmark::kMillisecond);

// One field of the first rows changed through UISetProp, then the repaint.
void PropBenchChangeAndRepaint(frPropList* list, INT32 value) {
  auto* row = static_cast<frPropEntry*>(list->root->FirstChildEntry()->NextEntry()->NextEntry());
  moPropId id;
  row->BuildPropId(&id);
  id.size = 4;
  id.type = moptSimple;
  frObject::UISetProp(list->editTarget, &id, &value, frUpdPropChanged);
  list->Notify(list->editTarget, frUpdPropChanged, &id);
  list->Draw();
}

void BM_PropListRepaintAfterAChange(benchmark::State& state) {
  PropBenchWorld w;
  w.list->SetObject(w.target, w.big);
  w.smallList->SetObject(w.target, w.small);
  w.list->Draw();
  w.smallList->Draw();
  INT32 value = 0;
  BenchRace(
      state, [&] { PropBenchChangeAndRepaint(w.list, ++value); },
      [&] { PropBenchChangeAndRepaint(w.smallList, value); }, "repaint_200_ms", "repaint_30_ms");
}
BENCHMARK(BM_PropListRepaintAfterAChange)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PropListRebuildAfterInsertWithOpenRows(benchmark::State& state) {
  PropBenchWorld w;
  double engine = 0, plain = 0;
  moPropId id{};
  id.handle = w.big;
  id.arrayOffset = w.PartsOffset("BenchBig");
  id.size = 16;
  id.index = 1;
  for (auto _ : state) {
    // The first build, nothing open.
    auto t0 = std::chrono::steady_clock::now();
    w.list->SetObject(w.target, w.big);
    auto t1 = std::chrono::steady_clock::now();
    // Ten rows opened: the array, its elements and structures.
    INT32 opened = 0;
    for (frTreeEntry* e = w.list->root->FirstChildEntry(); e && opened < 10; e = w.list->NextShown(e))
      if (e->HasChildren() && !e->IsExpanded()) {
        w.list->ToggleExpand(e);
        ++opened;
      }
    // Commands live low: their descriptor travels as a 32-bit notice word.
    UndoCommandPtr insert(new ArrayElementsCommand(w.target, &id, TRUE));
    auto t2 = std::chrono::steady_clock::now();
    insert->Apply();
    w.list->Notify(w.target, frUpdElementsInserted, &id);
    auto t3 = std::chrono::steady_clock::now();
    insert->Apply();  // the element out again
    engine += BenchSeconds(t3 - t2);
    plain += BenchSeconds(t1 - t0);
    state.SetIterationTime(BenchSeconds(t3 - t2) + BenchSeconds(t1 - t0));
  }
  BenchReport(state, engine, plain, "rebuild_open_ms", "first_rebuild_ms");
}
BENCHMARK(BM_PropListRebuildAfterInsertWithOpenRows)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
