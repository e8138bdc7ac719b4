#pragma once
// The recognition client behind the ink page's recognition seam: text and
// shape sessions on the recognition library, their answers parsed into the
// page's records. installRecognizerLoader() makes the edit model able to
// attach one from an engine folder.

#include "qbink/ink/StrokeRecognition.h"
#include "qbink/kvt/KvtAnswer.h"
#include "qbink/kvt/KvtClient.h"

#include <filesystem>
#include <memory>

namespace kx::ink {

// Collects the shapes of an answer as the page's shape records.
class ShaperResultHandler final : public kvt::ShapeBuilder, public kvt::KvtModelBuilder {
public:
    kvt::KvtLineBuilder* BeginLine(int32_t) override { return nullptr; }
    kvt::KvtShapeBuilder* BeginShape(int32_t id, int32_t flags) override;
    void End() override;

    std::vector<ShapeRecord> shapes;

private:
    kvt::ShapeRecord m_building;
    int32_t m_value = 0;
};

}  // namespace kx::ink

namespace kx::kvt {

class KvtStrokeRecognizer final : public ink::StrokeRecognizer {
public:
    // Null when the library in the folder cannot be bound.
    static std::unique_ptr<KvtStrokeRecognizer> Open(const std::filesystem::path& folder);
    ~KvtStrokeRecognizer() override;

    std::optional<std::string> RecognizeText(const std::vector<ink::GatheredStroke>& strokes, int32_t scale) override;
    void CloseText() override { m_text.Close(); }
    bool OpenShapes(int32_t flags, int32_t scale) override;
    void CloseShapes() override { m_shapes.Close(); }
    bool AddShapeStroke(int32_t id, const ink::InkStroke& stroke) override;
    std::optional<std::vector<ink::ShapeRecord>> RecognizeShapes(bool final, bool& complete) override;

private:
    explicit KvtStrokeRecognizer(Kvt* kvt) : m_kvt(kvt) {}

    Kvt* m_kvt;
    KvtSessionHolder m_text;
    KvtSessionHolder m_shapes;
};

// Registers KvtStrokeRecognizer as the edit model's recognizer loader.
void installRecognizerLoader();

}  // namespace kx::kvt
