// The undo history, driven by sequences of operations over commands that log
// their applications and their destruction; every row compares the whole log,
// the history's own end included.
#include "authoring/undo/UndoHistory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/LowMemory.h"

namespace {

// Logs "x" when applied and "~x" when destroyed.
class LoggingUndoCommand : public UndoCommand {
 public:
  LoggingUndoCommand(char name, std::string* log) : name_(name), log_(log) {}
  ~LoggingUndoCommand() override { *log_ += std::string(" ~") + name_; }
  void Apply() override { *log_ += std::string(" ") + name_; }

 private:
  char name_;
  std::string* log_;
};

// Runs the steps on a new history, then deletes it. Steps, and what each logs:
//   B  BeginGroup      "B=<answer>"      E  EndGroup    "E=<answer>"
//   A  AbortGroup      "A"               U/R/T/D/C  Undo, Redo, ToggleUndo, DropLast, Clear: the letter
//   rx Record x        "+x" when recorded, "-x" when not
//   Ln SetLimit(n)     "L=<answer>"      ?  the stacks and depth: "u<undo groups> r<redo groups> d<depth>"
// The history's end logs "end" before its deletions.
std::string RunUndoSteps(const std::string& steps) {
  std::string log;
  UndoHistory* h = new UndoHistory;
  std::istringstream in(steps);
  for (std::string s; in >> s;) {
    switch (s[0]) {
      case 'B':
        log += " B=" + std::to_string(h->BeginGroup());
        break;
      case 'E':
        log += " E=" + std::to_string(h->EndGroup());
        break;
      case 'A':
        log += " A";
        h->AbortGroup();
        break;
      case 'U':
        log += " U";
        h->Undo();
        break;
      case 'R':
        log += " R";
        h->Redo();
        break;
      case 'T':
        log += " T";
        h->ToggleUndo();
        break;
      case 'D':
        log += " D";
        h->DropLast();
        break;
      case 'C':
        log += " C";
        h->Clear();
        break;
      case 'L':
        log += " L=" + std::to_string(h->SetLimit(std::atoi(s.c_str() + 1)));
        break;
      case 'r': {
        UndoCommand* c = new LoggingUndoCommand(s[1], &log);
        frDlistNode* node = h->Record(UndoCommandPtr(c));
        if (node) {
          EXPECT_EQ(node->item.get(), c);
        }
        log += std::string(node ? " +" : " -") + s[1];
        break;
      }
      case '?':
        log += " u" + std::to_string(h->undoStack.Count()) + " r" + std::to_string(h->redoStack.Count()) +
               " d" + std::to_string(h->depth);
        break;
      default:
        ADD_FAILURE() << "unknown step " << s;
    }
  }
  log += " end";
  delete h;
  return log.substr(1);
}

struct UndoStepsCase {
  const char* what;
  const char* steps;
  const char* log;
};

const UndoStepsCase kUndoStepsCases[] = {
    {"only the outermost end closes a group", "L-1 B B ra E ? rb E ? U",
     "L=-1 B=1 B=2 +a E=1 u1 r0 d1 +b E=-1 u1 r0 d0 U b a end ~a ~b"},
    {"a group closed without commands is dropped", "L5 B E ? B ra E B E ?",
     "L=0 B=1 E=0 u0 r0 d0 B=1 +a E=1 B=1 E=1 u1 r0 d0 end ~a"},
    {"limit 3: a fourth group deletes the oldest, unapplied", "L3 B ra E B rb E B rc E B rd E ?",
     "L=0 B=1 +a E=1 B=1 +b E=2 B=1 +c E=3 B=1 +d ~a E=3 u3 r0 d0 end ~d ~c ~b"},
    {"limit 0 after construction: every closed group is deleted", "B ra E ?", "B=1 +a ~a E=0 u0 r0 d0 end"},
    {"a negative limit keeps all and is answered; SetLimit answers the groups kept",
     "L-2 B ra E B rb E L1 L5 ?", "L=-2 B=1 +a E=-2 B=1 +b E=-2 ~a L=1 L=1 u1 r0 d0 end ~b"},
    {"undo applies newest first, redo oldest first", "L-1 B ra rb rc E U ? R ?",
     "L=-1 B=1 +a +b +c E=-1 U c b a u0 r1 d0 R a b c u1 r0 d0 end ~a ~b ~c"},
    {"undo and redo on empty stacks do nothing", "U R T ?", "U R T u0 r0 d0 end"},
    {"toggle after an edit undoes, a second toggle redoes", "L-1 B ra rb E T ? T ?",
     "L=-1 B=1 +a +b E=-1 T b a u0 r1 d0 T a b u1 r0 d0 end ~a ~b"},
    {"an edit after an undo clears both stacks before its group", "L-1 B ra E B rb E U B ? rc E ?",
     "L=-1 B=1 +a E=-1 B=1 +b E=-1 U b ~b ~a B=1 u1 r0 d1 +c E=-1 u1 r0 d0 end ~c"},
    {"abort deletes the open group unapplied, however deep", "L-1 B ra E B B rb rc A ? E ? T",
     "L=-1 B=1 +a E=-1 B=1 B=2 +b +c A ~b ~c u1 r0 d0 E=-1 u1 r0 d0 T a end ~a"},
    {"recording without an open group destroys the command", "rz B rx E rq ?",
     "~z -z B=1 +x ~x E=0 ~q -q u0 r0 d0 end"},
    {"DropLast deletes the newest undo group unapplied", "L-1 B ra rb E B rc E D ? D D ?",
     "L=-1 B=1 +a +b E=-1 B=1 +c E=-1 D ~c u1 r0 d0 D ~a ~b D u0 r0 d0 end"},
    {"Clear deletes the open group, then redo groups, then undo groups",
     "L-1 B ra E B rb E U B rc C ? L-1 B ra E B rb E B rc E U C ?",
     "L=-1 B=1 +a E=-1 B=1 +b E=-1 U b ~b ~a B=1 +c C ~c u0 r0 d0 L=-1 B=1 +a E=-1 B=1 +b E=-1 "
     "B=1 +c E=-1 U c C ~c ~b ~a u0 r0 d0 end"},
    {"the end deletes redo groups, then undo groups", "L-1 B ra rb E B rc E U ?",
     "L=-1 B=1 +a +b E=-1 B=1 +c E=-1 U c u1 r1 d0 end ~c ~a ~b"},
    {"the end deletes an open group with its commands", "B ra rb", "B=1 +a +b end ~a ~b"},
    {"while a group is open, undo, toggle and drop leave it in place", "L-1 B ra E B rb U T D ? rc E ? U",
     "L=-1 B=1 +a E=-1 B=1 +b U T D u2 r0 d1 +c E=-1 u2 r0 d0 U c b end ~b ~c ~a"},
    {"SetLimit keeps the open group", "L-1 B ra E B rb L0 ? E ?",
     "L=-1 B=1 +a E=-1 B=1 +b ~a L=1 u1 r0 d1 ~b E=0 u0 r0 d0 end"},
};

TEST(UndoHistory, Sequences) {
  for (const UndoStepsCase& c : kUndoStepsCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunUndoSteps(c.steps), c.log) << c.steps;
  }
}

// The history and its commands sit in the low heap (list nodes hold their
// addresses in 32-bit fields); a new history is zeroed.
TEST(UndoHistory, LowAndZeroedAtConstruction) {
  std::string log;
  UndoHistory* h = new UndoHistory;
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(platform::IsLow(h));
  static const unsigned char kZero[sizeof(UndoHistory)] = {};
  EXPECT_EQ(std::memcmp(h, kZero, sizeof(UndoHistory)), 0);
  UndoCommand* c = new LoggingUndoCommand('a', &log);
  EXPECT_TRUE(platform::IsLow(c));
  delete c;
  delete h;
  EXPECT_EQ(log, " ~a");
}

}  // namespace
