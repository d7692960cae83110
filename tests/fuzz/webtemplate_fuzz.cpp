// libFuzzer target for the preview page: the input is a web page template
// (users edit the template), and, after a NUL byte, the project's values:
// a flags byte (1 hardware, 2 the behaviour's package is a stream, 4 it is
// the main package, 8 no button, 16 left out of the web files), the window
// width and height (two bytes each, little-endian), the background's red,
// green and blue, then texts separated by 0x01: the behaviour's root name,
// its geometry name, its package's URL and the web file's name.
//
// The page is written through WriteWebPage: it raises nothing but 7 for an
// empty template, closes both files and forgets the project whatever
// happens, and leaves no block behind. A second page of the links alone
// holds exactly the link's own quotes and tags whatever the names hold, so
// no project text can end an attribute, a script string or a tag.
//
// Engine code runs on a low stack (FuzzRunner.h). The files lie in
// /dev/shm where there is one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "builder/WebPagePublisher.h"
#include "builder/blBehavior.h"
#include "builder/blDoc.h"
#include "builder/blDocSvc.h"
#include "builder/blPackage.h"
#include "core/kernel/exSys.h"
#include "core/objects/StrTable.h"
#include "frame/auBehavior.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"

namespace {

#define Check(condition) FuzzCheck((condition), #condition)

const std::filesystem::path kBehaviorFile =
    std::filesystem::path(__FILE__).parent_path() / "../data/revuriz/project/media/spin.bvr";

// Inputs a project serves before it is made anew: names and URLs go into
// its string tables, which only grow.
constexpr int kInputsPerProject = 256;

struct PageProject {
  BuilderHost* host = nullptr;
  std::filesystem::path scratch;  // the program's folder, holding "web"
  std::filesystem::path webFolder;
  std::string behaviorText;
  blDoc* doc = nullptr;
  blPackage* package = nullptr;  // the behaviour's package
  blBehavior* behavior = nullptr;
  int served = 0;
  // The host's preference objects, kept here too: the host lives in low
  // memory, which the leak check does not search, and stays to the end.
  DigiPrefs* digiPrefs = nullptr;
  BuilderPrefs* builderPrefs = nullptr;
  WebPagePublisher* publisher = nullptr;
};

void CloseProject(PageProject& p) {
  if (!p.doc) return;
  p.host->project = nullptr;
  blDoc::Release(p.doc);
  p.doc = nullptr;
  p.package = nullptr;
  p.behavior = nullptr;
}

// A project with its main package and a second one holding one behaviour
// built from the test project's behaviour file.
void OpenProject(PageProject& p) {
  const std::string path = platform::EnginePath((p.scratch / "proj" / "game.bld").c_str());
  p.doc = blDocSvc::NewDocument(p.host, path.c_str());
  Check(p.doc != nullptr);
  p.host->project = p.doc;
  blPackage* main = blDoc::FindMainPackage(p.doc);
  Check(main != nullptr);
  p.package = blDoc::NewPackage(p.doc, main, "extras");
  Check(p.package != nullptr);
  const std::string file = platform::EnginePath((p.scratch / "proj" / "spin.bvr").c_str());
  blObject* item =
      reinterpret_cast<blObject*>(blBehaviorClass()->vtbl->New(blBehaviorClass(), PoolOf(p.doc)));
  attachInfo at{p.package, nullptr};
  frObject::Attach(item, &at);
  item->Ops()->SetFilename(item, file.c_str());
  Check(item->BlOps()->Build(item) != nullptr);
  p.behavior = static_cast<blBehavior*>(item);
  p.served = 0;
}

PageProject& TheProject() {
  static PageProject* p = [] {
    auto* made = new PageProject;
    made->scratch = FuzzScratchPath("webtemplate-fuzz-");
    made->webFolder = made->scratch / "proj" / "Web";
    std::filesystem::create_directories(made->webFolder);
    std::filesystem::create_directories(made->scratch / "web");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(TheProject().scratch, ignored);
    });
    platform::SetModuleFileName(platform::EnginePath((made->scratch / "prog.exe").c_str()).c_str());
    platform::SetSettingsFolder(made->scratch.c_str());
    {
      std::ifstream in(kBehaviorFile, std::ios::binary);
      made->behaviorText.assign(std::istreambuf_iterator<char>(in), {});
    }
    Check(!made->behaviorText.empty());
    std::ofstream(made->scratch / "proj" / "spin.bvr", std::ios::binary) << made->behaviorText;
    made->host = OpenBuilderHost(0);
    Check(made->host != nullptr);
    made->digiPrefs = made->host->digiPrefs;
    made->builderPrefs = made->host->builderPrefs;
    made->publisher = made->host->publisher;
    Check(made->publisher != nullptr);
    made->host->Ops()->ReloadClasses(made->host);
    return made;
  }();
  return *p;
}

// The input's parts.
struct PageInput {
  std::string templateText;
  UINT8 flags = 0;
  INT32 width = 320, height = 240;
  ctColor colour{0x10, 0x20, 0x30, 0};
  std::string root = "Spin", geometry = "Cube", url, webFile = "My Scene.v2.kwc";
};

PageInput Parse(const uint8_t* data, size_t size) {
  PageInput in;
  const char* bytes = reinterpret_cast<const char*>(data);
  const char* nul = static_cast<const char*>(std::memchr(bytes, 0, size));
  in.templateText.assign(bytes, nul ? static_cast<size_t>(nul - bytes) : size);
  if (!nul) return in;
  const uint8_t* v = reinterpret_cast<const uint8_t*>(nul + 1);
  size_t left = size - static_cast<size_t>(nul + 1 - bytes);
  if (left < 8) return in;
  in.flags = v[0];
  in.width = v[1] | v[2] << 8;
  in.height = v[3] | v[4] << 8;
  in.colour = ctColor{v[5], v[6], v[7], 0};
  std::string texts(reinterpret_cast<const char*>(v + 8), left - 8);
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= texts.size(); ++i) {
    if (i == texts.size() || texts[i] == '\x01') {
      parts.push_back(texts.substr(start, i - start));
      start = i + 1;
    }
  }
  // Names are at most 63 characters, as the units keep them; the URL at
  // most a path's length.
  auto cut = [](std::string s, size_t most) { return s.substr(0, most); };
  if (parts.size() > 0) in.root = cut(parts[0], 63);
  if (parts.size() > 1) in.geometry = cut(parts[1], 63);
  if (parts.size() > 2) in.url = cut(parts[2], 200);
  if (parts.size() > 3) {
    // A file name, without separators or control characters.
    std::string name;
    for (char c : cut(parts[3], 120))
      if (c != '\\' && c != '/' && c != ':' && static_cast<unsigned char>(c) >= 0x20) name += c;
    if (!name.empty() && name != "." && name != "..") in.webFile = name;
  }
  return in;
}

INT32 WritePage(PageProject& p, const std::string& webFile) {
  INT32 code = 0;
  exTRY {
    p.publisher->WriteWebPage(p.doc, webFile.c_str());
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  return code;
}

std::string ReadPage(const PageProject& p) {
  std::ifstream in(p.webFolder / "default.html", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

size_t CountOf(const std::string& text, char c) {
  size_t n = 0;
  for (char t : text) n += t == c;
  return n;
}

void RunOne(const uint8_t* data, size_t size) {
  PageProject& p = TheProject();
  if (!p.doc || p.served >= kInputsPerProject) {
    CloseProject(p);
    OpenProject(p);
  }
  ++p.served;
  const PageInput in = Parse(data, size);

  p.doc->windowWidth = in.width;
  p.doc->windowHeight = in.height;
  p.doc->bgColor = in.colour;
  p.doc->hardware = (in.flags & 1) != 0;
  p.package->pkgFlags = (in.flags & 2 ? UINT32{blPkgfStream} : 0u) | (in.flags & 4 ? UINT32{blPkgfMain} : 0u);
  StrTable* strings = StrTableOfPool(PoolOf(p.doc));
  strHandle url = 0;
  if (!in.url.empty()) strings->Ops()->Add(strings, in.url.c_str(), &url);
  p.package->myurl = url;
  p.behavior->makeButton = (in.flags & 8) == 0;
  p.behavior->excludeWeb = (in.flags & 16) != 0;
  Pool* chunk = p.behavior->BlOps()->LoadChunk(p.behavior);
  Check(chunk != nullptr);
  auto* unit = static_cast<auBehavior*>(p.behavior->BlOps()->GetAuObject(p.behavior));
  Check(unit != nullptr);
  unit->BeOps()->SetRootName(unit, in.root.c_str());
  unit->BeOps()->SetGeomName(unit, in.geometry.c_str());
  p.behavior->BlOps()->UnloadChunk(p.behavior);

  const std::string webFile = platform::EnginePath((p.webFolder / in.webFile).c_str());
  const std::filesystem::path templateFile = p.scratch / "web" / "template.htt";
  std::ofstream(templateFile, std::ios::binary | std::ios::trunc) << in.templateText;

  mmSys* mm = p.host->GetMmSys();
  const INT32 live = LiveBlocks(mm);
  const INT32 code = WritePage(p, webFile);
  Check(code == (in.templateText.empty() ? exErrReadFailed : exErrNone));
  Check(p.publisher->project == nullptr);
  Check(p.publisher->templateFile == nullptr && p.publisher->output == nullptr);
  Check(LiveBlocks(mm) == live);
  Check(std::filesystem::exists(p.webFolder / "default.html"));

  // The links alone: the quotes and tags of the link text, nothing more.
  std::ofstream(templateFile, std::ios::binary | std::ios::trunc) << "{BEHAVIOR_BUTTONS}";
  Check(WritePage(p, webFile) == exErrNone);
  const std::string links = ReadPage(p);
  const size_t count = static_cast<size_t>(p.publisher->count);
  Check(count == ((in.flags & 24) == 0 ? 1u : 0u));
  Check(CountOf(links, '"') == 4 * count);
  Check(CountOf(links, '\'') == 2 * count);
  Check(CountOf(links, '<') == 2 * count && CountOf(links, '>') == 2 * count);
  Check(CountOf(links, '{') == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Runner().Run([&] { RunOne(data, size); });
  return 0;
}
