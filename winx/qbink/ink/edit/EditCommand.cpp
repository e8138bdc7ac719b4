#include "qbink/ink/edit/EditCommand.h"

#include "qbink/ink/edit/EditMedium.h"
#include "qbink/kx/TextFormat.h"


namespace kx::ink {

std::string EditCommand::Described(const char* format) const
{
    return kx::format(format, m_index);
}

void AddStrokeCommand::Apply(EditMedium& medium)
{
    medium.ShowStroke(m_index);
}

void AddStrokeCommand::Revert(EditMedium& medium)
{
    medium.HideStroke(m_index);
}

void HideStrokeCommand::Apply(EditMedium& medium)
{
    medium.HideStroke(m_index);
}

void HideStrokeCommand::Revert(EditMedium& medium)
{
    medium.ShowStroke(m_index);
}

void SelectStrokeCommand::Apply(EditMedium& medium)
{
    medium.SelectStroke(m_index);
}

void SelectStrokeCommand::Revert(EditMedium& medium)
{
    medium.DeselectStroke(m_index);
}

void DeselectStrokeCommand::Apply(EditMedium& medium)
{
    medium.DeselectStroke(m_index);
}

void DeselectStrokeCommand::Revert(EditMedium& medium)
{
    medium.SelectStroke(m_index);
}

void TransformStrokeCommand::Apply(EditMedium& medium)
{
    medium.TransformStroke(m_index, m_transform);
}

void TransformStrokeCommand::Revert(EditMedium& medium)
{
    geom::ShiftScaleTransform inverse;
    if (inverse.setInverseOf(m_transform))
        medium.TransformStroke(m_index, inverse);
}

std::string TransformStrokeCommand::Describe() const
{
    // The scales in the C locale whatever the user's.
    const std::string transform = "scaleX=" + kx::fixedText(m_transform.scaleX()) + ", scaleY=" +
                                  kx::fixedText(m_transform.scaleY()) +
                                  kx::format(", shiftX=%d, shiftY=%d", m_transform.shiftX(), m_transform.shiftY());
    return kx::format("TransformStrokeCommand: index=%d, newTransform={%s}", m_index, transform.c_str());
}

void ChangeStrokeColorCommand::Set(EditMedium& medium, int32_t value) const
{
    medium.SetStrokeColor(m_index, value);
}

std::string ChangeStrokeColorCommand::Describe() const
{
    return kx::format("ChangeStrokeColorCommand: index=%d, oldColor=0x%06X, newColor=0x%06X", m_index, unsigned(m_old),
                      unsigned(m_new));
}

void ChangeStrokeWidthCommand::Set(EditMedium& medium, int32_t value) const
{
    medium.SetStrokeWidth(m_index, value);
}

std::string ChangeStrokeWidthCommand::Describe() const
{
    return kx::format("ChangeStrokeWidthCommand: index=%d, oldWidth=%d, newWidth=%d", m_index, m_old, m_new);
}

void ChangeStrokeBrushTypeCommand::Set(EditMedium& medium, int16_t value) const
{
    medium.SetStrokeBrushType(m_index, value);
}

std::string ChangeStrokeBrushTypeCommand::Describe() const
{
    return kx::format("ChangeStrokeBrushTypeCommand: index=%d, oldBrushType=%d, newBrushType=%d", m_index, int(m_old),
                      int(m_new));
}

void UndoList::Execute(EditMedium& medium, std::unique_ptr<EditCommand> command)
{
    if (!command)
        return;
    command->Apply(medium);
    Push(medium, std::move(command));
}

void UndoList::Push(EditMedium& medium, std::unique_ptr<EditCommand> command)
{
    if (!command)
        return;
    while (size() > m_cursor) {
        m_commands.back()->Discard(medium);
        m_commands.pop_back();
    }
    const int32_t n = size();
    if (n < m_savedLow) {
        m_savedLow = -1;
        m_savedHigh = -1;
    } else if (n < m_savedHigh) {
        m_savedHigh = n;
    }
    // A selection change keeps an unmodified page unmodified.
    if (m_cursor == m_savedHigh && !command->Modifies())
        ++m_savedHigh;
    m_commands.push_back(std::move(command));
    m_cursor = size();
}

bool UndoList::Undo(EditMedium& medium)
{
    if (m_cursor == 0)
        return false;
    int32_t i = m_cursor - 1;
    for (;;) {
        m_commands[size_t(i)]->Revert(medium);
        if (i == 0 || m_commands[size_t(i - 1)]->IsStop())
            break;
        --i;
    }
    m_cursor = i;
    return true;
}

bool UndoList::Redo(EditMedium& medium)
{
    if (m_cursor >= size())
        return false;
    bool stop = false;
    do {
        EditCommand& command = *m_commands[size_t(m_cursor)];
        command.Apply(medium);
        stop = command.IsStop();
        ++m_cursor;
    } while (!stop && m_cursor < size());
    return true;
}

void UndoList::MarkSaved()
{
    int32_t low = m_cursor;
    while (low > 0 && !m_commands[size_t(low - 1)]->Modifies())
        --low;
    int32_t high = m_cursor;
    while (high < size() && !m_commands[size_t(high)]->Modifies())
        ++high;
    m_savedLow = low;
    m_savedHigh = high;
}

void UndoList::MarkModified()
{
    if (IsAtSavedState()) {
        m_savedLow = -1;
        m_savedHigh = -1;
    }
}

void UndoList::ClearCommands()
{
    m_commands.clear();
    m_cursor = 0;
    m_savedLow = 0;
    m_savedHigh = 0;
}

}  // namespace kx::ink
