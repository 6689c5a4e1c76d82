/*
 * Keeps every recorded canvas in a deque with the index of the current one. Recording drops the
 * states after that index, undo and redo only move it, and the oldest state goes once more than
 * maxUndo + 1 are kept.
 */
#include "core/canvas_history.h"

CanvasHistory::CanvasHistory(const SpriteCanvas& opened) : m_states{opened} {}

bool CanvasHistory::record(const SpriteCanvas& now)
{
    if (now == current())
        return false;
    m_states.erase(m_states.begin() + std::ptrdiff_t(m_current) + 1, m_states.end());
    m_states.push_back(now);
    // With maxUndo at 256, up to 257 states stay: the current one and 256 to go back to.
    if (m_states.size() > maxUndo + 1)
        m_states.pop_front();
    m_current = m_states.size() - 1;
    return true;
}

std::optional<SpriteCanvas> CanvasHistory::undo()
{
    if (m_current == 0)
        return std::nullopt;
    return m_states[--m_current];
}

std::optional<SpriteCanvas> CanvasHistory::redo()
{
    if (m_current + 1 >= m_states.size())
        return std::nullopt;
    return m_states[++m_current];
}
