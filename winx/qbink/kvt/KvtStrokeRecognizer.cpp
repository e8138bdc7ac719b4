#include "qbink/kvt/KvtStrokeRecognizer.h"

#include "qbink/ink/edit/EditMedium.h"
#include "qbink/kvt/WordsStore.h"

#include <string>

namespace kx::ink {

kvt::KvtShapeBuilder* ShaperResultHandler::BeginShape(int32_t, int32_t flags)
{
    m_building = {};
    m_value = flags;
    Aim(&m_building);
    return this;
}

void ShaperResultHandler::End()
{
    ShapeRecord shape;
    shape.kind = m_building.kind;
    shape.value = m_value;
    shape.sourceIds = m_building.strokeIds;
    for (const auto& p : m_building.points)
        shape.points.push_back({p.x, p.y});
    shapes.push_back(std::move(shape));
    kvt::ShapeBuilder::End();
}

}  // namespace kx::ink

namespace kx::kvt {

std::unique_ptr<KvtStrokeRecognizer> KvtStrokeRecognizer::Open(const std::filesystem::path& folder)
{
    Kvt* kvt = nullptr;
    if (OpenKvt(folder, &kvt) != 0)
        return nullptr;
    return std::unique_ptr<KvtStrokeRecognizer>(new KvtStrokeRecognizer(kvt));
}

KvtStrokeRecognizer::~KvtStrokeRecognizer()
{
    m_text.Close();
    m_shapes.Close();
    m_kvt->Release();
}

std::optional<std::string> KvtStrokeRecognizer::RecognizeText(const std::vector<ink::GatheredStroke>& strokes,
                                                              int32_t scale)
{
    if (!m_text.Open(m_kvt, 0))
        return std::nullopt;
    m_text.SetScale(scale);
    for (const auto& stroke : strokes) {
        std::vector<KVT_POINT> points;
        for (const auto& p : stroke.points)
            points.push_back({p.x, p.y});
        if (!m_text.AddPoints(stroke.id, points))
            return std::nullopt;
    }
    const char* answer = m_text.Recognize(false);
    if (!answer)
        return std::nullopt;
    // The words' first candidates, in answer order.
    WordsStore store;
    WordsStoreAnswer words{&store, {}};
    WordsStoreAnswerBuilder builder(words);
    (void)KvtAnswerParser(&builder).parse(answer);
    std::u16string text;
    for (const auto& [key, word] : store.words()) {
        if (word->candidates.empty())
            continue;
        if (!text.empty())
            text += u' ';
        text += word->candidates.front()->text;
    }
    return CString(std::u16string_view(text)).ToUtf8();
}

bool KvtStrokeRecognizer::OpenShapes(int32_t flags, int32_t scale)
{
    if (!m_shapes.Open(m_kvt, flags))
        return false;
    m_shapes.SetScale(scale);
    return true;
}

bool KvtStrokeRecognizer::AddShapeStroke(int32_t id, const ink::InkStroke& stroke)
{
    std::vector<KVT_POINT> points;
    for (const ink::InkPoint& p : ink::InkData::points(stroke))
        points.push_back({p.x, p.y});
    return m_shapes.AddPoints(id, points);
}

std::optional<std::vector<ink::ShapeRecord>> KvtStrokeRecognizer::RecognizeShapes(bool final, bool& complete)
{
    const char* answer = m_shapes.Recognize(final);
    if (!answer)
        return std::nullopt;
    ink::ShaperResultHandler handler;
    complete = KvtAnswerParser(&handler).parse(answer);
    return std::move(handler.shapes);
}

void installRecognizerLoader()
{
    ink::setRecognizerLoader([](const CString& folder) -> std::unique_ptr<ink::StrokeRecognizer> {
        return KvtStrokeRecognizer::Open(folder.ToUtf8());
    });
}

}  // namespace kx::kvt
