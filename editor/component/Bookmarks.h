// The bookmarks of a source document: marked lines that Next and Previous
// Bookmark visit in turn, wrapping around the document, kept on their
// lines while lines above them come and go.
#pragma once

#include <cstdint>
#include <vector>

// The component's bookmark commands.
constexpr uint32_t kSourceCmdToggleBookmark = 40027;
constexpr uint32_t kSourceCmdNextBookmark = 40028;
constexpr uint32_t kSourceCmdPrevBookmark = 40029;
constexpr uint32_t kSourceCmdClearBookmarks = 40030;

class CSourceBookmarks {
 public:
  bool IsMarked(int32_t line) const;
  // Marks the line, or unmarks it when it was marked.
  void Toggle(int32_t line);
  void Clear() { m_lines.clear(); }
  bool Empty() const { return m_lines.empty(); }
  const std::vector<int32_t>& Lines() const { return m_lines; }
  // The first marked line after the line (the first of all past the last),
  // or the last one before it (the last of all before the first); -1 when
  // none is marked.
  int32_t Next(int32_t line) const;
  int32_t Previous(int32_t line) const;
  // Count lines came in before the line at index: marks there and below move down.
  void LinesInserted(int32_t index, int32_t count);
  // Count lines from first went: their marks go, marks below move up.
  void LinesRemoved(int32_t first, int32_t count);

 private:
  std::vector<int32_t> m_lines;  // ascending
};
