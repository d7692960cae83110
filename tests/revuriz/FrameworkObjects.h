// Framework objects for the class-model tests: links and views with names,
// a destroy log and a log of the operations the tests watch, and views of a
// tag of the test's choice.
#pragma once

#include <string>
#include <vector>

#include "core/kernel/frEvent.h"
#include "framework/frView.h"

namespace frtest {

using Log = std::vector<std::string>;

struct NamedLink : frLink {
  NamedLink(frLink* parent, std::string name, Log* log = nullptr)
      : frLink(parent), name(std::move(name)), log(log) {}
  ~NamedLink() override {
    if (log) log->push_back(name);
  }
  std::string name;
  Log* log;
};

// A view that answers its own tag besides the view's, logs its destruction,
// its FollowParent and Draw calls, and handles the events of one type.
struct NamedView : frView {
  NamedView(frLink* parent, std::string name, frRect bounds, INT32 flags = kViewEnabled, Log* log = nullptr,
            UINT32 tag = kTagView)
      : frView(parent, bounds), name(std::move(name)), log(log), tag(tag) {
    SetFlags(flags);
  }
  ~NamedView() override {
    if (log) log->push_back(name);
  }
  UINT32 GetTag() override { return tag; }
  BOOL IsKindOf(UINT32 t) override { return t == tag || frView::IsKindOf(t); }
  INT32 HandleEvent(frEvent* e) override {
    if (e && e->type == handles) {
      ++handled;
      return 1;
    }
    return frView::HandleEvent(e);
  }
  void FollowParent(const frRect& d) override {
    if (log) log->push_back("follow " + name);
    frView::FollowParent(d);
  }
  void Draw() override {
    if (log) log->push_back("draw " + name);
  }
  std::string name;
  Log* log;
  UINT32 tag;
  INT32 handles = -2;  // the event type the view handles (none)
  INT32 handled = 0;
};

// The name of a NamedLink or NamedView.
inline std::string NameOf(frLink* link) {
  if (!link) return "-";
  return link->IsKindOf(kTagView) ? static_cast<NamedView*>(link)->name : static_cast<NamedLink*>(link)->name;
}

// The names of the children in sibling order, space-separated.
inline std::string ChildNames(frLink* parent) {
  std::string s;
  for (frLink* c = parent->FirstChild(); c; c = c->Next()) s += (s.empty() ? "" : " ") + NameOf(c);
  return s;
}

inline std::string Joined(const Log& log) {
  std::string s;
  for (const std::string& e : log) s += (s.empty() ? "" : ", ") + e;
  return s;
}

inline frEvent MakeEvent(INT32 type, UINT32 value = 0) {
  frEvent e{};
  e.type = type;
  e.value = value;
  return e;
}

}  // namespace frtest
