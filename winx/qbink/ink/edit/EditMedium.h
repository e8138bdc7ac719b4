#pragma once
// kx::ink::EditMedium: the editable ink page behind an ink control window.
//
// It changes the ink document in answer to pointer input, tool gestures and
// commands, keeps the selection, the hidden state of strokes, a highlight
// set, the current pen and tool and an undo list, and reports every change
// to its view as one accumulated change record per operation. Editing never
// deletes a stroke: erasing and undoing only hide it, so stroke indexes stay
// stable (only clearing the page and cancelling a stroke being drawn remove
// strokes).
//
// Borrowed: the page, view, filter engine, stroke listener. Owned: the undo
// list, the recogniser, the background bitmap. One thread (the window's).

#include "qbink/ink/edit/EditCommand.h"
#include "qbink/ink/edit/EditView.h"
#include "qbink/ink/InkPage.h"
#include "qbink/ink/StrokeRecognition.h"

#include "platform/String.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kx::ink {

class FilterEngine;
class StrokeBehavior;
class ToolEffect;
class ToolShape;

namespace ToolMode {
inline constexpr int32_t Ink = 0;
inline constexpr int32_t Selector = 1;
inline constexpr int32_t Cutter = 2;
}  // namespace ToolMode

namespace SelectionMode {
inline constexpr int32_t Replace = 0;
inline constexpr int32_t Add = 1;
inline constexpr int32_t Subtract = 2;
}  // namespace SelectionMode

namespace BehaviorKind {
inline constexpr int32_t Idle = 0;
inline constexpr int32_t ToolPath = 1;
inline constexpr int32_t InkStroke = 2;
}  // namespace BehaviorKind

class StrokeChangeListener {
public:
    virtual ~StrokeChangeListener() = default;
    virtual void OnStrokeHidden(int32_t index) = 0;
    virtual void OnStrokeShown(int32_t index) = 0;
};

// The pen settings the control exchanges (colour in COLORREF order).
struct PenSettings {
    int32_t brushType = BrushType::Pencil;
    int32_t width = 5;
    uint32_t colour = 0;
    uint8_t flags = 0;  // bit 0: automatic shapes
};

// Loads a recognition engine from its folder (the recognition client
// registers it; without one no recogniser can be attached).
using RecognizerLoader = std::function<std::unique_ptr<StrokeRecognizer>(const CString& folder)>;
void setRecognizerLoader(RecognizerLoader loader);

// The background picture: kept while the page lives; the window's painting
// copies from it.
struct BackgroundBitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

class EditMedium final : public StrokeSink {
public:
    EditMedium();
    ~EditMedium() override;
    EditMedium(const EditMedium&) = delete;
    EditMedium& operator=(const EditMedium&) = delete;

    void AttachDocument(InkPage* page);
    void SetView(EditView* view) { m_view = view; }
    void SetFilterEngine(FilterEngine* engine) { m_engine = engine; }
    void SetStrokeListener(StrokeChangeListener* listener) { m_listener = listener; }
    void SetUnits(float unitsPerInch, float unitsPerPixel);
    void ResetExtent();
    void Clear();
    void ResetToDefaults();
    void SetPaper(const Paper& paper);
    void SetBackgroundBitmap(std::unique_ptr<BackgroundBitmap> bitmap) { m_background = std::move(bitmap); }
    const BackgroundBitmap* background() const { return m_background.get(); }

    void SetPenSettings(const PenSettings& settings, int32_t multiplier);
    PenSettings GetPenSettings(int32_t divisor) const;
    uint32_t GetPenColor() const;
    void StorePenColor(uint32_t colorref);
    void SetColor(uint32_t colorref);
    void SetWidth(int32_t width);
    void SetBrushType(int16_t type);
    const InkPen& currentPen() const { return m_pen; }

    void SetToolMode(int32_t mode);
    void SetTemporaryTool(int32_t mode, bool on);
    void ChooseSelector();
    void ChooseCutter();
    int32_t toolMode() const { return m_tool; }
    void SetReadOnly(bool on);
    bool isReadOnly() const { return m_flags & kReadOnly; }

    void SetModified(bool modified);
    bool IsModified() const;
    bool CanUndo() const { return !isReadOnly() && m_commands.CanUndo(); }
    bool CanRedo() const { return !isReadOnly() && m_commands.CanRedo(); }
    bool Undo();
    bool Redo();
    void Execute(std::unique_ptr<EditCommand> command) { m_commands.Execute(*this, std::move(command)); }
    const UndoList& commands() const { return m_commands; }

    // Stroke input.
    bool PointerDown(const InputRecord& input);
    // Answers whether the event was handled.
    bool PointerMove(const InputRecord& input, const InkPoint* points, int32_t count);
    bool PointerUp(const InputRecord& input);
    bool CompleteStroke();
    bool AbandonStroke();
    int32_t GetActiveBehaviorKind() const;

    void SelectAll();
    void DeselectAll();
    void DeleteSelection();
    void TransformSelection(const geom::Rect& from, const geom::Rect& to);
    [[nodiscard]] bool CopySelection(InkPage& target);
    [[nodiscard]] bool PasteStrokes(const InkData& source, int32_t dx, int32_t dy);
    void FitExtentToInk();
    void HighlightStrokes(const int32_t* indexes, int32_t count, bool notify);
    int32_t ClearHighlights(bool notify);
    const std::set<int32_t>& selection() const { return m_selection; }
    const std::set<int32_t>& highlights() const { return m_highlights; }

    // Tool paths given by the control.
    void SelectAlongPath(const geom::Point* points, int32_t count);
    void CutAlongPath(const geom::Point* points, int32_t count);

    // Recognition.
    bool AttachRecognizerW(const char16_t* folder);
    bool AttachRecognizerA(const char* folder);
    // For a recogniser made elsewhere (null detaches).
    void AttachRecognizer(std::unique_ptr<StrokeRecognizer> recognizer);
    bool HasRecognizer() const { return m_recognizer != nullptr; }
    std::optional<std::string> RecognizeSelection();
    std::optional<std::string> RecognizeAll();
    void CloseRecognition();
    void SetAutoShape(bool on);
    bool isAutoShape() const { return m_flags & kAutoShapes; }
    bool ShapeSelection();
    bool ShapeOrToggleAutoShape();
    bool CommitPendingShapes();
    const std::map<int32_t, int32_t>& shaperMap() const { return m_shaperMap; }

    void FlushChanges();

    // The stroke sink of the filter engines.
    bool BeginStroke(const InkPen& pen, const InkPoint& first, uint8_t kind) override;
    int32_t AddPoints(const InkPoint* points, int32_t count) override;
    bool EndStroke(const InkPoint& last) override;
    const InkPoint* LastStrokePoints(int32_t n) override;

    // The stroke operations of the commands.
    void ShowStroke(int32_t index);
    void HideStroke(int32_t index);
    void SelectStroke(int32_t index);
    void DeselectStroke(int32_t index);
    void TransformStroke(int32_t index, const geom::S_S_Transform& transform);
    void SetStrokeColor(int32_t index, int32_t colorref);
    void SetStrokeWidth(int32_t index, int32_t width);
    void SetStrokeBrushType(int32_t index, int16_t type);

    // For the behaviours and effects.
    InkPage* page() { return m_page; }
    InkData* ink() { return m_page ? m_page->ink() : nullptr; }
    EditView* view() { return m_view; }
    FilterEngine* engine() { return m_engine; }
    float unitsPerInch() const { return m_unitsPerInch; }
    float unitsPerPixel() const { return m_unitsPerPixel; }
    int32_t selectionMode() const { return m_selectionMode; }
    std::vector<InkPoint>& toolPath() { return m_toolPath; }
    void MarkDirty(const geom::Rect& rect, uint32_t what);
    geom::Rect StrokeBounds(int32_t index) const;
    void CommitStroke(bool abrupt);
    void CancelStroke();
    void FinishToolPath(bool apply);
    void ApplyToolPath(ToolEffect& effect, const geom::Point* points, int32_t count);
    void HitTestStrokes(const ToolShape& shape, ToolEffect& effect);
    void ApplyShapeAnswer(const std::vector<ShapeRecord>& shapes);
    void RefeedShaper();

    // The change record not yet reported.
    const EditChange& pendingChange() const { return m_change; }

private:
    static constexpr uint8_t kReadOnly = 1;
    static constexpr uint8_t kAutoShapes = 2;

    friend class UndoGroup;
    bool ValidStroke(int32_t index) const;
    void GrowPageFor(const geom::Rect& bounds);
    void SyncToolWithSelection();
    void ChangeTool(int32_t mode);
    void ReleaseCapture();
    void DropBehavior();
    bool RepenStroke(int32_t index, const std::function<void(InkPen&)>& change, uint32_t what);
    void MarkShaperStale(int32_t index);
    static bool CopyStroke(const InkData& from, const InkStroke& stroke, InkData& to, int32_t dx, int32_t dy);
    void AutoShapeStroke(int32_t index);
    bool FeedShaper(int32_t index);
    void ResetShaper();
    bool OpenShaper(int32_t flags);
    void AddShapeStroke(const ShapeRecord& shape, int32_t sourceIndex);
    // The stroke of a session id is deselected and hidden; its index, or
    // nothing for an id the session does not know.
    std::optional<int32_t> RetireShapedStroke(int32_t id);
    void RemapShapedStroke(int32_t id, int32_t index);
    std::optional<std::string> Recognize(const std::vector<int32_t>& strokes);

    InkPage* m_page = nullptr;
    EditChange m_change;
    StrokeChangeListener* m_listener = nullptr;
    std::set<int32_t> m_selection;
    std::set<int32_t> m_highlights;
    bool m_shaperStale = false;
    float m_unitsPerInch = 0;
    float m_unitsPerPixel = 0;
    FilterEngine* m_engine = nullptr;
    EditView* m_view = nullptr;
    int32_t m_tool = ToolMode::Ink;
    int32_t m_requestedTool = ToolMode::Ink;
    int32_t m_previousTool = ToolMode::Ink;
    InkPen m_pen{BrushType::Pencil, 5, 0, 255};
    UndoList m_commands;
    StrokeBehavior* m_behavior = nullptr;
    const void* m_captured = nullptr;
    std::vector<InkPoint> m_toolPath;
    int32_t m_selectionMode = SelectionMode::Replace;
    std::unique_ptr<StrokeRecognizer> m_recognizer;
    std::map<int32_t, int32_t> m_shaperMap;
    uint8_t m_flags = 0;
    std::unique_ptr<BackgroundBitmap> m_background;
};

// Closes an undo step: when commands were pushed since it began, an
// UndoStop ends the step and the change record is reported.
class UndoGroup {
public:
    explicit UndoGroup(EditMedium& medium) : m_medium(medium), m_start(medium.m_commands.cursor()) {}
    ~UndoGroup();
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

private:
    EditMedium& m_medium;
    int32_t m_start;
};

}  // namespace kx::ink
