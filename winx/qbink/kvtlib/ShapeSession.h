#pragma once
// The shape session: every stroke becomes geometric shapes and nothing
// else. Strokes go at once to the shaper of the horizontal band they fall
// in; recognition finishes the shapers and writes every shape.

#include "Session.h"
#include "Units.h"

namespace kvt {

class CShapesGroup : public CKVTGroup {
public:
    explicit CShapesGroup(CKVTSession* session) : CKVTGroup(session, kShapesRootGroup) {}
    void Init() override;
    std::unique_ptr<CKVTGroup> CloneGroup() const override;
};

// One band of a shape session with its own shaper.
class CShapeUnit : public CKVTUnit {
public:
    explicit CShapeUnit(CKVTSession* session);
    ~CShapeUnit() override;

    void Reset() override;
    void Clear() override;
    int32_t Recognise() override;
    int32_t WriteXml(CCharArray& answer, int32_t offset) override;

    void SetBand(int32_t top);
    bool AcceptsStroke(const CKVTStroke& stroke) const;
    // False when the ink holds no such stroke.
    bool AddInkStroke(int32_t inkIndex);

    int32_t BandTop() const { return bandTop_; }
    int32_t BandBottom() const { return bandBottom_; }

    static constexpr int32_t kBandHeight = 16000;
    static constexpr int32_t kBandMargin = 4000;

private:
    ::Shaper* shaper_ = nullptr;
    int32_t bandTop_ = 0;
    int32_t bandBottom_ = kBandHeight;
};

class CShaperSession : public CKVTSession {
public:
    int32_t Start(uint32_t flags) override;
    int32_t ReleaseParts() override;
    int32_t AddStroke(std::unique_ptr<CKVTStroke> stroke) override;
    int32_t Segment() override { return 1; }
    int32_t Recognise() override;
    int32_t WriteAnswer(bool empty, uint32_t mode) override;
};

}  // namespace kvt
