#include "Session.h"

#include "Bands.h"
#include "Engines.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace kvt {

namespace {

struct FreeBlock {
    void operator()(char* block) const { std::free(block); }
};

}  // namespace

int32_t AppendFormat(CCharArray& text, int32_t offset, const char* format, ...)
{
    char local[128];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(local, sizeof local, format, arguments);
    va_end(arguments);
    if (length < 0 || offset < 0)
        return -1;
    const char* formatted = local;
    std::unique_ptr<char, FreeBlock> heap;
    if (size_t(length) + 1 > sizeof local) {
        heap.reset(static_cast<char*>(std::malloc(size_t(length) + 1)));
        if (!heap)
            return -1;
        va_start(arguments, format);
        std::vsnprintf(heap.get(), size_t(length) + 1, format, arguments);
        va_end(arguments);
        formatted = heap.get();
    }
    const int64_t needed = int64_t(offset) + length + 1;
    if (needed > INT32_MAX - 128)
        return -1;
    if (needed >= text.Capacity() && !text.Grow(int32_t(needed + 128)))
        return -1;
    std::memcpy(text.Data() + offset, formatted, size_t(length) + 1);
    text.SetCount(int32_t(needed));
    return length;
}

CKVTSession::CKVTSession() = default;

CKVTSession::~CKVTSession()
{
    // Units release their shape answers through the session's shape
    // library, so the root group goes before anything else.
    root_.reset();
}

void CKVTSession::Bind(KvtContext* context, TextEngineBinding* text, ShapeLibraryBinding* shapes)
{
    context_ = context;
    text_ = text;
    shapes_ = shapes;
}

ShapeLibraryBinding* CKVTSession::ShapeLibrary() const
{
    return shapes_ && shapes_->Ready() ? shapes_ : nullptr;
}

int32_t CKVTSession::Start(uint32_t flags)
{
    root_.reset(new (std::nothrow) CKVTGroup(this, CKVTGroup::kRootGroup));
    encoder_.reset(new (std::nothrow) WordEscapeEncoder(&CKVTSession::AppendText, this));
    if (!root_ || !encoder_) {
        ReleaseParts();
        return 1;
    }
    textLength_ = 0;
    textCut_ = false;
    textBuffer_[0] = '\0';
    flags_ = flags;
    return 0;
}

int32_t CKVTSession::ReleaseParts()
{
    encoder_.reset();
    root_.reset();
    return 0;
}

int32_t CKVTSession::AddStroke(std::unique_ptr<CKVTStroke> stroke)
{
    if (stroke->flags & KVT_STROKE_FLAG_NO_ALIGN)
        stroke->reserved = -1;
    return ink_.Append(std::move(stroke)) ? KVT_OK : KVT_ERROR_MEMORY;
}

int32_t CKVTSession::Segment()
{
    return SegmentPage(*this);
}

int32_t CKVTSession::Recognise()
{
    FillRoot();
    progress_.size = int32_t(sizeof(KVT_PROGRESS));
    progress_.done = 0;
    progress_.total = int32_t(std::min<int64_t>(int64_t(ink_.Count()) * 2, INT32_MAX));
    if (callback_ && callback_(&progress_) != 0)
        return KVT_ERROR_CANCELLED;
    Segment();
    ink_.ComputeAverageWidth();
    if (const int32_t result = root_->RecogniseContent(); result != 0)
        return result;
    WriteAnswer(false, flags_ & (KVT_SESSION_SHAPES | KVT_SESSION_SHAPES_UNITS));
    if (callback_ && callback_(&progress_) != 0)
        return KVT_ERROR_CANCELLED;
    return answer_.Count() <= 1 ? 1 : 0;
}

int32_t CKVTSession::WriteAnswer(bool empty, uint32_t)
{
    if (answer_.Capacity() > 0)
        std::memset(answer_.Data(), 0, size_t(answer_.Capacity()));
    answer_.Empty();
    if (!empty && root_) {
        int32_t at = AppendFormat(answer_, 0, "<KVT_RESULT ver=\"%s\">", KVT_RESULT_VERSION);
        if (at < 0)
            return 0;
        at += std::max(root_->WriteXml(answer_, at), 0);
        AppendFormat(answer_, at, "</KVT_RESULT>");
    } else {
        AppendFormat(answer_, 0, "<KVT_RESULT ver=\"%s\"></KVT_RESULT>", KVT_RESULT_VERSION);
    }
    return 0;
}

int32_t CKVTSession::FillRoot()
{
    for (int32_t i = 0; i < ink_.Count(); ++i)
        if (!root_->AddStroke(i, false))
            return 0;
    return 1;
}

const char* CKVTSession::AnswerText() const
{
    return answer_.Count() > 0 ? answer_.Data() : nullptr;
}

void CKVTSession::SetProgressCallback(KVT_PROGRESS_CALLBACK callback, intptr_t userData)
{
    callback_ = callback;
    progress_.userData = userData;
}

int32_t CKVTSession::ReportProgress(int32_t done, int32_t total)
{
    progress_.done += done;
    progress_.total += total;
    return callback_ ? callback_(&progress_) : 0;
}

std::string_view CKVTSession::EncodeWord(const uint16_t* text, size_t length)
{
    textLength_ = 0;
    textCut_ = false;
    textBuffer_[0] = '\0';
    if (!encoder_)
        return {};
    encoder_->Reset();
    for (size_t i = 0; i < length; ++i)
        encoder_->Feed(text[i]);
    encoder_->Finish();
    return std::string_view(textBuffer_, textLength_);
}

// A chunk that does not fit ends the word: later chunks are dropped too, so
// a long word loses its tail rather than a piece of its middle.
void CKVTSession::AppendText(void* user, const char* bytes, size_t length)
{
    auto& session = *static_cast<CKVTSession*>(user);
    if (session.textCut_ || session.textLength_ + 1 + length > kTextBufferSize) {
        session.textCut_ = true;
        return;
    }
    std::memcpy(session.textBuffer_ + session.textLength_, bytes, length);
    session.textLength_ += length;
    session.textBuffer_[session.textLength_] = '\0';
}

bool CKVTSession::FeedStroke(int32_t inkIndex, int32_t originX, int32_t originY)
{
    const CKVTStroke* stroke = ink_.At(inkIndex);
    if (!stroke || !stroke->Valid() || !text_ || !text_->Ready())
        return false;
    const int32_t count = stroke->pointCount;
    auto* points = static_cast<PSO_POINT*>(std::malloc((size_t(count) + 1) * sizeof(PSO_POINT)));
    if (!points)
        return false;
    const std::unique_ptr<PSO_POINT, decltype(&std::free)> owner(points, &std::free);
    for (int32_t i = 0; i < count; ++i) {
        const int64_t x = ((int64_t(stroke->Point(i).x) - originX) * CKVTInk::kEngineFactor) >> 4;
        const int64_t y = ((int64_t(stroke->Point(i).y) - originY) * CKVTInk::kEngineFactor) >> 4;
        points[i] = PSO_POINT{uint16_t(x), uint16_t(y)};
    }
    int32_t sent = count;
    if (points[count - 1].y != 0xFFFF)
        points[sent++] = PSO_POINT{0, 0xFFFF};
    text_->addInkToRecSession(text_->recognitionContext, points, sent, 0, 0, 1);
    return true;
}

int32_t CKVTSession::StartEngineSession(int32_t mode)
{
    if (!text_ || !text_->Ready())
        return 1;
    const PSO_SESSION_PARAMETERS parameters{0, mode};
    return text_->startRecognitionSession(text_->recognitionContext, &parameters);
}

int32_t CKVTSession::EndEngineSession()
{
    if (!text_ || !text_->Ready())
        return 1;
    return text_->endRecognitionSession(text_->recognitionContext);
}

int32_t CKVTSession::StrokeIdAt(int32_t inkIndex) const
{
    const CKVTStroke* stroke = ink_.At(inkIndex);
    return stroke ? stroke->id : -1;
}

int32_t CVellScriptSession::Start(uint32_t mode)
{
    if (!TextEngine() || !TextEngine()->Ready())
        return 1;
    SetFlags(mode);
    return StartEngineSession(int32_t(mode));
}

int32_t CVellScriptSession::ReleaseParts()
{
    if (!TextEngine() || !TextEngine()->Ready())
        return 1;
    return EndEngineSession();
}

int32_t CVellScriptSession::AddStroke(std::unique_ptr<CKVTStroke> stroke)
{
    if (stroke->flags & KVT_STROKE_FLAG_NO_ALIGN)
        stroke->reserved = -1;
    if (!Ink().Append(std::move(stroke)))
        return KVT_ERROR_MEMORY;
    if (Ink().Count() == 0)
        return 1;
    if (Flags() & KVT_SESSION_TEXT_ONLY)
        FeedStroke(Ink().Count() - 1, -100, -100);
    return KVT_OK;
}

}  // namespace kvt
