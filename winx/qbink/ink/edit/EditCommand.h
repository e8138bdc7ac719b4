#pragma once
// The undoable changes of the ink page and the list that keeps them.
//
// Commands only show, hide, select, deselect, transform or re-pen strokes
// that exist: they never create or delete one, so the stroke indexes they
// hold stay valid for their lifetime. Stop commands close an undo step;
// undo and redo move the cursor one step at a time. The list also keeps the
// range of cursor positions at which the page equals what was last saved
// (selection changes do not modify it).

#include "qbink/geom/Transform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx::ink {

class EditMedium;

class EditCommand {
public:
    explicit EditCommand(int32_t index) : m_index(index) {}
    virtual ~EditCommand() = default;
    virtual bool IsStop() const { return false; }
    // Whether the command changes the document, not only the selection.
    virtual bool Modifies() const { return true; }
    virtual void Apply(EditMedium& medium) = 0;
    virtual void Revert(EditMedium& medium) = 0;
    // Called before an undone command is dropped.
    virtual void Discard(EditMedium&) {}
    virtual std::string Describe() const = 0;

    int32_t index() const { return m_index; }

protected:
    // The format with the stroke index.
    std::string Described(const char* format) const;

    int32_t m_index;
};

class AddStrokeCommand : public EditCommand {
public:
    using EditCommand::EditCommand;
    void Apply(EditMedium& medium) override;
    void Revert(EditMedium& medium) override;
    std::string Describe() const override { return Described("AddStrokeCommand: index=%d"); }
};

// A drawn stroke: an undo step of its own.
class NewStrokeCommand final : public AddStrokeCommand {
public:
    using AddStrokeCommand::AddStrokeCommand;
    bool IsStop() const override { return true; }
    std::string Describe() const override { return Described("NewStrokeCommand: index=%d"); }
};

class HideStrokeCommand final : public EditCommand {
public:
    using EditCommand::EditCommand;
    void Apply(EditMedium& medium) override;
    void Revert(EditMedium& medium) override;
    std::string Describe() const override { return Described("HideStrokeCommand: index=%d"); }
};

class SelectStrokeCommand final : public EditCommand {
public:
    using EditCommand::EditCommand;
    bool Modifies() const override { return false; }
    void Apply(EditMedium& medium) override;
    void Revert(EditMedium& medium) override;
    std::string Describe() const override { return Described("SelectStrokeCommand: index=%d"); }
};

class DeselectStrokeCommand final : public EditCommand {
public:
    using EditCommand::EditCommand;
    bool Modifies() const override { return false; }
    void Apply(EditMedium& medium) override;
    void Revert(EditMedium& medium) override;
    std::string Describe() const override { return Described("DeselectStrokeCommand: index=%d"); }
};

class TransformStrokeCommand final : public EditCommand {
public:
    TransformStrokeCommand(int32_t index, const geom::ScaleShiftTransform& transform)
        : EditCommand(index), m_transform(transform)
    {
    }
    void Apply(EditMedium& medium) override;
    void Revert(EditMedium& medium) override;
    std::string Describe() const override;

private:
    geom::ScaleShiftTransform m_transform;
};

// A change of one pen field of a stroke, done and undone by setting the
// new or the old value.
template <class T>
class PenChangeCommand : public EditCommand {
public:
    PenChangeCommand(int32_t index, T oldValue, T newValue) : EditCommand(index), m_old(oldValue), m_new(newValue) {}
    void Apply(EditMedium& medium) override { Set(medium, m_new); }
    void Revert(EditMedium& medium) override { Set(medium, m_old); }

protected:
    virtual void Set(EditMedium& medium, T value) const = 0;

    T m_old;
    T m_new;
};

// Colours in COLORREF order (0x00BBGGRR).
class ChangeStrokeColorCommand final : public PenChangeCommand<int32_t> {
public:
    using PenChangeCommand::PenChangeCommand;
    std::string Describe() const override;

private:
    void Set(EditMedium& medium, int32_t value) const override;
};

class ChangeStrokeWidthCommand final : public PenChangeCommand<int32_t> {
public:
    using PenChangeCommand::PenChangeCommand;
    std::string Describe() const override;

private:
    void Set(EditMedium& medium, int32_t value) const override;
};

class ChangeStrokeBrushTypeCommand final : public PenChangeCommand<int16_t> {
public:
    using PenChangeCommand::PenChangeCommand;
    std::string Describe() const override;

private:
    void Set(EditMedium& medium, int16_t value) const override;
};

class UndoStop final : public EditCommand {
public:
    UndoStop() : EditCommand(-1) {}
    bool IsStop() const override { return true; }
    bool Modifies() const override { return false; }
    void Apply(EditMedium&) override {}
    void Revert(EditMedium&) override {}
    std::string Describe() const override { return "UndoStop"; }
};

class UndoList {
public:
    // Applies the command, then pushes it.
    void Execute(EditMedium& medium, std::unique_ptr<EditCommand> command);
    // Drops the undone commands, then appends; a null command is ignored.
    void Push(EditMedium& medium, std::unique_ptr<EditCommand> command);
    bool Undo(EditMedium& medium);
    bool Redo(EditMedium& medium);
    bool CanUndo() const { return m_cursor > 0; }
    bool CanRedo() const { return m_cursor < size(); }
    void MarkSaved();
    void MarkModified();
    bool IsAtSavedState() const { return m_savedLow <= m_cursor && m_cursor <= m_savedHigh; }
    void ClearCommands();

    int32_t cursor() const { return m_cursor; }
    int32_t size() const { return int32_t(m_commands.size()); }
    const EditCommand& at(int32_t i) const { return *m_commands[size_t(i)]; }
    int32_t savedLow() const { return m_savedLow; }
    int32_t savedHigh() const { return m_savedHigh; }

private:
    std::vector<std::unique_ptr<EditCommand>> m_commands;
    int32_t m_cursor = 0;
    int32_t m_savedLow = 0;
    int32_t m_savedHigh = 0;
};

}  // namespace kx::ink
