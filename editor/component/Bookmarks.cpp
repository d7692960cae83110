/*
 * Keeps the marked lines in ascending order without duplicates, so that lookups and neighbour
 * searches can be binary searches, and shifts them in place as the document's lines come and go.
 */
#include "editor/component/Bookmarks.h"

#include <algorithm>

bool CSourceBookmarks::IsMarked(int32_t line) const {
  return std::binary_search(m_lines.begin(), m_lines.end(), line);
}

void CSourceBookmarks::Toggle(int32_t line) {
  const auto it = std::lower_bound(m_lines.begin(), m_lines.end(), line);
  if (it != m_lines.end() && *it == line)
    m_lines.erase(it);
  else
    m_lines.insert(it, line);
}

int32_t CSourceBookmarks::Next(int32_t line) const {
  if (m_lines.empty()) return -1;
  const auto it = std::upper_bound(m_lines.begin(), m_lines.end(), line);
  return it != m_lines.end() ? *it : m_lines.front();
}

int32_t CSourceBookmarks::Previous(int32_t line) const {
  if (m_lines.empty()) return -1;
  const auto it = std::lower_bound(m_lines.begin(), m_lines.end(), line);
  return it != m_lines.begin() ? *(it - 1) : m_lines.back();
}

void CSourceBookmarks::LinesInserted(int32_t index, int32_t count) {
  for (int32_t& line : m_lines)
    if (line >= index) line += count;
}

void CSourceBookmarks::LinesRemoved(int32_t first, int32_t count) {
  std::erase_if(m_lines, [&](int32_t line) { return line >= first && line < first + count; });
  for (int32_t& line : m_lines)
    if (line >= first + count) line -= count;
}
